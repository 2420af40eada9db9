// The application's command handler: the end of every command event's road
// up the feature tree. GUI thread only.
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "engine/editingparams.h"
#include "engine/ioparams.h"
#include "engine/packparams.h"
#include "feature/CEditMode.h"
#include "feature/FeatureIds.h"
#include "io/fbxexport.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/ctopoerror.h"
#include "shell/BuildInfo.h"
#include "shell/CApp.h"
#include "shell/CAppHelpPage.h"
#include "shell/CAppPrefs.h"
#include "shell/CAppVars.h"
#include "shell/CFrame.h"
#include "shell/CLibWorker.h"
#include "shell/LogEvents.h"
#include "shell/NAppTools.h"
#include "value/cmatrix3.h"
#include "value/csymplane.h"
#include "value/primtypes.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

// Formats of motion capture and the old 3ds format: neither meshes to
// unwrap nor files to write UVs into.
const std::set<std::string>& GetLeftOutExtensions() {
  static const std::set<std::string> leftOut = {"bvh", "htr", "trc", "asf", "amc",
                                                "c3d", "aoa", "mcd", "3ds"};
  return leftOut;
}

std::string ToLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string ToUtf8(const wxString& text) { return std::string(text.utf8_str()); }

// The declarations of a parameter class that carry a default.
template <class TParams>
CRef NewDefaultParameters() {
  return CRef(new TParams(CVal::FLAG_ADD_DEFAULT));
}

// A colour's channels moved towards white: c becomes 255 - (255 - c) x keep.
wxColour Lighten(const wxColour& colour, double keep) {
  const auto channel = [keep](unsigned char c) {
    return static_cast<unsigned char>(255 - (255 - c) * keep);
  };
  return wxColour(channel(colour.Red()), channel(colour.Green()), channel(colour.Blue()));
}

// Every kind but the echo is written as Lua comment lines.
wxString AsCommentLines(wxString text) {
  text.Replace("\n", "\n-- ");
  return "-- " + text + "\n";
}

// The file selectors' entry of our own OBJ reader and writer, which the
// scene-format lists do not hold; first, so it is the one shown first.
const char* const kObjFilter = "OBJ files (*.obj)|*.obj";

// Entries "description|patterns" joined into one wildcard; empty ones are
// left out, so a missing list never leaves an entry without its pattern.
wxString JoinFilters(std::initializer_list<std::string> filters) {
  wxString wildcard;
  for (const std::string& filter : filters) {
    if (filter.empty()) continue;
    if (!wildcard.empty()) wildcard += "|";
    wildcard += wxString::FromUTF8(filter);
  }
  return wildcard;
}

wxString MakeLoadWildcard() {
  return JoinFilters(
      {kObjFilter, NTZR::GetReaderFilter(GetLeftOutExtensions(), true), "All files (*)|*"});
}

// The save selector's entries: OBJ, then the writer's formats in their
// order (entry i + 1 is writer format i).
wxString MakeSaveWildcard() {
  return JoinFilters({kObjFilter, NTZR::GetWriterFilter(GetLeftOutExtensions(), true)});
}

// A path Save can write again as it is: a file of the file system whose
// extension names a format we write.
bool IsWritableMeshPath(const std::string& path) {
  const std::string extension = AppTools::GetFileExtension(path);
  if (extension.empty() || !wxFileName(wxString::FromUTF8(path)).IsAbsolute()) return false;
  // The OBJ writer takes ".obj" and ".OBJ" only (a loaded "x.Obj" is saved
  // through Save As); the scene writers take any case.
  return extension == "obj" || extension == "OBJ" ||
         NTZR::GetWriterFormatIndex(GetLeftOutExtensions(), ToLower(extension)) >= 0;
}

// The web page of a Help menu item.
std::string GetWebPageAddress(int id) {
  switch (id) {
    case TZRID_GO_TO_FORUM_UI:
      return GetForumAddress();
    case TZRID_GO_TO_DOWNLOAD_UI:
      return GetDownloadAddress();
    case TZRID_OPEN_HOWTO_DIALOG_UI:
      return GetHowToVideosAddress();
    default:
      return GetTutorialVideosAddress();
  }
}

}  // namespace

void CApp::OnCommandEvent(wxCommandEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_CLOSE_WINDOW) return;
  if (type == EVT_LOG_ECHO || type == EVT_LOG_INFO || type == EVT_LOG_DEBUG ||
      type == EVT_LOG_WARNING || type == EVT_LOG_ERROR) {
    AppendLogLine(event);
    return;
  }
  const int id = event.GetId();
  // Two panels may register one command (the box-mode toggle 126 is the
  // island groups panel's and the packing properties panel's): both mean
  // the same, so the first found serves.
  const std::vector<CFeature*> features = FindFeatsRecursive(id);
  CFeature* feature = features.empty() ? nullptr : features.front();
  if (feature == nullptr) {
    LogInfo("\n OnCommandEvent() ERROR : Unrecognized feature ID");
    return;
  }
  if (IsBusy()) {
    // The stop command is how the user ends the running task: it cannot
    // wait until the worker is idle.
    if (id == TZRID_CMD_STOP && m_worker) m_worker->StopComputation();
    if (id != TZRID_EXIT) return;
  }
  // Every window and menu item of a feature sends its events to the
  // feature's own handler, which has written a bound value on the event's way
  // up: writing it here again would post a second set command.
  if (feature->m_setBinder) return;
  CVal value;
  switch (feature->m_type) {
    case TYPE_TOGGLE:
      value = CVal(event.GetInt() != 0);
      break;
    case TYPE_INTEGER:
      value = CVal(event.GetInt());
      break;
    case TYPE_STRING:
      value = CVal(ToUtf8(event.GetString()));
      break;
    default:
      break;
  }

  if (id >= TZRID_LOAD_FILE_SELECTOR_UI && id <= TZRID_LOAD_RECENT_7_UI) {
    LoadMesh(event);
  } else if (id == TZRID_SAVE_LOADED_NAME_UI || id == TZRID_SAVE_AS_UI ||
             id == TZRID_SAVE_INCREMENT_UI) {
    SaveMesh(id);
  } else if (id == TZRID_INFOS_UI) {
    ShowMeshInfo();
  } else if (id == TZRID_LOAD_TEXTURE_MAP_UI) {
    LoadUserTexture();
  } else if (id == TZRID_GO_TO_FORUM_UI || id == TZRID_GO_TO_DOWNLOAD_UI ||
             id == TZRID_OPEN_HOWTO_DIALOG_UI || id == TZRID_BASIC_TUTORIALS_UI) {
    OpenExternally(GetWebPageAddress(id));
  } else if (id == TZRID_RESET_TO_3D_UI) {
    Unflatten();
  } else if (id == TZRID_TOPO_REPPORT_UI) {
    ReportTopology();
  } else if (id >= TZRID_MOVE_RIGHT_UI && id <= TZRID_TILE_MOVE_DOWN_UI) {
    MoveSelectionByKey(id);
  } else if (id == TZRID_SYMMETRY_ENABLED_UI || id == TZRID_SYMMETRY_LOCAL_MODE_ENABLE_UI) {
    ToggleSymmetry(id, event.GetInt() != 0);
  } else if (id == TZRID_CMD_STOP) {
    if (m_worker) m_worker->StopComputation();
  } else if (id == TZRID_EXIT && m_frame != nullptr) {
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, m_frame->GetId());
    close.SetCanVeto(true);
    m_frame->ConfirmQuit(close);
  } else if (id == TZRID_SHOW_EULA_UI && m_frame != nullptr) {
    m_frame->ShowEula();
  } else if (id == TZRID_ABOUT_UI && m_frame != nullptr) {
    m_frame->ShowAbout();
  } else if (id == TZRID_COMMAND_HELP_UI) {
    CAppHelpPage::Write(*this);
  } else {
    ExecuteCommand(id, value, true, 0, false);
  }
}

// ---- Log lines -------------------------------------------------------------------

void CApp::AppendLogLine(const wxCommandEvent& event) {
  if (m_logText == nullptr) return;
  const wxEventType type = event.GetEventType();
  const wxColour background = m_logText->GetBackgroundColour();
  wxColour colour;
  wxString text = event.GetString();
  if (type == EVT_LOG_ECHO) {
    colour = Lighten(background, 0.3);
  } else {
    text = AsCommentLines(text);
    if (type == EVT_LOG_INFO) {
      colour = Lighten(background, 0.6);
    } else if (type == EVT_LOG_DEBUG) {
      colour = wxColour(0, 100, 200);
    } else if (type == EVT_LOG_WARNING) {
      colour = wxColour(200, 100, 0);
    } else {
      colour = wxColour(255, 0, 0);
    }
  }
  m_logText->SetDefaultStyle(wxTextAttr(colour, background));
  m_logText->AppendText(text);
  m_logText->Refresh();
}

// ---- Load ------------------------------------------------------------------------

void CApp::LoadMesh(const wxCommandEvent& event) {
  if (m_frame != nullptr && !m_frame->ConfirmLoad()) return;
  const int id = event.GetId();
  const std::string path = AppTools::CleanUserPath(FindLoadPath(event));
  if (path.empty()) return;
  const bool recentEntry = id >= TZRID_LOAD_RECENT_0_UI && id <= TZRID_LOAD_RECENT_7_UI;
  if (recentEntry && !wxFileExists(wxString::FromUTF8(path))) {
    ShowMessage(wxString::FromUTF8("File not found: " + path), "Load UV failed.",
                wxOK | wxICON_ERROR);
    return;
  }
  AddRecentPath(path);

  bool withUVs = id != TZRID_LOAD_FILE_SELECTOR_UI && id != TZRID_RELOAD_UI;
  if (recentEntry) withUVs = !GetPrefs().GetBoolByPath("RecentListOpen3D");
  CRef parameters = NewDefaultParameters<NTZR::CTaskImportParams>();
  parameters->Add("File.Path", NTZR::NewVal(path));
  parameters->Add("File.ImportGroups", NTZR::NewVal(true));
  if (withUVs) {
    parameters->Add("File.XYZUVW", NTZR::NewVal(true));
    parameters->Add("File.UVWProps", NTZR::NewVal(true));
  } else {
    parameters->Add("File.XYZ", NTZR::NewVal(true));
    if (GetPrefs().GetBoolByPath("Load3D.RescaleUV")) {
      parameters->Add("NormalizeUVW", NTZR::NewVal(true));
    }
  }
  ExecuteCommand(TZRID_CMD_LOAD, *parameters, true, 0, false);
}

std::string CApp::FindLoadPath(const wxCommandEvent& event) {
  const int id = event.GetId();
  if (id == TZRID_LOAD_FILE_SELECTOR_UI || id == TZRID_LOAD_UV_FILE_SELECTOR_UI) {
    SFileQuestion question;
    question.title = "File Load";
    question.fileName = wxString::FromUTF8(GetPrefs().GetStringByPath("LastLoadedFile"));
    question.extension = "*.*";
    question.wildcard = MakeLoadWildcard();
    question.style = wxFD_OPEN;
    return AskFile(question) ? ToUtf8(question.path) : std::string();
  }
  if (id >= TZRID_LOAD_RECENT_0_UI && id <= TZRID_LOAD_RECENT_7_UI) {
    const std::vector<std::string> recent = GetPrefs().GetStringsByPath("RecentPaths");
    const std::size_t entry = static_cast<std::size_t>(id - TZRID_LOAD_RECENT_0_UI);
    return entry < recent.size() ? recent[entry] : std::string();
  }
  // A dropped file travels in the event: the last loaded file names the
  // document on disk until an import finishes.
  if (id == TZRID_LOAD_DRAG_N_DROP_UI) return ToUtf8(event.GetString());
  if (id == TZRID_RELOAD_UV_UI || id == TZRID_RELOAD_UI)
    return GetPrefs().GetStringByPath("LastLoadedFile");
  return ReadClipboardPath();
}

std::string CApp::ReadClipboardPath() {
  std::string path;
  if (wxTheClipboard->Open()) {
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) {
      wxTextDataObject text;
      if (wxTheClipboard->GetData(text)) path = AppTools::CleanUserPath(ToUtf8(text.GetText()));
    }
    if (path.empty()) {
      ShowMessage("You pressed Ctrl-V, but the Clipboard doesn't contains any file path to load.",
                  "Load UV failed.", wxOK | wxCENTRE);
    }
    wxTheClipboard->Close();
  }
  return path;
}

void CApp::AddRecentPath(const std::string& path) {
  GetPrefs().AddRecentPath(wxString::FromUTF8(path));
  UpdateRecentFileLabels();
}

void CApp::UpdateRecentFileLabels() {
  const std::vector<std::string> recent = GetPrefs().GetStringsByPath("RecentPaths");
  for (std::size_t i = 0; i < recent.size() && i <= TZRID_LOAD_RECENT_7_UI - TZRID_LOAD_RECENT_0_UI;
       ++i) {
    SetMenuLabel(TZRID_LOAD_RECENT_0_UI + static_cast<int>(i),
                 recent[i].empty() ? wxString("...") : wxString::FromUTF8(recent[i]));
  }
}

void CApp::SetMenuLabel(int id, const wxString& label) {
  wxMenuBar* menus = m_frame != nullptr ? m_frame->GetMenuBar() : nullptr;
  if (menus != nullptr && menus->FindItem(id) != nullptr) menus->SetLabel(id, label);
}

bool CApp::AskFile(SFileQuestion& question) {
  wxFileDialog dialog(nullptr, question.title, question.folder, question.fileName,
                      question.wildcard, question.style);
  dialog.SetFilterIndex(question.filterIndex);
  if (dialog.ShowModal() != wxID_OK) return false;
  question.path = dialog.GetPath();
  question.filterIndex = dialog.GetFilterIndex();
  return true;
}

// ---- Save ------------------------------------------------------------------------

void CApp::SaveMesh(int id) {
  NTZR::CTessora& lib = GetLib();
  if (lib.GetMesh().GetPolysNB() == 0) {
    ShowMessage("No mesh loaded. Please load a mesh.", "Nothing to save",
                wxOK | wxICON_INFORMATION);
    return;
  }
  const std::string lastLoaded = GetPrefs().GetStringByPath("LastLoadedFile");
  const std::string extension = AppTools::GetFileExtension(lastLoaded);
  if ((extension == "obj" || extension == "OBJ") && lib.GetTableByPath("UVSets").Size() > 1) {
    ShowMessage(
        "OBJ file format store only one UV set, and you currently have more than one. Only the "
        "current UVSet will be saved in that file. If you wish to save all UV Sets, consider "
        "using several OBJ files or use FBX file format.",
        "OBJ and UVSets", wxOK | wxICON_INFORMATION);
  }
  const std::string defaultPath =
      AppTools::MakeSavePath(lastLoaded, GetPrefs().GetStringByPath("FileSuffix"));

  std::string path;
  std::string formatDescriptor;
  // Without a file of ours to write again (a script import, an unknown
  // format), Save asks where as Save As does.
  if (id == TZRID_SAVE_AS_UI || !IsWritableMeshPath(lastLoaded)) {
    const wxFileName last(wxString::FromUTF8(lastLoaded));
    SFileQuestion question;
    question.title = "File Save As";
    question.folder = last.GetPath(wxPATH_GET_VOLUME);
    question.fileName = last.GetName();
    question.wildcard = MakeSaveWildcard();
    question.style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    // OBJ, and any format we do not write, shows the OBJ entry.
    question.filterIndex =
        1 + NTZR::GetWriterFormatIndex(GetLeftOutExtensions(), ToLower(extension));
    if (!AskFile(question)) return;
    path = AppTools::CleanUserPath(ToUtf8(question.path));
    const std::vector<std::string> formats = NTZR::GetWriterFormats(GetLeftOutExtensions());
    const int writer = question.filterIndex - 1;
    if (writer >= 0 && writer < static_cast<int>(formats.size()))
      formatDescriptor = formats[writer];
  } else if (id == TZRID_SAVE_INCREMENT_UI) {
    path = AppTools::MakeNewVersionPath(defaultPath, extension);
  } else {
    path = defaultPath;
  }
  AddRecentPath(path);

  CRef parameters = NewDefaultParameters<NTZR::CTaskExportParams>();
  const std::string fbxVersion = GetStringByPath("Prefs.File.FBX.Version");
  // The file written, not the one loaded: Save As may change the format.
  const std::string savedExtension = AppTools::GetFileExtension(path);
  if ((savedExtension == "FBX" || savedExtension == "fbx") && !fbxVersion.empty()) {
    parameters->Add("File.FBX.Compatibilty", NTZR::NewVal(fbxVersion));
  }
  parameters->Add("File.Path", NTZR::NewVal(path));
  parameters->Add("File.UVWProps", NTZR::NewVal(true));
  parameters->Add("__UpdateUIObjFileName", NTZR::NewVal(true));
  if (!formatDescriptor.empty()) {
    parameters->Add("File.FBX.FormatDescriptor", NTZR::NewVal(formatDescriptor));
  }
  if (!GetBoolByPath("Prefs.File.FBX.RecycleUVSets")) {
    parameters->Add("File.FBX.DontRecycleUVElements", NTZR::NewVal(true));
  }
  ExecuteCommand(TZRID_CMD_SAVE, *parameters, true, 0, false);
}

// ---- Other actions ---------------------------------------------------------------

void CApp::ShowMeshInfo() {
  const NTZR::CMultiMeshUV& mesh = GetLib().GetMesh();
  wxString text;
  text << "Islands " << static_cast<int>(mesh.GetIslandsNB()) << "\n"
       << "Polys " << static_cast<int>(mesh.GetPolysNB()) << "\n"
       << "Triangles " << static_cast<int>(mesh.GetTrisNB()) << "\n"
       << "Vertexes " << static_cast<int>(mesh.GetVertsNB()) << "\n";
  ShowMessage(text, "Mesh Infos", wxOK);
}

void CApp::LoadUserTexture() {
  SFileQuestion question;
  question.title = "Loading a texture file";
  question.fileName = " ";
  question.wildcard =
      "All files (*.*)|*.*|TIFF files (*.tiff)|*.tiff|PNG files (*.png)|*.png|JPG files "
      "(*.jpg)|*.jpg|TGA files (*.tga)|*.tga|BMP files (*.bmp)|*.bmp";
  question.style = wxFD_OPEN;
  if (!AskFile(question)) return;
  const std::string path = AppTools::CleanUserPath(ToUtf8(question.path));
  if (!path.empty()) ExecuteCommand(TZRID_CMD_LOAD_USER_TEXTURE, CVal(path), true, 0, false);
}

void CApp::Unflatten() {
  CRef parameters = NewDefaultParameters<NTZR::CTaskXYZToUVWParams>();
  parameters->Add("UseIslandSelection",
                  NTZR::NewVal(GetEditMode().IsElementMode(CEditMode::ELEMENT_ISLAND)));
  parameters->Add("Rescale", NTZR::NewVal(GetPrefs().GetBoolByPath("3Dize.Rescale")));
  ExecuteCommand(TZRID_CMD_RESET_TO_3D, *parameters, true, 0, false);
}

void CApp::ReportTopology() {
  ShowScriptLogWindow();
  NTZR::CMultiMeshUV& mesh = GetLib().GetMesh();
  LogInfo("Topo Repport ");
  LogInfo(mesh.GetTopoErrors().GetMsg() + "\n");
  LogInfo("Topo Repport End\n");
  LogInfo("Invariant Repport\n");
  LogInfo(mesh.CheckConsistency() + "\n");
  LogInfo("Invariant Repport End \n");
  std::ostringstream links;
  CheckTreeLinks(links, "");
  LogInfo(links.str());
}

void CApp::MoveSelectionByKey(int id) {
  // The UV tile is the root group's layout box until a tile panel offers
  // its own.
  const NTZR::CVector3 tile =
      GetLib().GetMesh().GetBox3dByPath("RootGroup.TopoStable.Box").GetSize();
  const double subdivU = GetPrefs().GetDoubleByPath("Grid.SubdivU");
  const double subdivV = GetPrefs().GetDoubleByPath("Grid.SubdivV");
  const int group = (id - TZRID_MOVE_RIGHT_UI) / 4;
  const int direction = (id - TZRID_MOVE_RIGHT_UI) % 4;
  double stepU = tile.x;
  double stepV = tile.y;
  if (group == 0) {
    stepU /= subdivU;
    stepV /= subdivV;
  } else if (group == 1) {
    stepU /= subdivU * subdivU;
    stepV /= subdivV * subdivV;
  }
  // Right, left, up, down.
  const double moveU[] = {stepU, -stepU, 0.0, 0.0};
  const double moveV[] = {0.0, 0.0, stepV, -stepV};
  NTZR::CMatrix3 translation;
  translation.SetIdentity();
  translation(0, 2) = moveU[direction];
  translation(1, 2) = moveV[direction];

  CRef parameters = NewDefaultParameters<NTZR::CTaskMoveParams>();
  parameters->Add("PrimType", NTZR::NewVal(NTZR::PrimTypeName(GetEditMode().GetPrimType())));
  parameters->Add("Mode", NTZR::NewVal(std::string("Transform")));
  parameters->Add("Transform", NTZR::NewVal(translation));
  ExecuteCommand(TZRID_CMD_MOVE, *parameters, true, 0, false);
}

void CApp::ToggleSymmetry(int id, bool on) {
  NTZR::CSymPlane plane(
      dynamic_cast<const NTZR::CSymPlane&>(*GetLib().GetMesh().GetNode("SymPlane")));
  plane.GetBoolRefByPath(id == TZRID_SYMMETRY_ENABLED_UI ? "Enabled" : "LocalMode") = on;
  ExecuteCommand(TZRID_CMD_SYMMETRY_SET, plane, true, 0, false);
}

bool CApp::HasSelection() {
  const NTZR::PRIMTYPES kind = GetEditMode().GetPrimType();
  std::vector<std::uint32_t> ids;
  GetLib().GetMesh().GetPrimIDs(ids, kind, kind == NTZR::PRIMTYPE_ISLAND, true, true);
  return !ids.empty();
}

const CEditMode& CApp::GetEditMode() {
  return dynamic_cast<const CEditMode&>(*GetVars().GetNode("EditMode"));
}

CEditMode& CApp::GetEditModeRef() {
  return dynamic_cast<CEditMode&>(*GetVarsRef().GetNodeForWrite("EditMode"));
}

void CApp::RequestQuit() {
  // Queued even from the GUI thread: a script asks from inside its run.
  CallAfter([this] {
    wxCommandEvent exit(wxEVT_BUTTON, TZRID_EXIT);
    OnCommandEvent(exit);
  });
}
