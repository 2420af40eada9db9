#pragma once

// A task for the task and library tests whose change is any function of the
// library object, and the "Error" result a failing task reports.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/ctask.h"
#include "value/cval.h"

namespace NTZRTest {

// A task result table holding "Error.Msg".
NTZR::CRef ErrorResult(const std::string& message);

// A task whose change is a function of the library object, between the base's
// before and after capture. It can also report an "Error" in its result.
class CChangeTask : public NTZR::CTask {
 public:
  using Change = std::function<void(NTZR::CTessora&)>;

  CChangeTask(std::int32_t flags, const std::string& name, Change change, bool undoAble = true);
  CChangeTask(const CChangeTask& other);
  NTZR::CVal* Clone() const override { return new CChangeTask(*this); }

  void Do(NTZR::CTessora& lib) override;

  void ReportError() { m_reportError = true; }

 private:
  Change m_change;
  bool m_reportError = false;
};

}  // namespace NTZRTest
