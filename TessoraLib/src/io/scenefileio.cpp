#include "io/scenefileio.h"

#include "io/fbxbinarywriter.h"
#include "io/fbxnodetree.h"

namespace NTZR {

std::unique_ptr<CSceneFile> ReadSceneFile(const std::string& path, CSceneFile::EReadError& error,
                                          std::string& message) {
  return CSceneFile::Read(path, PeekFileMeshes(path), error, message);
}

const std::vector<CSceneFile::CFormat>& GetSceneWriterFormats() {
  static const std::vector<CSceneFile::CFormat> formats = {{"FBX binary (*.fbx)", {"fbx"}}};
  return formats;
}

int WriteSceneFile(const CSceneFile& scene, const std::string& path, int writerFormat,
                   const std::string& fileVersion, std::string& message) {
  if (writerFormat >= static_cast<int>(GetSceneWriterFormats().size())) {
    message = "No such scene file format.";
    return CSceneFile::kWriteInvalidParameter;
  }
  // Every format of the list is our binary FBX writer.
  return WriteFbxBinary(scene, path, fileVersion, message);
}

}  // namespace NTZR
