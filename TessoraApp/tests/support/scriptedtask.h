#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/ctask.h"
#include "engine/ctessora.h"

namespace NTZRAppTest {

// A library task whose Do runs a test's function (throw, send messages or
// live output, set an output) and which counts the Update and EndDo calls it
// receives; copies share the counters.
class CScriptedTask : public NTZR::CTask {
 public:
  using Body = std::function<void(NTZR::CTessora& lib, CScriptedTask& task)>;

  CScriptedTask(bool undoable, Body body)
      : NTZR::CTask(0, "Scripted", undoable), m_body(std::move(body)) {}
  CScriptedTask(const CScriptedTask& other) = default;
  NTZR::CVal* Clone() const override { return new CScriptedTask(*this); }

  void Do(NTZR::CTessora& lib) override {
    NTZR::CTask::Do(lib);
    if (m_body) m_body(lib, *this);
    EndUndoCapture(lib);
  }
  void Update(NTZR::CTessora&, NTZR::CRef) override { ++*updates; }
  void EndDo(NTZR::CTessora& lib, NTZR::CRef input) override {
    ++*endDos;
    NTZR::CTask::EndDo(lib, input);
  }
  void SetOutput(NTZR::CRef output) { SetResult(std::move(output)); }

  std::shared_ptr<int> updates = std::make_shared<int>(0);
  std::shared_ptr<int> endDos = std::make_shared<int>(0);

 private:
  Body m_body;
};

}  // namespace NTZRAppTest
