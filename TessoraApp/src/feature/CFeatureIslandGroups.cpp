// The island groups panel: its commands, controls and the stack series.
#include "feature/CFeatureIslandGroups.h"

#include <wx/sizer.h>

#include "engine/ctessora.h"
#include "feature/CActionThread.h"
#include "feature/CAppHost.h"
#include "feature/CBinder.h"
#include "feature/CEditMode.h"
#include "feature/CEditModeBoolBinder.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "mesh/cmultimeshuv.h"
#include "value/cex.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;

// True while the element mode is Island.
CRef NewIslandModeBinder() {
  return CRef(new CEditModeBoolBinder(CEditModeBoolBinder::ETested::ElementModes,
                                      CEditMode::ELEMENT_ISLAND));
}

CRef NewPathBinder(const char* path) { return CRef(new CBinder(path, CVal())); }

NTZR::CTessora& GetLibrary() {
  // If the node is of another type the cast gives null and the exception follows, so callers can
  // use the returned reference without a test of their own.
  auto* lib = dynamic_cast<NTZR::CTessora*>(GetAppHost().GetAppFeature().GetNode("Lib"));
  if (lib == nullptr) throw NTZR::CEx("CFeatureIslandGroups: the application has no library");
  return *lib;
}

// "RootGroup.Children." + the root group's first free name "G<n>".
std::string MakeNewGroupPath() {
  // The cast is unchecked and relies on the mesh keeping a CSubMeshGroup under "RootGroup". A free
  // name such as G3 gives the path "RootGroup.Children.G3". The group itself is only made by the
  // command that receives the path, so build the path right before sending that command.
  const CRef& root = GetLibrary().GetMesh().Get("RootGroup");
  return "RootGroup.Children." + static_cast<NTZR::CSubMeshGroup&>(*root).MakeUniqueGroupName();
}

// The select command on every group that is not a tile, root first.
CRef MakeSelectAllGroupsParams(bool select) {
  std::vector<std::string> names;
  for (const CFeatureIslandGroups::SGroupEntry& entry : CFeatureIslandGroups::CollectGroupList()) {
    if (!entry.group->IsEnabled("IsTile")) names.push_back(entry.name);
  }
  CRef params = NTZR::NewValOfType(CVal::TYPE_TABLE);
  params->Add("PrimType", NewVal("IslandGroup"));
  // Exactly one of the two keys is added, and its value is true either way: deselecting sends
  // "DeSelect" = true, not "Select" = false.
  params->Add(select ? "Select" : "DeSelect", NewVal(true));
  params->Add("Names", NewVal(names));
  return params;
}

// Selection and free name are read while the table is built, so the command works on the state at
// the moment of the key press or click, even if it runs later.
CRef MakeCreateParams() {
  CRef params = NTZR::NewValOfType(CVal::TYPE_TABLE);
  params->Add("IslandIDs", NewVal(CFeatureIslandGroups::GetSelectedIslandList()));
  params->Add("GroupPath", NewVal(MakeNewGroupPath()));
  params->Add("IDsTransfer", NewVal(true));
  params->Add("AutoDelete", NewVal(true));
  return params;
}

// The selected islands go to their groups' parents, and the selected groups
// are dissolved into theirs, in one command.
CRef MakeRemoveParams() {
  std::vector<std::string> selectedPaths;
  for (const CFeatureIslandGroups::SGroupEntry& entry : CFeatureIslandGroups::CollectGroupList()) {
    // Groups are listed here by path, whereas the select command lists them by name; SGroupEntry
    // carries both, and the two must not be swapped.
    if (NTZR::IsTopoStableSelected(*entry.group)) selectedPaths.push_back(entry.path);
  }
  CRef params = NTZR::NewValOfType(CVal::TYPE_TABLE);
  params->Add("GroupPath", NewVal("RootGroup"));
  params->Add("IslandIDs", NewVal(CFeatureIslandGroups::GetSelectedIslandList()));
  params->Add("Mode", NewVal("TransferToParent"));
  params->Add("AutoDelete", NewVal(true));
  // Either list may be empty. With two islands and no group selected, "IslandIDs" has two entries
  // and "GroupPaths" none; outside island mode it is "IslandIDs" that is empty, while selected
  // groups are still listed.
  params->Add("GroupPaths", NewVal(selectedPaths));
  return params;
}

// One stacked group of a class of similar islands.
CRef MakeStackGroupParams(const std::vector<int>& islands) {
  CRef params = NTZR::NewValOfType(CVal::TYPE_TABLE);
  // Each call looks up a new name, so the command for one class has to finish before the table for
  // the next is built. Otherwise both classes could be given the same path.
  params->Add("GroupPath", NewVal(MakeNewGroupPath()));
  params->Add("Mode", NewVal("DefineGroup"));
  params->Add("IslandIDs", NewVal(islands));
  params->Add("IDsTransfer", NewVal(true));
  params->Add("AutoDelete", NewVal(true));
  params->Add("Properties.Pack.Stacked", NewVal(true));
  return params;
}

}  // namespace

CFeatureIslandGroups::CFeatureIslandGroups(wxWindow* parent, int flags) {
  m_longName = "Island Groups";
  m_help =
      "Island Groups allow you to gather set of island.\nThe Island Groups have several purposes. "
      "They can be simply used to classify some of your islands because you want to isolate them "
      "from the rest of the whole mesh model, or they can be used to specify to the packing "
      "algorithm that you want them placed together in the UV space.\n\nOnce a group is created "
      "by pressing the 'G' key, note that you can select all island of the group at a time by "
      "double clicking on one of them. It is then super easy to move them tightly.";
  // The stack series blocks on each of its commands, so by default it runs on an action thread and
  // leaves the GUI thread free. Whatever is stored here instead must also keep those waits off the
  // GUI thread.
  m_startSeries = [](std::function<void()> series) {
    CActionThread::Start(GetAppHost(), std::move(series));
  };
  // Has to come before BuildUI: the control makers look up their child by id and throw when it is
  // not registered yet.
  AddCommands();
  BuildMachine();
  // Without a parent the panel still has its commands but no window. Called from a constructor,
  // BuildUI resolves to this class's version, even if a derived class overrides it.
  if (parent != nullptr)
    BuildUI(parent, wxID_ANY, flags, wxDefaultSize, "Island Groups Tool Dialog");
}

CFeatureIslandGroups::~CFeatureIslandGroups() = default;

void CFeatureIslandGroups::AddCommands() {
  // The enable binder tests the element mode anew at each read, so the button follows a mode
  // change at the next UI walk without any notification from the edit mode.
  AddButton(TZRID_ISLAND_GROUPS_CREATE_UI, "TZRID_ISLAND_GROUPS_CREATE_UI",
            "Island Group Create Group", "G",
            "Create a new group using the current island/group selection.", -1, -1)
      .m_enableBinder = NewIslandModeBinder();
  AddButton(TZRID_ISLAND_GROUPS_DELETE_UI, "TZRID_ISLAND_GROUPS_DELETE_UI",
            "Island Group Delete Group", "",
            "Delete groups using the current island/group selection.", -1, -1)
      .m_enableBinder = NewIslandModeBinder();
  AddButton(TZRID_ISLAND_GROUPS_REMOVE_UI, "TZRID_ISLAND_GROUPS_REMOVE_UI",
            "Island Group Remove from Group(s)", "Ctrl-G",
            "Remove selected island/group From their respective group using the current "
            "island/group selection.",
            -1, -1)
      .m_enableBinder = NewIslandModeBinder();
  AddButton(TZRID_ISLAND_GROUPS_STACK_UI, "TZRID_ISLAND_GROUPS_STACK_UI",
            "Island Group Stack Similar", "Alt-G",
            "Put similar islands over each other so that they form a stack, then group then in "
            "stack mode. Applied on the selected islands or on all islands.",
            -1, -1);
  // Nothing here reads it; the packing properties panel registers the same
  // id, so 126 is only ever found as this panel's direct child.
  Add("BBoxState", NewVal(0));
  AddBoundToggle(TZRID_PACK_PROPERTIES_BBOX_MODE_ENABLED_UI,
                 "TZRID_PACK_PROPERTIES_BBOX_MODE_ENABLED_UI",
                 CRef(new CBinder(this, "BBoxState", CVal(1), false)), "Box Mode On", "",
                 "The outline of the island/group is replaced by their bounding box or control "
                 "box.",
                 -1, -1);
  // The three display toggles have no case in OnCommandEvent. Their whole effect in this panel is
  // the value that the child writes through its binder under "Vars.Groups" before the event climbs
  // here.
  AddBoundToggle(TZRID_ISLAND_GROUPS_ENABLE_OUTLINES_UI, "TZRID_ISLAND_GROUPS_ENABLE_OUTLINES_UI",
                 NewPathBinder("Vars.Groups.ShowOutlines"), "Island Group Show Outlines", "",
                 "Show colored outlines around islands that are inside groups", -1, -1);
  AddBoundToggle(TZRID_ISLAND_GROUPS_ENABLE_BBOX_UI, "TZRID_ISLAND_GROUPS_ENABLE_BBOX_UI",
                 NewPathBinder("Vars.Groups.ShowBBoxes"), "Island Group Show BBoxes", "",
                 "Show colored bounding boxes around islands groups", -1, -1);
  AddBoundToggle(TZRID_ISLAND_GROUPS_ENABLE_LABELS_UI, "TZRID_ISLAND_GROUPS_ENABLE_LABELS_UI",
                 NewPathBinder("Vars.Groups.ShowLabels"), "Island Group Show Labels", "",
                 "Show islands groups labels", -1, -1);
  // Neither selection button is given an enable binder here, so the element mode does not gate
  // them as it does the create and remove buttons.
  AddButton(TZRID_ISLAND_GROUPS_SELECT_ALL_UI, "TZRID_ISLAND_GROUPS_SELECT_ALL_UI",
            "Select All Groups", "", "Select all groups.", -1, -1);
  AddButton(TZRID_ISLAND_GROUPS_SELECT_NONE_UI, "TZRID_ISLAND_GROUPS_SELECT_NONE_UI",
            "Deselect All Groups", "", "Deselect all groups.", -1, -1);
}

wxWindow* CFeatureIslandGroups::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                        const wxString& name) {
  // The base call makes the window and enters it in this feature's window list, which is how the
  // UI walk later shows, hides and enables the panel. Everything below is laid out inside that
  // window.
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);

  auto* edit = new CTZRStaticBoxSizer(wxVERTICAL, window, "Edit", m_boxBorder, 0);
  // The box is the parent window of its buttons, so the toolkit destroys them along with it. The
  // short label replaces the child's long name, "Island Group Create Group", which an empty label
  // would show.
  edit->AddWindow(NewButton(edit, TZRID_ISLAND_GROUPS_CREATE_UI, "Create"), 1, wxEXPAND, 0);
  edit->AddWindow(NewButton(edit, TZRID_ISLAND_GROUPS_REMOVE_UI, "Remove"), 1, wxEXPAND, 0);
  row->Add(edit, 1, wxEXPAND);

  auto* select = new CTZRStaticBoxSizer(wxVERTICAL, window, "Select", m_boxBorder, 0);
  select->AddWindow(NewButton(select, TZRID_ISLAND_GROUPS_SELECT_ALL_UI, "All"), 1, wxEXPAND, 0);
  select->AddWindow(NewButton(select, TZRID_ISLAND_GROUPS_SELECT_NONE_UI, "None"), 1, wxEXPAND, 0);
  row->Add(select, 1, wxEXPAND);

  auto* display = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Display", m_boxBorder, 0);
  // The same maker as for the push buttons: these children are of the toggle kind, so they become
  // text toggles that stay pressed.
  display->AddWindow(NewButton(display, TZRID_ISLAND_GROUPS_ENABLE_OUTLINES_UI, "Outlines"), 1,
                     wxEXPAND | wxALL, 1);
  display->AddWindow(NewButton(display, TZRID_ISLAND_GROUPS_ENABLE_BBOX_UI, "B.Boxes"), 1,
                     wxEXPAND | wxALL, 1);
  display->AddWindow(NewButton(display, TZRID_ISLAND_GROUPS_ENABLE_LABELS_UI, "Labels"), 1,
                     wxEXPAND | wxALL, 1);
  row->Add(display, 1, wxEXPAND);
  column->Add(row, 0, wxEXPAND);

  auto* similar = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Similar Islands", m_boxBorder, 0);
  // The similarity field is the application's: the selection panel shares it.
  similar->AddWindow(GetAppHost().GetAppFeature().NewCtrlDouble(similar, TZRID_SELECT_SIMILARITY_UI,
                                                                wxSize(50, -1)),
                     1, wxALIGN_CENTER_VERTICAL, 0);
  similar->AddWindow(NewButton(similar, TZRID_ISLAND_GROUPS_STACK_UI, "Group & Stack"), 0, 0, 0);
  column->Add(similar, 0, wxEXPAND);

  // The window takes ownership of the column and of the sizers nested in it, so nothing here
  // deletes them.
  window->SetSizer(column);
  return window;
}

// For single commands whose result is not needed. StackSimilar calls the waiting form on the host
// instead, because it needs the output of its first command and a fixed order for the rest.
void CFeatureIslandGroups::RunCommand(int id, const CVal& parameters, bool echo) {
  GetAppHost().ExecuteCommand(id, parameters, echo, 0, false);
}

void CFeatureIslandGroups::OnCommandEvent(wxCommandEvent& event) {
  // The children dropped their events while busy; hotkeys reach the panel
  // the same way.
  if (GetAppHost().IsBusy()) return;
  // By the time an event arrives from a child, the child has already written its bound value. The
  // base handler is not called, so the event ends here and does not climb on to the panel's
  // parent.
  switch (event.GetId()) {
    case TZRID_ISLAND_GROUPS_CREATE_UI:
      RunCommand(TZRID_CMD_ISLAND_GROUPS, *MakeCreateParams(), true);
      break;
    case TZRID_ISLAND_GROUPS_REMOVE_UI:
      RunCommand(TZRID_CMD_ISLAND_GROUPS, *MakeRemoveParams(), true);
      break;
    case TZRID_ISLAND_GROUPS_SELECT_ALL_UI:
      RunCommand(TZRID_CMD_SELECT, *MakeSelectAllGroupsParams(true), true);
      break;
    case TZRID_ISLAND_GROUPS_SELECT_NONE_UI:
      RunCommand(TZRID_CMD_SELECT, *MakeSelectAllGroupsParams(false), true);
      break;
    case TZRID_ISLAND_GROUPS_STACK_UI:
      // The panel lives for the whole run, so the series may hold it.
      m_startSeries([this] { StackSimilar(); });
      break;
    default:
      // 435 has no action; the toggles have written their values.
      break;
  }
}

std::vector<int> CFeatureIslandGroups::GetSelectedIslandList() {
  std::vector<int> islands;
  const CVal& editMode = *GetAppHost().GetAppFeature().GetNode("Vars.EditMode");
  // Outside island mode the result is empty, whatever the mesh has selected, so callers must
  // accept an empty list.
  if (editMode.GetIntByPath("ElementMode") != CEditMode::ELEMENT_ISLAND) return islands;
  std::vector<std::uint32_t> ids;
  GetLibrary().GetMesh().GetIslandIDs(ids, true, true, false);
  // The mesh reports unsigned ids, while the command tables here are built from lists of int, so
  // the ids are converted one by one.
  islands.assign(ids.begin(), ids.end());
  return islands;
}

// Works in two stages: one copy command returns the classes of similar islands, then one group
// command is sent for each class of two or more. Each step waits for the worker, so this must not
// run on the GUI thread.
void CFeatureIslandGroups::StackSimilar() {
  CAppHost& host = GetAppHost();
  CRef copy = NTZR::NewValOfType(CVal::TYPE_TABLE);
  copy->Add("Mode", NewVal("CopyCoordinates"));
  // The preference is a similarity and the command takes a permitted difference, so the scale is
  // turned round: a similarity of 0.9 becomes a threshold of 0.1, and 1.0 becomes 0.
  copy->Add("AreaThreshold",
            NewVal(1.0 - host.GetAppFeature().GetDoubleByPath("Prefs.Similar.AreaSimilarity")));
  // Held until the loop ends, because the lists read below belong to this result and not to the
  // later commands.
  const CRef output = host.ExecuteCommandAndWait(TZRID_CMD_ISLAND_COPY, *copy, true);
  // The null test must come first. With no result, or one without "Similars", the series ends and
  // no group is made.
  if (!output || !output->Exists("Similars")) return;
  for (const CRef& similars : output->GetTableByPath("Similars")) {
    const std::vector<int>& islands = similars->GetInts();
    // An island similar to no other forms a class of one and needs no stack: a class holding only
    // 7 is passed over, while 3, 8 and 12 together get one group.
    if (islands.size() < 2) continue;
    // The worker is idle between the waited commands: the tree holds still
    // while the next free name is looked up.
    host.ExecuteCommandAndWait(TZRID_CMD_ISLAND_GROUPS, *MakeStackGroupParams(islands), true);
  }
}
