// Result handling: what the application makes of each worker result, and the
// refresh of its own widgets. GUI thread only.
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "engine/ntaskresult.h"
#include "feature/CEditMode.h"
#include "feature/CTZRPanel.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CFrame.h"

namespace {

using NTZR::CRef;

// Follows the record's "Msg" text directly, so it opens with its own line break. Only the
// "Warning" record gets the tails: OnDataChanged() passes empty ones for "Error", where the claim
// that the topology was corrected is left out.
const char* const kTopo3DWarningTail =
    "\nThe problematic vertices are colorized in orange in the viewports (the list is not "
    "exhaustive).\nAs the 3D polygon topology has been corrected inside Tessora, you can safely "
    "work on your model.\nRemark: The correction applied on the 3D polygon topology will not be "
    "exported, the vertexes indexes will not change so that you will not loose compatibility "
    "inside your 3D application's data.";
const char* const kTopoUVWarningTail =
    "\nThe problematic vertices are colorized in orange in the viewports (the list is not "
    "exhaustive).\nAs the UV polygon topology has been corrected, you can safely work on your "
    "model.\nRemark: The 3D polygon topology remains unchanged, there will be no renumbering so "
    "that you will not loose compatibility inside your 3D application's data.";

// The text of a string entry of the result tree.
std::string TextOf(const NTZR::CVal& tree, const char* key) { return tree.GetStringByPath(key); }

// The topology details of a task's warning or error record ("Warning" or
// "Error"), with the tails the warnings add.
std::string CollectTopologyText(const NTZR::CVal& output, const std::string& record,
                                const char* tail3D, const char* tailUV) {
  // Stays empty when the record has neither entry, which the callers take as nothing to log. With
  // both entries the 3D part comes first and the UV part is appended to the same text.
  std::string text;
  if (output.Exists(record + ".Topo3D")) {
    text += "in 3D polygons : \n" + output.GetStringByPath(record + ".Topo3D.Msg") + tail3D;
  }
  if (output.Exists(record + ".TopoUV")) {
    text += "in UV polygons : \n" + output.GetStringByPath(record + ".TopoUV.Msg") + tailUV;
  }
  return text;
}

}  // namespace

// The title and the undo and redo labels are refreshed whatever the argument holds, null included.
// After that each key is tested on its own, not as alternatives, so one result can log an error,
// show a box and frame a viewport in the same call.
void CApp::OnDataChanged(NTZR::CRef changes) {
  if (m_frame != nullptr) m_frame->UpdateTitle();
  // While this flag is set the labels keep their old text; UpdateWidgets() holds back the recent
  // file labels in the same way.
  if (!m_textEntryFocus) {
    // The hotkey column of these two items stays the toolbar's.
    SetMenuLabel(TZRID_UNDO_UI,
                 wxString::FromUTF8("Undo " + GetLib().GetUndoTaskName()) + "\tCtrl-Z");
    SetMenuLabel(TZRID_REDO_UI,
                 wxString::FromUTF8("Redo " + GetLib().GetRedoTaskName()) + "\tCtrl-Shift-Z");
  }
  // Must come before the dereference below: a null reference has no tree, and a value that is not
  // a table has no keys to look up.
  if (!changes || !changes->IsTable()) return;
  const NTZR::CVal& tree = *changes;
  if (tree.Exists("LibOutput")) {
    const CRef& output = tree.Get("LibOutput");
    // Warning and error are independent here too: an output with both logs the warning first, and
    // each message is followed by its topology details as a separate entry of the same severity.
    if (NTZR::NTaskResult::HasWarning(output)) {
      LogWarning("WARNING: " + NTZR::NTaskResult::GetWarningMsg(output));
      const std::string topology =
          CollectTopologyText(*output, "Warning", kTopo3DWarningTail, kTopoUVWarningTail);
      if (!topology.empty()) LogWarning(topology);
    }
    if (NTZR::NTaskResult::HasError(output)) {
      LogError("ERROR: " + NTZR::NTaskResult::GetErrorMsg(output));
      const std::string topology = CollectTopologyText(*output, "Error", "", "");
      if (!topology.empty()) LogError(topology);
    }
  }
  if (tree.Exists("Error")) {
    LogError("ERROR: " + TextOf(tree, "Error"));
    // With an "ErrorBox" beside it the user already gets a message box, so the log window is
    // opened only for an error that would otherwise just be logged.
    if (!tree.Exists("ErrorBox")) ShowScriptLogWindow();
  }
  if (tree.Exists("ErrorBox")) {
    ShowMessage(wxString::FromUTF8(TextOf(tree, "ErrorBox")), "Tessora Error", wxOK | wxICON_ERROR);
  }
  if (tree.Exists("Warning")) LogWarning("WARNING: " + TextOf(tree, "Warning"));
  if (tree.Exists("WarningBox")) {
    ShowMessage(wxString::FromUTF8(TextOf(tree, "WarningBox")), "Tessora Warning",
                wxOK | wxICON_WARNING);
  }
  if (tree.Exists("Debug")) LogDebug(TextOf(tree, "Debug"));
  if (tree.Exists("DebugBox")) {
    ShowMessage(wxString::FromUTF8(TextOf(tree, "DebugBox")), "Tessora Debug",
                wxOK | wxICON_INFORMATION);
  }
  if (tree.Exists("Info")) LogInfo(TextOf(tree, "Info"));
  if (tree.Exists("InfoBox")) {
    ShowMessage(wxString::FromUTF8(TextOf(tree, "InfoBox")), "Tessora Information",
                wxOK | wxICON_INFORMATION);
  }
  if (tree.Exists("InfoNNL")) LogInfo(TextOf(tree, "InfoNNL"));
  // Changes the live preferences alone; the path reaches the preferences file when SavePrefs()
  // next writes them.
  if (tree.Exists("ObjFilePath")) {
    GetPrefs().GetStringRefByPath("LastLoadedFile") = TextOf(tree, "ObjFilePath");
  }
  // Looks for its box keys at the top level of the tree, not inside "LibOutput".
  FrameResultBoxes(tree);
}

std::string CApp::GetStatusHelpText() {
  const CEditMode& mode = GetEditMode();
  std::string element = CEditMode::GetElementModeName(mode.GetElementMode());
  // The test keeps index 0 off an empty name, which then gives "(s)" at the end of the text.
  if (!element.empty()) element[0] = static_cast<char>(std::toupper(element[0]));
  return "Help " + CEditMode::GetToolModeName(mode.GetToolMode()) + " (" + element + "s)";
}

void CApp::UpdateWidgets() {
  // OnInit() creates the frame before BuildUI() fills it, so a frame without a help panel has to
  // be allowed for.
  if (m_frame != nullptr && m_frame->GetHelpPanel() != nullptr) {
    m_frame->GetHelpPanel()->SetTitle(wxString::FromUTF8(GetStatusHelpText()));
  }
  if (!m_textEntryFocus) UpdateRecentFileLabels();
  m_mouseBindings.FollowPreferences(GetPrefs());
  if (m_frame != nullptr) {
    m_frame->ApplyBarLayout();
    m_frame->ApplyEditBarLayout();
    // Comes last so that one pass arranges the frame with both bar layouts already applied.
    m_frame->Layout();
  }
}
