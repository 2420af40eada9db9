#pragma once

#include <wx/panel.h>

class wxBoxSizer;

// A light framed group: a title line in the parent's colour, continued by a
// line to the right edge, over content laid out by one inner box sizer.
// What is added is reparented to the box. A title of exactly " " counts as
// no title: no title line and no space reserved for one. GUI thread.
class CTZRStaticBoxSizer : public wxPanel {
 public:
  CTZRStaticBoxSizer(int orientation, wxWindow* parent, const wxString& title, int border,
                     int style);

  void AddWindow(wxWindow* window, int proportion, int flag, int border);
  void AddSizer(wxSizer* sizer, int proportion, int flag, int border);
  void AddSpacer(int size);
  void AddStretchSpacer(int proportion);
  // Shows or hides the inner sizer's item at index; an index past the end
  // changes nothing.
  void ShowItem(size_t index, bool show);
  void SetTitle(const wxString& title);
  const wxString& GetTitle() const { return m_title; }
  wxBoxSizer* GetInnerSizer() const { return m_innerSizer; }

  // Paints the title strip and line as the paint handler does, on any DC.
  void Draw(wxDC& dc);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);

  wxString m_title;
  int m_style = 0;
  int m_border = 0;
  wxBoxSizer* m_innerSizer = nullptr;
};
