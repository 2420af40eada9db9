#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/cmvector.h"
#include "mesh/elementid.h"
#include "value/cprogress.h"

namespace NTZR {

// Adjacency of an indexed polygon soup, made before the mesh records are built
// from it: which polygons use which vertices and edges. Its job is to find
// polygons that touch a neighbour along a border in pieces (two polygons that
// meet at two separate places, or two polygons on the same ring of vertices)
// and to give the corners that such a polygon shares with that neighbour
// fresh copies of their vertices, so that the mesh built afterwards has no
// pinched polygon pairs.
//
// Use: Init, then DetachNonContinuousBorders; then read GetPolys (refused flag
// and corner ids) and the vertex records whose source id is set (the copies,
// after the input vertices, in creation order).
//
// Ids are positions in the arrays; kNoID means none. A polygon is refused
// when it names a vertex that does not exist or repeats one; it keeps its
// place (so polygon ids equal input positions) but adds no edges. Detaching
// changes only the corner ids of the polygon detached: the edge and polygon
// lists keep the input's adjacency, so polygons handled later still meet
// their neighbours as the input had them.
//
// One builder per build, used on one thread.
class CPolyTopoBuilder {
 public:
  struct SVertex {
    std::uint32_t id = kNoID;
    // kNoID for an input vertex, else the vertex this record copies.
    std::uint32_t sourceVertID = kNoID;
    CMVector<4, std::uint32_t> edgeIDs;
  };
  struct SEdge {
    std::uint32_t id = kNoID;
    // More than two when the input is not manifold; a polygon appears twice
    // on an edge that it runs along twice (a two-corner polygon).
    CMVector<2, std::uint32_t> polyIDs;
    // The two ends as the first polygon using the edge met them.
    std::uint32_t vertA = kNoID;
    std::uint32_t vertB = kNoID;
  };
  struct SPoly {
    std::uint32_t id = kNoID;
    std::uint8_t refused = 0;
    CMVector<4, std::uint32_t> vertIDs;
  };

  // Makes vertices 0 to vertexCount - 1 (no edges, not copies), drops every
  // edge and polygon, then adds the polygons in list order; before polygon i
  // the progress value becomes i / polygons.size().
  void Init(std::uint32_t vertexCount, const std::vector<CMVector<4, std::uint32_t>>& polygons,
            CProgress& progress);

  // Appends one polygon: refused (flag set, ids kept, no edges) when an id is
  // not below the vertex count or occurs twice; otherwise accepted, and each
  // side, corner i to corner i + 1 cyclically, is added to the edge joining
  // the two vertices (made, oriented as met here, when missing). Returns the
  // polygon's id.
  std::uint32_t AddPoly(const CMVector<4, std::uint32_t>& vertIDs);

  // The edge joining v and other (the builder makes one per vertex pair), or
  // kNoID. Found by hashing the pair, not by scanning v's edges, so that a
  // vertex of huge valence costs no more than any other. v must be a vertex id.
  std::uint32_t FindEdgeTo(std::uint32_t v, std::uint32_t other) const;

  // Replaces out by the distinct polygons on vertex v's edges, in edge order
  // and then in each edge's polygon order.
  void CollectPolysAroundVert(std::uint32_t v, std::vector<std::uint32_t>& out) const;

  // The number of separate runs of polygon p's corners whose vertices polygon
  // s also has, where a run is a sequence of consecutive corners of p that sit
  // on neighbouring corners of s (the run through p's last corner joins the run
  // through its first when they are neighbours in s). 0 when no corner is
  // shared and also when all of p's corners are shared as one closed ring;
  // 1 for one continuous border; 2 or more for a border in pieces.
  // labels: one entry per corner of p, its run number from 0, or kNoID for a
  // corner that s does not share.
  std::uint32_t CountSharedRuns(std::uint32_t p, std::uint32_t s,
                                std::vector<std::uint32_t>& labels);

  // Looks, corner by corner, at the polygons around each corner's vertex (p
  // itself excluded) and stops at the first whose shared-run count is not 1:
  // corners then holds every corner of p shared with it (in corner order) and
  // the result is false. True, with corners empty, when no neighbour stops the
  // search. Note that a neighbour sharing no corner any more (its corners were
  // detached before) also stops the search, with nothing to detach.
  bool FindCornersToDetach(std::uint32_t p, std::vector<std::uint32_t>& corners);

  // The search walks every polygon around every corner, which is quadratic
  // around a vertex of huge valence (a fan of a million triangles). Around
  // the corner of p with the most edges, when it has more than this many,
  // only the polygons that can end the search are looked at: those sharing
  // another corner of p, and those detached from that vertex before. The
  // outcome is the same; tests lower the limit to compare both paths.
  static constexpr std::uint32_t kDefaultHubValence = 64;
  void SetHubValence(std::uint32_t edges) { m_hubValence = edges; }

  // Gives each corner of p that FindCornersToDetach lists a new copy of its
  // vertex (AddVertCopy) and puts the copy's id in that corner.
  void DetachCorners(std::uint32_t p);

  // Appends a vertex record copying v (source id v, no edges); returns its id.
  std::uint32_t AddVertCopy(std::uint32_t v);

  // DetachCorners on every polygon that was not refused, in id order.
  void DetachNonContinuousBorders();

  const std::vector<SVertex>& GetVerts() const { return m_verts; }
  const std::vector<SEdge>& GetEdges() const { return m_edges; }
  const std::vector<SPoly>& GetPolys() const { return m_polys; }

 private:
  // A corner of the polygon being examined that the neighbour shares.
  struct SSharedCorner {
    std::uint32_t corner;    // in the polygon examined
    std::uint32_t position;  // in the neighbour
  };

  // Run count of the shared corners (sorted by corner) of a polygon of
  // cornerCount corners against a neighbour of neighbourCount corners; fills
  // labels (parallel to shared) with each corner's run number.
  static std::uint32_t CountRuns(const std::vector<SSharedCorner>& shared,
                                 std::uint32_t cornerCount, std::uint32_t neighbourCount,
                                 std::vector<std::uint32_t>& labels);
  // Fills m_shared with the corners of the marked polygon that s has, sorted
  // by corner. m_cornerOfVert must hold the corner index of every vertex of
  // that polygon and kNoID elsewhere.
  void CollectSharedCorners(std::uint32_t s);
  // The edge table: open addressing with linear probing over edge ids, keyed
  // by the unordered pair of the edge's ends. 4 bytes a slot, at most half
  // full.
  static std::uint64_t HashPair(std::uint32_t a, std::uint32_t b);
  void InsertEdgeInTable(std::uint32_t e);
  void GrowEdgeTable(std::size_t minimumSlots);
  // Whether neighbour q ends the search of the marked polygon p (of
  // cornerCount corners); fills m_shared.
  bool EndsSearch(std::uint32_t q, std::uint32_t cornerCount);
  // The search around hub vertex v of the marked polygon p, after the
  // corners before it found nothing: the neighbour met first around v that
  // ends the search, or kNoID. laterCorners are p's corners after the hub.
  std::uint32_t FindEndingNeighbourAroundHub(std::uint32_t p, std::uint32_t v,
                                             std::uint32_t firstLaterCorner);
  // Polygon -> its first place in the walk around v, sorted by polygon.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& HubOrder(std::uint32_t v);
  void MarkCorners(std::uint32_t p);
  void UnmarkCorners(std::uint32_t p);

  std::vector<SEdge> m_edges;
  std::vector<SVertex> m_verts;
  std::vector<SPoly> m_polys;
  std::vector<std::uint32_t> m_edgeTable;

  // Scratch of the border search, kept between polygons so that the search
  // allocates nothing per polygon: corner of the examined polygon by vertex
  // id; the stamp of the last search that examined each neighbour; shared
  // corners; the corners to detach.
  std::vector<std::uint32_t> m_cornerOfVert;
  std::vector<std::uint32_t> m_examinedBy;
  std::uint32_t m_searchStamp = 0;
  std::vector<std::uint32_t> m_detached;
  std::vector<SSharedCorner> m_shared;
  std::vector<std::uint32_t> m_sharedLabels;
  std::vector<std::uint32_t> m_around;

  std::uint32_t m_hubValence = kDefaultHubValence;
  // Per hub vertex met so far, its walk order (HubOrder); valid while the
  // adjacency does not change.
  std::unordered_map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>>
      m_hubOrders;
  // Per input vertex, the polygons that got a copy in its place.
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> m_detachedFrom;
  std::vector<std::uint32_t> m_candidateBy;
};

}  // namespace NTZR
