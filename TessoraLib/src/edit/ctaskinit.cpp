/*
 * Checks the requested undo history size, then resets the progress and, when a size was given,
 * resizes the task queue. The check comes first so that a refused size leaves both as they were.
 */
#include "edit/ctaskinit.h"

#include <string>

#include "engine/ctessora.h"
#include "engine/ioparams.h"
#include "value/cex.h"

namespace NTZR {

namespace {

constexpr char kParams[] = "Params";
constexpr char kUndoHistorySize[] = "UndoHistorySize";

}  // namespace

CTaskInit::CTaskInit(CRef given) : CTask(0, "Init", false) {
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CTaskInitParams(given ? *given : *empty)), true);
}

CTaskInit::CTaskInit(const CTaskInit& other) : CTask(other) {}

CTaskInit::~CTaskInit() = default;

CVal* CTaskInit::Clone() const { return new CTaskInit(*this); }

const CTaskInitParams& CTaskInit::GetParams() const {
  return dynamic_cast<const CTaskInitParams&>(*GetNode(kParams));
}

void CTaskInit::Do(CTessora& lib) {
  const CTaskInitParams& params = GetParams();
  const bool sized = params.Exists(kUndoHistorySize);
  // The 0 for a missing key never reaches the queue, since the range check and the resize both ask
  // sized first. A 0 that was given is in range and is passed on.
  const int slots = sized ? params.GetIntByPath(kUndoHistorySize) : 0;
  // A negative size would wrap to billions of slots when it sizes the queue.
  if (sized && (slots < 0 || slots > kMaxUndoHistorySize)) {
    throw CEx("Init: UndoHistorySize must be between 0 and " + std::to_string(kMaxUndoHistorySize) +
              ", not " + std::to_string(slots));
  }
  CProgress& progress = lib.GetState().Progress;
  progress.SetValue(0.0);
  progress.ResetChain();
  if (sized) lib.SetTaskQueueSize(static_cast<std::uint32_t>(slots));
}

}  // namespace NTZR
