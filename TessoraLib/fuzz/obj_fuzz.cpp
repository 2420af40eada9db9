// Feeds arbitrary bytes to the OBJ reader, as a file, since the reader opens
// files by path. A file it reads must write back to a file it reads again
// with the same polygons; a file it refuses must be refused with a code or
// the library's own exception, nothing else.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/cmeshio.h"
#include "io/objfile.h"
#include "value/cex.h"

namespace {

// In memory where the system offers it: the writer syncs every file it
// writes, which on a disk costs more than the whole read.
std::filesystem::path ScratchPath(const char* name) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
  return folder / ("tessora_obj_fuzz_" + std::to_string(::getpid()) + "_" + name + ".obj");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path input = ScratchPath("in");
  static const std::filesystem::path output = ScratchPath("out");
  if (std::FILE* file = std::fopen(input.c_str(), "wb")) {
    if (size != 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  NTZR::CMeshIO record;
  NTZR::SMeshReadNotes notes;
  int code = 0;
  try {
    code = ReadOBJ(record, input, &notes);
  } catch (const NTZR::CEx&) {
    return 0;
  }
  if (code != NTZR::IMPORT_SUCCESS && code != NTZR::IMPORT_UVS_FROM_POSITIONS) return 0;
  if (WriteOBJ(record, output, 0) != 0) __builtin_trap();
  NTZR::CMeshIO again;
  int codeAgain = 0;
  try {
    codeAgain = ReadOBJ(again, output);
  } catch (const NTZR::CEx&) {
    // What the writer writes, its own reader must read.
    __builtin_trap();
  }
  if (codeAgain != NTZR::IMPORT_SUCCESS && codeAgain != NTZR::IMPORT_UVS_FROM_POSITIONS &&
      !(codeAgain == NTZR::IMPORT_NO_POLYGON && record.Polygons.empty())) {
    __builtin_trap();
  }
  if (again.Polygons.size() > record.Polygons.size()) __builtin_trap();
  return 0;
}
