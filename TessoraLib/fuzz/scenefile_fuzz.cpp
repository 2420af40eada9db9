// libFuzzer target: the scene-file import as the import task runs it, from
// the first bytes of a file to the filled mesh exchange record. The input is
// written to a file with a name the scene library knows no format of, so
// that it picks the reader by content, as for any file a user opens.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/cmeshio.h"
#include "io/fbximport.h"
#include "value/cex.h"

namespace {

const std::string& InputPath() {
  static const std::string path =
      "/tmp/tessora_scenefile_fuzz_" + std::to_string(getpid()) + ".scene";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream file(InputPath(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  NTZR::CMeshIO record;
  std::string detail;
  try {
    const int code = ImportFBX(record, InputPath(), &detail);
    // A failure always says why.
    if (code != NTZR::IMPORT_SUCCESS && code != NTZR::IMPORT_UVS_FROM_POSITIONS && detail.empty() &&
        code != NTZR::IMPORT_BAD_XYZ_ID && code != NTZR::IMPORT_BAD_UVW_ID &&
        code != NTZR::IMPORT_NO_CONTROL_POINTS && code != NTZR::IMPORT_SLASH_IN_NODE_NAME) {
      __builtin_trap();
    }
  } catch (const NTZR::CEx&) {
    // The import's own refusals (unsupported UV layouts, bad set names).
  }
  return 0;
}
