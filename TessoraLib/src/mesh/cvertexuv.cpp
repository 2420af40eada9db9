/*
 * Implements the vertex side of the mesh's connectivity: the lists of incident edges and
 * triangles, the walk around the vertex, and the choices that carry an edge loop across it.
 * SortEdges puts the edge list in ring order by repeated NextEdgeID steps and sets the interior
 * bit; RebuildTriIDs then reads both to list the triangles, so it must run after SortEdges.
 * GetOppositeEdgeID also counts on the ring order, and ComputeNormal on the triangle list.
 * Coordinate setters notify the mesh before they write, while edits of the edge list leave the
 * triangle list and interior bit as they were.
 */
#include "mesh/cvertexuv.h"

#include <cmath>
#include <numbers>
#include <unordered_set>

#include "mesh/cmultimeshuv.h"
#include "value/cex.h"
#include "value/ntools.h"

namespace NTZR {

bool CVertexUV::IsSelectedAs(PRIMTYPES kind) const {
  switch (kind) {
    case PRIMTYPE_VERTEX:
      return (m_properties & PROPERTY_SELECTED) != 0;
    case PRIMTYPE_EDGE:
      for (std::uint32_t i = 0; i < EdgeIDs.size(); ++i) {
        if (GetEdge(i).HasProperty(CEdgeUV::PROPERTY_SELECTED)) return true;
      }
      return false;
    case PRIMTYPE_TRIANGLE:
      for (std::uint32_t i = 0; i < TriIDs.size(); ++i) {
        if (GetTri(i).HasProperty(CTriUV::PROPERTY_SELECTED)) return true;
      }
      return false;
    default:
      return false;
  }
}

std::uint32_t CVertexUV::FindEdge(std::uint32_t e) const {
  for (std::uint32_t i = 0; i < EdgeIDs.size(); ++i) {
    if (EdgeIDs[i] == e) return i;
  }
  return kNoID;
}

// Without unique the scan is skipped, so the caller must know that e is not listed yet; a
// duplicate would make the ring walk in SortEdges come up short and throw.
void CVertexUV::AddEdgeID(std::uint32_t e, bool unique) {
  if (unique && FindEdge(e) != kNoID) return;
  EdgeIDs.Append(e);
}

void CVertexUV::RemoveEdgeID(std::uint32_t e) {
  const std::uint32_t position = FindEdge(e);
  if (position != kNoID) EdgeIDs.Erase(position);
}

void CVertexUV::SetUVW(const CVector3& uvw) {
  if (uvw == m_uvw) return;
  // Told before the write, so during the call this record still holds the old position. A record
  // without a mesh is simply written.
  if (m_mesh) m_mesh->OnVertUVChanged(m_id);
  m_uvw = uvw;
}

void CVertexUV::SetW(double w) {
  if (w == m_uvw.z) return;
  if (m_mesh) m_mesh->OnVertUVChanged(m_id);
  m_uvw.z = w;
}

void CVertexUV::TranslateUVW(const CVector3& delta) { SetUVW(m_uvw + delta); }

void CVertexUV::BlendUVW(const CVector3& target, double weight) {
  // Equal positions return early because the weighted sum could round to a slightly different
  // value and notify the mesh for nothing.
  if (weight == 0.0 || target == m_uvw) return;
  SetUVW(m_uvw * (1.0 - weight) + target * weight);
}

void CVertexUV::SetXYZ(const CVector3& xyz) {
  if (xyz == m_xyz) return;
  if (m_mesh) m_mesh->OnVertXYZChanged(m_id);
  m_xyz = xyz;
}

std::uint32_t CVertexUV::GetVertID(std::uint32_t i) const {
  const CEdgeUV& edge = GetEdge(i);
  if (edge.GetVertID(0) == m_id) return edge.GetVertID(1);
  if (edge.GetVertID(1) == m_id) return edge.GetVertID(0);
  NTZR_THROW_CODE_EX("Connectivity problem");
}

// Scans the shorter of the two edge lists, so the cost follows the smaller valence. When w is this
// vertex itself, each edge that touches it matches and the own list's first such edge is returned.
std::uint32_t CVertexUV::FindEdgeTo(std::uint32_t w) const {
  const auto scanOwnList = [this, w] {
    for (std::uint32_t i = 0; i < EdgeIDs.size(); ++i) {
      const CEdgeUV& edge = GetEdge(i);
      if (edge.GetVertID(0) == w || edge.GetVertID(1) == w) return EdgeIDs[i];
    }
    return kNoID;
  };
  // Around a vertex of huge valence the other end's list is usually the
  // short one. An edge joining the two is in both lists; only when w has
  // several does the order of ours decide which is first.
  if (m_mesh == nullptr || w >= m_mesh->GetVertsNB() || w == m_id) return scanOwnList();
  const CVertexUV& other = m_mesh->GetVert(w);
  if (other.EdgeIDs.size() >= EdgeIDs.size()) return scanOwnList();
  std::uint32_t found = kNoID;
  for (std::uint32_t i = 0; i < other.EdgeIDs.size(); ++i) {
    const CEdgeUV& edge = other.GetEdge(i);
    if (edge.GetVertID(0) != m_id && edge.GetVertID(1) != m_id) continue;
    // Two different edges join the pair, and the other list's order says nothing about ours, so
    // the own list decides.
    if (found != kNoID && found != other.EdgeIDs[i]) return scanOwnList();
    found = other.EdgeIDs[i];
  }
  return found;
}

// The result depends on the triangles' orientation, not on the order of the edge list, which is
// why SortEdges can use it on an unsorted vertex.
std::uint32_t CVertexUV::NextEdgeID(std::uint32_t e) const {
  const CEdgeUV& edge = m_mesh->GetEdge(e);
  bool leaves;
  if (edge.GetVertID(0) == m_id) {
    leaves = true;
  } else if (edge.GetVertID(1) == m_id) {
    leaves = false;
  } else {
    NTZR_THROW_CODE_EX("The edgeID is not connected to the vertex");
  }
  // In the first triangle that leaves this vertex along e, the edge before e
  // arrives here.
  for (std::uint32_t i = 0; i < edge.GetTrisNB(); ++i) {
    const int side = edge.GetSideInTri(i);
    // A side below 3 is read as the triangle running along e from its end 0 to its end 1, 3 and
    // above as the reverse. Comparing that with leaves keeps just the triangle that starts from
    // this vertex along e.
    if (side < 0 || (side < 3) != leaves) continue;
    // Side 4 means slot 1, so the slot before it is (1 + 2) % 3 = 0, the edge that ends at the
    // corner where slot 1 starts.
    return edge.GetTri(i).GetEdgeID((side % 3 + 2) % 3);
  }
  return kNoID;
}

// Checks the edges first, then picks a start, then walks the ring. On a throw the list is
// untouched, but the interior bit may already be cleared. A vertex without edges keeps its bit as
// it was.
void CVertexUV::SortEdges() {
  const std::uint32_t n = EdgeIDs.size();
  if (n == 0) return;

  std::uint32_t borders = 0;
  std::uint32_t start = kNoID;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t tris = GetEdge(i).GetTrisNB();
    // An edge without triangles cannot be part of a fan, so the vertex counts as not interior and
    // the list stays in its present order, without a throw.
    if (tris == 0) {
      m_properties &= ~PROPERTY_INTERIOR;
      return;
    }
    if (tris > 2) NTZR_THROW_CODE_EX("Non manifold edge in CVertex::SortEdges, bad mesh input ?");
    if (tris == 1) {
      ++borders;
      // The border edge along which the fan's first triangle leaves us.
      if (start == kNoID && NextEdgeID(EdgeIDs[i]) != kNoID) start = EdgeIDs[i];
    }
  }

  // One open fan has two border edges; two fans that touch only at this vertex have four.
  if (borders > 2) {
    m_properties &= ~PROPERTY_INTERIOR;
    NTZR_THROW_CODE_EX("Non manifold vertex, Bad mesh input ?");
  }
  // Each triangle here uses two of the vertex's edges, so border edges come in pairs; a single one
  // means the edge and triangle records disagree.
  if (borders == 1) {
    m_properties &= ~PROPERTY_INTERIOR;
    NTZR_THROW_CODE_EX("Implementation problem");
  }
  if (borders == 2) {
    m_properties &= ~PROPERTY_INTERIOR;
    // Neither border edge leads into the fan: the triangles disagree on
    // orientation, which the mesh builder repairs before.
    if (start == kNoID) NTZR_THROW_CODE_EX("Implementation problem");
  } else {
    m_properties |= PROPERTY_INTERIOR;
    // A closed ring can start anywhere, so the first listed edge stays first.
    start = EdgeIDs[0];
  }

  // Walk the ring into a new list, so that a failed walk changes nothing.
  // A walk that stops or comes back early has met several fans (or a fan
  // that disagrees on orientation): taking it would drop edges of the vertex.
  // A long ring keeps the edges met in a set, so that a vertex of huge
  // valence costs n, not n squared.
  constexpr std::uint32_t kLinearLimit = 16;
  std::unordered_set<std::uint32_t> met;
  if (n > kLinearLimit) {
    met.reserve(n);
    met.insert(start);
  }
  CMVector<6, std::uint32_t> sorted;
  sorted.Resize(n);
  sorted[0] = start;
  for (std::uint32_t k = 1; k < n; ++k) {
    const std::uint32_t next = NextEdgeID(sorted[k - 1]);
    bool seen = next == kNoID;
    if (n > kLinearLimit) {
      // insert reports false in second when the edge was met before. The short circuit keeps -1
      // out of the set. Two closed fans of three edges each give n = 6, and the walk is back at
      // its start at k = 3, which is caught here.
      seen = seen || !met.insert(next).second;
    } else {
      for (std::uint32_t j = 0; j < k && !seen; ++j) seen = sorted[j] == next;
    }
    if (seen) {
      m_properties &= ~PROPERTY_INTERIOR;
      NTZR_THROW_CODE_EX("Non manifold vertex, Bad mesh input ?");
    }
    sorted[k] = next;
  }
  EdgeIDs.Swap(sorted);
}

void CVertexUV::RebuildTriIDs() {
  TriIDs.Resize(0);
  const std::uint32_t n = EdgeIDs.size();
  if (n == 0) return;
  // Four edges enclose four triangles on a closed ring but three on an open fan, where the last
  // and first edges are both borders. The return above keeps n - 1 from wrapping at zero.
  const std::uint32_t pairs = IsInterior() ? n : n - 1;
  for (std::uint32_t k = 0; k < pairs; ++k) {
    const CEdgeUV& a = GetEdge(k);
    const CEdgeUV& b = GetEdge((k + 1) % n);
    // The triangle between two ring neighbours is the one both edges list; a pair that shares none
    // adds nothing, so the list can be shorter than pairs.
    for (std::uint32_t i = 0; i < a.GetTrisNB(); ++i) {
      const std::uint32_t t = a.GetTriID(i);
      bool shared = false;
      for (std::uint32_t j = 0; j < b.GetTrisNB() && !shared; ++j) shared = b.GetTriID(j) == t;
      if (shared) {
        TriIDs.Append(t);
        break;
      }
    }
  }
}

std::array<std::uint32_t, 2> CVertexUV::GetAdjacentEdgeIDs(std::uint32_t e) const {
  std::array<std::uint32_t, 2> adjacent = {kNoID, kNoID};
  const CEdgeUV& edge = m_mesh->GetEdge(e);
  // Entry i answers for e's triangle i, so a border edge leaves entry 1 at -1. Triangles beyond
  // the second are not looked at.
  for (std::uint32_t i = 0; i < 2 && i < edge.GetTrisNB(); ++i) {
    const CTriUV& tri = edge.GetTri(i);
    for (std::uint32_t s = 0; s < 3; ++s) {
      const std::uint32_t other = tri.GetEdgeID(s);
      if (other == e) continue;
      const CEdgeUV& otherEdge = m_mesh->GetEdge(other);
      if (otherEdge.GetVertID(0) == m_id || otherEdge.GetVertID(1) == m_id) {
        adjacent[i] = other;
        break;
      }
    }
  }
  return adjacent;
}

std::uint32_t CVertexUV::GetStraightestEdgeID(std::uint32_t e, bool xyz) const {
  if (EdgeIDs.size() <= 2) return kNoID;
  const CEdgeUV& edge = m_mesh->GetEdge(e);
  // A zero-length edge has no direction: every candidate then scores 0.
  CVector3 direction = edge.GetVector(xyz);
  direction.Normalize(true);
  const bool onFrontier = edge.IsFrontier();

  std::uint32_t best = kNoID;
  // The comparison below is strict, so a candidate that folds exactly back on e, scoring -1, is
  // not taken. On equal scores the earlier edge in the list wins.
  double bestScore = -1.0;
  for (std::uint32_t i = 0; i < EdgeIDs.size(); ++i) {
    const std::uint32_t r = EdgeIDs[i];
    const CEdgeUV& candidate = GetEdge(i);
    if (r == e || candidate.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
    // A loop that runs on the frontier stays on it whatever the angle, and one inside never turns
    // onto it.
    if (onFrontier) {
      if (candidate.IsFrontier()) return r;
      continue;
    }
    if (candidate.IsFrontier()) continue;
    CVector3 candidateDirection = candidate.GetVector(xyz);
    candidateDirection.Normalize(true);
    const double s = direction.Dot(candidateDirection);
    // Head to tail, going on means pointing the same way; otherwise the
    // candidate runs backwards and straight means opposite.
    const bool chained =
        edge.GetVertID(1) == candidate.GetVertID(0) || edge.GetVertID(0) == candidate.GetVertID(1);
    // Take e from (0,0) to (1,0). A candidate stored (1,0) to (2,0) is chained with s = 1; stored
    // (2,0) to (1,0) it is not chained and s = -1. Both score 1, so the stored direction does not
    // matter.
    const double score = chained ? s : -s;
    if (score > bestScore) {
      bestScore = score;
      best = r;
    }
  }
  return best;
}

std::uint32_t CVertexUV::GetOppositeEdgeID(std::uint32_t e) const {
  const std::uint32_t n = EdgeIDs.size();
  if (n <= 2) return kNoID;
  // Diagonals inside polygons are left out, so a regular quad vertex counts four however its quads
  // are split.
  std::uint32_t loopEdges = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!GetEdge(i).HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) ++loopEdges;
  }

  if (m_mesh->GetEdge(e).IsFrontier()) {
    if (loopEdges != 3) return kNoID;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (EdgeIDs[i] != e && GetEdge(i).IsFrontier()) return EdgeIDs[i];
    }
    return kNoID;
  }

  if (loopEdges != 4) return kNoID;
  const std::uint32_t position = FindEdge(e);
  if (position == kNoID) return kNoID;
  constexpr std::uint32_t skipped = CEdgeUV::PROPERTY_POLY_INTERIOR | CEdgeUV::FRONTIER_MASK;
  std::uint32_t found = 0;
  // Needs the ring order from SortEdges: the second loop edge after e is the one facing it. In the
  // ring a, d, b, c, f with d a diagonal, starting from a skips d, counts b and returns c.
  // Frontier edges are skipped too, so a border vertex may run out of candidates and give -1.
  for (std::uint32_t step = 1; step < n; ++step) {
    const std::uint32_t i = (position + step) % n;
    if ((GetEdge(i).GetProperties() & skipped) != 0) continue;
    if (++found == 2) return EdgeIDs[i];
  }
  return kNoID;
}

CVector3 CVertexUV::ComputeNormal(bool xyz) const {
  CVector3 sum;
  for (std::uint32_t i = 0; i < TriIDs.size(); ++i) {
    const CTriUV& tri = GetTri(i);
    const int corner = tri.FindVert(m_id);
    // A stale entry (the triangle list is rebuilt lazily after deletions).
    if (corner < 0) continue;
    // Weighting by angle makes the result independent of how a flat polygon is split: two 45
    // degree corners add as much as one of 90. The division by 2 pi scales all terms alike and
    // drops out when the sum is normalized.
    sum += tri.GetNormal(xyz, true) * (tri.GetAngle(corner, xyz) / (2.0 * std::numbers::pi));
  }
  sum.Normalize(false);
  return sum;
}

std::string CVertexUV::ToString(int level) const {
  std::string text = "V " + std::to_string(m_id);
  if (level >= 2) {
    text += " Props [" + BitsToString(m_properties) + "]";
    text += IsInterior() ? " Int 1" : " Int 0";
    text += " Tris";
    for (std::uint32_t i = 0; i < TriIDs.size(); ++i) text += " " + std::to_string(TriIDs[i]);
  }
  if (level >= 1) {
    text += " Edges";
    for (std::uint32_t i = 0; i < EdgeIDs.size(); ++i) text += " " + std::to_string(EdgeIDs[i]);
  }
  return text;
}

// The record stores no sub-id; it is looked up by m_id in the document mesh's table, so the id
// must already be assigned by that mesh.
std::uint32_t CVertexUV::GetSubID() const {
  return static_cast<std::uint32_t>(
      GetDocumentMeshOf(m_mesh).GetVertGlobIDToDoubleSubID()[m_id].SubID);
}

}  // namespace NTZR
