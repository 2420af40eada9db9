#include "platform/fileservice.h"

#include <cstdint>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#define NTZR_HAS_POSIX_FILES 1
#else
#include <mutex>
#endif
#ifdef __linux__
#include <sys/mman.h>
#define NTZR_HAS_MADVISE 1
#endif

namespace NTZR {

// ---- Reading ------------------------------------------------------------------

#ifdef NTZR_HAS_POSIX_FILES

// pread takes its own position, so threads read one descriptor at once.
struct CReadOnlyFile::SHandle {
  int Descriptor = -1;
};

bool CReadOnlyFile::Open(const std::filesystem::path& path) {
  Close();
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  if (descriptor < 0) return false;
  struct stat status {};
  // A folder opens but reads as nothing: refuse it here.
  if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    return false;
  }
  m_handle = std::make_unique<SHandle>();
  m_handle->Descriptor = descriptor;
  m_size = static_cast<std::size_t>(status.st_size);
  return true;
}

bool CReadOnlyFile::ReadAt(char* out, std::size_t size, std::size_t offset) const {
  if (!m_handle) return false;
  while (size != 0) {
    const ssize_t got = ::pread(m_handle->Descriptor, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<std::size_t>(got);
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

void CReadOnlyFile::Close() {
  if (m_handle) ::close(m_handle->Descriptor);
  m_handle.reset();
  m_size = 0;
}

#else

// One stream and its position shared by all readers: reads take turns.
struct CReadOnlyFile::SHandle {
  std::FILE* Stream = nullptr;
  std::mutex Turn;
};

bool CReadOnlyFile::Open(const std::filesystem::path& path) {
  Close();
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return false;
  std::FILE* stream = std::fopen(path.string().c_str(), "rb");
  if (stream == nullptr) return false;
  const std::uintmax_t length = std::filesystem::file_size(path, error);
  if (error) {
    std::fclose(stream);
    return false;
  }
  m_handle = std::make_unique<SHandle>();
  m_handle->Stream = stream;
  m_size = static_cast<std::size_t>(length);
  return true;
}

bool CReadOnlyFile::ReadAt(char* out, std::size_t size, std::size_t offset) const {
  if (!m_handle) return false;
  if (size == 0) return true;
  const std::lock_guard<std::mutex> lock(m_handle->Turn);
  return std::fseek(m_handle->Stream, static_cast<long>(offset), SEEK_SET) == 0 &&
         std::fread(out, 1, size, m_handle->Stream) == size;
}

void CReadOnlyFile::Close() {
  if (m_handle) std::fclose(m_handle->Stream);
  m_handle.reset();
  m_size = 0;
}

#endif

CReadOnlyFile::CReadOnlyFile() = default;

CReadOnlyFile::~CReadOnlyFile() { Close(); }

// ---- Writing ------------------------------------------------------------------

CWritableFile::~CWritableFile() { Close(); }

bool CWritableFile::CreateNew(const std::filesystem::path& path) {
  Close();
  // "x": fail rather than open a file that exists.
  m_stream = std::fopen(path.string().c_str(), "wbx");
  return m_stream != nullptr;
}

bool CWritableFile::Write(std::string_view bytes) {
  if (m_stream == nullptr) return false;
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), m_stream) == bytes.size();
}

bool CWritableFile::FlushToDisk() {
  if (m_stream == nullptr || std::fflush(m_stream) != 0) return false;
#ifdef NTZR_HAS_POSIX_FILES
  return ::fsync(::fileno(m_stream)) == 0;
#else
  return true;
#endif
}

bool CWritableFile::Close() {
  if (m_stream == nullptr) return true;
  bool closed = std::fflush(m_stream) == 0 && std::ferror(m_stream) == 0;
  if (std::fclose(m_stream) != 0) closed = false;
  m_stream = nullptr;
  return closed;
}

// ---- Paths --------------------------------------------------------------------

bool FlushFileToDisk(const std::filesystem::path& path) {
#ifdef NTZR_HAS_POSIX_FILES
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  return ::close(descriptor) == 0 && synced;
#else
  (void)path;
  return true;
#endif
}

bool CopyPermissions(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  const std::filesystem::file_status existing = std::filesystem::status(from, error);
  if (error || !std::filesystem::is_regular_file(existing)) return false;
  std::filesystem::permissions(to, existing.permissions(), std::filesystem::perm_options::replace,
                               error);
  return !error;
}

bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return !error;
}

bool RemoveFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::remove(path, error);
}

// ---- Memory -------------------------------------------------------------------

void AdviseLargePages(void* data, std::size_t bytes) {
#ifdef NTZR_HAS_MADVISE
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  if (bytes < 2 * kLargePage) return;
  const auto first = (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kLargePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace NTZR
