#pragma once

#include <cstdint>

#include "engine/ctask.h"
#include "value/cref.h"

namespace NTZR {

class CTaskInitParams;
class CTessora;

// The library task "Init", posted once at start-up: resets the progress
// chain and, when "UndoHistorySize" is given, sets the number of undo slots
// (a new number empties the queue). Never undoable, so never filed.
//
// Threads: built on the posting thread, run on the worker.
class CTaskInit : public CTask {
 public:
  // The most undo slots a request may ask for: each slot is a table entry
  // made at once, and a history far past this is no longer an undo history.
  static constexpr int kMaxUndoHistorySize = 10000;

  // Builds "Params" from given; a null handle gives the defaults. Throws the
  // schema's errors.
  explicit CTaskInit(CRef given);
  CTaskInit(const CTaskInit& other);
  ~CTaskInit() override;

  CVal* Clone() const override;
  // Throws CEx "Init: UndoHistorySize must be between 0 and 10000, not <n>"
  // before anything changes.
  void Do(CTessora& lib) override;

 private:
  const CTaskInitParams& GetParams() const;
};

}  // namespace NTZR
