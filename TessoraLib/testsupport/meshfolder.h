#pragma once

// The folder of shared real meshes that tests and benchmarks read. It sits
// outside the repository and may be missing (a bare clone, a packaging
// build): tests that need it skip with TESSORA_REQUIRE_MESH_FOLDER() instead
// of failing, and nothing reads it while tests are being registered.
#include <string>
#include <vector>

namespace NTZRTest {

// The folder as configured (the CMake cache variable TESSORA_MESH_DIR).
const std::string& MeshFolder();

// Whether the folder exists.
bool HasMeshFolder();

// The path of a file of the folder.
std::string MeshPath(const std::string& fileName);

// The message of a test skipped for want of the folder; names the folder.
std::string MissingMeshFolderMessage();

// The case name that stands for the folder's files in a suite built from its
// listing when the folder is missing.
inline constexpr const char* kMissingMeshFolderCase = "MeshFolderMissing";

// The names of the folder's files with the given extension (".obj"), sorted;
// when the folder is missing, the one entry kMissingMeshFolderCase, so that a
// suite made from the listing still has a case that reports the skip.
std::vector<std::string> MeshFileNames(const std::string& extension);

}  // namespace NTZRTest

// Skips the running test when the shared mesh folder is missing. Use at the
// top of a test body, or in a fixture's SetUp.
#define TESSORA_REQUIRE_MESH_FOLDER()                                                         \
  do {                                                                                        \
    if (!::NTZRTest::HasMeshFolder()) GTEST_SKIP() << ::NTZRTest::MissingMeshFolderMessage(); \
  } while (false)
