/*
 * Builds a panel with two nested sizers: an outer vertical one, owned by the panel, that reserves
 * room for a title, and an inner one that takes what callers add. Windows are reparented before
 * they are added, since wxWidgets expects them to be children of the window the sizer lays out.
 * The title is no child window but is painted into the reserved strip.
 */
#include "feature/CTZRStaticBoxSizer.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>

#include "feature/SizerHelpers.h"

CTZRStaticBoxSizer::CTZRStaticBoxSizer(int orientation, wxWindow* parent, const wxString& title,
                                       int border, int style)
    : m_title(title), m_style(style), m_border(border) {
  Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
         "panel");
  auto* outer = new wxBoxSizer(wxVERTICAL);
  SetSizer(outer);
  Bind(wxEVT_PAINT, &CTZRStaticBoxSizer::OnPaint, this);
  Bind(wxEVT_SIZE, &CTZRStaticBoxSizer::OnSize, this);
  // Must come before the test below, which decides whether title space is reserved.
  if (m_title == " ") m_title.clear();
  if (!m_title.empty()) outer->AddSpacer(GetTextExtent("A").GetHeight() + 2);
  m_innerSizer = new wxBoxSizer(orientation);
  outer->Add(m_innerSizer, 1, wxEXPAND | wxALL, m_border);
}

void CTZRStaticBoxSizer::AddWindow(wxWindow* window, int proportion, int flag, int border) {
  window->Reparent(this);
  m_innerSizer->Add(window, proportion, flag, border);
}

void CTZRStaticBoxSizer::AddSizer(wxSizer* sizer, int proportion, int flag, int border) {
  ReparentSizerWindows(sizer, this);
  m_innerSizer->Add(sizer, proportion, flag, border);
}

void CTZRStaticBoxSizer::AddSpacer(int size) { AddSpacerAlong(m_innerSizer, size); }

void CTZRStaticBoxSizer::AddStretchSpacer(int proportion) { m_innerSizer->Add(0, 0, proportion); }

void CTZRStaticBoxSizer::ShowItem(size_t index, bool show) {
  if (index < m_innerSizer->GetItemCount()) m_innerSizer->Show(index, show);
}

void CTZRStaticBoxSizer::SetTitle(const wxString& title) {
  // Refresh only queues the paint, so the handler runs after the new title is stored.
  if (title != m_title) Refresh();
  m_title = title;
}

void CTZRStaticBoxSizer::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  Draw(dc);
}

void CTZRStaticBoxSizer::Draw(wxDC& dc) {
  const wxSize size = GetSize();
  dc.SetFont(GetFont());
  const wxSize text = dc.GetTextExtent(m_title);
  if (!m_title.empty()) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetParent()->GetBackgroundColour()));
    // For a text 40 wide and 16 high, the strip is 18 high and the line runs at y = 14 from x =
    // 44.
    dc.DrawRectangle(0, 0, size.GetWidth(), text.GetHeight() + 2);
    dc.SetPen(wxPen(GetBackgroundColour().ChangeLightness(105), 1));
    // The end point is not drawn: this line covers x tw + 4 to w - 1.
    dc.DrawLine(text.GetWidth() + 4, text.GetHeight() - 2, size.GetWidth(), text.GetHeight() - 2);
  }
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(GetForegroundColour().ChangeLightness(70));
  dc.DrawText(m_title, 4, 1);
}

void CTZRStaticBoxSizer::OnSize(wxSizeEvent& event) {
  Update();
  // Without Skip the default size handling, which lays out the sizers, would not run.
  event.Skip();
}
