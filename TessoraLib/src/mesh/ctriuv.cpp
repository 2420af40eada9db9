/*
 * Keeps a triangle's three edge ids and derives from them its corner ids, measures and debug text.
 * DoGetVertID finds a corner as the vertex two neighbouring edges share, and FillVertIDs caches
 * all three. Changing an edge slot drops that cache, so the next corner query goes back to the
 * mesh's edges. The geometry methods read corner positions through GetCorner, in XYZ or UVW as the
 * caller asks, and store nothing in the record.
 */
#include "mesh/ctriuv.h"

#include <cmath>
#include <numbers>

#include "value/cex.h"
#include "value/ntools.h"

namespace NTZR {

CTriUV::CTriUV(const CTriUV& other)
    : m_id(other.m_id),
      PolyID(other.PolyID),
      EdgeIDs{other.EdgeIDs[0], other.EdgeIDs[1], other.EdgeIDs[2]},
      m_properties(other.m_properties),
      m_mesh(other.m_mesh) {
  // Entry 0 is read first, with acquire: if it holds an id, the two relaxed reads below see the
  // ids published with it. The new record is not shared yet, so its own stores can be relaxed.
  const std::uint32_t first = other.VertIDs[0].load(std::memory_order_acquire);
  VertIDs[1].store(other.VertIDs[1].load(std::memory_order_relaxed), std::memory_order_relaxed);
  VertIDs[2].store(other.VertIDs[2].load(std::memory_order_relaxed), std::memory_order_relaxed);
  VertIDs[0].store(first, std::memory_order_relaxed);
}

CTriUV& CTriUV::operator=(const CTriUV& other) {
  m_id = other.m_id;
  PolyID = other.PolyID;
  for (int i = 0; i < 3; ++i) EdgeIDs[i] = other.EdgeIDs[i];
  m_properties = other.m_properties;
  m_mesh = other.m_mesh;
  InvalidateVertIDs();
  return *this;
}

void CTriUV::SetEdgeID(std::uint32_t i, std::uint32_t e) {
  // Checked before the write, so a throw leaves both the edge slot and the cache as they were.
  if (e >= m_mesh->GetEdgesNB()) NTZR_THROW_CODE_EX("Bad edgeID");
  EdgeIDs[i] = e;
  InvalidateVertIDs();
}

bool CTriUV::ReplaceEdgeID(std::uint32_t oldEdge, std::uint32_t newEdge) {
  bool replaced = false;
  for (std::uint32_t& edge : EdgeIDs) {
    if (edge == oldEdge) {
      edge = newEdge;
      replaced = true;
    }
  }
  if (replaced) InvalidateVertIDs();
  return replaced;
}

// Corner i lies between edge i - 1 and edge i; adding 2 modulo 3 steps back without going below
// zero, so corner 0 uses edges 2 and 0. The stored direction of an edge is free, hence four
// comparisons: edges (7, 4) and (4, 9) meet through pb == qa and give 4.
std::uint32_t CTriUV::DoGetVertID(std::uint32_t i) const {
  const CEdgeUV& p = m_mesh->GetEdge(EdgeIDs[(i + 2) % 3]);
  const CEdgeUV& q = m_mesh->GetEdge(EdgeIDs[i]);
  const std::uint32_t pa = p.GetVertID(0), pb = p.GetVertID(1);
  const std::uint32_t qa = q.GetVertID(0), qb = q.GetVertID(1);
  if (pa == qa) return pa;
  if (qa == pb) return pb;
  if (pa == qb) return pa;
  if (pb == qb) return pb;
  NTZR_THROW_CODE_EX("Misformed triangle : edges doesn't make a closed loop on triangle");
}

void CTriUV::FillVertIDs() const {
  // All three first, so that a misformed triangle leaves the cache invalid.
  const std::uint32_t c0 = DoGetVertID(0);
  const std::uint32_t c1 = DoGetVertID(1);
  const std::uint32_t c2 = DoGetVertID(2);
  // Another reader may be filling the same cache: it writes the same ids.
  VertIDs[1].store(c1, std::memory_order_relaxed);
  VertIDs[2].store(c2, std::memory_order_relaxed);
  VertIDs[0].store(c0, std::memory_order_release);
}

double CTriUV::GetAngle(std::uint32_t k, bool xyz) const {
  const CVector3& p = GetCorner(k % 3, xyz);
  const CVector3& next = GetCorner((k + 1) % 3, xyz);
  const CVector3& previous = GetCorner((k + 2) % 3, xyz);
  const CVector3 a = previous - p;
  const CVector3 b = next - p;
  const double lengthA = a.Length();
  const double lengthB = b.Length();
  if (lengthA == 0.0 || lengthB == 0.0) {
    // A corner on top of another: pi/2 keeps the angle sum of a collapsed
    // side; three equal corners share pi equally.
    return (next - previous).Length() != 0.0 ? std::numbers::pi / 2.0 : std::numbers::pi / 3.0;
  }
  const double cosine = a.Dot(b) / (lengthA * lengthB);
  // Rounding can push the quotient slightly past 1 or -1, where acos returns NaN. With P1 equal to
  // P2 and P0 apart, corner 0 gets 0 here and the other two pi/2 each, so the sum is still pi.
  if (cosine <= -1.0) return std::numbers::pi;
  if (cosine >= 1.0) return 0.0;
  return std::acos(cosine);
}

double CTriUV::GetArea(bool xyz, bool isSigned) const {
  const CVector3& p0 = GetCorner(0, xyz);
  const CVector3 n = (GetCorner(1, xyz) - p0).Cross(GetCorner(2, xyz) - p0);
  const double area = n.Length() / 2.0;
  // Only the sign comes from z; the size is the full 3D area, so a nonzero W in UVW enlarges it.
  return isSigned && n.z < 0.0 ? -area : area;
}

CVector3 CTriUV::GetNormal(bool xyz, bool keepZero) const {
  const CVector3& p0 = GetCorner(0, xyz);
  CVector3 n = (GetCorner(1, xyz) - p0).Cross(GetCorner(2, xyz) - p0);
  n.Normalize(keepZero);
  return n;
}

CVector3 CTriUV::GetCentroid(bool xyz) const {
  return (GetCorner(0, xyz) + GetCorner(1, xyz) + GetCorner(2, xyz)) / 3.0;
}

double CTriUV::GetLocalFrame(CVector3& e1, CVector3& e2, CVector3& n, bool xyz) const {
  const CVector3& p0 = GetCorner(0, xyz);
  e1 = GetCorner(1, xyz) - p0;
  n = e1.Cross(GetCorner(2, xyz) - p0);
  const double length = e1.Normalize(false);
  n.Normalize(false);
  // n and e1 are already unit length and perpendicular, so e2 needs no normalizing; computing it
  // earlier would give it the wrong length.
  e2 = n.Cross(e1);
  return length;
}

// Projects the side P0 to P2 on the frame's axes. Corners (0,0,0), (4,0,0), (1,3,0) give x1 = 4,
// x2 = 1, y2 = 3. With P2 at (1,-3,0) the normal turns over and e2 with it, so y2 is again 3: the
// orientation does not show in the result.
double CTriUV::GetPlanarCoords(double& x1, double& x2, double& y2, bool xyz) const {
  CVector3 e1, e2, n;
  x1 = GetLocalFrame(e1, e2, n, xyz);
  const CVector3 side = GetCorner(2, xyz) - GetCorner(0, xyz);
  x2 = e1.Dot(side);
  y2 = e2.Dot(side);
  return y2;
}

bool CTriUV::IsFlippedUV() const {
  const CVector3& p0 = GetCorner(0, false);
  const CVector3& p1 = GetCorner(1, false);
  const CVector3& p2 = GetCorner(2, false);
  // Twice the signed area from U and V alone, W ignored. (0,0), (0,1), (1,0) gives -1, flipped; a
  // degenerate triangle gives 0 and does not count as flipped.
  return (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x) < 0.0;
}

std::string CTriUV::ToString(int level) const {
  std::string text = "T" + std::to_string(m_id);
  if (level >= 2) text += " Properties [" + BitsToString(m_properties) + "]";
  if (m_id == kNoID) return text;
  if (level >= 1) {
    text += " Eab " + std::to_string(EdgeIDs[0]) + " Ebc " + std::to_string(EdgeIDs[1]) + " Eca " +
            std::to_string(EdgeIDs[2]);
  }
  if (level >= 2) {
    text += " Va " + std::to_string(GetVertID(0)) + " Vb " + std::to_string(GetVertID(1)) + " Vc " +
            std::to_string(GetVertID(2));
  }
  return text;
}

}  // namespace NTZR
