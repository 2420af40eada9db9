#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

#include "unfold/cfvector.h"
#include "value/cvector3.h"

// How the vertex arrays reach GL. A software renderer (Mesa's llvmpipe,
// softpipe, swrast) reads an array where it lies, and its buffer objects are
// a second copy of every array in the process's own memory: a soup of a
// million triangles would hold its display twice. A hardware driver keeps
// buffer objects in video memory and would copy client arrays at every draw.
enum class EVertexArrayStorage {
  Auto,           // decided at the first draw from the GL renderer's name
  BufferObjects,  // always buffer objects
  ClientArrays    // always the arrays themselves
};
// GUI thread; a choice made after arrays were drawn applies from their next
// draw.
void SetVertexArrayStorage(EVertexArrayStorage storage);
// Whether draws read the arrays themselves: Auto asks the current GL context's
// renderer once, so it needs a current context.
bool DrawsFromClientArrays();
// True for the name (GL_RENDERER) of a renderer that runs on the CPU.
bool IsSoftwareRenderer(const char* rendererName);

// A vertex array of a display set (positions, normals, packed colours). It
// keeps the growable client-array interface of NTZR::CFastVector, and every
// write access through it moves a version number, so that the GL buffer
// object holding a copy of the elements is uploaded again only after a change.
//
// The buffer object is created and filled by BindForDraw, with a GL context
// current, and deleted with the array; copies and assignments start without
// one (names are not shared between arrays). With client arrays
// (DrawsFromClientArrays) no buffer object is made. GUI thread only.
template <typename T>
class CVBO : public NTZR::CFastVector<T> {
  using Base = NTZR::CFastVector<T>;

 public:
  CVBO() { ++LiveCount(); }
  CVBO(const CVBO& other) : Base(other) { ++LiveCount(); }
  CVBO(CVBO&& other)
  noexcept
      : Base(std::move(other)),
        m_version(other.m_version),
        m_buffer(std::exchange(other.m_buffer, 0u)),
        m_uploadedVersion(other.m_uploadedVersion) {
    ++LiveCount();
  }
  CVBO& operator=(const CVBO& other) {
    if (this != &other) Assign(other);
    return *this;
  }
  CVBO& operator=(CVBO&& other) noexcept {
    if (this != &other) {
      DeleteBuffer();
      Base::operator=(std::move(other));
      m_version = other.m_version + 1;
      m_buffer = std::exchange(other.m_buffer, 0u);
      m_uploadedVersion = other.m_uploadedVersion;
    }
    return *this;
  }
  ~CVBO() override {
    DeleteBuffer();
    --LiveCount();
  }

  void Assign(const Base& other) override {
    Base::Assign(other);
    ++m_version;
  }
  void Resize(std::uint32_t n, T fill = T{}) {
    Base::Resize(n, fill);
    ++m_version;
  }
  void Reset(std::uint32_t n) {
    Base::Reset(n);
    ++m_version;
  }
  void PushBack(T value) {
    Base::PushBack(value);
    ++m_version;
  }
  // The elements of [first, first + count) after the present ones.
  void Append(const T* first, std::uint32_t count) {
    const std::uint32_t start = this->GetSize();
    Base::Resize(start + count);
    std::copy(first, first + count, Base::Data() + start);
    ++m_version;
  }

  // Writable access counts as a change; read through a const array to avoid it.
  T& operator[](std::uint32_t i) {
    ++m_version;
    return Base::operator[](i);
  }
  const T& operator[](std::uint32_t i) const { return Base::operator[](i); }
  T* Data() {
    ++m_version;
    return Base::Data();
  }
  const T* Data() const { return Base::Data(); }

  // A point of three doubles stored as three floats (float arrays only).
  void AddVertex(const NTZR::CVector3& point) {
    PushBack(static_cast<T>(point.x));
    PushBack(static_cast<T>(point.y));
    PushBack(static_cast<T>(point.z));
  }
  // x and y of a point in the plane, then 0 (float arrays only).
  void AddPoint2D(double x, double y) {
    PushBack(static_cast<T>(x));
    PushBack(static_cast<T>(y));
    PushBack(T{});
  }

  std::uint64_t GetVersion() const { return m_version; }

  // Makes the array what the next gl*Pointer call reads and returns the
  // pointer to pass it: with buffer objects, binds the array's to
  // GL_ARRAY_BUFFER (creating it on first use and copying the elements into
  // it when they changed since the last upload) and returns offset 0; with
  // client arrays, unbinds GL_ARRAY_BUFFER and returns the elements. Needs a
  // current GL context.
  const void* BindForDraw() const;
  // The number of uploads so far (what the viewport benchmark counts).
  static std::uint64_t GetUploadCount();
  // The arrays of this element type that exist: each may hold a buffer
  // object, so what the display keeps is told by how many there are.
  static std::int64_t GetLiveCount() { return LiveCount(); }

 private:
  void DeleteBuffer();
  // Display rebuilds make and drop arrays on several threads.
  static std::atomic<std::int64_t>& LiveCount() {
    static std::atomic<std::int64_t> count{0};
    return count;
  }

  std::uint64_t m_version = 1;
  mutable unsigned m_buffer = 0;  // GL buffer object name; 0 before the first upload
  mutable std::uint64_t m_uploadedVersion = 0;
};

extern template class CVBO<float>;
extern template class CVBO<unsigned>;
