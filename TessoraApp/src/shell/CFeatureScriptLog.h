#pragma once

#include <string>

#include <wx/string.h>

#include "feature/CFeature.h"

class CApp;
class wxCloseEvent;
class wxMenuItem;
class wxStyledTextCtrl;
class wxTextCtrl;
class wxTextUrlEvent;
class wxWindowDestroyEvent;

// The "Script and Log" window: a Lua editor whose text (or selection) runs
// as a script, the command log the application writes every log line into
// (script echoes as they are, messages as Lua comments, so selected log
// lines run again), the remote-control row, and the menus that open and save
// script files and write the scripting reference.
//
// The editor's text survives restarts through "userScript.lua" in the
// settings folder, written before every run and when the window closes with
// "Auto Save" checked. Script files are UTF-8 and are replaced only once the
// new text is completely on disk.
//
// GUI thread only. Scripts run on their own thread; the log control is
// written only by the application's command handler on the GUI thread.
class CFeatureScriptLog : public CFeature {
 public:
  // Registers the panel's commands; with a parent builds the window (a
  // floating tool frame over it), then loads the autosaved script. Without
  // one the panel has no window: file operations then report false.
  CFeatureScriptLog(CApp& app, wxWindow* parent, int id);
  ~CFeatureScriptLog() override;

  // Mode 3 (the only one used): the base's tool frame with the menus, the
  // editor, the log and the remote-control row.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The panel's buttons (through their own features, which drop them while
  // busy) and its menu items (directly, also while busy).
  void OnCommandEvent(wxCommandEvent& event) override;
  // Auto-saves when checked, then hides the window through its preference.
  void OnClose(wxCloseEvent& event);
  // A left-button release on a link opens it in the browser when it is a
  // web address (http or https); anything else is left alone.
  void OnTextUrl(wxTextUrlEvent& event);

  // Replaces the editor's text with the file's (UTF-8; bytes that are not
  // UTF-8 are read as Latin-1). False, the editor unchanged, when the path
  // is not a readable regular file or there is no editor.
  bool ReadScriptFile(const wxString& path);
  // Writes every editor line, the last included, followed by "\n", through
  // a temporary that replaces the file once complete. False when it cannot
  // be written (the previous file then stays) or there is no editor.
  bool WriteScriptFile(const wxString& path);
  // Asks for a script file to open (path: the proposed name in, the chosen
  // path out, empty when cancelled); false when cancelled or unreadable.
  bool OpenScript(wxString& path);
  // Asks where to save (path in/out as for OpenScript, backslashes made
  // "/"); false when cancelled or not written.
  bool SaveScriptAs(wxString& path);
  // Writes the editor to "userScript.lua" in the settings folder (nothing
  // without a settings folder).
  void AutoSave();

  // Whether text is a web address the log may open: http or https, one
  // token without spaces or control characters.
  static bool IsWebAddress(const wxString& text);

  wxTextCtrl* GetLogText() const { return m_logText; }
  wxStyledTextCtrl* GetEditor() const { return m_editor; }
  const wxString& GetScriptPath() const { return m_scriptPath; }
  bool IsAutoSaveOn() const;

 private:
  // The editor's lines, each followed by "\n", as UTF-8.
  std::string GetScriptText() const;
  // Starts a script run; a failure to start goes to the error channel.
  void RunScriptText(const std::string& script);
  // "Execute Now": the remote-control file runs at the next tick at which
  // it exists and the application is idle.
  void RequestRemoteControlRun();
  void WriteScriptingReference();
  void BrowseRemoteControlFile();
  // The set command with echo, neither updating nor undoable.
  void SetApplicationValue(const std::string& path, const NTZR::CRef& value);
  std::string GetAutoSavePath() const;
  // The frame is going: forget its windows and stop the log lines.
  void OnFrameDestroyed(wxWindowDestroyEvent& event);
  void ForgetWindows();

  CApp& m_app;
  wxTextCtrl* m_logText = nullptr;
  wxStyledTextCtrl* m_editor = nullptr;
  wxString m_scriptPath;
  wxMenuItem* m_autoSaveItem = nullptr;
  wxWindow* m_window = nullptr;
};
