/*
 * Cuts and welds mesh edges from four buttons, with an optional new unfold or optimisation
 * afterwards. OnCommandEvent sends its own ids to Cut or Weld, which prepare the parameters and
 * decide whether the selection or the edge under the pointer is the target.
 * IssueForSelectionOrHoveredEdge collects the command, then FinishWithLiveStep adds the follow-up
 * chosen by "Vars.LiveCut" and posts the whole. The commands are therefore only gathered until
 * that final post, and the order of the calls is the order of the steps in the request.
 */
#include "toolpanels/CFeatureSeams.h"

#include <utility>
#include <vector>

#include <wx/sizer.h>

#include "engine/editingparams.h"
#include "feature/CEditMode.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "panellogic/UnwrapRequests.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CApp.h"
#include "panellogic/ElementSelection.h"
#include "panellogic/PanelBinders.h"

namespace {

using NTZR::CVal;

// These must match the numbers the constructor binds to the Live Cut radios, where 0 stands for no
// follow-up.
constexpr int kLiveUnfold = 1;
constexpr int kLiveOptimize = 2;

// An island border or seam, or an edge beside a fill-in triangle.
constexpr std::uint32_t kSeamBits =
    NTZR::CEdgeUV::PROPERTY_FRONTIER | NTZR::CEdgeUV::PROPERTY_OPENING;

NTZR::CMultiMeshUV& Mesh() { return GetHostApp().GetLib().GetMesh(); }

// Cut and weld work on the selection of the edge and polygon modes; weld also
// on selected islands.
bool HasWorkingSelection(int elementMode, NTZR::PRIMTYPES kind, bool islandsCount) {
  // A selection in another mode does not count, and the caller then turns to the edge under the
  // pointer. With islandsCount false this holds for selected islands too, so a cut in island mode
  // ignores them.
  const bool counts = elementMode == CEditMode::ELEMENT_EDGE ||
                      elementMode == CEditMode::ELEMENT_POLYGON ||
                      (islandsCount && elementMode == CEditMode::ELEMENT_ISLAND);
  // The mesh is only asked about its selection once the mode has been accepted.
  return counts && HasVisibleSelectedElements(Mesh(), kind);
}

// The edge under the pointer when it is a seam (wanted true) or an inner edge
// (wanted false); -1 otherwise.
int FindHoveredEdge(bool wantSeam) {
  const int edge = GetHostApp().UnderMouse(CEditMode::ELEMENT_EDGE, -1, -1);
  if (edge < 0) return -1;
  // The cast to unsigned relies on the negative results having been returned above. Either of the
  // two bits is enough to make the edge a seam.
  const bool isSeam =
      (Mesh().GetEdge(static_cast<std::uint32_t>(edge)).GetProperties() & kSeamBits) != 0;
  // Over an inner edge isSeam is false, so a cut (wanted false) gets the edge and a weld (wanted
  // true) gets -1; over a seam it is the reverse.
  return isSeam == wantSeam ? edge : -1;
}

// After a cut or weld was collected: its live re-unfold or re-optimisation
// joins it, then the whole action goes to the worker as one request.
void FinishWithLiveStep() {
  // Nothing is pending when there was neither a selection to use nor a suitable edge under the
  // pointer. Without this test the live step would then run alone, with no cut or weld before it.
  if (GetHostApp().IsComboPending()) {
    switch (GetHostApp().GetIntByPath("Vars.LiveCut")) {
      case kLiveUnfold: {
        NTZR::CTaskUnfoldParams unfold = MakeUnfoldParams(ReadPanelSettings(), {});
        unfold.Enable("ProcessJustCut");
        // Collected behind the cut or weld, so the unfold works on the mesh as that step leaves
        // it.
        GetHostApp().RunCommand(TZRID_CMD_UNFOLD, unfold, true);
        break;
      }
      case kLiveOptimize: {
        NTZR::CTaskOptimizeParams optimize = MakeOptimizeParams(ReadPanelSettings(), {});
        optimize.Enable("ProcessJustCut");
        GetHostApp().RunCommand(TZRID_CMD_OPTIMIZE, optimize, true);
        break;
      }
      default:
        // Scripts may store any number: only 1 and 2 ask for a follow-up.
        break;
    }
  }
  // Stands outside the test, so it is reached with or without a follow-up, and also when nothing
  // was collected.
  GetHostApp().PostPendingCombo(0);
}

// Collects the command for the selection of the kind (onSelection), else for
// the edge under the pointer when it is a seam (wantSeam) or an inner edge;
// then the live step and the post.
template <class PARAMETERS>
void IssueForSelectionOrHoveredEdge(int command, PARAMETERS parameters, NTZR::PRIMTYPES kind,
                                    bool onSelection, bool wantSeam) {
  // On a selection only the element type is set and no ids are listed. The parameters come in by
  // value, so they can be completed here for either command without touching the caller's object.
  if (onSelection) {
    parameters.SetPrimType(kind);
    GetHostApp().RunCommand(command, parameters, true);
  } else if (const int edge = FindHoveredEdge(wantSeam); edge >= 0) {
    // The type is always edge here, whatever the edit mode, because the id is an edge index. In
    // polygon mode with nothing selected, a suitable edge 42 under the pointer gives the edge type
    // and the ids {42}; with the polygon type, 42 would name a polygon.
    parameters.SetPrimType(NTZR::PRIMTYPE_EDGE);
    parameters.Add("IDs", NTZR::NewVal(std::vector<int>{edge}));
    GetHostApp().RunCommand(command, parameters, true);
  }
  FinishWithLiveStep();
}

}  // namespace

CFeatureSeams::CFeatureSeams() {
  m_longName = "Seams";
  m_help =
      "Cut and weld work in the edge, polygon and island element modes. To cut, select edges or "
      "polygons and press 'C' or click the cut icon. To weld, select edges, polygons or islands "
      "and press 'W'. Weld Self Islands only welds edges that lie on one island, Weld Across "
      "Islands only edges between different islands. In edge mode a weld moves the edges "
      "differently depending on whether one or both sides of a seam are selected.";
  // These are functions rather than shared binders, so each child receives a binder of its own.
  // Cut leaves out the island mode, where it has no selection to work on; the other children
  // accept it.
  const auto cutModes = [] {
    return NewElementModeBinder(CEditMode::ELEMENT_EDGE, CEditMode::ELEMENT_POLYGON);
  };
  const auto editModes = [] {
    return NewElementModeBinder(CEditMode::ELEMENT_EDGE, CEditMode::ELEMENT_POLYGON,
                                CEditMode::ELEMENT_ISLAND);
  };

  AddButton(TZRID_CUT_UI, "TZRID_CUT_UI", "Cut", "C",
            "Cut along the selected edges or polygons. If the selection is empty, the edge "
            "located under the mouse pointer will be cut.",
            1, 0)
      .m_enableBinder = cutModes();
  // The three radios share one variable and differ only in the reference number, so at most one of
  // them can match it. FinishWithLiveStep reads the same variable when a cut or weld is issued.
  AddRadio(TZRID_LIVE_CUT_DISABLED_UI, "TZRID_LIVE_CUT_DISABLED_UI",
           NewReferenceBinder("Vars.LiveCut", 0), "Live Cut Disabled", "",
           "Nothing is done after a cut or a weld (for heavy meshes).", 4, 7)
      .m_enableBinder = editModes();
  AddRadio(TZRID_LIVE_CUT_UNFOLD_UI, "TZRID_LIVE_CUT_UNFOLD_UI",
           NewReferenceBinder("Vars.LiveCut", 1), "Live Cut ReUnfold", "",
           "The edited mesh is unfolded again after each cut or weld. Switch it off for heavy "
           "meshes: it slows the response.",
           4, 8)
      .m_enableBinder = editModes();
  AddRadio(TZRID_LIVE_CUT_OPTIMIZE_UI, "TZRID_LIVE_CUT_OPTIMIZE_UI",
           NewReferenceBinder("Vars.LiveCut", 2), "Live Cut ReOptimize", "",
           "The edited mesh is optimized again after each cut or weld. Switch it off for heavy "
           "meshes: it slows the response.",
           4, 9)
      .m_enableBinder = editModes();
  AddButton(TZRID_WELD_UI, "TZRID_WELD_UI", "Weld", "W",
            "Weld the selected edges, polygons or islands. If the selection is empty, the edge "
            "located under the mouse pointer if any will be welded.",
            1, 3)
      .m_enableBinder = editModes();
  AddButton(TZRID_WELD_SELF_ISLAND_UI, "TZRID_WELD_SELF_ISLAND_UI", "Weld Self Islands", "Shift-W",
            "Weld the borders of each island with themselves, never across islands.", 0, 3)
      .m_enableBinder = editModes();
  AddButton(TZRID_WELD_ACROSS_ISLANDS_UI, "TZRID_WELD_ACROSS_ISLANDS_UI", "Weld Across Islands",
            "Ctrl-W", "Weld only the borders between different islands.", 2, 0)
      .m_enableBinder = editModes();
}

wxWindow* CFeatureSeams::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                 const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* row = new wxBoxSizer(wxHORIZONTAL);

  auto* cutWeld = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Cut & Weld", m_boxBorder, 0);
  auto* grid = new wxFlexGridSizer(2, 2, m_itemBorder, m_itemBorder);
  // Rows and columns all grow, so the four bitmap buttons share the frame's area as it is resized.
  for (int i = 0; i < 2; ++i) {
    grid->AddGrowableRow(i, 1);
    grid->AddGrowableCol(i, 1);
  }
  // The grid fills row by row: Cut and Weld on top, the two island welds below.
  for (const int button :
       {TZRID_CUT_UI, TZRID_WELD_UI, TZRID_WELD_SELF_ISLAND_UI, TZRID_WELD_ACROSS_ISLANDS_UI}) {
    grid->Add(NewBitmapButton(cutWeld, button), 1, wxEXPAND);
  }
  cutWeld->AddSizer(grid, 1, wxEXPAND, 0);
  row->Add(cutWeld, 1, wxEXPAND | wxALL, m_itemBorder);

  auto* update = new CTZRStaticBoxSizer(wxVERTICAL, window, "Update", m_boxBorder, 0);
  for (const auto& [radio, label] :
       {std::pair{TZRID_LIVE_CUT_DISABLED_UI, "Off"}, std::pair{TZRID_LIVE_CUT_UNFOLD_UI, "Live U"},
        std::pair{TZRID_LIVE_CUT_OPTIMIZE_UI, "Live O"}}) {
    update->AddWindow(NewButton(update, radio, label), 1, wxEXPAND, 0);
  }
  row->Add(update, 0, wxEXPAND | wxALL, m_itemBorder);

  window->SetSizer(row);
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  return window;
}

void CFeatureSeams::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id != TZRID_CUT_UI && id != TZRID_WELD_UI && id != TZRID_WELD_SELF_ISLAND_UI &&
      id != TZRID_WELD_ACROSS_ISLANDS_UI) {
    // The Live Cut radios take this way: they only change a bound value, so the base class can
    // handle them and the busy test below does not apply here.
    CFeature::OnCommandEvent(event);
    return;
  }
  // A press while the host is busy is dropped, not kept for later.
  if (GetHostApp().IsBusy()) return;
  GetHostApp().RunGuardedAction([this, id] {
    if (id == TZRID_CUT_UI) {
      Cut();
    } else {
      Weld(id);
    }
  });
}

void CFeatureSeams::Cut() {
  const CEditMode& editMode = GetHostApp().GetEditMode();
  // Also refuses an element mode that is none of the four before anything runs.
  const NTZR::PRIMTYPES kind = editMode.GetPrimType();
  // The first false keeps islands out of the selection test; the second asks for an inner edge
  // under the pointer, since an edge that is already a seam needs no cut.
  IssueForSelectionOrHoveredEdge(TZRID_CMD_CUT, NTZR::CTaskCutParams(CVal::FLAG_ADD_DEFAULT), kind,
                                 HasWorkingSelection(editMode.GetElementMode(), kind, false),
                                 false);
}

void CFeatureSeams::Weld(int id) {
  const CEditMode& editMode = GetHostApp().GetEditMode();
  const NTZR::PRIMTYPES kind = editMode.GetPrimType();
  NTZR::CTaskWeldParams parameters(CVal::FLAG_ADD_DEFAULT);
  // The plain weld adds no mode and keeps what the parameters were created with; the two island
  // welds each name theirs.
  if (id == TZRID_WELD_ACROSS_ISLANDS_UI) parameters.Add("Mode", NTZR::NewVal("AcrossIslands"));
  if (id == TZRID_WELD_SELF_ISLAND_UI) parameters.Add("Mode", NTZR::NewVal("SelfIslands"));
  // The island welds never take the edge under the pointer.
  const bool onSelection =
      id != TZRID_WELD_UI || HasWorkingSelection(editMode.GetElementMode(), kind, true);
  // The final true asks for a seam under the pointer, as only a seam can be welded. The parameters
  // are moved because they are not used again here.
  IssueForSelectionOrHoveredEdge(TZRID_CMD_WELD, std::move(parameters), kind, onSelection, true);
}
