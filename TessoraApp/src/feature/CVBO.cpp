#include "feature/CVBO.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace {
// Uploads so far; the GUI thread alone draws.
std::uint64_t uploadCount = 0;
EVertexArrayStorage storage = EVertexArrayStorage::Auto;
// The renderer's answer for Auto, asked once: every GL window shares one
// context.
int softwareRenderer = -1;
}  // namespace

void SetVertexArrayStorage(EVertexArrayStorage choice) { storage = choice; }

bool IsSoftwareRenderer(const char* rendererName) {
  if (rendererName == nullptr) return false;
  for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
    if (std::strstr(rendererName, name) != nullptr) return true;
  }
  return false;
}

bool DrawsFromClientArrays() {
  if (storage != EVertexArrayStorage::Auto) return storage == EVertexArrayStorage::ClientArrays;
  if (softwareRenderer < 0) {
    const GLubyte* name = glGetString(GL_RENDERER);
    // No answer (no current context) is asked again at the next draw.
    if (name == nullptr) return false;
    softwareRenderer = IsSoftwareRenderer(reinterpret_cast<const char*>(name)) ? 1 : 0;
  }
  return softwareRenderer == 1;
}

template <typename T>
const void* CVBO<T>::BindForDraw() const {
  if (DrawsFromClientArrays()) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return Base::Data();
  }
  if (m_buffer == 0) glGenBuffers(1, &m_buffer);
  glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
  if (m_uploadedVersion == m_version) return nullptr;
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(this->GetSize() * sizeof(T)), Base::Data(),
               GL_STATIC_DRAW);
  m_uploadedVersion = m_version;
  ++uploadCount;
  return nullptr;
}

template <typename T>
std::uint64_t CVBO<T>::GetUploadCount() {
  return uploadCount;
}

template <typename T>
void CVBO<T>::DeleteBuffer() {
  // Every GL window shares one context, so the name is still the array's.
  if (m_buffer != 0) glDeleteBuffers(1, &m_buffer);
  m_buffer = 0;
  m_uploadedVersion = 0;
}

template class CVBO<float>;
template class CVBO<unsigned>;
