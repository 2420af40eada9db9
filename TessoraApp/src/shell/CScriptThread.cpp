#include "shell/CScriptThread.h"

#include <system_error>

#include "feature/CActionThread.h"
#include "feature/LuaBridge.h"
#include "shell/CApp.h"
#include "shell/CLibWorker.h"
#include "value/cex.h"

namespace {

// Boxes are turned off and the application is busy for exactly the run.
void SetScriptFlags(CApp& app, bool running) {
  if (CLibWorker* worker = app.GetWorker()) worker->SetMessageBoxesAllowed(!running);
  app.SetScriptRunning(running);
}

}  // namespace

void CScriptThread::Start(CApp& app, const std::string& script, const std::string& path) {
  // Raised here, not on the thread: between this call and the thread's
  // first instruction the application must already count as busy, or the
  // watcher's next tick could start a second run.
  SetScriptFlags(app, true);
  try {
    app.GetBackgroundThreads().Start([&app, script, path] { Run(app, script, path); });
  } catch (const std::system_error&) {
    SetScriptFlags(app, false);
    throw NTZR::CEx("Couldn't create thread for script");
  }
}

void CScriptThread::Run(CApp& app, const std::string& script, const std::string& path) {
  SetScriptFlags(app, true);
  try {
    RunLuaScript(script, path);
  } catch (...) {
    ReportThreadException(app,
                          "Unknown exception when executing script. Save your work in a new file, "
                          "quit Tessora and reload it with UV mode");
  }
  SetScriptFlags(app, false);
}
