#pragma once

#include <string>

class CApp;

// One script run (the script panel's editor, the remote-control file) on a
// thread of its own, so that the script can wait for each command's result
// while the GUI thread collects them. The thread is one of the application's
// background threads: quitting asks the script to stop and waits for it
// (bounded).
//
// While it runs, the application counts as busy (its script-running flag)
// and the worker shows no import or export message boxes; both are restored
// when the script ends, however it ends.
class CScriptThread {
 public:
  // Starts the script (copied) and returns at once, the script-running flag
  // already raised. Throws NTZR::CEx "Couldn't create thread for script"
  // when no thread can be made (the flag is then lowered again). GUI thread;
  // callers start a script only while the application is not busy.
  // path: the file the script was read from, empty for the editor's text.
  static void Start(CApp& app, const std::string& script, const std::string& path = {});
  // The thread body: runs the script through the Lua bridge and reports
  // what escapes it on the error channel. Script thread.
  static void Run(CApp& app, const std::string& script, const std::string& path = {});
};
