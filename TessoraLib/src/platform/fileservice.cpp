/*
 * Wraps the system's file calls so that failures come back as false or as a problem code. Reading
 * has two builds: with POSIX, a descriptor is opened, examined and then read by position;
 * elsewhere one C stream is shared under a lock. Writing goes through a C stream, where CreateNew
 * comes first, Write only fills buffers, and errors may not show until FlushToDisk or Close. The
 * writer remembers its first failure, for which every step clears errno before the call it judges.
 * The path helpers and the memory hint at the end keep no state.
 */
#include "platform/fileservice.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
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
// Set for Linux alone, since MADV_HUGEPAGE is a Linux extension and not part of POSIX.
#define NTZR_HAS_MADVISE 1
#endif

namespace NTZR {

// ---- Reading ------------------------------------------------------------------

#ifdef NTZR_HAS_POSIX_FILES

// pread takes its own position, so threads read one descriptor at once.
struct CReadOnlyFile::SHandle {
  int Descriptor = -1;
};

namespace {

EFileProblem ProblemFromOpenError(const std::filesystem::path& path, int error) {
  switch (error) {
    case ENOENT: {
      // open reports ENOENT both for an empty place and for a link whose target is gone. lstat
      // looks at the link itself, so its success on a link tells the two apart.
      struct stat link {};
      return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? EFileProblem::DanglingLink
                                                                        : EFileProblem::Missing;
    }
    // Some part of the path before the last is not a folder, so nothing can exist there.
    case ENOTDIR:
      return EFileProblem::Missing;
    case ELOOP:
      return EFileProblem::DanglingLink;
    case EACCES:
    case EPERM:
      return EFileProblem::Unreadable;
    case ENXIO:  // a socket, or a device without a driver
      return EFileProblem::NotRegular;
    default:
      return EFileProblem::ReadError;
  }
}

// Opens path for reading without blocking (a pipe without a writer would
// otherwise wait forever) and keeps it only when it is a regular file.
// Returns the descriptor, or -1 with problem set.
int OpenRegularFile(const std::filesystem::path& path, struct stat& status, EFileProblem& problem) {
  int descriptor = -1;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a terminal
    // at path from becoming the controlling one before the type check refuses it. A signal may
    // interrupt the call, hence the retry.
    descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    problem = ProblemFromOpenError(path, errno);
    return -1;
  }
  problem = EFileProblem::None;
  // Examines the opened descriptor, not the path, so the answer holds for the very file that will
  // be read even if the path is replaced meanwhile.
  if (::fstat(descriptor, &status) != 0) {
    problem = EFileProblem::ReadError;
  } else if (S_ISDIR(status.st_mode)) {
    problem = EFileProblem::Folder;
  } else if (!S_ISREG(status.st_mode)) {
    problem = EFileProblem::NotRegular;
  } else if (status.st_size == 0) {
    // The files of /proc and the like claim a size of 0 and still have
    // content: reading them by size gives nothing, so refuse them. Some
    // (/proc/self/mem) fail to read at all: only a clean end of file at the
    // first byte is an empty file.
    char probe = 0;
    ssize_t got = 0;
    do {
      got = ::pread(descriptor, &probe, 1, 0);
    } while (got < 0 && errno == EINTR);
    // A byte read (1) and a failed read (-1) both refuse the file; only 0, the end of the file,
    // lets it pass as empty.
    if (got != 0) problem = EFileProblem::NotRegular;
  }
  // Every refusal closes the descriptor here, so the caller owns one only when the result is not
  // -1.
  if (problem != EFileProblem::None) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

EFileProblem CheckRegularFile(const std::filesystem::path& path) {
  struct stat status {};
  EFileProblem problem = EFileProblem::None;
  const int descriptor = OpenRegularFile(path, status, problem);
  if (descriptor >= 0) ::close(descriptor);
  return problem;
}

bool CReadOnlyFile::Open(const std::filesystem::path& path) {
  // Lets go of any earlier file first, so a failed Open leaves nothing open and a size of 0.
  Close();
  struct stat status {};
  const int descriptor = OpenRegularFile(path, status, m_problem);
  if (descriptor < 0) return false;
  m_handle = std::make_unique<SHandle>();
  m_handle->Descriptor = descriptor;
  m_size = static_cast<std::size_t>(status.st_size);
  return true;
}

bool CReadOnlyFile::ReadAt(char* out, std::size_t size, std::size_t offset) const {
  if (!m_handle) return false;
  while (size != 0) {
    // pread may deliver less than asked. If 10 bytes at offset 100 yield 6, the next round asks
    // for 4 at offset 106. A result of 0 means the file ended too early, and out may then be
    // partly filled.
    const ssize_t got = ::pread(m_handle->Descriptor, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<std::size_t>(got);
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Does nothing more when already closed. m_problem stays, so GetOpenProblem still answers
// afterwards.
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

EFileProblem CheckRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  // Follows links, so a link to nothing counts as not existing; symlink_status below looks at the
  // link itself to tell that case from an empty place.
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))
               ? EFileProblem::DanglingLink
               : EFileProblem::Missing;
  }
  if (std::filesystem::is_directory(status)) return EFileProblem::Folder;
  if (!std::filesystem::is_regular_file(status)) return EFileProblem::NotRegular;
  // A trial opening, the only test here of whether the file may be read.
  std::FILE* stream = std::fopen(path.string().c_str(), "rb");
  if (stream == nullptr) return EFileProblem::Unreadable;
  std::fclose(stream);
  return EFileProblem::None;
}

bool CReadOnlyFile::Open(const std::filesystem::path& path) {
  Close();
  m_problem = CheckRegularFile(path);
  // The check closed its own stream, so the file is opened again below, and that can still fail if
  // the file changed in between.
  if (m_problem != EFileProblem::None) return false;
  std::error_code error;
  std::FILE* stream = std::fopen(path.string().c_str(), "rb");
  if (stream == nullptr) {
    m_problem = EFileProblem::Unreadable;
    return false;
  }
  const std::uintmax_t length = std::filesystem::file_size(path, error);
  if (error) {
    std::fclose(stream);
    m_problem = EFileProblem::ReadError;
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
  // Seek and read must happen under one lock; otherwise another thread could move the shared
  // position between them and this read would return bytes from the wrong place.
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

std::string DescribeFileProblem(EFileProblem problem, const std::filesystem::path& path) {
  const std::string name = path.string();
  switch (problem) {
    case EFileProblem::None:
      return {};
    case EFileProblem::Missing:
      return "File not found: " + name;
    case EFileProblem::DanglingLink:
      return "The file is a link to a file that does not exist: " + name;
    case EFileProblem::Folder:
      return "The path names a folder, not a file: " + name;
    case EFileProblem::NotRegular:
      return "The path names a device, pipe or system file, not a regular file: " + name;
    case EFileProblem::Unreadable:
      return "The file cannot be read (permission denied): " + name;
    // Leaves the switch for the general message after it, which also serves any value outside the
    // enumeration.
    case EFileProblem::ReadError:
      break;
  }
  return "The file could not be read: " + name;
}

EFileProblem ReadSmallFile(const std::filesystem::path& path, std::size_t maxBytes,
                           std::string& text) {
  text.clear();
  CReadOnlyFile file;
  if (!file.Open(path)) return file.GetOpenProblem();
  // Checked before the resize, so an oversized file never costs the memory to hold it.
  if (file.GetSize() > maxBytes) return EFileProblem::ReadError;
  text.resize(file.GetSize());
  // Fails if the file shrank after Open. An empty file succeeds with empty text, so callers must
  // look at the result and not at text to detect failure.
  if (!file.ReadAt(text.data(), text.size(), 0)) {
    text.clear();
    return EFileProblem::ReadError;
  }
  return EFileProblem::None;
}

// Defined here and not in the header because unique_ptr needs the complete SHandle to destroy it.
CReadOnlyFile::CReadOnlyFile() = default;

// Deleting SHandle does not close what it holds, so Close has to run explicitly.
CReadOnlyFile::~CReadOnlyFile() { Close(); }

// ---- Writing ------------------------------------------------------------------

CWritableFile::~CWritableFile() { Close(); }

bool CWritableFile::CreateNew(const std::filesystem::path& path) {
  Close();
  // Reset after Close, because closing an earlier file may itself record a problem that does not
  // belong to the new one.
  m_problem = EWriteProblem::None;
  // "x": fail rather than open a file that exists.
  errno = 0;
  m_stream = std::fopen(path.string().c_str(), "wbx");
  if (m_stream == nullptr) {
    // Only a full disk or quota keeps its own reason; anything else, such as a file that already
    // exists, becomes CannotCreate.
    m_problem = WriteProblemFromError(errno) == EWriteProblem::NoSpace
                    ? EWriteProblem::NoSpace
                    : EWriteProblem::CannotCreate;
  }
  return m_stream != nullptr;
}

// Keeps the reason of the first failure: later ones follow from it.
bool CWritableFile::Fail() {
  // Reads errno, so it must be called straight after the failing call. An errno still 0 maps to
  // WriteError.
  if (m_problem == EWriteProblem::None) m_problem = WriteProblemFromError(errno);
  return false;
}

bool CWritableFile::Write(std::string_view bytes) {
  if (m_stream == nullptr) return false;
  errno = 0;
  // An empty view succeeds without reaching fwrite, as its data pointer may be null. True means
  // the stream took the bytes, not that the disk has them.
  if (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), m_stream) == bytes.size()) {
    return true;
  }
  return Fail();
}

bool CWritableFile::FlushToDisk() {
  if (m_stream == nullptr) return false;
  errno = 0;
  if (std::fflush(m_stream) != 0) return Fail();
#ifdef NTZR_HAS_POSIX_FILES
  // Has to follow fflush: fsync covers only what the system already received, not bytes still in
  // the stream's buffer.
  if (::fsync(::fileno(m_stream)) != 0) return Fail();
#endif
  return true;
}

bool CWritableFile::Close() {
  if (m_stream == nullptr) return true;
  errno = 0;
  // ferror catches an earlier failed Write even when this flush succeeds. The reason that Write
  // recorded is kept, since Fail does not overwrite it.
  bool closed = std::fflush(m_stream) == 0 && std::ferror(m_stream) == 0;
  if (!closed) Fail();
  // Runs even after a failed flush, and the pointer is dropped in either case, because a stream
  // must not be used after fclose, whatever that returned.
  if (std::fclose(m_stream) != 0) closed = Fail();
  m_stream = nullptr;
  return closed;
}

EWriteProblem WriteProblemFromError(int error) {
  switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
      return EWriteProblem::NoSpace;
    default:
      return EWriteProblem::WriteError;
  }
}

// CWritableFile itself sets only CannotCreate, NoSpace and WriteError; it never produces ReadOnly,
// Folder or NotRegular.
std::string DescribeWriteProblem(EWriteProblem problem, const std::filesystem::path& path) {
  const std::string name = path.string();
  switch (problem) {
    case EWriteProblem::None:
      return {};
    case EWriteProblem::CannotCreate:
      return "The file cannot be created there (missing folder or no permission): " + name;
    case EWriteProblem::ReadOnly:
      return "The file is read-only and was not replaced: " + name;
    case EWriteProblem::Folder:
      return "The path names a folder, not a file: nothing was written: " + name;
    case EWriteProblem::NotRegular:
      return "The path names a device, pipe or socket, not a regular file: it was left as it "
             "is and nothing was written: " +
             name;
    case EWriteProblem::NoSpace:
      return "The disk is full: the file was not written, and an older file there is kept: " + name;
    case EWriteProblem::WriteError:
      break;
  }
  return "The file could not be written: " + name;
}

// ---- Paths --------------------------------------------------------------------

std::filesystem::path ResolveLinks(const std::filesystem::path& path) {
  // As many hops as the system follows itself; a longer chain is a loop.
  constexpr int kMostHops = 40;
  std::filesystem::path current = path;
  for (int hop = 0; hop < kMostHops; ++hop) {
    std::error_code error;
    // Also ends the walk at a path that does not exist, so a dangling chain returns its missing
    // target. After the last permitted hop the current path is returned even if it is still a
    // link.
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) break;
    const std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error) break;
    // A relative target counts from the folder of the link: /a/link pointing to ../b/f becomes
    // /a/../b/f, which is not shortened.
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;
}

bool IsReadOnlyFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // A missing file, a folder or a failed query is not read-only here, so false does not promise
  // that the file can be written.
  if (error || !std::filesystem::is_regular_file(status)) return false;
  using std::filesystem::perms;
  // The superuser may write anything; a file nobody may write is still one
  // the user marked as not to be changed.
  if ((status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) ==
      perms::none) {
    return true;
  }
#ifdef NTZR_HAS_POSIX_FILES
  // Reached when someone may write the file, which need not be this process: mode 0644 owned by
  // another user gives EACCES and so true. errno is looked at only after access failed.
  return ::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM);
#else
  return false;
#endif
}

bool FolderAcceptsNewFiles(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return false;
#ifdef NTZR_HAS_POSIX_FILES
  // access answers for the superuser too, and says EROFS for a read-only
  // file system.
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
#else
  return true;
#endif
}

bool FlushFileToDisk(const std::filesystem::path& path) {
#ifdef NTZR_HAS_POSIX_FILES
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  // close stands first so that it runs even when the sync failed; the other order would skip it
  // and leak the descriptor.
  return ::close(descriptor) == 0 && synced;
#else
  (void)path;
  return true;
#endif
}

bool CopyPermissions(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  const std::filesystem::file_status existing = std::filesystem::status(from, error);
  // Returns before to is touched, so without a regular source file the target keeps its
  // permissions.
  if (error || !std::filesystem::is_regular_file(existing)) return false;
  std::filesystem::permissions(to, existing.permissions(), std::filesystem::perm_options::replace,
                               error);
  return !error;
}

bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  // On POSIX this works only within one file system, so a temporary file must lie on the same one
  // as its target.
  std::filesystem::rename(from, to, error);
  return !error;
}

bool RemoveFile(const std::filesystem::path& path) {
  std::error_code error;
  // A missing file gives false without setting error. A symbolic link is removed itself, not its
  // target, and an empty folder would be removed too.
  return std::filesystem::remove(path, error);
}

// ---- Memory -------------------------------------------------------------------

void AdviseLargePages(void* data, std::size_t bytes) {
#ifdef NTZR_HAS_MADVISE
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  // Any range of at least two large pages holds one whole aligned page wherever it starts; a
  // shorter one may hold none.
  if (bytes < 2 * kLargePage) return;
  // Rounds the start up and the end down to 2 MiB, so memory outside the buffer is never advised.
  // A buffer of 8 MiB starting at 5 MiB gives 6 to 12 MiB, three pages. The mask works because the
  // page size is a power of two.
  const auto first = (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kLargePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace NTZR
