/*
 * Drives and inspects windows for tests from two sides: input goes through the toolkit's action
 * simulator, while pixels, window lists and close requests go through plain Xlib. The Xlib helpers
 * open a display connection of their own per call and drop it on return, so they share no state
 * with the toolkit's connection. Input helpers yield to the event loop between steps, because a
 * simulated event comes back through the X server before a handler can run. FindWindowsOfProcess
 * gives the ids that RequestWindowClose takes.
 */
#include "support/window.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/uiaction.h>
#include <wx/window.h>

// Last: X11 defines macros (None, Bool, Status) that clash with the headers
// above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace NTZRAppTest {

namespace {

// The failure is nonfatal and carries the place of the assertion, not of the test; control then
// returns to the code that asserted.
void FailTest(const wxString& file, int line, const wxString& function, const wxString& condition,
              const wxString& message) {
  ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion in " << function.utf8_str() << ": "
                                        << condition.utf8_str() << " " << message.utf8_str();
}

// unique_ptr calls its deleter for non-null pointers only, so a failed open never reaches
// XCloseDisplay.
struct CDisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using CDisplay = std::unique_ptr<Display, CDisplayCloser>;

// The null name makes Xlib use the DISPLAY environment variable; the result is empty when no
// server answers, which callers test first.
CDisplay OpenDisplay() { return CDisplay(XOpenDisplay(nullptr)); }

// The channel value of a pixel under one of the visual's colour masks.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
  // With no bit set, the loop below would have nothing to stop at.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1UL) == 0) ++shift;
  // Dividing by the field's own maximum maps full intensity to 255 at any mask width: mask 0xF800
  // gives shift 11 and maximum 31, so a field of 16 becomes 16 * 255 / 31 = 131.
  const unsigned long maximum = mask >> shift;
  return static_cast<unsigned char>(((pixel & mask) >> shift) * 255UL / maximum);
}

long ProcessOfWindow(Display* display, Window window) {
  // True asks for an existing atom only. None means that nobody on this server has named the
  // property yet, so no window can carry it.
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
  if (pidAtom == None) return -1;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  long process = -1;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &remaining, &data) == Success &&
      data != nullptr) {
    // Xlib hands over format 32 items as C longs, even where a long has 64 bits, hence the cast to
    // long. Without exactly one such item the result stays -1, which matches no real process.
    if (format == 32 && count == 1) process = static_cast<long>(*reinterpret_cast<long*>(data));
    XFree(data);
  }
  return process;
}

// The window's _NET_WM_NAME (UTF-8), as toolkits set it.
std::string TitleOfWindow(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length counts 32-bit units, so 1024 reads at most 4096 bytes of title; a longer one is cut
  // there.
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                         False, XInternAtom(display, "UTF8_STRING", False), &type, &format, &count,
                         &remaining, &data) == Success &&
      data != nullptr) {
    if (format == 8) title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return title;
}

}  // namespace

// Only the variable's presence counts, not its value.
bool HasExclusiveDisplay() { return std::getenv("TESSORA_EXCLUSIVE_DISPLAY") != nullptr; }

void InstallFailingAssertHandler() { wxSetAssertHandler(FailTest); }

void YieldFor(int milliseconds) {
  // A test that skipped for want of a display still tears down: with no
  // toolkit there is no loop to run.
  if (wxTheApp == nullptr) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // The body runs before the time is tested, so even 0 milliseconds yields once.
  do {
    // With true, a call made while the toolkit is already yielding is ignored instead of
    // asserting.
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < end);
}

void ClickAt(wxWindow& window, const wxPoint& point) {
  wxUIActionSimulator simulator;
  simulator.MouseMove(window.ClientToScreen(point));
  // The toolkit has to see the pointer enter the window before the press arrives.
  YieldFor(50);
  simulator.MouseDown();
  YieldFor(20);
  simulator.MouseUp();
  YieldFor(50);
}

void PressKey(int keyCode, int modifiers) {
  wxUIActionSimulator simulator;
  simulator.Char(keyCode, modifiers);
  YieldFor(50);
}

wxImage CaptureScreen(const wxRect& rectangle) {
  CDisplay display = OpenDisplay();
  // Negative sizes count as empty too, so the unsigned casts below get positive values only.
  if (!display || rectangle.IsEmpty()) return wxImage();
  // Reading the root window returns whatever covers the rectangle, including other windows on top.
  XImage* shown = XGetImage(display.get(), DefaultRootWindow(display.get()), rectangle.x,
                            rectangle.y, static_cast<unsigned>(rectangle.width),
                            static_cast<unsigned>(rectangle.height), AllPlanes, ZPixmap);
  if (shown == nullptr) return wxImage();
  wxImage image(rectangle.width, rectangle.height);
  for (int y = 0; y < rectangle.height; ++y) {
    for (int x = 0; x < rectangle.width; ++x) {
      const unsigned long pixel = XGetPixel(shown, x, y);
      image.SetRGB(x, y, Channel(pixel, shown->red_mask), Channel(pixel, shown->green_mask),
                   Channel(pixel, shown->blue_mask));
    }
  }
  XDestroyImage(shown);
  return image;
}

wxImage CaptureWindow(wxWindow& window) {
  const wxSize size = window.GetClientSize();
  return CaptureScreen(wxRect(window.ClientToScreen(wxPoint(0, 0)), size));
}

std::string SaveScreenshot(const wxImage& image, const std::string& name) {
  const std::filesystem::path folder(TESSORA_TEST_SCREENSHOT_DIR);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / (name + ".png")).string();
  // The handler list takes ownership of the new handler; the lookup keeps later calls from adding
  // a second one.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  image.SaveFile(path, wxBITMAP_TYPE_PNG);
  return path;
}

// The comparison is exact per channel and leaves alpha out.
int CountPixelsOtherThan(const wxImage& image, const wxColour& colour) {
  int count = 0;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      if (image.GetRed(x, y) != colour.Red() || image.GetGreen(x, y) != colour.Green() ||
          image.GetBlue(x, y) != colour.Blue()) {
        ++count;
      }
    }
  }
  return count;
}

std::vector<CTopLevelWindow> FindWindowsOfProcess(pid_t process) {
  std::vector<CTopLevelWindow> found;
  CDisplay display = OpenDisplay();
  if (!display) return found;
  Window root = DefaultRootWindow(display.get());
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // Only direct children of the root are listed; without a window manager that reparents, these
  // are the programs' own top-level windows.
  if (XQueryTree(display.get(), root, &rootReturn, &parent, &children, &count) == 0) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display.get(), children[i], &attributes) == 0 ||
        attributes.map_state != IsViewable ||
        ProcessOfWindow(display.get(), children[i]) != process) {
      continue;
    }
    // X gives positions relative to the parent, which is the root here, so they are screen
    // coordinates already.
    found.push_back({children[i],
                     wxRect(attributes.x, attributes.y, attributes.width, attributes.height),
                     TitleOfWindow(display.get(), children[i])});
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool RequestWindowClose(unsigned long window) {
  CDisplay display = OpenDisplay();
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // An empty event mask sends the event to the client that created the window.
  XSendEvent(display.get(), window, False, NoEventMask, &event);
  // The request waits in Xlib's buffer until flushed. True then means that it was sent, not that
  // the window has closed.
  XFlush(display.get());
  return true;
}

}  // namespace NTZRAppTest
