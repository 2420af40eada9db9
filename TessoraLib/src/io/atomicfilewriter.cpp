#include "io/atomicfilewriter.h"

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <utility>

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
    // Never a file that someone else made in the meantime.
    if (m_file.CreateNew(candidate)) {
      m_temporary = std::move(candidate);
      return true;
    }
    // A missing folder or a refused permission will not change on retry.
    if (!std::filesystem::exists(candidate, error)) return false;
  }
  return false;
}

bool CAtomicFileWriter::Write(std::string_view bytes) {
  if (!m_file.IsOpen() || m_failed || !m_file.Write(bytes)) m_failed = true;
  return !m_failed;
}

bool CAtomicFileWriter::CloseStream() {
  if (!m_file.IsOpen()) return true;
  const bool closed = m_file.Close();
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
  // Data written by us or by another library reaches the disk before the
  // rename makes it the target, so a crash leaves either file whole.
  if (m_file.IsOpen()) {
    good = good && m_file.FlushToDisk();
    good = CloseStream() && good;
  } else {
    good = good && FlushFileToDisk(m_temporary);
  }
  if (good) {
    // Replacing a file keeps its permissions; a new target gets the
    // temporary's own.
    CopyPermissions(m_target, m_temporary);
    good = RenameFile(m_temporary, m_target);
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
  m_file.Close();
  if (!m_temporary.empty()) {
    RemoveFile(m_temporary);
    m_temporary.clear();
  }
}

}  // namespace NTZR
