// The frame's titled panels, the two bars, the tool column, the panel bar and
// the viewports: every content window is made by its feature.
#include <iterator>
#include <utility>
#include <vector>

#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "feature/CTZRPanel.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "shell/CFrame.h"

namespace {

// How a panel's content and header are made.
enum class EContent {
  // The content window, then a stretch spacer and the help button.
  Standard,
  // The content built twice, its two halves side by side (modes 2 then 1).
  TwoHalves,
  // The content only: no spacer, no help button.
  ContentOnly,
  // The content 250 pixels wide, no spacer, no help button.
  NarrowContentOnly,
};

struct SHeaderButton {
  int id;
  const char* label;
};

// One row describes one panel for NewTitledPanel. The content kind chooses how the content window
// is built and whether the header gets a spacer and buttons.
struct STitledPanel {
  const char* title;
  int orientation;
  // Used three ways: it finds the feature that builds the content, tells that feature which of its
  // windows to build, and decides through IsInToolColumn whether the panel lives in the scrolled
  // window or in the frame.
  int contentId;
  int pinId;
  int style;
  EContent content;
  // Shown between the spacer and the help button, in this order. Rows of the two content-only
  // kinds return before the header is made, so buttons listed there would not be created.
  std::vector<SHeaderButton> headerButtons;
};

constexpr int kHelpPanelWidth = 250;
constexpr int kHeaderButtonHeight = 8;
constexpr int kBarStyle = 20;
// Used for the blank strut at the top of the column and, with the scroll bar's width added, for
// the scrolled window's minimum, so that both stay in step.
constexpr int kToolColumnWidth = 340;
constexpr int kPanelBarHeight = 130;

// The row order is tied to the slots in BuildTitledPanels: row 2, "Projections", goes to
// m_projectionsPanel and row 3, "Layout", to m_barPanels[2]. A row added, removed or moved here
// needs the same change there. It is the order of creation only; the order on screen is set in
// FillToolColumn and FillPanelBar.
const std::vector<STitledPanel>& GetTitledPanels() {
  static const std::vector<STitledPanel> panels = {
      {"Seams",
       wxVERTICAL,
       TZRID_CUSTOM_SEAMS_UI,
       TZRID_SHOW_CUSTOM_SEAMS_UI,
       32,
       EContent::Standard,
       {}},
      {"Unwrap",
       wxHORIZONTAL,
       TZRID_CUSTOM_UNWRAP_UI,
       TZRID_SHOW_CUSTOM_UNWRAP_UI,
       32,
       EContent::TwoHalves,
       {}},
      {"Projections",
       wxVERTICAL,
       TZRID_CUSTOM_PROJECTION_UI,
       TZRID_SHOW_PROJECTION_UI,
       32,
       EContent::Standard,
       {}},
      {"Layout",
       wxHORIZONTAL,
       TZRID_CUSTOM_LAYOUT_UI,
       TZRID_SHOW_CUSTOM_LAYOUT_UI,
       32,
       EContent::TwoHalves,
       {}},
      {"Packing Properties",
       wxVERTICAL,
       TZRID_CUSTOM_PACK_PROPERTIES_UI,
       TZRID_SHOW_CUSTOM_PACK_PROPERTIES_UI,
       32,
       EContent::Standard,
       {}},
      {"Island Groups",
       wxVERTICAL,
       TZRID_CUSTOM_ISLAND_GROUPS_UI,
       TZRID_SHOW_CUSTOM_ISLAND_GROUPS_UI,
       32,
       EContent::Standard,
       {}},
      {"Transform",
       wxVERTICAL,
       TZRID_CUSTOM_TRANSFORM_UI,
       TZRID_SHOW_CUSTOM_TRANSFORM_UI,
       32,
       EContent::Standard,
       {}},
      {"Grid",
       wxHORIZONTAL,
       TZRID_CUSTOM_GRID_UI,
       TZRID_SHOW_CUSTOM_GRID_UI,
       32,
       EContent::Standard,
       {}},
      {"UV Tile",
       wxHORIZONTAL,
       TZRID_CUSTOM_TILEUV_SIZE_AND_OFFSET_UI,
       TZRID_SHOW_CUSTOM_TILE_UV_SIZE_AND_OFFSET_UI,
       32,
       EContent::Standard,
       {}},
      {"Multi-Tile",
       wxVERTICAL,
       TZRID_CUSTOM_MULTI_TILE_UI,
       TZRID_SHOW_CUSTOM_MULTI_TILE_UI,
       32,
       EContent::Standard,
       {}},
      {"Texture Mult.",
       wxVERTICAL,
       TZRID_CUSTOM_TEXTURE_MULTIPLIER_UI,
       TZRID_SHOW_CUSTOM_TEXTURE_MULTIPLIERS_UI,
       32,
       EContent::Standard,
       {}},
      {"Proportional",
       wxVERTICAL,
       TZRID_CUSTOM_PROPORTIONAL_EDIT_UI,
       TZRID_SHOW_CUSTOM_PROPORTIONNAL_EDIT_UI,
       0,
       EContent::Standard,
       {{TZRID_PROPORTIONAL_EDITING_ENABLE_UI, "enable"}}},
      {"Real Time Optimize",
       wxVERTICAL,
       TZRID_CUSTOM_REAL_TIME_OPTIMIZE_UI,
       TZRID_SHOW_CUSTOM_REAL_TIME_OPTIMIZE_UI,
       8,
       EContent::Standard,
       {{TZRID_REAL_TIME_OPTIMIZE_ENABLE_UI, "enable"}}},
      {"Map",
       wxVERTICAL,
       TZRID_CUSTOM_USE_BRUSH_UI,
       TZRID_SHOW_CUSTOM_USE_BRUSH_UI,
       0,
       EContent::ContentOnly,
       {}},
      {"Magic Wand",
       wxVERTICAL,
       TZRID_CUSTOM_POLY_MAGIC_WAND_UI,
       TZRID_SHOW_POLY_MAGIC_WAND_UI,
       0,
       EContent::Standard,
       {{TZRID_POLY_MAGIC_WAND_MAX_ABSOLUTE_ANGLE_ENABLE_UI, "deviation"},
        {TZRID_POLY_MAGIC_WAND_MAX_RELATIVE_ANGLE_ENABLE_UI, "edge"}}},
      {"Select",
       wxVERTICAL,
       TZRID_CUSTOM_SELECT_UI,
       TZRID_SHOW_CUSTOM_SELECT_UI,
       0,
       EContent::Standard,
       {}},
      {"Edge Loop Parameters",
       wxVERTICAL,
       TZRID_CUSTOM_EDGE_LOOP_UI,
       TZRID_SHOW_CUSTOM_EDGE_LOOP_UI,
       0,
       EContent::Standard,
       {}},
      {"Auto Seams | Full AUTO UVs",
       wxVERTICAL,
       TZRID_CUSTOM_AUTOSELECT_UI,
       TZRID_SHOW_CUSTOM_AUTOSELECT_UI,
       0,
       EContent::Standard,
       {}},
      {"Align | Straighten | Flip | Fit",
       wxVERTICAL,
       TZRID_CUSTOM_ALIGN_STRAIGHTEN_FLIP_UI,
       TZRID_SHOW_CUSTOM_ALIGN_STRAIGHTEN_FLIP_UI,
       0,
       EContent::Standard,
       {}},
      {"Auto Select Islands",
       wxVERTICAL,
       TZRID_CUSTOM_AUTOSELECT_ISLANDS_UI,
       TZRID_SHOW_CUSTOM_AUTOSELECT_ISLANDS_UI,
       0,
       EContent::Standard,
       {}},
      {"Multi UV Sets",
       wxVERTICAL,
       TZRID_CUSTOM_MULTI_UV_SET_FEAT_UI,
       TZRID_SHOW_CUSTOM_MULTI_UV_SET_UI,
       0,
       EContent::Standard,
       {}},
      {"Help",
       wxVERTICAL,
       TZRID_CUSTOM_HELP_EDITION_UI,
       TZRID_SHOW_CUSTOM_HELP_EDITION_UI,
       0,
       EContent::NarrowContentOnly,
       {}},
  };
  return panels;
}

// The content ids of the panels of the tool column, which live in its
// scrolled window.
bool IsInToolColumn(int contentId) {
  // These must be the same eleven panels that FillToolColumn adds: a sizer can only place children
  // of the window it is set on, and that is the scrolled window.
  for (const int id :
       {TZRID_CUSTOM_USE_BRUSH_UI, TZRID_CUSTOM_SELECT_UI, TZRID_CUSTOM_ALIGN_STRAIGHTEN_FLIP_UI,
        TZRID_CUSTOM_POLY_MAGIC_WAND_UI, TZRID_CUSTOM_EDGE_LOOP_UI,
        TZRID_CUSTOM_AUTOSELECT_ISLANDS_UI, TZRID_CUSTOM_AUTOSELECT_UI,
        TZRID_CUSTOM_MULTI_UV_SET_FEAT_UI, TZRID_CUSTOM_PROPORTIONAL_EDIT_UI,
        TZRID_CUSTOM_REAL_TIME_OPTIMIZE_UI, TZRID_CUSTOM_HELP_EDITION_UI}) {
    if (id == contentId) return true;
  }
  return false;
}
// Pixels of the tool column's scroll steps.
constexpr int kToolScrollStep = 10;

// A blank window that holds a sizer at a minimum width or height.
wxWindow* NewStrut(wxWindow* parent, const wxSize& size) {
  return new wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxTAB_TRAVERSAL, "panel");
}

}  // namespace

// Makes the panel, has the content's feature build the window or windows inside it, lets the
// feature update them and then fills the header. Rows of the tool column need m_toolScroll to
// exist already, since it becomes their parent.
CTZRPanel* CFrame::NewTitledPanel(int row) {
  const STitledPanel& titled = GetTitledPanels()[row];
  wxWindow* parent = IsInToolColumn(titled.contentId) ? m_toolScroll : this;
  auto* panel = static_cast<CTZRPanel*>(m_app.NewPanel(titled.orientation, parent, titled.title,
                                                       titled.contentId, titled.pinId, titled.style,
                                                       wxDefaultSize, wxEXPAND | wxALL, 0));
  CFeature* content = m_app.GetFeatureToSet(titled.contentId);
  switch (titled.content) {
    case EContent::TwoHalves:
      // Both rows of this kind are horizontal, so mode 2 is placed first and mode 1 beside it. The
      // halves get proportion 0 and keep their own width, while a single content window gets 1 and
      // takes the free space.
      for (const int mode : {2, 1}) {
        wxWindow* half = content->BuildUI(parent, titled.contentId, mode, wxDefaultSize, "");
        panel->AddWindow(half, 0, wxEXPAND, 0, CTZRPanel::COLUMN_CENTRE);
      }
      break;
    case EContent::NarrowContentOnly: {
      // Only the width is fixed; -1 leaves the height to the window.
      wxWindow* window =
          content->BuildUI(parent, titled.contentId, 0, wxSize(kHelpPanelWidth, -1), "");
      panel->AddWindow(window, 1, wxEXPAND, 0, CTZRPanel::COLUMN_CENTRE);
      break;
    }
    // Serves Standard and ContentOnly alike: their contents are built the same way and differ only
    // in the header below.
    default: {
      wxWindow* window = content->BuildUI(parent, titled.contentId, 0, wxDefaultSize, "");
      panel->AddWindow(window, 1, wxEXPAND, 0, CTZRPanel::COLUMN_CENTRE);
      break;
    }
  }
  // A content its pin collapses hides now, before the frame measures itself:
  // it must not set the frame's minimum size.
  content->UpdateUIRecursive();
  if (titled.content == EContent::ContentOnly || titled.content == EContent::NarrowContentOnly) {
    return panel;
  }
  // The spacer goes in first and takes up the free room, which pushes what follows to the far end.
  // For "Magic Wand" the header reads: spacer, "deviation", "edge", help button.
  panel->AddHeaderStretchSpacer(1);
  for (const SHeaderButton& button : titled.headerButtons) {
    // The button's parent is the panel itself, whereas the content windows above were given the
    // panel's parent.
    wxWindow* window =
        content->NewButton(panel, button.id, button.label, wxSize(-1, kHeaderButtonHeight), 0);
    panel->AddHeaderWindow(window, 0, wxEXPAND, 0);
  }
  panel->AddHeaderWindow(content->NewHelpButton(panel), 0, wxEXPAND, 0);
  return panel;
}

void CFrame::BuildTitledPanels() {
  // The addresses of the members to fill, in the row order of GetTitledPanels. m_transformPanel,
  // m_gridPanel, m_uvTilePanel and m_multiTilePanel are created here as children of the frame, but
  // neither FillToolColumn nor FillPanelBar places them.
  CTZRPanel** slots[] = {
      &m_barPanels[0],
      &m_barPanels[1],
      &m_projectionsPanel,
      &m_barPanels[2],
      &m_packingPropertiesPanel,
      &m_islandGroupsPanel,
      &m_transformPanel,
      &m_gridPanel,
      &m_uvTilePanel,
      &m_multiTilePanel,
      &m_textureMultPanel,
      &m_proportionalPanel,
      &m_realTimeOptimizePanel,
      &m_mapPanel,
      &m_magicWandPanel,
      &m_selectPanel,
      &m_edgeLoopPanel,
      &m_autoSeamsPanel,
      &m_alignPanel,
      &m_autoSelectIslandsPanel,
      &m_multiUVSetsPanel,
      &m_helpPanel,
  };
  // Counts the slots only. The table is indexed without a check, so it must have 22 rows as well.
  static_assert(std::size(slots) == 22);
  auto* scroll = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL,
                                      "tool_column");
  // A horizontal rate of 0 turns sideways scrolling off; the column moves up and down in steps of
  // 10 pixels.
  scroll->SetScrollRate(0, kToolScrollStep);
  // As wide as the column and its scroll bar; as short as need be: the
  // frame's height decides, never the column's.
  scroll->SetMinSize(
      wxSize(kToolColumnWidth + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), 1));
  // Must be set before the loop, because NewTitledPanel reads it as the parent of the tool
  // column's panels.
  m_toolScroll = scroll;
  for (int row = 0; row < static_cast<int>(std::size(slots)); ++row) {
    *slots[row] = NewTitledPanel(row);
  }
}

void CFrame::BuildBars() {
  // Pairs the address of each member with the id of its content, so both bars are made by the same
  // steps. They are created directly, with an empty title and no feature id, instead of through
  // the application's NewPanel.
  for (auto [bar, contentId] : {std::pair{&m_infoBar, TZRID_CUSTOM_MAIN_TOOLBAR_UI},
                                std::pair{&m_editModeBar, TZRID_CUSTOM_EDIT_MODE_TOOLBAR_UI}}) {
    *bar = new CTZRPanel(wxVERTICAL, this, wxEmptyString, TZRID_NO_FEATURE_ID, kBarStyle,
                         wxEXPAND | wxALL, 0);
    wxWindow* content =
        m_app.GetFeatureToSet(contentId)->BuildUI(this, contentId, 0, wxDefaultSize, "");
    (*bar)->AddWindow(content, 1, wxEXPAND, 0, CTZRPanel::COLUMN_CENTRE);
  }
  // FillToolColumn and FillPanelBar copy this value into their sizer borders, so it has to be set
  // before they run.
  m_panelGap = kDefaultPanelGap;
}

// Stacks the panels made by BuildTitledPanels, which must have run: before it, the scrolled window
// and the panel members are null.
void CFrame::FillToolColumn() {
  m_toolColumn = new wxBoxSizer(wxVERTICAL);
  // Holds the column at 340 pixels even when its panels are hidden or narrower.
  m_toolColumn->Add(NewStrut(m_toolScroll, wxSize(kToolColumnWidth, 0)), 0, wxEXPAND | wxBOTTOM, 0);
  // This list is the order from top to bottom, independent of the rows in GetTitledPanels.
  for (CTZRPanel* panel : {m_mapPanel, m_selectPanel, m_alignPanel, m_magicWandPanel,
                           m_edgeLoopPanel, m_autoSelectIslandsPanel, m_autoSeamsPanel,
                           m_multiUVSetsPanel, m_proportionalPanel, m_realTimeOptimizePanel}) {
    // The gap belongs to the panel above it, and a sizer skips a hidden window together with its
    // border, so a hidden panel leaves no double gap.
    m_toolColumn->Add(panel, 0, wxEXPAND | wxBOTTOM, m_panelGap);
  }
  m_toolColumn->Add(m_helpPanel, 0, wxEXPAND, 0);
  // The scrolled window now owns the sizer; m_toolColumn is only a pointer to it and must not be
  // deleted.
  m_toolScroll->SetSizer(m_toolColumn);
}

void CFrame::BuildViewports() {
  // The canvases are made as children of the frame and only remembered here; no sizer receives
  // them in this step.
  m_viewport3D = m_app.GetFeatureToSet(TZRID_CUSTOM_CANVASLEFT)
                     ->BuildUI(this, TZRID_CUSTOM_CANVASLEFT, 0, wxDefaultSize, "");
  m_viewportUV = m_app.GetFeatureToSet(TZRID_CUSTOM_CANVASRIGHT)
                     ->BuildUI(this, TZRID_CUSTOM_CANVASRIGHT, 0, wxDefaultSize, "");
}

// Fills the bar from left to right: the three bar panels, then packing properties, island groups,
// texture multipliers and projections. The new sizer is not yet attached to a window or another
// sizer when this returns.
void CFrame::FillPanelBar() {
  m_panelBarSizer = new wxBoxSizer(wxHORIZONTAL);
  // Zero wide and 130 high: it keeps the bar's height steady when the panels in it are lower or
  // hidden.
  m_panelBarSizer->Add(NewStrut(this, wxSize(0, kPanelBarHeight)), 0, wxEXPAND | wxRIGHT, 0);
  for (CTZRPanel* panel : m_barPanels)
    m_panelBarSizer->Add(panel, 0, wxEXPAND | wxRIGHT, m_panelGap);
  for (CTZRPanel* panel : {m_packingPropertiesPanel, m_islandGroupsPanel, m_textureMultPanel}) {
    m_panelBarSizer->Add(panel, 0, wxEXPAND | wxRIGHT, m_panelGap);
  }
  // The last panel has no neighbour to its right, so it gets no gap.
  m_panelBarSizer->Add(m_projectionsPanel, 0, wxEXPAND, 0);
}
