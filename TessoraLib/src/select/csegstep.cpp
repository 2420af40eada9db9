/*
 * Supplies the shared part of a seam step: pass counters, timing, log lines and access to the
 * runner's per-polygon flags, while derived classes supply Action. BeginPass resets the pass
 * counters and ends in the Begin hook, TimedAction then adds up time and edges island by island,
 * and LogProcessed reports the totals and ends in the EndPass hook. The flag methods work on
 * arrays held by the owner, so SetOwner has to come before any of them.
 */
#include "select/csegstep.h"

#include <ctime>
#include <utility>

#include "engine/ctessora.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "platform/textformat.h"
#include "select/cserialsegment.h"
#include "value/cex.h"

namespace NTZR {

namespace {

constexpr const char* kLogLevel = "Auto.LogLevel";

std::uint32_t CountOnePolygonIslands(const CMultiMeshUV& mesh) {
  std::uint32_t count = 0;
  const std::uint32_t islands = mesh.GetIslandsNB();
  for (std::uint32_t i = 0; i < islands; ++i) {
    if (mesh.GetIsland(i).GetPolysNB() == 1) ++count;
  }
  return count;
}

// Flags are indexed by the polygon's GetID, not by its position in the island, and the access is
// unchecked, so the array must reach past the largest ID. The scan stops at the first flag other
// than 1.
bool HasPendingFlag(const std::vector<int>& flags, const CSubMesh& island) {
  const std::uint32_t polys = island.GetPolysNB();
  for (std::uint32_t p = 0; p < polys; ++p) {
    if (flags[island.GetPoly(p).GetID()] != 1) return true;
  }
  return false;
}

void SetIslandFlags(std::vector<int>& flags, const CSubMesh& island, int value) {
  const std::uint32_t polys = island.GetPolysNB();
  for (std::uint32_t p = 0; p < polys; ++p) flags[island.GetPoly(p).GetID()] = value;
}

}  // namespace

bool IsSeamLogOn(const CVal& params) {
  // The existence test comes first, so a missing parameter means no logging and the path is never
  // read.
  return params.Exists(kLogLevel) && params.GetIntByPath(kLogLevel) > 0;
}

// Debug lines are formatted only when someone listens.
void SendSeamLog(CMultiMeshUV& mesh, const std::string& text) {
  CTessora& lib = GetParentOfType<CTessora>(mesh);
  if (lib.GetCallbacks().Message == nullptr) return;
  lib.SendMessage(text, CTessora::MESSAGE_DEBUG);
}

CSegStep::CSegStep(std::string name, bool cutting) : m_name(std::move(name)), m_cutting(cutting) {}

CSegStep::~CSegStep() = default;

void CSegStep::Begin(CMultiMeshUV& /*mesh*/, CVal& /*params*/,
                     std::unordered_set<std::uint32_t>& /*cutEdges*/) {}

void CSegStep::LogProcessed(CMultiMeshUV& mesh, CVal& params) {
  // Counted before EndPass, so that hook already sees this pass included, whereas the opening line
  // printed the count before it: the first pass is logged as 0.
  ++m_runCount;
  // Signed, because a pass that welds can lower the island count: 12 at the start and 10 now gives
  // -2.
  const int created = static_cast<int>(mesh.GetIslandsNB()) - m_islandsAtStart;
  if (IsSeamLogOn(params)) {
    std::string text;
    if (m_edges != 0) {
      text =
          FormatText("                               \\__ Processed %-7d created %-7d edges %-7d",
                     {m_processed, created, m_edges});
    }
    text += GetSummary();
    if (!text.empty()) SendSeamLog(mesh, text);
  }
  EndPass(mesh, params);
}

void CSegStep::EndPass(CMultiMeshUV& /*mesh*/, CVal& /*params*/) {}

bool CSegStep::IsApplicable(CSubMesh& /*island*/) { return true; }

int CSegStep::NextStep(int current) { return current + 1; }

std::string CSegStep::PrintTiming() {
  const std::string line = m_cutting ? FormatText("%-15s %10ds %10de\n", {m_name, m_time, m_edges})
                                     : FormatText("%-15s %10ds\n", {m_name, m_time});
  return line + GetSummary();
}

std::string CSegStep::GetSummary() { return {}; }

void CSegStep::BeginPass(CMultiMeshUV& mesh, CVal& params,
                         std::unordered_set<std::uint32_t>& cutEdges) {
  m_processed = 0;
  m_edges = 0;
  // Taken before Begin, which may itself cut or weld, so the created count in LogProcessed
  // includes what Begin changed.
  m_islandsAtStart = static_cast<int>(mesh.GetIslandsNB());
  if (IsSeamLogOn(params)) {
    const int onePolygon = static_cast<int>(CountOnePolygonIslands(mesh));
    SendSeamLog(mesh, FormatText("I%-2d %4di %3dup %15s",
                                 {m_runCount, m_islandsAtStart, onePolygon, m_name}));
  }
  Begin(mesh, params, cutEdges);
}

std::vector<std::uint32_t> CSegStep::TimedAction(CSubMesh& island, CProgress& progress,
                                                 CVal& params) {
  const std::clock_t start = std::clock();
  std::vector<std::uint32_t> edges = Action(island, progress, params);
  // Reached only when Action returns; if it throws, neither the time nor the edge count grows.
  m_time += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  m_edges += static_cast<int>(edges.size());
  return edges;
}

bool CSegStep::HasQualityPending(const CSubMesh& island) const {
  return HasPendingFlag(Owner().QualityFlags, island);
}

bool CSegStep::HasOverlapPending(const CSubMesh& island) const {
  return HasPendingFlag(Owner().OverlapFlags, island);
}

void CSegStep::SetQualityFlags(const CSubMesh& island, int value) {
  SetIslandFlags(Owner().QualityFlags, island, value);
}

void CSegStep::SetOverlapFlags(const CSubMesh& island, int value) {
  SetIslandFlags(Owner().OverlapFlags, island, value);
}

// Const yet hands out a mutable runner, so the const queries and the flag setters share one null
// check.
CSerialSegment& CSegStep::Owner() const {
  if (m_owner == nullptr)
    throw CCodeEx(__FILE__, __LINE__, __func__, "The seam step \"" + m_name + "\" has no runner");
  return *m_owner;
}

}  // namespace NTZR
