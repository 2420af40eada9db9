/*
 * Keeps an edge's triangle list in step with the two frontier bits derived from it, and answers
 * questions of direction, frontier order and crease angle from that list. GetSideInTri is the base
 * of the directional methods: the walks pick the real triangle, find the edge's side in it, and
 * look through the mesh for the next frontier edge at the corner reached. They test the bits of
 * neighbouring edges, so those must be up to date.
 */
#include "mesh/cedgeuv.h"

#include "value/cex.h"
#include "value/ntools.h"

namespace NTZR {

// The caller writes through the returned reference after the caches are dropped, so the write
// should come at once, before those corners are read again.
std::uint32_t& CEdgeUV::SetVertID(std::uint32_t i) {
  // Moving an end changes the corners of every triangle and polygon on the
  // edge.
  for (std::uint32_t k = 0; k < TriIDs.size(); ++k) {
    CTriUV& tri = GetTri(k);
    tri.InvalidateVertIDs();
    if (tri.GetPolyID() != kNoID) tri.GetPoly().InvalidateVertIDs();
  }
  if (i == 0) return VA;
  if (i == 1) return VB;
  NTZR_THROW_CODE_EX("Bad vertCtdID");
}

void CEdgeUV::AddTriID(std::uint32_t t, bool unique) {
  if (unique) {
    for (std::uint32_t i = 0; i < TriIDs.size(); ++i) {
      if (TriIDs[i] == t) return;
    }
  }
  // The triangle must already be in the mesh with its FILLIN bit settled, since the bit is read
  // right below.
  TriIDs.Append(t);
  // On an edge of many triangles (one triangle given a million times) a
  // recount on every append is quadratic. A triangle that fills no hole
  // leaves the count of those that do, so the opening bit stands; only the
  // frontier bit follows the new count.
  constexpr std::uint32_t kRecountLimit = 8;
  if (TriIDs.size() > kRecountLimit &&
      !GetTri(TriIDs.size() - 1).HasProperty(CTriUV::PROPERTY_FILLIN)) {
    m_properties &= ~PROPERTY_FRONTIER;
    return;
  }
  UpdateFrontierBits();
}

void CEdgeUV::RemoveTriID(std::uint32_t t) {
  for (std::uint32_t i = 0; i < TriIDs.size(); ++i) {
    if (TriIDs[i] == t) {
      TriIDs.Erase(i);
      break;
    }
  }
  UpdateFrontierBits();
}

// Two triangles of which one is FILLIN clear the frontier bit but set the opening bit, so
// IsFrontier still holds. A lone FILLIN triangle sets both.
void CEdgeUV::UpdateFrontierBits() {
  const std::uint32_t n = TriIDs.size();
  if (n <= 1) {
    m_properties |= PROPERTY_FRONTIER;
  } else {
    m_properties &= ~PROPERTY_FRONTIER;
  }
  std::uint32_t fillIns = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (GetTri(i).HasProperty(CTriUV::PROPERTY_FILLIN)) ++fillIns;
  }
  if (fillIns == 1) {
    m_properties |= PROPERTY_OPENING;
  } else {
    m_properties &= ~PROPERTY_OPENING;
  }
}

// For corners 7, 8, 9 and an edge with VA 9 and VB 8, the match is at c = 1 running backward, so
// the result is 4. Taking it modulo 3 gives back the corner.
int CEdgeUV::GetSideInTri(std::uint32_t i) const {
  const CTriUV& tri = GetTri(i);
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t from = tri.GetVertID(c);
    const std::uint32_t to = tri.GetVertID((c + 1) % 3);
    if (from == VA && to == VB) return c;
    if (from == VB && to == VA) return c + 3;
  }
  return -1;
}

bool CEdgeUV::HasOrientationConflict() const {
  const std::uint32_t n = TriIDs.size();
  if (n > 2) return true;
  if (n < 2) return false;
  const int first = GetSideInTri(0);
  const int second = GetSideInTri(1);
  if (first < 0 || second < 0) return false;
  // Triangles wound the same way run along a shared edge in opposite directions: sides 1 and 4
  // agree, sides 0 and 2 conflict.
  return (first < 3) == (second < 3);
}

// A single triangle is taken without looking at its FILLIN bit. With two, the second is chosen
// just when the first is FILLIN.
std::uint32_t CEdgeUV::GetRealTriIndex() const {
  const std::uint32_t n = TriIDs.size();
  if (n == 1) return 0;
  if (n != 2) NTZR_THROW_CODE_EX("The current edge is not on a frontier");
  const bool firstFillIn = GetTri(0).HasProperty(CTriUV::PROPERTY_FILLIN);
  if (firstFillIn && GetTri(1).HasProperty(CTriUV::PROPERTY_FILLIN)) {
    NTZR_THROW_CODE_EX(
        "The current edge is not on a frontier but connected to two FILLIN TRIANGLE");
  }
  return firstFillIn ? 1 : 0;
}

int CEdgeUV::GetRealSide(int t) const {
  const std::uint32_t index = t < 0 ? GetRealTriIndex() : static_cast<std::uint32_t>(t);
  const int side = GetSideInTri(index);
  if (side < 0) NTZR_THROW_CODE_EX("Implementation problem");
  return side;
}

// A side below 3 means the triangle runs from VA to VB, so the edge starts at VA.
std::uint32_t CEdgeUV::GetOrigID() const { return GetRealSide(-1) < 3 ? VA : VB; }

std::uint32_t CEdgeUV::GetDestID(int t) const { return GetRealSide(t) < 3 ? VB : VA; }

// Where several frontier edges meet at v, the order of the vertex's edge list decides which one is
// returned.
std::uint32_t CEdgeUV::FindOtherFrontierEdge(std::uint32_t v) const {
  const CVertexUV& vertex = m_mesh->GetVert(v);
  for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
    if (vertex.GetEdgeID(i) != m_id && vertex.GetEdge(i).IsFrontier()) return vertex.GetEdgeID(i);
  }
  NTZR_THROW_CODE_EX("Implementation problem");
}

std::uint32_t CEdgeUV::GetNextID() const {
  const std::uint32_t index = GetRealTriIndex();
  const int side = GetRealSide(static_cast<int>(index));
  // The corner after the edge's side is its end. Side 5 is corner 2 backward, and (5 + 1) % 3
  // gives corner 0.
  return FindOtherFrontierEdge(GetTri(index).GetVertID((side + 1) % 3));
}

std::uint32_t CEdgeUV::GetPrevID() const {
  const std::uint32_t index = GetRealTriIndex();
  const int side = GetRealSide(static_cast<int>(index));
  // The corner at the side itself is the edge's start, so this looks the other way along the loop.
  return FindOtherFrontierEdge(GetTri(index).GetVertID(side % 3));
}

std::uint32_t CEdgeUV::GetSisterOrigID() const {
  return SisterEdgeID == kNoID ? kNoID : m_mesh->GetEdge(SisterEdgeID).GetOrigID();
}

std::uint32_t CEdgeUV::GetSisterDestID() const {
  return SisterEdgeID == kNoID ? kNoID : m_mesh->GetEdge(SisterEdgeID).GetDestID(-1);
}

std::string CEdgeUV::ToString(int level) const {
  std::string text = "E" + std::to_string(m_id);
  if (level >= 2) text += " Properties [" + BitsToString(m_properties) + "]";
  if (level >= 1) {
    text += " VA " + std::to_string(VA) + " VB " + std::to_string(VB) + " Tris ";
    for (std::uint32_t i = 0; i < TriIDs.size(); ++i) text += std::to_string(TriIDs[i]) + " ";
  }
  return text;
}

namespace {

// (P1 - P0) x (P2 - P0) in corner order, left unnormalised.
CVector3 TriangleCross(const CTriUV& tri, bool xyz) {
  const CVector3& p0 = tri.GetVert(0).GetCoord(xyz);
  return (tri.GetVert(1).GetCoord(xyz) - p0).Cross(tri.GetVert(2).GetCoord(xyz) - p0);
}

}  // namespace

double CEdgeUV::GetNormalAngle(bool xyz) const {
  // Triangles beyond the first two have no influence.
  if (TriIDs.size() < 2) return 0.0;
  return TriangleCross(GetTri(0), xyz).Angle(TriangleCross(GetTri(1), xyz));
}

double CEdgeUV::GetNormalAngleRatio(bool xyz) const {
  // Tested again here because GetNormalAngle would give 0 for a border, the flattest value instead
  // of the sharpest. Otherwise a right angle gives 0.5.
  if (TriIDs.size() < 2) return 1.0;
  return GetNormalAngle(xyz) * 0.3183098861837907;
}

}  // namespace NTZR
