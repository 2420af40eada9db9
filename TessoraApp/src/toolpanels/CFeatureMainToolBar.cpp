/*
 * Registers the file and edit commands, hosts the colour-map panel as a child feature and carries
 * out a few commands itself. OnCommandEvent splits the ids three ways: stop goes directly to the
 * worker, four commands run here behind the busy check, and the rest pass to the base class.
 * Copying the path and opening the folder both start from the last loaded file in the preferences.
 * Many registered commands get no button in BuildUI, which places only stop, the progress bar, the
 * colour-map panel and two buttons of the application.
 */
#include "toolpanels/CFeatureMainToolBar.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filename.h>
#include <wx/sizer.h>

#include "feature/CProgressBar.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "toolpanels/CFeatureMainColorMap.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CLibWorker.h"
#include "panellogic/PanelBinders.h"
#include "panellogic/PanelButtons.h"

namespace {

// The application's own commands that open the maker's pages.

constexpr int kProgressBarWidth = 230;
constexpr int kProgressBarBorder = 8;
constexpr int kSpacer = 4;

// Read at each use, so both helpers see the file that is current at the time of the click.
std::string LastLoadedFile() { return GetHostApp().GetPrefs().GetStringByPath("LastLoadedFile"); }

}  // namespace

CFeatureMainToolBar::CFeatureMainToolBar() {
  m_longName = "Main Toolbar";
  m_help =
      "Loads and saves the mesh, opens the exporter, undoes and redoes, stops the running command "
      "and shows its progress.";

  AddPanelButtons(
      *this, {{TZRID_LOAD_FILE_SELECTOR_UI, "TZRID_LOAD_FILE_SELECTOR_UI", "Load...", "Ctrl-O",
               "Load a mesh file chosen in a file selector, without its UV coordinates.", 0, 0},
              {TZRID_LOAD_UV_FILE_SELECTOR_UI, "TZRID_LOAD_UV_FILE_SELECTOR_UI", "Load UV...",
               "Ctrl-Shift-O",
               "Load a mesh file chosen in a file selector, with its UV coordinates.", 5, 7},
              {TZRID_SAVE_LOADED_NAME_UI, "TZRID_SAVE_LOADED_NAME_UI", "Save", "Ctrl-S",
               "Save the mesh under the name of the loaded file.", 0, 1},
              {TZRID_SAVE_AS_UI, "TZRID_SAVE_AS_UI", "Save As...", "Ctrl-Shift-S",
               "Save the mesh under a new name.", 0, 2}});
  // A toggle on the shown flag, not a command of this panel: OnCommandEvent does not name its id
  // and leaves it to the base class.
  AddBoundToggle(TZRID_SHOW_EXPORTER_DIALOG_UI, "TZRID_SHOW_EXPORTER_DIALOG_UI",
                 NewPathBinder("Vars.UI.Display.DialogExporterShown"), "Export...", "Ctrl-N",
                 "Show or hide the exporter window.", 1, 9);
  // Undo, redo, copy, open folder and stop are named again in OnCommandEvent. A button added here
  // alone is passed on to the base handler.
  AddPanelButtons(
      *this,
      {{TZRID_COPY_FILE_PATH_INTO_CLIPBOARD_UI, "TZRID_COPY_FILE_PATH_INTO_CLIPBOARD_UI",
        "Copy File Path into Clipboard", "Ctrl-C",
        "Copy the path of the current file into the clipboard.", 10, 1},
       {TZRID_LOAD_UV_CLIPBOARD_FILE_UI, "TZRID_LOAD_UV_CLIPBOARD_FILE_UI", "Load Clipboard's File",
        "Ctrl-V", "Load the file whose path is in the clipboard.", 10, 2},
       {TZRID_OPEN_CONTAINING_FOLDER_UI, "TZRID_OPEN_CONTAINING_FOLDER_UI",
        "Open Containing Folder", "", "Open the folder of the current file in the file browser.",
        10, 3},
       {TZRID_UNDO_UI, "TZRID_UNDO_UI", "Undo", "Ctrl-Z", "Undo the last action.", 0, 8},
       {TZRID_REDO_UI, "TZRID_REDO_UI", "Redo", "Ctrl-Shift-Z", "Redo the last undone action.", 0,
        9},
       {TZRID_STOP_COMPUTATION_UI, "TZRID_STOP_COMPUTATION_UI", "Stop", "",
        "Stop the running computation. Some long task like packing can be stopped without "
        "loosing finalized iterations.",
        0, 7},
       {TZRID_RESET_TO_3D_UI, "TZRID_RESET_TO_3D_UI", "Unflatten", "Shift-R",
        "Reset the UVs to the 3D coordinates but keep the seams cut, on the selected islands, or "
        "on all islands when none is selected.",
        1, 1}});
  // No pointer to the child is kept; BuildUI finds it again by this id.
  AddComposite(TZRID_CUSTOM_COLOR_MAP_UI, "TZRID_CUSTOM_COLOR_MAP_UI", new CFeatureMainColorMap());
  AddBoundToggle(TZRID_SHOW_CUSTOM_COLOR_MAP_UI, "TZRID_SHOW_CUSTOM_COLOR_MAP_UI",
                 NewPathBinder("Prefs.UI.Display.ColorMap"), "Expand Color Map Panel", "",
                 "Expand the colour map panel.", -1, -1);
}

wxWindow* CFeatureMainToolBar::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                       const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* row = new wxBoxSizer(wxHORIZONTAL);

  auto* status = new CTZRStaticBoxSizer(wxHORIZONTAL, window, " ", m_boxBorder, 0);
  status->AddWindow(NewBitmapButton(status, TZRID_STOP_COMPUTATION_UI), 0, 0, 0);
  // Set anew by each BuildUI, so GetProgressBar gives the bar of the latest build. The bar is a
  // child of the status group and is destroyed with its parent window.
  m_progressBar =
      new CProgressBar(status, wxID_ANY, wxDefaultPosition, wxSize(kProgressBarWidth, -1));
  status->AddWindow(m_progressBar, 0, wxEXPAND | wxRIGHT, kProgressBarBorder);
  // Among the panel's windows the application's idle pass finds the bar.
  RecordWindow(m_progressBar);
  row->Add(status, 0, wxEXPAND);
  row->AddSpacer(kSpacer);

  // The child feature builds its own window inside this one. Its proportion of 1 gives it all the
  // width that the status and support groups leave.
  row->Add(GetFeatureToSet(TZRID_CUSTOM_COLOR_MAP_UI)
               ->BuildUI(window, TZRID_CUSTOM_COLOR_MAP_UI, 0, wxDefaultSize, ""),
           1, wxEXPAND);

  auto* support = new CTZRStaticBoxSizer(wxHORIZONTAL, window, "Support", m_boxBorder, 0);
  CApp& app = GetHostApp();
  // Built by the application, which holds these two commands; the panel itself registers neither.
  support->AddWindow(app.NewButton(support, TZRID_GO_TO_FORUM_UI, "Bugs | Requests"), 0, wxEXPAND,
                     0);
  support->AddSpacer(m_itemBorder);
  support->AddWindow(app.NewButton(support, TZRID_GO_TO_DOWNLOAD_UI, "New Release"), 0, wxEXPAND,
                     0);
  row->Add(support, 0, wxEXPAND);
  row->AddSpacer(kSpacer);

  window->SetSizer(row);
  row->Layout();
  // The frame owns the bar: closing it is not the panel's to do.
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  return window;
}

void CFeatureMainToolBar::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  CApp& app = GetHostApp();
  // Has to come before the busy check below, which would otherwise refuse the stop exactly while
  // there is something to stop.
  if (id == TZRID_STOP_COMPUTATION_UI) {
    // The one command that must reach a busy worker: the child's own
    // handler already asked a running script to stop.
    if (app.GetWorker() != nullptr) app.GetWorker()->StopComputation();
    return;
  }
  // Lets just four ids through to the code below. The others leave before the busy check, so this
  // method does not hold them back while the application is busy.
  if (id != TZRID_UNDO_UI && id != TZRID_REDO_UI && id != TZRID_COPY_FILE_PATH_INTO_CLIPBOARD_UI &&
      id != TZRID_OPEN_CONTAINING_FOLDER_UI) {
    CFeature::OnCommandEvent(event);
    return;
  }
  // A click during a running command is dropped without a message and is not queued for later.
  if (app.IsBusy()) return;
  app.RunGuardedAction([this, id, &app] {
    switch (id) {
      case TZRID_UNDO_UI:
        app.ExecuteCommand(TZRID_CMD_UNDO, NTZR::CVal(), true, 0, false);
        break;
      case TZRID_REDO_UI:
        app.ExecuteCommand(TZRID_CMD_REDO, NTZR::CVal(), true, 0, false);
        break;
      case TZRID_COPY_FILE_PATH_INTO_CLIPBOARD_UI:
        CopyFilePathIntoClipboard();
        break;
      // Can only be the open-folder id, because the filter above admits no fifth one. An id added
      // to that filter needs its own case, or it would open the folder.
      default:
        OpenContainingFolder();
        break;
    }
  });
}

void CFeatureMainToolBar::CopyFilePathIntoClipboard() {
  // No clipboard (no display, another program holding it): nothing to tell.
  if (!wxTheClipboard->Open()) return;
  const std::string path = LastLoadedFile();
  // The clipboard takes ownership of the data object, so it must not be deleted here. The stored
  // path is UTF-8 and is converted explicitly, independent of the locale.
  wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(path)));
  GetHostApp().LogInfo("File Path: " + path + " has been copied into clipboard.");
  // Pairs with the Open above; a clipboard left open could stay blocked for other programs.
  wxTheClipboard->Close();
}

std::string CFeatureMainToolBar::GetContainingFolder(const std::string& path) {
  // Looks for both separators on every platform. A bare "mesh.obj" ends here with an empty result
  // and is not taken to lie in the working folder.
  if (path.find_first_of("/\\") == std::string::npos) return {};
  // Parsed by the rules of the running platform. On Unix "C:\a\b.obj" is one long name with no
  // directories and not absolute, so the next test rejects it, while "/mesh.obj" also has no
  // directories but is absolute and passes.
  wxFileName file(wxString::FromUTF8(path));
  // A path whose only separators are another platform's names no folder
  // here: made absolute it would name the working folder instead.
  if (file.GetDirCount() == 0 && !file.IsAbsolute()) return {};
  // A relative path is completed from the working folder: "models/a.obj" in "/work" gives
  // "/work/models".
  file.MakeAbsolute();
  // The volume flag keeps the drive on Windows, where the folder would otherwise lose its "C:".
  // Without the separator flag the result has no trailing separator.
  return file.GetPath(wxPATH_GET_VOLUME).utf8_string();
}

void CFeatureMainToolBar::OpenContainingFolder() {
  const std::string folder = GetContainingFolder(LastLoadedFile());
  // Covers both an empty stored path and a bare file name; nothing is logged or opened then.
  if (folder.empty()) return;
  // The path may have come from the clipboard: it goes to the file browser
  // as one argument, never through a shell.
  GetHostApp().LogInfo("Open Containing Folder: " + folder);
  GetHostApp().OpenExternally(folder);
}
