/*
 * Builds a tool window that holds a Lua editor, a command log and a remote-control row, and
 * carries out what its buttons and menus ask for. The constructor registers the commands, builds
 * the window from them and then loads the autosaved script. Clicks and menu choices meet in
 * OnCommandEvent, which edits the text, moves it to or from disk, or hands it to the application
 * to run. The widget pointers are filled by BuildUI and nulled together by ForgetWindows when the
 * frame goes first, so a null m_window stands for all of them. Autosave, Open and Save share one
 * reader and one writer, and so one encoding.
 */
#include "shell/CFeatureScriptLog.h"

#include <filesystem>

#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "feature/CBinder.h"
#include "feature/CTZRCtrlText.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "io/atomicfilewriter.h"
#include "platform/fileservice.h"
#include "shell/CApp.h"
#include "shell/CCommandWatcher.h"
#include "shell/CFrame.h"
#include "shell/ScreenFit.h"
#include "value/cex.h"

namespace {

using NTZR::CRef;

constexpr int kLogTextId = 334;
// The menu ids share the switch in OnCommandEvent with the TZRID_ button ids, so a new value must
// differ from those as well.
constexpr int kOpenMenu = 338;
constexpr int kAutoSaveMenu = 339;
constexpr int kSaveMenu = 340;
constexpr int kSaveAsMenu = 341;
constexpr int kReferenceMenu = 342;

constexpr int kBoxBorder = 5;
constexpr int kRowItemBorder = 2;
// Serves the window, the editor and the log alike. The window's final size still comes from its
// content, because BuildUI ends by fitting it to the sizer.
const wxSize kInitialSize(640, 250);

const char* const kScriptWildcard =
    "LUA files (*.lua)|*.lua|TXT files (*.txt)|*.txt|All files (*.*)|*.*";

CRef NewPathBinder(const char* path) { return CRef(new CBinder(path, NTZR::CVal())); }

std::string ToUtf8(const wxString& text) { return std::string(text.utf8_str()); }

std::filesystem::path ToFileSystemPath(const wxString& path) {
  return std::filesystem::path(path.utf8_string());
}

// Script files are UTF-8; older ones in a single-byte code page still load
// rather than coming up empty.
wxString DecodeScriptText(const std::string& bytes) {
  // FromUTF8 gives an empty string for malformed input, which is how the fallback is chosen. The
  // bytes "caf\xE9" are not UTF-8, so they come back empty and are read again below as "café"; an
  // empty file is also empty here but is told apart by bytes.empty().
  const wxString text = wxString::FromUTF8(bytes);
  if (!text.empty() || bytes.empty()) return text;
  return wxString::From8BitData(bytes.data(), bytes.size());
}

// A row of text buttons of equal width.
wxBoxSizer* NewButtonRow(CFeature& panel, wxWindow* parent,
                         std::initializer_list<std::pair<int, const char*>> buttons) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (const auto& [id, label] : buttons) {
    row->Add(panel.NewButton(parent, id, label), 1, wxEXPAND | wxALL, 0);
  }
  return row;
}

}  // namespace

// Registration comes before BuildUI, which creates its buttons and the path field from these same
// ids.
CFeatureScriptLog::CFeatureScriptLog(CApp& app, wxWindow* parent, int id) : m_app(app) {
  m_longName = "Script and Log";
  m_help = m_longName;
  AddButton(TZRID_SCRIPT_CLEAR_UI, "TZRID_SCRIPT_CLEAR_UI", "Clear Script", "", "Clear the script",
            -1, -1);
  AddButton(TZRID_SCRIPT_EXECUTE_UI, "TZRID_SCRIPT_EXECUTE_UI", "Execute Script", "",
            "Execute current script", -1, -1);
  AddButton(TZRID_SCRIPT_EXECUTE_SELECTED_UI, "TZRID_SCRIPT_EXECUTE_SELECTED_UI",
            "Execute Selected Script", "", "Execute the selected part of the script", -1, -1);
  AddButton(TZRID_LOG_CLEAR_UI, "TZRID_LOG_CLEAR_UI", "Clear Log", "", "Clear log text", -1, -1);
  AddButton(TZRID_LOG_REEXECUTE_SELECTED_UI, "TZRID_LOG_REEXECUTE_SELECTED_UI",
            "Reexecute Selected Log Text", "", "Reexecute the selected part of the log", -1, -1);
  // Bound to the setting that BrowseRemoteControlFile writes, so typing a path and browsing for
  // one change the same value.
  AddString(TZRID_REMOTE_CONTROL_FILE_PATH_UI, "TZRID_REMOTE_CONTROL_FILE_PATH_UI",
            NewPathBinder(CCommandWatcher::kFilePathSetting), "Remote Control File Path",
            "Path of the Lua script file that Tessora watches and runs (remote control by file)");
  AddButton(TZRID_REMOTE_CONTROL_EXECUTE_UI, "TZRID_REMOTE_CONTROL_EXECUTE_UI", "Execute Now", "",
            "Run the remote control file now, as soon as Tessora is idle", -1, -1);
  AddButton(TZRID_REMOTE_CONTROL_BROWSE_FILE_PATH_UI, "TZRID_REMOTE_CONTROL_BROWSE_FILE_PATH_UI",
            "Browse Remote Control File", "", "Remote Control File Path", -1, -1);
  AddBoundToggle(
      TZRID_REMOTE_CONTROL_MONITORING_ENABLE_UI, "TZRID_REMOTE_CONTROL_MONITORING_ENABLE_UI",
      NewPathBinder(CCommandWatcher::kMonitoringSetting), "Remote Control File Enabled", "",
      "Activate the remote control by file. When enabled, Tessora will execute the "
      "macro command file each time the date of the file change.",
      -1, -1);
  // A virtual call inside a constructor resolves to this class's own BuildUI, not to an override
  // in a derived class.
  if (parent != nullptr) BuildUI(parent, id, 3, kInitialSize, "Script and Log Window");
  // The result is ignored: with no autosave file yet, or no window and so no editor, the panel
  // simply starts without a script.
  ReadScriptFile(wxString::FromUTF8(GetAutoSavePath()));
  // The autosave file is not the user's document: with no path set, the first Save asks for a name
  // instead of writing back to it.
  m_scriptPath.clear();
}

CFeatureScriptLog::~CFeatureScriptLog() {
  // The frame may outlive the panel (a test's frame): it must not call back.
  if (m_window == nullptr) return;
  // Reached while the window still exists, since ForgetWindows nulls m_window otherwise. These
  // calls mirror the Bind calls in BuildUI; a handler added there must be removed here too, or the
  // surviving frame would call a deleted object.
  m_window->Unbind(wxEVT_CLOSE_WINDOW, &CFeatureScriptLog::OnClose, this);
  m_window->Unbind(wxEVT_MENU, &CFeatureScriptLog::OnCommandEvent, this);
  m_window->Unbind(wxEVT_DESTROY, &CFeatureScriptLog::OnFrameDestroyed, this);
  m_logText->Unbind(wxEVT_TEXT_URL, &CFeatureScriptLog::OnTextUrl, this);
  m_app.SetLogTextCtrl(nullptr);
}

wxWindow* CFeatureScriptLog::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                     const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  m_window = window;

  auto* file = new wxMenu;
  // wxWidgets turns the part of a label after the tab into the keyboard shortcut.
  file->Append(kOpenMenu, "Open\tCtrl-O", "Load script file");
  file->AppendSeparator();
  file->Append(kSaveMenu, "Save\tCtrl-S", "Save script file");
  file->Append(kSaveAsMenu, "Save As...", "Save new script file");
  file->AppendSeparator();
  // The item itself holds the auto-save state: the toolkit flips the check mark, OnCommandEvent
  // has no case for the id, and IsAutoSaveOn reads the mark when it is needed.
  m_autoSaveItem = file->AppendCheckItem(kAutoSaveMenu, "Auto Save",
                                         "Enable/disable auto-save when closing tessorA");
  auto* help = new wxMenu;
  help->Append(kReferenceMenu, "Command Reference...",
               "Open a window containing help for each scripting commands");
  auto* menus = new wxMenuBar;
  menus->Append(file, "File");
  menus->Append(help, "Help");
  if (auto* frame = dynamic_cast<wxFrame*>(window)) frame->SetMenuBar(menus);
  m_autoSaveItem->Check(true);

  // Each box is the parent window of its controls as well as their layout, so the controls are
  // created with the box, not the frame, as parent.
  auto* script = new CTZRStaticBoxSizer(wxVERTICAL, window, "Lua Script", m_boxBorder, 0);
  m_editor = new wxStyledTextCtrl(script, wxID_ANY, wxDefaultPosition, kInitialSize, 0);
  // The default style first: clearing the styles copies it into every one.
  m_editor->StyleSetFont(wxSTC_STYLE_DEFAULT, wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
  m_editor->StyleClearAll();
  m_editor->SetMarginType(0, wxSTC_MARGIN_NUMBER);
  m_editor->SetMarginWidth(0, m_editor->TextWidth(wxSTC_STYLE_LINENUMBER, "_999999"));
  m_editor->SetLexer(wxSTC_LEX_LUA);
  // Colours must follow StyleClearAll, which would overwrite them with the default style. Token
  // kinds not named here keep that default look.
  m_editor->StyleSetForeground(wxSTC_LUA_DEFAULT, wxColour(0, 0, 0));
  for (int strings : {wxSTC_LUA_STRING, wxSTC_LUA_CHARACTER, wxSTC_LUA_LITERALSTRING}) {
    m_editor->StyleSetForeground(strings, wxColour(150, 0, 0));
  }
  m_editor->StyleSetForeground(wxSTC_LUA_NUMBER, wxColour(0, 150, 0));
  m_editor->StyleSetForeground(wxSTC_LUA_COMMENTLINE, wxColour(150, 150, 150));
  script->AddWindow(m_editor, 1, wxEXPAND | wxALL, 0);
  script->AddSizer(NewButtonRow(*this, script,
                                {{TZRID_SCRIPT_EXECUTE_UI, "Execute"},
                                 {TZRID_SCRIPT_EXECUTE_SELECTED_UI, "Execute Selected"},
                                 {TZRID_SCRIPT_CLEAR_UI, "Clear"}}),
                   0, wxEXPAND | wxALL, 0);

  auto* log = new CTZRStaticBoxSizer(wxVERTICAL, window, "Command Log", m_boxBorder, 0);
  // wxTE_AUTO_URL makes the control detect links and send the events OnTextUrl handles.
  // wxTE_NOHIDESEL keeps the selection visible when the focus moves to "Execute Selected", and
  // without wrapping each logged command stays on one line.
  m_logText = new wxTextCtrl(log, kLogTextId, "", wxDefaultPosition, kInitialSize,
                             wxTE_MULTILINE | wxTE_RICH2 | wxTE_AUTO_URL | wxTE_NOHIDESEL |
                                 wxHSCROLL | wxTE_DONTWRAP | wxBORDER_NONE,
                             wxDefaultValidator, "text");
  const wxFont teletype(wxFontInfo().Family(wxFONTFAMILY_TELETYPE));
  m_logText->SetFont(teletype);
  // SetFont alone covers the control; the default style carries the font to text appended later,
  // and the null colours leave its colours alone.
  m_logText->SetDefaultStyle(wxTextAttr(wxNullColour, wxNullColour, teletype));
  log->AddWindow(m_logText, 1, wxEXPAND | wxALL, 0);
  log->AddSizer(NewButtonRow(*this, log,
                             {{TZRID_LOG_REEXECUTE_SELECTED_UI, "Execute Selected"},
                              {TZRID_LOG_CLEAR_UI, "Clear"}}),
                0, wxEXPAND | wxALL, 0);

  auto* remote =
      new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Remote Control File Path", m_boxBorder, 0);
  remote->AddWindow(NewCtrlText(remote, TZRID_REMOTE_CONTROL_FILE_PATH_UI, " "), 1,
                    wxEXPAND | wxALL, kRowItemBorder);
  remote->AddWindow(NewButton(remote, TZRID_REMOTE_CONTROL_BROWSE_FILE_PATH_UI, "..."), 0,
                    wxEXPAND | wxALL, kRowItemBorder);
  remote->AddWindow(NewButton(remote, TZRID_REMOTE_CONTROL_EXECUTE_UI, "Execute Now"), 0,
                    wxEXPAND | wxALL, kRowItemBorder);
  remote->AddWindow(NewButton(remote, TZRID_REMOTE_CONTROL_MONITORING_ENABLE_UI, "Monitor"), 0,
                    wxEXPAND | wxALL, kRowItemBorder);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // Editor and log have equal proportions and share extra height evenly; the remote-control row
  // has proportion 0 and keeps its own height.
  sizer->Add(script, 1, wxEXPAND | wxALL, kBoxBorder);
  sizer->Add(log, 1, wxEXPAND | wxALL, kBoxBorder);
  sizer->Add(remote, 0, wxEXPAND | wxALL, kBoxBorder);

  window->Bind(wxEVT_MENU, &CFeatureScriptLog::OnCommandEvent, this);
  window->Bind(wxEVT_CLOSE_WINDOW, &CFeatureScriptLog::OnClose, this);
  window->Bind(wxEVT_DESTROY, &CFeatureScriptLog::OnFrameDestroyed, this);
  m_logText->Bind(wxEVT_TEXT_URL, &CFeatureScriptLog::OnTextUrl, this);
  // From here on the application holds this pointer, so both ways out, the destructor and
  // ForgetWindows, must take it back.
  m_app.SetLogTextCtrl(m_logText);

  window->SetSizer(sizer);
  sizer->SetSizeHints(window);
  // The remote-control row at its foot must be reachable on a small screen.
  if (auto* topLevel = dynamic_cast<wxTopLevelWindow*>(window)) FitOnScreen(*topLevel);
  return window;
}

void CFeatureScriptLog::OnFrameDestroyed(wxWindowDestroyEvent& event) {
  event.Skip();
  // Destroy events travel up from child windows, so the end of a button or of the editor arrives
  // here too; only the frame's own end counts.
  if (event.GetEventObject() == m_window) ForgetWindows();
}

// The controls and the menu item die with the frame, so nothing is deleted here. Afterwards the
// destructor skips its Unbind calls, commands are ignored, and reading or writing a script reports
// false.
void CFeatureScriptLog::ForgetWindows() {
  m_app.SetLogTextCtrl(nullptr);
  m_window = nullptr;
  m_logText = nullptr;
  m_editor = nullptr;
  m_autoSaveItem = nullptr;
}

// Consulted when the window closes; the two Execute commands of the editor save whatever this
// says.
bool CFeatureScriptLog::IsAutoSaveOn() const {
  return m_autoSaveItem != nullptr && m_autoSaveItem->IsChecked();
}

// ---- Commands --------------------------------------------------------------------

void CFeatureScriptLog::OnCommandEvent(wxCommandEvent& event) {
  if (m_window == nullptr) return;
  switch (event.GetId()) {
    case TZRID_SCRIPT_CLEAR_UI:
      // With a selection only that part goes; with just a caret, where start equals end, the whole
      // script is cleared.
      if (m_editor->GetSelectionStart() != m_editor->GetSelectionEnd()) {
        m_editor->ReplaceSelection("");
      } else {
        m_editor->ClearAll();
      }
      break;
    case TZRID_SCRIPT_EXECUTE_UI: {
      // Saved before the busy test, so the text reaches disk even when the run is then dropped. A
      // dropped run is not queued for later.
      AutoSave();
      const std::string script = GetScriptText();
      if (!m_app.IsBusy()) RunScriptText(script);
      break;
    }
    case TZRID_SCRIPT_EXECUTE_SELECTED_UI:
      AutoSave();
      // The autosave above stores the whole editor text, although just the selection runs.
      if (!m_app.IsBusy()) RunScriptText(ToUtf8(m_editor->GetSelectedText()));
      break;
    case kOpenMenu: {
      wxString path;
      OpenScript(path);
      // Also a file that could not be read: the next Save writes there.
      if (!path.empty()) m_scriptPath = path;
      break;
    }
    case kSaveMenu:
      if (!m_scriptPath.empty()) {
        WriteScriptFile(m_scriptPath);
        break;
      }
      // No file is known yet, so Save turns into Save As.
      [[fallthrough]];
    case kSaveAsMenu: {
      wxString path;
      // The remembered path changes only after a successful write, so a cancelled or failed Save
      // As leaves Save aimed at the earlier file.
      if (SaveScriptAs(path)) m_scriptPath = path;
      break;
    }
    case kReferenceMenu:
      WriteScriptingReference();
      break;
    case TZRID_LOG_REEXECUTE_SELECTED_UI:
      // Runs text from the log, not the editor, so there is nothing to autosave first.
      if (!m_app.IsBusy()) RunScriptText(ToUtf8(m_logText->GetStringSelection()));
      break;
    case TZRID_LOG_CLEAR_UI:
      m_logText->Clear();
      break;
    case TZRID_REMOTE_CONTROL_BROWSE_FILE_PATH_UI:
      BrowseRemoteControlFile();
      break;
    case TZRID_REMOTE_CONTROL_EXECUTE_UI:
      RequestRemoteControlRun();
      break;
    default:
      break;
  }
}

// GetLineText drops the line ending, so "\r\n" becomes "\n": the text "a\r\nb" gives "a\nb\n". An
// empty editor still counts one line and gives "\n".
std::string CFeatureScriptLog::GetScriptText() const {
  std::string script;
  for (int line = 0; line < m_editor->GetLineCount(); ++line) {
    script += ToUtf8(m_editor->GetLineText(line));
    script += '\n';
  }
  return script;
}

void CFeatureScriptLog::SetApplicationValue(const std::string& path, const CRef& value) {
  m_app.ExecuteCommand(TZRID_CMD_SET, *MakeDataTreeChangeParam(path, value, false, false), true, 0,
                       false);
}

void CFeatureScriptLog::BrowseRemoteControlFile() {
  // The file is not required to exist, so a path can be chosen before another program first writes
  // the file there.
  const wxString path = m_app.ChooseFile("Select Monitored Remote Control File", "", " ",
                                         "All files (*.*)|*.*", wxFD_OPEN);
  if (path.empty()) return;
  SetApplicationValue(CCommandWatcher::kFilePathSetting, NTZR::NewVal(ToUtf8(path)));
}

void CFeatureScriptLog::WriteScriptingReference() {
  WriteHelpPage(
      m_app, std::string("TessoraRef.") + "htm",
      [this](const std::string&) {
        const CCommandRequest request = m_app.ExecuteCommand(
            TZRID_CMD_GENERATE_SCRIPTING_HELP, NTZR::CVal(NTZR::CVal::TYPE_NONE), true, 0, false);
        // A reference into the command's result, which is why the request is kept in a local until
        // the string has been copied out.
        const NTZR::CVal& page = *request.immediate;
        return page.GetType() == NTZR::CVal::TYPE_STRING ? page.GetString() : std::string();
      },
      "reference", "Scripting API Reference file error");
}

// ---- Window events ---------------------------------------------------------------

void CFeatureScriptLog::OnClose(wxCloseEvent&) {
  if (IsAutoSaveOn()) AutoSave();
  // Not passed on: the window is hidden by its preference, never destroyed.
  SetApplicationValue("Prefs.UI.Display.ScriptLog", NTZR::NewVal(false));
}

bool CFeatureScriptLog::IsWebAddress(const wxString& text) {
  const wxString lower = text.Lower();
  if (!lower.StartsWith("http://") && !lower.StartsWith("https://")) return false;
  for (const wxUniChar c : text) {
    // Rejects space, tab, line breaks and DEL. Characters above 0x7F pass, so addresses with
    // non-English letters are accepted.
    if (c.GetValue() <= 0x20 || c.GetValue() == 0x7F) return false;
  }
  return true;
}

void CFeatureScriptLog::OnTextUrl(wxTextUrlEvent& event) {
  event.Skip();
  // Link events also arrive for mouse movement and other buttons; reacting to the left release
  // alone opens a page once per click.
  if (!event.GetMouseEvent().LeftUp() || m_logText == nullptr) return;
  const wxString link = m_logText->GetRange(event.GetURLStart(), event.GetURLEnd());
  // The log holds script output and file names: only web pages are opened,
  // never a local file or another program's scheme.
  if (IsWebAddress(link)) m_app.OpenExternally(ToUtf8(link));
}

// ---- Files -----------------------------------------------------------------------

std::string CFeatureScriptLog::GetAutoSavePath() const {
  const std::string folder = m_app.GetUserDir();
  // The name is appended without a separator, so the folder must already end in one. An empty
  // result makes WriteScriptFile refuse, which turns AutoSave into a no-op.
  return folder.empty() ? std::string() : folder + "userScript.lua";
}

bool CFeatureScriptLog::ReadScriptFile(const wxString& path) {
  if (m_editor == nullptr) return false;
  // Opened without blocking: a pipe or device at the path is refused.
  NTZR::CReadOnlyFile file;
  if (!file.Open(ToFileSystemPath(path))) return false;
  std::string bytes(file.GetSize(), '\0');
  if (!file.ReadAt(bytes.data(), bytes.size(), 0)) return false;
  // The old text is dropped only after the file has been read in full; clearing earlier would lose
  // it on a failed read.
  m_editor->ClearAll();
  m_editor->AddText(DecodeScriptText(bytes));
  return true;
}

bool CFeatureScriptLog::WriteScriptFile(const wxString& path) {
  // An empty path comes from a cancelled save dialog or from an autosave without a settings
  // folder.
  if (m_editor == nullptr || path.empty()) return false;
  // A crash or a full disk mid-write keeps the previous script.
  NTZR::CAtomicFileWriter writer(ToFileSystemPath(path));
  // The chain stops at the first failure, and Commit, which replaces the old file, must stay last.
  return writer.Open() && writer.Write(GetScriptText()) && writer.Commit();
}

bool CFeatureScriptLog::OpenScript(wxString& path) {
  path = m_app.ChooseFile("Open Script file.", "", path, kScriptWildcard,
                          wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  // Callers tell the two failures apart by the path: empty means cancelled, non-empty with false
  // means the file could not be read.
  if (path.empty()) return false;
  return ReadScriptFile(path);
}

bool CFeatureScriptLog::SaveScriptAs(wxString& path) {
  path = m_app.ChooseFile("Saving Script file.", "", path, kScriptWildcard,
                          wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  path.Replace("\\", "/");
  return WriteScriptFile(path);
}

void CFeatureScriptLog::AutoSave() { WriteScriptFile(wxString::FromUTF8(GetAutoSavePath())); }

// ---- Scripts -----------------------------------------------------------------------

void CFeatureScriptLog::RunScriptText(const std::string& script) {
  try {
    // The script runs on its own thread, so errors raised after the start do not reach this catch.
    m_app.RunScript(script);
  } catch (const NTZR::CEx& failure) {
    m_app.LogError(failure.GetMessage());
  }
}

void CFeatureScriptLog::RequestRemoteControlRun() {
  // The watcher exists from the end of CFrame::BuildUI until the frame's destructor, and that
  // destructor also clears the application's frame pointer, so either may be null here.
  CFrame* frame = m_app.GetFrame();
  if (frame != nullptr && frame->GetCommandWatcher() != nullptr) {
    frame->GetCommandWatcher()->ForceRun();
  }
}
