#include "feature/CVBO.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace {
// Uploads so far; the GUI thread alone draws.
std::uint64_t uploadCount = 0;
}  // namespace

template <typename T>
void CVBO<T>::BindBuffer() const {
  if (m_buffer == 0) glGenBuffers(1, &m_buffer);
  glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
  if (m_uploadedVersion == m_version) return;
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(this->GetSize() * sizeof(T)), Base::Data(),
               GL_STATIC_DRAW);
  m_uploadedVersion = m_version;
  ++uploadCount;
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
