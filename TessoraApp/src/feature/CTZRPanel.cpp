/*
 * Builds a panel from nested sizers, a header row above a body of three columns, and paints its
 * background and title by hand. The constructor fixes the layout, and the Add methods then
 * reparent windows and put them in the header or a column. The title's text extent, measured in
 * the panel's own font, decides at each paint whether the title runs across the header or down the
 * left edge. In the turned style the same title also sets a minimum height through DoGetBestSize.
 */
#include "feature/CTZRPanel.h"

#include <algorithm>
#include <cmath>

#include <wx/affinematrix2d.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>

#include "feature/CAppHost.h"
#include "feature/CFeature.h"
#include "feature/CTZRButton.h"
#include "feature/SizerHelpers.h"
#include "value/cex.h"

namespace {

// A percentage for ChangeLightness, where 100 leaves a colour as it is; 88 makes it slightly
// darker.
constexpr int kHeaderLightness = 88;
constexpr int kMinimumWidth = 24;
constexpr int kPinSize = 16;
constexpr int kPinStyleNeverShown = 8;
constexpr int kTitleX = 4;

wxColour HeaderColour(const wxWindow& panel) {
  return panel.GetParent()->GetBackgroundColour().ChangeLightness(kHeaderLightness);
}

void FillWindow(wxDC& dc, const wxColour& colour, int width, int height) {
  dc.SetBrush(wxBrush(colour));
  // The pen draws the rectangle's outline, so it takes the fill colour too; otherwise a border in
  // the DC's current pen would show.
  dc.SetPen(wxPen(colour, 1));
  dc.DrawRectangle(0, 0, width, height);
}

}  // namespace

CTZRPanel::CTZRPanel(int orientation, wxWindow* parent, const wxString& title, int pinFeatureId,
                     int style, int flags, int border)
    : m_title(title), m_style(style) {
  // See-through needs a compositing manager; without one (Xvfb, plain X) the
  // panel paints its parent's colours itself.
  // (Asked of the parent: the panel is not created yet.)
  SetBackgroundStyle(parent->IsTransparentBackgroundSupported() ? wxBG_STYLE_TRANSPARENT
                                                                : wxBG_STYLE_PAINT);
  // Two-step creation: the transparent background style has to be set before the native window
  // exists.
  Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
         wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE, "panel");
  // No double buffering to ask for: GTK 3 buffers every window already.

  m_mainSizer = new wxBoxSizer(wxVERTICAL);
  SetSizer(m_mainSizer);
  Bind(wxEVT_PAINT, &CTZRPanel::OnPaint, this);
  m_headerSizer = new wxBoxSizer(wxHORIZONTAL);

  if ((style & STYLE_NO_HEADER) == 0) {
    m_headerWindow = new wxWindow(this, 0, wxDefaultPosition, wxSize(0, 0), 0, "panel");
    m_headerSizer->Add(m_headerWindow, 0, 0, 0);
    if ((style & STYLE_NO_PIN) == 0) {
      wxWindow* pin = GetAppHost().GetAppFeature().NewBitmapButton(
          this, pinFeatureId, wxSize(kPinSize, kPinSize), kPinStyleNeverShown, wxEmptyString);
      m_pinButton = dynamic_cast<CTZRToggleButton*>(pin);
      if (m_pinButton == nullptr) {
        throw NTZR::CEx("Panel pin created on a feature which is not a CFeature::TYPE_TOGGLE");
      }
      m_headerSizer->Add(m_pinButton, 0, wxALIGN_CENTER_VERTICAL, 0);
      // A hidden window takes no room in its sizer, so the pin does not widen the header.
      m_pinButton->Hide();
      // The panel's own events go to the pin's handler. Double clicks are included because wx
      // reports the second press of a quick pair as one.
      for (const auto& type : {wxEVT_LEFT_DCLICK, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        Bind(type, &CTZRToggleButton::OnMouse, m_pinButton);
      }
    }
  }

  // Added even without a header window, so AddHeaderWindow works with STYLE_NO_HEADER too.
  m_mainSizer->Add(m_headerSizer, 0, wxEXPAND, 0);
  // Keeps the panel at least this wide.
  m_mainSizer->Add(new wxWindow(this, 0, wxDefaultPosition, wxSize(kMinimumWidth, 0), 0, "panel"),
                   0, 0, 0);

  m_centre = new wxBoxSizer(orientation);
  m_left = new wxBoxSizer(orientation);
  m_right = new wxBoxSizer(orientation);
  // The columns and the sizer around them share one orientation: with wxVERTICAL, left, centre and
  // right stack from top to bottom. Only the centre has a proportion, so it takes the spare room.
  m_bodySizer = new wxBoxSizer(orientation);
  m_bodySizer->Add(m_left, 0, wxEXPAND);
  m_bodySizer->Add(m_centre, 1, wxEXPAND);
  m_bodySizer->Add(m_right, 0, wxEXPAND);
  m_mainSizer->Add(m_bodySizer, 1, flags, border + 2);

  wxFont font = parent->GetFont().Larger().Bold();
  // SetOwnFont keeps the larger bold font from being inherited by child windows.
  SetOwnFont(font);
  if (m_headerWindow != nullptr) {
    wxClientDC dc(this);
    dc.SetFont(font);
    // Room for one line and 8 pixels more: a text height of 16 gives a header of at least 24.
    m_headerWindow->SetMinSize(wxSize(0, dc.GetTextExtent("A").GetHeight() + 8));
  }
  // Comes after SetOwnFont, because the turned font is derived from the panel's font.
  FitHeightToTurnedTitle();
}

wxFont CTZRPanel::GetTurnedTitleFont() const { return GetFont().Smaller(); }

void CTZRPanel::FitHeightToTurnedTitle() {
  if ((m_style & STYLE_TURNED_TITLE) == 0 || m_title.empty()) return;
  wxClientDC dc(this);
  dc.SetFont(GetTurnedTitleFont());
  // The text's width becomes a height once turned, with kTitleX free at both ends: a title 100
  // pixels long needs 108.
  m_turnedTitleHeight = dc.GetTextExtent(m_title).GetWidth() + 2 * kTitleX;
  // wxWidgets caches the best size; without this DoGetBestSize would not be asked again after a
  // title change.
  InvalidateBestSize();
}

wxSize CTZRPanel::DoGetBestSize() const {
  wxSize best = wxPanel::DoGetBestSize();
  best.y = std::max(best.y, m_turnedTitleHeight);
  return best;
}

wxBoxSizer* CTZRPanel::GetColumn(int column) const {
  if (column == COLUMN_CENTRE) return m_centre;
  if (column == COLUMN_RIGHT) return m_right;
  return m_left;
}

void CTZRPanel::AddWindow(wxWindow* window, int proportion, int flag, int border, int column) {
  // A sizer may only manage children of the window it lays out, so the window changes parent
  // before it is added.
  window->Reparent(this);
  GetColumn(column)->Add(window, proportion, flag, border);
}

void CTZRPanel::AddSizer(wxSizer* sizer, int proportion, int flag, int border, int column) {
  ReparentSizerWindows(sizer, this);
  GetColumn(column)->Add(sizer, proportion, flag, border);
}

void CTZRPanel::AddHeaderWindow(wxWindow* window, int proportion, int flag, int border) {
  window->Reparent(this);
  m_headerSizer->Add(window, proportion, flag, border);
}

void CTZRPanel::AddSpacer(int size) { AddSpacerAlong(m_centre, size); }

void CTZRPanel::AddStretchSpacer(int proportion) { m_centre->Add(0, 0, proportion); }

void CTZRPanel::AddHeaderStretchSpacer(int proportion) { m_headerSizer->Add(0, 0, proportion); }

void CTZRPanel::SetTitle(const wxString& title) {
  if (title == m_title) return;
  m_title = title;
  FitHeightToTurnedTitle();
  Refresh();
}

bool CTZRPanel::IsTurned(wxDC& dc) const {
  // Measures with whatever font the DC holds, so the caller selects the panel's font first. A
  // title 100 pixels wide turns at a panel width of 114 (99 < 100) but not at 115.
  return (m_style & STYLE_TURNED_TITLE) != 0 &&
         GetSize().GetWidth() - 15 < dc.GetTextExtent(m_title).GetWidth();
}

void CTZRPanel::OnPaint(wxPaintEvent&) {
  // A paint handler has to create a wxPaintDC, even if it draws nothing.
  wxPaintDC dc(this);
  Draw(dc);
}

void CTZRPanel::Draw(wxDC& dc) {
  dc.SetFont(GetFont());
  const wxSize size = GetSize();
  // Decided before the smaller turned font is selected, which would give a shorter title and a
  // different answer.
  const bool turned = IsTurned(dc);
  const wxSize header = m_headerSizer->GetSize();
  if (turned) {
    FillWindow(dc, HeaderColour(*this), size.GetWidth(), size.GetHeight());
  } else {
    FillWindow(dc, GetBackgroundColour(), size.GetWidth(), size.GetHeight());
    FillWindow(dc, HeaderColour(*this), header.GetWidth(), header.GetHeight());
  }
  if (turned) dc.SetFont(GetTurnedTitleFont());
  const int heightOfA = dc.GetTextExtent("A").GetHeight();
  // Centres the line in the header: a height of 24 and text of 16 give 4.
  const int titleY = (header.GetHeight() - heightOfA) >> 1;
  dc.SetTextForeground(GetForegroundColour());
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  if (!turned) {
    dc.DrawText(m_title, kTitleX, titleY);
  } else if (dc.CanUseTransformMatrix()) {
    // Down the left edge: a quarter turn, then moved right by a line.
    wxAffineMatrix2D transform;
    // Points are rotated first and then shifted, so (x, y) lands at (heightOfA + 5 - y, x). With a
    // text height of 16 and titleY 4, the title starts at (17, 4) and its line reaches left to 1.
    transform.Translate(heightOfA + 5, 0);
    transform.Rotate(M_PI / 2);
    dc.SetTransformMatrix(transform);
    dc.DrawText(m_title, kTitleX, titleY);
    // The DC may belong to a caller of Draw, whose later drawing must not be turned.
    dc.ResetTransformMatrix();
  } else {
    // The same start point worked out by hand; wx angles run counterclockwise in degrees, so -90
    // reads downwards.
    dc.DrawRotatedText(m_title, heightOfA + 5 - titleY, kTitleX, -90);
  }
}
