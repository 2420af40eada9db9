#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "value/cprogress.h"
#include "value/cval.h"

namespace NTZR {

class CDataRepport;
class CMeshIO;
class CMultiMeshUV;
class CSubMesh;
class CTask;

// What the worker thread receives for one library request: an optional task,
// run through CTessora::Do first, the input of an interactive step, and the
// thread-task kind that selects the queue operation after the task.
//
// Threads: built on the posting thread, handed to the worker through the
// application's hand-over; the handles' counts are atomic.
class CThreadTask {
 public:
  enum KINDS : std::int32_t {
    KIND_UNDO = 0,
    KIND_REDO = 1,
    KIND_ENDDO = 2,
    KIND_QUIT = 3,
    KIND_UPDATE = 4,
    KIND_IMPORT = 5,
    KIND_EXPORT = 6,
    KIND_INIT = 7,
    KIND_NONE = 8,
  };

  // A request of a kind with no task and no data.
  explicit CThreadTask(std::int32_t kind) : Kind(kind) {}
  // A request that runs task, then acts by kind.
  CThreadTask(CRef task, std::int32_t kind) : Task(std::move(task)), Kind(kind) {}

  // "Undo", "Redo", "EndDo", "Quit", "Update", "Import", "Export", "Init",
  // "None"; empty for any other number.
  static std::string_view GetKindName(std::int32_t kind);

  CRef Task;
  CRef Data;
  std::int32_t Kind;
};

// The library object: the value "Lib" at the root of the value tree, alive
// for the whole run. It owns the document and runs tasks on it:
//   "Mesh"              the document mesh (CMultiMeshUV)
//   "TaskQueue"         the undo queue: a fixed number of slots, each empty
//                       or a task; a filled slot's key is "Task<counter>"
//   "UVSets"            UV set name -> the document mesh of that set
//   "CurrentUVSetName"  the key in "UVSets" of the set that "Mesh" is
// While "UVSets" has entries, its entry "CurrentUVSetName" is the very object
// under "Mesh" (CheckConsistency).
//
// Besides the document it holds the file data of the last import, the undo
// position and task counter, the status block with the progress chain that
// the GUI polls, and the callbacks through which tasks reach the application.
//
// Threads: the document, the queue and the file data are changed by the
// worker alone (Do, Undo, Redo, Update, EndDo, Reset, SetTaskQueueSize); the
// GUI reads them only while the worker is idle or blocked in a callback. The
// status block and the progress chain are shared with the GUI thread while a
// task runs: the run state, step and start clock are atomic, each string has
// its own lock, and the chain's levels are atomic (CProgress). The GUI calls
// GetProgressValue, GetState().GetTaskName() / GetStatusText() / Step /
// StartClock and Cancel; everything else runs on the worker. Callbacks are
// installed before the worker starts and called on the worker.
class CTessora : public CVal, public IProgressSink {
 public:
  // Levels of SendMessage, in the order of their names.
  enum MESSAGELEVELS : std::uint32_t {
    MESSAGE_DEBUG = 0,
    MESSAGE_DEBUG_BOX = 1,
    MESSAGE_INFO = 2,
    MESSAGE_WARNING = 3,
    MESSAGE_ERROR = 4,
    MESSAGE_INFO_BOX = 5,
    MESSAGE_WARNING_BOX = 6,
    MESSAGE_ERROR_BOX = 7,
  };

  enum RUNSTATES : std::int32_t {
    RUNSTATE_IDLE = 0,
    RUNSTATE_RUNNING = 1,
    RUNSTATE_CANCEL_REQUESTED = 2,
  };

  // The live-data callback: a kind ("SubMesh", "Mesh", "MeshSkeleton",
  // "MeshDebug") and the value; returns once the GUI has taken them.
  using LiveDataCallback = void (*)(const std::string& kind, CRef value);
  // The overall progress of the chain.
  using ProgressCallback = void (*)(double overall);
  // Whether the running task is to stop.
  using CancelCallback = bool (*)();
  // A text and its level (MESSAGELEVELS); returns once the GUI has taken it.
  using MessageCallback = void (*)(const std::string& text, std::uint32_t level);

  // All null until the application installs them, before the worker starts.
  struct Callbacks {
    LiveDataCallback LiveData = nullptr;
    ProgressCallback Progress = nullptr;
    CancelCallback Cancel = nullptr;
    MessageCallback Message = nullptr;
  };

  // The status block: what the GUI polls to paint its progress bar while the
  // worker runs a task.
  class SState {
   public:
    // Idle, no step, start clock 0, empty texts; the progress root sends its
    // changes to sink.
    explicit SState(IProgressSink* sink);
    // The source's values with a fresh progress root (no sub-levels) whose
    // sink is sink.
    SState(const SState& source, IProgressSink* sink);
    SState(const SState&) = delete;
    SState& operator=(const SState&) = delete;

    // Under the string's own lock; any thread.
    void SetTaskName(std::string name);
    void SetStatusText(std::string text);
    std::string GetTaskName() const;
    std::string GetStatusText() const;
    // Both texts emptied, then the run state becomes idle. Worker.
    void ClearStatus();

    // Bytes the undo queue may hold, weighed as the queue weighs them.
    const std::uint32_t UndoMemoryLimit = 1000000000u;
    // RUNSTATES. Written by the worker (Do, AcknowledgeCancel, ClearStatus)
    // and by the GUI (Cancel, 1 -> 2 only).
    std::atomic<std::int32_t> RunState{RUNSTATE_IDLE};
    // The root of the progress chain; written by the worker, read by the GUI.
    CProgress Progress;
    // The current step of a multi-step task, -1 for none. Written by the
    // worker, read by the GUI.
    std::atomic<std::int32_t> Step{-1};
    // GetClock() when the running task started or its cancel was
    // acknowledged. Written by the worker, read by the GUI.
    std::atomic<std::int32_t> StartClock{0};

   private:
    mutable std::mutex m_statusTextLock;
    mutable std::mutex m_taskNameLock;
    std::string m_taskName;
    std::string m_statusText;
  };

  // ---- Lifecycle ---------------------------------------------------------------

  // An empty document with an empty queue of 0 slots (no undo until
  // SetTaskQueueSize), no UV sets, idle status and no callbacks. Seeds the
  // runtime's pseudo-random generator with the time and installs
  // ValueFactory as the value tree's factory of user types.
  CTessora();
  // A deep copy of the document, queue (cloned tasks) and UV sets, the
  // status values, file data, undo position and counter; a fresh progress
  // root; no callbacks.
  CTessora(const CTessora& other);
  ~CTessora() override;

  using CVal::operator=;
  CVal* Clone() const override;

  // The value tree's factory of user types: a new CSubMeshGroup under parent
  // for exactly "CSubMeshGroup", else an empty handle.
  static CRef ValueFactory(std::string_view typeName, CVal* parent);

  // ---- Progress, status and cancellation ------------------------------------------

  // The cancel callback's answer when one is set, else whether a cancel was
  // requested. No allocation: tasks poll it in inner loops. Worker.
  virtual bool IsCancelled();
  // The progress sink: hands the overall value to the progress callback when
  // one is set. Worker.
  void SetProgress(double overall) override;
  // The progress root's value. GUI.
  double GetProgressValue() const;
  // Running becomes cancel requested; any other state stays. GUI.
  void Cancel();
  // A step that stops only its own loop on a cancel: when a cancel was
  // requested, the start clock restarts, the step becomes -1 and the state
  // running again. Worker.
  void AcknowledgeCancel();
  // Hands the message's text in the value tree's storage form (a string keeps
  // its double quotes) and level to the message callback, when one is set.
  // Worker.
  void SendMessage(const CVal& message, std::uint32_t level);
  // The same for a handle; an empty handle sends an empty text.
  void SendMessage(CRef message, std::uint32_t level);
  // Hands a copy of text, as it stands, and level to the message callback,
  // when one is set; dropped otherwise. Worker.
  void SendMessage(const std::string& text, std::uint32_t level);
  // The library's built-in self-test: the sets {[1,3)[6,8.5)[10,13)} and
  // {[0,2.99)} of right-open intervals, in the interval library's text form
  // one per line, go to the message channel at the Debug level. Returns that
  // text. params is not read. Worker.
  std::string TestIntervalSets(const CRef& params);
  // Hands copies of kind and value to the live-data callback, when one is
  // set; the arguments are released either way. Worker.
  void SendLiveData(const std::string& kind, CRef value);
  // "Debug", "DebugBox", "Info", "Warning", "Error", "InfoBox", "WarningBox",
  // "ErrorBox" for levels 0 to 7; empty for any other level.
  static std::string_view GetMessageLevelName(std::uint32_t level);
  // Milliseconds on a steady clock since the process started: the start
  // clock's unit, so the GUI computes the elapsed time with it.
  static std::int32_t GetClock();

  SState& GetState() { return m_state; }
  const SState& GetState() const { return m_state; }
  const Callbacks& GetCallbacks() const { return m_callbacks; }
  // Installs the callbacks; before the worker starts.
  void SetCallbacks(const Callbacks& callbacks) { m_callbacks = callbacks; }

  // ---- Task runner and undo queue (worker) -------------------------------------------
  // report is cleared by the caller; these add to it.

  // Runs the task (the handle must hold a CTask, else CEx) on the document
  // and files it in the undo queue when it is undoable, the queue has slots
  // and its result holds no "Error". Returns the task's result. An undoable
  // task that throws or reports "Error" is rolled back from its own before
  // capture and not filed. A "Flush" task drops the whole undo history
  // first.
  CRef Do(CRef task, CDataRepport& report);
  // Undoes the task at the undo position; returns it, or an empty handle
  // when there is nothing to undo.
  CRef Undo(CDataRepport& report);
  // Redoes the task after the undo position; returns it, or an empty handle.
  CRef Redo(CDataRepport& report);
  // The current task's Update / EndDo with input, then its report; returns
  // its result. Without a current task: CVal::CExBadArrayIndex.
  CRef Update(CDataRepport& report, CRef input);
  CRef EndDo(CDataRepport& report, CRef input);

  // The name of the task that Undo / Redo would act on, else "none".
  std::string GetUndoTaskName() const;
  std::string GetRedoTaskName() const;

  // A new number of slots empties the queue (undo position -1, empty keys);
  // the current number keeps it.
  void SetTaskQueueSize(std::uint32_t slots);
  std::uint32_t GetTaskQueueSize() const;
  // The task in slot index, null for an empty slot; an index past the end
  // throws CVal::CExBadArrayIndex.
  CTask* GetTask(std::uint32_t index) const;
  // The slot of the task that Undo would undo; -1 for none.
  std::int32_t GetUndoPosition() const { return m_undoPosition; }
  // The undo memory estimate: three times the sum of the document mesh's
  // "SizeInMem" and the GetSizeInMem of every filled slot.
  std::uint64_t GetSizeInMem() const;

  // ---- Document ------------------------------------------------------------------

  // The "Mesh" child, taken for writing (stamps on the way advance).
  CMultiMeshUV& GetMesh();
  // The "Mesh" child, the library object refreshed first.
  const CMultiMeshUV& GetMesh() const;
  CSubMesh& GetIsland(std::uint32_t i);
  std::uint32_t GetIslandsNB() const;
  CMeshIO& GetMeshIO() { return *m_meshIO; }
  const CMeshIO& GetMeshIO() const { return *m_meshIO; }

  // An empty document: undo position -1, counter 0, file data cleared, a new
  // empty "Mesh", an empty "UVSets"; the slots are kept but emptied, so no
  // task of the old document can be redone on the new one.
  void Reset();
  // Starts the ray-casting library once for the process. The application
  // calls it on the GUI thread at start, before the worker starts. Throws
  // CCodeEx when the ray caster cannot start.
  static void InitRayTracing();
  // While "UVSets" has entries, its entry "CurrentUVSetName" must be the
  // "Mesh" object: else CEx "Address Different" (a missing entry throws the
  // value tree's path error).
  void CheckConsistency() const;

 private:
  CTask* GetTaskAt(std::int32_t position) const;
  // Empties every slot from position to the end.
  void EmptySlotsFrom(std::uint32_t position);
  // Drops the oldest entry: every handle moves down one slot, keys stay.
  void DropOldestTask();
  // Puts a failed undoable task's before capture back; a failure of the
  // rollback itself goes to the message callback, never hiding the task's
  // own error.
  void RollBackFailedTask(CTask& task, CDataRepport& report);
  void RestoreUVSetLink();

  SState m_state;
  // Never null; held by pointer so this widely read header need not pull in
  // the record.
  std::unique_ptr<CMeshIO> m_meshIO;
  std::int32_t m_undoPosition = -1;
  std::int32_t m_taskCounter = 0;
  Callbacks m_callbacks;
};

}  // namespace NTZR
