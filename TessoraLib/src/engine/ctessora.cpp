/*
 * Sets up, copies and resets the library object and links running tasks to the application. The
 * constructor creates the children of the value tree that the other methods look up by key.
 * Messages, progress and live data leave through optional function pointers, each tested for null
 * before the call. A cancel travels the other way: the GUI changes an atomic run state and the
 * worker polls it. Copying and resetting must both end with the current UV set's entry and the
 * document mesh being one object, which CheckConsistency tests.
 */
#include "engine/ctessora.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "engine/cmeshio.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "platform/intervalset.h"
#include "platform/raytracescene.h"

namespace NTZR {

namespace {

constexpr const char* kMesh = "Mesh";
// The queue code in ctessora_queue.cpp has its own constant for this key; the two must stay equal.
constexpr const char* kTaskQueue = "TaskQueue";
constexpr const char* kUVSets = "UVSets";
constexpr const char* kCurrentUVSetName = "CurrentUVSetName";

// The origin of GetClock: taken while the program starts.
const std::chrono::steady_clock::time_point g_processStart = std::chrono::steady_clock::now();

}  // namespace

// ---- CThreadTask ---------------------------------------------------------------------

std::string_view CThreadTask::GetKindName(std::int32_t kind) {
  // Indexed by KINDS, so the order must follow the enum: kind 3 gives "Quit".
  static constexpr std::array<std::string_view, 9> kNames = {
      "Undo", "Redo", "EndDo", "Quit", "Update", "Import", "Export", "Init", "None"};
  if (kind < 0 || kind >= static_cast<std::int32_t>(kNames.size())) return {};
  return kNames[static_cast<std::size_t>(kind)];
}

// ---- Status block --------------------------------------------------------------------

CTessora::SState::SState(IProgressSink* sink) : Progress(sink) {}

// Atomics and mutexes cannot be copied, so each value is loaded and the texts come through the
// source's locking getters.
CTessora::SState::SState(const SState& source, IProgressSink* sink)
    : RunState(source.RunState.load()),
      Progress(source.Progress, sink),
      Step(source.Step.load()),
      StartClock(source.StartClock.load()),
      m_taskName(source.GetTaskName()),
      m_statusText(source.GetStatusText()) {}

void CTessora::SState::SetTaskName(std::string name) {
  const std::lock_guard<std::mutex> lock(m_taskNameLock);
  m_taskName = std::move(name);
}

void CTessora::SState::SetStatusText(std::string text) {
  const std::lock_guard<std::mutex> lock(m_statusTextLock);
  m_statusText = std::move(text);
}

std::string CTessora::SState::GetTaskName() const {
  const std::lock_guard<std::mutex> lock(m_taskNameLock);
  // The copy is made before the lock is released; a reference would let the caller read the string
  // unguarded.
  return m_taskName;
}

std::string CTessora::SState::GetStatusText() const {
  const std::lock_guard<std::mutex> lock(m_statusTextLock);
  return m_statusText;
}

void CTessora::SState::ClearStatus() {
  // The texts go before the state, so a reader that finds the state idle does not then read the
  // finished task's name. A cancel request still pending is overwritten too.
  SetStatusText(std::string());
  SetTaskName(std::string());
  RunState.store(RUNSTATE_IDLE);
}

// ---- Lifecycle -------------------------------------------------------------------------

CTessora::CTessora()
    : CVal(TYPE_TABLE, FLAG_NONE), m_state(this), m_meshIO(std::make_unique<CMeshIO>()) {
  // Tasks that draw random numbers start from this seed.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // A static member shared by all value trees. The copy constructor need not set it, since a
  // source object exists by then.
  CVal::UserTypeFactory = &CTessora::ValueFactory;
  Add(kMesh, CRef(new CMultiMeshUV(this)));
  Add(kTaskQueue, NewValOfType(TYPE_TABLE, FLAG_NONE));
  Add(kUVSets, NewValOfType(TYPE_TABLE, FLAG_NONE));
  Add(kCurrentUVSetName, NewVal(std::string()));
}

CTessora::CTessora(const CTessora& other)
    : CVal(TYPE_NONE, FLAG_NONE),
      IProgressSink(),
      m_state(other.m_state, this),
      m_meshIO(std::make_unique<CMeshIO>(*other.m_meshIO)),
      m_undoPosition(other.m_undoPosition),
      m_taskCounter(other.m_taskCounter) {
  // Brings in the children, which RestoreUVSetLink then needs.
  CVal::operator=(other);
  RestoreUVSetLink();
}

// Defined here, where CMeshIO is a complete type; the header only declares it, and the unique_ptr
// could not delete it there.
CTessora::~CTessora() = default;

CVal* CTessora::Clone() const { return new CTessora(*this); }

void CTessora::RestoreUVSetLink() {
  // The deep copy cloned "Mesh" and the current UV set apart; the copy's
  // current set must be its own document mesh again, as in the source.
  const CRef mesh = Get(kMesh);
  if (mesh->GetParent() == nullptr) mesh->SetParent(this);
  CVal& uvSets = *GetNodeForWrite(kUVSets);
  if (uvSets.GetTable().IsEmpty()) return;
  const std::string name = GetStringByPath(kCurrentUVSetName);
  // Swaps the cloned entry for the document mesh. With sets "A" and "B" and "B" current, "B"
  // becomes the object under "Mesh" while "A" keeps its own clone.
  if (uvSets.Exists(name)) uvSets.Add(name, mesh);
}

CRef CTessora::ValueFactory(std::string_view typeName, CVal* parent) {
  return CSubMeshGroup::CreateForTypeName(typeName, parent);
}

// ---- Progress, status and cancellation -------------------------------------------------

bool CTessora::IsCancelled() {
  // An installed callback decides alone; the run state is then not read.
  if (m_callbacks.Cancel != nullptr) return m_callbacks.Cancel();
  // Relaxed order is enough, as no other data is read on the strength of this flag.
  return m_state.RunState.load(std::memory_order_relaxed) == RUNSTATE_CANCEL_REQUESTED;
}

void CTessora::SetProgress(double overall) {
  if (m_callbacks.Progress != nullptr) m_callbacks.Progress(overall);
}

double CTessora::GetProgressValue() const { return m_state.Progress.GetValue(); }

void CTessora::Cancel() {
  std::int32_t expected = RUNSTATE_RUNNING;
  // An exchange rather than a store, so that a cancel arriving after the task has ended leaves the
  // idle state alone.
  m_state.RunState.compare_exchange_strong(expected, RUNSTATE_CANCEL_REQUESTED);
}

void CTessora::AcknowledgeCancel() {
  if (m_state.RunState.load() != RUNSTATE_CANCEL_REQUESTED) return;
  // Clock and step are reset before the state turns to running, so a reader that sees it running
  // again finds them restarted. A further Cancel before the exchange merges into this request; one
  // after it counts as new.
  m_state.StartClock.store(GetClock());
  m_state.Step.store(-1);
  std::int32_t expected = RUNSTATE_CANCEL_REQUESTED;
  m_state.RunState.compare_exchange_strong(expected, RUNSTATE_RUNNING);
}

void CTessora::SendMessage(const CVal& message, std::uint32_t level) {
  // Tested first, so that no value is turned into text when nobody listens.
  if (m_callbacks.Message == nullptr) return;
  m_callbacks.Message(message.ToString(), level);
}

std::string CTessora::TestIntervalSets(const CRef& /*params*/) {
  CIntervalSet first;
  first.Add({1.0, 3.0});
  first.Add({6.0, 8.5});
  first.Add({10.0, 13.0});
  CIntervalSet second;
  second.Add({0.0, 2.99});

  const std::string text = first.ToString() + '\n' + second.ToString();
  // Sent as a value, so the message arrives in quoted storage form, while the returned text is
  // plain.
  SendMessage(NewVal(text), MESSAGE_DEBUG);
  return text;
}

void CTessora::SendMessage(CRef message, std::uint32_t level) {
  if (m_callbacks.Message == nullptr) return;
  // The value overload takes a reference and needs an object, so the empty handle is answered
  // here.
  if (!message) {
    m_callbacks.Message(std::string(), level);
    return;
  }
  SendMessage(*message, level);
}

void CTessora::SendMessage(const std::string& text, std::uint32_t level) {
  if (m_callbacks.Message == nullptr) return;
  m_callbacks.Message(text, level);
}

void CTessora::SendLiveData(const std::string& kind, CRef value) {
  if (m_callbacks.LiveData == nullptr) return;
  m_callbacks.LiveData(std::string(kind), value);
}

std::string_view CTessora::GetMessageLevelName(std::uint32_t level) {
  static constexpr std::array<std::string_view, 8> kNames = {
      "Debug", "DebugBox", "Info", "Warning", "Error", "InfoBox", "WarningBox", "ErrorBox"};
  if (level >= kNames.size()) return {};
  return kNames[level];
}

std::int32_t CTessora::GetClock() {
  // A steady clock does not jump when the system time is set. The 32-bit result covers about 24.8
  // days of milliseconds.
  const auto elapsed = std::chrono::steady_clock::now() - g_processStart;
  return static_cast<std::int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// ---- Document ----------------------------------------------------------------------------

CMultiMeshUV& CTessora::GetMesh() { return dynamic_cast<CMultiMeshUV&>(*GetNodeForWrite(kMesh)); }

const CMultiMeshUV& CTessora::GetMesh() const {
  return dynamic_cast<const CMultiMeshUV&>(*Get(kMesh));
}

// Goes through the writing GetMesh, so even a look at an island advances the stamps; GetIslandsNB
// uses the const one.
CSubMesh& CTessora::GetIsland(std::uint32_t i) { return GetMesh().GetIsland(i); }

std::uint32_t CTessora::GetIslandsNB() const { return GetMesh().GetIslandsNB(); }

void CTessora::Reset() {
  // Goes together with emptying the slots, or the position would point at an empty one. With the
  // counter at 0, the next filed task gets the key "Task0".
  m_undoPosition = -1;
  m_taskCounter = 0;
  // The old document's tasks cannot be redone on the new one, and their
  // snapshots would only hold memory.
  EmptySlotsFrom(0);
  m_meshIO->Clear();
  // From here until "UVSets" is replaced, an old entry may still refer to the old mesh, so
  // CheckConsistency must not run in between. "CurrentUVSetName" keeps its text, which is not read
  // there while "UVSets" is empty.
  Remove(kMesh);
  Add(kMesh, CRef(new CMultiMeshUV(this)));
  Remove(kUVSets);
  Add(kUVSets, NewValOfType(TYPE_TABLE, FLAG_NONE));
}

void CTessora::InitRayTracing() { CRayTraceScene::InitDevice(); }

void CTessora::CheckConsistency() const {
  const CVal& uvSets = *GetNode(kUVSets);
  if (uvSets.GetTable().IsEmpty()) return;
  const CRef& current = uvSets.Get(GetStringByPath(kCurrentUVSetName));
  // Compares addresses, not contents: an equal clone fails too. CTessora::Do checks before and
  // after a task, so one that swaps only one of the two is caught.
  if (current.Get() != GetNode(kMesh)) throw CEx("Address Different");
}

}  // namespace NTZR
