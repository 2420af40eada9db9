#include "select/polyareagrowth.h"

#include <cmath>
#include <cstddef>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/ngeomtools_groups.h"
#include "mesh/ngeomtools_measures.h"
#include "value/cex.h"
#include "value/cval.h"

namespace NTZR::NPolyAreaGrowth {

namespace {

constexpr const char* kSmoothIterations = "PolyArea.SmoothIterations";
constexpr const char* kSmoothMix = "PolyArea.SmoothMix";
constexpr const char* kAbsoluteAngle = "PolyArea.AbsoluteAngle";
constexpr const char* kRelativeAngle = "PolyArea.RelativeAngle";
constexpr const char* kMinHoleSize = "PolyArea.MinHoleSize";

constexpr const char* kCacheTable = "Cache.SmoothedNormals";
constexpr const char* kCacheMix = "Cache.SmoothedNormals.Mix";
constexpr const char* kCacheIterations = "Cache.SmoothedNormals.Iterations";
constexpr const char* kCacheNormals = "Cache.SmoothedNormals.Normals";
constexpr const char* kCacheGeometryStamp = "Cache.SmoothedNormals.GeometryStamp";
constexpr const char* kGeometryMarker = "3DCoords";

// The polygon adjacency that the growth walks, flattened: for polygon sub-id
// p, the slots [Offsets[p], Offsets[p + 1]) hold, side by side in p's edge
// order, the sub-id of the polygon across that side, or -1 where the growth
// may not cross. Reading it is several times faster than walking the records
// (side -> edge -> triangle -> polygon -> sub-id, each a jump in memory),
// which is what keeps a warm run on a million polygons well under 0.1 s.
// GlobIDs holds each polygon's global id, for the same reason. Both depend on
// the topology only, so they are keyed by the mesh's topology stamp.
constexpr const char* kNeighboursTable = "Cache.PolyNeighbours";
constexpr const char* kNeighboursOffsets = "Cache.PolyNeighbours.Offsets";
constexpr const char* kNeighboursIDs = "Cache.PolyNeighbours.IDs";
constexpr const char* kNeighboursGlobIDs = "Cache.PolyNeighbours.GlobIDs";
constexpr const char* kNeighboursTopologyStamp = "Cache.PolyNeighbours.TopologyStamp";
constexpr const char* kTopologyMarker = "PolygonVertIDs";

// Loops over mesh elements go parallel from this many elements on.
constexpr std::int64_t kParallelThreshold = 4096;

double DegreesToRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The stamp of the island's XYZ change marker: it moves on every change of a
// vertex position of the island (0 when the island has no marker).
std::uint32_t GeometryStamp(const CSubMesh& island) {
  const CVal* marker = island.Exists(kGeometryMarker) ? island.GetNode(kGeometryMarker) : nullptr;
  return marker != nullptr ? marker->GetVersion() : 0;
}

// The cache entry at path when it is there with the given type.
const CVal* CacheEntry(const CSubMesh& island, const char* path, std::int32_t type) {
  if (!island.Exists(path)) return nullptr;
  const CVal* node = island.GetNode(path);
  return node->GetType() == type ? node : nullptr;
}

// The cached normals when they were made with exactly these settings from the
// island's present geometry and topology; null otherwise. An entry of another
// type (a hand-edited or foreign cache) counts as a miss, never as an error.
const std::vector<double>* FindCachedNormals(const CSubMesh& island, double mix, int iterations) {
  const CVal* storedMix = CacheEntry(island, kCacheMix, CVal::TYPE_DOUBLE);
  const CVal* storedIterations = CacheEntry(island, kCacheIterations, CVal::TYPE_INT);
  const CVal* storedStamp = CacheEntry(island, kCacheGeometryStamp, CVal::TYPE_INT);
  const CVal* normals = CacheEntry(island, kCacheNormals, CVal::TYPE_DOUBLES);
  if (storedMix == nullptr || storedIterations == nullptr || storedStamp == nullptr ||
      normals == nullptr) {
    return nullptr;
  }
  if (storedMix->GetDouble() != mix || storedIterations->GetInt() != iterations) return nullptr;
  if (static_cast<std::uint32_t>(storedStamp->GetInt()) != GeometryStamp(island)) return nullptr;
  const std::vector<double>& values = normals->GetDoublesConstRef();
  // A topology change renumbers polygons: normals of another count are stale.
  if (values.size() != 3 * static_cast<std::size_t>(island.GetPolysNB())) return nullptr;
  return &values;
}

// The stamp of the document's topology marker, moved by every topology edit
// (0 when the mesh has none).
std::uint32_t TopologyStamp(const CMultiMeshUV& mesh) {
  const CVal* marker = mesh.Exists(kTopologyMarker) ? mesh.GetNode(kTopologyMarker) : nullptr;
  return marker != nullptr ? marker->GetVersion() : 0;
}

struct SNeighbours {
  const std::vector<int>* offsets = nullptr;
  const std::vector<int>* ids = nullptr;
  const std::vector<int>* globIDs = nullptr;
};

// The island's flattened adjacency from the cache when it was made for the
// present topology and fits the island, else built (in parallel: it only
// reads records) and stored anew.
SNeighbours GetPolyNeighbours(CSubMesh& island) {
  const CMultiMeshUV& mesh = island.GetMultiMesh();
  const std::uint32_t topology = TopologyStamp(mesh);
  const std::uint32_t polyCount = island.GetPolysNB();
  const CVal* offsets = CacheEntry(island, kNeighboursOffsets, CVal::TYPE_INTS);
  const CVal* ids = CacheEntry(island, kNeighboursIDs, CVal::TYPE_INTS);
  const CVal* globIDs = CacheEntry(island, kNeighboursGlobIDs, CVal::TYPE_INTS);
  const CVal* stamp = CacheEntry(island, kNeighboursTopologyStamp, CVal::TYPE_INT);
  if (offsets != nullptr && ids != nullptr && globIDs != nullptr && stamp != nullptr &&
      static_cast<std::uint32_t>(stamp->GetInt()) == topology &&
      offsets->GetInts().size() == static_cast<std::size_t>(polyCount) + 1 &&
      globIDs->GetInts().size() == polyCount &&
      ids->GetInts().size() == static_cast<std::size_t>(offsets->GetInts().back())) {
    return {&offsets->GetInts(), &ids->GetInts(), &globIDs->GetInts()};
  }

  std::vector<int> builtOffsets(static_cast<std::size_t>(polyCount) + 1, 0);
  for (std::uint32_t p = 0; p < polyCount; ++p) {
    builtOffsets[p + 1] = builtOffsets[p] + static_cast<int>(island.GetPoly(p).GetEdgesNB());
  }
  std::vector<int> builtIDs(static_cast<std::size_t>(builtOffsets.back()), -1);
  std::vector<int> builtGlobIDs(polyCount, -1);
  const std::vector<SDoubleSubID>& polyPairs = mesh.GetPolyGlobIDToDoubleSubID();
  const std::int32_t islandID = island.GetIslandID();
  const std::int64_t count = polyCount;
#pragma omp parallel for schedule(static) if (count >= kParallelThreshold)
  for (std::int64_t p = 0; p < count; ++p) {
    const CPolyUV& poly = island.GetPoly(static_cast<std::uint32_t>(p));
    const auto base = static_cast<std::size_t>(builtOffsets[static_cast<std::size_t>(p)]);
    builtGlobIDs[static_cast<std::size_t>(p)] = static_cast<int>(poly.GetID());
    for (std::uint32_t i = 0; i < poly.GetEdgesNB(); ++i) {
      if (poly.GetEdge(i).GetTrisNB() < 2) continue;
      const std::uint32_t across = poly.GetNeighbourPolyID(i);
      // Across an edge of more than two triangles the polygon found may lie
      // in another island, whose sub-ids mean nothing here.
      if (across == kNoID || across >= polyPairs.size() || polyPairs[across].IslandID != islandID) {
        continue;
      }
      const std::uint32_t n = island.GetPolySubID(across);
      if (n < polyCount) builtIDs[base + i] = static_cast<int>(n);
    }
  }
  island.Add(kNeighboursTable, NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE));
  island.Add(kNeighboursOffsets, NewValOfType(CVal::TYPE_INTS, CVal::FLAG_NONE));
  island.Add(kNeighboursIDs, NewValOfType(CVal::TYPE_INTS, CVal::FLAG_NONE));
  island.Add(kNeighboursGlobIDs, NewValOfType(CVal::TYPE_INTS, CVal::FLAG_NONE));
  island.Add(kNeighboursTopologyStamp, NewVal<int>(static_cast<int>(topology)));
  std::vector<int>& storedOffsets = island.GetIntsRefByPath(kNeighboursOffsets);
  storedOffsets = std::move(builtOffsets);
  std::vector<int>& storedIDs = island.GetIntsRefByPath(kNeighboursIDs);
  storedIDs = std::move(builtIDs);
  std::vector<int>& storedGlobIDs = island.GetIntsRefByPath(kNeighboursGlobIDs);
  storedGlobIDs = std::move(builtGlobIDs);
  return {&storedOffsets, &storedIDs, &storedGlobIDs};
}

// One bit per polygon: a million polygons take 128 kB, which stays in the
// core's own cache while the growth jumps around the island.
class CBitMarks {
 public:
  explicit CBitMarks(std::uint32_t count) : m_words((count + 63) / 64, 0) {}
  bool Test(std::uint32_t i) const { return (m_words[i >> 6] >> (i & 63)) & 1u; }
  void Set(std::uint32_t i) { m_words[i >> 6] |= std::uint64_t{1} << (i & 63); }

 private:
  std::vector<std::uint64_t> m_words;
};

CVector3 NormalAt(const std::vector<double>& normals, std::uint32_t polySub) {
  const std::size_t base = 3 * static_cast<std::size_t>(polySub);
  return {normals[base], normals[base + 1], normals[base + 2]};
}

// The growth test of IsWithinAreaAngles on the cached normals, with the same
// outcome but mostly without the arc sine: cached normals are unit vectors
// (or zero for a degenerate polygon), so a dot product clearly above or below
// the limit's cosine decides. Only pairs within kMargin of the limit, and
// zero normals (whose angle is 0 to everything), take the exact angle. The
// margin is far above the dot product's rounding and the angle's own error,
// so both ways agree; it saves most of the time of a limited run.
class CAreaAngleTest {
 public:
  CAreaAngleTest(const std::vector<CVector3>& seedNormals, double absoluteAngle,
                 double relativeAngle)
      : m_seeds(seedNormals),
        m_absolute(absoluteAngle),
        m_relative(relativeAngle),
        m_cosAbsolute(std::cos(absoluteAngle)),
        m_cosRelative(std::cos(relativeAngle)) {}

  bool operator()(const CVector3& current, const CVector3& neighbour) const {
    if (!IsUnit(current) || !IsUnit(neighbour)) {
      return IsWithinAreaAngles(current, neighbour, m_seeds, m_absolute, m_relative);
    }
    if (m_absolute != std::numbers::pi) {
      bool nearSeed = false;
      for (const CVector3& s : m_seeds) {
        if (IsUnit(s) ? Below(neighbour, s, m_absolute, m_cosAbsolute, false)
                      : neighbour.Angle(s) < m_absolute) {
          nearSeed = true;
          break;
        }
      }
      if (!nearSeed) return false;
    }
    return Below(neighbour, current, m_relative, m_cosRelative, true);
  }

 private:
  static constexpr double kMargin = 1e-7;

  static bool IsUnit(const CVector3& v) { return std::fabs(v.SquaredLength() - 1.0) < 1e-9; }

  // angle(a, b) < limit (or <= with inclusive), a and b unit vectors.
  static bool Below(const CVector3& a, const CVector3& b, double limit, double cosLimit,
                    bool inclusive) {
    const double d = a.Dot(b);
    if (d > cosLimit + kMargin) return true;
    if (d < cosLimit - kMargin) return false;
    const double angle = a.Angle(b);
    return inclusive ? angle <= limit : angle < limit;
  }

  const std::vector<CVector3>& m_seeds;
  double m_absolute;
  double m_relative;
  double m_cosAbsolute;
  double m_cosRelative;
};

// Grows one island from its seed polygons (sub-ids) and appends the region to
// the candidates.
void GrowIsland(CSubMesh& island, const SPolyAreaParams& params, PRIMTYPES kind,
                const std::vector<std::uint32_t>& seeds, std::vector<std::uint32_t>& candidates) {
  const std::vector<double>& normals =
      GetSmoothedPolyNormals(island, params.SmoothMix, params.SmoothIterations);
  const std::uint32_t polyCount = island.GetPolysNB();

  std::vector<CVector3> seedNormals;
  seedNormals.reserve(seeds.size());
  for (const std::uint32_t s : seeds) seedNormals.push_back(NormalAt(normals, s));

  // With both limits at pi every neighbour passes (an angle never exceeds
  // pi), so the angles need not be computed at all.
  const bool unlimited =
      params.AbsoluteAngle == std::numbers::pi && params.RelativeAngle >= std::numbers::pi;

  // Seeds count as visited from the start: they are on the stack already, so
  // reaching one again from a neighbour would only repeat its work.
  CBitMarks visited(polyCount);
  std::vector<std::uint32_t> stack;
  stack.reserve(seeds.size());
  for (const std::uint32_t s : seeds) {
    if (visited.Test(s)) continue;
    visited.Set(s);
    stack.push_back(s);
  }
  const SNeighbours neighbours = GetPolyNeighbours(island);
  const CAreaAngleTest withinAngles(seedNormals, params.AbsoluteAngle, params.RelativeAngle);
  const std::vector<int>& offsets = *neighbours.offsets;
  const std::vector<int>& ids = *neighbours.ids;
  while (!stack.empty()) {
    const std::uint32_t p = stack.back();
    stack.pop_back();
    const CVector3 current = unlimited ? CVector3() : NormalAt(normals, p);
    for (int slot = offsets[p]; slot < offsets[p + 1]; ++slot) {
      const int across = ids[static_cast<std::size_t>(slot)];
      if (across < 0) continue;
      const auto n = static_cast<std::uint32_t>(across);
      if (n >= polyCount || visited.Test(n)) continue;
      if (!unlimited && !withinAngles(current, NormalAt(normals, n))) continue;
      visited.Set(n);
      stack.push_back(n);
    }
  }

  if (params.MinHoleSize > 0) {
    std::unordered_set<std::uint32_t> outside;
    for (std::uint32_t p = 0; p < polyCount; ++p) {
      if (!visited.Test(p)) outside.insert(island.GetPoly(p).GetID());
    }
    NGeomTools::IdGroups groups;
    NGeomTools::GetPolyGroups(island.GetMultiMesh(), std::move(outside), groups);
    for (const auto& group : groups) {
      if (group.size() >= static_cast<std::size_t>(params.MinHoleSize)) continue;
      for (const std::uint32_t glob : group) visited.Set(island.GetPolySubID(glob));
    }
  }

  const std::vector<int>& globIDs = *neighbours.globIDs;
  if (kind == PRIMTYPE_POLYGON) {
    for (std::uint32_t p = 0; p < polyCount; ++p) {
      if (visited.Test(p)) candidates.push_back(static_cast<std::uint32_t>(globIDs[p]));
    }
    return;
  }
  const CMeshUV& mesh = island.GetMultiMesh();
  for (std::uint32_t p = 0; p < polyCount; ++p) {
    if (!visited.Test(p)) continue;
    const CMVector<4, std::uint32_t> tris =
        mesh.GetPoly(static_cast<std::uint32_t>(globIDs[p])).GetTriIDs();
    for (std::uint32_t k = 0; k < tris.size(); ++k) {
      if (tris[k] != kNoID) candidates.push_back(tris[k]);
    }
  }
}

}  // namespace

SPolyAreaParams ReadPolyAreaParams(const CVal& params) {
  SPolyAreaParams read;
  if (params.Exists(kSmoothIterations)) {
    const double iterations = params.GetDoubleByPath(kSmoothIterations);
    if (!std::isfinite(iterations) || iterations < 0.0 || iterations > kMaxSmoothIterations) {
      std::ostringstream message;
      message << "Error: The parameter '" << kSmoothIterations
              << "' must be a number of iterations from 0 to " << kMaxSmoothIterations
              << " (given: " << iterations << ").";
      throw CEx(message.str());
    }
    read.SmoothIterations = static_cast<int>(iterations);
  }
  if (params.Exists(kSmoothMix)) read.SmoothMix = params.GetDoubleByPath(kSmoothMix);
  if (params.Exists(kAbsoluteAngle)) {
    read.AbsoluteAngle = DegreesToRadians(params.GetDoubleByPath(kAbsoluteAngle));
  }
  if (params.Exists(kRelativeAngle)) {
    read.RelativeAngle = DegreesToRadians(params.GetDoubleByPath(kRelativeAngle));
  }
  if (params.Exists(kMinHoleSize)) read.MinHoleSize = params.GetIntByPath(kMinHoleSize);
  return read;
}

bool IsWithinAreaAngles(const CVector3& current, const CVector3& neighbour,
                        const std::vector<CVector3>& seedNormals, double absoluteAngle,
                        double relativeAngle) {
  if (absoluteAngle != std::numbers::pi) {
    bool nearSeed = false;
    for (const CVector3& s : seedNormals) {
      if (neighbour.Angle(s) < absoluteAngle) {
        nearSeed = true;
        break;
      }
    }
    if (!nearSeed) return false;
  }
  return neighbour.Angle(current) <= relativeAngle;
}

const std::vector<double>& GetSmoothedPolyNormals(CSubMesh& island, double mix, int iterations) {
  if (const std::vector<double>* cached = FindCachedNormals(island, mix, iterations)) {
    return *cached;
  }
  // The stamp is read before anything is written: the cache's own entries
  // live outside the marker, but reading first keeps that independent of how
  // the island stores them.
  const std::uint32_t stamp = GeometryStamp(island);
  const std::vector<CVector3> normals =
      NGeomTools::ComputeSmoothedPolyNormals(island, mix, iterations);
  std::vector<double> flat(3 * normals.size());
  for (std::size_t p = 0; p < normals.size(); ++p) {
    flat[3 * p] = normals[p].x;
    flat[3 * p + 1] = normals[p].y;
    flat[3 * p + 2] = normals[p].z;
  }
  island.Add(kCacheTable, NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE));
  island.Add(kCacheMix, NewVal<double>(mix));
  island.Add(kCacheIterations, NewVal<int>(iterations));
  island.Add(kCacheNormals, NewValOfType(CVal::TYPE_DOUBLES, CVal::FLAG_NONE));
  island.Add(kCacheGeometryStamp, NewVal<int>(static_cast<int>(stamp)));
  std::vector<double>& stored = island.GetDoublesRefByPath(kCacheNormals);
  stored = std::move(flat);
  return stored;
}

void GrowPolyArea(CMultiMeshUV& mesh, const SPolyAreaParams& params, PRIMTYPES kind,
                  std::vector<std::uint32_t>& candidates) {
  if (kind != PRIMTYPE_TRIANGLE && kind != PRIMTYPE_POLYGON) return;
  const std::vector<SDoubleSubID>& polyPairs = mesh.GetPolyGlobIDToDoubleSubID();
  const std::uint32_t islandCount = mesh.GetIslandsNB();

  // Seeds by island, islands in the order of their first seed so that the
  // appended ids come out the same on every run.
  std::unordered_map<std::int32_t, std::vector<std::uint32_t>> seedsByIsland;
  std::vector<std::int32_t> islandOrder;
  for (const std::uint32_t id : candidates) {
    std::uint32_t poly = id;
    if (kind == PRIMTYPE_TRIANGLE) {
      if (id >= mesh.GetTrisNB() || mesh.GetTri(id).GetID() == kNoID) continue;
      poly = mesh.GetTri(id).GetPolyID();
    }
    if (poly >= polyPairs.size() || poly >= mesh.GetPolysNB()) continue;
    const SDoubleSubID pair = polyPairs[poly];
    if (pair.IslandID < 0 || static_cast<std::uint32_t>(pair.IslandID) >= islandCount ||
        pair.SubID < 0) {
      continue;
    }
    auto [entry, added] = seedsByIsland.try_emplace(pair.IslandID);
    if (added) islandOrder.push_back(pair.IslandID);
    entry->second.push_back(static_cast<std::uint32_t>(pair.SubID));
  }

  for (const std::int32_t islandID : islandOrder) {
    CSubMesh& island = mesh.GetIsland(static_cast<std::uint32_t>(islandID));
    std::vector<std::uint32_t>& seeds = seedsByIsland[islandID];
    const std::uint32_t polyCount = island.GetPolysNB();
    std::erase_if(seeds, [&](std::uint32_t s) { return s >= polyCount; });
    if (seeds.empty()) continue;
    GrowIsland(island, params, kind, seeds, candidates);
  }
}

}  // namespace NTZR::NPolyAreaGrowth
