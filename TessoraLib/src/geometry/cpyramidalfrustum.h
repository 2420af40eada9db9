#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "value/cmatrix3.h"
#include "value/cvector2.h"
#include "value/cvector3.h"

namespace NTZR {

// The selection volume of a lasso or rectangle drawn in a 3D view: a planar
// section polygon (the lasso on a plane in front of the camera), the apex it
// is seen from (the eye) and a height that bounds the volume along the
// section's normal. A point is inside when the ray from the apex through it
// meets the section plane inside the polygon and, when asked, the point lies
// between the section plane and the height.
//
// The volume works in a local frame: origin at the mean of the section
// points, axes u, v (in the plane) and n, the normal as given. The normal is
// not normalised, so the local third coordinate counts in units of its
// length; the section plane is local z = 0. A normal too short to span a
// frame (|n|^2 below 1e-10) gives the zero to-local matrix: every point then
// maps onto the origin, and the volume holds nothing.
//
// A point whose apex ray runs parallel to the section plane (its local z
// equals the apex's) never meets the section: it is outside, and has no
// projection.
//
// Every query is const and keeps no state, so any number of threads may ask
// at once (the select task's picking loops do).
class CPyramidalFrustum {
 public:
  // section: the corners of the section polygon in order (world points, in
  // the plane through their mean with normal `normal`); apex: the eye;
  // height: the volume's extent along the normal. Nothing is checked here:
  // the select task validates its parameters before building a volume.
  CPyramidalFrustum(const std::vector<CVector3>& section, const CVector3& normal,
                    const CVector3& apex, double height);

  // Whether world point p lies in the volume; with limitToHeight, also
  // between the section plane and the height (both included).
  bool Contains(const CVector3& p, bool limitToHeight) const;

  // Whether the local 2D point lies in the section polygon, by an even-odd
  // count of the polygon edges touched by the segment from the point to
  // (smallest polygon x - 1, its y). Every contact counts, except that an
  // edge with an end on the test line counts only when its other end lies
  // above the line: a corner the outline passes through counts once, a
  // corner where it turns back twice or not at all. A point on an edge
  // crossed by the test segment counts that edge. A point outside the
  // polygon's bounding box, an empty polygon, and NaN coordinates are
  // outside; a polygon of two points contains nothing (its two edges are the
  // same segment).
  bool IsInSection(const CVector2& local) const;

  // Where the line from the apex through p meets the section plane, in world
  // coordinates. p itself when that line runs parallel to the plane.
  CVector3 ProjectOnSection(const CVector3& p) const;

  // The world points where segment (a, b), seen from the apex, crosses the
  // walls of the volume: one point a + t (b - a) per polygon edge that the
  // segment's projection onto the section touches, in edge order (a contact
  // at a corner gives one point for each of its two edges). Empty when an end
  // lies behind the section plane (local z below 0) or has no projection.
  std::vector<CVector3> GetSegmentCrossings(const CVector3& a, const CVector3& b) const;

  // The frame, for callers that work in it.
  const CMatrix3& GetToLocal() const { return m_toLocal; }
  const CMatrix3& GetFrame() const { return m_frame; }
  const CVector3& GetOrigin() const { return m_origin; }
  const CVector3& GetApex() const { return m_apex; }
  double GetHeight() const { return m_height; }
  const std::vector<CVector2>& GetSection() const { return m_section; }

  // The local coordinates M (p - origin) of world point p.
  CVector3 ToLocal(const CVector3& p) const { return m_toLocal * (p - m_origin); }

 private:
  // Carries local point q along its apex ray onto the section plane. False,
  // with s untouched, when the ray runs parallel to the plane.
  bool CarryToSection(const CVector3& q, CVector3& s) const;
  // Whether the segment (s0, s1) can touch the section at all: its box meets
  // the section's box.
  bool MayTouchSection(const CVector2& s0, const CVector2& s1) const;

  // The section's edges that may meet the horizontal line at local y, for
  // the even-odd count: those of y's band.
  std::size_t GetBand(double y) const;

  std::vector<CVector2> m_section;
  // Per polygon edge i (point i to i + 1), its smallest and largest y: the
  // crossing searches skip edges that cannot reach the segment.
  std::vector<CVector2> m_edgeYRange;
  // The section's box cut into horizontal bands of equal height; band k
  // lists, ascending, the edges whose y range meets it: m_bandEdges from
  // m_bandStart[k] to m_bandStart[k + 1].
  std::vector<std::uint32_t> m_bandStart;
  std::vector<std::uint32_t> m_bandEdges;
  std::size_t m_bandCount = 0;
  double m_bandScale = 0.0;
  double m_xmin = 0.0, m_xmax = 0.0, m_ymin = 0.0, m_ymax = 0.0;
  CMatrix3 m_toLocal;
  CMatrix3 m_frame;
  CVector3 m_origin;
  double m_height = 0.0;
  CVector3 m_apex;
};

}  // namespace NTZR
