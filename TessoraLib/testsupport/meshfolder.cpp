/*
 * Locates the shared mesh folder and lists its files, giving a placeholder name when the folder is
 * absent.
 */
#include "testsupport/meshfolder.h"

#include <algorithm>
#include <filesystem>

namespace NTZRTest {

const std::string& MeshFolder() {
  static const std::string folder = TESSORA_MESH_DIR;
  return folder;
}

bool HasMeshFolder() {
  // With an error code, a failed lookup yields false instead of throwing.
  std::error_code error;
  return std::filesystem::is_directory(MeshFolder(), error);
}

std::string MeshPath(const std::string& fileName) { return MeshFolder() + "/" + fileName; }

std::string MissingMeshFolderMessage() {
  return "the shared mesh folder " + MeshFolder() + " is missing";
}

std::vector<std::string> MeshFileNames(const std::string& extension) {
  if (!HasMeshFolder()) return {kMissingMeshFolderCase};
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(MeshFolder())) {
    // The extension is compared exactly, dot and letter case included.
    if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order, so sorting keeps the list stable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace NTZRTest
