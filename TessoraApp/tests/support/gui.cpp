#include "support/gui.h"

#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>

namespace NTZRAppTest {

bool EnsureGui() {
  static const bool started = [] {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
      return false;
    }
    static int argc = 1;
    static char name[] = "TessoraAppTests";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
      std::fprintf(stderr, "The toolkit did not start on display %s\n", std::getenv("DISPLAY"));
      return false;
    }
    return wxTheApp->CallOnInit();
  }();
  return started;
}

}  // namespace NTZRAppTest
