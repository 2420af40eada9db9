/*
 * Gives the rest of the program its way to the application object: the single instance, the
 * settings folder, typed references into the value tree, and the dialogs, menus and icons asked
 * for through the host interface. Reads of "Vars" go through GetVars, which refreshes first, while
 * writers take GetVarsRef. Most window calls use m_frame, and the menu and resize calls do nothing
 * while it is null. The constructor does not set the instance pointer, but the destructor clears
 * it.
 */
#include "shell/CApp.h"

#include <cstdlib>
#include <utility>

#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/richmsgdlg.h>

#include "feature/CEditMode.h"
#include "feature/CLauncher.h"
#include "shell/CAppPrefs.h"
#include "shell/CAppVars.h"
#include "shell/CColourTheme.h"
#include "shell/CFrame.h"
#include "shell/CLibWorker.h"
#include "value/cex.h"

CApp* CApp::ms_instance = nullptr;

namespace {

// The environment variable's value; empty when unset.
std::string GetEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

CApp::CApp() = default;

CApp::~CApp() {
  // Both registrations are dropped only if they still point at this object, so destroying one
  // application leaves another's in place.
  if (ms_instance == this) ms_instance = nullptr;
  if (HasAppHost() && &GetAppHost() == this) SetAppHost(nullptr);
}

CAppHost::MouseGuard CApp::MakeMouseGuard(std::vector<unsigned> operations, bool matchWanted,
                                          bool buttonsFromPress,
                                          std::function<bool(int)> precondition) {
  if (matchWanted)
    return m_mouseBindings.MakeAnyGuard(std::move(operations), buttonsFromPress,
                                        std::move(precondition));
  return m_mouseBindings.MakeNoneGuard(std::move(operations), buttonsFromPress,
                                       std::move(precondition));
}

CApp& CApp::Instance() {
  if (ms_instance == nullptr) throw NTZR::CEx("CApp::Instance: the application has not started");
  return *ms_instance;
}

bool CApp::HasInstance() { return ms_instance != nullptr; }

std::string CApp::GetSettingsFolder() {
  std::string base = GetEnvironment("APPDATA");
  if (base.empty()) base = GetEnvironment("XDG_CONFIG_HOME");
  // An empty variable counts as unset. HOME is tested on its own so that an empty one does not
  // produce "/.config"; with HOME as "/home/user" the result is "/home/user/.config/Tessora/".
  if (base.empty()) {
    const std::string home = GetEnvironment("HOME");
    if (!home.empty()) base = home + "/.config";
  }
  if (base.empty()) {
    wxMessageBox(
        "Sorry, neither APPDATA, XDG_CONFIG_HOME nor HOME is set, Tessora cannot load "
        "preferences file",
        "Preferences file error", wxOK | wxICON_ERROR);
    return std::string();
  }
  // The base is not empty here, as back() requires. "/cfg" and "/cfg/" both end up as
  // "/cfg/Tessora/".
  if (base.back() != '/') base += '/';
  return base + "Tessora/";
}

// The cast is to a reference, so a root of another type throws std::bad_cast instead of yielding
// null. The other typed accessors work the same way.
NTZR::CTessora& CApp::GetLib() { return dynamic_cast<NTZR::CTessora&>(*GetNodeForWrite("Lib")); }

CAppPrefs& CApp::GetPrefs() { return dynamic_cast<CAppPrefs&>(*GetNodeForWrite("Prefs")); }

const CAppVars& CApp::GetVars() {
  Refresh();
  return dynamic_cast<const CAppVars&>(*GetNode("Vars"));
}

CAppVars& CApp::GetVarsRef() { return dynamic_cast<CAppVars&>(*GetNodeForWrite("Vars")); }

// Adds nothing when the node is absent, unlike RefEditModeBeginOperation, which creates it.
const CEditMode& CApp::GetEditModeBeginOperation() {
  return dynamic_cast<const CEditMode&>(*GetVars().GetNode("EditModeBeginOperation"));
}

// The node is made on the first call only; later calls return the one already stored, with its
// contents kept.
CEditMode& CApp::RefEditModeBeginOperation() {
  CAppVars& vars = GetVarsRef();
  if (!vars.Exists("EditModeBeginOperation")) {
    vars.Add("EditModeBeginOperation", NTZR::CRef(new CEditMode()));
  }
  return dynamic_cast<CEditMode&>(*vars.GetNodeForWrite("EditModeBeginOperation"));
}

void CApp::SetGizmoFrame(const NTZR::CBox2D& box, const NTZR::CVector2& center,
                         const NTZR::CVector2& size, double angle, int count) {
  m_gizmoBox = box;
  m_gizmoCenter = center;
  m_gizmoSize = size;
  m_gizmoAngle = angle;
  m_gizmoCount = count;
}

NTZR::CVector2 CApp::GetTransformCenter() {
  if (!GetEditMode().IsCenterMode(3)) return m_gizmoCenter;
  const CAppVars& vars = GetVars();
  // The path starts below "Vars", so it carries no "Vars." prefix.
  return {vars.GetDoubleByPath("Transform.UserCenterU"),
          vars.GetDoubleByPath("Transform.UserCenterV")};
}

void CApp::ShowMessage(const wxString& text, const wxString& title, long style) {
  wxMessageBox(text, title, style, m_frame);
}

int CApp::AskQuestion(const wxString& text, const wxString& title, long style) {
  return wxMessageBox(text, title, style, nullptr);
}

int CApp::AskOkCancel(const wxString& text, const wxString& title, const wxString& okLabel,
                      const wxString& cancelLabel, wxWindow* parent) {
  wxMessageDialog dialog(parent != nullptr ? parent : m_frame, text, title,
                         wxOK | wxCANCEL | wxCENTRE);
  dialog.SetOKCancelLabels(okLabel, cancelLabel);
  // ShowModal answers with wxID_ codes, while callers expect the wxOK and wxCANCEL of
  // wxMessageBox. Closing the dialog counts as cancel.
  return dialog.ShowModal() == wxID_OK ? wxOK : wxCANCEL;
}

int CApp::AskOkCancelWithCheckBox(const wxString& text, const wxString& title,
                                  const wxString& checkBoxLabel, bool& checked) {
  wxRichMessageDialog dialog(m_frame, text, title, wxOK | wxCANCEL | wxICON_INFORMATION | wxCENTRE);
  dialog.ShowCheckBox(checkBoxLabel, false);
  const int answer = dialog.ShowModal() == wxID_OK ? wxOK : wxCANCEL;
  checked = dialog.IsCheckBoxChecked();
  return answer;
}

int CApp::ChoosePopupMenuItem(wxWindow& window, wxMenu& menu) {
  return window.GetPopupMenuSelectionFromUser(menu);
}

wxString CApp::ChooseFile(const wxString& message, const wxString& defaultPath,
                          const wxString& defaultName, const wxString& wildcard, long style) {
  SFileQuestion question;
  question.title = message;
  question.folder = defaultPath;
  question.fileName = defaultName;
  question.wildcard = wildcard;
  question.style = style;
  // AskFile fills in the path only on success for this caller: a cancelled question gives the
  // empty text, whatever the structure holds.
  return AskFile(question) ? question.path : wxString();
}

void CApp::OpenExternally(const std::string& target) {
  // Said in a box: a help button that does nothing would look broken.
  const wxString text = wxString::FromUTF8(
      "No program could open " + target +
      " (a web browser is needed). The page stays there: open it in a browser yourself.");
  // Holds its own copy of the text because the callback may run after this method has returned.
  // The application object must still exist then.
  const auto tell = [this, text] { ShowMessage(text, "Open failed", wxOK | wxICON_WARNING); };
  // There are two ways to fail. A false return is logged and told at once; a failure reported
  // through the callback is queued with CallAfter, so the box opens from the event loop and not
  // inside the callback.
  if (!CLauncher::Open(target, [this, tell] { CallAfter(tell); })) {
    LogError("Could not start xdg-open for " + target);
    tell();
  }
}

void CApp::CheckMenuItem(int id, bool checked) {
  wxMenuBar* menus = m_frame != nullptr ? m_frame->GetMenuBar() : nullptr;
  // The item is looked up first because wxMenuBar::Check asserts on an id it does not have.
  // EnableMenuItem guards Enable for the same reason.
  if (menus != nullptr && menus->FindItem(id) != nullptr) menus->Check(id, checked);
}

void CApp::EnableMenuItem(int id, bool enabled) {
  wxMenuBar* menus = m_frame != nullptr ? m_frame->GetMenuBar() : nullptr;
  if (menus != nullptr && menus->FindItem(id) != nullptr) menus->Enable(id, enabled);
}

void CApp::PostFrameSizeEvent() {
  // The event is queued, so the frame lays itself out after the caller has finished.
  if (m_frame != nullptr) m_frame->PostSizeEvent();
}

int CApp::GetEditPrimType() {
  // Reads the current "EditMode" node, not the one kept in "EditModeBeginOperation".
  return static_cast<int>(
      dynamic_cast<const CEditMode&>(*GetVars().GetNode("EditMode")).GetPrimType());
}

wxBitmap CApp::GetIconBitmap(int row, int column, bool greyed, bool hueShift, bool small) {
  return m_iconAtlas.GetIconBitmap(row, column, greyed, hueShift, small);
}

void CApp::ApplyColourTheme(wxWindow* window) {
  bool customiserShown = false;
  // Windows can be themed before the application has started; the customiser then counts as
  // hidden. Exists is asked before the value is read because the node may be absent, and the path
  // begins with "Vars" since the search starts at the application, the root of the tree.
  if (HasInstance()) {
    const NTZR::CVal& app = Instance();
    const char* shown = "Vars.UI.Display.DialogKeyboardMouseCustomizerShown";
    customiserShown = app.Exists(shown) && app.GetBoolByPath(shown);
  }
  CColourTheme::Apply(window, customiserShown);
}
