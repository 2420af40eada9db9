/*
 * Keeps a window inside the usable area of its display by limiting the size first and then the
 * position.
 */
#include "shell/ScreenFit.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/toplevel.h>

wxRect GetDisplayArea(const wxWindow& window) {
  const int found = wxDisplay::GetFromWindow(&window);
  return wxDisplay(found == wxNOT_FOUND ? 0u : static_cast<unsigned>(found)).GetClientArea();
}

wxSize ClampToDisplay(const wxWindow& window, const wxSize& size) {
  const wxRect area = GetDisplayArea(window);
  return wxSize(std::min(size.GetWidth(), area.GetWidth()),
                std::min(size.GetHeight(), area.GetHeight()));
}

void FitOnScreen(wxTopLevelWindow& window) {
  const wxRect area = GetDisplayArea(window);
  const wxSize minimum = window.GetMinSize();
  // A minimum with an unset side (-1) is left alone; a set one is lowered first, or it could stop
  // the window from shrinking.
  if (minimum.IsFullySpecified()) window.SetMinSize(ClampToDisplay(window, minimum));
  const wxSize size = ClampToDisplay(window, window.GetSize());
  wxPoint position = window.GetPosition();
  // GetRight is the last pixel inside, hence the + 1: for an area of 0 to 1919 and a width of 800,
  // x ends at 1120 at most. The size was clamped before, so the upper bound cannot fall below the
  // lower one, which std::clamp requires.
  position.x = std::clamp(position.x, area.GetLeft(), area.GetRight() + 1 - size.GetWidth());
  position.y = std::clamp(position.y, area.GetTop(), area.GetBottom() + 1 - size.GetHeight());
  window.SetSize(wxRect(position, size));
}
