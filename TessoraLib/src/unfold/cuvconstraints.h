#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "unfold/cfvector.h"
#include "value/cvector2.h"

namespace NTZR {

class CSMatrix;
class CSubMesh;

// One equality row of the optimiser's system: x[VarA] - x[VarB] = Value, or
// x[VarA] = Value when VarB is -1. Variables are numbered per vertex sub-id:
// 2i is the u of vertex i, 2i + 1 its v.
struct CUVConstraint {
  // Kind values.
  static constexpr std::int32_t KIND_ANCHOR_U = 1;
  static constexpr std::int32_t KIND_ANCHOR_V = 2;
  // Equal v along an edge constrained horizontally.
  static constexpr std::int32_t KIND_EQUAL_V = 3;
  // Equal u along an edge constrained vertically.
  static constexpr std::int32_t KIND_EQUAL_U = 4;

  std::int32_t Kind = 0;
  std::int32_t VarA = -1;
  std::int32_t VarB = -1;
  double Value = 0.0;
};

// What holds an island's UVs in place while the optimiser and the position
// reconstruction solve for new ones: soft pins per coordinate (weight in
// [0, 1] and target), equality rows solved with Lagrange multipliers
// (straightened edge chains, anchors that take the system's remaining
// freedom away), glue rows, and a record of the island's area, orientation
// and centre so that an unpinned island can be put back where it was.
//
// n is the island's vertex count; weights and targets hold 2n entries
// (variable 2i the u, 2i + 1 the v of vertex sub-id i). "island" may be a
// patch (CSubMeshPropSet) wherever an island is taken.
//
// One set serves one optimisation of one island: Init, AddAnchors, then the
// matrix and right-hand-side operations on fresh copies every iteration, then
// RecordFrame / RestoreFrame. Runs on the library worker; not locked.
class CUVConstraints {
 public:
  // Pin kinds of Init: which selected elements pin their vertices.
  static constexpr int PIN_NONE = 0;
  static constexpr int PIN_SELECTED_VERTS = 1;
  static constexpr int PIN_SELECTED_EDGES = 2;
  static constexpr int PIN_SELECTED_TRIS = 3;

  // Builds the pins and the straightening rows of island. symType: the
  // island's CDataSym::GetSymType (2 self-symmetric holds the vertices on the
  // symmetry plane on the island's UV symmetry line). pinMapName: an
  // island-local per-vertex map whose values become both weights of each
  // vertex (ignored when empty or absent). pinKind: PIN_NONE .. PIN_SELECTED_TRIS.
  // Vertices flagged CVertexUV::PROPERTY_PINNED, and vertices whose only
  // triangle has no 3D area, get weight 1. Replaces whatever the set held.
  // Throws CCodeEx for a pin kind outside 0..3.
  void Init(const CSubMesh& island, int symType, const std::string& pinMapName, int pinKind);

  // Adds the fewest anchor rows that leave the system non-singular: one u and
  // one v value with translationOnly (the optimiser's energy fixes rotation
  // and scale), two of each otherwise (a straightening row counting for one).
  // tolerance perturbs each anchor value by a tiny vertex-dependent factor, so
  // no two anchors coincide exactly. Returns true when straightening rows
  // exist and fewer than two u and two v values were held before (always
  // false with translationOnly). Sets the reference vertex (0 at worst).
  bool AddAnchors(double tolerance, bool translationOnly);

  // Appends record and marks its variables as constrained.
  void AddConstraint(const CUVConstraint& record);

  // True when the variable's weight is at least threshold or a row names it.
  bool IsFixed(std::uint32_t variable, double threshold) const;

  // ---- Entering the system -----------------------------------------------------
  // A system of m variables (the matrix's column count, at least 2n).

  // Grows matrix from m x m to (m + r) x (m + r), r the number of rows here:
  // row k becomes row and column m + k with 1 at VarA and -1 at VarB, both
  // sides of the diagonal. A matrix of fewer than 2n columns throws CCodeEx.
  void AppendRows(CSMatrix& matrix) const;
  // Appends the rows' values to rhs, in order.
  void AppendValues(CFastVector<double>& rhs) const;
  // For every two consecutive members a, b of each group (members in
  // ascending sub-id order), one more row per coordinate that keeps their
  // present offset: x[A] - x[B] = coords[A] - coords[B], for A = 2a, B = 2b
  // (then A + 1, B + 1) when neither variable is fixed at 0.9. matrix must be
  // square with rhs holding one entry per row (else CCodeEx); coords holds at
  // least 2n entries (else CCodeEx).
  void AddGlueRows(const std::vector<std::unordered_set<std::uint32_t>>& groups,
                   const CFastVector<double>& coords, CSMatrix& matrix,
                   CFastVector<double>& rhs) const;
  // Soft pins on the matrix: row i < 2n times 1 - w[i], then w[i] added on its
  // diagonal. Nothing when every weight is 0. The matrix needs at least 2n
  // rows and columns (else CCodeEx).
  void ApplyPinsToMatrix(CSMatrix& matrix) const;
  // rhs[i] = w[i] t[i] + (1 - w[i]) rhs[i] for i < 2n. rhs needs at least 2n
  // entries (else CCodeEx).
  void ApplyPinsToRhs(CFastVector<double>& rhs) const;

  // True when some row straightens an edge (KIND_EQUAL_V or KIND_EQUAL_U).
  bool HasStraightening() const;

  // ---- Frame record and restore ------------------------------------------------

  // Records the island's mean UV position, the polar angles of the vertex
  // pairs that follow the reference vertex, and its "AreaUV" (a double; any
  // other type throws the value tree's CExBadType).
  void RecordFrame(const CSubMesh& island);
  // After the island's UVs changed: scales it back to the recorded area
  // (rescale), turns it by the mean change of the recorded angles (rotate;
  // never with straightening rows or on a self-symmetric island), both about
  // the reference vertex, then moves its mean back to the recorded centre
  // (translate).
  void RestoreFrame(CSubMesh& island, bool rescale, bool rotate, bool translate);

  // ---- State -------------------------------------------------------------------

  std::int32_t GetReferenceVertex() const { return m_referenceVertex; }
  std::int32_t GetFullyPinnedCount() const { return m_fullyPinnedCount; }
  bool IsReferenceOnSymPlane() const { return m_referenceOnSymPlane; }
  std::int32_t GetSymType() const { return m_symType; }
  const std::vector<CUVConstraint>& GetConstraints() const { return m_constraints; }
  // 2n pin targets and 2n pin weights.
  const std::vector<double>& GetTargets() const { return m_targets; }
  const std::vector<double>& GetWeights() const { return m_weights; }
  std::int32_t GetDegenerateCount() const { return m_degenerateCount; }
  double GetRecordedArea() const { return m_recordedArea; }
  const std::vector<double>& GetRecordedAngles() const { return m_recordedAngles; }
  const CVector2& GetRecordedCentre() const { return m_recordedCentre; }

 private:
  // Rows of kind for the chains of island edges flagged edgeMask, on the u
  // (coordinate 0) or v (1) variables.
  void AddStraightening(const CSubMesh& island, std::uint32_t edgeMask, std::int32_t kind,
                        std::uint32_t coordinate);

  std::int32_t m_referenceVertex = -1;
  std::int32_t m_fullyPinnedCount = 0;
  bool m_referenceOnSymPlane = false;
  std::int32_t m_symType = 0;
  std::vector<CUVConstraint> m_constraints;
  std::vector<double> m_targets;
  std::vector<double> m_weights;
  std::int32_t m_degenerateCount = 0;
  double m_recordedArea = 0.0;
  std::vector<double> m_recordedAngles;
  CVector2 m_recordedCentre;
  // Variable -> index of the row that named it. Only membership is used;
  // entries are never removed, even when a row is erased by AddAnchors.
  std::unordered_map<std::uint32_t, std::uint32_t> m_constrainedVars;
};

}  // namespace NTZR
