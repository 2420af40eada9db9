/*
 * Shows four lists of the polygon sets that came with a mesh and turns the chosen rows into a
 * selection, or into island moves to tiles or to new groups. ListEntries fills the lists at a data
 * change and FindIslandSets later resolves row numbers through the same ordering, so the two have
 * to agree. Button presses and double clicks travel up to the frame, pass the busy test in
 * OnCommandEvent and are sorted out in HandleEvent. Selecting sends row texts to the select task,
 * while a distribution queues one transfer per chosen row before the pending requests are sent.
 * The frame and list pointers are cleared when the window is destroyed, so code that may run later
 * tests them first.
 */
#include "layoutpanels/CFeaturePolyGroupSelect.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_set>

#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "engine/editingparams.h"
#include "engine/selectparams.h"
#include "feature/CEditMode.h"
#include "feature/CTZRButton.h"
#include "feature/CTZRPanel.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "layoutpanels/CFeatureLayout.h"
#include "layoutpanels/PackParams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmeshgroup.h"
#include "pack/cpackitem.h"
#include "panellogic/PackRequests.h"
#include "shell/CApp.h"
#include "panellogic/PanelButtons.h"
#include "value/paramschema.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

// Setting this value to false is how OnClose hides the window; the window object itself stays
// alive.
constexpr const char* kShownPath = "Vars.UI.Display.DialogPolygroupSelectionShown";
constexpr const char* kRootGroup = "RootGroup";
constexpr const char* kTip =
    "TIP: In primitive edge selection mode, this dialog will select the frontiers of the polygon "
    "sets, and not the edges that are included in them.";
constexpr int kBorder = 10;
constexpr int kListHeight = 300;

// Per list, left to right: its title, the select task's key, and the ids of
// its two distributions.
struct SListKind {
  const char* title;
  // Also the parameter name under which SelectSets passes the chosen names or numbers, so it has
  // to match what the select task reads, whatever the title says.
  const char* selectKey;
  int toTiles;
  int toGroups;
};
// Indexed directly by EList, so the rows must stand in the order of that enum; a swapped row would
// give a list the title and commands of another.
constexpr SListKind kLists[CFeaturePolyGroupSelect::kListCount] = {
    {"Objects", "Objects", TZRID_FILE_DATA_SELECT_OBJECTS_TO_TILES_UI,
     TZRID_FILE_DATA_SELECT_OBJECTS_TO_GROUPS_UI},
    {"Materials", "Materials", TZRID_FILE_DATA_SELECT_MATERIALS_TO_TILES_UI,
     TZRID_FILE_DATA_SELECT_MATERIALS_TO_GROUPS_UI},
    {"OBJ Groups", "PolyGroups", TZRID_FILE_DATA_SELECT_FILE_GROUPS_TO_TILES_UI,
     TZRID_FILE_DATA_SELECT_FILE_GROUPS_TO_GROUPS_UI},
    {"Smoothing Groups", "SmoothingGroups",
     TZRID_FILE_DATA_SELECT_FILE_SMOOTHING_GROUPS_TO_TILES_UI,
     TZRID_FILE_DATA_SELECT_FILE_SMOOTHING_GROUPS_TO_GROUPS_UI},
};

// The mesh's int list under key; empty when missing or of another type.
std::vector<int> ReadInts(const NTZR::CMultiMeshUV& mesh, const char* key) {
  // The type is tested before the typed read, so callers can treat a mesh without this data like
  // one with an empty list.
  if (!mesh.Exists(key) || mesh.GetNode(key)->GetType() != CVal::TYPE_INTS) return {};
  return mesh.GetIntsByPath(key);
}

// String counterpart of ReadInts, with the same empty result for a missing key or another type.
std::vector<std::string> ReadStrings(const NTZR::CMultiMeshUV& mesh, const char* key) {
  if (!mesh.Exists(key) || mesh.GetNode(key)->GetType() != CVal::TYPE_STRINGS) return {};
  return mesh.GetStringsByPath(key);
}

// The result points into the mesh and is not a copy, so use it at once and do not keep it across a
// change of the document. It is null when the mesh has no such table.
const NTZR::CTable* PolyGroupsOf(const NTZR::CMultiMeshUV& mesh) {
  if (!mesh.Exists("PolyGroups") || !mesh.GetNode("PolyGroups")->IsTable()) return nullptr;
  return &mesh.GetTableByPath("PolyGroups");
}

// The distinct smoothing-group numbers, ascending.
std::vector<int> SmoothingGroupNumbers(const NTZR::CMultiMeshUV& mesh) {
  // The position in this result is the row in the list box. Per-polygon values 4, 1, 4 give the
  // rows 1 and 4, so row 1 means smoothing group 4.
  std::vector<int> numbers = ReadInts(mesh, "SmoothingGroupsPolyIDs");
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

// The island of polygon p, or -1 when p is no polygon of the document.
int IslandOfPolygon(const NTZR::CMultiMeshUV& mesh, long long p) {
  const std::vector<NTZR::SDoubleSubID>& polygons = mesh.GetPolyGlobIDToDoubleSubID();
  // The sign is tested before the cast to an unsigned index, as a negative number would otherwise
  // become a huge one. The table's own size is tested besides the polygon count, so a shorter
  // table cannot be read past its end.
  if (p < 0 || p >= static_cast<long long>(mesh.GetPolysNB()) ||
      p >= static_cast<long long>(polygons.size())) {
    return -1;
  }
  return polygons[static_cast<std::size_t>(p)].IslandID;
}

// Adds the island of every polygon whose per-polygon value is one of the
// wanted values to the sets of that value; a list shorter than the polygon
// count leaves the other polygons out.
void CollectByPolygonValue(const NTZR::CMultiMeshUV& mesh, const std::vector<int>& perPolygon,
                           const std::multimap<int, std::size_t>& setsOfValue,
                           std::vector<std::set<int>>& sets) {
  // The index in the list is the global polygon number. An island whose polygons carry different
  // values goes into the set of each wanted value, and the std::set drops the repeats from its
  // many polygons.
  for (std::size_t p = 0; p < perPolygon.size(); ++p) {
    const auto [first, last] = setsOfValue.equal_range(perPolygon[p]);
    // Values nobody asked for are dropped before the island lookup, which keeps the pass cheap
    // when few rows are chosen.
    if (first == last) continue;
    const int island = IslandOfPolygon(mesh, static_cast<long long>(p));
    if (island < 0) continue;
    for (auto it = first; it != last; ++it) sets[it->second].insert(island);
  }
}

// The groups' keys below the root, at every depth.
std::unordered_set<std::string> ExistingGroupNames(const NTZR::CMultiMeshUV& mesh) {
  std::vector<std::string> names;
  if (mesh.Exists(kRootGroup)) {
    // The cast is to a reference, so a root node of another type throws std::bad_cast and does not
    // yield an empty list.
    dynamic_cast<const NTZR::CSubMeshGroup&>(*mesh.GetNode(kRootGroup))
        .CollectGroupNames(names, true);
  }
  return {names.begin(), names.end()};
}

// The tiles the islands may go to, by key, in the tree's pre-order: the
// selected tiles while some tile is selected, else the unlocked ones.
std::vector<std::string> AvailableTiles(const NTZR::CMultiMeshUV& mesh, bool tileSelected) {
  std::vector<std::string> tiles;
  if (!mesh.Exists(kRootGroup)) return tiles;
  NTZR::CSubMeshGroup::ForEachGroupWithPath(
      mesh.Get(kRootGroup), -1,
      [&](CRef group, const std::string& key) {
        // Plain groups and the root are passed over here, so only tiles reach the acceptance test.
        if (group->GetBoolByPath("IsRoot") || !group->GetBoolByPath("IsTile")) return;
        if (NTZR::NFinalPack::CPackItem(group, true).IsGroupAccepted(tileSelected, true))
          tiles.push_back(key);
      },
      kRootGroup, false);
  return tiles;
}

// Moves the set's islands into the group at the path (made when missing),
// into the pending combination.
void TransferIslands(const std::set<int>& islands, const std::string& groupPath) {
  // This only queues the move: the caller must end with a command that sends the pending
  // combination, or the transfers stay waiting. An empty set still queues a request, with an empty
  // ID list.
  NTZR::CTaskIslandGroupParams params(CVal::FLAG_ADD_DEFAULT);
  params.Add("IslandIDs", NTZR::NewVal(std::vector<int>(islands.begin(), islands.end())));
  params.Add("GroupPath", NTZR::NewVal(groupPath));
  params.Enable("IDsTransfer");
  params.Enable("AutoDelete");
  GetHostApp().RunCommand(TZRID_CMD_ISLAND_GROUPS, params, true);
}

}  // namespace

// The eight distribution entries are registered before the window is built, since BuildListPanel
// makes its buttons from the same ids. Without a parent only the entries exist, and the window
// waits for a later BuildUI.
CFeaturePolyGroupSelect::CFeaturePolyGroupSelect(wxWindow* parent, int windowId) {
  m_longName = "Polygroup Selector";
  AddPanelButtons(
      *this,
      {{TZRID_FILE_DATA_SELECT_OBJECTS_TO_TILES_UI, "TZRID_FILE_DATA_SELECT_OBJECTS_TO_TILES_UI",
        "Distribute in Tiles Using Object File Data", "",
        "Distribute islands in available tiles by object ID."},
       {TZRID_FILE_DATA_SELECT_MATERIALS_TO_TILES_UI,
        "TZRID_FILE_DATA_SELECT_MATERIALS_TO_TILES_UI",
        "Distribute in Tiles Using Material File Data", "",
        "Distribute islands in available tiles by material ID."},
       {TZRID_FILE_DATA_SELECT_FILE_GROUPS_TO_TILES_UI,
        "TZRID_FILE_DATA_SELECT_FILE_GROUPS_TO_TILES_UI",
        "Distribute in Tiles Using Group File Data", "",
        "Distribute islands in available tiles by group ID."},
       {TZRID_FILE_DATA_SELECT_FILE_SMOOTHING_GROUPS_TO_TILES_UI,
        "TZRID_FILE_DATA_SELECT_FILE_SMOOTHING_GROUPS_TO_TILES_UI",
        "Distribute in Tiles Using Smoothing Group File Data", "",
        "Distribute islands in available tiles by smoothing groups ID."},
       {TZRID_FILE_DATA_SELECT_OBJECTS_TO_GROUPS_UI, "TZRID_FILE_DATA_SELECT_OBJECTS_TO_GROUPS_UI",
        "Distribute in New Groups Using Object File Data", "",
        "Distribute islands in new groups by object ID."},
       {TZRID_FILE_DATA_SELECT_MATERIALS_TO_GROUPS_UI,
        "TZRID_FILE_DATA_SELECT_MATERIALS_TO_GROUPS_UI",
        "Distribute in New Groups Using Material File Data", "",
        "Distribute islands in new groups by material ID."},
       {TZRID_FILE_DATA_SELECT_FILE_GROUPS_TO_GROUPS_UI,
        "TZRID_FILE_DATA_SELECT_FILE_GROUPS_TO_GROUPS_UI",
        "Distribute in New Groups Using Group File Data", "",
        "Distribute islands in new groups  by group ID."},
       {TZRID_FILE_DATA_SELECT_FILE_SMOOTHING_GROUPS_TO_GROUPS_UI,
        "TZRID_FILE_DATA_SELECT_FILE_SMOOTHING_GROUPS_TO_GROUPS_UI",
        "Distribute in New Groups Using Smoothing File Data", "",
        "Distribute islands in new groups by smoothing groups ID."}});
  if (parent != nullptr) {
    BuildUI(parent, windowId, 3, wxDefaultSize,
            "Objects / Materials / OBJ Groups / Smoothing groups Selection Tool");
  }
}

CFeaturePolyGroupSelect::~CFeaturePolyGroupSelect() {
  // Null means that the frame went first and took its bindings along. Otherwise the frame may
  // outlive this object, and its handlers hold a raw pointer to it, so a later click or the
  // frame's own destruction would call into freed memory. Each Unbind here must mirror a Bind in
  // BuildUI; a new binding needs its line in both places.
  if (m_frame == nullptr) return;
  m_frame->Unbind(wxEVT_CLOSE_WINDOW, &CFeaturePolyGroupSelect::OnClose, this);
  m_frame->Unbind(wxEVT_DESTROY, &CFeaturePolyGroupSelect::OnFrameDestroyed, this);
  m_frame->Unbind(wxEVT_BUTTON, &CFeaturePolyGroupSelect::OnCommandEvent, this);
  m_frame->Unbind(wxEVT_LISTBOX_DCLICK, &CFeaturePolyGroupSelect::OnCommandEvent, this);
}

wxWindow* CFeaturePolyGroupSelect::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                           const wxString& name) {
  m_frame = CFeature::BuildUI(parent, id, mode, size, name);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new wxStaticText(m_frame, wxID_ANY, kTip), 0, wxALIGN_CENTER_HORIZONTAL | wxALL,
              kBorder);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (int list = 0; list < kListCount; ++list) {
    // The equal proportion of 1 shares the width evenly among the four lists.
    row->Add(BuildListPanel(m_frame, static_cast<EList>(list)), 1, wxEXPAND | wxALL, kBorder);
  }
  column->Add(row, 0, wxEXPAND);
  m_frame->SetSizer(column);
  column->Fit(m_frame);

  // Command events propagate from a control to its parents, so one binding on the frame serves the
  // buttons and lists of all four panels.
  m_frame->Bind(wxEVT_BUTTON, &CFeaturePolyGroupSelect::OnCommandEvent, this);
  m_frame->Bind(wxEVT_LISTBOX_DCLICK, &CFeaturePolyGroupSelect::OnCommandEvent, this);
  m_frame->Bind(wxEVT_CLOSE_WINDOW, &CFeaturePolyGroupSelect::OnClose, this);
  m_frame->Bind(wxEVT_DESTROY, &CFeaturePolyGroupSelect::OnFrameDestroyed, this);
  return m_frame;
}

wxWindow* CFeaturePolyGroupSelect::BuildListPanel(wxWindow* parent, EList list) {
  const SListKind& kind = kLists[list];
  auto* panel = new CTZRPanel(wxVERTICAL, parent, kind.title, -1, CTZRPanel::STYLE_NO_PIN, 0, 0);
  // The panel is the parent and deletes the list box, so m_lists must never delete it. The
  // extended style lets several rows be chosen with Shift or Ctrl, and each chosen row later
  // becomes a set of its own.
  m_lists[list] = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, kListHeight), 0,
                                nullptr, wxLB_EXTENDED | wxBORDER_NONE);
  panel->AddWindow(m_lists[list], 1, wxEXPAND, 0, CTZRPanel::COLUMN_CENTRE);
  panel->AddSpacer(kBorder);

  auto* select = new CTZRStaticBoxSizer(wxHORIZONTAL, panel, "Select", m_boxBorder, 0);
  // Select and Append take their ids from per-list arrays, which HandleEvent compares again to
  // find the list.
  select->AddWindow(new CTZRButton(select, kSelectButtons[list], "Select"), 1, wxEXPAND, 0);
  select->AddWindow(new CTZRButton(select, kAppendButtons[list], "Append"), 1, wxEXPAND, 0);
  panel->AddWindow(select, 0, wxEXPAND, 0, CTZRPanel::COLUMN_CENTRE);

  auto* distribute = new CTZRStaticBoxSizer(wxHORIZONTAL, panel, "Distribute", m_boxBorder, 0);
  distribute->AddWindow(NewButton(distribute, kind.toTiles, "In Tiles"), 1, wxEXPAND, 0);
  distribute->AddWindow(NewButton(distribute, kind.toGroups, "In New Groups"), 1, wxEXPAND, 0);
  panel->AddWindow(distribute, 0, wxEXPAND, 0, CTZRPanel::COLUMN_CENTRE);
  return panel;
}

void CFeaturePolyGroupSelect::OnFrameDestroyed(wxWindowDestroyEvent& event) {
  // Skipping lets the other handlers of the destruction run as well.
  event.Skip();
  // Destroy events are command events and travel up from child windows too. Without this test the
  // end of any child control would clear the pointers while the frame still lives.
  if (event.GetEventObject() != m_frame) return;
  m_frame = nullptr;
  // The list boxes die with the frame; GetChosenEntries tests for these nulls and then reports no
  // rows.
  m_lists.fill(nullptr);
}

void CFeaturePolyGroupSelect::OnClose(wxCloseEvent&) {
  // Neither vetoed nor passed on: the value hides the window at the next
  // refresh, and the Select panel's toggle shows the same window again.
  GetHostApp().ExecuteCommand(
      TZRID_CMD_SET, *MakeDataTreeChangeParam(kShownPath, NTZR::NewVal(false), false, false), true,
      0, false);
}

void CFeaturePolyGroupSelect::OnDataChanged(NTZR::CRef changes) {
  CFeature::OnDataChanged(changes);
  // The base class is served even without a window; only the filling of the lists needs one.
  if (m_frame == nullptr) return;
  const NTZR::CMultiMeshUV& mesh = GetHostApp().GetLib().GetMesh();
  for (int list = 0; list < kListCount; ++list) {
    wxArrayString entries;
    for (const std::string& entry : ListEntries(mesh, static_cast<EList>(list))) {
      // Text that is not valid UTF-8 converts to an empty string, but its row is still added, so
      // the rows after it keep the numbers that FindIslandSets expects.
      entries.Add(wxString::FromUTF8(entry));
    }
    // All at once: a file may hold thousands of groups, and the toolkit
    // lays the list out again after each single append.
    m_lists[list]->Set(entries);
  }
}

std::vector<std::string> CFeaturePolyGroupSelect::ListEntries(const NTZR::CMultiMeshUV& mesh,
                                                              EList list) {
  // The order of the entries is part of the contract: FindIslandSets gets row numbers and not
  // texts. Sorting or filtering here without the same step there would pair rows with the wrong
  // islands.
  switch (list) {
    case OBJECTS:
      return ReadStrings(mesh, "ObjectsNames");
    case MATERIALS:
      return ReadStrings(mesh, "MaterialsNames");
    case GROUPS: {
      std::vector<std::string> keys;
      if (const NTZR::CTable* groups = PolyGroupsOf(mesh)) {
        // Table order is kept as it is, because a row number is used again as the index of the
        // table entry.
        for (std::size_t i = 0; i < groups->Size(); ++i) keys.push_back(groups->GetEntry(i).key);
      }
      return keys;
    }
    default: {
      std::vector<std::string> numbers;
      for (const int number : SmoothingGroupNumbers(mesh)) {
        // The longest int, -2147483648, takes 11 characters and the terminator, so 16 are enough.
        char text[16];
        std::snprintf(text, sizeof text, "%i", number);
        numbers.emplace_back(text);
      }
      return numbers;
    }
  }
}

std::vector<std::set<int>> CFeaturePolyGroupSelect::FindIslandSets(
    const NTZR::CMultiMeshUV& mesh, EList list, const std::vector<int>& entries) {
  // One set per entry, in the order of the entries, including empty sets for rows that are out of
  // range or match no polygon. DistributeInTiles relies on this when it pairs set s with tile s.
  std::vector<std::set<int>> sets(entries.size());
  // Groups are stored the other way round from the other three lists: each group names its
  // polygons, whereas the others hold one value per polygon. Hence the separate path.
  if (list == GROUPS) {
    const NTZR::CTable* groups = PolyGroupsOf(mesh);
    for (std::size_t s = 0; s < entries.size(); ++s) {
      if (groups == nullptr || entries[s] < 0 ||
          static_cast<std::size_t>(entries[s]) >= groups->Size()) {
        continue;
      }
      const CRef& polygons = groups->GetEntry(static_cast<std::size_t>(entries[s])).value;
      if (!polygons || polygons->GetType() != CVal::TYPE_INTS) continue;
      for (const int p : polygons->GetInts()) {
        const int island = IslandOfPolygon(mesh, p);
        if (island >= 0) sets[s].insert(island);
      }
    }
    return sets;
  }
  // The objects and materials lists show one entry per id; the smoothing
  // list shows the numbers themselves.
  const std::vector<int> numbers =
      list == SMOOTHING_GROUPS ? SmoothingGroupNumbers(mesh) : std::vector<int>();
  // Maps a wanted value to the set it fills. For Objects, the rows 0 and 2 give 0 to set 0 and 2
  // to set 1, so a polygon with object id 2 adds its island to set 1. For smoothing groups with
  // the numbers 1, 4 and 8, row 2 is first turned into the value 8. All sets are then filled in a
  // single pass over the polygons.
  std::multimap<int, std::size_t> setsOfValue;
  for (std::size_t s = 0; s < entries.size(); ++s) {
    if (list != SMOOTHING_GROUPS) {
      // The row number itself serves as the id, so names and ids must run in step from 0.
      setsOfValue.emplace(entries[s], s);
    } else if (entries[s] >= 0 && static_cast<std::size_t>(entries[s]) < numbers.size()) {
      setsOfValue.emplace(numbers[static_cast<std::size_t>(entries[s])], s);
    }
  }
  const char* perPolygonKey = list == OBJECTS     ? "ObjectsPolyIDs"
                              : list == MATERIALS ? "MaterialsPolyIDs"
                                                  : "SmoothingGroupsPolyIDs";
  CollectByPolygonValue(mesh, ReadInts(mesh, perPolygonKey), setsOfValue, sets);
  return sets;
}

std::vector<int> CFeaturePolyGroupSelect::GetChosenEntries(EList list) const {
  std::vector<int> entries;
  if (m_lists[list] == nullptr) return entries;
  wxArrayInt selections;
  m_lists[list]->GetSelections(selections);
  entries.assign(selections.begin(), selections.end());
  // Ascending rows make the outcome predictable: the topmost chosen row gets the first available
  // tile or the first free group name.
  std::sort(entries.begin(), entries.end());
  return entries;
}

void CFeaturePolyGroupSelect::OnCommandEvent(wxCommandEvent& event) {
  // The Select and Append buttons and the double clicks reach the panel
  // straight from the window: a script's commands or a long task must not
  // get a selection slipped in between.
  if (GetHostApp().IsBusy()) return;
  // The lambda holds the event by reference, so it has to finish before this handler returns. The
  // event is not skipped, so it travels no further up than the frame.
  GetHostApp().RunGuardedAction([this, &event] { HandleEvent(event); });
}

void CFeaturePolyGroupSelect::HandleEvent(const wxCommandEvent& event) {
  CApp& app = GetHostApp();
  const NTZR::PRIMTYPES kind = app.GetEditMode().GetPrimType();
  // The test stands before the dispatch, so in any other mode the distributions are refused as
  // well as the selections.
  if (kind != NTZR::PRIMTYPE_EDGE && kind != NTZR::PRIMTYPE_TRIANGLE &&
      kind != NTZR::PRIMTYPE_ISLAND) {
    app.ShowMessage("Group Selection works only in edge, polygon or island selection mode.",
                    "Warning", wxOK | wxCENTRE);
    return;
  }
  const int id = event.GetId();
  for (int list = 0; list < kListCount; ++list) {
    const auto which = static_cast<EList>(list);
    // The list boxes have automatic ids, so a double click is told apart by its source object. The
    // continue keeps such an id away from the button comparisons below.
    if (event.GetEventType() == wxEVT_LISTBOX_DCLICK) {
      // A double click works like Select: it replaces the selection and acts on all rows chosen in
      // that list, not just the one under the mouse.
      if (event.GetEventObject() == m_lists[list]) SelectSets(which, true);
      continue;
    }
    if (id == kSelectButtons[list]) SelectSets(which, true);
    if (id == kAppendButtons[list]) SelectSets(which, false);
    if (id == kLists[list].toTiles) DistributeInTiles(which);
    if (id == kLists[list].toGroups) DistributeInNewGroups(which);
  }
}

void CFeaturePolyGroupSelect::SelectSets(EList list, bool resetBefore) {
  CApp& app = GetHostApp();
  NTZR::CTaskSelectParams params(CVal::FLAG_ADD_DEFAULT);
  // The current mode decides which kind of element gets selected, so the same row can select
  // edges, polygons or islands.
  params.SetPrimType(app.GetEditMode().GetPrimType());
  // This flag is the whole difference between Select and Append: without it the earlier selection
  // is kept.
  if (resetBefore) params.Enable("ResetBefore");
  params.Enable("Select");
  const std::vector<int> entries = GetChosenEntries(list);
  // The select task is given the sets by name or number and FindIslandSets is not used here.
  // Smoothing groups go as ints, so the shown text is parsed back, "12" to 12; the other lists
  // send their texts as UTF-8.
  if (list == SMOOTHING_GROUPS) {
    std::vector<int> numbers;
    for (const int entry : entries) {
      const std::string text = m_lists[list]->GetString(static_cast<unsigned>(entry)).utf8_string();
      numbers.push_back(std::atoi(text.c_str()));
    }
    params.Add(kLists[list].selectKey, NTZR::NewVal(numbers));
  } else {
    std::vector<std::string> names;
    for (const int entry : entries) {
      names.push_back(m_lists[list]->GetString(static_cast<unsigned>(entry)).utf8_string());
    }
    params.Add(kLists[list].selectKey, NTZR::NewVal(names));
  }
  app.ExecuteCommand(TZRID_CMD_SELECT, params, true, 0, false);
}

void CFeaturePolyGroupSelect::DistributeInTiles(EList list) {
  CApp& app = GetHostApp();
  const NTZR::CMultiMeshUV& mesh = app.GetLib().GetMesh();
  const SPanelSettings settings = ReadPackSettings();
  const bool tileSelected = settings.selection.tiles;
  const std::vector<std::set<int>> sets = FindIslandSets(mesh, list, GetChosenEntries(list));
  const std::vector<std::string> tiles = AvailableTiles(mesh, tileSelected);
  // Each chosen row needs a tile of its own, even when its set is empty. Five rows with three
  // available tiles stop here and the message asks for two more. Since no transfer has been queued
  // yet, turning back leaves nothing pending.
  if (tiles.size() < sets.size()) {
    app.ShowMessage(wxString::Format("Not enough available tiles (selected and not locked) for the "
                                     "number of set to distribute.\n Please add %zu tiles.",
                                     sets.size() - tiles.size()),
                    "Not enough destination tiles", wxOK | wxICON_INFORMATION);
    return;
  }
  // The pack's tests read the groups before the transfers are collected.
  NTZR::CTaskPackParams pack = MakePackParams(settings, true);
  pack.Add(NTZR::NParamSchema::NPack::kLayoutScalingMode, NTZR::NewVal(2));
  // The islands just moved are packed wherever they went, selected or not.
  pack.Remove("ProcessIslandSelection");
  // Sets and tiles are paired by position, and the size test above keeps tiles[s] in range.
  // Surplus tiles get no islands.
  for (std::size_t s = 0; s < sets.size(); ++s) {
    TransferIslands(sets[s], std::string(kRootGroup) + ".Children." + tiles[s]);
  }
  // The pending transfers and the pack go as one request, one undo step.
  app.ExecuteCommand(TZRID_CMD_PACK, pack, true, 0, false);
}

void CFeaturePolyGroupSelect::DistributeInNewGroups(EList list) {
  CApp& app = GetHostApp();
  const NTZR::CMultiMeshUV& mesh = app.GetLib().GetMesh();
  const std::vector<std::set<int>> sets = FindIslandSets(mesh, list, GetChosenEntries(list));
  // The names are read once, before any transfer, and cover every depth of the tree, so a new
  // group does not share its name with a nested one either.
  const std::unordered_set<std::string> taken = ExistingGroupNames(mesh);
  // Declared outside the loop so that it never goes back: names given out in this run are not in
  // the taken set, and only the rising number keeps them apart.
  int counter = 0;
  for (const std::set<int>& islands : sets) {
    std::string name;
    // With G0 and G2 taken, three sets get G1, G3 and G4.
    do {
      name = "G" + std::to_string(counter++);
    } while (taken.count(name) != 0);
    TransferIslands(islands, std::string(kRootGroup) + ".Children." + name);
  }
  // Sends the queued transfers together. No pack follows here, unlike in DistributeInTiles, so
  // this call is what gets them out of the pending combination.
  app.PostPendingCombo(0);
}
