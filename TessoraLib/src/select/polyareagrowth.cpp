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

CVector3 NormalAt(const std::vector<double>& normals, std::uint32_t polySub) {
  const std::size_t base = 3 * static_cast<std::size_t>(polySub);
  return {normals[base], normals[base + 1], normals[base + 2]};
}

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
  std::vector<std::uint8_t> visited(polyCount, 0);
  std::vector<std::uint32_t> stack;
  stack.reserve(seeds.size());
  for (const std::uint32_t s : seeds) {
    if (visited[s] != 0) continue;
    visited[s] = 1;
    stack.push_back(s);
  }
  while (!stack.empty()) {
    const std::uint32_t p = stack.back();
    stack.pop_back();
    const CPolyUV& poly = island.GetPoly(p);
    const std::uint32_t sides = poly.GetEdgesNB();
    for (std::uint32_t i = 0; i < sides; ++i) {
      if (poly.GetEdge(i).GetTrisNB() < 2) continue;
      const std::uint32_t across = poly.GetNeighbourPolyID(i);
      if (across == kNoID) continue;
      const std::uint32_t n = island.GetPolySubID(across);
      if (n >= polyCount || visited[n] != 0) continue;
      if (!unlimited && !IsWithinAreaAngles(NormalAt(normals, p), NormalAt(normals, n), seedNormals,
                                            params.AbsoluteAngle, params.RelativeAngle)) {
        continue;
      }
      visited[n] = 1;
      stack.push_back(n);
    }
  }

  if (params.MinHoleSize > 0) {
    std::unordered_set<std::uint32_t> outside;
    for (std::uint32_t p = 0; p < polyCount; ++p) {
      if (visited[p] == 0) outside.insert(island.GetPoly(p).GetID());
    }
    NGeomTools::IdGroups groups;
    NGeomTools::GetPolyGroups(island.GetMultiMesh(), std::move(outside), groups);
    for (const auto& group : groups) {
      if (group.size() >= static_cast<std::size_t>(params.MinHoleSize)) continue;
      for (const std::uint32_t glob : group) visited[island.GetPolySubID(glob)] = 1;
    }
  }

  for (std::uint32_t p = 0; p < polyCount; ++p) {
    if (visited[p] == 0) continue;
    const CPolyUV& poly = island.GetPoly(p);
    if (kind == PRIMTYPE_POLYGON) {
      candidates.push_back(poly.GetID());
      continue;
    }
    const CMVector<4, std::uint32_t> tris = poly.GetTriIDs();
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
