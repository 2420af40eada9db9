#include "platform/fileservice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/tempfoldertest.h"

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

}  // namespace
}  // namespace NTZR
