/*
 * Runs a caller's function as an undoable task, framed by the base's Do and the end of the undo
 * capture, and can then report a fixed error.
 */
#include "testsupport/changetask.h"

#include <utility>

#include "engine/ctessora.h"

namespace NTZRTest {

NTZR::CRef ErrorResult(const std::string& message) {
  NTZR::CRef result = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  result->Add("Error.Msg", NTZR::NewVal(message));
  return result;
}

CChangeTask::CChangeTask(std::int32_t flags, const std::string& name, Change change, bool undoAble)
    : CTask(flags, name, undoAble), m_change(std::move(change)) {}

CChangeTask::CChangeTask(const CChangeTask& other)
    : CTask(other), m_change(other.m_change), m_reportError(other.m_reportError) {}

void CChangeTask::Do(NTZR::CTessora& lib) {
  CTask::Do(lib);
  if (m_change) m_change(lib);
  // The error doesn't undo the change: both are there when the capture ends.
  if (m_reportError) {
    NTZR::CRef result = ErrorResult("it went wrong");
    result->Add("Error.Code", NTZR::NewVal(1));
    SetResult(result);
  }
  EndUndoCapture(lib);
}

}  // namespace NTZRTest
