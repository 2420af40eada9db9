#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace NTZR {

// One argument of FormatText, written with its own type under the
// directive's flags and width.
using FormatArgument = std::variant<int, double, std::string>;

// Printf-style text through boost::format: each argument is streamed with
// its own type, so a double under "%10d" prints as a decimal number with
// its fraction (the stream's default precision), right-aligned in ten
// characters. The "C" locale is used whatever the process locale.
// A format that does not match the arguments throws std::runtime_error
// naming the format.
//
// Runs on the calling thread; no shared state.
std::string FormatText(std::string_view format, const std::vector<FormatArgument>& arguments);

}  // namespace NTZR
