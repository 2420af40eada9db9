// Undo capture of CTask: what the base records before and after a task's
// change, and how Undo, Redo and the rollback of a failed task put it back.
#include <cstdint>
#include <string>

#include "engine/ctask.h"
#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "value/cex.h"

namespace NTZR {

namespace {

constexpr const char* kIslands = "Islands";
constexpr const char* kUndoData = "UndoData";
constexpr const char* kRedoData = "RedoData";

// Restored flag words of vertices, edges and triangles lose the highlight bit:
// a highlight belongs to the moment it was shown, not to the document state.
constexpr std::uint32_t kHighlightBit = 0x4;

// The island at index of the "Islands" table; an index past the end throws
// CVal::CExBadArrayIndex.
CSubMesh& IslandAt(CTable& islands, std::uint32_t index) {
  return dynamic_cast<CSubMesh&>(*islands.At(index));
}
const CSubMesh& IslandAt(const CTable& islands, std::uint32_t index) {
  return dynamic_cast<const CSubMesh&>(*islands.At(index));
}

// The island's whole flag word (the island only answers per mask).
std::uint32_t IslandFlags(const CSubMesh& island) {
  std::uint32_t word = 0;
  for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
    if (island.HasProperty(bit)) word |= bit;
  }
  return word;
}

// Replaces the whole flag word of a record or island that offers only the
// per-mask setters.
template <class T>
void SetFlagWord(T& element, std::uint32_t word) {
  element.ClearProperty(~word);
  element.SetProperty(word);
}

void CheckIndex(std::uint32_t index, std::uint32_t count) {
  if (index >= count) {
    throw CVal::CExBadArrayIndex(index, static_cast<std::uint64_t>(count) - 1);
  }
}

// The current flag word of the element a record names; false for a record of
// an unknown kind. An element that does not exist throws
// CVal::CExBadArrayIndex.
bool ReadFlagWord(const CMultiMeshUV& mesh, const CTable& islands, const CTask::SFlagRecord& record,
                  std::uint32_t& word) {
  switch (record.Kind) {
    case CTask::FLAGKIND_TRI:
      CheckIndex(record.Index, mesh.GetTrisNB());
      word = mesh.GetTri(record.Index).GetProperties();
      return true;
    case CTask::FLAGKIND_EDGE:
      CheckIndex(record.Index, mesh.GetEdgesNB());
      word = mesh.GetEdge(record.Index).GetProperties();
      return true;
    case CTask::FLAGKIND_VERT:
      CheckIndex(record.Index, mesh.GetVertsNB());
      word = mesh.GetVert(record.Index).GetProperties();
      return true;
    case CTask::FLAGKIND_ISLAND:
      word = IslandFlags(IslandAt(islands, record.Index));
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- Before capture ------------------------------------------------------------------

void CTask::Do(CTessora& lib) {
  CMultiMeshUV& mesh = lib.GetMesh();
  if ((m_undoFlags & UNDO_MESH) != 0) {
    // A whole-document copy is the costliest capture (as long again as the
    // document itself, and the memory twice over). Only Undo and the
    // rollback of a failed task read it, and neither reaches a task that is
    // not undoable unless it runs as a step of a combined task: the import
    // builds its new document aside and swaps it in only once it succeeded.
    if (IsUndoAble() || IsStepOfCombinedTask()) {
      CaptureMeshBefore(mesh);
    } else {
      m_beforeSnapshot.reset();
    }
  }
  if ((m_undoFlags & UNDO_UVS) != 0) CaptureUVsBefore(mesh);
  if ((m_undoFlags & UNDO_ANY_FLAGS) != 0) CaptureFlagsBefore(mesh);
}

bool CTask::IsStepOfCombinedTask() const {
  // A combined task holds its steps in a table of its own.
  const CVal* table = GetParent();
  return table != nullptr && dynamic_cast<const CTask*>(table->GetParent()) != nullptr;
}

void CTask::CaptureMeshBefore(CMultiMeshUV& mesh) {
  // The old snapshot goes first: two whole meshes at once is the peak to
  // avoid on large documents.
  m_beforeSnapshot.reset();
  m_beforeSnapshot.reset(static_cast<CMultiMeshUV*>(mesh.Clone()));
}

void CTask::CaptureUVsBefore(CMultiMeshUV& mesh) {
  if (!m_uvRecords) m_uvRecords = std::make_unique<std::vector<SUVRecord>>();
  std::vector<SUVRecord>& records = *m_uvRecords;
  records.clear();
  records.reserve(mesh.GetVertsNB());
  const CTable& islands = static_cast<const CMultiMeshUV&>(mesh).GetTableByPath(kIslands);
  const auto islandCount = static_cast<std::uint32_t>(islands.Size());
  for (std::uint32_t i = 0; i < islandCount; ++i) {
    const CSubMesh& island = IslandAt(islands, i);
    if (!island.HasProperty(CSubMesh::PROPERTY_VISIBLE)) continue;
    const std::uint32_t verts = island.GetVertsNB();
    for (std::uint32_t j = 0; j < verts; ++j) {
      records.push_back(SUVRecord{i, j, island.GetVert(j).GetUVW(), CVector3()});
    }
  }
}

void CTask::CaptureFlagsBefore(CMultiMeshUV& mesh) {
  if (!m_flagRecords) m_flagRecords = std::make_unique<std::vector<SFlagRecord>>();
  const CTable& islands = static_cast<const CMultiMeshUV&>(mesh).GetTableByPath(kIslands);
  const bool limited = (m_undoFlags & UNDO_FLAG_KINDS) != 0;
  const auto take = [&](std::int32_t kindFlag, std::uint32_t count) {
    return !limited || (m_undoFlags & kindFlag) != 0 ? count : 0u;
  };
  const std::uint32_t verts = take(UNDO_VERTS, mesh.GetVertsNB());
  const std::uint32_t tris = take(UNDO_TRIS, mesh.GetTrisNB());
  const std::uint32_t edges = take(UNDO_EDGES, mesh.GetEdgesNB());
  const std::uint32_t islandCount = take(UNDO_ISLANDS, static_cast<std::uint32_t>(islands.Size()));

  std::vector<SFlagRecord>& records = *m_flagRecords;
  records.resize(static_cast<std::size_t>(verts) + tris + edges + islandCount);
  std::size_t k = 0;
  for (std::uint32_t v = 0; v < verts; ++v) {
    records[k++] = SFlagRecord{FLAGKIND_VERT, v, mesh.GetVert(v).GetProperties(), 0};
  }
  for (std::uint32_t t = 0; t < tris; ++t) {
    records[k++] = SFlagRecord{FLAGKIND_TRI, t, mesh.GetTri(t).GetProperties(), 0};
  }
  for (std::uint32_t e = 0; e < edges; ++e) {
    records[k++] = SFlagRecord{FLAGKIND_EDGE, e, mesh.GetEdge(e).GetProperties(), 0};
  }
  for (std::uint32_t i = 0; i < islandCount; ++i) {
    records[k++] = SFlagRecord{FLAGKIND_ISLAND, i, IslandFlags(IslandAt(islands, i)), 0};
  }
}

// ---- After capture -------------------------------------------------------------------

void CTask::EndUndoCapture(CTessora& lib) {
  CMultiMeshUV& mesh = lib.GetMesh();
  if ((m_undoFlags & UNDO_MESH) != 0) {
    m_afterSnapshot.reset();
    m_afterSnapshot.reset(static_cast<CMultiMeshUV*>(mesh.Clone()));
  }
  if ((m_undoFlags & UNDO_UVS) != 0) CaptureUVsAfter(mesh);
  if ((m_undoFlags & UNDO_ANY_FLAGS) != 0) CaptureFlagsAfter(mesh);
}

void CTask::CaptureUVsAfter(CMultiMeshUV& mesh) {
  if (!m_uvRecords) return;
  const CTable& islands = static_cast<const CMultiMeshUV&>(mesh).GetTableByPath(kIslands);
  const CSubMesh* island = nullptr;
  std::uint32_t islandIndex = 0;
  for (SUVRecord& record : *m_uvRecords) {
    if (island == nullptr || record.Island != islandIndex) {
      island = &IslandAt(islands, record.Island);
      islandIndex = record.Island;
    }
    CheckIndex(record.Vertex, island->GetVertsNB());
    record.After = island->GetVert(record.Vertex).GetUVW();
  }
}

void CTask::CaptureFlagsAfter(CMultiMeshUV& mesh) {
  if (!m_flagRecords) m_flagRecords = std::make_unique<std::vector<SFlagRecord>>();
  const CTable& islands = static_cast<const CMultiMeshUV&>(mesh).GetTableByPath(kIslands);
  // Only the elements whose flags changed are kept: a selection change on a
  // large mesh keeps a handful of records for undo.
  auto changed = std::make_unique<std::vector<SFlagRecord>>();
  for (const SFlagRecord& record : *m_flagRecords) {
    std::uint32_t word = 0;
    if (!ReadFlagWord(mesh, islands, record, word) || word == record.Before) continue;
    changed->push_back(SFlagRecord{record.Kind, record.Index, record.Before, word});
  }
  m_flagRecords = std::move(changed);
}

// ---- Restore -------------------------------------------------------------------------

void CTask::Undo(CTessora& lib) { Restore(lib, ESide::Before, __PRETTY_FUNCTION__); }

void CTask::Redo(CTessora& lib) { Restore(lib, ESide::After, __PRETTY_FUNCTION__); }

void CTask::RestoreBeforeCapture(CTessora& lib) { Restore(lib, ESide::Before, nullptr); }

void CTask::Restore(CTessora& lib, ESide side, const char* function) {
  const bool before = side == ESide::Before;
  // Each kind is checked just before it is restored: the kinds before it
  // (mesh, then UVs, then flags) are already back when a later one fails.
  const auto missing = [&](const char* what) {
    if (function == nullptr) return;
    throw CCodeEx(__FILE__, __LINE__, function,
                  std::string("No ") + what + " available for " + (before ? "undo" : "redo"));
  };
  CMultiMeshUV* mesh = &lib.GetMesh();
  if ((m_undoFlags & UNDO_MESH) != 0) {
    const CMultiMeshUV* snapshot = before ? m_beforeSnapshot.get() : m_afterSnapshot.get();
    if (snapshot == nullptr) {
      missing("full data");
    } else {
      RestoreMesh(lib, *snapshot);
      mesh = &lib.GetMesh();
    }
  }
  if ((m_undoFlags & UNDO_UVS) != 0) {
    if (!m_uvRecords) {
      missing("coordinates");
    } else {
      RestoreUVs(*mesh, side);
    }
  }
  if ((m_undoFlags & UNDO_ANY_FLAGS) != 0) {
    if (!m_flagRecords) {
      missing("properties");
    } else {
      RestoreFlags(*mesh, side);
    }
  }
  RestorePathData(before ? kUndoData : kRedoData, lib);
}

void CTask::RestoreMesh(CTessora& lib, const CMultiMeshUV& snapshot) {
  // A clone, never the snapshot itself, so undo and redo can repeat.
  CRef mesh(snapshot.Clone());
  lib.Add("Mesh", mesh);
  // The current UV set is the document mesh: it follows. Without UV sets
  // there is no set to follow, and adding one would invent a set that the
  // document never had.
  CVal& uvSets = *lib.GetNodeForWrite("UVSets");
  if (!uvSets.GetTable().IsEmpty()) {
    uvSets.Add(lib.GetStringByPath("CurrentUVSetName"), mesh);
  }
  lib.CheckConsistency();
}

void CTask::RestoreUVs(CMultiMeshUV& mesh, ESide side) {
  const bool before = side == ESide::Before;
  CTable& islands = mesh.GetTableRefByPath(kIslands);
  CSubMesh* island = nullptr;
  std::uint32_t islandIndex = 0;
  for (const SUVRecord& record : *m_uvRecords) {
    if (island == nullptr || record.Island != islandIndex) {
      island = &IslandAt(islands, record.Island);
      islandIndex = record.Island;
    }
    CheckIndex(record.Vertex, island->GetVertsNB());
    island->GetVert(record.Vertex).SetUVW(before ? record.Before : record.After);
  }
}

void CTask::RestoreFlags(CMultiMeshUV& mesh, ESide side) {
  const bool before = side == ESide::Before;
  CTable& islands = mesh.GetTableRefByPath(kIslands);
  for (const SFlagRecord& record : *m_flagRecords) {
    const std::uint32_t word = before ? record.Before : record.After;
    switch (record.Kind) {
      case FLAGKIND_TRI:
        CheckIndex(record.Index, mesh.GetTrisNB());
        SetFlagWord(mesh.GetTri(record.Index), word & ~kHighlightBit);
        break;
      case FLAGKIND_EDGE:
        CheckIndex(record.Index, mesh.GetEdgesNB());
        SetFlagWord(mesh.GetEdge(record.Index), word & ~kHighlightBit);
        break;
      case FLAGKIND_VERT:
        CheckIndex(record.Index, mesh.GetVertsNB());
        mesh.GetVert(record.Index).SetProperties(word & ~kHighlightBit);
        break;
      case FLAGKIND_ISLAND:
        SetFlagWord(IslandAt(islands, record.Index), word);
        break;
      default:
        break;
    }
  }
}

}  // namespace NTZR
