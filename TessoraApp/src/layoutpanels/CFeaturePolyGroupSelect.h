#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

class wxCloseEvent;
class wxListBox;
class wxWindowDestroyEvent;

namespace NTZR {
class CMultiMeshUV;
}

// The file-data selection dialog ("Polygroup Selector"): lists the objects,
// materials, OBJ groups and smoothing groups that the import read from the
// mesh file, and selects the elements of the chosen sets (Select replaces
// the selection, Append adds to it; in edge mode the sets' frontiers), or
// moves the islands holding them into island groups: one available UV tile
// per chosen set followed by a pack, or one new group per set. The dialog
// works in the edge, polygon and island element modes only.
//
// Its top-level window is built at construction when a parent is given,
// shown and hidden by "Vars.UI.Display.DialogPolygroupSelectionShown";
// closing it writes false there. The file data is outside input: lists
// shorter than the polygon count, ids past the name lists and group
// polygons past the mesh are skipped.
//
// GUI thread.
class CFeaturePolyGroupSelect : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_POLYGROUP_SELECTION_DIALOG_UI;
  // The four lists, left to right.
  enum EList : int { OBJECTS = 0, MATERIALS = 1, GROUPS = 2, SMOOTHING_GROUPS = 3 };
  static constexpr int kListCount = 4;
  // The window ids of the lists' plain "Select" and "Append" buttons.
  static constexpr int kSelectButtons[kListCount] = {6, 0, 1, 2};
  static constexpr int kAppendButtons[kListCount] = {7, 3, 4, 5};

  // Registers the eight distribution buttons; with a parent, builds the
  // dialog's window (id windowId) at once.
  CFeaturePolyGroupSelect(wxWindow* parent, int windowId);
  ~CFeaturePolyGroupSelect() override;

  // The dialog: a tip over the four list panels. Mode 3 (a top-level frame).
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // Every event of the dialog: the Select and Append buttons, a double click
  // in a list (Select), and the distributions. Dropped while the worker or a
  // script is busy; only a warning outside the edge, polygon and island
  // modes.
  void OnCommandEvent(wxCommandEvent& event) override;
  // Refills the four lists from the document (their selections go).
  void OnDataChanged(NTZR::CRef changes) override;

  // The entries of a list as the refresh fills it: the objects' and the
  // materials' names, the OBJ groups' keys, the distinct smoothing-group
  // numbers in ascending order.
  static std::vector<std::string> ListEntries(const NTZR::CMultiMeshUV& mesh, EList list);
  // The island set of each chosen entry (index into ListEntries), in the
  // order given: the islands holding the entry's polygons.
  static std::vector<std::set<int>> FindIslandSets(const NTZR::CMultiMeshUV& mesh, EList list,
                                                   const std::vector<int>& entries);

  // Null before BuildUI and once the window is destroyed.
  wxListBox* GetList(EList list) const { return m_lists[list]; }
  wxWindow* GetFrame() const { return m_frame; }

 private:
  void OnClose(wxCloseEvent& event);
  void OnFrameDestroyed(wxWindowDestroyEvent& event);
  // The list panel of one list.
  wxWindow* BuildListPanel(wxWindow* parent, EList list);
  // The chosen entries of the list, ascending.
  std::vector<int> GetChosenEntries(EList list) const;
  void HandleEvent(const wxCommandEvent& event);
  void SelectSets(EList list, bool resetBefore);
  void DistributeInTiles(EList list);
  void DistributeInNewGroups(EList list);

  wxWindow* m_frame = nullptr;
  std::array<wxListBox*, kListCount> m_lists{};
};
