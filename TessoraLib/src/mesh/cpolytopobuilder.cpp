#include "mesh/cpolytopobuilder.h"

#include <algorithm>
#include <unordered_set>

namespace NTZR {

namespace {

// Positions a and b are next to each other on a ring of m corners.
bool AreRingNeighbours(std::uint32_t a, std::uint32_t b, std::uint32_t m) {
  return a + 1 == b || b + 1 == a || (a == 0 && b + 1 == m) || (b == 0 && a + 1 == m);
}

}  // namespace

void CPolyTopoBuilder::Init(std::uint32_t vertexCount,
                            const std::vector<CMVector<4, std::uint32_t>>& polygons,
                            CProgress& progress) {
  m_verts.clear();
  m_verts.resize(vertexCount);
  for (std::uint32_t i = 0; i < vertexCount; ++i) m_verts[i].id = i;
  m_edges.clear();
  m_edgeTable.clear();
  m_hubOrders.clear();
  m_detachedFrom.clear();
  m_candidateBy.clear();
  // Polygon ids must stay the positions in this list, also on a second Init.
  m_polys.clear();
  m_cornerOfVert.clear();
  m_examinedBy.clear();
  m_polys.reserve(polygons.size());
  m_edges.reserve(polygons.size() * 2);

  const double count = static_cast<double>(polygons.size());
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    progress.SetValue(static_cast<double>(i) / count);
    AddPoly(polygons[i]);
  }
}

std::uint32_t CPolyTopoBuilder::AddPoly(const CMVector<4, std::uint32_t>& vertIDs) {
  const std::uint32_t id = static_cast<std::uint32_t>(m_polys.size());
  if (!m_hubOrders.empty()) m_hubOrders.clear();
  SPoly& poly = m_polys.emplace_back();
  poly.id = id;
  poly.vertIDs = vertIDs;

  const std::uint32_t n = vertIDs.size();
  const std::uint32_t vertexCount = static_cast<std::uint32_t>(m_verts.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    if (vertIDs[i] >= vertexCount) {
      poly.refused = 1;
      return id;
    }
  }
  if (n > 1) {
    // Sorting a copy keeps the repeat test linear-logarithmic on huge n-gons.
    std::vector<std::uint32_t> sorted(n);
    for (std::uint32_t i = 0; i < n; ++i) sorted[i] = vertIDs[i];
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      poly.refused = 1;
      return id;
    }
  }

  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t a = vertIDs[i];
    const std::uint32_t b = vertIDs[i + 1 < n ? i + 1 : 0];
    std::uint32_t e = FindEdgeTo(a, b);
    if (e == kNoID) {
      e = static_cast<std::uint32_t>(m_edges.size());
      SEdge& edge = m_edges.emplace_back();
      edge.id = e;
      edge.vertA = a;
      edge.vertB = b;
      InsertEdgeInTable(e);
      m_verts[a].edgeIDs.Append(e);
      m_verts[b].edgeIDs.Append(e);
    }
    m_edges[e].polyIDs.Append(id);
  }
  return id;
}

std::uint64_t CPolyTopoBuilder::HashPair(std::uint32_t a, std::uint32_t b) {
  // The pair, ends sorted, through a 64-bit multiplicative mix.
  const std::uint64_t key = (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
  std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

void CPolyTopoBuilder::GrowEdgeTable(std::size_t minimumSlots) {
  std::size_t slots = 16;
  while (slots < minimumSlots) slots *= 2;
  if (slots <= m_edgeTable.size()) return;
  m_edgeTable.assign(slots, kNoID);
  for (std::uint32_t e = 0; e < m_edges.size(); ++e) InsertEdgeInTable(e);
}

void CPolyTopoBuilder::InsertEdgeInTable(std::uint32_t e) {
  if (2 * (static_cast<std::size_t>(e) + 1) > m_edgeTable.size()) {
    // Rebuilding inserts every edge made so far, this one included.
    GrowEdgeTable(4 * (static_cast<std::size_t>(e) + 1));
    return;
  }
  const std::size_t mask = m_edgeTable.size() - 1;
  std::size_t slot = HashPair(m_edges[e].vertA, m_edges[e].vertB) & mask;
  while (m_edgeTable[slot] != kNoID) slot = (slot + 1) & mask;
  m_edgeTable[slot] = e;
}

std::uint32_t CPolyTopoBuilder::FindEdgeTo(std::uint32_t v, std::uint32_t other) const {
  if (m_edgeTable.empty()) return kNoID;
  const std::size_t mask = m_edgeTable.size() - 1;
  for (std::size_t slot = HashPair(v, other) & mask; m_edgeTable[slot] != kNoID;
       slot = (slot + 1) & mask) {
    const SEdge& edge = m_edges[m_edgeTable[slot]];
    if ((edge.vertA == v && edge.vertB == other) || (edge.vertA == other && edge.vertB == v)) {
      return edge.id;
    }
  }
  return kNoID;
}

void CPolyTopoBuilder::CollectPolysAroundVert(std::uint32_t v,
                                              std::vector<std::uint32_t>& out) const {
  out.clear();
  // A short list is searched; a vertex with a large fan gets a set.
  constexpr std::size_t kLinearLimit = 32;
  std::unordered_set<std::uint32_t> seen;
  const CMVector<4, std::uint32_t>& edges = m_verts[v].edgeIDs;
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    const CMVector<2, std::uint32_t>& polys = m_edges[edges[i]].polyIDs;
    for (std::uint32_t k = 0; k < polys.size(); ++k) {
      const std::uint32_t q = polys[k];
      bool known;
      if (out.size() < kLinearLimit) {
        known = std::find(out.begin(), out.end(), q) != out.end();
      } else {
        if (seen.empty()) seen.insert(out.begin(), out.end());
        known = !seen.insert(q).second;
      }
      if (!known) out.push_back(q);
    }
  }
}

std::uint32_t CPolyTopoBuilder::CountRuns(const std::vector<SSharedCorner>& shared,
                                          std::uint32_t cornerCount, std::uint32_t neighbourCount,
                                          std::vector<std::uint32_t>& labels) {
  const std::size_t r = shared.size();
  labels.resize(r);
  std::uint32_t runs = 0;
  for (std::size_t i = 0; i < r; ++i) {
    // A run goes on only from the corner just before, when both sit side by
    // side in the neighbour.
    const bool continues =
        i > 0 && shared[i - 1].corner + 1 == shared[i].corner &&
        AreRingNeighbours(shared[i - 1].position, shared[i].position, neighbourCount);
    labels[i] = continues ? labels[i - 1] : runs++;
  }
  if (r > 0 && shared[0].corner == 0 && shared[r - 1].corner + 1 == cornerCount &&
      AreRingNeighbours(shared[0].position, shared[r - 1].position, neighbourCount)) {
    // The run through the last corner closes onto the run through corner 0;
    // a single run closing onto itself is the whole ring.
    if (runs == 1) return 0;
    const std::uint32_t last = runs - 1;
    for (std::size_t i = r; i > 0 && labels[i - 1] == last; --i) labels[i - 1] = 0;
    --runs;
  }
  return runs;
}

std::uint32_t CPolyTopoBuilder::CountSharedRuns(std::uint32_t p, std::uint32_t s,
                                                std::vector<std::uint32_t>& labels) {
  const CMVector<4, std::uint32_t>& pIDs = m_polys[p].vertIDs;
  const CMVector<4, std::uint32_t>& sIDs = m_polys[s].vertIDs;
  if (m_cornerOfVert.size() < m_verts.size()) m_cornerOfVert.resize(m_verts.size(), kNoID);
  const std::size_t vertexCount = m_verts.size();

  // Positions in s by vertex (the first, should s repeat a vertex); a refused
  // polygon may name vertices that do not exist, which are never shared.
  for (std::uint32_t pos = 0; pos < sIDs.size(); ++pos) {
    const std::uint32_t v = sIDs[pos];
    if (v < vertexCount && m_cornerOfVert[v] == kNoID) m_cornerOfVert[v] = pos;
  }
  m_shared.clear();
  for (std::uint32_t corner = 0; corner < pIDs.size(); ++corner) {
    const std::uint32_t v = pIDs[corner];
    if (v < vertexCount && m_cornerOfVert[v] != kNoID) {
      m_shared.push_back({corner, m_cornerOfVert[v]});
    }
  }
  for (std::uint32_t pos = 0; pos < sIDs.size(); ++pos) {
    if (sIDs[pos] < vertexCount) m_cornerOfVert[sIDs[pos]] = kNoID;
  }

  const std::uint32_t runs = CountRuns(m_shared, pIDs.size(), sIDs.size(), m_sharedLabels);
  labels.assign(pIDs.size(), kNoID);
  for (std::size_t i = 0; i < m_shared.size(); ++i) {
    labels[m_shared[i].corner] = m_sharedLabels[i];
  }
  return runs;
}

void CPolyTopoBuilder::MarkCorners(std::uint32_t p) {
  if (m_cornerOfVert.size() < m_verts.size()) m_cornerOfVert.resize(m_verts.size(), kNoID);
  const CMVector<4, std::uint32_t>& ids = m_polys[p].vertIDs;
  for (std::uint32_t corner = 0; corner < ids.size(); ++corner)
    m_cornerOfVert[ids[corner]] = corner;
}

void CPolyTopoBuilder::UnmarkCorners(std::uint32_t p) {
  const CMVector<4, std::uint32_t>& ids = m_polys[p].vertIDs;
  for (std::uint32_t corner = 0; corner < ids.size(); ++corner) m_cornerOfVert[ids[corner]] = kNoID;
}

void CPolyTopoBuilder::CollectSharedCorners(std::uint32_t s) {
  // Walking the neighbour against the marked polygon costs the neighbour's
  // size only, so a huge n-gon with many small neighbours stays linear.
  const CMVector<4, std::uint32_t>& ids = m_polys[s].vertIDs;
  m_shared.clear();
  for (std::uint32_t pos = 0; pos < ids.size(); ++pos) {
    const std::uint32_t v = ids[pos];
    if (v < m_cornerOfVert.size() && m_cornerOfVert[v] != kNoID) {
      m_shared.push_back({m_cornerOfVert[v], pos});
    }
  }
  std::sort(m_shared.begin(), m_shared.end(),
            [](const SSharedCorner& a, const SSharedCorner& b) { return a.corner < b.corner; });
}

bool CPolyTopoBuilder::EndsSearch(std::uint32_t q, std::uint32_t cornerCount) {
  CollectSharedCorners(q);
  return CountRuns(m_shared, cornerCount, m_polys[q].vertIDs.size(), m_sharedLabels) != 1;
}

const std::vector<std::pair<std::uint32_t, std::uint32_t>>& CPolyTopoBuilder::HubOrder(
    std::uint32_t v) {
  auto [it, made] = m_hubOrders.try_emplace(v);
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& order = it->second;
  if (!made) return order;
  std::uint32_t place = 0;
  const CMVector<4, std::uint32_t>& edges = m_verts[v].edgeIDs;
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    const CMVector<2, std::uint32_t>& polys = m_edges[edges[i]].polyIDs;
    for (std::uint32_t k = 0; k < polys.size(); ++k) order.emplace_back(polys[k], place++);
  }
  // Sorting by polygon, then place, puts each polygon's first place first.
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              order.end());
  return order;
}

std::uint32_t CPolyTopoBuilder::FindEndingNeighbourAroundHub(std::uint32_t p, std::uint32_t v,
                                                             std::uint32_t firstLaterCorner) {
  const SPoly& poly = m_polys[p];
  const std::uint32_t cornerCount = poly.vertIDs.size();
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& order = HubOrder(v);
  const auto placeAroundHub = [&order](std::uint32_t q) {
    const auto it = std::lower_bound(order.begin(), order.end(), std::make_pair(q, 0u));
    return it != order.end() && it->first == q ? it->second : kNoID;
  };
  if (m_candidateBy.size() < m_polys.size()) m_candidateBy.resize(m_polys.size(), 0);

  std::uint32_t best = kNoID;
  std::uint32_t bestPlace = kNoID;
  const auto consider = [&](std::uint32_t q) {
    // Neighbours seen at the corners before the hub did not end the search.
    if (q == p || m_examinedBy[q] == m_searchStamp || m_candidateBy[q] == m_searchStamp) return;
    m_candidateBy[q] = m_searchStamp;
    const std::uint32_t place = placeAroundHub(q);
    if (place == kNoID || place >= bestPlace) return;
    if (EndsSearch(q, cornerCount)) {
      best = q;
      bestPlace = place;
    }
  };
  // A neighbour around v that still has v and no other corner of p shares
  // one run and never ends the search. The others share another corner of
  // p, and so sit around a later corner (those around earlier ones were
  // examined), or lost v to a copy.
  for (std::uint32_t c = firstLaterCorner; c < cornerCount; ++c) {
    if (poly.vertIDs[c] == v) continue;
    const CMVector<4, std::uint32_t>& edges = m_verts[poly.vertIDs[c]].edgeIDs;
    for (std::uint32_t i = 0; i < edges.size(); ++i) {
      const CMVector<2, std::uint32_t>& polys = m_edges[edges[i]].polyIDs;
      for (std::uint32_t k = 0; k < polys.size(); ++k) consider(polys[k]);
    }
  }
  const auto detached = m_detachedFrom.find(v);
  if (detached != m_detachedFrom.end()) {
    for (std::uint32_t q : detached->second) consider(q);
  }
  return best;
}

bool CPolyTopoBuilder::FindCornersToDetach(std::uint32_t p, std::vector<std::uint32_t>& corners) {
  corners.clear();
  const SPoly& poly = m_polys[p];
  // A refused polygon has no edges, hence no neighbours.
  if (poly.refused) return true;
  if (m_examinedBy.size() < m_polys.size()) m_examinedBy.resize(m_polys.size(), 0);
  if (++m_searchStamp == 0) {
    std::fill(m_examinedBy.begin(), m_examinedBy.end(), 0);
    std::fill(m_candidateBy.begin(), m_candidateBy.end(), 0);
    m_searchStamp = 1;
  }

  MarkCorners(p);
  const std::uint32_t cornerCount = poly.vertIDs.size();
  // The corner with the most edges, when that is a hub. (With fewer than
  // three corners one shared corner can close a ring, so those walk all.)
  std::uint32_t hub = kNoID;
  std::uint32_t hubEdges = m_hubValence;
  for (std::uint32_t c = 0; c < cornerCount && cornerCount >= 3; ++c) {
    const std::uint32_t edges = m_verts[poly.vertIDs[c]].edgeIDs.size();
    if (edges > hubEdges) {
      hub = c;
      hubEdges = edges;
    }
  }

  std::uint32_t ending = kNoID;
  for (std::uint32_t c = 0; c < cornerCount && ending == kNoID; ++c) {
    if (c == hub) {
      ending = FindEndingNeighbourAroundHub(p, poly.vertIDs[c], c + 1);
      if (ending != kNoID) EndsSearch(ending, cornerCount);
      continue;
    }
    const CMVector<4, std::uint32_t>& edges = m_verts[poly.vertIDs[c]].edgeIDs;
    for (std::uint32_t i = 0; i < edges.size() && ending == kNoID; ++i) {
      const CMVector<2, std::uint32_t>& polys = m_edges[edges[i]].polyIDs;
      for (std::uint32_t k = 0; k < polys.size() && ending == kNoID; ++k) {
        const std::uint32_t q = polys[k];
        // Nothing changes while p is examined, so a neighbour met again at a
        // later corner would count the same.
        if (q == p || m_examinedBy[q] == m_searchStamp) continue;
        m_examinedBy[q] = m_searchStamp;
        if (EndsSearch(q, cornerCount)) ending = q;
      }
    }
  }
  // m_shared holds the corners shared with the neighbour that ended it.
  if (ending != kNoID) {
    for (const SSharedCorner& shared : m_shared) corners.push_back(shared.corner);
  }
  UnmarkCorners(p);
  return ending == kNoID;
}

void CPolyTopoBuilder::DetachCorners(std::uint32_t p) {
  std::vector<std::uint32_t>& corners = m_detached;
  if (FindCornersToDetach(p, corners)) return;
  for (std::uint32_t c : corners) {
    const std::uint32_t v = m_polys[p].vertIDs[c];
    m_detachedFrom[v].push_back(p);
    const std::uint32_t copy = AddVertCopy(v);
    m_polys[p].vertIDs[c] = copy;
  }
}

std::uint32_t CPolyTopoBuilder::AddVertCopy(std::uint32_t v) {
  const std::uint32_t id = static_cast<std::uint32_t>(m_verts.size());
  SVertex& vertex = m_verts.emplace_back();
  vertex.id = id;
  vertex.sourceVertID = v;
  return id;
}

void CPolyTopoBuilder::DetachNonContinuousBorders() {
  for (std::uint32_t p = 0; p < m_polys.size(); ++p) {
    if (!m_polys[p].refused) DetachCorners(p);
  }
}

}  // namespace NTZR
