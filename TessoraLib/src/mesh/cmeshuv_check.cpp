#include "mesh/cmeshuv.h"

#include <sstream>
#include <string>
#include <vector>

#include "mesh/ctopoerror.h"
#include "value/cex.h"

// The two checks of a finished mesh: the topology check that decides whether
// the later algorithms may run on it, and the consistency report that
// cross-checks every record against its neighbours.

namespace NTZR {

namespace {

// Fewer elements than this are looked at on the calling thread: waking the
// OpenMP threads would cost more than the loop.
constexpr std::int64_t kParallelElements = 4096;

const char* const kNoTriangle = "The edge is not connected to any polygons";
const char* const kTooManyTriangles = "The edge is connected to more than two polygons";
const char* const kDifferentOrientation =
    "The 2 polygons connected to the edge have different orientation";
const char* const kErrorE1 = "Something goes wrong with mesh topology (ERROR E1)";
const char* const kErrorT1 = "Something goes wrong with mesh topology (ERROR T1)";
const char* const kErrorP1 = "Something goes wrong with mesh topology (ERROR P1) ";
const char* const kErrorP2 = "Something goes wrong with mesh topology (ERROR P2) ";

// Whether the triangle's corners can be derived from its edges. A valid
// corner cache answers at once; otherwise the corners are derived (and
// cached when they close).
bool HasCorners(const CTriUV& tri) {
  try {
    tri.GetVertID(0);
    return true;
  } catch (const CCodeEx&) {
    return false;
  }
}

// Corner i where it can be derived on its own, -1 elsewhere: what a triangle
// whose edges do not close can still say about itself.
std::uint32_t CornerOrNone(const CTriUV& tri, std::uint32_t i) {
  try {
    return tri.DoGetVertID(i);
  } catch (const CCodeEx&) {
    return kNoID;
  }
}

// The edge's text at level 1, or its bare id when the id names no record
// (a polygon of one or two corners lists a missing side as -1).
std::string EdgeText(const CMeshUV& mesh, std::uint32_t e) {
  if (e >= mesh.GetEdgesNB()) return "E" + std::to_string(e);
  return mesh.GetEdge(e).ToString(1);
}

// One report entry: the opening line, the description lines, the closing
// line; every line ends with a line break.
class CReport {
 public:
  void Error(const std::string& opening, const std::vector<std::string>& lines) {
    Entry("<ERROR> ", opening, lines, "</ERROR>");
  }
  void Warning(const std::string& opening, const std::vector<std::string>& lines) {
    Entry("<WARNING> ", opening, lines, "</WARNING>");
  }
  std::string Text() const { return m_stream.str(); }

 private:
  void Entry(const char* tag, const std::string& opening, const std::vector<std::string>& lines,
             const char* closing) {
    m_stream << tag << opening << '\n';
    for (const std::string& line : lines) m_stream << line << '\n';
    m_stream << closing << '\n';
  }

  std::ostringstream m_stream;
};

}  // namespace

void CMeshUV::CheckTopology() {
  CTopoErrors& errors = GetTopoErrorsForWrite();

  // The records are judged on all threads, one verdict each; the errors are
  // then added in record order.
  enum : std::uint8_t { kSound, kNone, kTooMany, kFlipped, kUnflagged };
  const auto edgeCount = static_cast<std::int64_t>(m_edges.size());
  std::vector<std::uint8_t> edgeVerdicts(m_edges.size(), kSound);
#pragma omp parallel for schedule(static) if (edgeCount >= kParallelElements)
  for (std::int64_t i = 0; i < edgeCount; ++i) {
    const CEdgeUV& edge = m_edges[static_cast<std::size_t>(i)];
    const std::uint32_t triCount = edge.GetTrisNB();
    std::uint8_t verdict = kSound;
    if (triCount == 0) {
      verdict = kNone;
    } else if (triCount > 2) {
      verdict = kTooMany;
    } else if (triCount == 2 && HasCorners(edge.GetTri(0)) && HasCorners(edge.GetTri(1)) &&
               edge.HasOrientationConflict()) {
      // A triangle whose edges do not close has no orientation to compare:
      // the triangle pass below reports it.
      verdict = kFlipped;
    } else if (triCount == 1 && !edge.HasProperty(CEdgeUV::PROPERTY_FRONTIER)) {
      verdict = kUnflagged;
    }
    edgeVerdicts[static_cast<std::size_t>(i)] = verdict;
  }
  for (std::size_t i = 0; i < m_edges.size(); ++i) {
    if (edgeVerdicts[i] == kSound) continue;
    const std::uint32_t a = m_edges[i].GetVertID(0);
    const std::uint32_t b = m_edges[i].GetVertID(1);
    switch (edgeVerdicts[i]) {
      case kNone:
        errors.AddError(CTopoError(TOPOCODE_NO_TRIANGLE, kNoTriangle, a, b, true));
        break;
      case kTooMany:
        errors.AddError(CTopoError(TOPOCODE_TOO_MANY_POLYGONS, kTooManyTriangles, a, b, true));
        break;
      case kFlipped:
        errors.AddError(
            CTopoError(TOPOCODE_DIFFERENT_ORIENTATION, kDifferentOrientation, a, b, true));
        break;
      default:
        errors.AddError(CTopoError(TOPOCODE_INCONSISTENT, kErrorE1, a, b, true));
        break;
    }
  }

  const auto triCount = static_cast<std::int64_t>(m_tris.size());
  std::vector<std::uint8_t> openTris(m_tris.size(), 0);
#pragma omp parallel for schedule(static) if (triCount >= kParallelElements)
  for (std::int64_t t = 0; t < triCount; ++t) {
    openTris[static_cast<std::size_t>(t)] = HasCorners(m_tris[static_cast<std::size_t>(t)]) ? 0 : 1;
  }
  for (std::size_t t = 0; t < m_tris.size(); ++t) {
    if (!openTris[t]) continue;
    const CTriUV& tri = m_tris[t];
    errors.AddError(CTopoError(TOPOCODE_INCONSISTENT, kErrorT1, CornerOrNone(tri, 0),
                               CornerOrNone(tri, 1), CornerOrNone(tri, 2), true));
  }

  constexpr std::uint8_t kOpen = 1;
  constexpr std::uint8_t kSideWithoutTriangle = 2;
  const auto polyCount = static_cast<std::int64_t>(m_polys.size());
  std::vector<std::uint8_t> polyVerdicts(m_polys.size(), 0);
#pragma omp parallel for schedule(static) if (polyCount >= kParallelElements)
  for (std::int64_t p = 0; p < polyCount; ++p) {
    const CPolyUV& polygon = m_polys[static_cast<std::size_t>(p)];
    const std::uint32_t sides = polygon.GetEdgesNB();
    std::uint8_t verdict = 0;
    for (std::uint32_t i = 0; i < sides; ++i) {
      if (polygon.GetVertID(i) == kNoID) verdict |= kOpen;
      if (polygon.GetTriID(i) == kNoID) verdict |= kSideWithoutTriangle;
    }
    polyVerdicts[static_cast<std::size_t>(p)] = verdict;
  }
  for (const std::uint8_t verdict : polyVerdicts) {
    if (verdict & kOpen)
      errors.AddError(CTopoError(TOPOCODE_INCONSISTENT, kErrorP1, PRIMTYPE_POLYGON, true));
    if (verdict & kSideWithoutTriangle) {
      errors.AddError(CTopoError(TOPOCODE_INCONSISTENT, kErrorP2, PRIMTYPE_POLYGON, true));
    }
  }
}

std::string CMeshUV::CheckConsistency() const {
  CReport report;
  const std::uint32_t edgeCount = GetEdgesNB();

  for (std::uint32_t i = 0; i < edgeCount; ++i) {
    const CEdgeUV& edge = m_edges[i];
    // Texts are made only for entries: a sound mesh writes nothing.
    const auto text = [&edge] { return edge.ToString(1); };
    const std::uint32_t triCount = edge.GetTrisNB();
    if (triCount > 2) report.Warning("Non manifold edge ", {text()});
    if (triCount == 1 && !edge.HasProperty(CEdgeUV::PROPERTY_FRONTIER)) {
      report.Error("edge.GetTrisNB() == 1 && !edge.HasProperty(CEdgeUV::PROPERTY_FRONTIER)",
                   {text()});
    }
    if (triCount == 0) report.Error("Unconnected edge", {text()});
    for (std::uint32_t k = 0; k < triCount; ++k) {
      const CTriUV& tri = edge.GetTri(k);
      if (tri.FindEdge(i) < 0)
        report.Error("CEdgeUV::TriIDs !<=> CTriUV::Edges", {text(), tri.ToString(1)});
    }
    const std::uint32_t sister = edge.GetSisterEdgeID();
    // A sister id that names no edge cannot point back either.
    if (sister != kNoID && (sister >= edgeCount || m_edges[sister].GetSisterEdgeID() != i)) {
      report.Error("GetEdge(edge.GetSisterEdgeID()).GetSisterEdgeID() != i", {text(), ""});
    }
  }

  for (const CTriUV& tri : m_tris) {
    if (HasCorners(tri)) continue;
    report.Error("CTriUV::EdgeIDs do not form a loop",
                 {tri.ToString(1), EdgeText(*this, tri.GetEdgeID(0)),
                  EdgeText(*this, tri.GetEdgeID(1)), EdgeText(*this, tri.GetEdgeID(2))});
  }

  for (const CVertexUV& vertex : m_verts) {
    const auto text = [&vertex] { return vertex.ToString(1); };
    const std::uint32_t v = vertex.GetID();
    if (vertex.GetEdgesNB() < 2) {
      report.Error("CVertUV::EdgeIDs vertex is alone or connected to just one edge", {text()});
    }
    if (vertex.GetTrisNB() == 0) {
      report.Error("CVertUV::TriIDs vertex is not connected to any triangle", {text()});
    }
    for (std::uint32_t k = 0; k < vertex.GetEdgesNB(); ++k) {
      const CEdgeUV& edge = vertex.GetEdge(k);
      if (edge.GetVertID(0) != v && edge.GetVertID(1) != v) {
        report.Error("CVertUV::EdgeIDs !<=> CEdgeUV::VertIDs", {text(), edge.ToString(1)});
      }
    }
    // A triangle whose edges do not close throws here; the report ends and
    // the error reaches the caller.
    for (std::uint32_t k = 0; k < vertex.GetTrisNB(); ++k) {
      const CTriUV& tri = vertex.GetTri(k);
      if (tri.FindVert(v) < 0) {
        report.Error("CVertUV::TriIDs !<=> CTriUV::EdgeIDs", {text(), tri.ToString(1)});
      }
    }
  }

  for (const CPolyUV& polygon : m_polys) {
    const auto text = [&polygon] { return polygon.ToString(); };
    const std::uint32_t sides = polygon.GetEdgesNB();
    for (std::uint32_t i = 0; i < sides; ++i) {
      if (polygon.GetVertID(i) != kNoID) continue;
      // Only the first open corner counts; the polygon's sides follow it.
      std::vector<std::string> lines = {text()};
      for (std::uint32_t k = 0; k < sides; ++k)
        lines.push_back(EdgeText(*this, polygon.GetEdgeID(k)));
      report.Error("CPolyUV::EdgeIDs do not form a loop", lines);
      break;
    }
    for (std::uint32_t i = 0; i < sides; ++i) {
      if (polygon.GetTriID(i) != kNoID) continue;
      report.Error("CPolyUV::EdgeIDs !<=> CEdgeUV::TrisIDs !<=> CTriUV::PolyID",
                   {text(), EdgeText(*this, polygon.GetEdgeID(i))});
    }
    const CMVector<4, std::uint32_t> tris = polygon.GetTriIDs();
    for (std::uint32_t k = 0; k < tris.size(); ++k) {
      // A side without a triangle lists -1; the test above reported it.
      if (tris[k] == kNoID) continue;
      const CTriUV& tri = m_tris[tris[k]];
      if (tri.GetPolyID() != polygon.GetID()) {
        report.Error("CPolyUV::GetTriIDs, tri.GetPolyID() != poly.GetID()",
                     {text(), tri.ToString(1)});
      }
    }
  }

  for (std::uint32_t e = 0; e < edgeCount; ++e) {
    const CEdgeUV& edge = m_edges[e];
    const CVertexUV& start = m_verts[edge.GetVertID(0)];
    for (std::uint32_t k = 0; k < start.GetEdgesNB(); ++k) {
      const std::uint32_t f = start.GetEdgeID(k);
      if (f == e || !m_edges[f].Connects(edge.GetVertID(0), edge.GetVertID(1))) continue;
      if (edge.GetTrisNB() + m_edges[f].GetTrisNB() > 2) {
        report.Error(
            "Two edge share the same pair of vertices, and have more than 2 triangles connected "
            "in total.",
            {edge.ToString(1), m_edges[f].ToString(1)});
      }
    }
  }

  return report.Text();
}

}  // namespace NTZR
