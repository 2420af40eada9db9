#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>

class wxWindow;

// Helpers of the window tests, which run under `xvfb-run -a`: simulated
// input that lets the toolkit answer after every step, pixels read back from
// the X server (so OpenGL windows and other programs' windows read alike),
// screenshots under the build folder, and the X11 calls that find and close
// another program's windows. Call them on the test's (GUI) thread.
namespace NTZRAppTest {

// Window tests that move the pointer, press keys or time the GUI need the X
// server and the processors to themselves: their suite names end in
// "ExclusiveTest", CTest runs them one after the other apart from the rest
// (TessoraAppTests.ExclusiveDisplay, which sets TESSORA_EXCLUSIVE_DISPLAY=1),
// and everywhere else they skip.
bool HasExclusiveDisplay();
#define TESSORA_REQUIRE_EXCLUSIVE_DISPLAY()                          \
  if (!NTZRAppTest::HasExclusiveDisplay())                           \
  GTEST_SKIP() << "needs the display alone: runs as the CTest test " \
                  "TessoraAppTests.ExclusiveDisplay (or set TESSORA_EXCLUSIVE_DISPLAY=1)"

// Makes every toolkit assertion a test failure: an assertion's modal box
// would hang a headless run.
void InstallFailingAssertHandler();

// Lets the toolkit handle what is pending (events, idle, repaints) for at
// least the given time.
void YieldFor(int milliseconds);

// Moves the pointer to a point of the window (client coordinates), then
// presses and releases a mouse button there, yielding after each step.
void ClickAt(wxWindow& window, const wxPoint& point);
// Presses and releases a key with modifiers (wxMOD_*), then yields.
void PressKey(int keyCode, int modifiers);

// The pixels of a rectangle of the screen (screen coordinates), as the X
// server shows them; an invalid image when it cannot be read.
wxImage CaptureScreen(const wxRect& rectangle);
// The window's client area as shown.
wxImage CaptureWindow(wxWindow& window);
// Writes the image as "<name>.png" in the test build's screenshot folder;
// the file's path.
std::string SaveScreenshot(const wxImage& image, const std::string& name);
// Pixels of the image that differ from the colour, over its whole area.
int CountPixelsOtherThan(const wxImage& image, const wxColour& colour);

// Another program's windows, by X11 window id.
struct CTopLevelWindow {
  unsigned long id = 0;
  wxRect rectangle;  // on the screen
  std::string title;
};
// The viewable top-level windows whose _NET_WM_PID is the process.
std::vector<CTopLevelWindow> FindWindowsOfProcess(pid_t process);
// Asks the window to close, as a window manager's close box does
// (WM_DELETE_WINDOW); false when no display could be opened.
bool RequestWindowClose(unsigned long window);

}  // namespace NTZRAppTest
