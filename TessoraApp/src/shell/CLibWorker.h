#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "value/cref.h"

// A library request: an optional task and the thread-task kind that says what
// the worker does after it (undo, redo, end or update the interactive task,
// quit, finish an import or export, nothing).
using CThreadTask = NTZR::CThreadTask;

// The hand-over between the threads that post library requests (GUI, script
// and action threads) and the one place that runs them against the library
// object, and the request logic itself: running the task and the kind's queue
// operation, building the result tree, and handing live output and library
// messages to the GUI one at a time.
//
// Who runs a stored request is the subclass's choice: CLibThread polls for it
// on its own thread; the runner with no thread of the tests runs it inside
// Post, on the poster's thread. Everything else is shared.
//
// The hand-over word (GetState) and who moves it:
//   Ready -> Running            poster (Post), exclusive through a posting flag
//   Running -> Update           request runner (a library callback published)
//   Update -> Running           GUI (Acknowledge, after taking the output)
//   Running -> Finished/Failed  request runner (Failed: "Error" in the result)
//   Finished/Failed -> Ready    GUI (Acknowledge, after taking the result)
// The request fields are written by the poster only while the word is Ready
// (and the posting flag is held) and read by the runner only while Running.
// The result tree is written by the runner while Running and read by the GUI
// while Update, Finished or Failed. Writes that publish use release, the reads
// before them acquire.
//
// The thread that constructs the worker is its GUI thread: waits there run
// the idle pass, so that the output they wait for is collected. Waits on
// any other thread (posters, the runner handing output over, a script
// waiting for its result to be collected) sleep until the GUI's
// acknowledgement wakes them.
class CLibWorker {
 public:
  enum STATES : int {
    STATE_READY = 0,
    STATE_RUNNING = 1,
    STATE_UPDATE = 2,
    STATE_FINISHED = 3,
    STATE_FAILED = 4,
  };

  // lib: the library object ("Lib"); it must outlive the worker.
  explicit CLibWorker(NTZR::CTessora& lib);
  CLibWorker(const CLibWorker&) = delete;
  CLibWorker& operator=(const CLibWorker&) = delete;
  virtual ~CLibWorker();

  // ---- Set up (GUI thread, before the first request) -------------------------

  // Installs OnLibOutput and OnLibMessage as the library's callbacks and makes
  // this the worker they act on.
  void InstallLibCallbacks();
  // The application's idle pass: hands the output over and acknowledges.
  void SetIdlePass(std::function<void()> idlePass) { m_idlePass = std::move(idlePass); }
  // Called by the request runner after it published output (any thread), so
  // that the GUI runs its idle pass soon; may be empty.
  void SetOutputNotifier(std::function<void()> notify) { m_notifyOutput = std::move(notify); }

  // ---- Posting threads ---------------------------------------------------------

  // Waits until the word is Ready (woken by the GUI's acknowledgement; on
  // the GUI thread sleeping 1 ms and running one idle pass per check), then
  // stores the request and sets Running. Returns the request's result tree, set before the request
  // ends Finished or Failed, so a poster reads its own result whoever
  // acknowledges it. No lock is held while waiting.
  std::shared_future<NTZR::CRef> Post(const CThreadTask& request);
  // The same for a task and a kind; with cancelRunning, a running request is
  // asked to stop first.
  std::shared_future<NTZR::CRef> PostTask(NTZR::CRef task, std::int32_t kind, bool cancelRunning);
  // Asks the library to stop the running task (Running or Update); nothing
  // otherwise. Any thread.
  void StopComputation();
  // Waits as Post does until the word is Ready: the last request's result
  // was collected. Returns early when the worker stops.
  void WaitUntilReady();

  // ---- GUI thread ------------------------------------------------------------

  // After the output was handed over: Finished and Failed become Ready,
  // Update becomes Running; Ready and Running stay. Wakes the threads that
  // wait for it.
  void Acknowledge();
  int GetState() const { return m_state.load(std::memory_order_acquire); }
  bool IsBusy() const { return GetState() != STATE_READY; }
  bool HasOutput() const;
  // The result tree; read it only while HasOutput.
  NTZR::CRef GetResult() const { return m_result; }
  // What the last request changed; read and cleared by the display while
  // HasOutput.
  NTZR::CDataRepport& GetChangeReport() { return m_changeReport; }
  // The document has triangles and the last posted request was no import
  // and no export that wrote its file. While a request runs, the document
  // as the last request left it.
  bool HasUnsavedChanges();
  // Exports that ran to their end (written or failed), and whether the last
  // of them wrote its file: a caller that saves before leaving compares the
  // count before and after its save.
  unsigned GetFinishedExportCount() const { return m_finishedExports.load(); }
  bool DidLastExportSucceed() const { return m_lastExportSucceeded.load(); }
  // A Quit request has run.
  bool IsQuitRequested() const { return m_quitRequested.load(); }

  // False while a script runs: import and export failures then give no
  // "ErrorBox" / "WarningBox". Set by the script thread.
  void SetMessageBoxesAllowed(bool allowed) { m_messageBoxesAllowed.store(allowed); }
  bool AreMessageBoxesAllowed() const { return m_messageBoxesAllowed.load(); }

  // ---- Library callbacks (the request runner's thread, inside a task) ----------

  // Live output: a non-empty name goes to "LibOutputName", a value to
  // "LibOutput"; then the hand-over to the GUI and an empty result.
  static void OnLibOutput(const std::string& name, NTZR::CRef output);
  // A library message under the key of its level ("Debug" ... "ErrorBox";
  // nothing for other levels), then the same hand-over.
  static void OnLibMessage(const std::string& text, std::uint32_t level);

 protected:
  // Runs the stored request inside a guard that turns every exception into
  // "Error", sets the poster's result and ends Finished or Failed. On the
  // thread that runs requests, with the word Running.
  void RunStoredRequest();
  // The word became Running with a new request; the runner with no thread
  // runs it here.
  virtual void OnRequestStored() {}
  bool IsOnGuiThread() const { return std::this_thread::get_id() == m_guiThread; }
  NTZR::CTessora& GetLib() { return m_lib; }
  // Ends every wait of the request runner; the running task is cancelled.
  void RequestStop();
  bool IsStopRequested() const { return m_stopRequested.load(); }

 private:
  bool TryStoreRequest(const CThreadTask& request, std::promise<NTZR::CRef>& result);
  // One step of a wait for the GUI's acknowledgement.
  void WaitForGui();
  // Wakes every thread that waits in WaitForGui or HandOverOutput.
  void SignalAcknowledgement();
  // Off the GUI thread: sleeps until done() or a wake-up, at most a bound.
  void WaitForAcknowledgement(const std::function<bool()>& done);
  void Execute(const CThreadTask& request);
  // Feeds Update / EndDo to the gesture's own task, else drops it.
  void ContinueGesture(const CThreadTask& request);
  void FinishImport(const CThreadTask& request);
  void FinishExport(const CThreadTask& request);
  void StoreChangeMarkers();
  // Publishes the result stored so far, waits until the GUI has taken it
  // and starts an empty result.
  void HandOverOutput();
  void NewResult();
  void SetResultEntry(const std::string& key, NTZR::CRef value, bool setParent = true);

  NTZR::CTessora& m_lib;
  std::thread::id m_guiThread;
  std::function<void()> m_idlePass;
  std::function<void()> m_notifyOutput;

  std::atomic<int> m_state{STATE_READY};
  std::atomic<bool> m_posting{false};
  std::atomic<bool> m_quitRequested{false};
  std::atomic<bool> m_stopRequested{false};
  std::atomic<bool> m_messageBoxesAllowed{true};
  // Written by the runner when an export ends, read by the GUI.
  std::atomic<unsigned> m_finishedExports{0};
  std::atomic<bool> m_lastExportSucceeded{false};
  // Written by the runner when a request ends: the document had triangles.
  std::atomic<bool> m_hadTriangles{false};
  // Written by a poster holding the posting flag while Ready.
  std::atomic<std::int32_t> m_lastPostedKind{CThreadTask::KIND_NONE};

  // Written by the poster while Ready, read by the runner while Running.
  CThreadTask m_request{CThreadTask::KIND_NONE};
  std::promise<NTZR::CRef> m_requestResult;
  // Runner only: the last undoable task run, the one an interactive gesture's
  // Update and EndDo are meant for.
  NTZR::CRef m_gestureTask;

  // Signalled by the GUI after each acknowledgement and by RequestStop;
  // waited on by posters, the runner and WaitUntilReady off the GUI thread.
  // The lock guards no data: it orders a wake-up after the waiter's last
  // look at the word.
  std::mutex m_acknowledgementLock;
  std::condition_variable m_acknowledgementSignal;

  // Written by the runner while Running, read by the GUI while it has output.
  NTZR::CRef m_result;
  NTZR::CDataRepport m_changeReport;
};
