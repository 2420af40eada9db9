#include "platform/fileservice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/tempfoldertest.h"

#include <sys/stat.h>
#include <unistd.h>

namespace NTZR {
namespace {

namespace fs = std::filesystem;

class FileServiceTest : public NTZRTest::CTempFolderTest {
 protected:
  fs::path Write(const std::string& name, const std::string& bytes) const {
    const fs::path path = m_folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
};

// Threads read uneven pieces of one open file at once, as the OBJ reader
// does; a piece past the end fails, and folders and missing files do not open.
TEST_F(FileServiceTest, ReadOnlyFileReadsPiecesFromManyThreads) {
  std::string bytes(300001, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  CReadOnlyFile file;
  ASSERT_TRUE(file.Open(Write("pattern.bin", bytes)));
  ASSERT_EQ(bytes.size(), file.GetSize());

  constexpr std::size_t kPieces = 7;
  const std::size_t piece = bytes.size() / kPieces + 1;
  std::string read(bytes.size(), 'x');
  std::vector<char> good(kPieces, 0);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < kPieces; ++k) {
    threads.emplace_back([&, k] {
      const std::size_t offset = k * piece;
      good[k] = file.ReadAt(read.data() + offset, std::min(piece, bytes.size() - offset), offset);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::vector<char>(kPieces, 1), good);
  EXPECT_TRUE(read == bytes);

  char tail[8];
  EXPECT_TRUE(file.ReadAt(tail, 1, bytes.size() - 1));
  EXPECT_FALSE(file.ReadAt(tail, 2, bytes.size() - 1));
  file.Close();
  EXPECT_EQ(0u, file.GetSize());
  EXPECT_FALSE(file.ReadAt(tail, 1, 0));

  EXPECT_FALSE(file.Open(m_folder));
  EXPECT_FALSE(file.Open(m_folder / "missing.bin"));
  EXPECT_EQ(0u, file.GetSize());
}

// A new file is never one that exists: the atomic writer's temporary names
// rely on it.
TEST_F(FileServiceTest, WritableFileIsAlwaysNew) {
  const fs::path existing = Write("taken.txt", "old");
  CWritableFile file;
  EXPECT_FALSE(file.CreateNew(existing));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Write("lost"));
  EXPECT_EQ("old", ReadText(existing));
  EXPECT_FALSE(file.CreateNew(m_folder / "no" / "folder.txt"));

  const fs::path fresh = m_folder / "fresh.txt";
  ASSERT_TRUE(file.CreateNew(fresh));
  EXPECT_TRUE(file.Write("new "));
  EXPECT_TRUE(file.Write(""));
  EXPECT_TRUE(file.Write("text"));
  EXPECT_TRUE(file.FlushToDisk());
  EXPECT_EQ("new text", ReadText(fresh));
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(FlushFileToDisk(fresh));
  EXPECT_FALSE(FlushFileToDisk(m_folder / "missing.txt"));
}

// Each kind of path that is not a readable regular file gets its own
// problem and a message naming the path; a pipe without a writer is refused
// at once instead of blocking the reader.
TEST_F(FileServiceTest, PathsThatAreNotRegularFilesAreRefusedWithTheirOwnProblem) {
  const fs::path fifo = m_folder / "pipe.obj";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const fs::path dangling = m_folder / "dangling.obj";
  fs::create_symlink(m_folder / "gone.obj", dangling);
  const fs::path loop = m_folder / "loop.obj";
  fs::create_symlink(loop, loop);
  const fs::path good = Write("good.obj", "v 0 0 0\n");
  const fs::path link = m_folder / "link.obj";
  fs::create_symlink(good, link);
  const fs::path empty = Write("empty.obj", "");

  const std::pair<fs::path, EFileProblem> cases[] = {
      {good, EFileProblem::None},
      {link, EFileProblem::None},
      {empty, EFileProblem::None},
      {m_folder / "missing.obj", EFileProblem::Missing},
      {m_folder / "missing" / "a.obj", EFileProblem::Missing},
      {dangling, EFileProblem::DanglingLink},
      {loop, EFileProblem::DanglingLink},
      {m_folder, EFileProblem::Folder},
      {fifo, EFileProblem::NotRegular},
      {"/dev/zero", EFileProblem::NotRegular},
      {"/proc/self/status", EFileProblem::NotRegular},
  };
  for (const auto& [path, problem] : cases) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(problem, CheckRegularFile(path));
    CReadOnlyFile file;
    EXPECT_EQ(problem == EFileProblem::None, file.Open(path));
    EXPECT_EQ(problem, file.GetOpenProblem());
    if (problem != EFileProblem::None) {
      EXPECT_NE(std::string::npos, DescribeFileProblem(problem, path).find(path.string()));
    }
  }
  EXPECT_EQ("File not found: " + (m_folder / "x").string(),
            DescribeFileProblem(EFileProblem::Missing, m_folder / "x"));

  // Permissions do not hold back the superuser, who reads anything.
  if (::geteuid() != 0) {
    const fs::path locked = Write("locked.obj", "v 0 0 0\n");
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(EFileProblem::Unreadable, CheckRegularFile(locked));
  }
}

}  // namespace
}  // namespace NTZR
