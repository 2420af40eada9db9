#pragma once

#include <wx/frame.h>

// The main frame: the window every panel lives in, with the status bar that
// the log channels write to. Created by start-up, destroyed by the toolkit;
// closing it ends the program. GUI thread.
class CFrame : public wxFrame {
 public:
  // Title " ", at (50, 50), 700 x 380, the toolkit's default frame style.
  CFrame();
};
