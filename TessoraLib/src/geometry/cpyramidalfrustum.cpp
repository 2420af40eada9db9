#include "geometry/cpyramidalfrustum.h"

#include <algorithm>

#include "geometry/ngeomtools_segments.h"

namespace NTZR {

namespace {

// Below this determinant the frame counts as singular.
constexpr double kSingularFrame = 1e-10;

}  // namespace

CPyramidalFrustum::CPyramidalFrustum(const std::vector<CVector3>& section, const CVector3& normal,
                                     const CVector3& apex, double height)
    : m_height(height) {
  if (!section.empty()) {
    for (const CVector3& s : section) m_origin += s;
    m_origin /= static_cast<double>(section.size());
  }
  CVector3 u;
  CVector3::GetOrthogonal(normal, u);
  const CVector3 v = normal.Cross(u);
  m_frame = CMatrix3(u, v, normal);
  bool singular = false;
  m_toLocal = m_frame.Inverse(singular, kSingularFrame);
  m_apex = ToLocal(apex);

  m_section.reserve(section.size());
  for (const CVector3& s : section) m_section.push_back(ToLocal(s).GetXY());
  if (m_section.empty()) return;

  m_xmin = m_xmax = m_section[0].x;
  m_ymin = m_ymax = m_section[0].y;
  const std::size_t count = m_section.size();
  m_edgeYRange.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const CVector2& p = m_section[i];
    const CVector2& q = m_section[(i + 1) % count];
    m_xmin = std::min(m_xmin, p.x);
    m_xmax = std::max(m_xmax, p.x);
    m_ymin = std::min(m_ymin, p.y);
    m_ymax = std::max(m_ymax, p.y);
    m_edgeYRange.emplace_back(std::min(p.y, q.y), std::max(p.y, q.y));
  }
}

bool CPyramidalFrustum::CarryToSection(const CVector3& q, CVector3& s) const {
  const double toPlane = m_apex.z - q.z;
  // A ray parallel to the plane never meets it; dividing would give
  // infinities (or NaN from a zero frame) that the polygon tests misread.
  if (toPlane == 0.0) return false;
  s = m_apex + (q - m_apex) * (m_apex.z / toPlane);
  return true;
}

bool CPyramidalFrustum::MayTouchSection(const CVector2& s0, const CVector2& s1) const {
  // Written so that NaN coordinates fail.
  return !m_section.empty() && std::max(s0.x, s1.x) >= m_xmin && std::min(s0.x, s1.x) <= m_xmax &&
         std::max(s0.y, s1.y) >= m_ymin && std::min(s0.y, s1.y) <= m_ymax;
}

bool CPyramidalFrustum::Contains(const CVector3& p, bool limitToHeight) const {
  const CVector3 q = ToLocal(p);
  if (limitToHeight && (q.z < 0.0 || q.z > m_height)) return false;
  CVector3 s;
  if (!CarryToSection(q, s)) return false;
  return IsInSection(s.GetXY());
}

bool CPyramidalFrustum::IsInSection(const CVector2& local) const {
  // Outside the box no edge pair can make the count odd; this also turns NaN
  // away before the crossing tests.
  if (!(local.x >= m_xmin && local.x <= m_xmax && local.y >= m_ymin && local.y <= m_ymax)) {
    return false;
  }
  const CVector2 far(m_xmin - 1.0, local.y);
  const std::size_t count = m_section.size();
  std::size_t contacts = 0;
  CVector2 point;
  for (std::size_t i = 0; i < count; ++i) {
    // The horizontal test segment cannot touch an edge wholly above or below
    // it; skipping those is the whole cost saving, the count is unchanged.
    if (local.y < m_edgeYRange[i].x || local.y > m_edgeYRange[i].y) continue;
    const CVector2& p = m_section[i];
    const CVector2& q = m_section[(i + 1) % count];
    if (NGeomTools::IntersectSegments2D(local, far, p, q, point) < 0) continue;
    // An edge with an end on the test line touches it there only. Counting
    // every such contact would count a corner the outline passes through
    // twice and turn points level with it inside out; counting the corner
    // for the edge that leaves it upwards counts a pass-through once and a
    // turning point zero or two times.
    if (p.y == local.y || q.y == local.y) {
      if (std::max(p.y, q.y) > local.y) ++contacts;
    } else {
      ++contacts;
    }
  }
  return contacts % 2 == 1;
}

CVector3 CPyramidalFrustum::ProjectOnSection(const CVector3& p) const {
  const CVector3 q = ToLocal(p);
  CVector3 s;
  if (!CarryToSection(q, s)) return p;
  return m_frame * s + m_origin;
}

std::vector<CVector3> CPyramidalFrustum::GetSegmentCrossings(const CVector3& a,
                                                             const CVector3& b) const {
  std::vector<CVector3> crossings;
  const CVector3 qa = ToLocal(a);
  const CVector3 qb = ToLocal(b);
  if (qa.z < 0.0 || qb.z < 0.0) return crossings;
  CVector3 sa, sb;
  if (!CarryToSection(qa, sa) || !CarryToSection(qb, sb)) return crossings;
  const CVector2 a2 = sa.GetXY();
  const CVector2 b2 = sb.GetXY();
  if (!MayTouchSection(a2, b2)) return crossings;

  const std::size_t count = m_section.size();
  const double ylow = std::min(a2.y, b2.y);
  const double yhigh = std::max(a2.y, b2.y);
  CVector2 point;
  for (std::size_t i = 0; i < count; ++i) {
    if (yhigh < m_edgeYRange[i].x || ylow > m_edgeYRange[i].y) continue;
    double t = 0.0;
    double s = 0.0;
    const int code = NGeomTools::IntersectSegments2D(a2, b2, m_section[i],
                                                     m_section[(i + 1) % count], point, t, s);
    if (code < 0) continue;
    // A shared end is reported before t is computed.
    if (code == NGeomTools::SEGMENTS_AT_A0) t = 0.0;
    if (code == NGeomTools::SEGMENTS_AT_A1) t = 1.0;
    crossings.push_back(a + (b - a) * t);
  }
  return crossings;
}

}  // namespace NTZR
