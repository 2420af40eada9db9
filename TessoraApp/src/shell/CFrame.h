#pragma once

#include <array>
#include <memory>
#include <string>

#include <wx/frame.h>
#include <wx/timer.h>

class CApp;
class CCommandWatcherTimer;
class CTZRPanel;
class wxBoxSizer;
class wxDropFilesEvent;
class wxGLCanvas;
class wxGLContext;
class wxMenu;

// Wakes the idle loop every 30 ms so that worker results and requested
// repaints are taken without waiting for the next input event. GUI thread.
class CRenderTimer : public wxTimer {
 public:
  void Notify() override;
};

// The program's one top-level window: menu bar, status line, the two
// viewports, the titled tool panels around them, the bars and the tool
// column; it owns the OpenGL context every canvas shares, the render
// timer and the remote-control file's watcher timer. Every menu item, button and panel content is a
// feature of the application's tree: the frame only asks the features for their windows and
// arranges them. It also carries the application-wide dialogs: quitting and
// loading with unsaved work, dropped files, the about box and the licence.
//
// GUI thread only.
class CFrame : public wxFrame {
 public:
  // The panels of the panel bar, left to right: "Seams", "Unwrap", "Layout".
  static constexpr int kBarPanelCount = 3;
  // Pixels between neighbouring panels.
  static constexpr int kDefaultPanelGap = 7;
  static constexpr int kRenderPeriodMs = 30;

  // A top-level frame with no parent and the window name "frame"; the
  // windows are made by BuildUI. Registers itself as the application's frame.
  CFrame(CApp& app, const wxString& title = " ", const wxPoint& position = wxPoint(50, 50),
         const wxSize& size = wxSize(700, 380), long style = wxDEFAULT_FRAME_STYLE);
  // The GL context, then the timers; the application forgets the frame.
  ~CFrame() override;

  // The title becomes the program's name.
  void UpdateTitle();
  // Builds menus, status line, panels, bars, viewports and the layout once,
  // right after the application's features are registered; a menu or panel
  // id that no feature has throws NTZR::CEx "Feature to set doesn't exist.".
  void BuildUI();
  // Rearrange the main column and the middle row from the layout
  // preferences ("Prefs.UI.Frame.LayoutOptions...."), read anew at each call.
  void ApplyBarLayout();
  void ApplyEditBarLayout();

  // The close handler and the quit command: with unsaved work it asks (or,
  // while busy, warns) first; saving first quits only once the save wrote
  // its file. Never vetoes: a frame not destroyed simply stays.
  void ConfirmQuit(wxCloseEvent& event);
  // Asked by every load command before it loads: waits while busy, then asks
  // about unsaved work. False: nothing is to be loaded (Cancel, or a save
  // first that failed).
  bool ConfirmLoad();
  // The first dropped file is loaded through the drag-and-drop command
  // (id 47), its path carried in the event's string.
  void OnDropFiles(wxDropFilesEvent& event);
  void ShowAbout();
  void ShowEula();

  // The context every canvas shares, made on the first canvas that asks.
  wxGLContext* GetGLContext(wxGLCanvas* canvas);

  // The about box's page.
  static wxString BuildAboutHtml();
  // The licence file's text: at most 300 lines, each cut at 3999 bytes (the
  // first line that long ends the text), each followed by "\n". False when
  // the file cannot be opened for reading.
  static bool ReadEulaText(const std::string& path, wxString& text);
  // Where the licence file lies: the program folder + "bin/EULA/EULA.txt".
  std::string GetEulaPath() const;

  wxBoxSizer* GetMainColumn() const { return m_mainColumn; }
  wxBoxSizer* GetMiddleRow() const { return m_middleRow; }
  wxBoxSizer* GetPanelBar() const { return m_panelBarSizer; }
  CTZRPanel* GetInfoBar() const { return m_infoBar; }
  // The help panel of the tool column; null before BuildUI.
  CTZRPanel* GetHelpPanel() const { return m_helpPanel; }
  CTZRPanel* GetEditModeBar() const { return m_editModeBar; }
  wxWindow* GetViewport3D() const { return m_viewport3D; }
  wxWindow* GetViewportUV() const { return m_viewportUV; }
  wxBoxSizer* GetToolColumn() const { return m_toolColumn; }
  // The scrolled window that holds the tool column, so that a column taller
  // than the window scrolls instead of running off the screen.
  wxWindow* GetToolScroll() const { return m_toolScroll; }
  // The frame's layout, then the tool column's scrolled extent.
  bool Layout() override;
  const wxTimer* GetRenderTimer() const { return m_renderTimer.get(); }
  // The remote-control file's watcher (its "Execute Now" is ForceRun); null
  // before BuildUI.
  CCommandWatcherTimer* GetCommandWatcher() const { return m_commandWatcher.get(); }
  // The status line: a bar that shows a new text with the next paint pass.
  wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id,
                                 const wxString& name) override;

 private:
  // One step of BuildUI each.
  void ApplyLookAndIcon();
  void BuildMenus();
  wxMenu* BuildMenu(int menuIndex);
  void BuildStatusLine();
  void BuildTitledPanels();
  void BuildBars();
  void FillToolColumn();
  void BuildViewports();
  void FillPanelBar();
  void StartTimers();

  // A titled panel of the content feature with its pin toggle, its content
  // and its header (spacer, header buttons, help button).
  CTZRPanel* NewTitledPanel(int row);
  // The export of the save command (id 60) ran to its end and wrote its
  // file; on failure the user is told that nothing else happens (title:
  // the asking box's).
  bool SaveBeforeLeaving(const wxString& title);
  // The preferences are saved and the frame goes.
  void SavePrefsAndClose();
  // Waits, running idle passes, until the worker and any script are idle.
  void WaitWhileBusy(bool disableWindows);
  // Asks a running script to stop (and its command's task with it) and
  // waits, the windows disabled, until it has ended or a few seconds have
  // passed.
  void StopRunningScript();

  CApp& m_app;
  std::array<CTZRPanel*, kBarPanelCount> m_barPanels{};
  CTZRPanel* m_helpPanel = nullptr;
  CTZRPanel* m_infoBar = nullptr;
  CTZRPanel* m_editModeBar = nullptr;
  CTZRPanel* m_edgeLoopPanel = nullptr;
  CTZRPanel* m_selectPanel = nullptr;
  CTZRPanel* m_magicWandPanel = nullptr;
  CTZRPanel* m_autoSeamsPanel = nullptr;
  CTZRPanel* m_alignPanel = nullptr;
  CTZRPanel* m_projectionsPanel = nullptr;
  CTZRPanel* m_autoSelectIslandsPanel = nullptr;
  CTZRPanel* m_mapPanel = nullptr;
  CTZRPanel* m_multiUVSetsPanel = nullptr;
  wxBoxSizer* m_mainColumn = nullptr;
  wxBoxSizer* m_middleRow = nullptr;
  wxBoxSizer* m_panelBarSizer = nullptr;
  CTZRPanel* m_transformPanel = nullptr;
  CTZRPanel* m_proportionalPanel = nullptr;
  CTZRPanel* m_realTimeOptimizePanel = nullptr;
  wxWindow* m_viewport3D = nullptr;
  wxWindow* m_viewportUV = nullptr;
  int m_panelGap = kDefaultPanelGap;
  std::unique_ptr<wxGLContext> m_glContext;
  std::unique_ptr<CRenderTimer> m_renderTimer;
  std::unique_ptr<CCommandWatcherTimer> m_commandWatcher;
  wxBoxSizer* m_toolColumn = nullptr;
  wxWindow* m_toolScroll = nullptr;
  CTZRPanel* m_gridPanel = nullptr;
  CTZRPanel* m_textureMultPanel = nullptr;
  CTZRPanel* m_packingPropertiesPanel = nullptr;
  CTZRPanel* m_islandGroupsPanel = nullptr;
  CTZRPanel* m_uvTilePanel = nullptr;
  CTZRPanel* m_multiTilePanel = nullptr;
  bool m_built = false;
};
