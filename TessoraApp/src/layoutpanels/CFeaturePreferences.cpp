/*
 * Registers the application's preferences as bound values and lays them out in one dialog of
 * titled panels. The constructor ties the values to settings paths under their ids, and BuildUI
 * asks for the controls by those same ids, so registration comes first. Ordinary edits go through
 * the binders; the reset button and the undo history size also need handlers here, which send
 * commands to the application. The undo size lives both in the preference and in the library's
 * task queue, and the queue's value is copied back whenever the data changes or the user refuses a
 * new size.
 */
#include "layoutpanels/CFeaturePreferences.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "engine/ctessora.h"
#include "engine/ioparams.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRCheckBox.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlInt.h"
#include "feature/CTZRCtrlText.h"
#include "feature/CTZRPanel.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "panellogic/PanelBinders.h"

namespace {

using NTZR::CVal;

constexpr const char* kShownPath = "Vars.UI.Display.DialogPreferencesShown";
// Shared by all the FBX toggles: each one binds this same path with its own version text as the
// reference value.
constexpr const char* kFbxVersionPath = "Prefs.File.FBX.Version";
constexpr int kFieldWidth = 100;
// The smallest near plane and far plane, and their steps: a hair above 0.001
// and 1, so that the field never offers the bound itself.
const double kAboveOne = 1.0 + std::ldexp(1.0, -26);
// Works out at about 0.0010000000000149, since 2^-26 is roughly 1.49e-8. It is computed from
// kAboveOne, which must stay defined first: constants in one source file are initialised in the
// order they are written.
const double kNearPlaneLow = 0.001 * kAboveOne;

// One row of a toggle table, holding the arguments the constructor hands to AddBoundToggle. The
// anti-aliasing rows leave path null because their binder uses one common path and the row's index
// instead.
struct SToggle {
  int id;
  const char* idName;
  const char* path;
  const char* label;
  const char* help;
};

// Like SToggle, but each row stands for one value of a common path. label goes to the
// registration, while buttonLabel is the short text BuildUI puts on the button.
struct SVersionToggle {
  int id;
  const char* idName;
  const char* version;
  const char* label;
  const char* buttonLabel;
  const char* help;
};

// clang-format off
const SToggle kAntialiasToggles[] = {
    {TZRID_PREFERENCES_ANTIALIAS_OFF_UI, "TZRID_PREFERENCES_ANTIALIAS_OFF_UI", nullptr, "Preferences Anti Aliasing Disabled", "Anti-aliasing off."},
    {TZRID_PREFERENCES_ANTIALIAS_ENABLED_UI, "TZRID_PREFERENCES_ANTIALIAS_ENABLED_UI", nullptr, "Preferences Enable Anti Aliasing", "Anti-aliasing on."},
    {TZRID_PREFERENCES_ANTIALIAS_AUTO_UI, "TZRID_PREFERENCES_ANTIALIAS_AUTO_UI", nullptr, "Preferences Anti Aliasing Auto", "Anti-aliasing only while few polygons are displayed."},
};

// The order here is also the left-to-right order of the buttons, because BuildUI walks the same
// table. A row added here is therefore both registered and displayed without further edits.
const SVersionToggle kFbxToggles[] = {
    {TZRID_PREFERENCES_FBX_2010_UI, "TZRID_PREFERENCES_FBX_2010_UI", "FBX201000", "Preferences FBX 2010", "2010", "FBX file format for 2010 products (FBX 6.1)."},
    {TZRID_PREFERENCES_FBX_2011_UI, "TZRID_PREFERENCES_FBX_2011_UI", "FBX201100", "Preferences FBX 2011", "2011", "FBX file format for 2011 products (FBX 7.1)."},
    {TZRID_PREFERENCES_FBX_2012_UI, "TZRID_PREFERENCES_FBX_2012_UI", "FBX201200", "Preferences FBX 2012", "2012", "FBX file format for 2012 products (FBX 7.2)."},
    {TZRID_PREFERENCES_FBX_2013_UI, "TZRID_PREFERENCES_FBX_2013_UI", "FBX201300", "Preferences FBX 2013", "2013", "FBX file format for 2013 products (FBX 7.3)."},
    {TZRID_PREFERENCES_FBX_2014_UI, "TZRID_PREFERENCES_FBX_2014_UI", "FBX201400", "Preferences FBX 2014/2015", "2014/2015", "FBX file format for 2014 and 2015 products (FBX 7.4)."},
    {TZRID_PREFERENCES_FBX_2016_UI, "TZRID_PREFERENCES_FBX_2016_UI", "FBX201600", "Preferences FBX 2016", "2016", "FBX file format for 2016 products (FBX 7.5)."},
    {TZRID_PREFERENCES_FBX_2017_UI, "TZRID_PREFERENCES_FBX_2017_UI", "", "Preferences FBX 2018", "2017/2018", "FBX file format for 2017 and 2018 products."},
};

const SToggle kLayoutToggles[] = {
    {TZRID_PREFERENCES_LAYOUT_OPTIONS_EDIT_MODE_BAR_ON_LEFT_UI, "TZRID_PREFERENCES_LAYOUT_OPTIONS_EDIT_MODE_BAR_ON_LEFT_UI", "Prefs.UI.Frame.LayoutOptions.EditModeBarOnLeft", "Edit Mode On Left", "The edit mode toolbar on the left of the viewports."},
    {TZRID_PREFERENCES_LAYOUT_OPTIONS_INFO_BAR_ON_TOP_UI, "TZRID_PREFERENCES_LAYOUT_OPTIONS_INFO_BAR_ON_TOP_UI", "Prefs.UI.Frame.LayoutOptions.InfoBarOnTop", "Info Bar On Top", "The info bar at the top of the window."},
    {TZRID_PREFERENCES_LAYOUT_OPTIONS_HORIZONTAL_PANEL_BAR_ON_TOP_UI, "TZRID_PREFERENCES_LAYOUT_OPTIONS_HORIZONTAL_PANEL_BAR_ON_TOP_UI", "Prefs.UI.Frame.LayoutOptions.HorizontalPanelBarOnTop", "Horizontal Panel Bar On Top", "The horizontal panel bar at the top of the window."},
    {TZRID_PREFERENCES_LAYOUT_OPTIONS_EDIT_MODE_BAR_TWO_COLUMNS_UI, "TZRID_PREFERENCES_LAYOUT_OPTIONS_EDIT_MODE_BAR_TWO_COLUMNS_UI", "Prefs.UI.Frame.LayoutOptions.EditBarTwoColumns", "Edit Bar in Two Columns", "The edit mode toolbar in two columns instead of one."},
};
// clang-format on

// A new length empties the undo queue: with steps to lose, the user says
// first whether that is wanted.
bool ConfirmUndoHistoryLoss(CApp& app, int size) {
  // Returns true when the caller may go on: nothing can be lost, the size is unchanged, or the
  // user agreed. It only asks and changes nothing itself, so undoing a refused edit is left to the
  // caller.
  const NTZR::CTessora& lib = app.GetLib();
  // Redo steps count as well as undo steps, so a user who has undone everything is still asked.
  const bool history = lib.GetUndoTaskName() != "none" || lib.GetRedoTaskName() != "none";
  // With a queue of 50 and a request for 50 there is no question even if steps exist; a request
  // for 30 goes on to ask. The cast relies on a size that is not negative, which the field's range
  // of 0 to 100 provides.
  if (!history || static_cast<std::uint32_t>(size) == lib.GetTaskQueueSize()) return true;
  const wxString question = wxString::Format(
      "A new undo history size empties the undo history: the steps done so far can no longer "
      "be undone. Change the undo history size to %d?",
      size);
  // Only an explicit yes counts; any other result is treated as a refusal.
  return app.AskQuestion(question, "Undo History Size", wxYES_NO | wxICON_QUESTION) == wxYES;
}

}  // namespace

CFeaturePreferences::CFeaturePreferences(wxWindow* parent, int windowId) {
  m_longName = "Preferences";
  // The index does double duty as table row and as stored value: 0 is off, 1 is on and 2 is
  // automatic. Reordering kAntialiasToggles would change what each button writes.
  for (int mode = 0; mode < 3; ++mode) {
    const SToggle& toggle = kAntialiasToggles[mode];
    AddBoundToggle(toggle.id, toggle.idName,
                   NewReferenceBinder("Prefs.Viewport.AntialiasMode", mode), toggle.label, "",
                   toggle.help, -1, -1);
  }
  AddRealValue(TZRID_PREFERENCES_NEAR_PLANE_UI, "TZRID_PREFERENCES_NEAR_PLANE_UI",
               NewPathBinder("Prefs.Viewport.NearPlane"), "Preferences Near Plane",
               "Near clipping distance of the viewports. Low values can cause z-fighting.",
               kNearPlaneLow, 0.04, kNearPlaneLow, 0.04, kNearPlaneLow);
  // The far plane starts just above 1 while the near plane ends at 0.04, so no pair of values
  // within these ranges can put the near plane behind the far one.
  AddRealValue(TZRID_PREFERENCES_FAR_PLANE_UI, "TZRID_PREFERENCES_FAR_PLANE_UI",
               NewPathBinder("Prefs.Viewport.FarPlane"), "Preferences Far Plane",
               "Far clipping distance of the viewports.", kAboveOne, 40.0, kAboveOne, 40.0,
               kAboveOne);
  AddBoundToggle(
      TZRID_PREFERENCES_TRACKBALL_MODE_ENABLE_UI, "TZRID_PREFERENCES_TRACKBALL_MODE_ENABLE_UI",
      NewPathBinder("Prefs.Viewport.TrackBallMode"), "Preferences Trackball Rotation Mode", "",
      "Trackball rotation in the viewport instead of the turntable.", -1, -1);
  AddBoundToggle(TZRID_PREFERENCES_DISPLAY_FRAME_RATE_UI, "TZRID_PREFERENCES_DISPLAY_FRAME_RATE_UI",
                 NewPathBinder("Prefs.Viewport.DisplayFPS"),
                 "Preferences Enable Frame Rate Display", "",
                 "Shows the frame rate in the viewports.", -1, -1);
  AddBoundInteger(TZRID_PREFERENCES_INTERACTIVE_DISPLAY_LEVEL_UI,
                  "TZRID_PREFERENCES_INTERACTIVE_DISPLAY_LEVEL_UI",
                  NewPathBinder("Prefs.Viewport.InteractiveDisplayLevel"),
                  "Preferences Interactive Display Level",
                  "Display Level=0 nothing displayed while computing. =1 Display each time a an "
                  "island has been unfolded / packed.",
                  0, 2, 0, 2);
  // The binder writes a new size into the preference at once, but the library's queue changes only
  // through the command sent by OnSpinEvent.
  AddBoundInteger(TZRID_PREFERENCES_UNDO_HISTORY_SIZE_UI, "TZRID_PREFERENCES_UNDO_HISTORY_SIZE_UI",
                  NewPathBinder("Prefs.UndoHistorySize"), "Preferences Undo History Size",
                  "Number of undo steps.", 0, 100, 0, 100);
  AddString(TZRID_PREFERENCES_FILE_SAVE_SUFFIX_UI, "TZRID_PREFERENCES_FILE_SAVE_SUFFIX_UI",
            NewPathBinder("Prefs.FileSuffix"), "Preferences File Name Suffix",
            "Suffix added to the file name when saving.");
  AddBoundToggle(TZRID_PREFERENCES_RECENT_FILE_LIST_OPEN_3D_UI,
                 "TZRID_PREFERENCES_RECENT_FILE_LIST_OPEN_3D_UI",
                 NewPathBinder("Prefs.RecentListOpen3D"),
                 "Preferences Recent file list open 3D instead of UVs", "",
                 "The recent file list opens the 3D data only, without the UVs.", -1, -1);
  for (const SVersionToggle& toggle : kFbxToggles) {
    AddBoundToggle(toggle.id, toggle.idName,
                   NewReferenceBinder(kFbxVersionPath, CVal(std::string(toggle.version))),
                   toggle.label, "", toggle.help, -1, -1);
  }
  AddBoundToggle(TZRID_PREFERENCES_FBX_RECYCLE_UI, "TZRID_PREFERENCES_FBX_RECYCLE_UI",
                 NewPathBinder("Prefs.File.FBX.RecycleUVSets"), "Preferences Recycle UV Sets", "",
                 "The FBX exporter puts new UV sets into the layers of the UV sets deleted since "
                 "loading, so that the first layers never stay empty. Off: new UV sets go to new "
                 "layers.",
                 -1, -1);
  // Has no binder, unlike the values around it; its click is recognised by id in OnCommandEvent.
  AddButton(TZRID_PREFERENCES_RESET_UI, "TZRID_PREFERENCES_RESET_UI",
            "Preferences Reset All Settings", "", "Reset All Tessora Settings.", -1, -1);
  for (const SToggle& toggle : kLayoutToggles) {
    AddBoundToggle(toggle.id, toggle.idName, NewPathBinder(toggle.path), toggle.label, "",
                   toggle.help, -1, -1);
  }
  // Without a parent only the values are registered and no window is made here, which is why the
  // destructor and UpdateWidgets accept an empty window list. Called from a constructor, BuildUI
  // resolves to this class's own version, even if a class derived from it overrides the method.
  if (parent != nullptr) BuildUI(parent, windowId, 3, wxDefaultSize, "Preferences Dialog");
}

CFeaturePreferences::~CFeaturePreferences() {
  // A dialog the toolkit has not destroyed yet (its parent lives on) must
  // not call back into this feature; the list drops a destroyed one.
  if (m_windows.empty()) return;
  wxWindow* dialog = m_windows.front();
  // The arguments must match the Bind call in BuildUI, or the handler stays attached. Unbinding
  // comes before Destroy because wxWidgets may delete a top-level window later, when this object
  // is already gone.
  dialog->Unbind(wxEVT_CLOSE_WINDOW, &CFeaturePreferences::OnClose, this);
  dialog->Destroy();
}

void CFeaturePreferences::OnDataChanged(NTZR::CRef) {
  CApp& app = GetHostApp();
  // Runs on every notification, whatever changed, so the preference follows the queue length
  // really in force, including one set by something other than this dialog.
  app.GetPrefs().GetIntRefByPath("UndoHistorySize") =
      static_cast<int>(app.GetLib().GetTaskQueueSize());
}

void CFeaturePreferences::UpdateWidgets() {
  // Placing the children again lets the sizers account for controls whose best size has changed.
  if (!m_windows.empty()) m_windows.front()->Layout();
}

wxWindow* CFeaturePreferences::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                       const wxString& name) {
  // The base class creates the window, and the rest of the method fills it. The size passed in
  // does not last, because the Fit call near the end resizes the dialog to its contents.
  wxWindow* dialog = CFeature::BuildUI(parent, id, mode, size, name);
  const int rowBorder = 2 * m_itemBorder;
  // There is no top border, so neighbouring rows are one rowBorder apart rather than two.
  const int rowFlags = wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM;
  auto* column = new wxBoxSizer(wxVERTICAL);
  // The panels below have no top margin either, so this spacer supplies the gap above the first
  // one.
  column->AddSpacer(m_margin);
  // Creates a panel and appends it to the column at once, so the order of the calls is the order
  // of the panels from top to bottom.
  const auto newPanel = [&](const char* title) {
    auto* panel =
        new CTZRPanel(wxVERTICAL, dialog, title, -1, CTZRPanel::STYLE_NO_PIN, wxEXPAND, 0);
    column->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, m_margin);
    return panel;
  };
  // The window must already be a child of the same panel, as wxWidgets expects of windows placed
  // in that panel's sizer.
  const auto addRow = [&](CTZRPanel* panel, wxWindow* window) {
    panel->AddWindow(window, 1, rowFlags, rowBorder, CTZRPanel::COLUMN_CENTRE);
  };
  // A text, a stretch, then text toggle buttons.
  const auto addToggleRow = [&](CTZRPanel* panel, const char* text,
                                const std::vector<std::pair<int, const char*>>& toggles) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(panel, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    // The only item in the row with a stretch factor: it takes all the spare width and pushes the
    // buttons to the right edge.
    row->AddStretchSpacer(1);
    for (const auto& [toggle, label] : toggles) row->Add(NewButton(panel, toggle, label), 0);
    panel->AddSizer(row, 1, rowFlags, rowBorder, CTZRPanel::COLUMN_CENTRE);
  };
  // A height of -1 leaves the choice to the control's default.
  const wxSize fieldSize(kFieldWidth, -1);

  CTZRPanel* viewports = newPanel("Viewports");
  viewports->AddSpacer(rowBorder);
  addToggleRow(viewports, "Anti-aliasing",
               {{TZRID_PREFERENCES_ANTIALIAS_OFF_UI, "Off"},
                {TZRID_PREFERENCES_ANTIALIAS_ENABLED_UI, "On"},
                {TZRID_PREFERENCES_ANTIALIAS_AUTO_UI, "Auto"}});
  addRow(viewports, NewCtrlDouble(viewports, TZRID_PREFERENCES_NEAR_PLANE_UI, fieldSize,
                                  CTZRCtrlDouble::STYLE_SLIDER, "Near Plane"));
  addRow(viewports, NewCtrlDouble(viewports, TZRID_PREFERENCES_FAR_PLANE_UI, fieldSize,
                                  CTZRCtrlDouble::STYLE_SLIDER, "Far Plane"));
  addRow(viewports, NewCheckBox(viewports, TZRID_PREFERENCES_TRACKBALL_MODE_ENABLE_UI,
                                "Trackball Rotation Mode"));
  addRow(viewports,
         NewCheckBox(viewports, TZRID_PREFERENCES_DISPLAY_FRAME_RATE_UI, "Display Frame Rate"));
  addRow(viewports, NewCtrlInt(viewports, TZRID_PREFERENCES_INTERACTIVE_DISPLAY_LEVEL_UI, fieldSize,
                               0, "Interactive Display Level (experimental)"));

  // These rows are matched to kLayoutToggles by id, not by position: the two-column option is last
  // in the table but second here.
  CTZRPanel* layout = newPanel("Frame Layout");
  addRow(layout, NewCheckBox(layout, TZRID_PREFERENCES_LAYOUT_OPTIONS_EDIT_MODE_BAR_ON_LEFT_UI,
                             "Edit Mode ToolBar on left"));
  addRow(layout, NewCheckBox(layout, TZRID_PREFERENCES_LAYOUT_OPTIONS_EDIT_MODE_BAR_TWO_COLUMNS_UI,
                             "Edit Mode ToolBar in two columns (restart needed)"));
  addRow(layout, NewCheckBox(layout, TZRID_PREFERENCES_LAYOUT_OPTIONS_INFO_BAR_ON_TOP_UI,
                             "Info Bar on top"));
  addRow(layout,
         NewCheckBox(layout, TZRID_PREFERENCES_LAYOUT_OPTIONS_HORIZONTAL_PANEL_BAR_ON_TOP_UI,
                     "Horizontal Panel Bar on top"));

  CTZRPanel* miscellaneous = newPanel("Miscellaneous");
  addRow(miscellaneous, NewCtrlInt(miscellaneous, TZRID_PREFERENCES_UNDO_HISTORY_SIZE_UI, fieldSize,
                                   0, "Undo History Size"));
  addRow(miscellaneous, NewCtrlText(miscellaneous, TZRID_PREFERENCES_FILE_SAVE_SUFFIX_UI,
                                    "File Suffix Added when saving"));
  addRow(miscellaneous, NewCheckBox(miscellaneous, TZRID_PREFERENCES_RECENT_FILE_LIST_OPEN_3D_UI,
                                    "Recent file list open 3D data only instead of 3D + UVs"));
  std::vector<std::pair<int, const char*>> versions;
  // Only pointers are copied, which is sound because the labels are string literals that live as
  // long as the program.
  for (const SVersionToggle& toggle : kFbxToggles)
    versions.emplace_back(toggle.id, toggle.buttonLabel);
  addToggleRow(miscellaneous, "FBX Compatibility Version", versions);
  addRow(miscellaneous,
         NewCheckBox(miscellaneous, TZRID_PREFERENCES_FBX_RECYCLE_UI, "Recycle UV Sets"));

  CTZRPanel* settings = newPanel("Tessora's Settings");
  settings->AddWindow(NewButton(settings, TZRID_PREFERENCES_RESET_UI, "Reset All (not undoable)"),
                      0, wxEXPAND | wxALL, rowBorder, CTZRPanel::COLUMN_CENTRE);

  // The dialog takes ownership of the column here, and with it the nested sizers. Fit has to
  // follow the last added row, since it measures what the column holds at that moment.
  dialog->SetSizer(column);
  column->Fit(dialog);
  dialog->Bind(wxEVT_CLOSE_WINDOW, &CFeaturePreferences::OnClose, this);
  return dialog;
}

// The child's own handler applied the busy rule; what it wrote may still be
// on the worker, and the command waits for it.
void CFeaturePreferences::OnCommandEvent(wxCommandEvent& event) {
  // Clicks on the bound toggles end here, as their binders have already stored the new value.
  if (event.GetId() != TZRID_PREFERENCES_RESET_UI) return;
  GetHostApp().RunGuardedAction([] {
    GetHostApp().ExecuteCommand(TZRID_CMD_RESET_PREFS, CVal(CVal::TYPE_NONE), true, 0, false);
  });
}

void CFeaturePreferences::OnSpinEvent(wxSpinEvent& event) {
  if (event.GetId() != TZRID_PREFERENCES_UNDO_HISTORY_SIZE_UI) return;
  const int size = event.GetInt();
  CApp& app = GetHostApp();
  // Suppose the queue holds 50 steps and the user picks 30: the preference already reads 30, and a
  // refusal copies 50 back from the queue, which was never touched.
  if (!ConfirmUndoHistoryLoss(app, size)) {
    // The field's binder already wrote the new size: the length in force
    // comes back, and the field with it.
    app.GetPrefs().GetIntRefByPath("UndoHistorySize") =
        static_cast<int>(app.GetLib().GetTaskQueueSize());
    // The preference was changed behind the field's back, so the widgets have to be refreshed to
    // show the restored number.
    app.UpdateUIRecursive();
    return;
  }
  // The size is captured by value, so the action does not depend on the event or on this call's
  // local variables.
  app.RunGuardedAction([size] {
    NTZR::CTaskInitParams init(CVal::FLAG_ADD_DEFAULT);
    init.Add("UndoHistorySize", NTZR::NewVal(size));
    GetHostApp().ExecuteCommand(TZRID_CMD_INIT_LIB, init, true, 0, false);
  });
}

void CFeaturePreferences::OnClose(wxCloseEvent& event) {
  // Hidden by its show binder at the next refresh, never destroyed.
  GetHostApp().ExecuteCommand(
      TZRID_CMD_SET, *MakeDataTreeChangeParam(kShownPath, NTZR::NewVal(false), false, false), true,
      0, false);
  // A veto tells wxWidgets that the window stays. It is allowed only when CanVeto is true, which
  // is not the case for a forced close.
  if (event.CanVeto()) event.Veto();
}
