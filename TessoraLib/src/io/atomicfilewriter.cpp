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

// Why the file a target leads to cannot be replaced, before anything is
// written: a name with no file part or a folder there cannot be made, a
// read-only file must not be. The rename needs only the folder's
// permission, so the file's own is checked here, or a read-only file would
// be replaced all the same.
EWriteProblem CheckDestination(const std::filesystem::path& destination) {
  if (!destination.has_filename()) return EWriteProblem::CannotCreate;
  std::error_code error;
  if (std::filesystem::is_directory(destination, error)) return EWriteProblem::CannotCreate;
  if (IsReadOnlyFile(destination)) return EWriteProblem::ReadOnly;
  return EWriteProblem::None;
}

}  // namespace

CAtomicFileWriter::CAtomicFileWriter(std::filesystem::path target) : m_target(std::move(target)) {}

CAtomicFileWriter::~CAtomicFileWriter() {
  if (!m_committed) Discard();
}

void CAtomicFileWriter::NoteProblem(EWriteProblem problem) {
  if (m_problem == EWriteProblem::None) m_problem = problem;
}

bool CAtomicFileWriter::CanReplace(const std::filesystem::path& target) {
  const std::filesystem::path destination = ResolveLinks(target);
  if (CheckDestination(destination) != EWriteProblem::None) return false;
  const std::filesystem::path folder = destination.parent_path();
  return FolderAcceptsNewFiles(folder.empty() ? std::filesystem::path(".") : folder);
}

bool CAtomicFileWriter::Open() {
  Discard();
  m_failed = false;
  m_committed = false;
  m_problem = EWriteProblem::None;
  // Renaming over a link would replace the link by a file: write where it
  // leads instead.
  m_destination = ResolveLinks(m_target);
  const EWriteProblem refusal = CheckDestination(m_destination);
  if (refusal != EWriteProblem::None) {
    NoteProblem(refusal);
    return false;
  }
  std::error_code error;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::filesystem::path candidate = m_destination;
    candidate += MakeSuffix();
    // Never a file that someone else made in the meantime.
    if (m_file.CreateNew(candidate)) {
      m_temporary = std::move(candidate);
      return true;
    }
    // A missing folder or a refused permission will not change on retry.
    if (!std::filesystem::exists(candidate, error)) break;
  }
  NoteProblem(m_file.GetProblem() == EWriteProblem::None ? EWriteProblem::CannotCreate
                                                         : m_file.GetProblem());
  return false;
}

bool CAtomicFileWriter::Write(std::string_view bytes) {
  if (!m_file.IsOpen() || m_failed || !m_file.Write(bytes)) {
    if (!m_failed) NoteProblem(m_file.IsOpen() ? m_file.GetProblem() : EWriteProblem::WriteError);
    m_failed = true;
  }
  return !m_failed;
}

bool CAtomicFileWriter::CloseStream() {
  if (!m_file.IsOpen()) return true;
  const bool closed = m_file.Close();
  if (!closed) {
    NoteProblem(m_file.GetProblem());
    m_failed = true;
  }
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
    if (good && !m_file.FlushToDisk()) {
      NoteProblem(m_file.GetProblem());
      good = false;
    }
    good = CloseStream() && good;
  } else if (good && !FlushFileToDisk(m_temporary)) {
    NoteProblem(EWriteProblem::WriteError);
    good = false;
  }
  if (good) {
    // Replacing a file keeps its permissions; a new target gets the
    // temporary's own.
    CopyPermissions(m_destination, m_temporary);
    good = RenameFile(m_temporary, m_destination);
    if (!good) NoteProblem(EWriteProblem::WriteError);
  }
  if (!good) {
    NoteProblem(EWriteProblem::WriteError);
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
