// The main frame built from the application's registry under Xvfb: menus,
// panels and bar layout; quitting and loading with unsaved work; dropped
// files; the licence viewer and the about page.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/glcanvas.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <wx/anybutton.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>
#include "engine/ctessora.h"
#include "feature/CTZRPanel.h"
#include "mesh/cmultimeshuv.h"
#include "shell/BuildInfo.h"
#include "shell/CAppPrefs.h"
#include "shell/CCommandWatcher.h"
#include "shell/CFrame.h"
#include "shell/CLibWorker.h"
#include "shell/LogEvents.h"
#include "shell/ScreenFit.h"
#include "support/appids.h"
#include "support/appwithworker.h"
#include "support/gui.h"
#include "support/programframetest.h"
#include "support/window.h"
#include "testsupport/meshfolder.h"
#include "value/cex.h"

namespace {

namespace fs = std::filesystem;
using namespace NTZRAppTest::AppIds;
using NTZR::CRef;
using NTZR::CThreadTask;
using NTZR::CVal;

// The application with stand-ins for the command handler's save under the
// loaded name (60: exports to "LastLoadedFile") and drag-and-drop load (47:
// asks ConfirmLoad, then imports the event's path); every other event takes
// the application's own road.
class CFrameTestApp : public NTZRAppTest::CBoxRecordingApp {
 public:
  void OnCommandEvent(wxCommandEvent& event) override {
    if (event.GetId() == TZRID_SAVE_LOADED_NAME_UI) {
      ++saveRequests;
      CRef parameters = NTZR::NewValOfType(CVal::TYPE_TABLE);
      parameters->Add("File.Path", NTZR::NewVal(GetPrefs().GetStringByPath("LastLoadedFile")));
      ExecuteCommand(TZRID_CMD_SAVE, *parameters, false, 0, false);
    } else if (event.GetId() == TZRID_LOAD_DRAG_N_DROP_UI) {
      droppedPaths.push_back(event.GetString().utf8_string());
      if (GetFrame()->ConfirmLoad()) Load(event.GetString().utf8_string());
    } else {
      CBoxRecordingApp::OnCommandEvent(event);
    }
  }

  // Imports the file and, once it is read, names it as the loaded file.
  void Load(const std::string& path) {
    CRef parameters = NTZR::NewValOfType(CVal::TYPE_TABLE);
    parameters->Add("File.Path", NTZR::NewVal(path));
    for (const char* flag : {"File.ImportGroups", "File.XYZUVW", "File.UVWProps"}) {
      parameters->Add(flag, NTZR::NewVal(true));
    }
    const CCommandRequest request = ExecuteCommand(TZRID_CMD_LOAD, *parameters, false, 0, false);
    while (IsWorkerBusy()) {
      wxIdleEvent idle;
      OnIdle(idle);
    }
    if (request.workerResult.valid() && !request.workerResult.get()->Exists("ErrorBox")) {
      GetPrefs().GetStringRefByPath("LastLoadedFile") = path;
    }
  }

  int saveRequests = 0;
  std::vector<std::string> droppedPaths;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The frame built over the registry, not shown.
class FrameTest : public NTZRAppTest::CProgramFrameTest {
 protected:
  FrameTest()
      : CProgramFrameTest(EOrder::RegistryFirst, NTZRAppTest::CAppWithWorker::EWorker::Inline,
                          EShow::Hidden, [] { return std::make_unique<CFrameTestApp>(); }) {}

  CFrameTestApp& App() { return static_cast<CFrameTestApp&>(**app); }
  CLibWorker& Worker() { return *App().GetWorker(); }
  std::size_t Triangles() { return std::as_const(App().GetLib()).GetMesh().GetTrisNB(); }
  fs::path PrefsFile() { return fs::path(App().GetPrefsFilePath().utf8_string()); }

  // A copy of a shared mesh in the test's folder.
  fs::path CopyMesh(const std::string& mesh, const std::string& name) {
    const fs::path copy = folder / name;
    fs::copy_file(NTZRTest::MeshPath(mesh), copy, fs::copy_options::overwrite_existing);
    // The shared meshes are read-only; a save refuses to replace such a file.
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    return copy;
  }

  // a.obj loaded, then changed by a request that is no import or export.
  void LoadModifiedDocument(const fs::path& path) {
    App().Load(path.string());
    ASSERT_GT(Triangles(), 0u);
    App().PostThreadTask(CThreadTask(CThreadTask::KIND_NONE), 0);
    app->CollectUntilReady();
    ASSERT_TRUE(Worker().HasUnsavedChanges());
  }

  void Close() {
    frame->Close(true);
    NTZRAppTest::YieldFor(20);
  }
  bool FrameIsOpen() { return App().GetFrame() == frame && !frame->IsBeingDeleted(); }
};

// ---- Building ------------------------------------------------------------------------------

// The labels of a menu's items before their tab, submenus by their label.
std::vector<std::string> ItemLabels(const wxMenu& menu) {
  std::vector<std::string> labels;
  for (const wxMenuItem* item : menu.GetMenuItems()) {
    labels.push_back(item->IsSeparator() ? "-"
                                         : item->GetItemLabel().BeforeFirst('\t').utf8_string());
  }
  return labels;
}

TEST_F(FrameTest, MenusFromTheRegistryAndTheFrameMeasures1280x800) {
  const wxMenuBar* menus = frame->GetMenuBar();
  ASSERT_NE(menus, nullptr);
  const std::vector<std::string> titles{"Files",     "Edit",   "Select", "Groups", "Unfold",
                                        "Constrain", "Deform", "Layout", "Tools",  "Help"};
  ASSERT_EQ(menus->GetMenuCount(), titles.size());
  for (std::size_t i = 0; i < titles.size(); ++i) {
    EXPECT_EQ(menus->GetMenuLabelText(i).utf8_string(), titles[i]);
  }
  EXPECT_EQ(
      ItemLabels(*menus->GetMenu(5)),
      (std::vector<std::string>{"Pin", "Constrain Edge(s) Horizontally",
                                "Constrain Edge(s) Vertically", "UnPin", "Unconstrain Edge(s)"}));
  EXPECT_EQ(
      ItemLabels(*menus->GetMenu(9)),
      (std::vector<std::string>{"Beta Tutorial Videos...", "Forum...", "Download...", "-",
                                "End User License Agreement (EULA)...", "-", "About Tessora..."}));
  // Items by kind, with the current hotkey after the tab.
  struct SItem {
    int id;
    wxItemKind kind;
    const char* text;
  };
  for (const SItem& expected :
       {SItem{44, wxITEM_NORMAL, "Load...\tCtrl-O"}, SItem{535, wxITEM_CHECK, "Export...\tCtrl-N"},
        SItem{5006, wxITEM_NORMAL, "Quit \tCtrl-Q"},
        SItem{407, wxITEM_CHECK, "Enable/Disable\tAlt-S"},
        SItem{221, wxITEM_RADIO, "Primitive Mode Point\tF1"},
        SItem{467, wxITEM_CHECK, "Fit to Pixel Enable"},
        SItem{57, wxITEM_NORMAL, "Load Recent File 8"}}) {
    SCOPED_TRACE(expected.id);
    const wxMenuItem* item = menus->FindItem(expected.id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetKind(), expected.kind);
    EXPECT_EQ(item->GetItemLabel().utf8_string(), expected.text);
  }
  // The Edit menu's "Symmetry" and the five Deform submenus.
  EXPECT_NE(menus->GetMenu(1)->FindItem(menus->GetMenu(1)->FindItem("Symmetry")), nullptr);
  int submenus = 0;
  for (const wxMenuItem* item : menus->GetMenu(6)->GetMenuItems()) submenus += item->IsSubMenu();
  EXPECT_EQ(submenus, 5);

  // 1280 x 800, or the screen's usable area where that is smaller.
  const wxSize built = ClampToDisplay(*frame, wxSize(1280, 800));
  EXPECT_EQ(frame->GetSize(), built);
  EXPECT_EQ(frame->GetMinSize(), built);
  frame->SetSize(700, 380);
  EXPECT_EQ(frame->GetSize(), built) << "never smaller than built";
  ASSERT_EQ(frame->GetIcons().GetIconCount(), 1u) << "logo.png beside the program";
  EXPECT_EQ(frame->GetIcons().GetIconByIndex(0).GetSize(), wxSize(64, 64));
  EXPECT_EQ(frame->GetBackgroundColour(), wxColour(40, 40, 40));
  ASSERT_NE(frame->GetStatusBar(), nullptr);
  EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 1);
  ASSERT_NE(frame->GetRenderTimer(), nullptr);
  EXPECT_TRUE(frame->GetRenderTimer()->IsRunning());
  EXPECT_EQ(frame->GetRenderTimer()->GetInterval(), 30);
  ASSERT_NE(frame->GetCommandWatcher(), nullptr);
  EXPECT_TRUE(frame->GetCommandWatcher()->IsRunning());
  EXPECT_EQ(frame->GetCommandWatcher()->GetInterval(), 250);
  EXPECT_FALSE(frame->GetCommandWatcher()->IsOneShot());
}

TEST_F(FrameTest, WithTheThreeLayoutOptionsFalseTheMiddleRowComesFirst) {
  for (const char* option : {"InfoBarOnTop", "HorizontalPanelBarOnTop", "EditModeBarOnLeft"}) {
    App().GetBoolRefByPath(std::string("Prefs.UI.Frame.LayoutOptions.") + option) = false;
  }
  frame->ApplyBarLayout();
  frame->ApplyEditBarLayout();
  frame->Move(0, 0);
  frame->Show();
  frame->Layout();
  NTZRAppTest::YieldFor(100);

  wxBoxSizer* column = frame->GetMainColumn();
  ASSERT_EQ(column->GetItemCount(), 3u);
  EXPECT_EQ(column->GetItem(std::size_t{0})->GetSizer(), frame->GetMiddleRow());
  EXPECT_EQ(column->GetItem(1)->GetSizer(), frame->GetPanelBar());
  EXPECT_EQ(column->GetItem(2)->GetWindow(), frame->GetInfoBar());
  // Left to right: 3D view, UV column, tool column, edit-mode bar.
  wxBoxSizer* row = frame->GetMiddleRow();
  ASSERT_EQ(row->GetItemCount(), 4u);
  EXPECT_EQ(row->GetItem(std::size_t{0})->GetWindow(), frame->GetViewport3D());
  EXPECT_NE(row->GetItem(1)->GetSizer()->GetItem(frame->GetViewportUV()), nullptr);
  EXPECT_EQ(row->GetItem(2)->GetWindow(), frame->GetToolScroll());
  EXPECT_EQ(frame->GetToolScroll()->GetSizer(), frame->GetToolColumn());
  EXPECT_EQ(row->GetItem(3)->GetWindow(), frame->GetEditModeBar());
  // And on screen, top to bottom.
  const int middle = frame->GetViewport3D()->GetPosition().y;
  const int panels = frame->GetPanelBar()->GetPosition().y;
  const int info = frame->GetInfoBar()->GetPosition().y;
  EXPECT_LT(middle, panels);
  EXPECT_LT(panels, info);
  EXPECT_LT(frame->GetViewport3D()->GetPosition().x, frame->GetEditModeBar()->GetPosition().x);
  const std::string shot =
      NTZRAppTest::SaveScreenshot(NTZRAppTest::CaptureWindow(*frame), "Frame_layout_options_false");
  EXPECT_TRUE(fs::exists(shot)) << shot;

  // The defaults again: info bar at the bottom, panel bar on top, edit bar left.
  for (const char* option : {"HorizontalPanelBarOnTop", "EditModeBarOnLeft"}) {
    App().GetBoolRefByPath(std::string("Prefs.UI.Frame.LayoutOptions.") + option) = true;
  }
  frame->ApplyBarLayout();
  frame->ApplyEditBarLayout();
  EXPECT_EQ(column->GetItem(std::size_t{0})->GetSizer(), frame->GetPanelBar());
  EXPECT_EQ(row->GetItem(std::size_t{0})->GetWindow(), frame->GetEditModeBar());
  EXPECT_EQ(row->GetItemCount(), 4u);
}

// Maximised on the test's screen (run it under Xvfb at 1920x1080 and at
// 1366x768 too), the frame, its status line and every panel it shows lie
// inside the screen's usable area; the tool column, taller than the window
// once every panel of it is open, scrolls instead of running off the frame.
TEST_F(FrameTest, MaximisedEveryPanelAndTheStatusLineStayOnTheScreen) {
  frame->Show();
  frame->Maximize();
  // Xvfb runs no window manager: the frame gets the screen's usable area
  // as a maximise would give it.
  frame->SetSize(GetDisplayArea(*frame));
  NTZRAppTest::YieldFor(300);
  frame->Layout();
  NTZRAppTest::YieldFor(100);
  const wxRect screen = GetDisplayArea(*frame);
  const wxRect frameRect = frame->GetScreenRect();
  EXPECT_TRUE(screen.Contains(frameRect)) << "frame " << frameRect.x << "," << frameRect.y << " "
                                          << frameRect.width << "x" << frameRect.height;
  const auto expectOnScreen = [&screen](const wxWindow* window, const std::string& what) {
    const wxRect rect = window->GetScreenRect();
    EXPECT_TRUE(screen.Contains(rect))
        << what << " at " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
  };
  expectOnScreen(frame->GetStatusBar(), "status line");
  // No tooltip of the frame pops up over the viewports, which have none.
  EXPECT_TRUE(frame->GetToolTipText().empty()) << frame->GetToolTipText();
  expectOnScreen(frame->GetToolScroll(), "tool column");
  for (const wxWindow* child : frame->GetChildren()) {
    if (!child->IsShown() || dynamic_cast<const CTZRPanel*>(child) == nullptr) continue;
    expectOnScreen(child, child->GetName().utf8_string() + " " +
                              static_cast<const CTZRPanel*>(child)->GetTitle().utf8_string());
  }

  // Every panel of the column open: taller than the window, it scrolls.
  for (wxWindow* child : frame->GetToolScroll()->GetChildren()) child->Show();
  frame->Layout();
  NTZRAppTest::YieldFor(100);
  const wxWindow* scroll = frame->GetToolScroll();
  expectOnScreen(scroll, "tool column, all open");
  if (frame->GetToolColumn()->GetMinSize().GetHeight() > scroll->GetClientSize().GetHeight()) {
    EXPECT_TRUE(scroll->HasScrollbar(wxVERTICAL));
    EXPECT_GE(scroll->GetVirtualSize().GetHeight(),
              frame->GetToolColumn()->GetMinSize().GetHeight());
  }
}

// The windows under window, it included, depth first.
void CollectWindows(wxWindow* window, std::vector<wxWindow*>& out) {
  out.push_back(window);
  for (wxWindow* child : window->GetChildren()) CollectWindows(child, out);
}

// Every tooltip of the built frame says what its control does: none is the
// placeholder of a feature nobody described.
TEST_F(FrameTest, EveryTooltipOfTheFrameCarriesItsHelpSentence) {
  std::vector<wxWindow*> windows;
  CollectWindows(frame, windows);
  std::vector<std::string> undescribed;
  for (const wxWindow* window : windows) {
    const std::string tip = window->GetToolTipText().utf8_string();
    if (tip.find("No help defined for this feature") != std::string::npos) {
      undescribed.push_back(tip.substr(0, tip.find('\n')));
    }
  }
  std::sort(undescribed.begin(), undescribed.end());
  undescribed.erase(std::unique(undescribed.begin(), undescribed.end()), undescribed.end());
  EXPECT_TRUE(undescribed.empty()) << testing::PrintToString(undescribed);
}

// The labels drawn in the default layout that do not fit their widget: the
// text's extent in the widget's font against the widget's own length (a
// turned panel title runs along the panel's height).
std::vector<std::string> FindTruncatedLabels(wxWindow& top) {
  std::vector<wxWindow*> windows;
  CollectWindows(&top, windows);
  std::vector<std::string> truncated;
  for (wxWindow* window : windows) {
    if (!window->IsShownOnScreen()) continue;
    wxString label;
    int room = window->GetClientSize().GetWidth();
    if (auto* panel = dynamic_cast<CTZRPanel*>(window)) {
      label = panel->GetTitle();
      wxClientDC dc(panel);
      dc.SetFont(panel->GetFont());
      const bool turned = panel->IsTurned(dc);
      room = (turned ? panel->GetSize().GetHeight() : panel->GetSize().GetWidth()) - 4;
      if (turned) dc.SetFont(panel->GetTurnedTitleFont());
      const int needed = dc.GetTextExtent(label).GetWidth();
      if (needed > room) {
        truncated.push_back(label.utf8_string() + " (" + std::to_string(needed) + " > " +
                            std::to_string(room) + ")");
      }
      continue;
    } else if (dynamic_cast<wxStaticText*>(window) != nullptr ||
               dynamic_cast<wxAnyButton*>(window) != nullptr) {
      label = wxControl::RemoveMnemonics(window->GetLabel());
    } else {
      continue;
    }
    if (label.empty()) continue;
    const int needed = window->GetTextExtent(label).GetWidth();
    if (needed > room) {
      truncated.push_back(label.utf8_string() + " (" + std::to_string(needed) + " > " +
                          std::to_string(room) + ")");
    }
  }
  return truncated;
}

// Shown in its default layout, at the size it is built with, no label of
// the frame is cut.
TEST_F(FrameTest, NoLabelOfTheDefaultLayoutIsTruncated) {
  frame->Show();
  frame->SetSize(ClampToDisplay(*frame, wxSize(1280, 800)));
  NTZRAppTest::YieldFor(300);
  frame->Layout();
  NTZRAppTest::YieldFor(100);
  const std::vector<std::string> truncated = FindTruncatedLabels(*frame);
  EXPECT_TRUE(truncated.empty()) << testing::PrintToString(truncated);
}

TEST(FrameBuildTest, AMenuIdThatNoFeatureHasStopsTheBuild) {
  if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  NTZRAppTest::CAppWithWorker app;
  auto* frame = new CFrame(*app);
  try {
    frame->BuildUI();
    ADD_FAILURE() << "built without the registry";
  } catch (const NTZR::CEx& exception) {
    EXPECT_STREQ(exception.what(), "Feature to set doesn't exist.");
  }
  frame->Destroy();
  NTZRAppTest::YieldFor(20);
}

TEST_F(FrameTest, EveryCanvasSharesTheOneContext) {
  auto* first = new wxGLCanvas(frame, wxID_ANY, nullptr);
  auto* second = new wxGLCanvas(frame, wxID_ANY, nullptr);
  wxGLContext* context = frame->GetGLContext(first);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(frame->GetGLContext(second), context);
}

// ---- Quitting ------------------------------------------------------------------------------

TEST_F(FrameTest, QuitWithoutUnsavedWorkSavesThePreferencesAndCloses) {
  ASSERT_FALSE(fs::exists(PrefsFile()));
  Close();
  EXPECT_TRUE(App().questions.empty());
  EXPECT_TRUE(fs::exists(PrefsFile()));
  EXPECT_EQ(App().GetFrame(), nullptr) << "destroyed";
}

TEST_F(FrameTest, QuitWhileBusyWarnsAndYesClosesAtOnce) {
  TESSORA_REQUIRE_MESH_FOLDER();
  LoadModifiedDocument(CopyMesh("spot_control_mesh.obj", "a.obj"));
  App().SetScriptRunning(true);
  App().answers = {wxNO, wxYES};
  Close();
  ASSERT_EQ(App().questions.size(), 1u);
  EXPECT_EQ(App().questions[0].first,
            "Tessora is currently working. Are you sure that you want to quit now ?");
  EXPECT_EQ(App().questions[0].second, "Quit");
  EXPECT_TRUE(FrameIsOpen()) << "No keeps it";
  EXPECT_FALSE(fs::exists(PrefsFile()));
  Close();
  EXPECT_EQ(App().GetFrame(), nullptr);
  EXPECT_TRUE(fs::exists(PrefsFile()));
  App().SetScriptRunning(false);
}

// A script looping in Lua alone, or one that calls os.exit: either way
// the unsaved work is asked about, and Cancel keeps the document.
TEST_F(FrameTest, QuitWhileAScriptRunsStopsItThenAsksAboutUnsavedWork) {
  TESSORA_REQUIRE_MESH_FOLDER();
  LoadModifiedDocument(CopyMesh("spot_control_mesh.obj", "a.obj"));
  const std::size_t triangles = Triangles();
  std::vector<std::string> errors;
  App().Bind(EVT_LOG_ERROR, [&errors](wxCommandEvent& event) {
    errors.push_back(event.GetString().utf8_string());
  });

  App().RunScript("local i = 0 while true do i = i + 1 end");
  NTZRAppTest::YieldFor(50);
  ASSERT_TRUE(App().IsScriptRunning());
  App().answers = {wxCANCEL};
  Close();
  EXPECT_FALSE(App().IsScriptRunning());
  ASSERT_EQ(App().questions.size(), 1u);
  EXPECT_EQ(App().questions[0].first, "Save changes before quit ?");
  EXPECT_TRUE(FrameIsOpen()) << "Cancel keeps it";
  EXPECT_EQ(Triangles(), triangles);
  EXPECT_TRUE(Worker().HasUnsavedChanges());
  NTZRAppTest::YieldFor(20);
  EXPECT_EQ(errors, std::vector<std::string>{"Script execution has been stopped by User"});

  App().answers = {wxCANCEL};
  App().RunScript("os.exit()");
  for (int i = 0; i < 500 && App().questions.size() < 2; ++i) NTZRAppTest::YieldFor(10);
  ASSERT_EQ(App().questions.size(), 2u);
  EXPECT_EQ(App().questions[1].first, "Save changes before quit ?");
  EXPECT_TRUE(FrameIsOpen());
  EXPECT_EQ(Triangles(), triangles);
}

TEST_F(FrameTest, QuitWithUnsavedWorkQuitsOnlyOnceTheSaveWroteItsFile) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const fs::path mesh = CopyMesh("spot_control_mesh.obj", "a.obj");
  LoadModifiedDocument(mesh);
  const std::size_t triangles = Triangles();

  // Cancel: nothing at all.
  App().answers = {wxCANCEL};
  Close();
  EXPECT_EQ(App().questions.back().first, "Save changes before quit ?");
  EXPECT_EQ(App().saveRequests, 0);
  EXPECT_TRUE(FrameIsOpen());

  // Yes, and the save cannot write (the file is read-only): the frame and
  // the work stay, and the user is told.
  fs::permissions(mesh, fs::perms::all, fs::perm_options::remove);
  fs::permissions(mesh, fs::perms::owner_read, fs::perm_options::add);
  App().answers = {wxYES};
  Close();
  EXPECT_EQ(App().saveRequests, 1);
  EXPECT_TRUE(FrameIsOpen());
  EXPECT_FALSE(Worker().IsQuitRequested());
  EXPECT_EQ(Triangles(), triangles);
  EXPECT_TRUE(Worker().HasUnsavedChanges());
  ASSERT_FALSE(App().boxes.empty());
  EXPECT_EQ(App().boxes.back().first, "The mesh was not saved: nothing else was done.");
  EXPECT_FALSE(fs::exists(PrefsFile()));

  // Yes, and the save writes: then the Quit request, the frame stays until
  // the application leaves; the preferences are not saved on this path.
  fs::permissions(mesh, fs::perms::owner_write, fs::perm_options::add);
  std::ofstream(mesh, std::ios::trunc) << "stale";
  App().answers = {wxYES};
  Close();
  EXPECT_EQ(App().saveRequests, 2);
  EXPECT_NE(ReadFile(mesh), "stale");
  app->CollectUntilReady();
  EXPECT_TRUE(Worker().IsQuitRequested());
  EXPECT_FALSE(fs::exists(PrefsFile()));
}

TEST_F(FrameTest, QuitWithUnsavedWorkAnsweredNoClosesWithoutSaving) {
  TESSORA_REQUIRE_MESH_FOLDER();
  LoadModifiedDocument(CopyMesh("spot_control_mesh.obj", "a.obj"));
  App().answers = {wxNO};
  Close();
  EXPECT_EQ(App().saveRequests, 0);
  EXPECT_TRUE(fs::exists(PrefsFile()));
  EXPECT_EQ(App().GetFrame(), nullptr);
}

// ---- Loading and dropped files ----------------------------------------------------------------

// Drops files on the frame as the toolkit does.
void Drop(CFrame& frame, const std::vector<wxString>& paths) {
  std::vector<wxString> files = paths;
  wxDropFilesEvent event(wxEVT_DROP_FILES, static_cast<int>(files.size()),
                         new wxString[files.size()]);
  for (std::size_t i = 0; i < files.size(); ++i) event.GetFiles()[i] = files[i];
  frame.ProcessWindowEvent(event);
}

TEST_F(FrameTest, DroppedFileOverModifiedWorkYesSavesItThenLoadsTheDroppedOne) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const fs::path current = CopyMesh("spot_control_mesh.obj", "a.obj");
  const fs::path dropped = CopyMesh("suzanne_uv.obj", "b.obj");
  LoadModifiedDocument(current);
  std::ofstream(current, std::ios::trunc) << "stale";
  const std::string droppedBefore = ReadFile(dropped);

  App().answers = {wxYES};
  Drop(*frame, {wxString::FromUTF8(dropped.string())});
  ASSERT_EQ(App().questions.size(), 1u);
  EXPECT_EQ(App().questions[0].first, "Save changes before load ?");
  EXPECT_EQ(App().questions[0].second, "Load new mesh");
  EXPECT_NE(ReadFile(current), "stale") << "the current mesh was saved under its own name";
  EXPECT_EQ(ReadFile(dropped), droppedBefore) << "the dropped file is not written";
  EXPECT_EQ(App().GetPrefs().GetStringByPath("LastLoadedFile"), dropped.string());
  EXPECT_FALSE(Worker().HasUnsavedChanges());
}

TEST_F(FrameTest, DropCancelledLeavesTheLoadedFileAndSaveWritesIt) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const fs::path current = CopyMesh("spot_control_mesh.obj", "a.obj");
  const fs::path dropped = CopyMesh("suzanne_uv.obj", "b.obj");
  LoadModifiedDocument(current);
  const std::size_t triangles = Triangles();
  const std::string droppedBefore = ReadFile(dropped);

  App().answers = {wxCANCEL};
  Drop(*frame, {wxString::FromUTF8(dropped.string())});
  EXPECT_EQ(Triangles(), triangles);
  EXPECT_EQ(App().GetPrefs().GetStringByPath("LastLoadedFile"), current.string());

  // Ctrl-S afterwards writes a.obj, never the dropped file.
  std::ofstream(current, std::ios::trunc) << "stale";
  wxCommandEvent save(wxEVT_BUTTON, TZRID_SAVE_LOADED_NAME_UI);
  App().OnCommandEvent(save);
  app->CollectUntilReady();
  EXPECT_NE(ReadFile(current), "stale");
  EXPECT_EQ(ReadFile(dropped), droppedBefore);
}

TEST_F(FrameTest, SeveralDroppedFilesLoadTheFirstWithItsPathInTheEvent) {
  App().GetPrefs().GetStringRefByPath("LastLoadedFile") = "/m/a.obj";
  Drop(*frame, {"C:\\m\\first.obj", "/m/second.obj"});
  ASSERT_EQ(App().droppedPaths.size(), 1u);
  EXPECT_EQ(App().droppedPaths[0], "C:/m/first.obj");
  EXPECT_EQ(App().GetPrefs().GetStringByPath("LastLoadedFile"), "/m/a.obj")
      << "only a finished load names the loaded file";
  Drop(*frame, {});
  EXPECT_EQ(App().droppedPaths.size(), 1u) << "an empty drop loads nothing";
}

TEST_F(FrameTest, DroppedFolderOrNonMeshGetsTheImportsErrorAndTheDocumentStays) {
  TESSORA_REQUIRE_MESH_FOLDER();
  const fs::path current = CopyMesh("spot_control_mesh.obj", "a.obj");
  App().Load(current.string());
  const std::size_t triangles = Triangles();
  const fs::path text = folder / "notes.txt";
  std::ofstream(text) << "no mesh here\n";
  for (const fs::path& path : {folder, text}) {
    SCOPED_TRACE(path.string());
    Drop(*frame, {wxString::FromUTF8(path.string())});
    EXPECT_EQ(Triangles(), triangles);
    EXPECT_EQ(App().GetPrefs().GetStringByPath("LastLoadedFile"), current.string());
  }
}

// The broken scan's topology report is hundreds of lines: the status line
// shows its start on one line (laying the whole report out on every paint
// made the load take seconds), and a short line stands as it is.
TEST_F(FrameTest, ABrokenMeshsReportShowsItsStartOnOneStatusLine) {
  TESSORA_REQUIRE_MESH_FOLDER();
  App().Load(CopyMesh("dragon_res4_broken.obj", "broken.obj").string());
  ASSERT_GT(Triangles(), 0u);
  const wxString status = frame->GetStatusBar()->GetStatusText(0);
  EXPECT_EQ(status.Find('\n'), wxNOT_FOUND) << status;
  EXPECT_LE(status.length(), 256u + 3u);
  EXPECT_TRUE(status.StartsWith("in 3D polygons : ")) << status;
  EXPECT_TRUE(status.EndsWith("...")) << status;

  App().LogInfo("a short line");
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "a short line");
}

// Every command echoes its line on the status line: the bar shows it with
// the next paint pass, so a script's commands do not each wait for a paint.
TEST_F(FrameTest, TheStatusLineShowsANewLineWithTheNextPaintNotAtOnce) {
  frame->Show();
  NTZRAppTest::YieldFor(200);
  wxStatusBar* bar = frame->GetStatusBar();
  int paints = 0;
  bar->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
    ++paints;
    event.Skip();
  });
  App().LogEcho("TzrTest()");
  EXPECT_EQ(paints, 0) << "the bar painted inside the call";
  EXPECT_EQ(bar->GetStatusText(0), "TzrTest()");
  for (int wait = 0; wait < 200 && paints == 0; ++wait) NTZRAppTest::YieldFor(10);
  EXPECT_GT(paints, 0) << "the line never reached the screen";
}

TEST_F(FrameTest, LoadAfterAFailedSaveFirstIsRefused) {
  TESSORA_REQUIRE_MESH_FOLDER();
  LoadModifiedDocument(CopyMesh("spot_control_mesh.obj", "a.obj"));
  App().GetPrefs().GetStringRefByPath("LastLoadedFile") = (folder / "gone" / "a.obj").string();
  App().answers = {wxYES};
  EXPECT_FALSE(frame->ConfirmLoad());
  EXPECT_TRUE(Worker().HasUnsavedChanges());
  App().answers = {wxNO};
  EXPECT_TRUE(frame->ConfirmLoad()) << "No loads without saving";
  App().answers = {wxCANCEL};
  EXPECT_FALSE(frame->ConfirmLoad());
}

// ---- Licence and about --------------------------------------------------------------------------

TEST_F(FrameTest, LicenceTextIsReadUpTo300LinesAndALineTooLongEndsIt) {
  wxString text;
  EXPECT_FALSE(CFrame::ReadEulaText((folder / "missing.txt").string(), text));
  EXPECT_FALSE(CFrame::ReadEulaText(folder.string(), text)) << "a folder holds no text";

  const fs::path many = folder / "many.txt";
  {
    std::ofstream file(many);
    for (int i = 1; i <= 301; ++i) file << "line " << i << "\n";
  }
  ASSERT_TRUE(CFrame::ReadEulaText(many.string(), text));
  EXPECT_EQ(text.Freq('\n'), 300);
  EXPECT_TRUE(text.EndsWith("line 300\n"));

  const fs::path longLine = folder / "long.txt";
  std::ofstream(longLine) << "short\n" << std::string(5000, 'x') << "\nafter\n";
  ASSERT_TRUE(CFrame::ReadEulaText(longLine.string(), text));
  EXPECT_EQ(text, "short\n" + wxString(3999, 'x') + "\n");
}

// Once the next modal dialog runs its loop: inspect(dialog), then close it.
void CloseNextModalDialog(std::function<void(wxDialog&)> inspect) {
  wxTheApp->CallAfter([inspect] {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(window);
      if (dialog == nullptr || !dialog->IsModal()) continue;
      inspect(*dialog);
      dialog->EndModal(wxID_OK);
      return;
    }
    ADD_FAILURE() << "no modal dialog";
  });
}

// One test: the licence file lies beside the test program while it runs.
TEST_F(FrameTest, LicenceMissingIsSaidElseShownInTheTextViewerAndAboutInItsBox) {
  const fs::path eula(frame->GetEulaPath());
  ASSERT_FALSE(fs::exists(eula));
  frame->ShowEula();
  ASSERT_EQ(App().boxes.size(), 1u);
  EXPECT_EQ(App().boxes[0].first, "License file not found: " + frame->GetEulaPath());
  EXPECT_EQ(App().boxes[0].second, "License error");
  App().boxes.clear();

  fs::create_directories(eula.parent_path());
  std::ofstream(eula) << "Terms\nMore terms\n";
  std::string shown;
  std::string title;
  CloseNextModalDialog([&](wxDialog& dialog) {
    title = dialog.GetTitle().utf8_string();
    auto* text = dynamic_cast<wxTextCtrl*>(dialog.FindWindow("text"));
    if (text != nullptr) shown = text->GetValue().utf8_string();
  });
  frame->ShowEula();
  fs::remove_all(eula.parent_path().parent_path());
  EXPECT_EQ(title, "EULA");
  EXPECT_EQ(shown, "Terms\nMore terms\n");
  EXPECT_TRUE(App().boxes.empty());

  CloseNextModalDialog([&](wxDialog& dialog) {
    title = dialog.GetTitle().utf8_string();
    EXPECT_NE(dialog.FindWindow("htmlWindow"), nullptr);
  });
  frame->ShowAbout();
  EXPECT_EQ(title, "About");
}

TEST(FrameAboutTest, AboutPageNamesTheBuild) {
  const std::string page = CFrame::BuildAboutHtml().utf8_string();
  for (const std::string& part :
       {"Tessora  " + GetBuildRelease(), "Version " + GetBuildVersionText(),
        "Branch " + GetBuildBranch(), "Commit Hash : " + GetBuildSourceRevision(),
        "Build Date      : " + GetBuildDate() + " " + GetBuildTime()}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

// Counts idle passes, which only a wake-up brings while no input comes.
class FrameExclusiveTest : public FrameTest {
 protected:
  void SetUp() override {
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
    FrameTest::SetUp();
  }

  // The idle passes of an event loop left alone for the time.
  static int CountIdlePasses(int milliseconds) {
    int idlePasses = 0;
    const auto count = [&idlePasses](wxIdleEvent& event) {
      ++idlePasses;
      event.Skip();
    };
    wxTheApp->Bind(wxEVT_IDLE, count);
    wxGUIEventLoop loop;
    wxTimer end;
    end.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    end.StartOnce(milliseconds);
    loop.Run();
    wxTheApp->Unbind(wxEVT_IDLE, count);
    return idlePasses;
  }
};

TEST_F(FrameExclusiveTest, TheRenderTimerKeepsIdlePassesComingWithoutInput) {
  NTZRAppTest::YieldFor(50);
  // A 30 ms period over 600 ms: about 20 wake-ups.
  const int withTimer = CountIdlePasses(600);
  EXPECT_GE(withTimer, 10);
  const_cast<wxTimer*>(frame->GetRenderTimer())->Stop();
  // What is left: the watcher's 250 ms ticks and the loop's own end.
  EXPECT_LE(CountIdlePasses(600), 8);
}

}  // namespace
