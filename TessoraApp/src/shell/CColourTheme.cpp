#include "shell/CColourTheme.h"

#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include "feature/CTZRButton.h"
#include "feature/CTZRCheckBox.h"
#include "feature/CTZRChoice.h"
#include "feature/CTZRColorMapWindow.h"
#include "feature/CTZRCtrlNumberBase.h"
#include "feature/CTZRCtrlText.h"
#include "feature/CTZRPanel.h"
#include "feature/CTZRStaticBoxSizer.h"

const wxColour CColourTheme::kBackground(40, 40, 40);
const wxColour CColourTheme::kText(170, 170, 170);

bool CColourTheme::IsInCustomiser(const wxWindow* window) {
  for (; window != nullptr; window = window->GetParent()) {
    if (window->GetId() == kCustomiserWindowId) return true;
  }
  return false;
}

namespace {

// What one rule of the theme does to a window.
struct Look {
  wxColour background;
  wxColour foreground = CColourTheme::kText;
  bool repaint = true;
  bool visitChildren = true;
};

template <typename... Kinds>
bool IsAnyOf(const wxWindow* window) {
  return ((dynamic_cast<const Kinds*>(window) != nullptr) || ...);
}

// The parent's colour with its green raised by 20, wrapping in a byte: the
// mark of buttons that a key can be bound to while the customiser is shown.
wxColour CustomiserHighlight(const wxColour& parent) {
  return wxColour(parent.Red(), static_cast<unsigned char>((parent.Green() + 20) % 256),
                  parent.Blue());
}

// The first rule of the table that matches the window's kind. parent is the
// parent's current (already themed) background, invalid without a parent.
Look ChooseLook(wxWindow* window, const wxColour& parent, bool customiserShown) {
  const wxColour& plain = CColourTheme::kBackground;
  if (IsAnyOf<CTZRColorMapWindow>(window)) return {parent};
  if (IsAnyOf<wxSpinCtrlDouble, wxSpinCtrl>(window)) return {plain, *wxBLACK, true, false};
  // Titled panels stand out from what they sit on; their boxes blend in.
  if (IsAnyOf<CTZRPanel>(window)) return {CColourTheme::Lighten(parent, 110)};
  if (IsAnyOf<CTZRStaticBoxSizer>(window)) return {parent};
  if (IsAnyOf<CTZRButton, CTZRToggleButton>(window)) {
    if (customiserShown && !CColourTheme::IsInCustomiser(window))
      return {CustomiserHighlight(parent)};
    return {parent};
  }
  if (auto* grid = dynamic_cast<wxGrid*>(window)) {
    grid->SetDefaultCellBackgroundColour(parent);
    grid->SetDefaultCellTextColour(CColourTheme::kText);
    return {plain};
  }
  if (IsAnyOf<wxStaticText, wxCheckBox, CTZRCheckBox, wxSlider>(window)) return {parent};
  if (IsAnyOf<CTZRChoice>(window)) return {parent};
  // The fields colour their own inner controls.
  if (IsAnyOf<CTZRCtrlText>(window)) return {plain, CColourTheme::kText, true, false};
  if (IsAnyOf<CTZRCtrlNumberBase>(window)) {
    return {CColourTheme::Darken(parent, 90), CColourTheme::kText, false, false};
  }
  if (IsAnyOf<wxTextCtrl, wxStyledTextCtrl>(window)) {
    return {CColourTheme::Darken(parent, 90)};
  }
  if (IsAnyOf<wxPanel>(window)) return {parent};
  if (IsAnyOf<wxStatusBar>(window)) return {CColourTheme::Lighten(parent, 110)};
  return {plain};
}

}  // namespace

wxColour CColourTheme::Lighten(const wxColour& colour, int lightness) {
  auto channel = [lightness](int c) {
    return static_cast<unsigned char>(255.0 - (255 - c) * (200 - lightness) / 100.0);
  };
  return wxColour(channel(colour.Red()), channel(colour.Green()), channel(colour.Blue()));
}

wxColour CColourTheme::Darken(const wxColour& colour, int lightness) {
  auto channel = [lightness](int c) { return static_cast<unsigned char>(c * lightness / 100.0); };
  return wxColour(channel(colour.Red()), channel(colour.Green()), channel(colour.Blue()));
}

void CColourTheme::Apply(wxWindow* window, bool customiserShown) {
  if (window == nullptr) return;
  const wxWindow* parentWindow = window->GetParent();
  const wxColour parent =
      parentWindow != nullptr ? parentWindow->GetBackgroundColour() : wxColour();
  window->SetBackgroundColour(kBackground);
  window->SetForegroundColour(kText);
  const Look look = ChooseLook(window, parent.IsOk() ? parent : kBackground, customiserShown);
  // Without a parent the parent-derived rules have nothing to derive from:
  // the plain background stays.
  if (parent.IsOk()) window->SetBackgroundColour(look.background);
  window->SetForegroundColour(look.foreground);
  if (look.repaint) window->Refresh(true);
  if (!look.visitChildren) return;
  for (wxWindow* child : window->GetChildren()) Apply(child, customiserShown);
}
