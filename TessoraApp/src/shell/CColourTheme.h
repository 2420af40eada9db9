#pragma once

#include <wx/colour.h>

#include "feature/FeatureIds.h"

class wxWindow;

// The program's one dark look: a pass over a window and all its descendants
// that gives each kind of control its background and text colour, derived
// from the themed colour of its parent.
//
// GUI thread only.
class CColourTheme {
 public:
  static const wxColour kBackground;  // RGB 40, 40, 40
  static const wxColour kText;        // RGB 170, 170, 170
  // The window id of the keyboard and mouse customiser: its buttons keep
  // the plain look while it is shown.
  static constexpr int kCustomiserWindowId = TZRID_CUSTOM_KEYBOARD_MOUSE_CUSTOMIZER_UI;
  // The window is the customiser's or lies inside it.
  static bool IsInCustomiser(const wxWindow* window);

  // Themes window, then its children in order (top-level children too).
  // customiserShown: buttons outside the customiser get a greenish face.
  static void Apply(wxWindow* window, bool customiserShown);

  // Each channel c becomes 255 - (255 - c) (200 - L) / 100, truncated; L
  // above 100.
  static wxColour Lighten(const wxColour& colour, int lightness);
  // Each channel c becomes c L / 100, truncated; L below 100.
  static wxColour Darken(const wxColour& colour, int lightness);
};
