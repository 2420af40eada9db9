// Feeds arbitrary bytes to the value tree's text reader, as a whole value and
// as a table text merged into an existing tree. A text the reader takes must
// write back to a text it takes again; a text it refuses must be refused
// with the library's own exception, nothing else.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "value/cex.h"
#include "value/ctable.h"
#include "value/cval.h"

namespace {

// A small tree of the kind a preferences file is read into.
NTZR::CRef MakeDefaults() {
  NTZR::CRef tree = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  tree->Add("a", NTZR::NewVal(1), true);
  tree->Add("d", NTZR::NewVal(2.5), true);
  tree->Add("s", NTZR::NewVal("text"), true);
  tree->Add("t.u", NTZR::NewVal(std::vector<int>{1, 2}), true);
  return tree;
}

// The display and HTML writers, for values whose storage text is short: a
// short text may hold millions of elements in runs (within the reader's
// budget), and NaN never joins a run, so writing such a value out gives tens
// of megabytes, linear work that the unit tests cover and that under the
// sanitizers only slows the fuzzer down.
bool Walk(const NTZR::CVal& value) {
  std::ostringstream storage;
  value.Write(storage);
  if (storage.str().size() >= (std::size_t{1} << 20)) return false;
  std::ostringstream display;
  value.WriteValue(display, 1);
  if (value.IsTable()) {
    std::ostringstream html;
    value.GetTable().WriteHtml(html, 0);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  NTZR::CRef defaults = MakeDefaults();
  try {
    std::istringstream in(text);
    defaults->GetTableRef().Read(in, false);
  } catch (const NTZR::CEx&) {
  }
  Walk(*defaults);

  NTZR::CRef value;
  try {
    std::istringstream in(text);
    value = NTZR::CVal::ReadTyped(in, nullptr);
  } catch (const NTZR::CEx&) {
    return 0;
  }
  if (!Walk(*value)) return 0;
  std::ostringstream out;
  value->Write(out);
  std::istringstream again(out.str());
  try {
    NTZR::CVal::ReadTyped(again, nullptr);
  } catch (const NTZR::CEx&) {
    // What the writer writes, its own reader must read.
    __builtin_trap();
  }
  return 0;
}
