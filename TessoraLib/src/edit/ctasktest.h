#pragma once

#include "engine/ctask.h"
#include "value/cref.h"

namespace NTZR {

class CTessora;

// The library task "Tests" behind the application's test command: runs the
// library's built-in self-test and leaves the document untouched. Not
// undoable, so the library never queues it; its result stays empty.
//
// Threads: built on the posting thread, run on the worker.
class CTaskTest : public CTask {
 public:
  // Keeps a clone of params (a null handle is kept as it is).
  explicit CTaskTest(CRef params);
  // Shares the parameter handle of other.
  CTaskTest(const CTaskTest& other);
  ~CTaskTest() override;

  CVal* Clone() const override;
  // Runs the library's self-test (CTessora::TestIntervalSets). The base Do is not called: nothing
  // of the document is captured.
  void Do(CTessora& lib) override;

 private:
  CRef m_params;
};

}  // namespace NTZR
