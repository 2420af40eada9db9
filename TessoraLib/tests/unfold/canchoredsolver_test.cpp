#include "unfold/canchoredsolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "unfold/csmatrix.h"

namespace {

using NTZR::CAnchoredSolver;
using NTZR::CFVector;
using NTZR::CSMatrix;
using NTZR::CUVConstraint;
using NTZR::CUVConstraints;
using NTZR::kSolveFailure;
using NTZR::kSolveSuccess;

// The graph Laplacian of a side x side grid on both coordinates of each
// vertex (variable 2i the u, 2i + 1 the v of vertex i), times sign: positive
// semi-definite with the constants in its kernel for sign 1. coupling joins
// the u and the v of each vertex (symmetrically), as the sine-law rows of the
// positions from angles do.
CSMatrix GridStiffness(std::uint32_t side, double sign, double coupling = 0.0) {
  const std::uint32_t n = side * side;
  CSMatrix m;
  m.Init(2 * n, 2 * n, 5);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::uint32_t j = y * side + x;
      std::vector<std::uint32_t> neighbours;
      if (x > 0) neighbours.push_back(j - 1);
      if (x + 1 < side) neighbours.push_back(j + 1);
      if (y > 0) neighbours.push_back(j - side);
      if (y + 1 < side) neighbours.push_back(j + side);
      for (std::uint32_t c = 0; c < 2; ++c) {
        for (std::uint32_t k : neighbours) m.Append(2 * k + c, 2 * j + c, -sign);
        m.Append(2 * j + c, 2 * j + c, sign * double(neighbours.size()) + std::abs(coupling));
        if (coupling != 0.0) m.Append(2 * j + 1 - c, 2 * j + c, coupling);
      }
    }
  }
  return m;
}

// The bordered matrix [[N, C^T], [C, 0]] of the anchor rows, as the
// constraint set enters it into the system.
CSMatrix Bordered(CSMatrix normal, const std::vector<CUVConstraint>& anchors) {
  const std::uint32_t m = normal.GetColumnCount();
  const auto r = std::uint32_t(anchors.size());
  normal.Resize(m + r, m + r);
  for (std::uint32_t k = 0; k < r; ++k) {
    normal.Set(m + k, std::uint32_t(anchors[k].VarA), 1.0);
    normal.Set(std::uint32_t(anchors[k].VarA), m + k, 1.0);
  }
  return normal;
}

// Two anchored vertices (u and v of vertex 0, u and v of the last), as the
// positions from angles hold an island.
std::vector<CUVConstraint> TwoAnchoredVertices(std::uint32_t vertices) {
  const auto last = std::int32_t(vertices - 1);
  return {{CUVConstraint::KIND_ANCHOR_U, 0, -1, 0.25},
          {CUVConstraint::KIND_ANCHOR_V, 1, -1, -0.5},
          {CUVConstraint::KIND_ANCHOR_U, 2 * last, -1, 1.0},
          {CUVConstraint::KIND_ANCHOR_V, 2 * last + 1, -1, 2.0}};
}

// The same solution, multipliers included, as the bordered system solved
// by LU: for a positive semi-definite stiffness (Cholesky) and for its
// negative (Cholesky refuses, LU takes the free block), each with u and v
// apart (one factor for both) and joined.
TEST(CAnchoredSolverTest, MatchesTheBorderedSolve) {
  for (const auto& [sign, coupling] :
       std::vector<std::pair<double, double>>{{1.0, 0.0}, {-1.0, 0.0}, {1.0, 0.3}, {-1.0, 0.3}}) {
    SCOPED_TRACE(testing::Message() << "sign " << sign << " coupling " << coupling);
    const std::uint32_t side = 20;
    const std::vector<CUVConstraint> anchors = TwoAnchoredVertices(side * side);
    CSMatrix normal = GridStiffness(side, sign, coupling);
    CSMatrix bordered = Bordered(normal, anchors);
    CAnchoredSolver solver;
    ASSERT_EQ(solver.Factor(normal, anchors), kSolveSuccess);
    EXPECT_EQ(solver.GetSize(), bordered.GetColumnCount());

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int rhsCase = 0; rhsCase < 2; ++rhsCase) {
      CFVector b(bordered.GetColumnCount());
      for (double& entry : b) entry = value(rng);
      CFVector expected;
      ASSERT_EQ(bordered.Solve(expected, b, false), kSolveSuccess);
      CFVector x;
      ASSERT_EQ(solver.Solve(b, x), kSolveSuccess);
      ASSERT_EQ(x.GetSize(), expected.GetSize());
      for (std::uint32_t i = 0; i < x.GetSize(); ++i) {
        EXPECT_NEAR(x[i], expected[i], 1e-9 * (1.0 + std::abs(expected[i]))) << i;
      }
    }
    CFVector x;
    EXPECT_EQ(solver.Solve(CFVector(3), x), kSolveFailure);
    solver.Release();
    EXPECT_EQ(solver.Solve(CFVector(bordered.GetColumnCount()), x), kSolveFailure);
  }
}

TEST(CAnchoredSolverTest, AppliesToPlainAnchorsOnly) {
  struct SCase {
    const char* name;
    std::vector<CUVConstraint> rows;
    bool applies;
  };
  const std::vector<SCase> cases = {
      {"plain anchors", TwoAnchoredVertices(4), true},
      {"straightening row", {{CUVConstraint::KIND_EQUAL_V, 1, 3, 0.0}}, false},
      {"variable anchored twice",
       {{CUVConstraint::KIND_ANCHOR_U, 2, -1, 0.0}, {CUVConstraint::KIND_ANCHOR_U, 2, -1, 1.0}},
       false},
      {"variable out of range", {{CUVConstraint::KIND_ANCHOR_U, 8, -1, 0.0}}, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CUVConstraints constraints;
    for (const CUVConstraint& row : c.rows) constraints.AddConstraint(row);
    EXPECT_EQ(CAnchoredSolver::Applies(constraints, 8), c.applies);
  }
}

}  // namespace
