#include "io/atomicfilewriter.h"

#include <atomic>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#define NTZR_HAS_FSYNC 1
#endif

namespace NTZR {

namespace {

// Names tried before Open gives up; each try draws a fresh random suffix.
constexpr int kNameAttempts = 16;

std::string MakeSuffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 generator{std::random_device{}()};
  char text[32];
  const unsigned serial = counter.fetch_add(1);
  const unsigned random = static_cast<unsigned>(generator());
  std::snprintf(text, sizeof(text), ".tmp%04x%08x", serial & 0xFFFFu, random);
  return text;
}

// Data written through stdio or by another library reaches the disk before
// the rename makes it the target, so a crash leaves either file whole.
bool SyncStream(std::FILE* stream) {
#ifdef NTZR_HAS_FSYNC
  return ::fsync(::fileno(stream)) == 0;
#else
  (void)stream;
  return true;
#endif
}

bool SyncPath(const std::filesystem::path& path) {
#ifdef NTZR_HAS_FSYNC
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  return ::close(descriptor) == 0 && synced;
#else
  (void)path;
  return true;
#endif
}

}  // namespace

CAtomicFileWriter::CAtomicFileWriter(std::filesystem::path target) : m_target(std::move(target)) {}

CAtomicFileWriter::~CAtomicFileWriter() {
  if (!m_committed) Discard();
}

bool CAtomicFileWriter::Open() {
  Discard();
  m_failed = false;
  m_committed = false;
  if (!m_target.has_filename()) return false;
  std::error_code error;
  if (std::filesystem::is_directory(m_target, error)) return false;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::filesystem::path candidate = m_target;
    candidate += MakeSuffix();
    // "x": never open a file that someone else made in the meantime.
    std::FILE* stream = std::fopen(candidate.string().c_str(), "wbx");
    if (stream != nullptr) {
      m_temporary = std::move(candidate);
      m_stream = stream;
      return true;
    }
    // A missing folder or a refused permission will not change on retry.
    if (!std::filesystem::exists(candidate, error)) return false;
  }
  return false;
}

bool CAtomicFileWriter::Write(std::string_view bytes) {
  if (m_stream == nullptr || m_failed) {
    m_failed = true;
    return false;
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_stream) != bytes.size()) {
    m_failed = true;
  }
  return !m_failed;
}

bool CAtomicFileWriter::CloseStream() {
  if (m_stream == nullptr) return true;
  bool closed = std::fflush(m_stream) == 0 && std::ferror(m_stream) == 0;
  if (std::fclose(m_stream) != 0) closed = false;
  m_stream = nullptr;
  if (!closed) m_failed = true;
  return closed;
}

bool CAtomicFileWriter::HandOver() {
  if (m_temporary.empty()) return false;
  return CloseStream();
}

bool CAtomicFileWriter::Commit() {
  if (m_temporary.empty() || m_committed) return false;
  bool good = !m_failed;
  if (m_stream != nullptr) {
    good = good && std::fflush(m_stream) == 0 && SyncStream(m_stream);
    good = CloseStream() && good;
  } else {
    good = good && SyncPath(m_temporary);
  }
  std::error_code error;
  if (good) {
    const std::filesystem::file_status existing = std::filesystem::status(m_target, error);
    if (!error && std::filesystem::is_regular_file(existing)) {
      std::filesystem::permissions(m_temporary, existing.permissions(),
                                   std::filesystem::perm_options::replace, error);
    }
    error.clear();
    std::filesystem::rename(m_temporary, m_target, error);
    good = !error;
  }
  if (!good) {
    Discard();
    return false;
  }
  m_temporary.clear();
  m_committed = true;
  return true;
}

void CAtomicFileWriter::Discard() {
  if (m_stream != nullptr) {
    std::fclose(m_stream);
    m_stream = nullptr;
  }
  if (!m_temporary.empty()) {
    std::error_code error;
    std::filesystem::remove(m_temporary, error);
    m_temporary.clear();
  }
}

}  // namespace NTZR
