/*
 * Answers questions about one polygon of the UV mesh from its list of side ids and its own id.
 * Corners are the vertices that consecutive sides share, and triangles are found through the side
 * records by the polygon id they carry, so that id must agree with the one stored here. Corners go
 * into a cache that reading threads share and that edits of the sides empty. Selection, visibility
 * and the normal all work through the triangle list.
 */
#include "mesh/cpolyuv.h"

#include <algorithm>
#include <utility>

#include "mesh/cmultimeshuv.h"
#include "value/cex.h"

namespace NTZR {

// A cache that another reader is still filling is left alone, and the copy starts cold. The
// relaxed store is enough because no other thread sees an object under construction.
CPolyUV::CPolyUV(const CPolyUV& other)
    : EdgeIDs(other.EdgeIDs),
      m_id(other.m_id),
      m_properties(other.m_properties),
      m_mesh(other.m_mesh) {
  if (other.HasCachedCorners()) {
    VertIDs = other.VertIDs;
    m_cornerState.store(kCornersReady, std::memory_order_relaxed);
  }
}

CPolyUV::CPolyUV(CPolyUV&& other) noexcept
    : EdgeIDs(std::move(other.EdgeIDs)),
      m_id(other.m_id),
      m_properties(other.m_properties),
      m_mesh(other.m_mesh) {
  if (other.HasCachedCorners()) {
    VertIDs = std::move(other.VertIDs);
    m_cornerState.store(kCornersReady, std::memory_order_relaxed);
  }
  // The sides may have left with the move, so corners kept in the source would no longer match its
  // list.
  other.InvalidateVertIDs();
}

CPolyUV& CPolyUV::operator=(const CPolyUV& other) {
  m_id = other.m_id;
  m_properties = other.m_properties;
  EdgeIDs = other.EdgeIDs;
  m_mesh = other.m_mesh;
  InvalidateVertIDs();
  return *this;
}

CPolyUV& CPolyUV::operator=(CPolyUV&& other) {
  // Moving the side list onto itself could lose it, so self-assignment takes the copy path; there
  // other is an lvalue, which selects the copy operator.
  if (this == &other) return *this = other;
  m_id = other.m_id;
  m_properties = other.m_properties;
  EdgeIDs = std::move(other.EdgeIDs);
  m_mesh = other.m_mesh;
  InvalidateVertIDs();
  return *this;
}

bool CPolyUV::AnyTriHas(std::uint32_t triMask) const {
  const CMVector<4, std::uint32_t> tris = GetTriIDs();
  for (std::uint32_t i = 0; i < tris.size(); ++i) {
    if (tris[i] != kNoID && m_mesh->GetTri(tris[i]).HasProperty(triMask)) return true;
  }
  return false;
}

void CPolyUV::SetOnTris(std::uint32_t triMask, bool set) {
  const CMVector<4, std::uint32_t> tris = GetTriIDs();
  for (std::uint32_t i = 0; i < tris.size(); ++i) {
    if (tris[i] == kNoID) continue;
    CTriUV& tri = m_mesh->GetTri(tris[i]);
    if (set) {
      tri.SetProperty(triMask);
    } else {
      tri.ClearProperty(triMask);
    }
  }
}

// Each bit is looked up only when mask asks for it, so a query for FILLIN alone does not walk the
// triangles.
std::uint32_t CPolyUV::HeldProperties(std::uint32_t mask) const {
  std::uint32_t held = 0;
  if ((mask & PROPERTY_FILLIN) && (m_properties & PROPERTY_FILLIN)) held |= PROPERTY_FILLIN;
  if ((mask & PROPERTY_SELECTED) && AnyTriHas(CTriUV::PROPERTY_SELECTED)) {
    held |= PROPERTY_SELECTED;
  }
  if ((mask & PROPERTY_VISIBLE) && AnyTriHas(CTriUV::PROPERTY_VISIBLE)) held |= PROPERTY_VISIBLE;
  return held;
}

bool CPolyUV::HasProperty(std::uint32_t mask) const {
  if (mask == 0) return true;
  // Unknown bits are dropped before the comparison: 0x9 asks the same as 0x1, while 0x8 leaves
  // nothing known and gives false.
  const std::uint32_t known = mask & (PROPERTY_FILLIN | PROPERTY_SELECTED | PROPERTY_VISIBLE);
  return known != 0 && HeldProperties(known) == known;
}

bool CPolyUV::HasAnyProperty(std::uint32_t mask) const {
  if (mask == 0) return true;
  return HeldProperties(mask) != 0;
}

bool CPolyUV::SetProperty(std::uint32_t mask) {
  // Judged on the own word alone, so a polygon whose triangles were selected directly can report
  // false here although HasProperty said true.
  const bool had = (m_properties & mask) == mask;
  m_properties = static_cast<std::uint16_t>(m_properties | mask);
  if (mask & PROPERTY_SELECTED) SetOnTris(CTriUV::PROPERTY_SELECTED, true);
  if (mask & PROPERTY_VISIBLE) SetOnTris(CTriUV::PROPERTY_VISIBLE, true);
  return had;
}

bool CPolyUV::ClearProperty(std::uint32_t mask) {
  const bool had = (m_properties & mask) == mask;
  m_properties = static_cast<std::uint16_t>(m_properties & ~mask);
  if (mask & PROPERTY_SELECTED) SetOnTris(CTriUV::PROPERTY_SELECTED, false);
  if (mask & PROPERTY_VISIBLE) SetOnTris(CTriUV::PROPERTY_VISIBLE, false);
  return had;
}

std::uint32_t CPolyUV::GetEdgeID(std::uint32_t i) const {
  if (i >= EdgeIDs.size()) NTZR_THROW_CODE_EX("Bad edgeCtdID");
  return EdgeIDs[i];
}

std::uint32_t CPolyUV::FindEdge(std::uint32_t e) const {
  for (std::uint32_t i = 0; i < EdgeIDs.size(); ++i) {
    if (EdgeIDs[i] == e) return i;
  }
  return kNoID;
}

bool CPolyUV::HasSameEdges(const CPolyUV& p) const {
  if (EdgeIDs.size() != p.EdgeIDs.size()) return false;
  for (std::uint32_t i = 0; i < EdgeIDs.size(); ++i) {
    if (p.FindEdge(EdgeIDs[i]) == kNoID) return false;
  }
  return true;
}

void CPolyUV::AddEdgeID(std::uint32_t e) {
  EdgeIDs.Append(e);
  InvalidateVertIDs();
}

bool CPolyUV::ReplaceEdgeID(std::uint32_t oldEdge, std::uint32_t newEdge) {
  // A replacement keeps the side count, so stale corners would not show by their number.
  InvalidateVertIDs();
  const std::uint32_t position = FindEdge(oldEdge);
  if (position == kNoID) return false;
  EdgeIDs[position] = newEdge;
  return true;
}

std::uint32_t CPolyUV::GetOppositeEdgeID(std::uint32_t e) const {
  if (EdgeIDs.size() != 4) return kNoID;
  const std::uint32_t position = FindEdge(e);
  return position == kNoID ? kNoID : EdgeIDs[(position + 2) % 4];
}

std::uint32_t CPolyUV::ComputeVertID(std::uint32_t j) const {
  const std::uint32_t n = EdgeIDs.size();
  // Adding n before subtracting keeps the unsigned index from wrapping: corner 0 of a quad uses
  // side (0 + 4 - 1) % 4 = 3. At least one side is required, or the remainder divides by zero.
  const std::uint32_t previousSide = EdgeIDs[(j + n - 1) % n];
  const std::uint32_t side = EdgeIDs[j];
  // A polygon of one or two corners may list a missing side as -1.
  if (previousSide == kNoID || side == kNoID) return kNoID;
  const CEdgeUV& p = m_mesh->GetEdge(previousSide);
  const CEdgeUV& q = m_mesh->GetEdge(side);
  // Sides 10-11 and 11-12 meet at vertex 11. A lone side is its own predecessor and yields its
  // vertex 0.
  if (p.GetVertID(0) == q.GetVertID(0) || p.GetVertID(0) == q.GetVertID(1)) return p.GetVertID(0);
  if (p.GetVertID(1) == q.GetVertID(0) || p.GetVertID(1) == q.GetVertID(1)) return p.GetVertID(1);
  return kNoID;
}

const CMVector<4, std::uint32_t>* CPolyUV::GetCachedCorners() const {
  std::uint8_t state = m_cornerState.load(std::memory_order_acquire);
  if (state == kCornersReady) return &VertIDs;
  // Losing the exchange returns null even if the winner has finished meanwhile; callers then
  // compute the corner themselves and get the same id.
  if (state != kCornersCold ||
      !m_cornerState.compare_exchange_strong(state, kCornersFilling, std::memory_order_acquire)) {
    return nullptr;
  }
  // Without the reset in the handler, a failed fill would leave the state at filling, and readers
  // would go on computing corners one by one until the next edit.
  try {
    const std::uint32_t n = EdgeIDs.size();
    VertIDs.Resize(n);
    for (std::uint32_t j = 0; j < n; ++j) VertIDs[j] = ComputeVertID(j);
  } catch (...) {
    // Out of memory: leave the cache cold for the next reader.
    VertIDs.Resize(0);
    m_cornerState.store(kCornersCold, std::memory_order_release);
    throw;
  }
  // The release pairs with the acquire loads, so a reader that sees ready also sees the filled
  // VertIDs.
  m_cornerState.store(kCornersReady, std::memory_order_release);
  return &VertIDs;
}

std::uint32_t CPolyUV::GetVertID(std::uint32_t i) const {
  // The cache holds one corner per side.
  if (i >= EdgeIDs.size()) NTZR_THROW_CODE_EX("Bad vertCtdID");
  const CMVector<4, std::uint32_t>* corners = GetCachedCorners();
  return corners != nullptr ? (*corners)[i] : ComputeVertID(i);
}

CVertexUV& CPolyUV::GetVert(std::uint32_t i) const {
  const std::uint32_t v = GetVertID(i);
  if (v == kNoID) NTZR_THROW_CODE_EX("Polygon is not closed : bad connectivity ?");
  return m_mesh->GetVert(v);
}

std::uint32_t CPolyUV::FindVert(std::uint32_t v) const {
  const CMVector<4, std::uint32_t>* corners = GetCachedCorners();
  for (std::uint32_t i = 0; i < EdgeIDs.size(); ++i) {
    if ((corners != nullptr ? (*corners)[i] : ComputeVertID(i)) == v) return i;
  }
  return kNoID;
}

std::uint32_t CPolyUV::GetTriID(std::uint32_t i) const {
  if (EdgeIDs[i] == kNoID) return kNoID;
  const CEdgeUV& side = m_mesh->GetEdge(EdgeIDs[i]);
  for (std::uint32_t k = 0; k < side.GetTrisNB(); ++k) {
    if (side.GetTri(k).GetPolyID() == m_id) return side.GetTriID(k);
  }
  return kNoID;
}

CTriUV& CPolyUV::GetTri(std::uint32_t i) const {
  const std::uint32_t t = GetTriID(i);
  if (t == kNoID) NTZR_THROW_CODE_EX("No triangle connected to the edge.");
  return m_mesh->GetTri(t);
}

CMVector<4, std::uint32_t> CPolyUV::GetTriIDs() const {
  CMVector<4, std::uint32_t> result;
  const std::uint32_t n = EdgeIDs.size();
  if (n <= 2) return result;
  if (n == 3) {
    result.Append(GetTriID(0));
    return result;
  }
  if (n == 4) {
    // Whichever diagonal was used, sides 0 and 1 or sides 0 and 2 lie in
    // different triangles.
    const std::uint32_t first = GetTriID(0);
    // With the diagonal from corner 0 to corner 2, sides 0 and 1 share a triangle and side 2 gives
    // the other; with the diagonal from 1 to 3, side 1 already does.
    std::uint32_t second = GetTriID(1);
    if (second == first) second = GetTriID(2);
    result.Append(first);
    result.Append(second);
    return result;
  }

  // Larger polygons: flood fill across the diagonals, in visiting order.
  const std::uint32_t start = GetTriID(0);
  // A larger polygon with no triangle of its own on side 0 gives an empty list, not a -1 entry.
  if (start == kNoID) return result;
  std::vector<std::uint32_t> found;
  found.reserve(n - 2);
  std::unordered_set<std::uint32_t> visited;
  // A polygon of 16 sides has 14 triangles, few enough to search in the list itself; above that
  // the set answers, and must be filled alongside found.
  const auto isVisited = [&](std::uint32_t t) {
    return n <= 16 ? std::find(found.begin(), found.end(), t) != found.end()
                   : visited.count(t) != 0;
  };
  std::vector<std::uint32_t> stack = {start};
  while (!stack.empty()) {
    const std::uint32_t t = stack.back();
    stack.pop_back();
    // Triangles are marked when taken off the stack, not when put on, so the same one can wait
    // there twice.
    if (isVisited(t)) continue;
    found.push_back(t);
    if (n > 16) visited.insert(t);
    const CTriUV& tri = m_mesh->GetTri(t);
    for (std::uint32_t s = 0; s < 3; ++s) {
      const CEdgeUV& edge = tri.GetEdge(s);
      if (edge.GetTrisNB() != 2) continue;
      const std::uint32_t t0 = edge.GetTriID(0);
      const std::uint32_t t1 = edge.GetTriID(1);
      // The current triangle is already in found, so at most the one across the edge is pushed;
      // the id test stops the fill at the polygon's sides.
      if (!isVisited(t0) && m_mesh->GetTri(t0).GetPolyID() == m_id) {
        stack.push_back(t0);
      } else if (!isVisited(t1) && m_mesh->GetTri(t1).GetPolyID() == m_id) {
        stack.push_back(t1);
      }
    }
  }
  result.Resize(static_cast<std::uint32_t>(found.size()));
  for (std::uint32_t i = 0; i < found.size(); ++i) result[i] = found[i];
  return result;
}

std::vector<CTriUV*> CPolyUV::GetTris() const {
  const CMVector<4, std::uint32_t> ids = GetTriIDs();
  std::vector<CTriUV*> tris;
  tris.reserve(ids.size());
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    if (ids[i] != kNoID) tris.push_back(&m_mesh->GetTri(ids[i]));
  }
  return tris;
}

void CPolyUV::GetTris(std::unordered_set<std::uint32_t>& tris) const {
  const CMVector<4, std::uint32_t> ids = GetTriIDs();
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    if (ids[i] != kNoID) tris.insert(ids[i]);
  }
}

std::uint32_t CPolyUV::GetNeighbourPolyID(std::uint32_t i) const {
  if (EdgeIDs[i] == kNoID) return kNoID;
  const CEdgeUV& side = m_mesh->GetEdge(EdgeIDs[i]);
  if (side.GetTrisNB() == 0) return kNoID;
  const std::uint32_t first = side.GetPolyID(0);
  // If the side joins polygons 7 and 9, polygon 7 gets 9 and polygon 9 gets 7, whichever triangle
  // is listed first.
  if (first != m_id) return first;
  return side.GetTrisNB() < 2 ? kNoID : side.GetPolyID(1);
}

CVector3 CPolyUV::ComputeNormal(bool xyz) const {
  CVector3 sum;
  const CMVector<4, std::uint32_t> tris = GetTriIDs();
  for (std::uint32_t i = 0; i < tris.size(); ++i) {
    // Each triangle weighs the same whatever its area, as unit vectors are added.
    if (tris[i] != kNoID) sum += m_mesh->GetTri(tris[i]).GetNormal(xyz, false);
  }
  return sum.Normalized();
}

// A missing id prints as 4294967295, its unsigned form. A triangle lying on two sides appears
// twice.
std::string CPolyUV::ToString() const {
  std::string text = "Poly " + std::to_string(m_id) + " Verts";
  for (std::uint32_t i = 0; i < EdgeIDs.size(); ++i) text += " " + std::to_string(GetVertID(i));
  text += " Edges";
  for (std::uint32_t i = 0; i < EdgeIDs.size(); ++i) text += " " + std::to_string(EdgeIDs[i]);
  text += " Tris";
  for (std::uint32_t i = 0; i < EdgeIDs.size(); ++i) text += " " + std::to_string(GetTriID(i));
  text += " Polys";
  for (std::uint32_t i = 0; i < EdgeIDs.size(); ++i) {
    text += " " + std::to_string(GetNeighbourPolyID(i));
  }
  return text;
}

std::uint32_t CPolyUV::GetSubID() const {
  return static_cast<std::uint32_t>(
      GetDocumentMeshOf(m_mesh).GetPolyGlobIDToDoubleSubID()[m_id].SubID);
}

// The table is keyed by the side's global id, so side i must not be -1.
std::uint32_t CPolyUV::GetEdgeSubID(std::uint32_t i) const {
  return static_cast<std::uint32_t>(
      GetDocumentMeshOf(m_mesh).GetEdgeGlobIDToDoubleSubID()[EdgeIDs[i]].SubID);
}

}  // namespace NTZR
