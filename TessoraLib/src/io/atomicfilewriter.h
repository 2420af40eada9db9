#pragma once

#include <filesystem>
#include <string_view>

#include "platform/fileservice.h"

namespace NTZR {

// Replaces a file only once its new content is completely on disk: the text
// goes to a temporary file in the target's folder, which is renamed over the
// target by Commit. Until then, and whenever a step fails, the previous file
// stays as it was and the temporary is removed.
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

  // Creates a new temporary file beside the target and opens it for writing.
  // False when it cannot be made (missing folder, no permission, empty or
  // folder-less target name).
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
  // target existed.
  bool Commit();

  // Drops the temporary; the target stays as it was.
  void Discard();

  const std::filesystem::path& GetTargetPath() const { return m_target; }
  const std::filesystem::path& GetTemporaryPath() const { return m_temporary; }

 private:
  bool CloseStream();

  std::filesystem::path m_target;
  std::filesystem::path m_temporary;
  CWritableFile m_file;
  bool m_failed = false;
  bool m_committed = false;
};

}  // namespace NTZR
