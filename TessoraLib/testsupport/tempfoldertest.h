#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>

#include <filesystem>
#include <string>
#include <vector>

namespace NTZRTest {

// A fixture with a fresh folder per test, named after the test and the
// process so that test programs run side by side do not meet, removed
// afterwards.
class CTempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("tessora_") + info->test_suite_name() + "_" + info->name() +
                       "_" + std::to_string(::getpid());
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    m_folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override {
    KeepSceneFiles();
    std::filesystem::remove_all(m_folder);
  }

  std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

  std::filesystem::path m_folder;

 private:
  // With TESSORA_KEEP_SCENE_FILES naming a folder, the mesh files a test
  // leaves (FBX, OBJ and their libraries) are copied into a folder of the
  // test's name there, for outside readers to check (scripts/check-with-blender).
  void KeepSceneFiles() const {
    const char* keep = std::getenv("TESSORA_KEEP_SCENE_FILES");
    if (!keep || !*keep) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path target =
        std::filesystem::path(keep) / (std::string(info->test_suite_name()) + "." + info->name());
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder, error)) {
      std::string extension = entry.path().extension().string();
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!entry.is_regular_file() ||
          (extension != ".fbx" && extension != ".obj" && extension != ".mtl")) {
        continue;
      }
      const std::filesystem::path copy = target / std::filesystem::relative(entry.path(), m_folder);
      std::filesystem::create_directories(copy.parent_path(), error);
      std::filesystem::copy_file(entry.path(), copy,
                                 std::filesystem::copy_options::overwrite_existing, error);
      // The checker takes the oldest file of a test as the one it read.
      std::filesystem::last_write_time(copy, entry.last_write_time(), error);
    }
  }
};

// The names of the entries of the folder, sorted: what a test wrote, and
// that no temporary was left.
inline std::vector<std::string> ListFileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs write with the process's file size limit lowered to bytes, so that a
// write fails half way, then puts the limit back. SIGXFSZ is ignored
// meanwhile: the write sees an error instead of the process ending.
template <class Write>
void WithFileSizeLimit(rlim_t bytes, Write&& write) {
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = bytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  write();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
}

}  // namespace NTZRTest
