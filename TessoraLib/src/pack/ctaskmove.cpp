/*
 * Moves mesh vertices by lists of absolute UVW records and keeps one list for each direction, so
 * undoing or redoing is just writing a list back. Do computes the target records from the
 * parameters, pairs them with the current positions and writes the targets. Update then takes
 * further positions from its input, adds vertices the task has not met yet to both lists and
 * rereads the reached positions from the mesh. The two lists stay parallel: entry i of each names
 * the same vertex. In both paths the old positions must be read before ApplyVertexIOs runs,
 * because afterwards the mesh no longer holds them.
 */
#include "pack/ctaskmove.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/packparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "pack/nquadgrid.h"
#include "value/cex.h"
#include "value/ctransform2.h"
#include "value/primtypes.h"

namespace NTZR {

namespace {

constexpr char kParams[] = "Params";

// A vertex of the document named by island index and sub-id.
std::uint64_t VertexKey(const CVertexIO& record) {
  // The island index fills the high 32 bits and the sub-id the low 32, so island 2, vertex 5 gives
  // 0x0000000200000005. Going through uint32 first keeps a negative sub-id from sign-extending
  // over the island half.
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(record.SubMeshID)) << 32) |
         static_cast<std::uint32_t>(record.SubVertID);
}

CVector3 CurrentUVW(const CMultiMeshUV& mesh, const CVertexIO& record) {
  return mesh.GetIsland(static_cast<std::uint32_t>(record.SubMeshID))
      .GetVert(static_cast<std::uint32_t>(record.SubVertID))
      .GetUVW();
}

bool SymmetryEnabled(const CMultiMeshUV& mesh) {
  // Exists is asked first, so a document without this entry counts as having symmetry off.
  return mesh.Exists("SymPlane.Enabled") && mesh.GetBoolByPath("SymPlane.Enabled");
}

// The Update input as records, every entry checked against the document
// before anything is written.
CVertexIOs ReadUpdateRecords(const CMultiMeshUV& mesh, const CVal& input) {
  const std::vector<double> xyz = input.GetDoublesByPath("xyz");
  const std::vector<int> islands = input.GetIntsByPath("SubMeshID");
  const std::vector<int> verts = input.GetIntsByPath("SubVertID");
  const std::size_t count = islands.size();
  // Two islands, for example, need exactly six numbers and two vertex ids. Later indexing into the
  // three arrays relies on this test.
  if (xyz.size() != 3 * count || verts.size() != count) {
    throw CEx(
        "CTaskMove::Update: \"xyz\" must hold three numbers and \"SubVertID\" one id per "
        "\"SubMeshID\" entry (" +
        std::to_string(count) + " entries, " + std::to_string(xyz.size()) + " numbers, " +
        std::to_string(verts.size()) + " vertex ids)");
  }
  const std::uint32_t islandCount = mesh.GetIslandsNB();
  CVertexIOs records(count);
  for (std::size_t j = 0; j < count; ++j) {
    const int island = islands[j];
    const int vert = verts[j];
    // The sign is tested before each cast, since -1 would turn into 4294967295. The island is
    // checked before GetIsland is called with it, which the short-circuit order guarantees.
    if (island < 0 || static_cast<std::uint32_t>(island) >= islandCount || vert < 0 ||
        static_cast<std::uint32_t>(vert) >=
            mesh.GetIsland(static_cast<std::uint32_t>(island)).GetVertsNB()) {
      throw CEx("CTaskMove::Update: entry " + std::to_string(j) + " names no vertex: island " +
                std::to_string(island) + ", vertex " + std::to_string(vert));
    }
    const CVector3 position(xyz[3 * j], xyz[3 * j + 1], xyz[3 * j + 2]);
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
      throw CEx("CTaskMove::Update: entry " + std::to_string(j) +
                " has a position that is not "
                "finite");
    }
    records[j] = CVertexIO{position, island, vert, 1.0};
  }
  return records;
}

}  // namespace

CTaskMove::CTaskMove(CRef params) : CTask(UNDO_UVS, "DefaultName", true) {
  // A null handle is replaced by an empty table, so the parameter object always has a value to be
  // built from.
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CTaskMoveParams(params ? *params : *empty)), true);
}

CTaskMove::CTaskMove(const CTaskMove& other)
    : CTask(other), CVertexMoves(other), m_before(other.m_before), m_after(other.m_after) {}

CTaskMove::~CTaskMove() = default;

CVal* CTaskMove::Clone() const { return new CTaskMove(*this); }

const CTaskMoveParams& CTaskMove::GetParams() const {
  return dynamic_cast<const CTaskMoveParams&>(*GetNode(kParams));
}

void CTaskMove::Do(CTessora& lib) {
  // The base's capture is skipped on purpose: the before records are the
  // whole undo state, and whole-mesh copies of a large document would only
  // weigh on the undo budget without ever being read.
  m_before.clear();
  // With both lists emptied first, a Do that throws before storing new records leaves
  // RestoreBeforeCapture nothing to write, even if the task ran earlier.
  m_after.clear();
  const CTaskMoveParams& params = GetParams();
  const std::string mode = params.GetStringByPath("Mode");
  const PRIMTYPES kind = PrimTypeFromName(params.GetStringByPath("PrimType"));
  CMultiMeshUV& mesh = lib.GetMesh();

  CVertexIOs after;
  if (mode == "Transform") {
    const CMatrix3 matrix = params.GetMatrix3dByPath("Transform");
    for (const double entry : matrix.m) {
      if (!std::isfinite(entry)) throw CEx("CTaskMove::Do: \"Transform\" must hold finite numbers");
    }
    TransformSelected(lib, kind, after, CTransform2(matrix), CENTERMODE_NONE,
                      params.GetBoolByPath("UseIslandSelection"));
  } else {
    after = GeometricalMoves(kind, true, mode, mesh, CVector2(0.0, 0.0), 0.0);
  }

  // Copying the targets and replacing only xyz gives both lists the same vertices in the same
  // order.
  CVertexIOs before = after;
  for (CVertexIO& record : before) record.xyz = CurrentUVW(mesh, record);
  // Both lists are stored before the write, so that if ApplyVertexIOs throws part way,
  // RestoreBeforeCapture already has the old positions.
  m_after = std::move(after);
  m_before = std::move(before);
  ApplyVertexIOs(lib, m_after, false, std::string(), PRIMTYPE_DEFAULT);
}

void CTaskMove::Update(CTessora& lib, CRef input) {
  if (!input) throw CEx("CTaskMove::Update: no input");
  CMultiMeshUV& mesh = lib.GetMesh();
  // Bad input throws here, before either list or the mesh has changed.
  const CVertexIOs records = ReadUpdateRecords(mesh, *input);
  input = CRef();

  // Vertices the task has not moved yet join both lists, with the position
  // they have now as their way back.
  std::unordered_set<std::uint64_t> known;
  known.reserve(m_after.size() + records.size());
  for (const CVertexIO& record : m_after) known.insert(VertexKey(record));
  for (const CVertexIO& record : records) {
    // A vertex already known keeps its first before record, so Undo returns to where it stood
    // before the whole task, not before the latest update. The same test drops repeats within one
    // input: if a new vertex appears twice, only its first entry joins the lists.
    if (!known.insert(VertexKey(record)).second) continue;
    CVertexIO back = record;
    back.xyz = CurrentUVW(mesh, record);
    m_before.push_back(back);
    m_after.push_back(record);
  }

  // All the records are written, including those of vertices the lists already held.
  ApplyVertexIOs(lib, records, false, std::string(), PRIMTYPE_DEFAULT);
  // What Redo must reach is where the vertices are now (the first record of
  // a vertex in an update wins, and the symmetry step may have moved more).
  for (CVertexIO& record : m_after) record.xyz = CurrentUVW(mesh, record);
}

void CTaskMove::EndDo(CTessora& /*lib*/, CRef input) { input = CRef(); }

void CTaskMove::Undo(CTessora& lib) {
  ApplyVertexIOs(lib, m_before, false, std::string(), PRIMTYPE_DEFAULT);
}

void CTaskMove::Redo(CTessora& lib) {
  ApplyVertexIOs(lib, m_after, false, std::string(), PRIMTYPE_DEFAULT);
}

void CTaskMove::RestoreBeforeCapture(CTessora& lib) {
  if (m_before.empty()) return;
  ApplyVertexIOs(lib, m_before, false, std::string(), PRIMTYPE_DEFAULT);
}

void CTaskMove::FillRepport(CTessora& lib, CDataRepport& report, bool /*undo*/) {
  report.AddTaskFlags(GetUndoFlags());
  const CMultiMeshUV& mesh = static_cast<const CTessora&>(lib).GetMesh();
  const auto touch = [&report](std::uint32_t island) {
    CDataRepport::SIslandChange& change = report.GetIsland(island);
    change.UVsChanged = true;
    change.IslandChanges |= CSubMesh::PROPERTY_CUT_WELD;
  };
  // A task without records marks no island, even with symmetry on.
  if (!m_after.empty() && SymmetryEnabled(mesh)) {
    for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) touch(i);
    return;
  }
  std::unordered_set<int> islands;
  for (const CVertexIO& record : m_after) {
    // An island with many moved vertices is marked once, on its first record.
    if (islands.insert(record.SubMeshID).second)
      touch(static_cast<std::uint32_t>(record.SubMeshID));
  }
}

std::uint64_t CTaskMove::GetSizeInMem() const {
  // Counts the records in use, not the capacity the vectors have reserved.
  return CTask::GetSizeInMem() + sizeof(CVertexIO) * (m_before.size() + m_after.size());
}

CVertexIOs CTaskMove::Rectangularize(const CSubMesh& island, const std::vector<unsigned>& polygons,
                                     std::string mode) {
  const std::vector<NQuadGrid::SGridVertex> placed =
      NQuadGrid::LayOutQuadGrids(island, polygons, mode);
  CVertexIOs records;
  records.reserve(placed.size());
  for (const NQuadGrid::SGridVertex& vertex : placed) {
    // The records are only returned, in the order the layout gave them; writing them to the mesh
    // is left to the caller.
    records.push_back(CVertexIO{CVector3(vertex.UV.x, vertex.UV.y, 0.0), island.GetIslandID(),
                                static_cast<int>(vertex.SubVertID), 1.0});
  }
  return records;
}

}  // namespace NTZR
