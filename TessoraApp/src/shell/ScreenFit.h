#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;
class wxWindow;

// Keeping top-level windows on the screen they open on. GUI thread only.

// The usable area (without docks and panels) of the display that holds the
// window, or of the first display when the window is on none.
wxRect GetDisplayArea(const wxWindow& window);

// The size, no larger than the window's display area on either side.
wxSize ClampToDisplay(const wxWindow& window, const wxSize& size);

// Shrinks the window (and its minimum size) to its display area and moves
// it so that it lies wholly inside that area.
void FitOnScreen(wxTopLevelWindow& window);
