/*
 * Implements two custom-drawn controls, a push button and a toggle, each with a bitmap face or a
 * label face, over shared painting helpers. Mouse events change the hover and held flags and
 * request a repaint; the paint handlers then derive the look from those flags, the toggle's value
 * and the enabled state. The push button sends its command on press, the toggle on release. A
 * toggle given both a bitmap and a label becomes a container that passes its value and enabled
 * state to an inner toggle.
 */
#include "feature/CTZRButton.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace TZRButtonPainting {

namespace {

// Covers the whole window with its background colour at the given lightness: 100 leaves the colour
// as it is, less darkens it, more lightens it. The transparent pen keeps the rectangle free of an
// outline.
void FillFace(wxDC& dc, const wxWindow& window, int lightness) {
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(window.GetBackgroundColour().ChangeLightness(lightness)));
  const wxSize size = window.GetSize();
  dc.DrawRectangle(0, 0, size.x, size.y);
}

}  // namespace

void DrawButtonBackground(wxDC& dc, const wxWindow& window, bool hover, bool pressed) {
  // Held outranks hover, so a button darkens on a press although the pointer is still over it.
  FillFace(dc, window, pressed ? 60 : hover ? 120 : 100);
}

void DrawLabelButtonBackground(wxDC& dc, const wxWindow& window, bool hover, bool pressed) {
  // At rest a label button is slightly darker than its surroundings, which sets its area apart
  // without a picture.
  FillFace(dc, window, pressed ? 60 : hover ? 120 : 95);
}

// Draws a checkerboard of background-coloured points over the finished face, so half of its pixels
// show through. Column 0 gets rows 0, 2, 4 and column 1 gets rows 1, 3, 5. It must come last in a
// paint handler, or later drawing would cover it.
void DrawDisabledPattern(wxDC& dc, const wxWindow& window) {
  dc.SetPen(wxPen(window.GetBackgroundColour(), 1, wxPENSTYLE_SOLID));
  const wxSize size = window.GetSize();
  for (int x = 0; x < size.x; ++x) {
    for (int y = x & 1; y < size.y; y += 2) dc.DrawPoint(x, y);
  }
}

// Shrinks the picture to three quarters inside a transparent frame of the original size, so it can
// be drawn at the same origin and stays centred. A 32 by 32 bitmap becomes 24 by 24, placed at 4,
// 4.
wxBitmap MakePressedBitmap(const wxBitmap& bitmap) {
  if (!bitmap.IsOk()) return wxBitmap();
  const int width = bitmap.GetWidth();
  const int height = bitmap.GetHeight();
  const int smallWidth = width * 3 / 4;
  const int smallHeight = height * 3 / 4;
  // A side of one pixel rounds down to 0, a size no image can be scaled to; the picture is then
  // used unshrunk.
  if (smallWidth == 0 || smallHeight == 0) return bitmap;
  wxImage small = bitmap.ConvertToImage().Scale(smallWidth, smallHeight, wxIMAGE_QUALITY_NORMAL);
  if (!small.HasAlpha()) small.InitAlpha();
  wxImage framed(width, height);
  framed.InitAlpha();
  // A new alpha channel starts opaque, so without this fill the margin would show as a black
  // border.
  std::fill_n(framed.GetAlpha(), width * height, wxIMAGE_ALPHA_TRANSPARENT);
  framed.Paste(small, (width - smallWidth) / 2, (height - smallHeight) / 2);
  return wxBitmap(framed);
}

// Moves each channel of the label by half the distance between foreground and background;
// direction -1 fades and 1 restores. With background 50, foreground 200 and label 200, fading
// gives 125 and restoring gives 200 again. This holds only while the two reference colours stay
// the same between the calls.
wxColour ShiftLabelColour(const wxColour& label, const wxColour& background,
                          const wxColour& foreground, int direction) {
  auto channel = [direction](int labelChannel, int backgroundChannel, int foregroundChannel) {
    const int shifted =
        labelChannel + direction * (std::abs(foregroundChannel - backgroundChannel) / 2);
    // Wraps modulo 256 instead of clamping, which keeps the shift reversible: 20 less 75 becomes
    // 201, and 201 plus 75 comes back to 20.
    return static_cast<unsigned char>(shifted & 0xFF);
  };
  return wxColour(channel(label.Red(), background.Red(), foreground.Red()),
                  channel(label.Green(), background.Green(), foreground.Green()),
                  channel(label.Blue(), background.Blue(), foreground.Blue()), 255);
}

}  // namespace TZRButtonPainting

using namespace TZRButtonPainting;

namespace {

// Without a compositing manager (Xvfb, plain X servers) a transparent
// background is refused; the controls paint their whole face anyway. The
// style must be set before the window exists, so the parent is asked.
void ChooseBackgroundStyle(wxWindow& window, const wxWindow& parent) {
  window.SetBackgroundStyle(parent.IsTransparentBackgroundSupported() ? wxBG_STYLE_TRANSPARENT
                                                                      : wxBG_STYLE_PAINT);
}

const wxColour kHeldTextColour(240, 64, 0);

// Enter, leave, press and double click mean the same to both buttons: the
// hover and held states. True when the event was one of them.
bool TrackPointer(wxEventType type, bool& hover, bool& pressed) {
  if (type == wxEVT_ENTER_WINDOW) {
    hover = true;
  } else if (type == wxEVT_LEAVE_WINDOW) {
    hover = false;
    // Leaving also drops the held state, so a press that is dragged out and released elsewhere
    // does not switch a toggle. Coming back with the mouse button still down does not restore it.
    pressed = false;
  } else if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
    // The second press of a quick pair arrives as a double click, not as a press; without it fast
    // clicking would lose every other click.
    pressed = true;
  } else {
    // The release is left to the callers, because the two buttons treat it differently.
    return false;
  }
  return true;
}

// Content larger than the window gives a negative origin and is cut on both sides: 30 pixels in a
// window of 20 start at -5.
wxPoint CentredOrigin(const wxSize& window, const wxSize& content) {
  return wxPoint((window.x - content.x) / 2, (window.y - content.y) / 2);
}

}  // namespace

// ---- CTZRButton ----------------------------------------------------------------

CTZRButton::CTZRButton(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap,
                       const wxPoint& position, const wxSize& size, int style)
    : m_imageMode(true), m_style(style) {
  Init(parent, id, position, size);
  SetBitmap(bitmap);
}

CTZRButton::CTZRButton(wxWindow* parent, wxWindowID id, const wxString& label,
                       const wxPoint& position, const wxSize& size, int style)
    : m_label(label), m_imageMode(false), m_style(style) {
  Init(parent, id, position, size);
}

void CTZRButton::Init(wxWindow* parent, wxWindowID id, const wxPoint& position,
                      const wxSize& size) {
  ChooseBackgroundStyle(*this, *parent);
  Create(parent, id, position, size, 0, "panel");
  // The paint handler is chosen once, here, so m_imageMode must have its final value before Init
  // runs.
  Bind(wxEVT_PAINT, m_imageMode ? &CTZRButton::OnPaintBitmap : &CTZRButton::OnPaintLabel, this);
  for (const auto& type : {wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP,
                           wxEVT_LEFT_DCLICK}) {
    Bind(type, &CTZRButton::OnMouse, this);
  }
}

void CTZRButton::SetBitmap(const wxBitmap& bitmap) {
  m_bitmap = bitmap;
  // Prepared once per bitmap, so that painting a held button needs no scaling.
  m_pressedBitmap = MakePressedBitmap(bitmap);
  Refresh();
}

wxSize CTZRButton::DoGetBestSize() const {
  if (m_imageMode) return m_bitmap.IsOk() ? m_bitmap.GetSize() : wxSize(0, 0);
  // Leaves 5 pixels on every side of the centred text.
  return GetTextExtent(m_label) + wxSize(10, 10);
}

void CTZRButton::EmitClick() {
  wxCommandEvent click(wxEVT_BUTTON, GetId());
  // Names the sender for handlers in parent windows, which command events reach by propagating
  // upwards.
  click.SetEventObject(this);
  ProcessWindowEvent(click);
}

void CTZRButton::OnMouse(wxMouseEvent& event) {
  const wxEventType type = event.GetEventType();
  if (TrackPointer(type, m_hover, m_pressed)) {
    Refresh();
    // The command goes out on the press itself, and a double click sends a second one. The release
    // below only ends the held look.
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) EmitClick();
  } else if (type == wxEVT_LEFT_UP) {
    m_pressed = false;
    Refresh();
  }
  // Lets the toolkit's default handling of the event go on as well.
  event.Skip();
}

void CTZRButton::OnPaintBitmap(wxPaintEvent&) {
  wxPaintDC dc(this);
  DrawButtonBackground(dc, *this, m_hover, m_pressed);
  if (m_bitmap.IsOk()) {
    const wxBitmap& shown = m_pressed ? m_pressedBitmap : m_bitmap;
    dc.DrawBitmap(shown, CentredOrigin(GetSize(), m_bitmap.GetSize()), true);
  }
  if (!IsEnabled()) DrawDisabledPattern(dc, *this);
}

void CTZRButton::OnPaintLabel(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetFont(GetFont());
  DrawLabelButtonBackground(dc, *this, m_hover, m_pressed);
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  const wxPoint origin = CentredOrigin(GetSize(), dc.GetTextExtent(m_label));
  dc.SetTextForeground(GetBackgroundColour().ChangeLightness(50));
  // A darker copy one pixel lower acts as a shadow; the real text must follow it to lie on top.
  dc.DrawText(m_label, origin.x, origin.y + 1);
  dc.SetTextForeground(m_pressed ? kHeldTextColour : GetForegroundColour());
  dc.DrawText(m_label, origin);
  if (!IsEnabled()) DrawDisabledPattern(dc, *this);
}

// ---- CTZRToggleButton ------------------------------------------------------------

CTZRToggleButton::CTZRToggleButton(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap,
                                   const wxPoint& position, const wxSize& size, int style,
                                   const wxString& label)
    : m_style(style) {
  if (!label.empty()) {
    // A container for the label and the inner toggle; it neither paints nor
    // takes the mouse.
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
    // The container keeps wxID_ANY and the inner toggle gets the caller's id, so toggle events
    // carry that id and rise through the container to its parent.
    BuildComposite(id, bitmap, position, size, label);
    return;
  }
  m_imageMode = true;
  Init(parent, id, position, size);
  SetBitmap(bitmap);
}

CTZRToggleButton::CTZRToggleButton(wxWindow* parent, wxWindowID id, const wxString& label,
                                   const wxPoint& position, const wxSize& size, int style)
    : m_label(label), m_style(style) {
  Init(parent, id, position, size);
}

void CTZRToggleButton::Init(wxWindow* parent, wxWindowID id, const wxPoint& position,
                            const wxSize& size) {
  ChooseBackgroundStyle(*this, *parent);
  Create(parent, id, position, size, 0, "panel");
  Bind(wxEVT_PAINT,
       m_imageMode ? &CTZRToggleButton::OnPaintBitmap : &CTZRToggleButton::OnPaintLabel, this);
  // A passive label toggle gets no mouse handlers, so its value changes only through SetValue. A
  // passive bitmap toggle still takes clicks but shows no hover.
  if (m_imageMode || (m_style & STYLE_PASSIVE) == 0) {
    for (const auto& type : {wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP,
                             wxEVT_LEFT_DCLICK}) {
      Bind(type, &CTZRToggleButton::OnMouse, this);
    }
  }
  // Created windows start shown; this one must never be.
  if ((m_style & STYLE_NEVER_SHOWN) != 0) Show(false);
}

void CTZRToggleButton::BuildComposite(wxWindowID id, const wxBitmap& bitmap,
                                      const wxPoint& position, const wxSize& size,
                                      const wxString& label) {
  m_on = false;
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  SetSizer(sizer);
  m_labelText =
      new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText");
  sizer->Add(m_labelText, 0, wxALIGN_CENTER_VERTICAL);
  // Takes up the spare width, which pushes the toggle to the right edge.
  sizer->AddStretchSpacer(1);
  // Without a label the constructor takes its plain path, so no further container is built.
  m_innerToggle = new CTZRToggleButton(this, id, bitmap, position, size, m_style, wxString());
  // Expanding already fills the height; the toolkit rejects alignment flags
  // beside it.
  sizer->Add(m_innerToggle, 0, wxEXPAND);
  sizer->SetSizeHints(this);
}

void CTZRToggleButton::SetBitmap(const wxBitmap& bitmap) {
  m_sourceBitmap = bitmap;
  m_onBitmap = bitmap;
  // Cleared first, so that an invalid new bitmap does not leave the previous off picture in place.
  m_offBitmap = wxBitmap();
  if (bitmap.IsOk()) {
    const wxImage source = bitmap.ConvertToImage();
    const bool mirror = (m_style & (STYLE_MIRROR_OFF | STYLE_MIRROR_OFF_ALT)) != 0;
    // The off picture is either the source flipped left to right or its grey version, weighted by
    // perceived brightness: pure red 255 becomes grey 76.
    m_offBitmap =
        wxBitmap(mirror ? source.Mirror(true) : source.ConvertToGreyscale(0.299, 0.587, 0.114));
  }
  // Made from the source picture whatever the value, so a held toggle looks the same whether it
  // was on or off.
  m_pressedBitmap = MakePressedBitmap(bitmap);
  Refresh();
}

// Sends no event; only a click by the user does. A container keeps no value of its own and asks
// the inner toggle in GetValue too.
void CTZRToggleButton::SetValue(bool on) {
  if (m_innerToggle != nullptr) {
    m_innerToggle->SetValue(on);
    return;
  }
  if (on == m_on) return;
  m_on = on;
  Refresh();
}

bool CTZRToggleButton::GetValue() const {
  return m_innerToggle != nullptr ? m_innerToggle->GetValue() : m_on;
}

bool CTZRToggleButton::Enable(bool enable) {
  // Besides saving work, this guards the label colour: a second Enable(false) would otherwise fade
  // the label again, and one Enable(true) could not undo both shifts.
  if (enable == m_enabled) return false;
  m_enabled = enable;
  if (m_innerToggle == nullptr) return wxWindow::Enable(enable);
  m_labelText->SetForegroundColour(ShiftLabelColour(m_labelText->GetForegroundColour(),
                                                    m_labelText->GetBackgroundColour(),
                                                    GetForegroundColour(), enable ? 1 : -1));
  m_labelText->Refresh();
  // Only the inner toggle is disabled in the toolkit; the container itself shows the state through
  // its label colour.
  return m_innerToggle->Enable(enable);
}

bool CTZRToggleButton::Show(bool show) {
  // Overrides the request, so code that shows a whole group of controls does not reveal this one.
  if ((m_style & STYLE_NEVER_SHOWN) != 0) show = false;
  return wxWindow::Show(show);
}

wxSize CTZRToggleButton::DoGetBestSize() const {
  if (m_innerToggle != nullptr) return GetSizer()->GetMinSize();
  if (m_imageMode) return m_sourceBitmap.IsOk() ? m_sourceBitmap.GetSize() : wxSize(0, 0);
  return GetTextExtent(m_label) + wxSize(10, 10);
}

void CTZRToggleButton::OnMouse(wxMouseEvent& event) {
  if (TrackPointer(event.GetEventType(), m_hover, m_pressed)) {
    Refresh();
  } else if (event.GetEventType() == wxEVT_LEFT_UP && m_pressed) {
    // Switched before the event is sent, so a handler that calls GetValue reads the new value.
    m_on = !m_on;
    Refresh();
    wxCommandEvent toggled(wxEVT_TOGGLEBUTTON, GetId());
    toggled.SetEventObject(this);
    toggled.SetInt(m_on ? 1 : 0);
    // Handlers run inside this call and the held flag is written after it, so the toggle must
    // outlive them.
    ProcessWindowEvent(toggled);
    m_pressed = false;
  }
}

void CTZRToggleButton::OnPaintBitmap(wxPaintEvent&) {
  wxPaintDC dc(this);
  DrawButtonBackground(dc, *this, m_hover && (m_style & STYLE_PASSIVE) == 0, m_on || m_pressed);
  // Held comes before on, and on before off. The variants share the source's size, so one origin
  // fits them all.
  const wxBitmap& shown = m_pressed ? m_pressedBitmap : m_on ? m_onBitmap : m_offBitmap;
  if (shown.IsOk()) {
    dc.DrawBitmap(shown, CentredOrigin(GetSize(), m_sourceBitmap.GetSize()), true);
  }
  if (!IsEnabled()) DrawDisabledPattern(dc, *this);
}

void CTZRToggleButton::OnPaintLabel(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetFont(GetFont());
  const bool tab = (m_style & STYLE_PASSIVE) != 0;
  if (tab) {
    const wxSize size = GetSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    // The rounded shape drawn next does not reach the corners, so the full rectangle is painted
    // first to cover what was there.
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetBrush(wxBrush(GetBackgroundColour().ChangeLightness(95)));
    dc.DrawRoundedRectangle(0, 0, size.x, size.y, 3.0);
  } else {
    DrawLabelButtonBackground(dc, *this, m_hover, m_on || m_pressed);
  }
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  const wxPoint origin = CentredOrigin(GetSize(), dc.GetTextExtent(m_label));
  // Only the on state colours the text; holding the button merely darkens the face. An off tab
  // dims its text to 80, which lets the selected tab stand out.
  wxColour text = kHeldTextColour;
  if (!m_on) text = tab ? GetForegroundColour().ChangeLightness(80) : GetForegroundColour();
  dc.SetTextForeground(text);
  dc.DrawText(m_label, origin);
  if (!IsEnabled()) DrawDisabledPattern(dc, *this);
}
