#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace NTZR {

class CMultiMeshUV;
class CProgress;
class CSerialSegment;
class CSubMesh;
class CVal;

// One step of the automatic seam pipeline. The runner (CSerialSegment) makes
// passes of a step over every island: BeginPass, then for each island
// IsApplicable and, where it answers true, Action (through TimedAction), then
// one cut of all proposed edges, then LogProcessed and NextStep. Steps talk to
// each other through the runner's per-polygon flag arrays (quality and
// overlap), which they reach through their owner.
//
// Counters: "islands at start", "processed" and "edges" describe the current
// pass; the run count counts finished passes and the time (process clock
// seconds spent in Action) accumulates over all of them.
//
// Log lines go to the library's message channel at the Debug level when the
// parameter "Auto.LogLevel" (int) is above 0.
//
// Threads: runs on the library worker, one island at a time.
class CSegStep {
 public:
  CSegStep(std::string name, bool cutting);
  CSegStep(const CSegStep&) = delete;
  CSegStep& operator=(const CSegStep&) = delete;
  virtual ~CSegStep();

  // ---- What a step may override ---------------------------------------------

  // Once per pass, before the islands are visited; cutEdges is the runner's
  // set of every edge cut so far, which a step may change. Default: nothing.
  virtual void Begin(CMultiMeshUV& mesh, CVal& params, std::unordered_set<std::uint32_t>& cutEdges);
  // Once per pass, after the cuts: run count + 1, the "Processed" line and
  // the summary, then EndPass.
  virtual void LogProcessed(CMultiMeshUV& mesh, CVal& params);
  // Called at the end of LogProcessed. Default: nothing.
  virtual void EndPass(CMultiMeshUV& mesh, CVal& params);
  // The edge sub-ids (local to island) to cut in this island.
  virtual std::vector<std::uint32_t> Action(CSubMesh& island, CProgress& progress,
                                            CVal& params) = 0;
  // Whether Action runs on island. Default: true.
  virtual bool IsApplicable(CSubMesh& island);
  // Index of the step to run after this one (current is this step's index).
  // Default: current + 1. A negative index ends the run.
  virtual int NextStep(int current);
  // "%-15s %10ds %10de\n" (name, time, edges) for a cutting step, else
  // "%-15s %10ds\n" (name, time), followed by GetSummary.
  virtual std::string PrintTiming();
  // Text appended to the step's log line. Default: empty.
  virtual std::string GetSummary();

  // ---- Used by the runner and the steps ----------------------------------------

  // The start of a pass: counters reset, the opening log line
  // "I%-2d %4di %3dup %15s" (run count, islands, one-polygon islands, name),
  // then Begin.
  void BeginPass(CMultiMeshUV& mesh, CVal& params, std::unordered_set<std::uint32_t>& cutEdges);
  // Action between two readings of the process clock; edges and time grow.
  std::vector<std::uint32_t> TimedAction(CSubMesh& island, CProgress& progress, CVal& params);

  // Whether some polygon of island has a quality (resp. overlap) flag other
  // than 1; false for an island without polygons.
  bool HasQualityPending(const CSubMesh& island) const;
  bool HasOverlapPending(const CSubMesh& island) const;
  // Writes value into the flag of every polygon of island.
  void SetQualityFlags(const CSubMesh& island, int value);
  void SetOverlapFlags(const CSubMesh& island, int value);

  const std::string& GetName() const { return m_name; }
  CSerialSegment* GetOwner() const { return m_owner; }
  void SetOwner(CSerialSegment* owner) { m_owner = owner; }
  int GetIslandsAtStart() const { return m_islandsAtStart; }
  int GetProcessed() const { return m_processed; }
  void CountProcessed() { ++m_processed; }
  int GetRunCount() const { return m_runCount; }
  bool IsCutting() const { return m_cutting; }
  double GetTime() const { return m_time; }
  int GetEdges() const { return m_edges; }

 protected:
  // For a step that ends its own repetition early (NextStep reads the count).
  void SetRunCount(int count) { m_runCount = count; }
  // The runner's owner link must be set; throws CCodeEx otherwise.
  CSerialSegment& Owner() const;

 private:
  std::string m_name;
  CSerialSegment* m_owner = nullptr;
  int m_islandsAtStart = 0;
  int m_processed = 0;
  int m_runCount = 0;
  bool m_cutting = false;
  double m_time = 0.0;
  int m_edges = 0;
};

// Whether "Auto.LogLevel" asks for the pipeline's log lines (an int above
// 0); a value of another type throws the value tree's bad-type error.
bool IsSeamLogOn(const CVal& params);

// Sends text to the message channel of the library object above mesh at the
// Debug level, when a message callback is installed. A mesh outside a
// library's tree throws the parent lookup's CEx.
void SendSeamLog(CMultiMeshUV& mesh, const std::string& text);

}  // namespace NTZR
