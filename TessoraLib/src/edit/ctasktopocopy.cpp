/*
 * Finds islands connected in the same way as the source islands, then copies UVs, copies the edge
 * selection or selects the matches, depending on Mode. A source's neighbour rings become a
 * recorded depth-first walk whose steps are relative to the vertex they came from; replaying it on
 * a candidate gives a vertex map, which is then checked edge by edge. Do first buckets the
 * candidates by a cheap key, so replays stay within one bucket, and it reuses earlier outcomes
 * through classes of matched islands and a set of failed pairs. Its result groups the islands by
 * the similarities found.
 */
#include "edit/ctasktopocopy.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/ctessora.h"
#include "engine/editingparams.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "mesh/elementid.h"
#include "value/cex.h"
#include "value/primtypes.h"

namespace NTZR {

namespace {

constexpr char kParams[] = "Params";
constexpr char kAreaThreshold[] = "AreaThreshold";

// Position of neighbour w in v's ring; the degree when it is not there.
std::uint32_t RingIndexOf(const STopoRings& rings, std::uint32_t v, std::uint32_t w) {
  const std::uint32_t degree = rings.GetDegree(v);
  for (std::uint32_t i = 0; i < degree; ++i) {
    if (rings.GetNeighbour(v, i) == w) return i;
  }
  return degree;
}

// What a match preserves, cheap to compare: vertex, counting-edge, triangle
// and border-vertex counts, then how many vertices have each pair (steps to
// the border, degree). Steps to the border tell apart islands of one degree
// histogram whose odd vertices sit at other depths.
std::vector<std::uint32_t> MakeBucketKey(const CSubMesh& island, const STopoRings& rings) {
  const std::uint32_t verts = rings.GetVertsNB();
  constexpr std::uint32_t kUnreached = 0xFFFFFFFFu;
  std::vector<std::uint32_t> depth(verts, kUnreached);
  std::vector<std::uint32_t> queue;
  queue.reserve(verts);
  for (std::uint32_t v = 0; v < verts; ++v) {
    if (rings.Border[v]) {
      depth[v] = 0;
      queue.push_back(v);
    }
  }
  // Breadth-first from all border vertices at once, so the first depth a vertex gets is its
  // smallest. In an island with no border the queue is empty and every depth stays kUnreached,
  // which leaves the degrees alone to tell such islands apart.
  for (std::size_t k = 0; k < queue.size(); ++k) {
    const std::uint32_t v = queue[k];
    for (std::uint32_t i = 0; i < rings.GetDegree(v); ++i) {
      const std::uint32_t w = rings.GetNeighbour(v, i);
      if (depth[w] != kUnreached) continue;
      depth[w] = depth[v] + 1;
      queue.push_back(w);
    }
  }
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> histogram;
  for (std::uint32_t v = 0; v < verts; ++v) ++histogram[{depth[v], rings.GetDegree(v)}];
  // Each counting edge stands in the rings of both its ends, hence the halving.
  std::vector<std::uint32_t> key = {verts, static_cast<std::uint32_t>(rings.Neighbours.size() / 2),
                                    island.GetTrisNB(), static_cast<std::uint32_t>(queue.size())};
  // The map iterates in sorted order, so equal histograms always flatten to equal keys, whatever
  // the vertex numbering. A lone triangle with all three vertices on the border gives 3, 3, 1, 3
  // and then 0, 2, 3: three vertices at depth 0 with degree 2.
  for (const auto& [pair, count] : histogram)
    key.insert(key.end(), {pair.first, pair.second, count});
  return key;
}

// Classes of islands proven alike by a match: a match is a topology
// isomorphism, so two islands matched to a third match each other.
class CProvenClasses {
 public:
  explicit CProvenClasses(std::uint32_t count) : m_parent(count) {
    std::iota(m_parent.begin(), m_parent.end(), 0u);
  }
  std::uint32_t Find(std::uint32_t i) {
    while (m_parent[i] != i) {
      // Halves the path while climbing, so later lookups in the same class are shorter. This
      // changes parents but never the representative.
      m_parent[i] = m_parent[m_parent[i]];
      i = m_parent[i];
    }
    return i;
  }
  // The representative of b's class becomes that of the merged class; a's old representative stops
  // being one, which is why callers must call Find again after a merge.
  void Unite(std::uint32_t a, std::uint32_t b) { m_parent[Find(a)] = Find(b); }

 private:
  std::vector<std::uint32_t> m_parent;
};

}  // namespace

// ---- Rings and signatures --------------------------------------------------------

void STopoRings::Build(const CSubMesh& island) {
  // Straight through the document's records and id tables: this runs over
  // every vertex of every candidate island.
  const CMultiMeshUV& mesh = island.GetMultiMesh();
  // Edges name their ends by mesh-wide id, while the rings hold island sub-ids; this table
  // translates.
  const std::vector<SDoubleSubID>& subIDs = mesh.GetVertGlobIDToDoubleSubID();
  const std::uint32_t verts = island.GetVertsNB();
  Neighbours.clear();
  // Six is about the average degree in a large triangle mesh. It only sizes the reservation; other
  // degrees still work.
  Neighbours.reserve(6 * static_cast<std::size_t>(verts));
  // Start ends up with one entry more than there are vertices: the neighbours of v occupy
  // Neighbours from Start[v] up to, but not including, Start[v + 1].
  Start.assign(1, 0);
  Start.reserve(verts + 1);
  Border.assign(verts, false);
  GlobalIDs.assign(verts, 0);
  for (std::uint32_t v = 0; v < verts; ++v) {
    const CVertexUV& vertex = island.GetVert(v);
    const std::uint32_t id = vertex.GetID();
    GlobalIDs[v] = id;
    Border[v] = !vertex.IsInterior();
    // Neighbours keep the order of the vertex's own edge list. The offsets of a signature are
    // positions in this order, so sorting or regrouping it would break matching.
    for (std::uint32_t i = 0; i < vertex.GetEdgesNB(); ++i) {
      const CEdgeUV& edge = mesh.GetEdge(vertex.GetEdgeID(i));
      // Edges flagged as polygon interior stay out of the rings, so degrees, offsets and the final
      // edge check all ignore them.
      if (edge.HasProperty(CEdgeUV::PROPERTY_POLY_INTERIOR)) continue;
      const std::uint32_t other = edge.GetVertID(0) == id ? edge.GetVertID(1) : edge.GetVertID(0);
      Neighbours.push_back(static_cast<std::uint32_t>(subIDs[other].SubID));
    }
    Start.push_back(static_cast<std::uint32_t>(Neighbours.size()));
  }
}

void STopoSignature::Build(const CSubMesh& island) {
  STopoRings rings;
  rings.Build(island);
  Build(island, rings);
}

void STopoSignature::Build(const CSubMesh& island, const STopoRings& rings) {
  m_rings = rings;
  Island = island.GetIslandID();
  Visits.clear();
  m_subIDs.clear();
  m_degrees.clear();
  const std::uint32_t verts = rings.GetVertsNB();
  m_visitOf.assign(verts, 0);
  if (verts == 0) return;

  // An open island starts its walk at its first border vertex, so Matches need only try the
  // candidate's border vertices, and those without rotation. This relies on the rings of
  // corresponding border vertices beginning at corresponding edges.
  const auto border = std::find(rings.Border.begin(), rings.Border.end(), true);
  m_open = border != rings.Border.end();
  const auto start = m_open ? static_cast<std::uint32_t>(border - rings.Border.begin()) : 0u;

  std::vector<bool> visited(verts, false);
  std::vector<std::pair<std::uint32_t, std::int64_t>> stack = {{start, -1}};
  visited[start] = true;
  while (!stack.empty()) {
    const auto [v, p] = stack.back();
    stack.pop_back();
    visited[v] = true;
    const std::uint32_t degree = rings.GetDegree(v);
    // Offsets count from the parent's position, which makes them independent of where a ring
    // happens to begin. With degree 6, the parent at 4 and a neighbour at 1, the offset is (1 + 6
    // - 4) % 6 = 3. The start has no parent and counts from 0.
    const std::uint32_t reference =
        p < 0 ? 0 : RingIndexOf(rings, v, static_cast<std::uint32_t>(p));
    SVisit visit;
    visit.Vertex = rings.GlobalIDs[v];
    visit.Parent = p < 0 ? -1 : rings.GlobalIDs[static_cast<std::size_t>(p)];
    for (std::uint32_t i = 0; i < degree; ++i) {
      const std::uint32_t f = rings.GetNeighbour(v, i);
      if (visited[f]) continue;
      // Marked when pushed, not when popped, so a vertex enters the stack once and has exactly one
      // parent. The replay in Matches must mark at the same moment, or its visiting order would
      // drift from the recorded one.
      visited[f] = true;
      visit.Offsets.push_back(static_cast<int>((i + degree - reference) % degree));
      stack.emplace_back(f, v);
    }
    // Visits, m_subIDs and m_degrees are parallel arrays in visiting order; m_visitOf is the
    // inverse, from sub-id to position.
    m_visitOf[v] = static_cast<std::uint32_t>(Visits.size());
    Visits.push_back(std::move(visit));
    m_subIDs.push_back(v);
    m_degrees.push_back(degree);
  }
}

bool STopoSignature::Matches(const CSubMesh& candidate, STopoSignature& out) const {
  STopoRings rings;
  rings.Build(candidate);
  return Matches(candidate, rings, out);
}

bool STopoSignature::Matches(const CSubMesh& candidate, const STopoRings& rings,
                             STopoSignature& out) const {
  const std::uint32_t verts = rings.GetVertsNB();
  // A walk that could not reach all vertices has fewer visits than the island has vertices, so the
  // island fails here even against itself.
  if (verts != Visits.size() || verts == 0) return false;

  // A vertex counts as visited when its stamp equals the current generation. Raising the
  // generation resets all marks at once, which spares clearing the array for each start and
  // rotation. Generations begin at 1, so the initial zeros mean unvisited.
  std::vector<std::uint32_t> stamp(verts, 0);
  std::uint32_t generation = 0;
  std::vector<std::pair<std::uint32_t, std::int64_t>> stack;
  std::vector<std::uint32_t> images;
  std::vector<std::int64_t> parents;
  std::vector<std::uint32_t> imageOf(verts, 0);

  // One replay of the walk from start, turned by rotation at the start.
  const auto replay = [&](std::uint32_t start, std::uint32_t rotation) {
    ++generation;
    stack.assign(1, {start, -1});
    stamp[start] = generation;
    images.clear();
    parents.clear();
    while (!stack.empty()) {
      const auto [v, p] = stack.back();
      stack.pop_back();
      stamp[v] = generation;
      const std::size_t index = images.size();
      if (index >= Visits.size()) return false;
      const std::uint32_t degree = rings.GetDegree(v);
      // A vertex of another degree fails the edge check below anyway.
      if (degree != m_degrees[index]) return false;
      const std::uint32_t reference =
          p < 0 ? 0 : RingIndexOf(rings, v, static_cast<std::uint32_t>(p));
      for (const int offset : Visits[index].Offsets) {
        // Turns the recorded offset back into a ring position: with the parent at 4, offset 3 and
        // degree 6, 7 wraps to 1. Rotation applies only to the first vertex, as later ones are
        // oriented by their parent. Both terms stay below the degree there, so one subtraction is
        // enough.
        std::uint32_t at =
            reference + static_cast<std::uint32_t>(offset) + (index == 0 ? rotation : 0u);
        if (at >= degree) at -= degree;
        if (at >= degree) break;
        const std::uint32_t f = rings.GetNeighbour(v, at);
        // A neighbour already reached is skipped rather than failed at once. The walk then ends
        // with fewer images than vertices, and the count at the end rejects it.
        if (stamp[f] == generation) continue;
        stamp[f] = generation;
        stack.emplace_back(f, v);
      }
      images.push_back(v);
      parents.push_back(p);
    }
    return images.size() == verts;
  };

  // The walk only follows a spanning tree: every counting edge of the source
  // must land on one of the candidate's as well.
  const auto edgesAgree = [&] {
    // Translates the two visiting orders into a direct map from source sub-id to candidate sub-id.
    for (std::size_t k = 0; k < images.size(); ++k) imageOf[m_subIDs[k]] = images[k];
    for (std::uint32_t a = 0; a < verts; ++a) {
      const std::uint32_t imageA = imageOf[a];
      // Equal degrees, together with every source neighbour being found in the image's ring, leave
      // no room for an extra edge on the candidate, so checking one direction is enough.
      if (m_rings.GetDegree(a) != rings.GetDegree(imageA)) return false;
      for (std::uint32_t i = 0; i < m_rings.GetDegree(a); ++i) {
        const std::uint32_t imageB = imageOf[m_rings.GetNeighbour(a, i)];
        if (RingIndexOf(rings, imageA, imageB) == rings.GetDegree(imageA)) return false;
      }
    }
    return true;
  };

  const auto tryStart = [&](std::uint32_t start, std::uint32_t rotation) {
    if (!replay(start, rotation) || !edgesAgree()) return false;
    // out is written only on success, and only with what the copy methods read from a matched
    // signature: vertices in visiting order. It gets no offsets, degrees or rings, so it cannot
    // serve as the source of another match.
    out.Island = candidate.GetIslandID();
    out.Visits.assign(verts, SVisit());
    out.m_subIDs = images;
    for (std::size_t k = 0; k < verts; ++k) {
      out.Visits[k].Vertex = rings.GlobalIDs[images[k]];
      out.Visits[k].Parent =
          parents[k] < 0 ? -1 : rings.GlobalIDs[static_cast<std::size_t>(parents[k])];
    }
    return true;
  };

  // Starts whose degree differs from the recorded first vertex are dropped before any replay.
  for (std::uint32_t start = 0; start < verts; ++start) {
    if (rings.GetDegree(start) != m_degrees[0]) continue;
    if (m_open) {
      if (rings.Border[start] && tryStart(start, 0)) return true;
      continue;
    }
    // With no border to fix the orientation, every rotation of every start of fitting degree may
    // be the right one. A closed tetrahedron, four vertices of degree 3, needs up to 12 attempts.
    for (std::uint32_t rotation = 0; rotation < rings.GetDegree(start); ++rotation) {
      if (tryStart(start, rotation)) return true;
    }
  }
  return false;
}

void STopoSignature::CopyUVs(CMultiMeshUV& mesh, const STopoSignature& matched) const {
  const std::size_t count = std::min(Visits.size(), matched.Visits.size());
  // The k-th visits of both signatures are corresponding vertices, so position alone pairs them.
  for (std::size_t k = 0; k < count; ++k) {
    const CVector3 uvw = mesh.GetVert(Visits[k].Vertex).GetUVW();
    mesh.GetVert(matched.Visits[k].Vertex).SetUVW(uvw);
  }
}

void STopoSignature::CopyEdgeSelection(CMultiMeshUV& mesh, const STopoSignature& matched) const {
  // Edges are looked up through visit positions below, so a partial or empty match must be turned
  // away here.
  if (matched.Visits.size() != Visits.size()) return;
  for (std::uint32_t a = 0; a < m_rings.GetVertsNB(); ++a) {
    for (std::uint32_t i = 0; i < m_rings.GetDegree(a); ++i) {
      const std::uint32_t b = m_rings.GetNeighbour(a, i);
      // Each edge is listed at both ends; taking it from the end with the lower sub-id handles it
      // once.
      if (b < a) continue;
      const std::uint32_t edge =
          mesh.GetVert(m_rings.GlobalIDs[a]).FindEdgeTo(m_rings.GlobalIDs[b]);
      if (edge == kNoID || !mesh.GetEdge(edge).HasProperty(CEdgeUV::PROPERTY_SELECTED)) continue;
      const std::uint32_t imageA = matched.Visits[m_visitOf[a]].Vertex;
      const std::uint32_t imageB = matched.Visits[m_visitOf[b]].Vertex;
      const std::uint32_t image = mesh.GetVert(imageA).FindEdgeTo(imageB);
      // Selection is only added: edges already selected on the target stay selected even where the
      // source edge is not.
      if (image != kNoID) mesh.GetEdge(image).SetProperty(CEdgeUV::PROPERTY_SELECTED);
    }
  }
}

// ---- Task ---------------------------------------------------------------------------

CTaskTopoCopy::CTaskTopoCopy(CRef given) : CTask(0, "TopoCopy", true) {
  // Stands in for a null handle, so that the parameters are built the same way in both cases.
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CTaskTopoCopyParams(given ? *given : *empty)), true);
  const CTaskTopoCopyParams& params = GetParams();
  const std::string mode = params.GetStringByPath("Mode");
  if (mode == "CopyCoordinates") {
    m_mode = MODE_COPY_COORDINATES;
  } else if (mode == "SelectSimilarIsland") {
    m_mode = MODE_SELECT_SIMILAR;
  } else if (mode == "EdgeSelection") {
    m_mode = MODE_EDGE_SELECTION;
  } else {
    throw CEx("Unknown TopoCopy Mode");
  }
  if (params.Exists(kAreaThreshold)) {
    const double threshold = params.GetDoubleByPath(kAreaThreshold);
    // Written as a negated comparison so that NaN is refused too; the second test refuses
    // infinity.
    if (!(threshold >= 0.0) || !std::isfinite(threshold)) {
      throw CEx("TopoCopy: AreaThreshold must be a number not below 0: " +
                params.Get(kAreaThreshold)->ToString());
    }
  }
  // Each mode captures only the flags it can change: the island flags of a
  // selection, the edge flags of an edge copy (on a large document the
  // whole capture costs more than the matching).
  if (m_mode == MODE_COPY_COORDINATES) {
    SetUndoFlags(UNDO_UVS);
  } else {
    SetUndoFlags(UNDO_FLAGS | (m_mode == MODE_SELECT_SIMILAR ? UNDO_ISLANDS : UNDO_EDGES));
  }
}

CTaskTopoCopy::CTaskTopoCopy(const CTaskTopoCopy& other) : CTask(other), m_mode(other.m_mode) {}

CTaskTopoCopy::~CTaskTopoCopy() = default;

CVal* CTaskTopoCopy::Clone() const { return new CTaskTopoCopy(*this); }

const CTaskTopoCopyParams& CTaskTopoCopy::GetParams() const {
  return dynamic_cast<const CTaskTopoCopyParams&>(*GetNode(kParams));
}

void CTaskTopoCopy::Do(CTessora& lib) {
  CMultiMeshUV& mesh = lib.GetMesh();
  std::vector<std::uint32_t> listed;
  mesh.GetIslandIDs(listed, m_mode != MODE_EDGE_SELECTION, true, true);
  std::vector<std::uint32_t> sources;
  for (const std::uint32_t i : listed) {
    // In edge mode an island is a source because it holds a selected edge; in the other modes the
    // listing already decides it.
    if (m_mode != MODE_EDGE_SELECTION ||
        mesh.GetIsland(i).CountWithProperty(PRIMTYPE_EDGE, CEdgeUV::PROPERTY_SELECTED) > 0) {
      sources.push_back(i);
    }
  }
  if (sources.empty()) {
    // Nothing captured, so nothing for Undo and Redo to put back: they do
    // nothing rather than fail for want of data.
    SetUndoFlags(0);
    return;
  }

  // The capture has to precede the matching loop, which changes the mesh as soon as a match is
  // found.
  CTask::Do(lib);
  std::vector<std::uint32_t> targets;
  mesh.GetIslandIDs(targets, false, true, true);
  const CTaskTopoCopyParams& params = GetParams();
  const bool sizeTest = params.Exists(kAreaThreshold);
  const double threshold = sizeTest ? params.GetDoubleByPath(kAreaThreshold) : 0.0;

  const std::uint32_t islands = mesh.GetIslandsNB();
  std::vector<std::unique_ptr<STopoRings>> rings(islands);
  // Builds the rings of an island on first use and keeps them, since an island may be both source
  // and target. The bucketing below prepares every target, which is what lets the matching loop
  // dereference rings[target] directly.
  const auto prepare = [&](std::uint32_t i) -> const STopoRings& {
    if (!rings[i]) {
      rings[i] = std::make_unique<STopoRings>();
      rings[i]->Build(static_cast<const CMultiMeshUV&>(mesh).GetIsland(i));
    }
    return *rings[i];
  };
  // Square roots of the 3D areas, read when the size test first needs them.
  std::vector<double> size(islands, -1.0);
  const auto sizeOf = [&](std::uint32_t i) {
    if (size[i] < 0.0) {
      size[i] =
          std::sqrt(static_cast<const CMultiMeshUV&>(mesh).GetIsland(i).GetDoubleByPath("Area3D"));
    }
    return size[i];
  };
  // Alike islands have equal keys, so a source need only be compared with its own bucket. Equal
  // keys do not prove a match.
  std::map<std::vector<std::uint32_t>, std::vector<std::uint32_t>> buckets;
  for (const std::uint32_t t : targets) {
    const CSubMesh& island = static_cast<const CMultiMeshUV&>(mesh).GetIsland(t);
    buckets[MakeBucketKey(island, prepare(t))].push_back(t);
  }

  std::vector<std::vector<std::uint32_t>> similar(islands);
  CProvenClasses proven(islands);
  // Pairs of classes (by their representatives) found not to match. An entry
  // stays true while a class grows, likeness being transitive; one naming an
  // island that is no longer a representative is never looked up again.
  std::unordered_set<std::uint64_t> unlike;
  CProgress& progress = lib.GetState().Progress;
  bool cancelled = false;
  // Edits go straight to the live mesh in source order. When two sources match each other in
  // CopyCoordinates mode, the later one already carries the earlier one's UVs when its own turn
  // comes.
  for (std::size_t s = 0; s < sources.size() && !cancelled; ++s) {
    const std::uint32_t source = sources[s];
    const CSubMesh& sourceIsland = static_cast<const CMultiMeshUV&>(mesh).GetIsland(source);
    const STopoRings& sourceRings = prepare(source);
    const auto bucket = buckets.find(MakeBucketKey(sourceIsland, sourceRings));
    if (bucket != buckets.end()) {
      STopoSignature signature;
      signature.Build(sourceIsland, sourceRings);
      for (const std::uint32_t target : bucket->second) {
        if (target == source) continue;
        if (sizeTest) {
          const double l = sizeOf(source);
          const double u = sizeOf(target);
          // Compares the difference with the mean of the two sizes. At threshold 0.1, areas 100
          // and 121 give sizes 10 and 11, and 2 is not above 2.1, so the pair stays; areas 100 and
          // 144 give 4 against 2.2 and are skipped. A threshold of 2 or more excludes nothing.
          if (2.0 * std::abs(l - u) > (l + u) * threshold) continue;
        }
        STopoSignature matched;
        bool match = false;
        const std::uint32_t sourceClass = proven.Find(source);
        const std::uint32_t targetClass = proven.Find(target);
        // The smaller representative goes in the upper half, so classes 7 and 3 share one key in
        // either order.
        const std::uint64_t pair =
            (static_cast<std::uint64_t>(std::min(sourceClass, targetClass)) << 32) |
            std::max(sourceClass, targetClass);
        if (m_mode == MODE_SELECT_SIMILAR && sourceClass == targetClass) {
          // Selecting needs no vertex map: a proven class is enough.
          match = true;
        } else if (unlike.count(pair) == 0) {
          // The copying modes come here even for islands of one class, because they need the
          // vertex map in matched and not just the knowledge that a match exists.
          match = signature.Matches(static_cast<const CMultiMeshUV&>(mesh).GetIsland(target),
                                    *rings[target], matched);
          if (match) {
            proven.Unite(source, target);
          } else {
            // Matching goes both ways: the reverse pair, and any island
            // proven like either, need not be tried again.
            unlike.insert(pair);
          }
        }
        if (match) {
          // Recorded in both directions so that the grouping below can walk from either island. A
          // pair may be listed twice when both are sources; the walk tolerates that.
          similar[target].push_back(source);
          similar[source].push_back(target);
          if (m_mode == MODE_COPY_COORDINATES) signature.CopyUVs(mesh, matched);
          if (m_mode == MODE_EDGE_SELECTION) signature.CopyEdgeSelection(mesh, matched);
          if (m_mode == MODE_SELECT_SIMILAR) {
            mesh.GetIsland(target).SetProperty(CSubMesh::PROPERTY_SELECTED);
          }
        }
        if (lib.IsCancelled()) {
          cancelled = true;
          break;
        }
      }
    }
    progress.SetValue(static_cast<double>(s + 1) / static_cast<double>(sources.size()));
    if (lib.IsCancelled()) cancelled = true;
  }
  if (cancelled) {
    // A cancelled run reports no similarity, so each island ends up in a group of its own. Islands
    // already changed keep their changes, and the undo capture is still ended below.
    for (std::vector<std::uint32_t>& list : similar) list.clear();
  }

  // Classes: connected groups of the similarity lists, from island 0 on.
  CRef classes = NewValOfType(TYPE_TABLE, FLAG_NONE);
  std::vector<bool> placed(islands, false);
  std::vector<std::uint32_t> stack;
  std::uint32_t groupNumber = 0;
  // Every island lands in exactly one group, alone if nothing resembles it. With six islands and
  // the similar pairs 0-2 and 2-5, Group0 is 0, 2, 5 and islands 1, 3 and 4 form Group1 to Group3.
  // Links chain, so two members may be joined only through a third.
  for (std::uint32_t i = 0; i < islands; ++i) {
    if (placed[i]) continue;
    std::vector<int> group;
    stack.assign(1, i);
    while (!stack.empty()) {
      const std::uint32_t island = stack.back();
      stack.pop_back();
      // An island can be pushed by several neighbours before it is first popped, so it is tested
      // again here.
      if (placed[island]) continue;
      placed[island] = true;
      group.push_back(static_cast<int>(island));
      for (const std::uint32_t other : similar[island]) {
        if (!placed[other]) stack.push_back(other);
      }
    }
    classes->Add("Group" + std::to_string(groupNumber++), NewVal(group));
  }
  CRef result = NewValOfType(TYPE_TABLE, FLAG_NONE);
  result->Add("Similars", classes);
  SetResult(result);
  // Has to follow the last change to the mesh, so that the capture ends on the final state.
  EndUndoCapture(lib);
}

}  // namespace NTZR
