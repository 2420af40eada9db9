#include "io/atomicfilewriter.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <utility>

namespace NTZR {

namespace {

// Names tried before Open gives up; each try draws a fresh random suffix.
constexpr int kNameAttempts = 16;

// A temporary is the target's name, this tag and kSuffixDigits hex digits.
constexpr std::string_view kSuffixTag = ".tmp";
constexpr std::size_t kSuffixDigits = 12;

// The export task's codes for a write that failed.
constexpr int kCodeCannotOpen = 3;
constexpr int kCodeDiskFull = 13;
constexpr int kCodeReadOnly = 14;
constexpr int kCodeFolder = 15;
constexpr int kCodeNotRegular = 16;

std::string MakeSuffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 generator{std::random_device{}()};
  char text[32];
  const unsigned serial = counter.fetch_add(1);
  const unsigned random = static_cast<unsigned>(generator());
  std::snprintf(text, sizeof(text), ".tmp%04x%08x", serial & 0xFFFFu, random);
  return text;
}

bool IsTemporaryNameOf(const std::string& name, const std::string& target) {
  if (name.size() != target.size() + kSuffixTag.size() + kSuffixDigits) return false;
  if (name.compare(0, target.size(), target) != 0) return false;
  if (name.compare(target.size(), kSuffixTag.size(), kSuffixTag) != 0) return false;
  return std::all_of(name.end() - kSuffixDigits, name.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// A save killed between Open and Commit leaves its temporary behind, and
// nothing else ever names it: the next save of the same file removes it.
// Only regular files (never links) of exactly our naming are touched.
void RemoveLeftTemporaries(const std::filesystem::path& destination) {
  const std::filesystem::path folder =
      destination.parent_path().empty() ? std::filesystem::path(".") : destination.parent_path();
  const std::string target = destination.filename().string();
  std::error_code error;
  std::filesystem::directory_iterator entry(folder, error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (!IsTemporaryNameOf(entry->path().filename().string(), target)) continue;
    std::error_code typeError;
    if (entry->is_regular_file(typeError) && !entry->is_symlink(typeError)) {
      RemoveFile(entry->path());
    }
  }
}

// Why the file a target leads to cannot be replaced, before anything is
// written: a name with no file part or a folder there cannot be made, a
// read-only file must not be. The rename needs only the folder's
// permission, so the file's own is checked here, or a read-only file would
// be replaced all the same.
EWriteProblem CheckDestination(const std::filesystem::path& destination) {
  if (!destination.has_filename()) return EWriteProblem::CannotCreate;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(destination, error);
  if (std::filesystem::is_directory(status)) return EWriteProblem::Folder;
  // A rename over a pipe, device or socket would put a file in its place:
  // whoever made it expects it to stay.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return EWriteProblem::NotRegular;
  }
  if (IsReadOnlyFile(destination)) return EWriteProblem::ReadOnly;
  return EWriteProblem::None;
}

void MakeOwnerOnlyFile(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
      std::filesystem::perm_options::replace, error);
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
  RemoveLeftTemporaries(m_destination);
  std::error_code error;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::filesystem::path candidate = m_destination;
    candidate += MakeSuffix();
    // Never a file that someone else made in the meantime.
    if (m_file.CreateNew(candidate)) {
      m_temporary = std::move(candidate);
      if (m_ownerOnly) MakeOwnerOnlyFile(m_temporary);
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
    if (!m_ownerOnly) CopyPermissions(m_destination, m_temporary);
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

int GetWriteFailureCode(EWriteProblem problem) {
  switch (problem) {
    case EWriteProblem::NoSpace:
      return kCodeDiskFull;
    case EWriteProblem::ReadOnly:
      return kCodeReadOnly;
    case EWriteProblem::Folder:
      return kCodeFolder;
    case EWriteProblem::NotRegular:
      return kCodeNotRegular;
    default:
      return kCodeCannotOpen;
  }
}

int WriteWholeFile(const std::filesystem::path& path, const std::vector<std::string_view>& pieces) {
  CAtomicFileWriter writer(path);
  if (!writer.Open()) return GetWriteFailureCode(writer.GetProblem());
  for (const std::string_view piece : pieces) {
    if (!writer.Write(piece)) return GetWriteFailureCode(writer.GetProblem());
  }
  return writer.Commit() ? 0 : GetWriteFailureCode(writer.GetProblem());
}

}  // namespace NTZR
