/*
 * Installs a symmetry plane as the mesh's SymPlane node and then has DataSym recompute its
 * symmetry flags from it. Do refuses an unusable held plane first, lets the base class capture the
 * mesh, and only then calls ApplyPlane. Redo calls ApplyPlane alone, so with m_fromEdges set it
 * reads the edge selection again instead of reusing the plane worked out by Do.
 */
#include "edit/ctasksetsymplane.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "mesh/cdatasym.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cvertexuv.h"
#include "value/cex.h"
#include "value/csymplane.h"
#include "value/cvector3.h"

namespace NTZR {

namespace {

constexpr char kSymPlane[] = "SymPlane";

bool IsFinite(const CVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::string Text(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

// A plane that would pair vertices at a NaN distance, or never, is refused
// before the document changes.
void RequireSoundPlane(const CVal& plane) {
  const double threshold = plane.GetDoubleByPath("Threshold");
  // The finiteness test is needed as well as the sign test, because a NaN compares false with 0
  // and would pass.
  if (!std::isfinite(threshold) || threshold < 0.0) {
    throw CEx("SetSymPlane: the Threshold must be a finite number of 0 or more, not " +
              Text(threshold));
  }
  if (!IsFinite(plane.GetVector3dByPath("Point"))) {
    throw CEx("SetSymPlane: the Point must have finite coordinates");
  }
  if (!IsFinite(plane.GetVector3dByPath("Normal"))) {
    throw CEx("SetSymPlane: the Normal must have finite coordinates");
  }
}

}  // namespace

CTaskSetSymPlane::CTaskSetSymPlane(const CSymPlane& plane, std::int32_t fromEdges)
    : CTask(UNDO_MESH | UNDO_SYMPLANE, "SetSymPlane", true),
      m_plane(plane.Clone()),
      m_fromEdges(fromEdges) {}

CTaskSetSymPlane::CTaskSetSymPlane(const CTaskSetSymPlane& other)
    : CTask(other), m_plane(other.m_plane->Clone()), m_fromEdges(other.m_fromEdges) {}

CTaskSetSymPlane::~CTaskSetSymPlane() = default;

CVal* CTaskSetSymPlane::Clone() const { return new CTaskSetSymPlane(*this); }

void CTaskSetSymPlane::Do(CTessora& lib) {
  RequireSoundPlane(*m_plane);
  // Must come after the check and before ApplyPlane, so that a refused plane captures nothing and
  // the capture holds the mesh as it was.
  CTask::Do(lib);
  // No after capture: Redo recomputes from the plane.
  ApplyPlane(lib);
}

void CTaskSetSymPlane::Redo(CTessora& lib) { ApplyPlane(lib); }

void CTaskSetSymPlane::ApplyPlane(CTessora& lib) {
  CMultiMeshUV& mesh = lib.GetMesh();
  CRef plane = m_plane;
  if (m_fromEdges != 0) {
    std::vector<std::uint32_t> edges;
    for (std::uint32_t e = 0; e < mesh.GetEdgesNB() && edges.size() < 2; ++e) {
      const CEdgeUV& edge = mesh.GetEdge(e);
      if (edge.GetID() != e) continue;
      if (edge.HasProperty(CEdgeUV::PROPERTY_SELECTED) &&
          !edge.HasProperty(CEdgeUV::PROPERTY_SYM_SELECTED)) {
        edges.push_back(e);
      }
    }
    if (edges.size() < 2) return;
    const auto ends = [&mesh](std::uint32_t e, std::uint32_t k) -> const CVector3& {
      return mesh.GetVert(mesh.GetEdge(e).GetVertID(k)).GetXYZ();
    };
    const CVector3 a = ends(edges[0], 0) - ends(edges[0], 1);
    const CVector3 b = ends(edges[1], 0) - ends(edges[1], 1);
    CVector3 normal = a.Cross(b);
    const double length = normal.Length();
    // Parallel or zero-length edges have a zero cross product, and dividing by its length would
    // put NaN in the plane. Directions (1, 0, 0) and (0, 2, 0) give (0, 0, 2), hence the normal
    // (0, 0, 1).
    normal = length > 0.0 ? normal / length : CVector3(1.0, 0.0, 0.0);
    // The derived values go into a clone, so m_plane keeps what the task was given.
    plane = CRef(m_plane->Clone());
    plane->GetVector3dRefByPath("Point") = ends(edges[0], 0);
    plane->GetVector3dRefByPath("Normal") = normal;
  }
  *mesh.GetNodeForWrite(kSymPlane) = *plane;
  dynamic_cast<CDataSym&>(*mesh.GetNodeForWrite("DataSym")).UpdateSymFlags();
}

}  // namespace NTZR
