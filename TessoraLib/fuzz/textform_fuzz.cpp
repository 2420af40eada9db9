// Feeds arbitrary bytes to the value tree's text reader. A text the reader
// takes must write back to a text it takes again; a text it refuses must be
// refused with the library's own exception, nothing else.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "value/cex.h"
#include "value/ctable.h"
#include "value/cval.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  NTZR::CRef value;
  try {
    std::istringstream in(text);
    value = NTZR::CVal::ReadTyped(in, nullptr);
  } catch (const NTZR::CEx&) {
    return 0;
  }
  std::ostringstream out;
  value->Write(out);
  std::istringstream again(out.str());
  try {
    NTZR::CVal::ReadTyped(again, nullptr);
  } catch (const NTZR::CEx&) {
    // What the writer writes, its own reader must read.
    __builtin_trap();
  }
  // The display form walks the same tree.
  (void)value->ToString();
  return 0;
}
