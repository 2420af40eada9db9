// Triangulation of one polygon of the mesh: ear clipping in the polygon's
// own plane, with every strip and fan as the fallback.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "mesh/cmeshuv.h"
#include "geometry/triangulatepolygon.h"
#include "value/cex.h"

namespace NTZR {

namespace {

// Fewer elements than this are looked at on the calling thread: waking the
// OpenMP threads would cost more than the loop.
constexpr std::int64_t kParallelElements = 4096;

constexpr const char* kEpsilonPath = "Triangulation.Epsilon";
constexpr double kDefaultEpsilon = 0.1;

// Ids below the vertex count, none twice.
bool AreValidCorners(const CMeshUV& mesh, const CMVector<4, std::uint32_t>& ids) {
  const std::uint32_t n = ids.size();
  const std::uint32_t vertexCount = mesh.GetVertsNB();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (ids[i] >= vertexCount) return false;
  }
  if (n <= 16) {
    for (std::uint32_t i = 1; i < n; ++i) {
      for (std::uint32_t j = 0; j < i; ++j) {
        if (ids[i] == ids[j]) return false;
      }
    }
    return true;
  }
  std::vector<std::uint32_t> sorted(n);
  for (std::uint32_t i = 0; i < n; ++i) sorted[i] = ids[i];
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// The polygon corners p and q are neighbours along its sides.
bool IsPolygonSide(std::uint32_t p, std::uint32_t q, std::uint32_t n) {
  const std::uint32_t difference = p > q ? p - q : q - p;
  return difference == 1 || difference + 1 == n;
}

// Corner indices (into the polygon) of record d (1-based) of a variant.
void GetVariantCorners(std::uint32_t variant, std::uint32_t d, std::uint32_t n,
                       std::uint32_t corners[3]) {
  // Everything is taken modulo n; adding n keeps the subtractions of the
  // strip non-negative, since they never exceed d / 2 + 1 <= n / 2.
  if (variant < n) {
    const std::uint32_t s = variant + n;
    corners[0] = (s + d / 2 + 1) % n;
    corners[1] = (s - (d - 1) / 2 - 1) % n;
    corners[2] = (d % 2 == 1 ? s - d / 2 : s + d / 2) % n;
  } else {
    const std::uint32_t root = variant - n;
    corners[0] = root;
    corners[1] = (root + d) % n;
    corners[2] = (root + d + 1) % n;
  }
}

// The smallest of the three angles that is below smallest, else smallest.
// Written as comparisons so that a NaN angle (from NaN positions) never
// becomes the score.
double SmallerAngle(const CVector3& angles, double smallest) {
  for (int k = 0; k < 3; ++k) {
    if (angles[k] < smallest) smallest = angles[k];
  }
  return smallest;
}

// Whether a variant with this smallest angle beats the best one so far: a
// larger smallest angle, or an equal one later in the order strips 0..n-1,
// fans 0..n-1 (variant numbers rise along it). The first to be found only
// needs an angle of at least 0.
struct SBest {
  bool found = false;
  double score = 0.0;
  std::uint32_t variant = 0;
  // The squared sine of the score with a generous margin, so that near
  // ties count as thin too (below). The score is at most pi/3, where the
  // sine still grows.
  double thinLimit = 0.0;

  bool IsBeatenBy(double smallest, std::uint32_t candidate) const {
    if (!found) return smallest >= 0.0;
    return smallest > score || (smallest == score && candidate > variant);
  }
  void Take(double smallest, std::uint32_t candidate) {
    found = true;
    score = smallest;
    variant = candidate;
    const double sine = std::sin(smallest);
    thinLimit = sine * sine * 1.001;
  }
};

double TriangleSmallestAngle(std::uint32_t variant, std::uint32_t d, std::uint32_t n,
                             const CMVector<4, const CVector3*>& positions, double smallest) {
  std::uint32_t corners[3];
  GetVariantCorners(variant, d, n, corners);
  return SmallerAngle(
      positions[corners[0]]->TriangleAngles(*positions[corners[1]], *positions[corners[2]]),
      smallest);
}

// The squared sine of the triangle's smallest angle (the one between its
// two longest sides): |cross|^2 over the product of their squared lengths,
// without a square root or an arc cosine. Only used to pick which triangles
// to score first, never as a score.
bool LooksThinnerThan(std::uint32_t variant, std::uint32_t d, std::uint32_t n,
                      const CMVector<4, const CVector3*>& positions, double squaredSine) {
  std::uint32_t corners[3];
  GetVariantCorners(variant, d, n, corners);
  const CVector3& a = *positions[corners[0]];
  const CVector3 ab = *positions[corners[1]] - a;
  const CVector3 ac = *positions[corners[2]] - a;
  const double lab = ab.SquaredLength();
  const double lac = ac.SquaredLength();
  const double lbc = (ac - ab).SquaredLength();
  const double shortest = std::min(lab, std::min(lac, lbc));
  // cross^2 / (the two longest) < s, written without a division; NaNs and
  // zero sides answer yes and get scored.
  return !(ab.Cross(ac).SquaredLength() * shortest >= squaredSine * lab * lac * lbc);
}

// The triangles (indices d of a variant) that decided the latest variants of
// one family, newest first, each once. Neighbouring variants are shifted
// copies of each other, so the triangle that sank one usually sinks the
// next; a polygon with a repeating pattern (a star, a gear) repeats its
// deciding triangle a few variants later.
struct SHints {
  static constexpr std::uint32_t kCount = 4;
  std::uint32_t d[kCount] = {0, 0, 0, 0};

  void Push(std::uint32_t deciding) {
    std::uint32_t k = 0;
    while (k + 1 < kCount && d[k] != deciding) ++k;
    for (; k > 0; --k) d[k] = d[k - 1];
    d[0] = deciding;
  }
  bool Holds(std::uint32_t triangle) const {
    for (const std::uint32_t hinted : d) {
      if (hinted == triangle) return true;
    }
    return false;
  }
};

// Below this many triangles a variant is simply scored from its newest hint
// on: looking for thin triangles first would cost more than it saves.
constexpr std::uint32_t kSearchThinFrom = 8;

// Smallest corner angle of a variant, stopping (false) as soon as it can no
// longer beat best. The minimum does not depend on the order in which the
// triangles are taken, and a variant is dropped only on an exact score, so
// a variant that gets through has exactly the score of its full build; the
// order only decides how soon a loser is seen. A small variant is scored
// from its newest hint on. A larger one goes first through the hinted
// triangles, then through those that look about as thin as the best score
// or thinner, searched outwards from the newest hint; what is left is
// scored in full.
bool ScoreVariant(std::uint32_t variant, std::uint32_t n,
                  const CMVector<4, const CVector3*>& positions, const SBest& best, SHints& hints,
                  double& smallestAngle) {
  const std::uint32_t count = n - 2;
  double smallest = std::numbers::pi;
  std::uint32_t deciding = 1;
  const auto sinks = [&](std::uint32_t d) {
    const double before = smallest;
    smallest = TriangleSmallestAngle(variant, d, n, positions, smallest);
    if (smallest < before) deciding = d;
    if (best.IsBeatenBy(smallest, variant)) return false;
    hints.Push(d);
    return true;
  };

  if (count < kSearchThinFrom) {
    // Few triangles: the newest hint, then the rest.
    const std::uint32_t first = hints.d[0] >= 1 && hints.d[0] <= count ? hints.d[0] : count;
    if (sinks(first)) return false;
    for (std::uint32_t d = 1; d <= count; ++d) {
      if (d != first && sinks(d)) return false;
    }
    hints.Push(deciding);
    smallestAngle = smallest;
    return true;
  }

  const SHints tried = best.found ? hints : SHints{};
  if (best.found) {
    for (const std::uint32_t d : tried.d) {
      if (d >= 1 && d <= count && sinks(d)) return false;
    }
    const auto looksThin = [&](std::uint32_t d) {
      return !tried.Holds(d) && LooksThinnerThan(variant, d, n, positions, best.thinLimit);
    };
    const std::uint32_t centre = tried.d[0] >= 1 && tried.d[0] <= count ? tried.d[0] : 1;
    std::uint32_t below = centre;      // next d to look at going down
    std::uint32_t above = centre + 1;  // and going up
    while (below >= 1 || above <= count) {
      if (below >= 1) {
        const std::uint32_t d = below--;
        if (looksThin(d) && sinks(d)) return false;
      }
      if (above <= count) {
        const std::uint32_t d = above++;
        if (looksThin(d) && sinks(d)) return false;
      }
    }
  }
  for (std::uint32_t d = 1; d <= count; ++d) {
    if (!tried.Holds(d) && sinks(d)) return false;
  }
  hints.Push(deciding);
  smallestAngle = smallest;
  return true;
}

void CollectPositions(const CMeshUV& mesh, const CMVector<4, std::uint32_t>& ids,
                      CMVector<4, const CVector3*>& positions) {
  positions.Resize(ids.size());
  for (std::uint32_t i = 0; i < ids.size(); ++i) positions[i] = &mesh.GetVert(ids[i]).GetXYZ();
}

}  // namespace

bool CMeshUV::MakeTriangulationVariant(const CMeshUV& mesh, std::uint32_t variant,
                                       const CMVector<4, std::uint32_t>& ids,
                                       std::vector<SPolyTri>& out,
                                       const CMVector<4, const CVector3*>& positions,
                                       double& smallestAngle) {
  const std::uint32_t n = ids.size();
  if (n < 3 || variant >= 2 * n || positions.size() != n) {
    NTZR_THROW_CODE_EX("MakeTriangulationVariant: variant " + std::to_string(variant) +
                       " of a polygon of " + std::to_string(n) + " corners with " +
                       std::to_string(positions.size()) + " positions");
  }
  out.assign(n - 2, SPolyTri{});
  smallestAngle = std::numbers::pi;
  bool needsExistingEdge = false;
  for (std::uint32_t d = 1; d + 1 < n; ++d) {
    std::uint32_t corners[3];
    GetVariantCorners(variant, d, n, corners);
    SPolyTri& record = out[d - 1];
    for (std::uint32_t k = 0; k < 3; ++k) record.corners[k] = ids[corners[k]];
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t p = corners[k];
      const std::uint32_t q = corners[(k + 1) % 3];
      const std::uint32_t edge = mesh.GetVert(ids[p]).FindEdgeTo(ids[q]);
      if (IsPolygonSide(p, q, n)) {
        record.slots[k] = edge;
      } else {
        record.slots[k] = SPolyTri::INTERIOR_EDGE;
        if (edge != kNoID) needsExistingEdge = true;
      }
    }
    smallestAngle = SmallerAngle(
        positions[corners[0]]->TriangleAngles(*positions[corners[1]], *positions[corners[2]]),
        smallestAngle);
  }
  return needsExistingEdge;
}

bool CMeshUV::TriangulateFallback(const CMeshUV& mesh, const CMVector<4, std::uint32_t>& ids,
                                  std::vector<SPolyTri>& out) {
  const std::uint32_t n = ids.size();
  if (n < 3 || !AreValidCorners(mesh, ids)) return false;
  CMVector<4, const CVector3*> positions;
  CollectPositions(mesh, ids, positions);

  // The result is the usable variant with the largest smallest angle (at
  // least 0), the last one in the order strips 0..n-1, fans 0..n-1 among
  // equals. Scoring every variant in full costs O(n^2) angles, too much for
  // the long n-gons of CAD caps; so each variant is dropped at the first
  // triangle that shows it cannot beat the best so far, and only a variant
  // that wins is built with its records and checked for existing diagonals.
  // Going through the order backwards keeps one rule for ties: a later
  // candidate must win strictly.
  SBest best;
  std::vector<SPolyTri> candidate;
  SHints stripHints;
  SHints fanHints;
  for (std::uint32_t variant = 2 * n; variant-- > 0;) {
    double score = 0.0;
    if (!ScoreVariant(variant, n, positions, best, variant < n ? stripHints : fanHints, score)) {
      continue;
    }
    double smallest = 0.0;
    if (MakeTriangulationVariant(mesh, variant, ids, candidate, positions, smallest)) continue;
    best.Take(score, variant);
    out.swap(candidate);
  }
  return best.found;
}

namespace {

double TriangulationEpsilon(const CMeshUV& mesh) {
  return mesh.Exists(kEpsilonPath) ? mesh.GetDoubleByPath(kEpsilonPath) : kDefaultEpsilon;
}

// Triangulate with the ear tolerance given; reads the mesh only, so polygons
// may be cut on several threads at once.
bool TriangulateWithEpsilon(const CMeshUV& mesh, const CMVector<4, std::uint32_t>& ids,
                            std::vector<SPolyTri>& out, double epsilon) {
  const std::uint32_t n = ids.size();
  if (n < 3 || !AreValidCorners(mesh, ids)) return false;

  // The plane of the polygon: the normal summed over every corner, so that
  // a concave or slightly warped polygon still gets its overall facing.
  CVector3 mean;
  CVector3 normal;
  for (std::uint32_t i = 0; i < n; ++i) {
    const CVector3& p = mesh.GetVert(ids[i]).GetXYZ();
    const CVector3& next = mesh.GetVert(ids[(i + 1) % n]).GetXYZ();
    const CVector3& previous = mesh.GetVert(ids[(i + n - 1) % n]).GetXYZ();
    mean += p;
    normal += (next - p).Cross(previous - p);
  }
  mean = mean * (1.0 / n);
  normal.Normalize();
  CVector3 u;
  CVector3::GetOrthogonal(normal, u);
  const CVector3 v = normal.Cross(u);
  std::vector<CVector2> points(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const CVector3 offset = mesh.GetVert(ids[i]).GetXYZ() - mean;
    points[i] = CVector2(u.Dot(offset), v.Dot(offset));
  }

  out.clear();
  std::vector<NGeomTools::STriangleRecord> triples;
  triples.reserve(n - 2);
  if (!NGeomTools::TriangulatePolygon(points, triples, epsilon)) {
    // Clipping stalls on sides cut into collinear pieces; a strip or fan of
    // such a polygon, unless it is convex, folds over itself.
    triples.clear();
    if (!NGeomTools::TriangulatePolygonOverStraightCorners(points, triples, epsilon)) {
      return CMeshUV::TriangulateFallback(mesh, ids, out);
    }
  }

  out.reserve(n - 2);
  for (const NGeomTools::STriangleRecord& triple : triples) {
    SPolyTri& record = out.emplace_back();
    for (std::uint32_t k = 0; k < 3; ++k) record.corners[k] = ids[triple[k]];
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t p = static_cast<std::uint32_t>(triple[k]);
      const std::uint32_t q = static_cast<std::uint32_t>(triple[(k + 1) % 3]);
      const std::uint32_t edge = mesh.GetVert(ids[p]).FindEdgeTo(ids[q]);
      if (IsPolygonSide(p, q, n)) {
        record.slots[k] = edge;
      } else if (edge != kNoID) {
        // The diagonal is an edge already (of a neighbour, or a side of a
        // polygon folded onto this one): a strip or fan must avoid it.
        out.clear();
        return CMeshUV::TriangulateFallback(mesh, ids, out);
      } else {
        record.slots[k] = SPolyTri::INTERIOR_EDGE;
      }
    }
  }
  return true;
}

}  // namespace

bool CMeshUV::Triangulate(const CMeshUV& mesh, const CMVector<4, std::uint32_t>& ids,
                          std::vector<SPolyTri>& out) {
  return TriangulateWithEpsilon(mesh, ids, out, TriangulationEpsilon(mesh));
}

void CMeshUV::TriangulateWithoutEdges(const CMeshUV& mesh,
                                      const std::vector<CMVector<4, std::uint32_t>>& polygons,
                                      std::vector<SPolyTri>& out, std::vector<std::size_t>& starts,
                                      std::vector<std::uint8_t>& ok) {
  const std::size_t count = polygons.size();
  const std::uint32_t vertexCount = mesh.GetVertsNB();
  starts.assign(count + 1, 0);
  ok.assign(count, 0);
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint32_t n = polygons[j].size();
    starts[j + 1] = starts[j] + (n >= 3 ? n - 2 : 0);
  }
  out.assign(starts[count], SPolyTri{});
  const double epsilon = TriangulationEpsilon(mesh);
  const auto signedCount = static_cast<std::int64_t>(count);
#pragma omp parallel if (signedCount >= kParallelElements)
  {
    std::vector<SPolyTri> records;
#pragma omp for schedule(static)
    for (std::int64_t k = 0; k < signedCount; ++k) {
      const auto j = static_cast<std::size_t>(k);
      const CMVector<4, std::uint32_t>& ids = polygons[j];
      const std::uint32_t n = ids.size();
      if (n < 3) continue;
      bool inside = true;
      for (std::uint32_t i = 0; i < n; ++i) inside = inside && ids[i] < vertexCount;
      // Nothing may leave a parallel loop: a polygon that throws is left to
      // the caller's own pass, which throws the same on its thread.
      bool cut = false;
      try {
        cut = inside && TriangulateWithEpsilon(mesh, ids, records, epsilon);
      } catch (...) {
        cut = false;
      }
      if (!cut) continue;
      if (records.size() != n - 2) continue;
      std::copy(records.begin(), records.end(),
                out.begin() + static_cast<std::ptrdiff_t>(starts[j]));
      ok[j] = 1;
    }
  }
}

}  // namespace NTZR
