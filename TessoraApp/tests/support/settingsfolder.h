#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace NTZRAppTest {

// For its lifetime the settings folder is "<folder>/Tessora/" (made here):
// APPDATA names the folder, and its previous value comes back afterwards.
class CScopedSettingsFolder {
 public:
  explicit CScopedSettingsFolder(const std::filesystem::path& folder) {
    const char* appData = std::getenv("APPDATA");
    if (appData != nullptr) m_savedAppData = appData;
    m_hadAppData = appData != nullptr;
    setenv("APPDATA", folder.c_str(), 1);
    std::filesystem::create_directories(folder / "Tessora");
  }
  ~CScopedSettingsFolder() {
    if (m_hadAppData) {
      setenv("APPDATA", m_savedAppData.c_str(), 1);
    } else {
      unsetenv("APPDATA");
    }
  }
  CScopedSettingsFolder(const CScopedSettingsFolder&) = delete;
  CScopedSettingsFolder& operator=(const CScopedSettingsFolder&) = delete;

 private:
  std::string m_savedAppData;
  bool m_hadAppData = false;
};

}  // namespace NTZRAppTest
