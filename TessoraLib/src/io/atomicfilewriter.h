#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fileservice.h"

namespace NTZR {

// Replaces a file only once its new content is completely on disk: the text
// goes to a temporary file in the target's folder, which is renamed over the
// target by Commit. Until then, and whenever a step fails, the previous file
// stays as it was and the temporary is removed. A target that is a symbolic
// link stays one: the file it leads to is replaced. A read-only target, a
// folder, and a pipe, device or socket are never replaced. A temporary left
// beside the target by a save that was killed is removed by the next Open of
// the same target.
//
// Either write through Write, or call HandOver and let another library (such
// as an image writer that opens files by name) write GetTemporaryPath, then
// Commit. Not thread-safe; one writer per file.
class CAtomicFileWriter {
 public:
  // Nothing touches the disk yet.
  explicit CAtomicFileWriter(std::filesystem::path target);
  CAtomicFileWriter(const CAtomicFileWriter&) = delete;
  CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;
  // Removes the temporary unless Commit succeeded.
  ~CAtomicFileWriter();

  // Whether Open and Commit could replace target as things stand, asked
  // without touching the disk: the file it leads to is missing or a regular
  // file that is not read-only, and its folder lets this process make new files. Nothing is
  // created, opened or truncated; a later write can still fail (a full
  // disk, a folder changed meanwhile).
  static bool CanReplace(const std::filesystem::path& target);

  // The file is to be readable and writable by its owner only (it holds
  // settings or scripts): the temporary is made so from its creation, and
  // Commit keeps that instead of the target's own permissions. Before Open.
  void MakeOwnerOnly() { m_ownerOnly = true; }

  // Creates a new temporary file beside the target (beside the file it leads
  // to, for a link) and opens it for writing, after removing the temporaries
  // that earlier saves of it left. False when it cannot be made (missing
  // folder, no permission, empty or folder-less target name), or the target
  // is read-only, a folder, or not a regular file.
  bool Open();

  // Appends bytes to the open temporary. False after any failed write; the
  // failure sticks until Commit, which then fails too.
  bool Write(std::string_view bytes);

  // Closes our stream so that another writer can open the temporary by its
  // path. False when the data written so far could not be flushed.
  bool HandOver();

  // Flushes and syncs the temporary, then renames it over the target. False
  // when anything failed since Open (the temporary is then removed and the
  // target untouched). The temporary keeps the target's permissions when the
  // target existed (unless MakeOwnerOnly).
  bool Commit();

  // Drops the temporary; the target stays as it was.
  void Discard();

  const std::filesystem::path& GetTargetPath() const { return m_target; }
  const std::filesystem::path& GetTemporaryPath() const { return m_temporary; }

  // Why the last Open, Write or Commit failed; None when nothing failed.
  EWriteProblem GetProblem() const { return m_problem; }
  // The message for GetProblem, naming the target.
  std::string DescribeProblem() const { return DescribeWriteProblem(m_problem, m_target); }

 private:
  bool CloseStream();
  void NoteProblem(EWriteProblem problem);

  std::filesystem::path m_target;
  // The file that is replaced: the target, or the file its links lead to.
  std::filesystem::path m_destination;
  EWriteProblem m_problem = EWriteProblem::None;
  std::filesystem::path m_temporary;
  CWritableFile m_file;
  bool m_failed = false;
  bool m_committed = false;
  bool m_ownerOnly = false;
};

// The export task's code for a file write that failed with problem: 13 a
// full disk, 14 a read-only file, 15 a folder, 16 a pipe, device or socket,
// 3 anything else (the file could not be made or written).
int GetWriteFailureCode(EWriteProblem problem);

// Writes pieces in order through a CAtomicFileWriter, so that path is
// replaced only once all of them are on disk. Returns 0, or the code of
// GetWriteFailureCode.
int WriteWholeFile(const std::filesystem::path& path, const std::vector<std::string_view>& pieces);

}  // namespace NTZR
