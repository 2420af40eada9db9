#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace NTZR {

class CMultiMeshUV;
class CProgress;
class CSegStep;
class CVal;

// The serial runner of the automatic seam pipeline: runs its steps in order
// over every island of a working mesh and cuts, once per pass, all the edges
// a step proposed (see CSegStep for a pass). Steps may jump back, so blocks
// of steps repeat until every island is finished or the block's limit is
// reached.
//
// The flag arrays are indexed by the mesh's global polygon id (cuts never
// renumber polygons): QualityFlags 0 not judged, 1 flattened within the
// limits, 2 failed; OverlapFlags 0 not judged, 1 no overlap, 2 overlapping.
// The share of 1s in both arrays drives the progress value, which never moves
// backwards during a run.
//
// Cancellation is polled after every island and after every pass: the edges
// already proposed are still cut, the pass logged, and Run returns normally
// with what was cut so far. Nothing is caught: an exception from a step, the
// mesh or a data map leaves Run, with the passes already finished cut in
// the working mesh.
//
// Threads: runs on the library worker; the status text is written under the
// library's status lock. A runner is built, filled, run once and destroyed.
class CSerialSegment {
 public:
  CSerialSegment() = default;
  CSerialSegment(const CSerialSegment&) = delete;
  CSerialSegment& operator=(const CSerialSegment&) = delete;
  // Deletes every step.
  virtual ~CSerialSegment();

  // Runs the steps over mesh, which is cut in place. On return cutEdges holds
  // the global ids (in the mesh after the run) of every edge cut, minus those
  // welded back. mesh must lie in a library object's value tree (throws CEx
  // "Parent of given type ... not found" otherwise). progress goes 0, then
  // the share of finished polygons after each pass, then 1.
  virtual std::unordered_set<std::uint32_t>& Run(std::unordered_set<std::uint32_t>& cutEdges,
                                                 CMultiMeshUV& mesh, CProgress& progress,
                                                 CVal& params);

  // Takes ownership of step, sets its owner to this runner and appends it.
  void AddStep(std::unique_ptr<CSegStep> step);
  const std::vector<std::unique_ptr<CSegStep>>& GetSteps() const { return m_steps; }

  // The share of entries equal to 1; 0 for an empty array.
  double GetQualityRatio() const;
  double GetOverlapRatio() const;

  std::vector<int> QualityFlags;
  std::vector<int> OverlapFlags;

 private:
  // Pass i of the loop: visits the islands, cuts what the step proposed and
  // returns the global ids of the proposed edges.
  std::vector<std::uint32_t> RunPass(CSegStep& step, CMultiMeshUV& mesh, CVal& params,
                                     std::unordered_set<std::uint32_t>& cutEdges);

  std::vector<std::unique_ptr<CSegStep>> m_steps;
};

}  // namespace NTZR
