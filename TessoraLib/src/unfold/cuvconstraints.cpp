/*
 * Turns pins, straightened edges and anchors of one UV island into per-coordinate weights and
 * extra linear equations, and puts the solved island back in its earlier frame. Vertex j owns
 * variable 2j for u and 2j + 1 for v, an indexing shared by the weights, the targets, the rows and
 * the matrix columns. Init fills weights and straightening rows, and AddAnchors then adds what is
 * still needed to fix the placement. The Append, Apply and AddGlue methods write that state into
 * the caller's matrix and right-hand side without changing it. RecordFrame belongs before the UVs
 * are replaced, RestoreFrame after.
 */
#include "unfold/cuvconstraints.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "value/csymplane.h"
#include "mesh/cdatasym.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/elementid.h"
#include "unfold/csmatrix.h"
#include "mesh/ngeomtools_groups.h"
#include "value/cex.h"
#include "value/ctransform2.h"

namespace NTZR {

namespace {

// A coordinate counts as held by its pin from this weight on.
constexpr double kPinnedWeight = 0.9;
// Straightening treats a coordinate as held only when it is practically fixed.
constexpr double kStraightenHeldWeight = 0.999;
// Anchors avoid coordinates already pulled this hard by their pin.
constexpr double kLooseWeight = 0.99;
// Smallest positive normal float: a triangle below this 3D area has none.
constexpr double kNoArea = 1.1754943508222875e-38;
// When every row value is below this (an island never placed), the anchors get
// value 1 so that the solution does not collapse onto the origin.
constexpr double kVanishingValueSum = 2.2250738585072014e-303;
// Smallest positive normal double: a UV area below it cannot be rescaled.
constexpr double kNoUVArea = 2.2250738585072014e-308;

constexpr const char* kAreaUV = "AreaUV";

// Kind bits of the rows that name a vertex.
constexpr std::uint32_t KindBit(std::int32_t kind) {
  // The kind is used as a shift count, so it must lie in 0 to 31; a larger one would make the
  // shift undefined.
  return 1u << static_cast<std::uint32_t>(kind);
}

// Both variables of a vertex map back to it by integer division: 6 and 7 give vertex 3. The
// callers check for negative variables first, because the cast would turn -1 into a huge index.
std::uint32_t VertexOf(std::int32_t variable) { return static_cast<std::uint32_t>(variable) / 2; }

// A tiny, vertex-dependent relative perturbation in [0, tolerance]: anchors of
// different vertices never carry exactly related values.
double AnchorFactor(std::uint32_t vertex, double tolerance) {
  const std::uint32_t hashed = vertex * 123456678u;  // modulo 2^32 by unsigned wrap
  // The sine lies in [-1, 1], so the bracket lies in [0, 1]. Vertex 0 hashes to 0 and gets exactly
  // half the tolerance.
  return (0.5 + 0.5 * std::sin(static_cast<double>(hashed))) * tolerance;
}

// Adds or removes a single turn, which is enough for inputs within 3 pi of zero. A difference of
// 3.0 - (-3.0) = 6.0 becomes about -0.283, the short way between the two directions.
double WrapAngle(double angle) {
  if (angle < -std::numbers::pi) return angle + 2.0 * std::numbers::pi;
  if (angle > std::numbers::pi) return angle - 2.0 * std::numbers::pi;
  return angle;
}

CVector2 UVOf(const CSubMesh& island, std::uint32_t sub) {
  const CVector3& uvw = island.GetVert(sub).GetUVW();
  return {uvw.x, uvw.y};
}

// The plain average of the vertex positions, not weighted by triangle area. An empty island
// returns before the division by n.
CVector2 MeanUV(const CSubMesh& island) {
  const std::uint32_t n = island.GetVertsNB();
  double u = 0.0;
  double v = 0.0;
  for (std::uint32_t j = 0; j < n; ++j) {
    const CVector3& uvw = island.GetVert(j).GetUVW();
    u += uvw.x;
    v += uvw.y;
  }
  if (n == 0) return {};
  return {u / n, v / n};
}

// Polar angle of P[(r + k + 1) mod n] - P[(r + k + 2) mod n].
double PairAngle(const CSubMesh& island, std::uint32_t reference, std::uint32_t k) {
  // For k from 0 to n - 3 the pairs run from vertices r + 1, r + 2 up to r + n - 2, r + n - 1, so
  // the reference vertex itself takes no part. With n = 5, r = 3 and k = 0 they are vertices 4 and
  // 0. The modulo needs n above 0.
  const std::uint32_t n = island.GetVertsNB();
  const CVector2 a = UVOf(island, (reference + k + 1) % n);
  const CVector2 b = UVOf(island, (reference + k + 2) % n);
  return CVector2(a.x - b.x, a.y - b.y).GetAngle();
}

void RequireSize(std::uint32_t have, std::uint32_t need, const char* function, const char* what) {
  if (have < need) {
    NTZR_THROW_CODE_EX(std::string(function) + ": " + what + " has " + std::to_string(have) +
                       ", needs at least " + std::to_string(need));
  }
}

}  // namespace

// ---- Building --------------------------------------------------------------------

void CUVConstraints::Init(const CSubMesh& island, int symType, const std::string& pinMapName,
                          int pinKind) {
  // Checked before the reset below, so a rejected pin kind leaves the previous state as it was.
  if (pinKind < PIN_NONE || pinKind > PIN_SELECTED_TRIS) {
    NTZR_THROW_CODE_EX("CUVConstraints::Init: pin kind " + std::to_string(pinKind) +
                       " is not 0 to 3");
  }
  *this = CUVConstraints();
  m_symType = symType;

  const CMultiMeshUV& mesh = island.GetMultiMesh();
  const auto& dataSym = dynamic_cast<const CDataSym&>(*mesh.Get("DataSym"));
  const std::vector<int>& symMap = dataSym.GetSymMap();

  const std::uint32_t n = island.GetVertsNB();
  // Targets start at the present UVs with weight 0. A vertex that is held later without a new
  // target therefore stays where it is now.
  m_targets.assign(2 * static_cast<std::size_t>(n), 0.0);
  m_weights.assign(2 * static_cast<std::size_t>(n), 0.0);
  for (std::uint32_t j = 0; j < n; ++j) {
    const CVector3& uvw = island.GetVert(j).GetUVW();
    m_targets[2 * j] = uvw.x;
    m_targets[2 * j + 1] = uvw.y;
  }
  const auto hold = [this](std::uint32_t j, double weight) {
    m_weights[2 * j] = weight;
    m_weights[2 * j + 1] = weight;
  };

  // Map values become weights as they are, so a vertex can be pulled partly towards its target.
  // This runs before the full holds below, which overwrite it with 1; in the reverse order a low
  // map value could loosen a selected or pinned vertex. A map shorter than the island leaves the
  // remaining weights at 0.
  if (!pinMapName.empty() && island.Exists(pinMapName)) {
    const std::vector<double> values = island.Get(pinMapName)->GetDoubles();
    const std::uint32_t count = std::min<std::uint32_t>(n, std::uint32_t(values.size()));
    for (std::uint32_t j = 0; j < count; ++j) hold(j, values[j]);
  }

  // A vertex whose only triangle has no area has no equation to place it.
  CMVector<6, std::uint32_t> tris;
  for (std::uint32_t j = 0; j < n; ++j) {
    island.GetVertTriIDs(j, tris);
    if (tris.size() == 1 && mesh.GetTri(tris[0]).GetArea(true, false) < kNoArea) {
      hold(j, 1.0);
      ++m_degenerateCount;
    }
  }

  const auto holdVertexID = [&](std::uint32_t glob) {
    // Ids are mesh-wide while the weights are indexed by position in the island, hence the
    // translation; a result of n or above is ignored rather than written outside the arrays.
    const std::uint32_t sub = island.GetVertSubID(glob);
    if (sub < n) hold(sub, 1.0);
  };
  switch (pinKind) {
    case PIN_SELECTED_VERTS:
      for (std::uint32_t j = 0; j < n; ++j) {
        if ((island.GetVert(j).GetProperties() & CVertexUV::PROPERTY_SELECTED) != 0) hold(j, 1.0);
      }
      break;
    case PIN_SELECTED_EDGES:
      for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
        const CEdgeUV& edge = island.GetEdge(e);
        if (!edge.HasProperty(CEdgeUV::PROPERTY_SELECTED)) continue;
        holdVertexID(edge.GetVertID(0));
        holdVertexID(edge.GetVertID(1));
      }
      break;
    case PIN_SELECTED_TRIS:
      for (std::uint32_t t = 0; t < island.GetTrisNB(); ++t) {
        const CTriUV& tri = island.GetTri(t);
        if ((tri.GetProperties() & CTriUV::PROPERTY_SELECTED) == 0) continue;
        for (std::uint32_t k = 0; k < 3; ++k) holdVertexID(tri.GetVertID(k));
      }
      break;
    default:
      break;
  }

  // Vertices with the pinned property are held whatever pinKind says, in addition to the
  // selection.
  for (std::uint32_t j = 0; j < n; ++j) {
    if ((island.GetVert(j).GetProperties() & CVertexUV::PROPERTY_PINNED) != 0) hold(j, 1.0);
  }

  // A self-symmetric island keeps its plane vertices on its UV symmetry line.
  if (symType == CDataSym::SYM_TYPE_SELF) {
    CSymPlane uvPlane(false, 0.01);
    dataSym.ComputeUVSymPlane(island, uvPlane, 0.5);
    const double lineU = uvPlane.GetVector3dByPath("Point").x;
    for (std::uint32_t j = 0; j < n; ++j) {
      if (!CDataSym::IsOnSymPlane(symMap, island.GetVert(j).GetID())) continue;
      // Just u is fixed, so a plane vertex can still slide along the line in v unless something
      // else holds it. Coming after the other pins, this also replaces the u target of a vertex
      // they already hold.
      m_weights[2 * j] = 1.0;
      m_targets[2 * j] = lineU;
    }
  }

  // Must run before the straightening rows exist, because IsFixed also reports variables named by
  // a row and would count those vertices as pinned. The last fully pinned vertex wins as the
  // reference about which RestoreFrame scales and rotates.
  for (std::uint32_t j = 0; j < n; ++j) {
    if (!IsFixed(2 * j, kPinnedWeight) || !IsFixed(2 * j + 1, kPinnedWeight)) continue;
    ++m_fullyPinnedCount;
    m_referenceVertex = static_cast<std::int32_t>(j);
    m_referenceOnSymPlane = CDataSym::IsOnSymPlane(symMap, island.GetVert(j).GetID());
  }

  // An edge is vertical when its ends share u and horizontal when they share v, so the first call
  // ties variables 2j and the second 2j + 1. The two passes touch disjoint variables and cannot
  // block each other.
  AddStraightening(island, CEdgeUV::PROPERTY_CONSTRAINED_V, CUVConstraint::KIND_EQUAL_U, 0);
  AddStraightening(island, CEdgeUV::PROPERTY_CONSTRAINED_H, CUVConstraint::KIND_EQUAL_V, 1);
}

// Writes one equality row per usable edge of each chain, so that equal values spread from edge to
// edge along it. In a chain A-B, B-C with A held, both rows are kept and all three vertices take
// A's coordinate. If C is held as well, the row B-C is dropped, since it would pull the line
// towards a second position.
void CUVConstraints::AddStraightening(const CSubMesh& island, std::uint32_t edgeMask,
                                      std::int32_t kind, std::uint32_t coordinate) {
  std::vector<std::uint32_t> edges;
  island.CollectEdgeSubIDsWithProperty(edgeMask, edges, true);
  if (edges.empty()) return;
  NGeomTools::IdGroups chains;
  NGeomTools::GetEdgeChains(island, edges, chains);

  const std::uint32_t n = island.GetVertsNB();
  std::vector<CUVConstraint> records;
  for (const std::vector<std::uint32_t>& chain : chains) {
    // At most one held position per chain: two held vertices at different
    // heights must never pull on one line.
    std::int32_t held = -1;
    records.clear();
    for (const std::uint32_t e : chain) {
      const CEdgeUV& edge = island.GetEdge(e);
      const std::uint32_t a = island.GetVertSubID(edge.GetVertID(0));
      const std::uint32_t b = island.GetVertSubID(edge.GetVertID(1));
      if (a >= n || b >= n) continue;
      const auto varA = static_cast<std::int32_t>(2 * a + coordinate);
      const auto varB = static_cast<std::int32_t>(2 * b + coordinate);
      const bool fixedA = IsFixed(static_cast<std::uint32_t>(varA), kStraightenHeldWeight);
      const bool fixedB = IsFixed(static_cast<std::uint32_t>(varB), kStraightenHeldWeight);
      const CUVConstraint record{kind, varA, varB, 0.0};
      if (!fixedA && !fixedB) {
        records.push_back(record);
      } else if (fixedA != fixedB && (held == -1 || held == varA || held == varB)) {
        records.push_back(record);
        held = fixedA ? varA : varB;
      }
    }
    // Rows are entered after the whole chain has been examined. AddConstraint makes IsFixed true
    // for their variables, so entering them at once would make the next edge of the same chain see
    // its shared vertex as held. Later chains are meant to see it that way.
    for (const CUVConstraint& record : records) AddConstraint(record);
  }
}

// States VarA - VarB = Value, or VarA = Value when VarB is -1. Rows must enter through here,
// because IsFixed learns from m_constrainedVars which variables they name.
void CUVConstraints::AddConstraint(const CUVConstraint& record) {
  const auto index = static_cast<std::uint32_t>(m_constraints.size());
  m_constraints.push_back(record);
  m_constrainedVars[static_cast<std::uint32_t>(record.VarA)] = index;
  if (record.VarB != -1) m_constrainedVars[static_cast<std::uint32_t>(record.VarB)] = index;
}

bool CUVConstraints::IsFixed(std::uint32_t variable, double threshold) const {
  // The threshold matters for pin weights alone: a variable named by a row counts as fixed at any
  // threshold.
  if (variable < m_weights.size() && m_weights[variable] >= threshold) return true;
  return m_constrainedVars.count(variable) != 0;
}

bool CUVConstraints::HasStraightening() const {
  return std::any_of(m_constraints.begin(), m_constraints.end(), [](const CUVConstraint& r) {
    return r.Kind == CUVConstraint::KIND_EQUAL_V || r.Kind == CUVConstraint::KIND_EQUAL_U;
  });
}

// ---- Anchors ---------------------------------------------------------------------

bool CUVConstraints::AddAnchors(double tolerance, bool translationOnly) {
  const auto n = static_cast<std::uint32_t>(m_targets.size() / 2);

  std::int32_t su = 0;
  std::int32_t sv = 0;
  const bool straightened = HasStraightening();
  for (const CUVConstraint& r : m_constraints) {
    if (r.Kind == CUVConstraint::KIND_ANCHOR_U) ++su;
    if (r.Kind == CUVConstraint::KIND_ANCHOR_V) ++sv;
  }
  for (std::size_t i = 0; i < m_weights.size(); ++i) {
    if (m_weights[i] > kPinnedWeight) ++(i % 2 == 0 ? su : sv);
  }
  // Degenerate vertices are held only to keep them from floating; they fix
  // nothing of the island's placement.
  if (m_degenerateCount > 0) {
    // Init gave each of these vertices weight 1 in both coordinates, so the loop above counted
    // them once in su and once in sv.
    su -= m_degenerateCount;
    sv -= m_degenerateCount;
  }

  const std::int32_t goal = translationOnly ? 2 : 4;
  const std::int32_t cap = translationOnly ? 1 : 2;
  const std::int32_t straightenedCount = (!translationOnly && straightened) ? 1 : 0;
  const auto needed = [&] {
    // The cap stops a surplus in one direction from hiding a lack in the other: ten held u and no
    // held v count as 2 + 0, still below 4. Straightening counts as one because it already settles
    // the rotation.
    return straightenedCount + std::min(cap, su) + std::min(cap, sv) < goal;
  };
  const bool result = !translationOnly && straightened && su < 2 && sv < 2;

  // Per vertex, the kinds of the rows naming it, and how many rows name it
  // through VarA.
  std::vector<std::uint32_t> namedKinds(n, 0);
  std::vector<std::uint32_t> namedByVarA(n, 0);
  const auto rebuildNames = [&] {
    std::fill(namedKinds.begin(), namedKinds.end(), 0u);
    std::fill(namedByVarA.begin(), namedByVarA.end(), 0u);
    for (const CUVConstraint& r : m_constraints) {
      if (r.VarA >= 0 && VertexOf(r.VarA) < n) {
        namedKinds[VertexOf(r.VarA)] |= KindBit(r.Kind);
        ++namedByVarA[VertexOf(r.VarA)];
      }
      if (r.VarB >= 0 && VertexOf(r.VarB) < n) namedKinds[VertexOf(r.VarB)] |= KindBit(r.Kind);
    }
  };
  rebuildNames();

  // Holds the coordinate close to its target and updates the name tables and counters along with
  // the row, since the stage loops decide from them whether to go on.
  const auto addAnchor = [&](std::uint32_t j, bool u) {
    const std::uint32_t variable = 2 * j + (u ? 0 : 1);
    const double coordinate = m_targets[variable];
    const double f = AnchorFactor(j, tolerance);
    double value = (1.0 + f) * coordinate;
    // A relative change leaves zero at zero, so the perturbation is added outright. For vertex 0
    // and tolerance 0.001, a coordinate of 2 becomes 2.001 and a coordinate of 0 becomes 0.0005.
    if (coordinate == 0.0) value += f;
    const std::int32_t kind = u ? CUVConstraint::KIND_ANCHOR_U : CUVConstraint::KIND_ANCHOR_V;
    AddConstraint({kind, static_cast<std::int32_t>(variable), -1, value});
    namedKinds[j] |= KindBit(kind);
    ++namedByVarA[j];
    ++(u ? su : sv);
  };
  const auto takeReference = [&](std::int32_t found) {
    if (m_referenceVertex < 0 && found >= 0) m_referenceVertex = found;
  };

  // Stage 1: vertices no row names, spread over the island by the probe order.
  while (needed() && su < cap && sv < cap) {
    std::int32_t candidate = -1;
    for (std::uint32_t i = 0; i < n; ++i) {
      // Even steps stay near i and odd steps jump half the island ahead: with n = 8 the order
      // starts 0, 5, 2, 7. Two anchors on neighbouring vertices would fix rotation and scale from
      // a short distance.
      const std::uint32_t probe = (i % 2 == 0 ? i : i + n / 2) % n;
      if (namedKinds[probe] == 0) {
        candidate = static_cast<std::int32_t>(probe);
        break;
      }
    }
    if (candidate < 0) break;
    addAnchor(static_cast<std::uint32_t>(candidate), true);
    // Asked again because the u anchor may have been the last one needed: with straightening, 1 +
    // 2 + 1 already reaches 4, and the second vertex gets no v anchor.
    if (needed()) addAnchor(static_cast<std::uint32_t>(candidate), false);
    takeReference(candidate);
  }

  // Runs one stage: per round a u search (while su < cap) and a v search
  // (while sv < cap); the round's last search gives the reference vertex.
  const auto runStage = [&](auto&& findU, auto&& findV) {
    while (needed()) {
      bool added = false;
      std::int32_t found = -1;
      if (su < cap) {
        found = findU();
        if (found >= 0) {
          addAnchor(static_cast<std::uint32_t>(found), true);
          added = true;
        }
      }
      if (sv < cap && needed()) {
        found = findV();
        if (found >= 0) {
          addAnchor(static_cast<std::uint32_t>(found), false);
          added = true;
        }
      }
      // A round in which neither search found a vertex would repeat unchanged, so the stage ends
      // here and leaves the rest to the next one.
      if (!added) break;
      takeReference(found);
    }
  };

  // Stage 2: the vertex of a lone anchor of the other coordinate.
  const auto loneAnchorOf = [&](std::int32_t kind) -> std::int32_t {
    for (const CUVConstraint& r : m_constraints) {
      if (r.Kind != kind || r.VarA < 0) continue;
      const std::uint32_t j = VertexOf(r.VarA);
      // A count of 1 means that the anchor is the sole row with this vertex in VarA. The u search
      // passes the v kind and the reverse, so an anchored vertex gets its missing partner.
      if (j < n && namedByVarA[j] == 1) return static_cast<std::int32_t>(j);
    }
    return -1;
  };
  runStage([&] { return loneAnchorOf(CUVConstraint::KIND_ANCHOR_V); },
           [&] { return loneAnchorOf(CUVConstraint::KIND_ANCHOR_U); });

  // Stages 3 and 4: the first vertex whose coordinate no row of the excluded
  // kinds names and that is not strongly pinned where some row names it.
  const auto firstFree = [&](std::uint32_t excludedKinds, std::uint32_t coordinate) {
    for (std::uint32_t j = 0; j < n; ++j) {
      if ((namedKinds[j] & excludedKinds) != 0) continue;
      if (namedKinds[j] != 0 && m_weights[2 * j + coordinate] > kLooseWeight) continue;
      return static_cast<std::int32_t>(j);
    }
    return std::int32_t{-1};
  };
  // Stage 3 leaves straightening rows intact: a vertex whose u is tied by an equality row is
  // refused for a u anchor but may still take a v anchor.
  runStage(
      [&] {
        return firstFree(
            KindBit(CUVConstraint::KIND_ANCHOR_U) | KindBit(CUVConstraint::KIND_EQUAL_U), 0);
      },
      [&] {
        return firstFree(
            KindBit(CUVConstraint::KIND_ANCHOR_V) | KindBit(CUVConstraint::KIND_EQUAL_V), 1);
      });

  // Stage 4: a straightening row gives way to the anchor of its variable.
  const auto eraseFirstNaming = [&](std::int32_t kind, std::int32_t variable) {
    const auto it =
        std::find_if(m_constraints.begin(), m_constraints.end(), [&](const CUVConstraint& r) {
          return r.Kind == kind && (r.VarA == variable || r.VarB == variable);
        });
    if (it == m_constraints.end()) return;
    m_constraints.erase(it);
    // The erased row named two vertices, so the tables are recomputed in full. This happens inside
    // the search, before addAnchor records the new row on top of them.
    rebuildNames();
  };
  runStage(
      [&] {
        const std::int32_t j = firstFree(KindBit(CUVConstraint::KIND_ANCHOR_U), 0);
        if (j >= 0) eraseFirstNaming(CUVConstraint::KIND_EQUAL_U, 2 * j);
        return j;
      },
      [&] {
        const std::int32_t j = firstFree(KindBit(CUVConstraint::KIND_ANCHOR_V), 1);
        if (j >= 0) eraseFirstNaming(CUVConstraint::KIND_EQUAL_V, 2 * j + 1);
        return j;
      });

  // Straightening rows carry value 0, so the sum reflects the anchors. It vanishes, for example,
  // when the tolerance is 0 and the anchored coordinates are all 0.
  double valueSum = 0.0;
  for (const CUVConstraint& r : m_constraints) valueSum += std::abs(r.Value);
  if (!m_constraints.empty() && valueSum < kVanishingValueSum) {
    for (CUVConstraint& r : m_constraints) {
      if (r.Kind == CUVConstraint::KIND_ANCHOR_U || r.Kind == CUVConstraint::KIND_ANCHOR_V) {
        r.Value = 1.0;
      }
    }
  }
  if (m_referenceVertex < 0) m_referenceVertex = 0;
  return result;
}

// ---- Entering the system -----------------------------------------------------------

void CUVConstraints::AppendRows(CSMatrix& matrix) const {
  const std::uint32_t m = matrix.GetColumnCount();
  const auto r = static_cast<std::uint32_t>(m_constraints.size());
  if (r == 0) return;
  RequireSize(m, static_cast<std::uint32_t>(m_weights.size()), "CUVConstraints::AppendRows",
              "the matrix's columns");
  matrix.Resize(m + r, m + r);
  for (std::uint32_t k = 0; k < r; ++k) {
    const CUVConstraint& record = m_constraints[k];
    const auto a = static_cast<std::uint32_t>(record.VarA);
    matrix.Set(m + k, a, 1.0);
    matrix.Set(a, m + k, 1.0);
    if (record.VarB != -1) {
      const auto b = static_cast<std::uint32_t>(record.VarB);
      matrix.Set(m + k, b, -1.0);
      matrix.Set(b, m + k, -1.0);
    }
  }
}

void CUVConstraints::AppendValues(CFastVector<double>& rhs) const {
  // Same order as AppendRows, so value k belongs to row m + k. That holds if the right-hand side
  // has exactly m entries before this call.
  for (const CUVConstraint& record : m_constraints) rhs.PushBack(record.Value);
}

void CUVConstraints::AddGlueRows(const std::vector<std::unordered_set<std::uint32_t>>& groups,
                                 const CFastVector<double>& coords, CSMatrix& matrix,
                                 CFastVector<double>& rhs) const {
  const auto vars = static_cast<std::uint32_t>(m_weights.size());
  RequireSize(coords.GetSize(), vars, "CUVConstraints::AddGlueRows", "coords");
  const std::uint32_t size = matrix.GetColumnCount();
  if (matrix.GetRowCount() != size || rhs.GetSize() != size) {
    NTZR_THROW_CODE_EX("CUVConstraints::AddGlueRows: the matrix (" +
                       std::to_string(matrix.GetRowCount()) + " x " + std::to_string(size) +
                       ") is not square with one right-hand side entry (" +
                       std::to_string(rhs.GetSize()) + ") per row");
  }

  // The pairs first, so that the matrix grows once.
  struct SPair {
    std::uint32_t a, b;
  };
  std::vector<SPair> pairs;
  std::vector<std::uint32_t> members;
  for (const std::unordered_set<std::uint32_t>& group : groups) {
    members.assign(group.begin(), group.end());
    // A set has no defined order; sorting makes the rows reproducible. The group {7, 2, 5} yields
    // the pairs 2-5 and 5-7. A pair 2-7 would follow from these and make the system singular.
    std::sort(members.begin(), members.end());
    for (std::size_t i = 1; i < members.size(); ++i) {
      const std::uint32_t a = members[i - 1];
      const std::uint32_t b = members[i];
      // Widened before doubling, so a huge vertex number cannot wrap round and pass the test. The
      // throw comes before the matrix is resized, which leaves the system untouched.
      if (2 * std::size_t(a) + 1 >= vars || 2 * std::size_t(b) + 1 >= vars) {
        NTZR_THROW_CODE_EX("CUVConstraints::AddGlueRows: vertex " + std::to_string(std::max(a, b)) +
                           " is not a vertex of the island");
      }
      for (std::uint32_t c = 0; c < 2; ++c) {
        const std::uint32_t varA = 2 * a + c;
        const std::uint32_t varB = 2 * b + c;
        // A coordinate that is pinned or already named by a row gets no glue row, as a second
        // demand on it could contradict the first. u and v are judged separately.
        if (!IsFixed(varA, kPinnedWeight) && !IsFixed(varB, kPinnedWeight)) {
          pairs.push_back({varA, varB});
        }
      }
    }
  }
  if (pairs.empty()) return;

  const auto added = static_cast<std::uint32_t>(pairs.size());
  matrix.Resize(size + added, size + added);
  for (std::uint32_t k = 0; k < added; ++k) {
    const std::uint32_t q = size + k;
    matrix.Set(q, pairs[k].a, 1.0);
    matrix.Set(pairs[k].a, q, 1.0);
    matrix.Set(q, pairs[k].b, -1.0);
    matrix.Set(pairs[k].b, q, -1.0);
    rhs.PushBack(coords[pairs[k].a] - coords[pairs[k].b]);
  }
}

// Blends equation i with "x_i = target": the row is scaled by 1 - w and w is added on the
// diagonal. At w = 1 just the pin remains, at w = 0 the row is unchanged. ApplyPinsToRhs has to be
// used with it, or the two sides no longer match. Scaling rows alone generally destroys the
// symmetry of the matrix.
void CUVConstraints::ApplyPinsToMatrix(CSMatrix& matrix) const {
  const auto vars = static_cast<std::uint32_t>(m_weights.size());
  if (std::all_of(m_weights.begin(), m_weights.end(), [](double w) { return w == 0.0; })) return;
  RequireSize(matrix.GetRowCount(), vars, "CUVConstraints::ApplyPinsToMatrix", "the matrix's rows");
  RequireSize(matrix.GetColumnCount(), vars, "CUVConstraints::ApplyPinsToMatrix",
              "the matrix's columns");
  CFVector factors;
  // Rows beyond the island's variables, such as appended constraints, keep factor 1.
  factors.Resize(matrix.GetRowCount(), 1.0);
  for (std::uint32_t i = 0; i < vars; ++i) factors[i] = 1.0 - m_weights[i];
  matrix.ScaleRows(factors);
  for (std::uint32_t i = 0; i < vars; ++i) {
    // Added after the scaling; before it, the weight would shrink to w * (1 - w), which is 0 for a
    // full pin.
    if (m_weights[i] != 0.0) matrix.GetColumn(i).Add(i, m_weights[i]);
  }
}

void CUVConstraints::ApplyPinsToRhs(CFastVector<double>& rhs) const {
  const auto vars = static_cast<std::uint32_t>(m_weights.size());
  RequireSize(rhs.GetSize(), vars, "CUVConstraints::ApplyPinsToRhs", "rhs");
  for (std::uint32_t i = 0; i < vars; ++i) {
    // The old entry is part of the blend, so the right-hand side must be filled first and this
    // applied once. With weight 0.25, target 2 and entry 4 the result is 0.5 + 3 = 3.5.
    rhs[i] = m_weights[i] * m_targets[i] + (1.0 - m_weights[i]) * rhs[i];
  }
}

// ---- Frame record and restore ------------------------------------------------------

void CUVConstraints::RecordFrame(const CSubMesh& island) {
  const std::uint32_t n = island.GetVertsNB();
  m_recordedCentre = MeanUV(island);
  m_recordedAngles.clear();
  // RestoreFrame compares pairs counted from the same reference, so the reference must not change
  // in between; Init and AddAnchors, which set it, belong before this call.
  const auto reference = static_cast<std::uint32_t>(std::max(m_referenceVertex, 0));
  // Written as k + 2 < n because n - 2 would wrap round for islands of fewer than two vertices.
  for (std::uint32_t k = 0; k + 2 < n; ++k) {
    m_recordedAngles.push_back(PairAngle(island, reference, k));
  }
  m_recordedArea = island.GetDoubleByPath(kAreaUV);
}

// Rotation, area and pivot are all measured before the first transform. Scaling and rotating both
// leave the pivot p in place and do not disturb each other, so these measurements stay valid for
// both steps.
void CUVConstraints::RestoreFrame(CSubMesh& island, bool rescale, bool rotate, bool translate) {
  const std::uint32_t n = island.GetVertsNB();
  if (n == 0) return;
  const auto reference =
      std::min(static_cast<std::uint32_t>(std::max(m_referenceVertex, 0)), n - 1);

  // The mean turn of the recorded vertex pairs, each difference taken the
  // short way round.
  double rotation = 0.0;
  if (n > 2) {
    const std::uint32_t pairs =
        std::min<std::uint32_t>(n - 2, static_cast<std::uint32_t>(m_recordedAngles.size()));
    double sum = 0.0;
    for (std::uint32_t k = 0; k < pairs; ++k) {
      sum += WrapAngle(m_recordedAngles[k] - PairAngle(island, reference, k));
    }
    rotation = sum / static_cast<double>(n - 2);
  }

  const double area = island.GetDoubleByPath(kAreaUV);
  // Area grows with the square of length, hence the root: a recorded area of 4 against a present 1
  // gives scale 2.
  const double scale = area < kNoUVArea ? 1.0 : std::sqrt(m_recordedArea / area);
  const CVector2 p = UVOf(island, reference);
  const bool selfSymmetric = m_symType == CDataSym::SYM_TYPE_SELF;

  // A self-symmetric island pinned off its plane keeps the size its pins give.
  if (rescale && scale != 1.0 &&
      !(selfSymmetric && m_fullyPinnedCount != 0 && !m_referenceOnSymPlane)) {
    island.TransformUV(CScale2(scale, p.x, p.y));
  }
  // Turning the island would tilt edges that were just made horizontal or vertical, or the
  // symmetry line of a self-symmetric island.
  if (rotate && rotation != 0.0 && !HasStraightening() && !selfSymmetric) {
    island.TransformUV(CRot2(rotation, p.x, p.y));
  }
  if (translate) {
    // Measured afresh and last, because scaling or rotating about p generally moves the mean.
    const CVector2 mean = MeanUV(island);
    const double du = m_recordedCentre.x - mean.x;
    const double dv = m_recordedCentre.y - mean.y;
    if (du != 0.0 || dv != 0.0) island.TransformUV(CTransl2(du, dv));
  }
}

}  // namespace NTZR
