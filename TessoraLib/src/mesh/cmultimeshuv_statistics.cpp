/*
 * Registers whole-mesh measures as computed children of a mesh's table and provides the callbacks
 * that fill them. Add creates the values and attaches a callback to each, with a dependency on the
 * topology or on a measure of every island, except for the quality table, which gets none. When a
 * callback runs, it finds the mesh through the value it was given, gathers figures from islands,
 * polygons, edges, triangles or vertices, and writes the result into that value. Some callbacks
 * read other measures by path: the average stretch needs the UV area, and the normalised figures
 * and the quality table need the average stretch.
 */
#include "mesh/cmultimeshuv_statistics.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/islandderivedvalues.h"
#include "value/cbox3d.h"
#include "value/cval.h"

namespace NTZR::NMeshStatistics {

namespace {

// These keys serve both for registration and for lookup, so the two cannot drift apart. kAreaUV
// names the mesh's value as well as the measure of each island it is summed from.
constexpr const char* kQuality = "Quality";
constexpr const char* kAreaUV = "AreaUV";
constexpr const char* kSAvg = "SAvg";
constexpr const char* kStretch = "Stretch";
// The topology stamp of the mesh and the islands' table, seen from a child of
// the mesh.
constexpr const char* kTopologySource = "<PolygonVertIDs";
constexpr const char* kIslandsSource = "<Islands";

// Start value of the minimum searches; it remains the result when the mesh has no islands.
constexpr double kLargestDouble = std::numeric_limits<double>::max();

// Positions in an island's "Stretch".
constexpr std::size_t kStretchMin = 0;
constexpr std::size_t kStretchMax = 1;
// Positions 2 and 3 are not used here. An island's vector must hold at least six entries for the
// reads below.
constexpr std::size_t kStretchMean = 4;
constexpr std::size_t kStretchQuality = 5;

// The callbacks are plain functions without captured state, so the mesh has to come from the
// value's owner. This requires that the value already stands in a mesh's table.
CMultiMeshUV& MeshOf(CVal& value) { return value.GetParentOwner<CMultiMeshUV>(); }

// Calls visit(index, stretch) with each island's "Stretch", in index order;
// an island that has not made its values yet keeps them unmade.
template <class Visit>
void ForEachIslandStretch(CMultiMeshUV& mesh, Visit visit) {
  const std::uint32_t islands = mesh.GetIslandsNB();
  for (std::uint32_t i = 0; i < islands; ++i) {
    visit(i, NIslandDerivedValues::ReadStretch(mesh.GetIsland(i)));
  }
}

// ---- Topology-driven -------------------------------------------------------------

void ComputeNonFillInPolysNB(CVal& value) {
  const CMultiMeshUV& mesh = MeshOf(value);
  int count = 0;
  const std::uint32_t polygons = mesh.GetPolysNB();
  for (std::uint32_t p = 0; p < polygons; ++p) {
    if (!mesh.GetPoly(p).HasProperty(CPolyUV::PROPERTY_FILLIN)) ++count;
  }
  value.GetIntRef() = count;
}

void ComputeSizeInMem(CVal& value) {
  value.GetIntRef() = static_cast<int>(MeshOf(value).GetSizeInMem());
}

// ---- Sums and unions over the islands ----------------------------------------------

CBox3D UniteIslandBoxes(CVal& value, bool xyz) {
  // xyz selects the 3D boxes when true and the UV boxes when false. Without islands the
  // default-constructed box is returned.
  CMultiMeshUV& mesh = MeshOf(value);
  CBox3D box;
  const std::uint32_t islands = mesh.GetIslandsNB();
  for (std::uint32_t i = 0; i < islands; ++i) {
    box.Extend(NIslandDerivedValues::ReadBox(mesh.GetIsland(i), xyz));
  }
  return box;
}

double SumIslandAreas(CVal& value, bool xyz) {
  CMultiMeshUV& mesh = MeshOf(value);
  double sum = 0.0;
  const std::uint32_t islands = mesh.GetIslandsNB();
  for (std::uint32_t i = 0; i < islands; ++i) {
    sum += NIslandDerivedValues::ReadArea(mesh.GetIsland(i), xyz);
  }
  return sum;
}

void ComputeBBox3D(CVal& value) { value.GetBox3dRef() = UniteIslandBoxes(value, true); }
void ComputeBBoxUV(CVal& value) { value.GetBox3dRef() = UniteIslandBoxes(value, false); }
void ComputeArea3D(CVal& value) { value.GetDoubleRef() = SumIslandAreas(value, true); }
void ComputeAreaUV(CVal& value) { value.GetDoubleRef() = SumIslandAreas(value, false); }

// ---- Stretch over the islands -------------------------------------------------------

void ComputeSMax(CVal& value) {
  double largest = 0.0;
  ForEachIslandStretch(MeshOf(value), [&largest](std::uint32_t i, const std::vector<double>& s) {
    // Magnitudes are compared, so an entry of -3 beats one of 2 and gives 3.
    const double x = std::abs(s[kStretchMax]);
    if (i == 0 || x > largest) largest = x;
  });
  value.GetDoubleRef() = largest;
}

void ComputeSMin(CVal& value) {
  double smallest = kLargestDouble;
  ForEachIslandStretch(MeshOf(value), [&smallest](std::uint32_t, const std::vector<double>& s) {
    // The sign is dropped here too: of -0.5 and 2 the result is 0.5.
    const double x = std::abs(s[kStretchMin]);
    if (x < smallest) smallest = x;
  });
  value.GetDoubleRef() = smallest;
}

// Each island's mean capped stretch weighs by the texture area it covers.
void ComputeSAvg(CVal& value) {
  CMultiMeshUV& mesh = MeshOf(value);
  double sum = 0.0;
  ForEachIslandStretch(mesh, [&](std::uint32_t i, const std::vector<double>& s) {
    const double areaUV = NIslandDerivedValues::ReadArea(mesh.GetIsland(i), false);
    // Example: UV areas 2 and 6 with mean stretches 1.5 and 1.1 add 3 and 6.6; divided by the
    // total area 8 this gives 1.2. The absolute value keeps each island's share from being
    // negative.
    sum += std::abs(areaUV * s[kStretchMean]);
  });
  const double totalAreaUV = mesh.GetDoubleByPath(kAreaUV);
  // The divisor is the sum of the same island areas used as weights above. When it is zero the
  // division is skipped and the plain sum is stored.
  value.GetDoubleRef() = totalAreaUV != 0.0 ? sum / totalAreaUV : sum;
}

// x / average, or 0 when the average is 0 (every island without texture area):
// the figures are shown to the user and must stay finite.
double Normalised(double x, double average) { return average != 0.0 ? x / average : 0.0; }

void ComputeSNormMin(CVal& value) {
  CMultiMeshUV& mesh = MeshOf(value);
  // Read once before the loop, so that all islands are divided by the same average.
  const double average = mesh.GetDoubleByPath(kSAvg);
  double smallest = kLargestDouble;
  ForEachIslandStretch(mesh, [&](std::uint32_t, const std::vector<double>& s) {
    // With an average of 0 every x is 0, and so is the result. The largest double remains only
    // when there are no islands.
    const double x = std::abs(Normalised(s[kStretchMin], average));
    if (x < smallest) smallest = x;
  });
  value.GetDoubleRef() = smallest;
}

void ComputeSNormMax(CVal& value) {
  CMultiMeshUV& mesh = MeshOf(value);
  const double average = mesh.GetDoubleByPath(kSAvg);
  double largest = 0.0;
  ForEachIslandStretch(mesh, [&](std::uint32_t, const std::vector<double>& s) {
    // For an average of 1.25 an island maximum of 2.5 becomes 2.
    const double x = std::abs(Normalised(s[kStretchMax], average));
    if (x > largest) largest = x;
  });
  value.GetDoubleRef() = largest;
}

// The worst island decides: the mesh gets the lowest quality found, not a mean.
void ComputeSQ(CVal& value) {
  double smallest = kLargestDouble;
  ForEachIslandStretch(MeshOf(value), [&smallest](std::uint32_t, const std::vector<double>& s) {
    const double x = std::abs(s[kStretchQuality]);
    if (x < smallest) smallest = x;
  });
  value.GetDoubleRef() = smallest;
}

// ---- Quality -----------------------------------------------------------------------

void ComputeQuality(CVal& quality) {
  // One run gathers all seven figures in locals and writes them together at the end. Each block
  // below is independent of the others except that the stretch means need the average.
  CMultiMeshUV& mesh = MeshOf(quality);

  double borderUV = 0.0;
  double border3D = 0.0;
  const std::uint32_t edges = mesh.GetEdgesNB();
  for (std::uint32_t e = 0; e < edges; ++e) {
    const CEdgeUV& edge = mesh.GetEdge(e);
    // Only real borders: the rim of a filled hole has two triangles.
    if (!edge.HasProperty(CEdgeUV::PROPERTY_FRONTIER)) continue;
    borderUV += edge.GetLength(false);
    border3D += edge.GetLength(true);
  }

  const double average = mesh.GetDoubleByPath(kSAvg);
  double minusSum = 0.0;
  double plusSum = 0.0;
  std::uint64_t minusCount = 0;
  std::uint64_t plusCount = 0;
  const std::uint32_t islands = mesh.GetIslandsNB();
  for (std::uint32_t i = 0; i < islands; ++i) {
    for (const double s : NIslandDerivedValues::ReadTriangleStretch(mesh.GetIsland(i))) {
      const double t = Normalised(s, average);
      // Splits the triangles around the average and keeps a mean for each side. With an average of
      // 1, stretches 0.5, 0.9 and 1.5 give 0.7 below and 1.5 above. If the average is 0, every t
      // is 0 and falls into the lower group.
      if (t < 1.0) {
        minusSum += t;
        ++minusCount;
      } else {
        plusSum += t;
        ++plusCount;
      }
    }
  }
  // An empty group keeps its sum of 0 instead of dividing 0 by 0.
  if (minusCount > 0) minusSum /= static_cast<double>(minusCount);
  if (plusCount > 0) plusSum /= static_cast<double>(plusCount);

  double negativeArea = 0.0;
  const std::uint32_t tris = mesh.GetTrisNB();
  for (std::uint32_t t = 0; t < tris; ++t) {
    const double area = mesh.GetTri(t).GetArea(false, true);
    // Positive areas do not offset the negative ones: 3, -1 and -0.5 add up to -1.5, so the figure
    // is zero or below.
    if (area < 0.0) negativeArea += area;
  }

  int selected = 0;
  const std::uint32_t verts = mesh.GetVertsNB();
  for (std::uint32_t v = 0; v < verts; ++v) {
    // Only the selected bit is tested, so hidden selected vertices count as well.
    if ((mesh.GetVert(v).GetProperties() & CVertexUV::PROPERTY_SELECTED) != 0) ++selected;
  }

  // A side shared by two polygons belongs to both perimeters.
  double perimeters = 0.0;
  const std::uint32_t polygons = mesh.GetPolysNB();
  for (std::uint32_t p = 0; p < polygons; ++p) {
    const CPolyUV& polygon = mesh.GetPoly(p);
    for (std::uint32_t k = 0; k < polygon.GetEdgesNB(); ++k) {
      perimeters += polygon.GetEdge(k).GetLength(true);
    }
  }

  // The paths are relative to the table, and their names and types must match the children that
  // MakeQuality adds.
  quality.GetDoubleRefByPath("TotalBorderLUV") = borderUV;
  quality.GetDoubleRefByPath("TotalBorderL3D") = border3D;
  quality.GetIntRefByPath("NumSelectedVert") = selected;
  quality.GetDoubleRefByPath("SMinus") = minusSum;
  quality.GetDoubleRefByPath("SPlus") = plusSum;
  quality.GetDoubleRefByPath("NegativeUVArea") = negativeArea;
  quality.GetDoubleRefByPath("PolygonPerimeterSum3D") = perimeters;
}

// ---- Registration ------------------------------------------------------------------

CRef NewComputed(std::int32_t type, CVal::ComputeCallback compute) {
  // The value is not yet part of a mesh; the callers add its dependency first and then hand it to
  // the mesh.
  CRef value = NewValOfType(type, CVal::FLAG_NONE);
  value->SetComputeCallback(compute);
  return value;
}

// The mesh's "Quality" table, made computed where it stands.
void MakeQuality(CMultiMeshUV& mesh) {
  // An existing table is kept and reused, so its place among the mesh's children does not change.
  if (!mesh.Exists(kQuality)) mesh.Add(kQuality, NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE));
  CVal& quality = *mesh.GetNodeForWrite(kQuality);
  // The literal sets the type of each child: 0.0 for those later written through a double
  // reference, 0 for the integer count.
  quality.Add("TotalBorderLUV", NewVal(0.0));
  quality.Add("TotalBorderL3D", NewVal(0.0));
  quality.Add("NumSelectedVert", NewVal(0));
  quality.Add("SMinus", NewVal(0.0));
  quality.Add("SPlus", NewVal(0.0));
  quality.Add("NegativeUVArea", NewVal(0.0));
  quality.Add("PolygonPerimeterSum3D", NewVal(0.0));
  // The callback sits on the table and not on its children, so a single computation serves all of
  // them.
  quality.SetComputeCallback(&ComputeQuality);
}

void AddOnTopology(CMultiMeshUV& mesh, const char* key, CVal::ComputeCallback compute) {
  // The type is fixed to int, so a callback registered here must write through GetIntRef.
  CRef value = NewComputed(CVal::TYPE_INT, compute);
  value->AddDependency("Topology", kTopologySource);
  mesh.Add(key, value);
}

// A value depending on the measure islandKey of every island, under the
// dependency name dependencyName.
void AddOnIslands(CMultiMeshUV& mesh, const char* key, std::int32_t type,
                  CVal::ComputeCallback compute, const char* dependencyName,
                  const char* islandKey) {
  // type must agree with the reference the callback writes, for example TYPE_BOX3D with
  // GetBox3dRef.
  CRef value = NewComputed(type, compute);
  value->AddDependencyForEach(dependencyName, kIslandsSource, islandKey);
  mesh.Add(key, value);
}

}  // namespace

void Add(CMultiMeshUV& mesh) {
  MakeQuality(mesh);
  AddOnTopology(mesh, "NonFillInPolysNB", &ComputeNonFillInPolysNB);
  // The second argument is the key on the mesh, the last one the key on each island; for boxes and
  // areas they are equal.
  AddOnIslands(mesh, "BBox3D", CVal::TYPE_BOX3D, &ComputeBBox3D, "BBox3DIslands", "BBox3D");
  AddOnIslands(mesh, "Area3D", CVal::TYPE_DOUBLE, &ComputeArea3D, "Area3DIslands", "Area3D");
  AddOnIslands(mesh, "BBoxUV", CVal::TYPE_BOX3D, &ComputeBBoxUV, "BBoxUVIslands", "BBoxUV");
  AddOnIslands(mesh, kAreaUV, CVal::TYPE_DOUBLE, &ComputeAreaUV, "AreaUVIslands", kAreaUV);
  // The stretch values name their dependency after the area they were first
  // weighted by; the name only labels the entry.
  AddOnIslands(mesh, "SMax", CVal::TYPE_DOUBLE, &ComputeSMax, "AreaUVIslands", kStretch);
  AddOnIslands(mesh, "SMin", CVal::TYPE_DOUBLE, &ComputeSMin, "AreaUVIslands", kStretch);
  AddOnIslands(mesh, kSAvg, CVal::TYPE_DOUBLE, &ComputeSAvg, "AreaUVIslands", kStretch);
  AddOnIslands(mesh, "SNormMin", CVal::TYPE_DOUBLE, &ComputeSNormMin, "AreaUVIslands", kStretch);
  AddOnIslands(mesh, "SNormMax", CVal::TYPE_DOUBLE, &ComputeSNormMax, "AreaUVIslands", kStretch);
  AddOnIslands(mesh, "SQ", CVal::TYPE_DOUBLE, &ComputeSQ, "Stretch", kStretch);
  AddOnTopology(mesh, "SizeInMem", &ComputeSizeInMem);
}

}  // namespace NTZR::NMeshStatistics
