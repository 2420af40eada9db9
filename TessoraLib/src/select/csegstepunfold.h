#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "select/csegstep.h"
#include "value/cref.h"

namespace NTZR {

class CMultiMeshUV;
class CProgress;
class CSubMesh;
class CVal;

// The seam pipeline's flattening step: lays out every island that is not
// finished yet and judges the layout. It cuts nothing; the quality flags it
// writes (and, in bijective mode, the overlap flags) tell the steps of its
// block which islands still need splitting, gussets or overlap removal.
//
// Modes: 0 angle-based flattening (CTaskUnfold::UnfoldIsland without the
// optimiser, stopping when the flattening stays out of domain; in bijective
// mode with more pre-iterations and the outline guard), 1 projection on the
// island's mean plane, 2 projection on the axis plane closest to it. Both
// projections keep the UV centre and scale by sqrt(UV area / 3D area), or by
// 1 when either area is 0 or not finite (a layout gathered on one point has
// no size to keep).
//
// Islands with two or more frontier loops are never laid out: each such
// island sends the warning "Island is not homeomorphic to a disk. Unfold step
// avoided." once per pass and keeps its flags.
//
// Quality (CheckQuality): SQS = sqrt(min / max) and SQP = sqrt(meanBelow /
// meanAbove) of the island's stretch statistics ("Stretch"), AQS and AQP of
// its angle distortion ("ADMin_ADMax_AQS_AQP"), each against "Auto.SQS",
// "Auto.SQP", "Auto.AQS" (times the factor: 0.1 in bijective mode, else 1)
// and "Auto.AQP"; an absent threshold is no gate. An island whose stretch
// values are all equal has SQP 1 (it has no stretch to spread). A layout
// that collapsed (no triangle keeps any UV area, or a measure is not a
// number) fails as a flattening failure, gates or not. A step made with an
// L2 limit also fails an island whose Sander L2 stretch is above it (a
// triangle without UV area makes it infinite).
//
// The counters and the worst (smallest) measured values describe the current
// pass (reset by Begin) and make the pass's summary line.
//
// Threads: runs on the library worker.
class CSegStepUnfold : public CSegStep {
 public:
  // The four measures, in the order of the summary line.
  enum EMeasure : std::uint32_t { MEASURE_SQS, MEASURE_SQP, MEASURE_AQS, MEASURE_AQP };
  static constexpr std::uint32_t kMeasureCount = 4;

  // What one pass found; read by the summary and by tests.
  struct SPassCounts {
    // Islands failing each gate (an island may count under several).
    std::array<int, kMeasureCount> Failures{};
    // The smallest value of each measure (1 when none was smaller).
    std::array<double, kMeasureCount> Worst{1.0, 1.0, 1.0, 1.0};
    // Islands without an opening.
    int Closed = 0;
    // Islands whose flattening stayed out of domain, could not be solved or
    // collapsed.
    int FlatteningFailures = 0;
    // Islands above the L2 limit.
    int L2Failures = 0;
  };

  // mode: 0, 1 or 2 (another value throws "Flatten mode unknown" at the
  // first island). Named "Unfold Bijective" when bijective, else "Unfold".
  // l2Limit: the largest L2 stretch an island passes with; 0 for no limit.
  CSegStepUnfold(int mode, bool bijective, double l2Limit = 0.0);
  ~CSegStepUnfold() override;

  // Reads the four thresholds that are present as doubles, so that one of
  // the wrong type is the value tree's bad-type error before the pipeline
  // starts rather than at its first flattening.
  static void CheckParams(const CVal& params);

  // Resets the pass counts.
  void Begin(CMultiMeshUV& mesh, CVal& params,
             std::unordered_set<std::uint32_t>& cutEdges) override;
  // False, with the warning, for an island of several frontier loops;
  // otherwise whether some polygon's overlap flag (bijective) or quality flag
  // is not 1.
  bool IsApplicable(CSubMesh& island) override;
  // Lays out island in the step's mode, judges it, writes its flags and
  // returns no edge. Throws CEx "Flatten mode unknown" for a mode other than
  // 0, 1 or 2; errors of the flattening itself propagate.
  std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress, CVal& params) override;
  std::string GetSummary() override;

  // 1 when island's current layout passes every gate of params, else 2;
  // factor scales the "Auto.AQS" threshold. Counts failures and the worst
  // values into the pass counts.
  int CheckQuality(CSubMesh& island, const CVal& params, double factor);

  const SPassCounts& GetPassCounts() const { return m_counts; }
  int GetMode() const { return m_mode; }
  bool IsBijective() const { return m_bijective; }

 protected:
  // The unfold parameters of mode 0 (a CTaskUnfoldParams table).
  void SetUnfoldParams(const CRef& params) { m_unfoldParams = params; }

 private:
  // Mode 0: returns the island's quality.
  int FlattenByAngles(CSubMesh& island, CProgress& progress, const CVal& params);
  // Modes 1 and 2: returns the island's quality.
  int Project(CSubMesh& island, CProgress& progress, const CVal& params);
  double GetFactor() const { return m_bijective ? 0.1 : 1.0; }

  bool m_bijective = false;
  SPassCounts m_counts;
  int m_mode = 0;
  double m_l2Limit = 0.0;
  // The unfold parameters of mode 0, built once.
  CRef m_unfoldParams;
};

}  // namespace NTZR
