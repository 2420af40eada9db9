#include "geometry/cpyramidalfrustum.h"

#include <algorithm>
#include <cmath>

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

  // As many bands as edges: a lasso edge then meets a few bands and a band
  // holds a few edges, so a point test looks at a handful of edges instead
  // of all of them.
  const std::size_t bands = count;
  m_bandCount = bands;
  if (m_ymax > m_ymin) m_bandScale = static_cast<double>(bands) / (m_ymax - m_ymin);
  std::vector<std::uint32_t> sizes(bands, 0);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t k = GetBand(m_edgeYRange[i].x); k <= GetBand(m_edgeYRange[i].y); ++k) {
      ++sizes[k];
    }
  }
  m_bandStart.assign(bands + 1, 0);
  for (std::size_t k = 0; k < bands; ++k) m_bandStart[k + 1] = m_bandStart[k] + sizes[k];
  m_bandEdges.resize(m_bandStart[bands]);
  std::vector<std::uint32_t> next(m_bandStart.begin(), m_bandStart.end() - 1);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t k = GetBand(m_edgeYRange[i].x); k <= GetBand(m_edgeYRange[i].y); ++k) {
      m_bandEdges[next[k]++] = static_cast<std::uint32_t>(i);
    }
  }
}

std::size_t CPyramidalFrustum::GetBand(double y) const {
  // Monotone in y, so an edge whose y range holds y is listed in y's band
  // (the edges were filed by this same function of their range's ends).
  const double band = std::floor((y - m_ymin) * m_bandScale);
  // Written so that NaN (from a section with NaN corners) lands in band 0.
  if (!(band > 0.0)) return 0;
  const double last = static_cast<double>(m_bandCount - 1);
  return band < last ? static_cast<std::size_t>(band) : m_bandCount - 1;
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
  if (m_section.empty()) return false;
  // Outside the box no edge pair can make the count odd; this also turns NaN
  // away before the crossing tests.
  if (!(local.x >= m_xmin && local.x <= m_xmax && local.y >= m_ymin && local.y <= m_ymax)) {
    return false;
  }
  const CVector2 far(m_xmin - 1.0, local.y);
  const std::size_t count = m_section.size();
  std::size_t contacts = 0;
  CVector2 point;
  // The horizontal test segment cannot touch an edge wholly above or below
  // it; skipping those leaves the count as it is.
  const std::size_t band = GetBand(local.y);
  for (std::uint32_t k = m_bandStart[band]; k < m_bandStart[band + 1]; ++k) {
    const std::uint32_t i = m_bandEdges[k];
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
