#include "engine/ctask.h"

#include <string>
#include <utility>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"

namespace NTZR {

namespace {

constexpr const char* kName = "Name";
constexpr const char* kParams = "Params";
constexpr const char* kUndoAble = "UndoAble";
constexpr const char* kFlush = "Flush";
constexpr const char* kUndoData = "UndoData";
constexpr const char* kRedoData = "RedoData";

template <class T>
std::unique_ptr<T> CopyOf(const std::unique_ptr<T>& source) {
  return source ? std::make_unique<T>(*source) : nullptr;
}

// The island of an element from one of the mesh's pair tables; false for an
// element that no island holds, or an id the tables do not cover (records of
// one sub-task met after another changed the topology).
bool IslandOf(const std::vector<SDoubleSubID>& table, std::uint32_t index, std::uint32_t& island) {
  if (index >= table.size() || table[index].IslandID < 0) return false;
  island = static_cast<std::uint32_t>(table[index].IslandID);
  return true;
}

}  // namespace

// ---- Lifecycle ---------------------------------------------------------------------

CTask::CTask(std::int32_t undoFlags, const std::string& name, bool undoAble)
    : CVal(TYPE_TABLE, FLAG_NONE),
      m_undoFlags(undoFlags),
      m_result(NewValOfType(TYPE_NONE, FLAG_NONE)) {
  Add(kName, NewVal(name));
  Add(kParams, NewValOfType(TYPE_NONE, FLAG_NONE));
  Add(kUndoAble, NewVal(undoAble));
  Add(kFlush, NewVal(false));
}

CTask::CTask(const CTask& other) : CVal(TYPE_NONE, FLAG_NONE) { CTask::Copy(other); }

CTask::~CTask() = default;

void CTask::Copy(const CTask& other) {
  if (&other == this) return;
  CVal::operator=(other);
  m_undoFlags = other.m_undoFlags;
  m_beforeSnapshot.reset(other.m_beforeSnapshot
                             ? static_cast<CMultiMeshUV*>(other.m_beforeSnapshot->Clone())
                             : nullptr);
  m_afterSnapshot.reset(
      other.m_afterSnapshot ? static_cast<CMultiMeshUV*>(other.m_afterSnapshot->Clone()) : nullptr);
  m_uvRecords = CopyOf(other.m_uvRecords);
  m_flagRecords = CopyOf(other.m_flagRecords);
  m_result = other.m_result ? CRef(other.m_result->Clone()) : CRef();
}

// ---- Identity ------------------------------------------------------------------------

CRef CTask::GetResult() const { return m_result; }

bool CTask::IsUndoAble() const { return GetBoolByPath(kUndoAble); }

std::string CTask::GetName() const { return GetStringByPath(kName); }

std::int32_t CTask::GetUndoFlags() const { return m_undoFlags; }

void CTask::SetUndoAble(bool undoAble) { GetBoolRefByPath(kUndoAble) = undoAble; }

bool CTask::IsFlush() const { return GetBoolByPath(kFlush); }

bool CTask::HasError() const {
  return m_result && m_result->IsTable() && m_result->Exists("Error");
}

// ---- Interactive steps ---------------------------------------------------------------

// The input handles are taken by value: they are released on return.
void CTask::Update(CTessora& /*lib*/, CRef /*input*/) {}

void CTask::EndDo(CTessora& lib, CRef input) {
  input = CRef();
  EndUndoCapture(lib);
}

// ---- Value paths -----------------------------------------------------------------------

void CTask::AddUndoData(CVal& root, const std::string& path) { AddPathData(kUndoData, root, path); }

void CTask::AddRedoData(CVal& root, const std::string& path) { AddPathData(kRedoData, root, path); }

void CTask::AddPathData(const char* table, CVal& root, const std::string& path) {
  if (!Exists(table)) Add(table, NewValOfType(TYPE_TABLE, FLAG_NONE));
  const std::string entry =
      std::string(table) + "." + std::to_string(GetTableByPath(table).Size()) + ".";
  Add(entry + "Path", NewVal(path));
  const CRef& value = root.Get(path);
  CRef copy = value ? CRef(value->Clone()) : CRef();
  if (copy) SetAlwaysUpdate(copy);
  Add(entry + "Data", copy);
}

void CTask::RestorePathData(const char* table, CVal& root) {
  if (!Exists(table)) return;
  // Copied first: restoring may replace values that this task's own tree
  // shares with the document.
  const CRef entries = Get(table);
  for (const CRef& entry : entries->GetTable()) {
    const std::string path = entry->GetStringByPath("Path");
    const CRef& data = entry->Get("Data");
    CRef copy = data ? CRef(data->Clone()) : CRef();
    if (copy) ClearAlwaysUpdate(copy);
    root.Add(path, copy);
    // Replacing an entry stamps no table on the way; values derived from
    // them must see the change.
    root.GetNodeForWrite(path);
  }
}

// ---- Change report ---------------------------------------------------------------------

void CTask::FillRepport(CTessora& lib, CDataRepport& report, bool /*undo*/) {
  report.AddTaskFlags(m_undoFlags);
  const CMultiMeshUV& mesh = static_cast<const CTessora&>(lib).GetMesh();
  if ((m_undoFlags & UNDO_MESH) != 0) {
    // The islands of the old document need not match the new ones: every
    // island of the current document is reported as wholly changed.
    report.SetIslandsWhollyChanged(mesh.GetIslandsNB());
  }
  if ((m_undoFlags & UNDO_UVS) != 0 && m_uvRecords) {
    for (const SUVRecord& record : *m_uvRecords) {
      if (record.Before != record.After) report.GetIsland(record.Island).UVsChanged = true;
    }
  }
  if ((m_undoFlags & UNDO_ANY_FLAGS) != 0 && m_flagRecords) {
    for (const SFlagRecord& record : *m_flagRecords) {
      const std::uint32_t changed = record.Before ^ record.After;
      std::uint32_t island = 0;
      switch (record.Kind) {
        case FLAGKIND_TRI:
          if (IslandOf(mesh.GetTriGlobIDToDoubleSubID(), record.Index, island)) {
            report.GetIsland(island).TriChanges |= changed;
          }
          break;
        case FLAGKIND_EDGE:
          if (IslandOf(mesh.GetEdgeGlobIDToDoubleSubID(), record.Index, island)) {
            report.GetIsland(island).EdgeChanges |= changed;
          }
          break;
        case FLAGKIND_VERT:
          if (IslandOf(mesh.GetVertGlobIDToDoubleSubID(), record.Index, island)) {
            report.GetIsland(island).VertChanges |= changed;
          }
          break;
        case FLAGKIND_ISLAND:
          report.GetIsland(record.Index).IslandChanges |= changed;
          break;
        default:
          break;
      }
    }
  }
}

// ---- Size ------------------------------------------------------------------------------

std::uint64_t CTask::GetSizeInMem() const {
  std::uint64_t size = 0;
  if (m_beforeSnapshot) size += m_beforeSnapshot->GetSizeInMem();
  if (m_afterSnapshot) size += m_afterSnapshot->GetSizeInMem();
  if (m_uvRecords) size += kUVRecordSize * m_uvRecords->size();
  if (m_flagRecords) size += kFlagRecordSize * m_flagRecords->size();
  return size;
}

}  // namespace NTZR
