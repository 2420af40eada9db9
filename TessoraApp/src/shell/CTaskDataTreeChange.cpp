#include "shell/CTaskDataTreeChange.h"

#include "feature/CAppHost.h"
#include "feature/CFeature.h"
#include "value/cex.h"

namespace {

// Tables merge entry by entry, an entry only in the new value is an error
// unless it begins with "__", and the result is written into the current
// value itself.
constexpr std::uint32_t kWritePolicy = 0x2042;

constexpr const char* kRefreshPath = "!";

// A snapshot that no refresh recomputes.
NTZR::CRef Frozen(const NTZR::CRef& value) {
  if (!value) return value;
  return NTZR::CVal::SetAlwaysUpdate(NTZR::CRef(value->Clone()));
}

NTZR::CRef PathResult(const std::string& path) {
  NTZR::CRef result = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  result->Add("Path", NTZR::NewVal(path));
  return result;
}

}  // namespace

// ---- Parameters ---------------------------------------------------------------

CTaskDataTreeChangeParam::CTaskDataTreeChangeParam(const std::string& path, const NTZR::CRef& value,
                                                   bool update, bool undoable)
    : NTZR::CVal(MakeDataTreeChangeParam(path, value, update, undoable)->GetTable()) {}

NTZR::CVal* CTaskDataTreeChangeParam::Clone() const { return new CTaskDataTreeChangeParam(*this); }

NTZR::CRef CTaskDataTreeChangeParam::BuildDefaults() {
  NTZR::CRef defaults = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  defaults->Add("Path", NTZR::NewValOfType(NTZR::CVal::TYPE_STRING, NTZR::CVal::FLAG_ADD_DEFAULT));
  defaults->Add("Value", NTZR::NewValOfType(NTZR::CVal::TYPE_NONE));
  defaults->Add("Update", NTZR::NewVal(false));
  defaults->Add("UndoAble", NTZR::NewVal(false));
  return defaults;
}

// ---- Task ---------------------------------------------------------------------

CTaskDataTreeChange::CTaskDataTreeChange(const std::string& path, const NTZR::CRef& oldValue,
                                         const NTZR::CRef& newValue)
    : NTZR::CTask(0, "TaskDataTreeChange", true),
      m_path(path),
      m_oldValue(Frozen(oldValue)),
      m_newValue(Frozen(newValue)) {}

CTaskDataTreeChange::CTaskDataTreeChange(const std::string& path, const NTZR::CRef& newValue)
    : NTZR::CTask(0, "TaskDataTreeChange", false), m_path(path), m_newValue(Frozen(newValue)) {}

CTaskDataTreeChange::CTaskDataTreeChange(const CTaskDataTreeChange& other)
    : NTZR::CTask(other),
      m_path(other.m_path),
      m_oldValue(other.m_oldValue),
      m_newValue(other.m_newValue) {}

CTaskDataTreeChange::~CTaskDataTreeChange() = default;

NTZR::CVal* CTaskDataTreeChange::Clone() const { return new CTaskDataTreeChange(*this); }

void CTaskDataTreeChange::Do(NTZR::CTessora&) {
  if (m_path.empty()) return;
  if (m_path == kRefreshPath) {
    SetResult(PathResult(m_path));
    return;
  }
  Write(m_newValue);
}

void CTaskDataTreeChange::Update(NTZR::CTessora&, NTZR::CRef input) {
  m_newValue = std::move(input);
  if (!m_path.empty()) Write(m_newValue);
}

void CTaskDataTreeChange::Undo(NTZR::CTessora&) {
  if (!m_path.empty()) Write(m_oldValue);
}

void CTaskDataTreeChange::Redo(NTZR::CTessora&) {
  if (!m_path.empty()) Write(m_newValue);
}

void CTaskDataTreeChange::Write(const NTZR::CRef& value) {
  if (!value) throw NTZR::CEx("CTaskDataTreeChange: no value to write at '" + m_path + "'");
  NTZR::CVal& root = GetAppHost().GetAppFeature();
  const NTZR::CRef current = root.Get(m_path);
  // The merge writes into its target as it goes and leaves a failed one half
  // done: it runs on a copy first, so a failure changes nothing.
  NTZR::CVal::Merge(NTZR::CRef(current->Clone()), value, kWritePolicy, m_path, m_path);
  NTZR::CRef merged = NTZR::CVal::Merge(current, value, kWritePolicy, m_path, m_path);
  // The snapshot's frozen mark came along with its content.
  NTZR::CVal::ClearAlwaysUpdate(merged);
  root.Add(m_path, merged);
  SetResult(PathResult(m_path));
}
