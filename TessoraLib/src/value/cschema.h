#pragma once

#include <cstdint>
#include <string_view>

namespace NTZR {

// The flag bit that a schema declaration's flag word stands for: "noProp" 1,
// "none" 2, "addDefault" 4, "discreet" 8, "alwaysUpdate" 16 (whole word,
// case-sensitive). Any other word gives 0, so an unknown word adds nothing.
std::uint32_t FlagFromName(std::string_view word);

}  // namespace NTZR
