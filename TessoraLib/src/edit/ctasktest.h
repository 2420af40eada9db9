#pragma once

#include <string>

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
  // Runs TestIntervalSets. The base Do is not called: nothing of the
  // document is captured.
  void Do(CTessora& lib) override;

  // The interval-set self-test: the sets {[1,3)[6,8.5)[10,13)} and
  // {[0,2.99)} of right-open intervals, written in the interval library's
  // text form one per line, go to the library's message channel at the Debug
  // level (nothing without a message callback). Returns that text. params is
  // not read.
  static std::string TestIntervalSets(CTessora& lib, const CRef& params);

 private:
  CRef m_params;
};

}  // namespace NTZR
