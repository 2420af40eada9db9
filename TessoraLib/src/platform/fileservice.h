#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace NTZR {

// Our layer over the operating system's file calls, for the mesh file
// readers and the atomic file writer: a file read by position, a new file
// written from start to end and pushed to the disk, and the few path
// operations an atomic replace needs. Nothing here throws; every failure is
// a false return.

// Why a path cannot be read as a file.
enum class EFileProblem {
  None,
  Missing,       // nothing at the path
  DanglingLink,  // a symbolic link that leads to nothing (or to itself)
  Folder,
  NotRegular,  // a pipe, device, socket, or a system file such as those of /proc
  Unreadable,  // no permission to read it
  ReadError,   // it opened, but reading failed
};

// The message for problem, naming path; empty for EFileProblem::None. The
// texts are the program's own, shown as they stand.
std::string DescribeFileProblem(EFileProblem problem, const std::filesystem::path& path);

// Whether path can be read as a regular file. Opens it without blocking, so
// that a pipe nobody writes to is refused instead of hanging the caller.
EFileProblem CheckRegularFile(const std::filesystem::path& path);

// Reads the whole of path into text when it is a regular file of at most
// maxBytes, opened without blocking (a pipe is refused, not waited on).
// Returns None, the reason CReadOnlyFile::Open gives, or ReadError (also
// for a file larger than maxBytes); text is then left empty.
EFileProblem ReadSmallFile(const std::filesystem::path& path, std::size_t maxBytes,
                           std::string& text);

// Why a file could not be written.
enum class EWriteProblem {
  None,
  CannotCreate,  // a missing folder, no permission, a read-only disk
  ReadOnly,      // the file to replace is read-only
  Folder,        // the path names a folder
  NotRegular,    // the path names a pipe, device or socket, which is left as it is
  NoSpace,       // the disk (or the user's quota, or the size limit) is full
  WriteError,    // any other failure while writing, syncing or renaming
};

// The message for problem, naming path; empty for EWriteProblem::None.
std::string DescribeWriteProblem(EWriteProblem problem, const std::filesystem::path& path);

// The write problem an errno value of a failed write stands for.
EWriteProblem WriteProblemFromError(int error);

// The file a chain of symbolic links at path leads to (path itself when it is
// no link); a link to a missing file leads to that missing file's path.
std::filesystem::path ResolveLinks(const std::filesystem::path& path);

// Whether path is an existing regular file that is marked read-only (nobody
// may write it), or that this process may not write.
bool IsReadOnlyFile(const std::filesystem::path& path);

// Whether this process may make new files in the folder: it exists, is a
// folder, and grants write and search permission (and is not on a
// read-only file system). Creates nothing.
bool FolderAcceptsNewFiles(const std::filesystem::path& folder);

// A file opened for reading by byte position. Several threads may call
// ReadAt on one open file at once; Open and Close belong to one thread.
class CReadOnlyFile {
 public:
  CReadOnlyFile();
  CReadOnlyFile(const CReadOnlyFile&) = delete;
  CReadOnlyFile& operator=(const CReadOnlyFile&) = delete;
  ~CReadOnlyFile();

  // Opens path without blocking and reads its size. False when it cannot be
  // opened or is not a regular file (a folder, pipe, device, or a system file
  // whose size says nothing of its content); GetOpenProblem then says why.
  bool Open(const std::filesystem::path& path);

  // Why the last Open failed; EFileProblem::None after a successful one.
  EFileProblem GetOpenProblem() const { return m_problem; }

  // The size in bytes at Open; 0 when nothing is open.
  std::size_t GetSize() const { return m_size; }

  // Reads the bytes [offset, offset + size) into out. False when nothing is
  // open, on a read error, or when the file ends before offset + size.
  bool ReadAt(char* out, std::size_t size, std::size_t offset) const;

  void Close();

 private:
  struct SHandle;
  std::unique_ptr<SHandle> m_handle;
  std::size_t m_size = 0;
  EFileProblem m_problem = EFileProblem::None;
};

// A new file written from start to end. One thread at a time.
class CWritableFile {
 public:
  CWritableFile() = default;
  CWritableFile(const CWritableFile&) = delete;
  CWritableFile& operator=(const CWritableFile&) = delete;
  // Closes the file if it is still open, whatever that gives.
  ~CWritableFile();

  // Creates path and opens it for writing; never opens a file that exists
  // already (also not one made by someone else meanwhile). False when it
  // cannot be made.
  bool CreateNew(const std::filesystem::path& path);

  bool IsOpen() const { return m_stream != nullptr; }

  // Appends bytes. False when nothing is open or the bytes could not be
  // written; the stream's error state then stays until Close.
  bool Write(std::string_view bytes);

  // Hands every byte written so far to the operating system and waits until
  // the disk holds them, so that a rename after it never exposes a partial
  // file after a crash. False when either step fails.
  bool FlushToDisk();

  // Hands the buffered bytes over and closes. False when any write since
  // CreateNew failed or the buffered bytes could not be written; the file is
  // closed either way.
  bool Close();

  // Why the first failure since CreateNew happened; None when none did.
  EWriteProblem GetProblem() const { return m_problem; }

 private:
  bool Fail();

  std::FILE* m_stream = nullptr;
  EWriteProblem m_problem = EWriteProblem::None;
};

// Waits until the disk holds the contents of the closed file at path (one
// that another library wrote by name). False when it cannot be opened or
// synced.
bool FlushFileToDisk(const std::filesystem::path& path);

// Gives to the permissions of from when from is a regular file; otherwise,
// and on any failure, to keeps its own. False when they were not copied.
bool CopyPermissions(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames from to to, replacing a file at to in one step. False on failure
// (both stay as they were).
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file at path; false when there was none or it cannot be
// removed.
bool RemoveFile(const std::filesystem::path& path);

// Asks the system to back the whole large pages inside [data, data + bytes)
// with large pages where it can: a fresh buffer of tens of megabytes
// otherwise costs tens of thousands of page faults, which take longer than
// filling it. Only a hint; does nothing where the system has no such call.
void AdviseLargePages(void* data, std::size_t bytes);

}  // namespace NTZR
