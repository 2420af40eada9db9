// How long flattening and layout take against least-squares conformal maps
// (LSCM: Lévy, Petitjean, Ray, Maillot, "Least squares conformal maps for
// automatic texture atlas generation", 2002) measured in the same run, on
// generated disks (a curved sheet and a spherical cap) and on
// stanford_bunny.obj as one island with its holes open.
//
// Beside it, a flattening of the boundary-first class (Sawhney, Crane,
// "Boundary first flattening", 2017) with the boundary scale factors u = 0:
// one Cholesky factorisation of the cotangent Laplacian's interior block
// (CSparseCholesky) and three solves with it; see SolveBFF. Its time starts
// from the indexed mesh (the hole-filling fans and the outline loop are
// found once per case, outside the timing) and includes building the
// Laplacian. The meshes: generated disks of about 50k, 200k, 800k and 3.2M
// triangles, and the Stanford bunny (holes open) subdivided 0 to 3 times
// (69k to 4.4M triangles).
//
// The LSCM reference is written here with the library's own sparse layer:
// the two conformality equations of every triangle in its own plane frame,
// weighted by the square root of its area, two vertices of the outline
// pinned, the normal matrix factored once and solved once (CAnchoredSolver:
// the pinned unknowns substituted, Cholesky on the rest). Its time includes
// building the system, as the unfold's does.
//
// Each case runs with every thread count asked for (OpenMP threads; the
// sparse factorisations take their BLAS threads from the same count), each
// stage `repeats` times; the fastest run and the median are printed, in
// wall time and in process CPU time, so that a loaded machine shows as a
// CPU/wall ratio and a spread between the two. The one-minute load average
// is printed per case.
//
// Stages:
//   lscm     the reference above
//   flatten  CABF::PreIterate with the unfold defaults ("PreIterations" 5)
//   layout   CTaskUnfold::ComputePositions with "TriangleFlips" on
//   unfold   the "Unfold" task through CTessora::Do (undo capture included)
//            with "TriangleFlips" on and the optimiser off ("Iterations" -1)
//   optimised  the same task with the optimiser at its defaults: what an
//            artist's Unfold costs; its optimiser passes and the mean
//            symmetric Dirichlet energy before and after it are printed
// Against the boundary-first flattening (fastest runs, then median CPU):
// (flatten + layout) / bff, unfold / bff, optimised / bff; then its mean
// angle error, mean symmetric Dirichlet energy and flips.
// ratio = unfold / lscm, (flatten + layout) / lscm and optimised / lscm,
// fastest runs; then, as a machine loaded by other work stretches wall times
// unevenly, unfold and optimised against LSCM in median process CPU time
// (all threads summed; the last two columns). Quality of the layout: mean |UV angle - 3D angle| in
// degrees over all corners and the flipped triangles.
//
// Run with OMP_WAIT_POLICY=passive (idle OpenMP threads then sleep instead
// of spinning against the factorisations).
//
// Usage: unfoldspeed_bench [max_triangles [repeats [threads,... [case]]]]
// (defaults 1000000, 3, "1,8"; case runs that case alone).
#include <omp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <numbers>
#include <span>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/unfoldparams.h"
#include "mesh/cdatasym.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "platform/sparsecholesky.h"
#include "platform/sparsesystem.h"
#include "testsupport/benchmeasures.h"
#include "testsupport/curvedsheet.h"
#include "testsupport/islanduvs.h"
#include "testsupport/layoutmeasures.h"
#include "testsupport/meshfolder.h"
#include "testsupport/objsubdivision.h"
#include "testsupport/objtestreader.h"
#include "unfold/cabf.h"
#include "unfold/canchoredsolver.h"
#include "unfold/cfvector.h"
#include "unfold/csmatrix.h"
#include "unfold/ctaskunfold.h"
#include "unfold/cuvconstraints.h"
#include "unfold/noptimize.h"
#include "value/cbrush.h"
#include "value/cprogress.h"
#include "value/cval.h"

namespace {

using namespace NTZR;

struct SCase {
  std::string name;
  std::uint64_t triangles;  // about, for the size limit
  std::function<NTZRTest::SObjSoup()> soup;
};

std::uint32_t CellsFor(std::uint64_t triangles) {
  return std::uint32_t(std::lround(std::sqrt(double(triangles) / 2.0)));
}

// A curved sheet (one outline) of about `triangles` triangles.
NTZRTest::SObjSoup Sheet(std::uint64_t triangles) {
  const std::uint32_t cells = CellsFor(triangles);
  NTZRTest::SObjSoup soup;
  NTZRBench::MakeGrid(cells, cells, 1.0 / cells, false, soup.positions, soup.polygons);
  for (CVector3& p : soup.positions) p.z = 0.3 * (p.x * p.x + p.y * p.y);
  return soup;
}

// A spherical cap reaching 80 degrees from the pole, about `triangles`
// triangles: the grid squeezed onto the unit disk (elliptical map, no
// collapsed corners), then lifted onto the sphere by polar angle.
NTZRTest::SObjSoup Cap(std::uint64_t triangles) {
  const std::uint32_t cells = CellsFor(triangles);
  NTZRTest::SObjSoup soup;
  NTZRBench::MakeGrid(cells, cells, 1.0 / cells, false, soup.positions, soup.polygons);
  const double reach = 80.0 * std::numbers::pi / 180.0;
  for (CVector3& p : soup.positions) {
    const double x = 2.0 * p.x - 1.0;
    const double y = 2.0 * p.y - 1.0;
    const double dx = x * std::sqrt(std::max(0.0, 1.0 - y * y / 2.0));
    const double dy = y * std::sqrt(std::max(0.0, 1.0 - x * x / 2.0));
    const double r = std::min(1.0, std::hypot(dx, dy));
    const double phi = std::atan2(dy, dx);
    const double theta = r * reach;
    p = CVector3(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
  }
  return soup;
}

std::vector<SCase> Cases() {
  std::vector<SCase> cases;
  std::uint32_t subdivisions = 0;
  for (const std::uint64_t n : {50000ull, 200000ull, 800000ull, 3200000ull}) {
    cases.push_back({"sheet_" + std::to_string(n), n, [n] { return Sheet(n); }});
    cases.push_back({"cap_" + std::to_string(n), n, [n] { return Cap(n); }});
    // The bunny has 69 451 triangles; each subdivision quadruples them.
    cases.push_back({"stanford_bunny.obj/" + std::to_string(subdivisions),
                     std::uint64_t(69451) << (2 * subdivisions), [subdivisions] {
                       NTZRTest::SObjSoup soup = NTZRTest::ReadObjSoup("stanford_bunny.obj");
                       for (std::uint32_t s = 0; s < subdivisions; ++s)
                         soup = NTZRTest::SubdivideMidpoints(soup);
                       return soup;
                     }});
    ++subdivisions;
  }
  return cases;
}

// ---- The LSCM reference ----------------------------------------------------------

// uv: 2V entries. Returns the solver's code.
int SolveLSCM(const CSubMesh& island, CFVector& uv) {
  const std::uint32_t vertCount = island.GetVertsNB();
  const std::uint32_t triCount = island.GetTrisNB();
  // Stored transposed, as the layout's own system: column e holds equation e.
  CSMatrix equations;
  equations.Init(2 * vertCount, 2 * triCount, 6);
  for (std::uint32_t t = 0; t < triCount; ++t) {
    const CTriUV& tri = island.GetTri(t);
    std::uint32_t vert[3];
    CVector3 p[3];
    for (std::uint32_t k = 0; k < 3; ++k) {
      vert[k] = island.GetVertSubID(tri.GetVertID(k));
      p[k] = island.GetVert(vert[k]).GetXYZ();
    }
    // The triangle in its own plane: q0 = (0, 0), q1 = (x1, 0), q2 = (x2, y2).
    const CVector3 e1 = p[1] - p[0];
    const CVector3 e2 = p[2] - p[0];
    const double x1 = std::max(e1.Length(), 1e-300);
    const double x2 = e1.Dot(e2) / x1;
    const double y2 = e1.Cross(e2).Length() / x1;
    const double twiceArea = std::max(x1 * y2, 1e-300);
    const double qx[3] = {0.0, x1, x2};
    const double qy[3] = {0.0, 0.0, y2};
    const double weight = std::sqrt(twiceArea / 2.0);
    for (std::uint32_t k = 0; k < 3; ++k) {
      // Gradient of the hat function of corner k: the opposite edge turned
      // a quarter, over twice the area.
      const std::uint32_t a = (k + 1) % 3;
      const std::uint32_t b = (k + 2) % 3;
      const double gx = -(qy[b] - qy[a]) / twiceArea * weight;
      const double gy = (qx[b] - qx[a]) / twiceArea * weight;
      // Cauchy-Riemann: u_x - v_y = 0 and u_y + v_x = 0.
      equations.Append(2 * vert[k], 2 * t, gx);
      equations.Append(2 * vert[k] + 1, 2 * t, -gy);
      equations.Append(2 * vert[k], 2 * t + 1, gy);
      equations.Append(2 * vert[k] + 1, 2 * t + 1, gx);
    }
  }
  CSMatrix normal;
  equations.MultiplyByTranspose(equations, normal);

  // Two pins: the first outline vertex and the outline vertex farthest from
  // it in 3D.
  const std::span<const std::uint32_t> outline = island.GetVertsOnOpening();
  const std::uint32_t first = outline.front();
  std::uint32_t far = outline.back();
  double farthest = -1.0;
  for (const std::uint32_t v : outline) {
    const double d = island.GetVert(v).GetXYZ().Distance(island.GetVert(first).GetXYZ());
    if (d > farthest) {
      farthest = d;
      far = v;
    }
  }
  std::vector<CUVConstraint> anchors;
  const double values[4] = {0.0, 0.0, 1.0, 0.0};
  const std::int32_t vars[4] = {std::int32_t(2 * first), std::int32_t(2 * first + 1),
                                std::int32_t(2 * far), std::int32_t(2 * far + 1)};
  CFVector rhs(2 * vertCount + 4);
  for (std::uint32_t k = 0; k < 4; ++k) {
    CUVConstraint anchor;
    anchor.Kind = k % 2 == 0 ? CUVConstraint::KIND_ANCHOR_U : CUVConstraint::KIND_ANCHOR_V;
    anchor.VarA = vars[k];
    anchor.Value = values[k];
    anchors.push_back(anchor);
    rhs[2 * vertCount + k] = values[k];
  }
  CAnchoredSolver solver;
  const int factored = solver.Factor(normal, anchors);
  if (factored != kSolveSuccess) return factored;
  CFVector solution;
  const int solved = solver.Solve(rhs, solution);
  if (solved != kSolveSuccess) return solved;
  uv.Resize(2 * vertCount);
  std::copy_n(solution.begin(), 2 * vertCount, uv.begin());
  return kSolveSuccess;
}

// ---- The boundary-first reference ------------------------------------------------

// The island as an indexed disk for the boundary-first flattening: its
// vertices, its triangles, and every boundary loop but the longest closed by
// a fan around an added centre vertex, as Sawhney and Crane fill holes. Built
// once per case, outside the timing, as the island's own topology is.
struct SDisk {
  std::vector<CVector3> points;
  std::vector<std::array<std::uint32_t, 3>> tris;
  std::uint32_t islandTris = 0;        // the first islandTris of tris are the island's
  std::vector<std::uint32_t> outline;  // the outer loop, interior on the left
  std::vector<bool> onOutline;
};

std::uint64_t EdgeKey(std::uint32_t a, std::uint32_t b) { return (std::uint64_t(a) << 32) | b; }

// The loops of half-edges whose reverse no triangle holds, each in the
// direction of its triangles.
std::vector<std::vector<std::uint32_t>> BoundaryLoops(const SDisk& disk) {
  std::vector<std::uint64_t> halfEdges;
  halfEdges.reserve(3 * disk.tris.size());
  for (const auto& t : disk.tris)
    for (std::uint32_t k = 0; k < 3; ++k) halfEdges.push_back(EdgeKey(t[k], t[(k + 1) % 3]));
  std::sort(halfEdges.begin(), halfEdges.end());
  std::vector<std::uint32_t> next(disk.points.size(), UINT32_MAX);
  for (const std::uint64_t e : halfEdges) {
    const auto a = std::uint32_t(e >> 32);
    const auto b = std::uint32_t(e);
    if (!std::binary_search(halfEdges.begin(), halfEdges.end(), EdgeKey(b, a))) next[a] = b;
  }
  std::vector<std::vector<std::uint32_t>> loops;
  std::vector<bool> seen(next.size(), false);
  for (std::uint32_t start = 0; start < next.size(); ++start) {
    if (next[start] == UINT32_MAX || seen[start]) continue;
    std::vector<std::uint32_t>& loop = loops.emplace_back();
    for (std::uint32_t v = start; v != UINT32_MAX && !seen[v]; v = next[v]) {
      seen[v] = true;
      loop.push_back(v);
    }
  }
  return loops;
}

double LoopLength(const SDisk& disk, const std::vector<std::uint32_t>& loop) {
  double length = 0.0;
  for (std::size_t i = 0; i < loop.size(); ++i)
    length += disk.points[loop[i]].Distance(disk.points[loop[(i + 1) % loop.size()]]);
  return length;
}

SDisk MakeDisk(const CSubMesh& island) {
  SDisk disk;
  for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v)
    disk.points.push_back(island.GetVert(v).GetXYZ());
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    disk.tris.push_back({island.GetVertSubID(tri.GetVertID(0)),
                         island.GetVertSubID(tri.GetVertID(1)),
                         island.GetVertSubID(tri.GetVertID(2))});
  }
  disk.islandTris = std::uint32_t(disk.tris.size());
  std::vector<std::vector<std::uint32_t>> loops = BoundaryLoops(disk);
  const auto outer = std::max_element(
      loops.begin(), loops.end(),
      [&](const auto& a, const auto& b) { return LoopLength(disk, a) < LoopLength(disk, b); });
  disk.outline = *outer;
  for (auto loop = loops.begin(); loop != loops.end(); ++loop) {
    if (loop == outer) continue;
    CVector3 centre(0.0, 0.0, 0.0);
    for (const std::uint32_t v : *loop) centre = centre + disk.points[v];
    const auto c = std::uint32_t(disk.points.size());
    disk.points.push_back(centre * (1.0 / double(loop->size())));
    for (std::size_t i = 0; i < loop->size(); ++i)
      disk.tris.push_back({(*loop)[(i + 1) % loop->size()], (*loop)[i], c});
  }
  disk.onOutline.assign(disk.points.size(), false);
  for (const std::uint32_t v : disk.outline) disk.onOutline[v] = true;
  return disk;
}

// Per triangle: its corner angles and the cotangent weights of the edges
// opposite them (half the cotangent, so that a weight summed over both
// triangles of an edge is the edge's Laplacian entry).
struct SCotangents {
  std::vector<std::array<double, 3>> angle;
  std::vector<std::array<double, 3>> weight;
};

SCotangents ComputeCotangents(const SDisk& disk) {
  SCotangents out;
  out.angle.resize(disk.tris.size());
  out.weight.resize(disk.tris.size());
#pragma omp parallel for schedule(static) if (disk.tris.size() > 20000)
  for (std::int64_t t = 0; t < std::int64_t(disk.tris.size()); ++t) {
    const auto& tri = disk.tris[std::size_t(t)];
    for (std::uint32_t k = 0; k < 3; ++k) {
      const CVector3 a = disk.points[tri[(k + 1) % 3]] - disk.points[tri[k]];
      const CVector3 b = disk.points[tri[(k + 2) % 3]] - disk.points[tri[k]];
      const double cross = std::max(a.Cross(b).Length(), 1e-300);
      const double dot = a.Dot(b);
      out.angle[std::size_t(t)][k] = std::atan2(cross, dot);
      out.weight[std::size_t(t)][k] = 0.5 * dot / cross;
    }
  }
  return out;
}

// The Laplacian block of the vertices off the outline (upper triangle, in
// compressed columns), interior[v] its column of vertex v or UINT32_MAX.
SCompressedColumns InteriorLaplacian(const SDisk& disk, const SCotangents& cot,
                                     const std::vector<std::uint32_t>& interior,
                                     std::uint32_t interiorCount) {
  // Each column: its diagonal, then one entry per triangle edge to a
  // lower-numbered interior vertex; sorted and merged afterwards.
  std::vector<std::int32_t> count(interiorCount + 1, 0);
  const auto forEachEdge = [&](auto&& visit) {
    for (std::size_t t = 0; t < disk.tris.size(); ++t) {
      for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t i = interior[disk.tris[t][(k + 1) % 3]];
        const std::uint32_t j = interior[disk.tris[t][(k + 2) % 3]];
        visit(i, j, cot.weight[t][k]);
      }
    }
  };
  forEachEdge([&](std::uint32_t i, std::uint32_t j, double) {
    if (i != UINT32_MAX && j != UINT32_MAX) ++count[std::max(i, j) + 1];
  });
  for (std::uint32_t c = 0; c < interiorCount; ++c) count[c + 1] += count[c] + 1;
  std::vector<std::int32_t> fill(count.begin(), count.end() - 1);
  std::vector<std::pair<std::int32_t, double>> entries(std::size_t(count.back()));
  for (std::uint32_t c = 0; c < interiorCount; ++c) entries[std::size_t(fill[c]++)] = {c, 0.0};
  std::vector<double> diagonal(interiorCount, 0.0);
  forEachEdge([&](std::uint32_t i, std::uint32_t j, double w) {
    if (i != UINT32_MAX) diagonal[i] += w;
    if (j != UINT32_MAX) diagonal[j] += w;
    if (i != UINT32_MAX && j != UINT32_MAX)
      entries[std::size_t(fill[std::max(i, j)]++)] = {std::int32_t(std::min(i, j)), -w};
  });
  SCompressedColumns m;
  m.rowCount = m.columnCount = interiorCount;
  m.pointers.push_back(0);
  for (std::uint32_t c = 0; c < interiorCount; ++c) {
    const auto first = entries.begin() + count[c];
    const auto last = entries.begin() + count[c + 1];
    std::sort(first, last, [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto e = first; e != last; ++e) {
      const double value = e->first == std::int32_t(c) ? diagonal[c] : e->second;
      if (!m.indices.empty() && m.indices.size() > std::size_t(m.pointers.back()) &&
          m.indices.back() == e->first) {
        m.values.back() += value;
      } else {
        m.indices.push_back(e->first);
        m.values.push_back(value);
      }
    }
    m.pointers.push_back(std::int32_t(m.indices.size()));
  }
  return m;
}

// The boundary-first flattening (Sawhney, Crane, "Boundary first flattening",
// ACM TOG 2017) with the boundary scale factors u = 0, the choice of least
// area distortion: one Cholesky factorisation of the cotangent Laplacian's
// interior block A_II serves the three solves. 1. The Dirichlet problem
// A_II u_I = -Omega_I (interior angle defects flattened, u = 0 on the
// outline) gives the boundary's new exterior angles k~ = k + (A u)_B, which
// sum to 2 pi. 2. The outline's edges keep their lengths (u = 0), turned by
// k~ and closed by the least change of lengths weighted by 1/length (the
// paper's closing step). 3. The interior follows as the harmonic extension
// A_II x_I = -A_IB x_B of both coordinates. Holes are filled by fans (the
// paper's virtual vertices) and the fans dropped from the result.
// uv: 2 entries per island vertex. Returns the solver's code.
int SolveBFF(const SDisk& disk, std::uint32_t islandVerts, CFVector& uv) {
  const std::size_t vertCount = disk.points.size();
  const SCotangents cot = ComputeCotangents(disk);
  std::vector<std::uint32_t> interior(vertCount, UINT32_MAX);
  std::uint32_t interiorCount = 0;
  for (std::uint32_t v = 0; v < vertCount; ++v)
    if (!disk.onOutline[v]) interior[v] = interiorCount++;
  std::vector<double> angleSum(vertCount, 0.0);
  for (std::size_t t = 0; t < disk.tris.size(); ++t)
    for (std::uint32_t k = 0; k < 3; ++k) angleSum[disk.tris[t][k]] += cot.angle[t][k];

  CSparseCholesky cholesky;
  if (interiorCount > 0) {
    const int factored = cholesky.Factor(InteriorLaplacian(disk, cot, interior, interiorCount));
    if (factored != kSolveSuccess) return factored;
  }
  // A_IB y_B and A_BI y_I by the triangles' edges: -weight per edge side.
  const auto mixedProduct = [&](const std::vector<double>& y, std::vector<double>& out,
                                bool toInterior) {
    for (std::size_t t = 0; t < disk.tris.size(); ++t) {
      for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t a = disk.tris[t][(k + 1) % 3];
        const std::uint32_t b = disk.tris[t][(k + 2) % 3];
        if (disk.onOutline[a] == disk.onOutline[b]) continue;
        const std::uint32_t inside = disk.onOutline[a] ? b : a;
        const std::uint32_t outside = disk.onOutline[a] ? a : b;
        if (toInterior) {
          out[interior[inside]] -= cot.weight[t][k] * y[outside];
        } else {
          out[outside] -= cot.weight[t][k] * y[interior[inside]];
        }
      }
    }
  };

  // 1. Scale factors of the interior, then the outline's exterior angles.
  std::vector<double> defect(interiorCount), scale(interiorCount, 0.0);
  for (std::uint32_t v = 0; v < vertCount; ++v)
    if (interior[v] != UINT32_MAX) defect[interior[v]] = -(2.0 * std::numbers::pi - angleSum[v]);
  if (interiorCount > 0 && cholesky.Solve(defect, scale) != kSolveSuccess) return kSolveFailure;
  std::vector<double> turning(vertCount, 0.0);
  mixedProduct(scale, turning, false);
  for (const std::uint32_t v : disk.outline) turning[v] += std::numbers::pi - angleSum[v];

  // 2. The outline as a closed curve.
  const std::size_t n = disk.outline.size();
  std::vector<double> length(n), tx(n), ty(n);
  double direction = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) direction += turning[disk.outline[i]];
    length[i] = disk.points[disk.outline[i]].Distance(disk.points[disk.outline[(i + 1) % n]]);
    tx[i] = std::cos(direction);
    ty[i] = std::sin(direction);
  }
  // l* = l - D T (T^T D T)^-1 T^T l, D = diag(l): the closest closing lengths.
  double m00 = 0.0, m01 = 0.0, m11 = 0.0, gapX = 0.0, gapY = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    m00 += length[i] * tx[i] * tx[i];
    m01 += length[i] * tx[i] * ty[i];
    m11 += length[i] * ty[i] * ty[i];
    gapX += length[i] * tx[i];
    gapY += length[i] * ty[i];
  }
  const double det = m00 * m11 - m01 * m01;
  const double lx = (m11 * gapX - m01 * gapY) / det;
  const double ly = (m00 * gapY - m01 * gapX) / det;
  std::vector<double> x(vertCount, 0.0), y(vertCount, 0.0);
  double px = 0.0, py = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    x[disk.outline[i]] = px;
    y[disk.outline[i]] = py;
    const double closing = length[i] * (1.0 - (tx[i] * lx + ty[i] * ly));
    px += closing * tx[i];
    py += closing * ty[i];
  }

  // 3. The interior as the harmonic extension of the outline.
  for (std::vector<double>* coord : {&x, &y}) {
    std::vector<double> rhs(interiorCount, 0.0), solved(interiorCount, 0.0);
    mixedProduct(*coord, rhs, true);
    for (double& r : rhs) r = -r;
    if (interiorCount > 0 && cholesky.Solve(rhs, solved) != kSolveSuccess) return kSolveFailure;
    for (std::uint32_t v = 0; v < vertCount; ++v)
      if (interior[v] != UINT32_MAX) (*coord)[v] = solved[interior[v]];
  }
  uv.Resize(2 * islandVerts);
  for (std::uint32_t v = 0; v < islandVerts; ++v) {
    uv[2 * v] = x[v];
    uv[2 * v + 1] = y[v];
  }
  return kSolveSuccess;
}

// ---- Measuring ---------------------------------------------------------------------

struct STimes {
  std::vector<double> wall;
  std::vector<double> cpu;
  double peakMB = 0.0;
};

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

template <class TRun>
void Measure(STimes& times, TRun&& run) {
  NTZRBench::ResetPeakMemory();
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  run();
  times.wall.push_back(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  times.cpu.push_back(CpuSeconds() - cpu);
  times.peakMB = std::max(times.peakMB, NTZRBench::ReadStatusKB("VmHWM") / 1024.0);
}

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0.0;
  in >> load;
  return load;
}

// Mean |UV angle - 3D angle| over all corners, in degrees.
double MeanAngleErrorDegrees(const CSubMesh& island) {
  double sum = 0.0;
  for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
    const CTriUV& tri = island.GetTri(t);
    for (std::uint32_t k = 0; k < 3; ++k)
      sum += std::abs(tri.GetAngle(k, false) - tri.GetAngle(k, true));
  }
  return sum / (3.0 * std::max(1u, island.GetTrisNB())) * 180.0 / std::numbers::pi;
}

std::uint32_t CountFlips(const CSubMesh& island) {
  std::unordered_set<std::uint32_t> flipped;
  return NOptimize::FindFlippedTris(island, NTZRTest::InterleavedUVs(island), flipped);
}

std::uint32_t LargestIsland(const CMultiMeshUV& mesh) {
  std::uint32_t best = 0;
  for (std::uint32_t i = 1; i < mesh.GetIslandsNB(); ++i) {
    if (mesh.GetIsland(i).GetTrisNB() > mesh.GetIsland(best).GetTrisNB()) best = i;
  }
  return best;
}

// optimise: the optimiser at its defaults, else off.
CRef UnfoldParams(std::uint32_t id, bool optimise) {
  CRef given = NewValOfType(CVal::TYPE_TABLE);
  given->Add("IDs", NewVal(std::vector<int>{int(id)}));
  given->Add("TriangleFlips", NewVal(true));
  if (!optimise) given->Add("Iterations", NewVal(-1));
  return given;
}

void RunCase(const SCase& c, const NTZRTest::SObjSoup& soup, int threads, int repeats) {
  omp_set_num_threads(threads);
  const double loadBefore = LoadAverage();
  CTessora lib;
  CProgress progress;
  lib.GetMesh().BuildFromPolygons(progress, soup.positions, soup.polygons);
  const std::uint32_t id = LargestIsland(lib.GetMesh());
  const CRef given = UnfoldParams(id, false);

  // The whole task first: it also sets up what the stages read (symmetry
  // data, the island's areas).
  STimes task;
  for (int r = 0; r < repeats; ++r) {
    Measure(task, [&] {
      CDataRepport report;
      lib.Do(CRef(new CTaskUnfold(*given)), report);
    });
  }
  CSubMesh& island = lib.GetMesh().GetIsland(id);
  const double angleError = MeanAngleErrorDegrees(island);
  const std::uint32_t flips = CountFlips(island);

  const CTaskUnfoldParams params(*given);
  const double minAngle = params.GetDoubleByPath("MinAngle");
  const auto preIterations = unsigned(params.GetIntByPath("PreIterations"));
  const CBrush brush(1.0, 1.0, NewValOfType(CVal::TYPE_NONE, CVal::FLAG_NONE));
  STimes lscm, bff, flatten, layout;
  unsigned steps = 0;
  const SDisk disk = MakeDisk(island);
  CFVector bffUV;
  for (int r = 0; r < repeats; ++r) {
    CFVector uv;
    Measure(lscm, [&] {
      if (SolveLSCM(island, uv) != kSolveSuccess) std::fprintf(stderr, "LSCM failed\n");
    });
    Measure(bff, [&] {
      if (SolveBFF(disk, island.GetVertsNB(), bffUV) != kSolveSuccess)
        std::fprintf(stderr, "BFF failed\n");
    });
    CFastVector<double> angles;
    Measure(flatten, [&] { steps = CABF::PreIterate(island, minAngle, angles, preIterations); });
    Measure(layout, [&] { CTaskUnfold::ComputePositions(island, angles, params, brush); });
  }

  const NTZRTest::SLayoutMeasures flat = NTZRTest::MeasureLayout(island);
  const NTZRTest::SLayoutMeasures bffFlat = NTZRTest::MeasureLayout(island, bffUV);

  // Last, since it leaves the island optimised.
  const CRef optimisedGiven = UnfoldParams(id, true);
  STimes optimised;
  int passes = 0;
  for (int r = 0; r < repeats; ++r) {
    Measure(optimised, [&] {
      CDataRepport report;
      const CRef result = lib.Do(CRef(new CTaskUnfold(*optimisedGiven)), report);
      passes =
          result && result->Exists("OptimizerPasses") ? result->GetIntByPath("OptimizerPasses") : 0;
    });
  }
  const NTZRTest::SLayoutMeasures after = NTZRTest::MeasureLayout(island);

  const double lscmTime = Fastest(lscm.wall);
  const auto stage = [](const STimes& t) {
    std::printf("%.3f,%.3f,%.3f,", Fastest(t.wall), Median(t.wall), Median(t.cpu));
  };
  std::printf("%s,%u,%d,", c.name.c_str(), island.GetTrisNB(), threads);
  stage(lscm);
  stage(bff);
  stage(flatten);
  stage(layout);
  stage(task);
  stage(optimised);
  const double lscmCpu = Median(lscm.cpu);
  const double bffTime = Fastest(bff.wall);
  const double bffCpu = Median(bff.cpu);
  std::printf("%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.4f,%.3f,%u,",
              (Fastest(flatten.wall) + Fastest(layout.wall)) / bffTime,
              Fastest(task.wall) / bffTime, Fastest(optimised.wall) / bffTime,
              (Median(flatten.cpu) + Median(layout.cpu)) / bffCpu, Median(task.cpu) / bffCpu,
              Median(optimised.cpu) / bffCpu, bffFlat.meanAngleErrorDegrees, bffFlat.meanDirichlet,
              bffFlat.flips);
  std::printf("%.2f,%.2f,%.2f,%u,%.4f,%u,%d,%.3f,%.3f,%u,%.0f,%.0f,%.1f,%.1f,%.2f,%.2f\n",
              Fastest(task.wall) / lscmTime,
              (Fastest(flatten.wall) + Fastest(layout.wall)) / lscmTime,
              Fastest(optimised.wall) / lscmTime, steps, angleError, flips, passes,
              flat.meanDirichlet, after.meanDirichlet, after.flips, lscm.peakMB,
              std::max({flatten.peakMB, layout.peakMB, task.peakMB, optimised.peakMB}), loadBefore,
              LoadAverage(), Median(task.cpu) / lscmCpu, Median(optimised.cpu) / lscmCpu);
  std::fflush(stdout);
}

std::vector<int> ParseThreads(const char* text) {
  std::vector<int> threads;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) threads.push_back(std::max(1, std::atoi(item.c_str())));
  return threads;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t maxTriangles =
      argc > 1 ? std::strtoull(argv[1], nullptr, 10) : std::uint64_t(1000000);
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::vector<int> threads = ParseThreads(argc > 3 ? argv[3] : "1,8");
  const std::string only = argc > 4 ? argv[4] : "";
  const char* policy = std::getenv("OMP_WAIT_POLICY");
  std::printf(
      "# OMP_WAIT_POLICY=%s, %d processors, repeats %d; times in seconds: fastest wall, "
      "median wall, median CPU\n",
      policy != nullptr ? policy : "(unset)", omp_get_num_procs(), repeats);
  std::printf(
      "mesh,triangles,threads,lscm_s,lscm_med_s,lscm_cpu_s,bff_s,bff_med_s,bff_cpu_s,flatten_s,"
      "flatten_med_s,flatten_cpu_s,"
      "layout_s,layout_med_s,layout_cpu_s,unfold_s,unfold_med_s,unfold_cpu_s,optimised_s,"
      "optimised_med_s,optimised_cpu_s,flatten_layout_per_bff,unfold_per_bff,optimised_per_bff,"
      "flatten_layout_cpu_per_bff_cpu,unfold_cpu_per_bff_cpu,optimised_cpu_per_bff_cpu,"
      "bff_angle_error_deg,bff_dirichlet,bff_flips,unfold_per_lscm,flatten_layout_per_lscm,"
      "optimised_per_lscm,abf_steps,angle_error_deg,flips,optimiser_passes,dirichlet_flat,"
      "dirichlet_optimised,optimised_flips,lscm_peak_mb,unfold_peak_mb,load_before,load_after,"
      "unfold_cpu_per_lscm_cpu,optimised_cpu_per_lscm_cpu\n");
  for (const SCase& c : Cases()) {
    if (c.triangles > maxTriangles || (!only.empty() && c.name != only)) continue;
    const NTZRTest::SObjSoup soup = c.soup();
    for (const int t : threads) RunCase(c, soup, t, repeats);
  }
  return 0;
}
