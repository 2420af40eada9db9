/*
 * Sets up an application without windows, gives it a library worker and drives both from the
 * test's thread. The constructor makes the roots, sizes the task queue and attaches the worker;
 * after that a command goes through RunCommand, which executes it, makes idle passes until the
 * worker is no longer busy and then runs the calls left in the queue. Those calls wait in the
 * toolkit application's list, so wxTheApp has to be the toolkit's own application and not the one
 * under test while they run.
 */
#include "support/appwithworker.h"

#include <thread>

#include <wx/app.h>

#include "shell/CLibThread.h"
#include "support/inlinerunner.h"

namespace NTZRAppTest {

CAppWithWorker::CAppWithWorker(EWorker worker)
    : CAppWithWorker(worker, [] { return std::make_unique<CBoxRecordingApp>(); }) {}

CAppWithWorker::CAppWithWorker(EWorker worker,
                               const std::function<std::unique_ptr<CBoxRecordingApp>()>& makeApp)
    : m_toolkitApp(wxApp::GetInstance()), m_app(makeApp()) {
  // Every wxApp makes itself the toolkit's application when it is built.
  wxApp::SetInstance(m_toolkitApp);
  SetAppHost(m_app.get());
  m_app->CreateRoots();
  m_app->GetLib().SetTaskQueueSize(16);
  if (worker == EWorker::Inline) {
    m_app->AttachWorker(std::make_unique<CInlineLibRunner>(m_app->GetLib()));
  } else if (worker == EWorker::Thread) {
    auto thread = std::make_unique<CLibThread>(m_app->GetLib());
    // The reference is taken before the move because the move empties the pointer, and Start comes
    // only after the worker is attached.
    CLibThread& started = *thread;
    m_app->AttachWorker(std::move(thread));
    started.Start();
  }
}

CAppWithWorker::~CAppWithWorker() {
  m_app->OnExit();
  // Log lines queued to the application wait in the toolkit application's
  // list, which would outlive it.
  m_app->DeletePendingEvents();
  wxTheApp->RemovePendingEventHandler(m_app.get());
  m_app.reset();
  // The base destructor cleared the toolkit's application.
  wxApp::SetInstance(m_toolkitApp);
}

void CAppWithWorker::AddCommand(int id, const std::string& idName, const NTZR::CRef& defaults) {
  auto* command = new CFeature();
  command->m_id = id;
  command->m_type = CFeature::TYPE_SCRIPT_COMMAND;
  command->m_idName = idName;
  command->m_scriptingName = CFeature::MakeScriptingName(idName);
  command->m_defaultParameters = *defaults;
  m_app->AddChild(command);
}

void CAppWithWorker::AddPanel(int id, const std::string& idName) {
  auto* panel = new CFeature();
  panel->m_id = id;
  panel->m_type = CFeature::TYPE_COMPOSITE;
  panel->m_idName = idName;
  panel->m_scriptingName = CFeature::MakeScriptingName(idName);
  m_app->AddChild(panel);
}

bool CAppWithWorker::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so one that already holds gives true without a pass,
  // even with a limit of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    RunQueuedCalls();
    wxIdleEvent idle;
    m_app->OnIdle(idle);
    // The pause leaves processor time to a worker on its own thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void CAppWithWorker::RunQueuedCalls() {
  // Calls queued to the application wait in the toolkit application's list.
  wxTheApp->ProcessPendingEvents();
}

void CAppWithWorker::CollectUntilReady() {
  // PumpUntil's answer is not passed on: after 30 seconds this returns the same way as on success.
  PumpUntil([this] { return !m_app->IsWorkerBusy(); }, std::chrono::seconds(30));
}

void CAppWithWorker::RunCommand(int id, const NTZR::CVal& parameters) {
  m_app->ExecuteCommand(id, parameters, false, 0, false);
  CollectUntilReady();
  // A pass runs queued calls before OnIdle, so whatever the last OnIdle queued is still waiting
  // here.
  RunQueuedCalls();
}

void CAppWithWorker::ImportWithUVs(const std::string& path) {
  NTZR::CVal import(NTZR::CVal::TYPE_TABLE);
  import.Add("File.Path", NTZR::NewVal(path));
  import.Add("File.XYZUVW", NTZR::NewVal(true));
  RunCommand(2, import);
}

void CAppWithWorker::SetValue(const std::string& path, const NTZR::CRef& value) {
  RunCommand(TZRID_CMD_SET, *MakeDataTreeChangeParam(path, value, false, false));
}

}  // namespace NTZRAppTest
