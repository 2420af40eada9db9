/*
 * Shows the document's UV sets in a tool panel and turns button presses and double clicks into
 * UV-set commands. BuildUI creates the controls, OnDataChanged refills them from the library, and
 * OnCommandEvent maps each event to a button id and runs its handler inside the host's guarded
 * action. The handlers take the name selected in the list, answer the cases they can refuse
 * themselves with a message box, and hand the rest to RunUVSet as a mode and a name. The list text
 * itself is the key sent in the command, so the panel keeps no separate record of the sets.
 */
#include "toolpanels/CFeatureMultiUVSet.h"

#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/valtext.h>

#include "engine/editingparams.h"
#include "feature/CTZRPanel.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "panellogic/PanelButtons.h"

namespace {

constexpr int kListHeight = 100;
constexpr double kNameFontScale = 1.2;

constexpr const char* kErrorTitle = "Error";

// Looked up anew at each use: the result is a reference into the library's table, which a UV-set
// command may change.
const NTZR::CTable& UVSets() { return GetHostApp().GetLib().GetTableByPath("UVSets"); }

// Sets are told apart by name, not by position; the handlers compare this string with the list
// entry to recognise the current set.
std::string CurrentSetName() { return GetHostApp().GetLib().GetStringByPath("CurrentUVSetName"); }

void ShowError(const char* text) {
  GetHostApp().ShowMessage(text, kErrorTitle, wxOK | wxICON_INFORMATION);
}

// The mode string alone picks the operation, and it decides what the name means: the set to act on
// for SetCurrent and Delete, the source for Copy, and the new name for Create and Rename.
void RunUVSet(const char* mode, const std::string& name) {
  NTZR::CTaskUVSetParams params(NTZR::CVal::FLAG_ADD_DEFAULT);
  params.Add("Mode", NTZR::NewVal(std::string(mode)));
  params.Add("Name", NTZR::NewVal(name));
  GetHostApp().ExecuteCommand(TZRID_CMD_UVSET, params, true, 0, false);
}

}  // namespace

// The ids registered here are the ones BuildUI gives to NewButton and OnCommandEvent switches on,
// so a further button needs an entry in all three places.
CFeatureMultiUVSet::CFeatureMultiUVSet() {
  m_longName = "Multiple UV Set";
  m_help =
      "Several UV sets (UV channels) can be edited: each has its own seams, UV coordinates, "
      "tile layout and properties; the sets share only the 3D topology and coordinates of the "
      "model. Be careful when saving your model since OBJ file format will save only the "
      "current UV set. FBX however can save and handle all your UV sets.";
  AddPanelButtons(
      *this,
      {{TZRID_MULTI_UV_SET_SET_CURRENT_UI, "TZRID_MULTI_UV_SET_SET_CURRENT_UI", "Set Current", "",
        "Make the UV set selected in the list the current one (a double click in the list does "
        "the same)."},
       {TZRID_MULTI_UV_SET_CREATE_UI, "TZRID_MULTI_UV_SET_CREATE_UI", "Create", "",
        "Create a new UV set."},
       {TZRID_MULTI_UV_SET_DELETE_UI, "TZRID_MULTI_UV_SET_DELETE_UI", "Delete", "",
        "Delete the UV set selected in the list."},
       {TZRID_MULTI_UV_SET_COPY_UI, "TZRID_MULTI_UV_SET_COPY_UI", "Copy", "",
        "Copy the data of the UV set selected in the list into the current UV set."},
       {TZRID_MULTI_UV_SET_RENAME_UI, "TZRID_MULTI_UV_SET_RENAME_UI", "Rename", "",
        "Rename the current UV set."}});
}

wxWindow* CFeatureMultiUVSet::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                      const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* column = new wxBoxSizer(wxVERTICAL);

  auto* current = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Current", m_boxBorder, 0);
  // The label is a child of the box, so OnDataChanged can take the box's font as the base for the
  // label's own.
  m_nameLabel = new wxStaticText(current, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                 wxBORDER_NONE, "staticText");
  // The two equal spacers centre the name in the room left beside the Rename button.
  current->AddStretchSpacer(1);
  current->AddWindow(m_nameLabel, 0, wxALIGN_CENTER_VERTICAL, 0);
  current->AddStretchSpacer(1);
  current->AddWindow(NewButton(current, TZRID_MULTI_UV_SET_RENAME_UI, "Rename"), 0, 0, 0);
  column->Add(current, 0, wxEXPAND | wxALL, m_margin);

  auto* sets = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "UV Sets", m_boxBorder, 0);
  m_list = new wxListBox(sets, wxID_ANY, wxDefaultPosition, wxSize(-1, kListHeight), 0, nullptr,
                         wxLB_SINGLE | wxBORDER_NONE, wxDefaultValidator, "listBox");
  sets->AddWindow(m_list, 1, wxEXPAND, 0);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  for (const auto& [button, label] : {std::pair{TZRID_MULTI_UV_SET_SET_CURRENT_UI, "Set Current"},
                                      std::pair{TZRID_MULTI_UV_SET_COPY_UI, "Copy"},
                                      std::pair{TZRID_MULTI_UV_SET_CREATE_UI, "Create"},
                                      std::pair{TZRID_MULTI_UV_SET_DELETE_UI, "Delete"}}) {
    // Proportion 1 shares the height equally: beside a list of 100 pixels, each of the four
    // buttons gets about 25 with its border, unless its own minimum is larger.
    buttons->Add(NewButton(sets, button, label), 1, wxEXPAND | wxALL, 1);
  }
  sets->AddSizer(buttons, 0, wxEXPAND, 0);
  column->Add(sets, 0, wxEXPAND);

  // Single clicks are bound as well, though OnCommandEvent does nothing with them: handled without
  // Skip, they do not travel on to the parent windows.
  m_list->Bind(wxEVT_LISTBOX, &CFeatureMultiUVSet::OnCommandEvent, this);
  m_list->Bind(wxEVT_LISTBOX_DCLICK, &CFeatureMultiUVSet::OnCommandEvent, this);
  window->SetSizer(column);
  column->Fit(window);
  // The frame owns the panel's window: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  return window;
}

void CFeatureMultiUVSet::OnCommandEvent(wxCommandEvent& event) {
  // The list's events come here straight from the window: a double click
  // must not slip a set change between a script's commands, nor wait for a
  // long task with the GUI blocked.
  if (GetHostApp().IsBusy()) return;
  const bool doubleClick = event.GetEventType() == wxEVT_LISTBOX_DCLICK;
  if (!doubleClick && event.GetEventType() == wxEVT_LISTBOX) return;
  // A double click carries the list's own id, which matches no button, so it is translated to the
  // Set Current id before the switch.
  const int id = doubleClick ? TZRID_MULTI_UV_SET_SET_CURRENT_UI : event.GetId();
  GetHostApp().RunGuardedAction([this, id] {
    switch (id) {
      case TZRID_MULTI_UV_SET_SET_CURRENT_UI:
        SetCurrent();
        break;
      case TZRID_MULTI_UV_SET_CREATE_UI:
        AskNameAndRun("Create", "New UV Set's Name",
                      "Please enter the name of the created UV set (alpha numeric characters "
                      "only)");
        break;
      case TZRID_MULTI_UV_SET_DELETE_UI:
        Delete();
        break;
      case TZRID_MULTI_UV_SET_COPY_UI:
        Copy();
        break;
      case TZRID_MULTI_UV_SET_RENAME_UI:
        AskNameAndRun("Rename", "UV Set's New Name",
                      "Please enter the new name of the current UV set (alpha numeric characters "
                      "only)");
        break;
      default:
        break;
    }
  });
}

// Besides answering, this clears stale control pointers, so it must run before m_list or
// m_nameLabel is used. Testing the list covers both, since BuildUI creates them together.
bool CFeatureMultiUVSet::HasWindows() {
  // The window list forgets a destroyed window: its controls went with it.
  if (m_windows.empty()) {
    m_list = nullptr;
    m_nameLabel = nullptr;
  }
  return m_list != nullptr;
}

// On false the caller's string is left untouched. The conversion to UTF-8 reverses the one in
// OnDataChanged, so the result can be compared with the library's names.
bool CFeatureMultiUVSet::GetSelectedSet(std::string& name) {
  if (!HasWindows()) return false;
  const int selection = m_list->GetSelection();
  if (selection == wxNOT_FOUND) return false;
  name = m_list->GetString(static_cast<unsigned>(selection)).utf8_string();
  return true;
}

void CFeatureMultiUVSet::SetCurrent() {
  std::string name;
  if (!GetSelectedSet(name)) return;
  if (name == CurrentSetName()) {
    ShowError("This UV Set is already current");
    return;
  }
  RunUVSet("SetCurrent", name);
}

std::unique_ptr<wxTextEntryDialog> CFeatureMultiUVSet::MakeNameDialog(const wxString& title,
                                                                      const wxString& prompt) {
  // The dialog takes the message before the caption, the reverse of this method's argument order.
  auto dialog =
      std::make_unique<wxTextEntryDialog>(nullptr, prompt, title, "", wxOK | wxCANCEL | wxCENTRE);
  dialog->SetTextValidator(wxTextValidator(wxFILTER_ALPHANUMERIC));
  return dialog;
}

// Create and Rename need no selection in the list. Rename sends only the new name, because its
// target is the current set, whichever entry is selected. Cancelling ends silently, while an empty
// name gets a message.
void CFeatureMultiUVSet::AskNameAndRun(const char* mode, const wxString& title,
                                       const wxString& prompt) {
  const std::unique_ptr<wxTextEntryDialog> dialog = MakeNameDialog(title, prompt);
  if (dialog->ShowModal() != wxID_OK) return;
  const std::string name = dialog->GetValue().utf8_string();
  // The filter lets an empty field through; a set needs a name to be found
  // by.
  if (name.empty()) {
    ShowError("An UV Set name cannot be empty.");
    return;
  }
  RunUVSet(mode, name);
}

void CFeatureMultiUVSet::Delete() {
  std::string name;
  if (!GetSelectedSet(name)) return;
  // The count is tested first because a lone set is normally also the current one, and the other
  // message would then ask for a switch to a set that does not exist. With sets A (current) and B,
  // selecting A is refused and selecting B runs the command.
  if (UVSets().Size() <= 1) {
    ShowError("Cannot delete the last UV Set.");
  } else if (name == CurrentSetName()) {
    ShowError(
        "It is not possible to delete the current UV Set. Please switch to another set "
        "before");
  } else {
    RunUVSet("Delete", name);
  }
}

// The selected set is the source and the current set the destination, so selecting the current set
// would copy it onto itself.
void CFeatureMultiUVSet::Copy() {
  std::string name;
  if (!GetSelectedSet(name)) return;
  if (UVSets().Size() <= 1) {
    ShowError("There is only one UV Set. Please create another UV Set before.");
  } else if (name == CurrentSetName()) {
    ShowError("Cannot copy the UV Set on itself. Please select another UV Set.");
  } else {
    RunUVSet("Copy", name);
  }
}

// The change record goes to the base class only; the title, label and list are rebuilt in full at
// each call, whatever changed.
void CFeatureMultiUVSet::OnDataChanged(NTZR::CRef changes) {
  CFeature::OnDataChanged(changes);
  if (!HasWindows()) return;
  const wxString current = wxString::FromUTF8(CurrentSetName());
  if (auto* holder = dynamic_cast<CTZRPanel*>(m_windows.front()->GetParent())) {
    // A document without UV sets has no name to show.
    holder->SetTitle(current.empty() ? wxString("UV Channel") : "UV Channel (" + current + ")");
  }
  // Scaling starts from the parent's font, not the label's own: otherwise each refresh would
  // enlarge it again, by 1.2, then 1.44, and so on.
  m_nameLabel->SetFont(m_nameLabel->GetParent()->GetFont().Scaled(kNameFontScale).Bold().Italic());
  m_nameLabel->SetLabel(current);

  wxArrayString names;
  const NTZR::CTable& sets = UVSets();
  for (auto it = sets.begin(); it != sets.end(); ++it) names.Add(wxString::FromUTF8(it.Key()));
  // The entries are replaced in one go, which also drops the selection, so Set Current, Copy and
  // Delete do nothing until an entry is chosen again.
  m_list->Set(names);
}
