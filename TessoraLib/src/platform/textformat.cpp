/*
 * Feeds the arguments in order into one boost::format object and rethrows its format errors as
 * std::runtime_error.
 */
#include "platform/textformat.h"

#include <boost/format.hpp>
#include <locale>
#include <stdexcept>

namespace NTZR {

std::string FormatText(std::string_view format, const std::vector<FormatArgument>& arguments) {
  try {
    boost::format formatter{std::string(format), std::locale::classic()};
    for (const FormatArgument& argument : arguments)
      std::visit([&formatter](const auto& value) { formatter % value; }, argument);
    // Too few arguments throw here; one too many already throws at the % above.
    return formatter.str();
  } catch (const boost::io::format_error& error) {
    throw std::runtime_error("Bad text format \"" + std::string(format) + "\": " + error.what());
  }
}

}  // namespace NTZR
