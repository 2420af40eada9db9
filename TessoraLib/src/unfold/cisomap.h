#pragma once

#include <vector>

#include "unfold/cfvector.h"
#include "unfold/csmatrix.h"
#include "value/cmatrix2.h"
#include "value/cvector2.h"

namespace NTZR {

class CSubMesh;

// The per-island terms of the optimiser's local/global iteration, after
// Liu, Zhang, Xu, Gotsman, Gortler, "A Local/Global Approach to Mesh
// Parameterization" (SGP 2008): reference triangles from the 3D surface, the
// cotangent matrix of the global step, the per-triangle target maps of the
// local step (a blend of the closest similarity and the closest rotation of
// the current map, their ASAP/ARAP pair), the right-hand side the targets
// give, and the UV area of the island with its gradient.
//
// Every operation takes an island or a patch (CSubMeshPropSet) and reads it
// only. Coordinates interleave u and v per vertex sub-id: entries 2i and
// 2i + 1 for vertex sub-id i; entries past 2n (n vertices) are ignored.
//
// Loops run in parallel (OpenMP, static schedule) when the island has at
// least kParallelTris triangles, the vertex loops included; each writes
// disjoint entries. Runs on the library worker.
class CIsomap {
 public:
  // A triangle laid flat: p0 = (0, 0), p1 = (x1, 0), p2 = (x2, y2); corner k
  // of the record is corner k of the triangle.
  struct CGeoTri2 {
    CVector2 p[3];
  };

  static constexpr unsigned kParallelTris = 4096;

  // out: one record per triangle sub-id, each triangle laid flat in its own
  // plane from its XYZ (in3D) or UVW positions. With useDensity and a
  // "Density" value on the island (one double per polygon sub-id), the record
  // is scaled by its polygon's density.
  static void ComputeGeoTris(const CSubMesh& island, std::vector<CGeoTri2>& out, bool in3D,
                             bool useDensity);

  // out: the 2n x 2n cotangent Laplacian of the island's 3D angles, once for
  // the u and once for the v variables (rows 2j and 2j + 1 of vertex j):
  // off-diagonal -w per edge to another island vertex, w the sum of the
  // cotangent weights of the angles opposite the edge in its island
  // triangles; the diagonal the sum of the row's weights, or 1 for a vertex
  // without any counted angle. Angles are clamped to [minAngle, pi -
  // minAngle]; angles at 0 or pi count nothing. Fill-in triangles count only
  // with fillHole. Built on the calling thread.
  static void ComputeCotanMatrix(const CSubMesh& island, CSMatrix& out, double minAngle,
                                 bool fillHole);

  // out: one target map per triangle sub-id: (1 - mix) times the closest
  // similarity plus mix times the closest rotation of the linear map J from
  // the reference triangle scaled by scale to the triangle in coords. A
  // degenerate scaled reference gives the identity. Throws CCodeEx "Vertex
  // not owned by subMesh" when a corner is not one of the island's vertices.
  static void ComputeLs(const CSubMesh& island, const CFVector& coords, std::vector<CMatrix2>& out,
                        const std::vector<CGeoTri2>& geoTris, double mix, double scale);

  // out: 2n entries, the global step's right-hand side: for vertex a, scale
  // times the sum over its edges (a, v) and their island triangles of
  // w L (q_a - q_v), with w the cotangent weight opposite the edge (as in
  // ComputeCotanMatrix), L the triangle's target map and q the reference
  // record's corners. coords is not read: the targets already carry the
  // current state.
  static void ComputeRhs(const CSubMesh& island, const std::vector<CMatrix2>& targets,
                         const std::vector<CGeoTri2>& geoTris, CFVector& out, double minAngle,
                         double scale, const CFVector& coords, bool fillHole);

  // The unsigned UV area of the island's triangles (fill-in included) under
  // coords. Throws CCodeEx "Vertex not owned by subMesh" for a corner the
  // island does not own.
  static double ComputeSurf(const CSubMesh& island, const CFVector& coords);

  // 2n entries: the gradient of ComputeSurf with respect to the coordinates.
  // A zero-area triangle differentiates as a counter-clockwise one. Throws
  // as ComputeSurf.
  static CFVector ComputeSurfGrad(const CSubMesh& island, const CFVector& coords);

  // ---- Reweighted local/global step --------------------------------------------
  // The optimiser descends the distortion energy
  //   E(x) = sum over triangles t of a_t [m SD(J_t) + (1 - m) SD(J_t / sqrt(det J_t))]
  // with J_t the map from the reference triangle scaled by scale to the
  // triangle in x, SD(J) = s1^2 + s1^-2 + s2^2 + s2^-2 the symmetric
  // Dirichlet energy of its singular values (4 for a rotation), m the mix
  // ("AngleDistanceMix": 1 keeps lengths, 0 keeps angles, its second term
  // being twice the conformal MIPS energy) and a_t triangle t's weight. Both
  // terms grow without bound as a triangle collapses, so a descent that
  // starts without flipped triangles never flips one. The quadratic of
  // each step's global solve is CProxySystem's.

  // E(x); +infinity when a triangle of positive weight is degenerate or runs
  // clockwise in x. weights: one per triangle sub-id (0 leaves the triangle
  // out).
  static double ComputeEnergy(const CSubMesh& island, const CFVector& coords,
                              const std::vector<CGeoTri2>& geoTris,
                              const std::vector<double>& weights, double mix, double scale);

  // The largest energy density (the bracketed term of E, 4 for an
  // isometric map) over the triangles of positive weight; 0 without any,
  // +infinity when one of them is degenerate or clockwise in x.
  static double ComputeLargestEnergyDensity(const CSubMesh& island, const CFVector& coords,
                                            const std::vector<CGeoTri2>& geoTris,
                                            const std::vector<double>& weights, double mix,
                                            double scale);

  // The cotangent weight of an angle: 0 when it is not inside (0, pi) by
  // more than the smallest float, else cot of the angle clamped to
  // [minAngle, pi - minAngle].
  static double CotanWeight(double angle, double minAngle);
};

}  // namespace NTZR
