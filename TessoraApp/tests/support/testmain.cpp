#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/window.h"
#include "panelregistry/PanelFeatures.h"
#include "viewport/ViewportFeatures.h"

namespace {

// CTest runs every test in a process of its own, side by side, and tests
// write their fixtures under fixed names in testing::TempDir(): each process
// gets a folder of its own there, so that two tests never share a file.
// Removed when the program ends, also through exit(), but not by a death
// test's forked child.
class CProcessTempFolder {
 public:
  CProcessTempFolder() : m_owner(::getpid()) {
    std::error_code error;
    m_folder = std::filesystem::temp_directory_path(error) /
               ("tessora-apptests-" + std::to_string(::getpid()));
    std::filesystem::remove_all(m_folder, error);
    if (!std::filesystem::create_directories(m_folder, error)) return;
    ::setenv("TEST_TMPDIR", m_folder.c_str(), 1);
  }
  ~CProcessTempFolder() {
    if (::getpid() != m_owner) return;
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
  }
  CProcessTempFolder(const CProcessTempFolder&) = delete;
  CProcessTempFolder& operator=(const CProcessTempFolder&) = delete;

 private:
  pid_t m_owner;
  std::filesystem::path m_folder;
};

const CProcessTempFolder processTempFolder;

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  NTZRAppTest::InstallFailingAssertHandler();
  // The application of every test has the program's features.
  RegisterViewportFeatures();
  RegisterPanelFeatures();
  return RUN_ALL_TESTS();
}
