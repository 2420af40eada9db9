/*
 * Pins vertices and constrains edges on the current selection, as a task that can be undone. Do
 * settles mode and kind before it touches the mesh, then starts the base's capture, copies the
 * pins, edits, copies the pins again and ends the capture. Undo, Redo and RestoreBeforeCapture
 * call the base first and then put back the matching copy of the pins. Pins are a value stored in
 * each island, while constraints and selection are bits in the elements' own flag words, so only
 * the pins need copies here. The static editing methods take just a mesh and record nothing for
 * undo.
 */
#include "edit/ctaskconstrain.h"

#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/editingparams.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/ndatamap.h"
#include "value/cex.h"

namespace NTZR {

namespace {

constexpr char kParams[] = "Params";
constexpr char kPin[] = "Pin";
constexpr char kUnsupportedKind[] = "Unsupported primType for pinUnPin method";
constexpr std::uint32_t kVisibleSelected = 0x1 | 0x2;
// Cleared as a pair wherever a constraint changes, so that an edge never ends up both horizontal
// and vertical.
constexpr std::uint32_t kConstraintBits =
    CEdgeUV::PROPERTY_CONSTRAINED_H | CEdgeUV::PROPERTY_CONSTRAINED_V;

// The modes, as the panels and scripts spell them.
enum class EMode { Pin, UnPin, UnPinAll, EdgeH, EdgeV, UnConstrainEdge, UnConstrainAllEdges, Auto };

// The match is exact, including case: "pin" throws just as an unknown word does.
EMode ModeFromName(const std::string& mode) {
  if (mode == "Pin") return EMode::Pin;
  if (mode == "UnPin") return EMode::UnPin;
  if (mode == "UnPinAll") return EMode::UnPinAll;
  if (mode == "EdgeH") return EMode::EdgeH;
  if (mode == "EdgeV") return EMode::EdgeV;
  if (mode == "UnConstrainEdge") return EMode::UnConstrainEdge;
  if (mode == "UnConstrainAllEdges") return EMode::UnConstrainAllEdges;
  if (mode == "AutoEdgeHV") return EMode::Auto;
  // A misspelt mode that succeeded would be filed for undo having done
  // nothing, and the caller would never learn.
  throw CEx("Unknown Constrain Mode: " + mode);
}

std::vector<std::uint32_t> Islands(const CMultiMeshUV& mesh, bool selectedOnly) {
  std::vector<std::uint32_t> islands;
  mesh.GetIslandIDs(islands, selectedOnly, true, true);
  return islands;
}

// Both bits must be set, so this compares with the whole mask instead of testing for non-zero: 0x3
// and 0x103 pass, 0x1 or 0x2 alone does not.
bool IsSelected(std::uint32_t flags) { return (flags & kVisibleSelected) == kVisibleSelected; }

// The island's "Pin" array, made when missing and sized to its vertices.
std::vector<double>& PinArrayOf(CSubMesh& island) {
  if (!island.Exists(kPin)) island.Add(kPin, NewVal(std::vector<double>()));
  std::vector<double>& pins = island.GetDoublesRefByPath(kPin);
  // Existing entries keep their place and new ones start free: {1, 0, 1} in an island of five
  // vertices becomes {1, 0, 1, 0, 0}. Without this, the writes by vertex index could run past the
  // end.
  pins.resize(island.GetVertsNB(), 0.0);
  return pins;
}

void ConstrainEdge(CEdgeUV& edge, CTaskConstrain::CONSTRAINS constraint) {
  // Dropping both bits first makes the new constraint replace the old one, and makes
  // CONSTRAIN_NONE a plain removal, since neither branch below then sets anything.
  edge.ClearProperty(kConstraintBits);
  if (constraint == CTaskConstrain::CONSTRAIN_HORIZONTAL) {
    edge.SetProperty(CEdgeUV::PROPERTY_CONSTRAINED_H);
  } else if (constraint == CTaskConstrain::CONSTRAIN_VERTICAL) {
    edge.SetProperty(CEdgeUV::PROPERTY_CONSTRAINED_V);
  }
  edge.ClearProperty(CEdgeUV::PROPERTY_SELECTED);
}

}  // namespace

CTaskConstrain::CTaskConstrain(CRef given) : CTask(UNDO_FLAGS, "Constrain", true) {
  // Stands in for a null handle, so that the parameters are always built from a real table.
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CTaskConstrainParams(given ? *given : *empty)), true);
}

CTaskConstrain::CTaskConstrain(const CTaskConstrain& other)
    : CTask(other), m_pinsCaptured(other.m_pinsCaptured) {
  // The values are cloned because copying the handles alone would leave both tasks sharing the
  // same pin arrays.
  for (const auto& [island, pins] : other.m_beforePins) m_beforePins[island] = CRef(pins->Clone());
  for (const auto& [island, pins] : other.m_afterPins) m_afterPins[island] = CRef(pins->Clone());
}

CTaskConstrain::~CTaskConstrain() = default;

CVal* CTaskConstrain::Clone() const { return new CTaskConstrain(*this); }

const CTaskConstrainParams& CTaskConstrain::GetParams() const {
  // A cast to a reference throws std::bad_cast if the node has another type, so "Params" must stay
  // the CTaskConstrainParams the constructor put there.
  return dynamic_cast<const CTaskConstrainParams&>(*GetNode(kParams));
}

void CTaskConstrain::Do(CTessora& lib) {
  const CTaskConstrainParams& params = GetParams();
  const EMode mode = ModeFromName(params.GetStringByPath("Mode"));
  const std::string kindName = params.GetStringByPath("PrimType");
  const PRIMTYPES kind = PrimTypeFromName(kindName);
  const bool pinKindOK = kind == PRIMTYPE_VERTEX || kind == PRIMTYPE_EDGE ||
                         kind == PRIMTYPE_TRIANGLE || kind == PRIMTYPE_ISLAND;
  const bool edgeKindOK = kind == PRIMTYPE_EDGE || kind == PRIMTYPE_ISLAND;
  // Tested before CTask::Do, so a refusal leaves no capture begun and no pins copied. EdgeH with
  // triangles throws, for example, while UnPinAll, UnConstrainAllEdges and Auto pass with whatever
  // kind PrimTypeFromName returned.
  if (((mode == EMode::Pin || mode == EMode::UnPin) && !pinKindOK) ||
      ((mode == EMode::EdgeH || mode == EMode::EdgeV || mode == EMode::UnConstrainEdge) &&
       !edgeKindOK)) {
    NTZR_THROW_CODE_EX(kUnsupportedKind);
  }

  CTask::Do(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  // Has to come before CopyPins, which looks for pins in the islands only.
  NDataMap::MoveAllToIslands(mesh);
  m_beforePins = CopyPins(mesh);
  // Set only once the copy is complete, because RestoreBeforeCapture relies on it to know that
  // m_beforePins can be used.
  m_pinsCaptured = true;

  // For the two "All" modes only the island kind narrows the work to selected islands; with any
  // other kind they cover all the islands that Islands lists.
  const bool islandsOnly = kind == PRIMTYPE_ISLAND;
  switch (mode) {
    case EMode::Pin:
      PinUnPinSelectedPrim(mesh, true, kind, true);
      break;
    case EMode::UnPin:
      PinUnPinSelectedPrim(mesh, false, kind, true);
      break;
    case EMode::UnPinAll:
      UnPinAll(mesh, islandsOnly);
      break;
    case EMode::EdgeH:
      ConstrainSelectedEdges(mesh, CONSTRAIN_HORIZONTAL, kind);
      break;
    case EMode::EdgeV:
      ConstrainSelectedEdges(mesh, CONSTRAIN_VERTICAL, kind);
      break;
    case EMode::UnConstrainEdge:
      ConstrainSelectedEdges(mesh, CONSTRAIN_NONE, kind);
      break;
    case EMode::UnConstrainAllEdges:
      UnConstrainAllEdges(mesh, islandsOnly);
      break;
    // No edit, but the pins are still copied and the capture still ended below, so Undo and Redo
    // run as for the other modes.
    case EMode::Auto:
      break;
  }

  m_afterPins = CopyPins(mesh);
  EndUndoCapture(lib);
}

void CTaskConstrain::Undo(CTessora& lib) {
  CTask::Undo(lib);
  PutPins(lib.GetMesh(), m_beforePins);
}

void CTaskConstrain::Redo(CTessora& lib) {
  CTask::Redo(lib);
  PutPins(lib.GetMesh(), m_afterPins);
}

void CTaskConstrain::RestoreBeforeCapture(CTessora& lib) {
  CTask::RestoreBeforeCapture(lib);
  // If Do failed before its copy, m_beforePins is empty, and PutPins with an empty map would strip
  // the pins from every island.
  if (m_pinsCaptured) PutPins(lib.GetMesh(), m_beforePins);
}

void CTaskConstrain::FillRepport(CTessora& lib, CDataRepport& report, bool undo) {
  CTask::FillRepport(lib, report, undo);
  // The cast picks the const GetMesh, as the report only reads the mesh. The islands are marked
  // whatever the mode was, for undo as well, without comparing the pins.
  for (const std::uint32_t i : Islands(static_cast<const CTessora&>(lib).GetMesh(), false)) {
    report.GetIsland(i).PinChanged = true;
  }
}

CTaskConstrain::CPins CTaskConstrain::CopyPins(const CMultiMeshUV& mesh) {
  CPins pins;
  // Runs over all islands by index and not through Islands, so that no island is left out of the
  // copy. One without pins gets no entry, which PutPins takes to mean that it had none.
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    // A clone is needed because PinArrayOf hands out a reference and the pins are then changed in
    // place.
    if (island.Exists(kPin)) pins[i] = CRef(island.Get(kPin)->Clone());
  }
  return pins;
}

void CTaskConstrain::PutPins(CMultiMeshUV& mesh, const CPins& pins) {
  // Clearing every island first takes away the arrays Do created in islands that had none. The
  // map's keys are island indices, so the islands must be numbered as they were when the copy was
  // made.
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) mesh.GetIsland(i).Remove(kPin);
  // The mesh receives its own clone, so later edits cannot alter the stored copy and Undo or Redo
  // can apply it again.
  for (const auto& [i, values] : pins) mesh.GetIsland(i).Add(kPin, CRef(values->Clone()));
}

void CTaskConstrain::PinUnPinSelectedPrim(CMultiMeshUV& mesh, bool pin, PRIMTYPES kind,
                                          bool deselect) {
  // Repeated from Do because this method is public and static, and can be called without it.
  if (kind != PRIMTYPE_VERTEX && kind != PRIMTYPE_EDGE && kind != PRIMTYPE_TRIANGLE &&
      kind != PRIMTYPE_ISLAND) {
    NTZR_THROW_CODE_EX(kUnsupportedKind);
  }
  const double value = pin ? 1.0 : 0.0;
  if (kind == PRIMTYPE_ISLAND) {
    if (!pin) {
      // Unpinning an island removes its array instead of filling it with zeros; PinArrayOf makes a
      // fresh one when it is next needed.
      UnPinAll(mesh, true);
      return;
    }
    // Pinning an island pins all of it: the unfold then keeps it as it lies.
    for (const std::uint32_t i : Islands(mesh, true)) {
      CSubMesh& island = mesh.GetIsland(i);
      std::vector<double>& pins = PinArrayOf(island);
      pins.assign(pins.size(), 1.0);
    }
    return;
  }

  for (const std::uint32_t i : Islands(mesh, false)) {
    CSubMesh& island = mesh.GetIsland(i);
    // The array is made for every listed island, even if nothing in it turns out to be selected,
    // and for unpinning too.
    std::vector<double>& pins = PinArrayOf(island);
    // Edges and triangles give mesh-wide vertex numbers, while the array is indexed by the
    // vertex's place in its island. A vertex shared by several selected elements is simply written
    // again with the same value.
    const auto set = [&](std::uint32_t globalVertex) {
      pins[island.GetVertSubID(globalVertex)] = value;
    };
    if (kind == PRIMTYPE_VERTEX) {
      for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
        CVertexUV& vertex = island.GetVert(v);
        if (!IsSelected(vertex.GetProperties())) continue;
        pins[v] = value;
        if (deselect) vertex.SetProperties(vertex.GetProperties() & ~CVertexUV::PROPERTY_SELECTED);
      }
    } else if (kind == PRIMTYPE_EDGE) {
      for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
        CEdgeUV& edge = island.GetEdge(e);
        if (!IsSelected(edge.GetProperties())) continue;
        set(edge.GetVertID(0));
        set(edge.GetVertID(1));
        if (deselect) edge.ClearProperty(CEdgeUV::PROPERTY_SELECTED);
      }
    } else {
      for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
        CTriUV& tri = island.GetTri(t);
        if (!IsSelected(tri.GetProperties())) continue;
        for (std::uint32_t k = 0; k < 3; ++k) set(tri.GetVertID(k));
        if (deselect) tri.ClearProperty(CTriUV::PROPERTY_SELECTED);
      }
    }
  }
}

void CTaskConstrain::ConstrainSelectedEdges(CMultiMeshUV& mesh, CONSTRAINS constraint,
                                            PRIMTYPES kind) {
  if (kind == PRIMTYPE_EDGE) {
    for (const std::uint32_t i : Islands(mesh, false)) {
      CSubMesh& island = mesh.GetIsland(i);
      for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
        CEdgeUV& edge = island.GetEdge(e);
        if (IsSelected(edge.GetProperties())) ConstrainEdge(edge, constraint);
      }
    }
  } else if (kind == PRIMTYPE_ISLAND) {
    for (const std::uint32_t i : Islands(mesh, true)) {
      CSubMesh& island = mesh.GetIsland(i);
      for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
        // The edge's own selection is not tested here: choosing the island is enough, and each of
        // its edges is deselected along the way.
        ConstrainEdge(island.GetEdge(e), constraint);
      }
    }
  } else {
    NTZR_THROW_CODE_EX(kUnsupportedKind);
  }
}

void CTaskConstrain::UnPinAll(CMultiMeshUV& mesh, bool selectedIslandsOnly) {
  for (const std::uint32_t i : Islands(mesh, selectedIslandsOnly)) mesh.GetIsland(i).Remove(kPin);
}

void CTaskConstrain::UnConstrainAllEdges(CMultiMeshUV& mesh, bool selectedIslandsOnly) {
  for (const std::uint32_t i : Islands(mesh, selectedIslandsOnly)) {
    CSubMesh& island = mesh.GetIsland(i);
    for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
      // Unlike ConstrainEdge this leaves the selection alone: flags 0x203 become 0x003.
      island.GetEdge(e).ClearProperty(kConstraintBits);
    }
  }
}

}  // namespace NTZR
