/*
 * Finds the edges where a region growing over an island's polygons meets itself. Run plants one
 * seed front, then iterates: the longest front grows, is split where it touches itself, or moves
 * to the finished list once it has nothing left to take. The fronts share the cutter's visited
 * flags, so a polygon taken by one is closed to the others, and they read edge lengths cached
 * before the seed is planted. The result is gathered from the finished fronts at the end,
 * translated from global edge ids to island sub-ids.
 */
#include "select/chandlecutter.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "select/autoseamutilities.h"
#include "value/cex.h"
#include "value/cval.h"

namespace NTZR::CAutoTools {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Equal costs are pushed apart by at least the smallest normal float, so a
// key of 0 moves too.
constexpr double kKeyNudge = 1.1754943508222875e-38;  // 2^-126
// For a key of ordinary size the nudge is lost in rounding, and this factor is what moves it: a
// taken 2.0 becomes 2.0002, and if that is taken too, 2.00040002.
constexpr double kKeyScale = 1.0001;

constexpr std::uint32_t kEdgeColorBase = 0x1E000000u;
constexpr std::uint32_t kFrontColorBase = 0xFF0000FFu;
constexpr std::uint32_t kVisitedTriColor = 0x00805080u;
constexpr std::uint32_t kFreeTriColor = 0xFF808080u;

// An optional int parameter, its bits taken as unsigned; false when absent.
bool ReadOptionalCount(const CVal& params, const char* key, std::uint32_t& out) {
  // A stored -1 comes out as 4294967295. Used as the iteration limit it never stops the loop,
  // because a 32-bit counter cannot exceed it.
  if (!params.Exists(key)) return false;
  out = static_cast<std::uint32_t>(params.GetIntByPath(key));
  return true;
}

CMultiMeshUV& MeshOf(CRef& ref) { return static_cast<CMultiMeshUV&>(*ref); }

}  // namespace

// ---- Fronts -------------------------------------------------------------------

void CHandleCutter::CFront::AddPoly(std::uint32_t polygon, std::uint32_t entryEdge) {
  CSubMesh& island = *Cutter->Island;
  // Must come before the sides are added: adding a side files the unvisited polygons next to it,
  // and this polygon would otherwise be filed as its own neighbour.
  Cutter->VisitedPolys[island.GetPolySubID(polygon)] = true;
  const CPolyUV& poly = island.GetMultiMesh().GetPoly(polygon);
  const std::uint32_t sides = poly.GetEdgesNB();
  for (std::uint32_t i = 0; i < sides; ++i) {
    const std::uint32_t e = poly.GetEdgeID(i);
    if (!EdgeIDs.contains(e)) AddFrontEdge(e);
  }
  // The entry edge now lies between two taken polygons, so it is inside the region and no longer
  // part of its outline.
  if (entryEdge != kNoEdge) RemoveFrontEdge(entryEdge);

  // Sides that now end at a vertex with no other front edge are inside the
  // grown region: the front closes over them.
  const CMultiMeshUV& mesh = island.GetMultiMesh();
  // Taking one side off can leave the next one dangling, hence the repeat. A further pass happens
  // only after a removal, so the loop ends once the polygon's sides are used up.
  for (bool removed = true; removed;) {
    removed = false;
    for (std::uint32_t i = 0; i < sides; ++i) {
      const std::uint32_t e = poly.GetEdgeID(i);
      if (!EdgeIDs.contains(e)) continue;
      const CEdgeUV& edge = mesh.GetEdge(e);
      if (CountFrontEdgesAt(edge.GetVertID(0)) == 1 || CountFrontEdgesAt(edge.GetVertID(1)) == 1) {
        RemoveFrontEdge(e);
        removed = true;
      }
    }
  }
}

// The edge must not be on the front yet, or its length would be counted twice. It is inserted
// before its candidates are filed so that their cost leaves this edge out.
void CHandleCutter::CFront::AddFrontEdge(std::uint32_t edge) {
  Length += Cutter->GetEdgeLength(edge);
  EdgeIDs.insert(edge);
  AddCandidates(edge);
}

void CHandleCutter::CFront::RemoveFrontEdge(std::uint32_t edge) {
  // The length changes only if the edge was really there. Its entries in Candidates stay behind
  // and are discarded when Grow reaches them.
  if (EdgeIDs.erase(edge) != 0) Length -= Cutter->GetEdgeLength(edge);
}

void CHandleCutter::CFront::AddCandidates(std::uint32_t edge) {
  const CEdgeUV& record = Cutter->Island->GetMultiMesh().GetEdge(edge);
  for (std::uint32_t t = 0; t < record.GetTrisNB(); ++t) {
    const std::uint32_t polygon = record.GetPolyID(t);
    if (Cutter->IsVisited(polygon)) continue;
    double key = CandidateCost(polygon);
    while (Candidates.contains(key)) key = (key + kKeyNudge) * kKeyScale;
    // The entry holds the edge, not the polygon; Grow looks up the polygons across it again. An
    // edge between two unvisited polygons is therefore filed twice, once under each cost.
    Candidates.emplace(key, edge);
  }
}

double CHandleCutter::CFront::CandidateCost(std::uint32_t polygon) const {
  const CPolyUV& poly = Cutter->Island->GetMultiMesh().GetPoly(polygon);
  double cost = 0.0;
  for (std::uint32_t i = 0; i < poly.GetEdgesNB(); ++i) {
    const std::uint32_t e = poly.GetEdgeID(i);
    // Example: a quad with sides 1, 2, 3 and 4 whose side 1 is on the front costs 2 + 3 + 4 = 9.
    // If side 4 joins the front later, the quad is filed again at 2 + 3 = 5, and the entry at 9
    // stays.
    if (!EdgeIDs.contains(e)) cost += Cutter->GetEdgeLength(e);
  }
  return cost;
}

std::uint32_t CHandleCutter::CFront::CountFrontEdgesAt(std::uint32_t vertex) const {
  const CVertexUV& v = Cutter->Island->GetMultiMesh().GetVert(vertex);
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < v.GetEdgesNB(); ++i) {
    if (EdgeIDs.contains(v.GetEdgeID(i))) ++count;
  }
  return count;
}

// Around a corner, 0 front edges mean that the front does not pass there and 2 that it passes
// once. Two strands touching at one vertex give 4, which is the signal to split.
bool CHandleCutter::CFront::IsTopologyEvent(std::uint32_t polygon) const {
  const CPolyUV& poly = Cutter->Island->GetMultiMesh().GetPoly(polygon);
  for (std::uint32_t i = 0; i < poly.GetEdgesNB(); ++i) {
    const std::uint32_t v = poly.GetVertID(i);
    if (v == kNone) continue;
    const std::uint32_t count = CountFrontEdgesAt(v);
    if (count != 0 && count != 2) return true;
  }
  return false;
}

bool CHandleCutter::CFront::Grow(double bound) {
  // Stays false only if there is no candidate to take or all of them lead to visited polygons;
  // Iterate reads that as a finished front.
  Active = false;
  const CMultiMeshUV& mesh = Cutter->Island->GetMultiMesh();
  while (!Candidates.empty()) {
    const std::uint32_t e = Candidates.begin()->second;
    // Erased before the polygon is added, because AddPoly files new candidates in the same map and
    // one of them may become its first entry.
    Candidates.erase(Candidates.begin());
    // Keys are never updated: an edge taken off the front since it was filed
    // still counts as progress.
    if (!EdgeIDs.contains(e)) {
      Active = true;
      continue;
    }
    const CEdgeUV& edge = mesh.GetEdge(e);
    for (std::uint32_t t = 0; t < edge.GetTrisNB(); ++t) {
      const std::uint32_t polygon = edge.GetPolyID(t);
      if (Cutter->IsVisited(polygon)) continue;
      Active = true;
      AddPoly(polygon, e);
      if (IsTopologyEvent(polygon)) return true;
      // Tested after the polygon is in, so the front may overshoot the bound. It stays active and
      // can be picked again in a later iteration.
      if (Length > bound) return false;
    }
  }
  // If the last candidates were used up by this call, Active is true and the front is kept; a
  // later call that takes nothing marks it finished.
  return false;
}

// A flood fill over front edges that share a vertex. Two loops of four edges touching at one
// vertex have a count of 4 there, so the fill does not cross it and two pieces of four edges come
// out.
void CHandleCutter::CFront::Split(std::vector<CFront>& out) const {
  out.clear();
  // The fill consumes this copy. EdgeIDs itself must stay whole, since the counts that decide
  // where pieces part are taken from it.
  std::unordered_set<std::uint32_t> remaining = EdgeIDs;
  std::vector<std::uint32_t> stack;
  std::size_t seen = 0;
  const CMultiMeshUV& mesh = Cutter->Island->GetMultiMesh();
  while (!remaining.empty() || !stack.empty()) {
    if (stack.empty()) {
      const std::uint32_t first = *remaining.begin();
      stack.push_back(first);
      out.emplace_back(*Cutter);
      remaining.erase(first);
    }
    const std::uint32_t e = stack.back();
    stack.pop_back();
    ++seen;
    // Adding edge by edge rebuilds the length and the candidates of the piece, with costs measured
    // against the piece instead of the old front.
    out.back().AddFrontEdge(e);
    const CEdgeUV& edge = mesh.GetEdge(e);
    for (std::uint32_t end = 0; end < 2; ++end) {
      const std::uint32_t v = edge.GetVertID(end);
      // Where three or more front edges meet the front touched itself: the
      // pieces part there.
      if (CountFrontEdgesAt(v) > 2) continue;
      const CVertexUV& vertex = mesh.GetVert(v);
      for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
        const std::uint32_t next = vertex.GetEdgeID(i);
        // Erasing an edge as it is pushed keeps it from being pushed again from its other end, so
        // the final count can match the size of the front.
        if (next != e && remaining.erase(next) != 0) stack.push_back(next);
      }
    }
  }
  if (seen != EdgeIDs.size()) throw CEx("seen != EdgeIDs.size()");
}

// ---- The cutter ---------------------------------------------------------------

bool CHandleCutter::IsVisited(std::uint32_t polygon) const {
  const std::uint32_t sub = Island->GetPolySubID(polygon);
  return sub >= VisitedPolys.size() || VisitedPolys[sub];
}

double CHandleCutter::GetEdgeLength(std::uint32_t edge) const {
  const std::uint32_t sub = Island->GetEdgeSubID(edge);
  return sub < EdgeLengths.size() ? EdgeLengths[sub] : 0.0;
}

bool CHandleCutter::Init(CSubMesh& island) {
  Island = &island;
  const std::uint32_t polys = island.GetPolysNB();
  if (polys == 0) return false;
  EdgeLengths.resize(island.GetEdgesNB());
  for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
    EdgeLengths[e] = island.GetEdge(e).GetLength3D();
  }
  Fronts.clear();
  // The flags and the edge lengths must be ready before the seed takes its polygon: AddPoly writes
  // the former and sums the latter.
  VisitedPolys.assign(polys, false);
  CFront seed(*this);
  seed.AddPoly(island.GetPoly(polys / 2).GetID(), kNoEdge);
  Fronts.push_back(std::move(seed));
  return true;
}

std::uint32_t CHandleCutter::FindLongestFront() const {
  std::uint32_t best = kNone;
  double bestLength = 0.0;
  for (std::uint32_t k = 0; k < Fronts.size(); ++k) {
    // Strictly longer: the first of equal fronts wins, and a front of length
    // 0 (closed over entirely) is never grown.
    if (Fronts[k].Active && Fronts[k].Length > bestLength) {
      best = k;
      bestLength = Fronts[k].Length;
    }
  }
  return best;
}

void CHandleCutter::RemoveFront(std::uint32_t index) {
  // The test avoids moving the last front onto itself. Filling the gap from the end changes the
  // order of the fronts, so an index held from before is no longer valid.
  if (index + 1 != Fronts.size()) Fronts[index] = std::move(Fronts.back());
  Fronts.pop_back();
}

bool CHandleCutter::Iterate() {
  const std::uint32_t picked = FindLongestFront();
  if (picked == kNone) return false;
  // The picked front may grow until it is longer than every other active one.
  double bound = 0.0;
  bool hasOther = false;
  for (std::uint32_t k = 0; k < Fronts.size(); ++k) {
    if (k == picked || !Fronts[k].Active || Fronts[k].Length <= 0.0) continue;
    if (!hasOther || Fronts[k].Length > bound) bound = Fronts[k].Length;
    hasOther = true;
  }
  // With active fronts of length 12, 9 and 4, the first is picked and the bound is 9; it often
  // stops after one polygon, being longer than 9 already. A lone front has no bound and runs until
  // it touches itself or runs out.
  if (!hasOther) bound = std::numeric_limits<double>::max();

  if (Fronts[picked].Grow(bound)) {
    std::vector<CFront> pieces;
    Fronts[picked].Split(pieces);
    // Removed only after the split has read it, and before the pieces are appended, while the
    // index still names this front.
    RemoveFront(picked);
    // A piece of one or two edges is a meeting line the front closed over.
    for (CFront& piece : pieces) {
      // Dropped pieces do not reach the finished fronts, so they add nothing to the cut.
      if (piece.EdgeIDs.size() > 2) Fronts.push_back(std::move(piece));
    }
  } else if (!Fronts[picked].Active) {
    DoneFronts.push_back(Fronts[picked]);
    RemoveFront(picked);
  }
  return true;
}

std::vector<std::uint32_t> CHandleCutter::CollectResult() const {
  std::vector<std::uint32_t> result;
  std::vector<bool> taken(Island->GetEdgesNB(), false);
  const CMultiMeshUV& mesh = Island->GetMultiMesh();
  for (const CFront& front : DoneFronts) {
    for (const std::uint32_t e : front.EdgeIDs) {
      if (mesh.GetEdge(e).HasProperty(CEdgeUV::PROPERTY_FRONTIER)) continue;
      const std::uint32_t sub = Island->GetEdgeSubID(e);
      // Two finished fronts that met along an edge both hold it, so it is recorded once by sub-id.
      // An edge outside the island has no place in the table and is skipped.
      if (sub >= taken.size() || taken[sub]) continue;
      taken[sub] = true;
      result.push_back(sub);
    }
  }
  return result;
}

std::vector<std::uint32_t> CHandleCutter::Run(CSubMesh& island, const CVal& params) {
  std::uint32_t displayEvery = 0;
  // A period of 0 would divide the iteration counter by zero, and a
  // negative one is no period either.
  const bool display = ReadOptionalCount(params, "__IteDisp", displayEvery) &&
                       static_cast<std::int32_t>(displayEvery) > 0;
  std::uint32_t maxIterations = 0;
  const bool limited = ReadOptionalCount(params, "__IteMax", maxIterations);

  if (display) {
    // The colours go on a copy, which leaves the document mesh without display data.
    DebugMesh = CRef(new CMultiMeshUV(island.GetMultiMesh()));
    DebugMesh->Add("DrawMode", NewVal(2));
    DebugMesh->Add("SpaceMode", NewVal("3D"));
  }
  if (!Init(island)) return {};

  for (std::uint32_t i = 0; Iterate();) {
    // The counter is still that of the iteration just done, starting at 0: a period of 10 shows
    // the state after iterations 1, 11 and 21.
    if (display && i % displayEvery == 0) ShowDebug();
    ++i;
    if (limited && maxIterations < i) break;
  }
  // After a stop by the limit, fronts still waiting to grow are left out; only those finished by
  // then count.
  return CollectResult();
}

void CHandleCutter::ShowDebug() {
  CTessora* lib = FindLibrary(*Island);
  if (lib == nullptr || DebugMesh.IsEmpty()) return;
  CMultiMeshUV& mesh = MeshOf(DebugMesh);

  std::vector<int> edgeColors(2 * static_cast<std::size_t>(mesh.GetEdgesNB()),
                              static_cast<int>(kEdgeColorBase));
  const auto frontCount = static_cast<float>(Fronts.size());
  for (std::size_t k = 0; k < Fronts.size(); ++k) {
    // Spreads the fronts over a colour ramp by their index. With two fronts, c is 0 for the first,
    // giving 0xFF00FFFF, and 127.5 for the second, giving 0xFF7F7FFF after both parts are
    // truncated.
    const float c = static_cast<float>(k) / frontCount * 255.0f;
    const std::uint32_t color = kFrontColorBase + static_cast<std::uint32_t>(c) * 0x10000u +
                                static_cast<std::uint32_t>(255.0f - c) * 0x100u;
    for (const std::uint32_t e : Fronts[k].EdgeIDs) {
      if (2 * static_cast<std::size_t>(e) + 1 >= edgeColors.size()) continue;
      // The colour list has two entries per edge, both set alike.
      edgeColors[2 * static_cast<std::size_t>(e)] = static_cast<int>(color);
      edgeColors[2 * static_cast<std::size_t>(e) + 1] = static_cast<int>(color);
    }
  }

  std::vector<int> triColors(mesh.GetTrisNB(), 0);
  for (std::uint32_t p = 0; p < Island->GetPolysNB(); ++p) {
    const std::uint32_t color = VisitedPolys[p] ? kVisitedTriColor : kFreeTriColor;
    const CMVector<4, std::uint32_t> tris = Island->GetPoly(p).GetTriIDs();
    for (std::uint32_t k = 0; k < tris.size(); ++k) {
      if (tris[k] < triColors.size()) triColors[tris[k]] = static_cast<int>(color);
    }
  }

  DebugMesh->Add("EdgeColors", NewVal(edgeColors));
  DebugMesh->Add("TriColors", NewVal(triColors));
  lib->SendLiveData("MeshDebug", DebugMesh);
}

}  // namespace NTZR::CAutoTools
