#include "support/gui.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>

#include "support/owndisplay.h"

namespace NTZRAppTest {

namespace {

// A toolkit assert would open a modal box that nobody closes under Xvfb:
// fail the running test instead.
void FailOnAssert(const wxString& file, int line, const wxString& function,
                  const wxString& condition, const wxString& message) {
  ADD_FAILURE_AT(file.utf8_str(), line) << "wx assert in " << function.utf8_str() << ": "
                                        << condition.utf8_str() << " " << message.utf8_str();
}

}  // namespace

bool EnsureGui() {
  static const bool started = [] {
    UseOwnDisplayWhenAsked();
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
      return false;
    }
    static int argc = 1;
    static char name[] = "TessoraAppTests";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    // A toolkit that cannot open the display says so in its log, which would
    // show it in a message box that cannot be made without the display: the
    // start-up's complaints go to stderr.
    wxLog::SetActiveTarget(new wxLogStderr());
    if (!wxEntryStart(argc, argv)) {
      std::fprintf(stderr, "The toolkit did not start on display %s\n", std::getenv("DISPLAY"));
      return false;
    }
    // Then the program's own log again, made when first used.
    delete wxLog::SetActiveTarget(nullptr);
    wxSetAssertHandler(FailOnAssert);
    return wxTheApp->CallOnInit();
  }();
  return started;
}

}  // namespace NTZRAppTest
