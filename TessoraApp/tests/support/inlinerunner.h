#pragma once

#include <chrono>

#include "shell/CLibWorker.h"

namespace NTZRAppTest {

// The library worker without a thread: Post stores the request and runs it
// at once on the poster's thread, with the request logic of the real worker
// (CLibThread). Library callbacks on the GUI thread run the idle pass
// themselves while they wait for the acknowledgement. Logic tests run their
// requests in order through it; the worker's own tests run on both.
class CInlineLibRunner : public CLibWorker {
 public:
  explicit CInlineLibRunner(NTZR::CTessora& lib) : CLibWorker(lib) {}

  // CLibThread's life cycle, with nothing to start or join.
  bool Start() { return true; }
  bool StopAndJoin(std::chrono::milliseconds) {
    RequestStop();
    return true;
  }

 protected:
  void OnRequestStored() override { RunStoredRequest(); }
};

}  // namespace NTZRAppTest
