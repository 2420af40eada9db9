#pragma once

#include <wx/bitmap.h>
#include <wx/tglbtn.h>
#include <wx/window.h>

class wxDC;
class wxStaticText;

// Painting shared by the owner-drawn buttons: a flat face whose lightness
// follows the pointer, and a checkerboard over a disabled control.
namespace TZRButtonPainting {
// Image buttons: face at lightness 60 pressed, 120 hovered, else 100.
void DrawButtonBackground(wxDC& dc, const wxWindow& window, bool hover, bool pressed);
// Text buttons: face at lightness 60 pressed, 120 hovered, else 95.
void DrawLabelButtonBackground(wxDC& dc, const wxWindow& window, bool hover, bool pressed);
// Every other pixel in the background colour, so half of the face shows.
void DrawDisabledPattern(wxDC& dc, const wxWindow& window);
// The image a quarter smaller, centred in a transparent frame of its size:
// the look of a held image button.
wxBitmap MakePressedBitmap(const wxBitmap& bitmap);
// The label colour after enabling (+1) or disabling (-1) a labelled control:
// each channel moves by half the distance between the control's foreground
// and the label's background, wrapping in a byte.
wxColour ShiftLabelColour(const wxColour& label, const wxColour& background,
                          const wxColour& foreground, int direction);
}  // namespace TZRButtonPainting

// An owner-drawn push button showing an image or a text. It fires
// wxEVT_BUTTON on the left press (not the release) and again on a double
// click; a held image is drawn a quarter smaller, a held text in orange.
//
// GUI thread only.
class CTZRButton : public wxWindow {
 public:
  // Image button.
  CTZRButton(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap,
             const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
             int style = 0);
  // Text button.
  CTZRButton(wxWindow* parent, wxWindowID id, const wxString& label,
             const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
             int style = 0);

  // Stores the image and builds the held look from it; repaints.
  void SetBitmap(const wxBitmap& bitmap);

  bool IsHovered() const { return m_hover; }
  bool IsPressed() const { return m_pressed; }
  int GetButtonStyle() const { return m_style; }

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void Init(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);
  void OnMouse(wxMouseEvent& event);
  void OnPaintBitmap(wxPaintEvent& event);
  void OnPaintLabel(wxPaintEvent& event);
  void EmitClick();

  wxBitmap m_bitmap;
  wxBitmap m_pressedBitmap;
  wxString m_label;
  bool m_imageMode;
  bool m_pressed = false;
  bool m_hover = false;
  // Kept from construction; it changes nothing.
  int m_style;
};

// An owner-drawn button with an on and an off state. It flips, and sends
// wxEVT_TOGGLEBUTTON with the new state, when the left button is released
// after a press inside; leaving the control while held cancels the flip.
// A new image or text toggle starts on.
//
// Style bits: 0x1 or 0x2 the off image is the mirrored image, else its
// greyscale; 0x4 a text toggle is a passive tab (no mouse handling), an image
// toggle has no hover highlight; 0x8 the toggle is never shown.
//
// With an image and a non-empty label the toggle is a labelled composite: a
// text, a stretch and an inner image toggle that carries the id and sends the
// events; the composite passes SetValue and Enable on to it.
//
// GUI thread only.
class CTZRToggleButton : public wxWindow {
 public:
  enum STYLE : int {
    STYLE_MIRROR_OFF = 0x1,
    STYLE_MIRROR_OFF_ALT = 0x2,
    STYLE_PASSIVE = 0x4,
    STYLE_NEVER_SHOWN = 0x8,
  };

  // Image toggle, or a labelled composite when label is not empty.
  CTZRToggleButton(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap, const wxPoint& position,
                   const wxSize& size, int style, const wxString& label);
  // Text toggle.
  CTZRToggleButton(wxWindow* parent, wxWindowID id, const wxString& label,
                   const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   int style = 0);

  // Stores the image and builds the off and held looks from it; repaints.
  void SetBitmap(const wxBitmap& bitmap);
  // Sets the state without an event; repaints when it changed.
  void SetValue(bool on);
  bool GetValue() const;

  // False and nothing when the state is already the requested one.
  bool Enable(bool enable = true) override;
  // Style 0x8 turns every request into a hide.
  bool Show(bool show = true) override;

  // The mouse rule of the toggle; may be bound on another window (a panel
  // title), it always acts on this toggle.
  void OnMouse(wxMouseEvent& event);

  bool IsHovered() const { return m_hover; }
  bool IsPressed() const { return m_pressed; }
  const wxBitmap& GetOffBitmap() const { return m_offBitmap; }
  // The inner toggle of a labelled composite, else null.
  CTZRToggleButton* GetInnerToggle() const { return m_innerToggle; }
  wxStaticText* GetLabelText() const { return m_labelText; }

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void Init(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);
  void BuildComposite(wxWindowID id, const wxBitmap& bitmap, const wxPoint& position,
                      const wxSize& size, const wxString& label);
  void OnPaintBitmap(wxPaintEvent& event);
  void OnPaintLabel(wxPaintEvent& event);

  wxBitmap m_sourceBitmap;
  wxBitmap m_onBitmap;
  wxBitmap m_offBitmap;
  wxBitmap m_pressedBitmap;
  wxString m_label;
  bool m_imageMode = false;
  wxStaticText* m_labelText = nullptr;
  CTZRToggleButton* m_innerToggle = nullptr;
  bool m_enabled = true;
  int m_style = 0;
  bool m_hover = false;
  bool m_pressed = false;
  bool m_on = true;
};
