#include "mesh/islandderivedvalues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mesh/cedgeuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctrigrid.h"
#include "mesh/ctriuv.h"
#include "mesh/distortionmeasures.h"
#include "value/cbox3d.h"
#include "value/cval.h"

namespace NTZR::NIslandDerivedValues {

namespace {

constexpr const char* kUVCoords = "UVCoords";
constexpr const char* k3DCoords = "3DCoords";
constexpr const char* kTrisArea3D = "TrisArea3D";
constexpr const char* kTrisAreaUV = "TrisAreaUV";
constexpr const char* kTrisS = "TrisS";

constexpr double kLargestDouble = std::numeric_limits<double>::max();

// The island of a measure. Through the const form, whose message for a
// missing parent is the one scripts know.
const CSubMesh& IslandOf(const CVal& value) { return value.GetParentOwner<CSubMesh>(); }

// A sibling array, refreshed first; a sibling of another type is the value
// tree's type error naming the key.
const std::vector<double>& SiblingDoubles(const CSubMesh& island, const char* key) {
  const CVal* node = island.GetNode(key);
  const std::int32_t present = node != nullptr ? node->GetType() : CVal::TYPE_NONE;
  if (present != CVal::TYPE_DOUBLES) throw CVal::CExBadType(key, CVal::TYPE_DOUBLES, present);
  return node->GetDoublesConstRef();
}

CBox3D BoxOfVertices(const CSubMesh& island, bool xyz) {
  CBox3D box;
  const std::uint32_t count = island.GetVertsNB();
  for (std::uint32_t v = 0; v < count; ++v) {
    box.Extend(xyz ? island.GetVert(v).GetXYZ() : island.GetVert(v).GetUVW());
  }
  return box;
}

// Per triangle sub-id: the unsigned XYZ area, or the UVW area, signed
// (negative when flipped) when the island is flat in W.
void ComputeTriangleAreas(const CSubMesh& island, bool xyz, std::vector<double>& areas) {
  // Only a flat layout has a side to flip to; on a layout with depth the sign
  // of the normal's third component says nothing about folding.
  const bool flat = !xyz && island.IsFlatW();
  const std::uint32_t count = island.GetTrisNB();
  areas.resize(count);
  for (std::uint32_t t = 0; t < count; ++t) areas[t] = island.GetTri(t).GetArea(xyz, flat);
}

// A flipped triangle still covers its area of the texture.
double SumOfAreas(const std::vector<double>& areas) {
  double sum = 0.0;
  for (const double area : areas) sum += std::abs(area);
  return sum;
}

void ComputeBBox3D(CVal& value) { value.GetBox3dRef() = BoxOfVertices(IslandOf(value), true); }

void ComputeBBoxUV(CVal& value) { value.GetBox3dRef() = BoxOfVertices(IslandOf(value), false); }

void ComputeTrisArea3D(CVal& value) {
  ComputeTriangleAreas(IslandOf(value), true, value.GetDoublesRef());
}

void ComputeArea3D(CVal& value) {
  value.GetDoubleRef() = SumOfAreas(SiblingDoubles(IslandOf(value), kTrisArea3D));
}

void ComputeTrisAreaUV(CVal& value) {
  ComputeTriangleAreas(IslandOf(value), false, value.GetDoublesRef());
}

void ComputeAreaUV(CVal& value) {
  value.GetDoubleRef() = SumOfAreas(SiblingDoubles(IslandOf(value), kTrisAreaUV));
}

// Each triangle's signed square root of its UV area over its 3D area.
void StretchOfTriangles(const CSubMesh& island, const std::vector<double>& areasUV,
                        const std::vector<double>& areas3D, std::vector<double>& stretch) {
  stretch.resize(island.GetTrisNB(), 1.0);
  const std::size_t count = std::min({stretch.size(), areasUV.size(), areas3D.size()});
  for (std::size_t t = 0; t < count; ++t) {
    stretch[t] = NGeomTools::SignedSqrtRatio(areasUV[t], areas3D[t]);
  }
}

void ComputeTrisS(CVal& value) {
  const CSubMesh& island = IslandOf(value);
  StretchOfTriangles(island, SiblingDoubles(island, kTrisAreaUV),
                     SiblingDoubles(island, kTrisArea3D), value.GetDoublesRef());
}

void ComputeStretch(CVal& value) {
  const std::vector<double>& stretch = SiblingDoubles(IslandOf(value), kTrisS);
  value.GetDoublesRef() = NGeomTools::ComputeStretchStats(stretch, kLargestDouble);
}

void ComputeAngleDistortion(CVal& value) {
  value.GetDoublesRef() = NGeomTools::ComputeAngleDistortion(IslandOf(value));
}

void ComputeOverlappedTriIDs(CVal& value) {
  const CSubMesh& island = IslandOf(value);
  // About one polygon per cell.
  const auto cellsPerSide =
      static_cast<std::uint32_t>(std::sqrt(static_cast<double>(island.GetPolysNB()))) + 1;
  const std::unordered_set<std::uint32_t> overlapped =
      NGeomTools::FindOverlappedTris(island, false, cellsPerSide);
  std::vector<int>& ids = value.GetIntsRef();
  ids.clear();
  ids.reserve(overlapped.size());
  // Ids are kept as ints of the same bit pattern.
  for (const std::uint32_t id : overlapped) ids.push_back(static_cast<int>(id));
}

// Euler characteristics in 32-bit signed arithmetic. Diagonals inside
// polygons are not sides of the surface, so edges count without them.
// "Euler" counts hole-filling polygons: a disk whose holes were filled is 1
// like a plain disk. "EulerHoles" leaves them out, so that together with the
// frontier loop count it describes the surface as it really is, and gives the
// number of handles.
void ComputeGenus(CVal& value) {
  const CSubMesh& island = IslandOf(value);
  const auto verts = static_cast<std::int32_t>(island.GetVertsNB());
  const auto sides = static_cast<std::int32_t>(
      island.CountWithPropertyExcluding(PRIMTYPE_EDGE, 0, CEdgeUV::PROPERTY_POLY_INTERIOR));
  const auto polys = static_cast<std::int32_t>(island.GetPolysNB());
  const auto ownPolys = static_cast<std::int32_t>(
      island.CountWithPropertyExcluding(PRIMTYPE_POLYGON, 0, CPolyUV::PROPERTY_FILLIN));
  const auto loops = static_cast<std::int32_t>(island.GetOpeningEdgeSubIDs().size());

  const std::int32_t euler = verts - sides + polys;
  const std::int32_t eulerHoles = verts - sides + ownPolys;
  // A sphere has EulerHoles + loops = 2, and each handle takes 2 away.
  const std::int32_t genus = -((eulerHoles + loops - 2) / 2);
  value.GetIntRefByPath("Euler") = euler;
  value.GetIntRefByPath("EulerHoles") = eulerHoles;
  value.GetIntRefByPath("Genus") = genus;
}

// A derived value of the given type whose sources are siblings of the island.
CRef NewDerived(std::int32_t type, CVal::ComputeCallback compute,
                std::initializer_list<const char*> siblings) {
  CRef value = NewValOfType(type, CVal::FLAG_NONE);
  value->SetComputeCallback(compute);
  for (const char* sibling : siblings) value->AddDependency(sibling, std::string("<") + sibling);
  return value;
}

CRef NewGenusTable() {
  CRef genus = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE);
  for (const char* key : {"Euler", "EulerHoles", "Genus"}) genus->Add(key, NewVal(0));
  genus->SetComputeCallback(&ComputeGenus);
  return genus;
}

// The derived values of a new island, in order, made once: every island
// takes copies, which share their declared sources with these.
const std::vector<std::pair<const char*, CRef>>& Prototypes() {
  static const std::vector<std::pair<const char*, CRef>> prototypes = {
      {"BBox3D", NewDerived(CVal::TYPE_BOX3D, &ComputeBBox3D, {k3DCoords})},
      {kTrisArea3D, NewDerived(CVal::TYPE_DOUBLES, &ComputeTrisArea3D, {k3DCoords})},
      {"Area3D", NewDerived(CVal::TYPE_DOUBLE, &ComputeArea3D, {kTrisArea3D})},
      {"BBoxUV", NewDerived(CVal::TYPE_BOX3D, &ComputeBBoxUV, {kUVCoords})},
      {kTrisAreaUV, NewDerived(CVal::TYPE_DOUBLES, &ComputeTrisAreaUV, {kUVCoords})},
      {"AreaUV", NewDerived(CVal::TYPE_DOUBLE, &ComputeAreaUV, {kTrisAreaUV})},
      {kTrisS, NewDerived(CVal::TYPE_DOUBLES, &ComputeTrisS, {k3DCoords, kUVCoords})},
      {"Stretch", NewDerived(CVal::TYPE_DOUBLES, &ComputeStretch, {kTrisS})},
      {"ADMin_ADMax_AQS_AQP",
       NewDerived(CVal::TYPE_DOUBLES, &ComputeAngleDistortion, {k3DCoords, kUVCoords})},
      {"OverlappedTriIDs", NewDerived(CVal::TYPE_INTS, &ComputeOverlappedTriIDs, {kUVCoords})},
      {"Genus", NewGenusTable()},
  };
  return prototypes;
}

}  // namespace

void Add(CSubMesh& island) {
  for (const auto& [key, prototype] : Prototypes()) island.Add(key, CRef(prototype->Clone()));
}

CBox3D ReadBox(const CSubMesh& island, bool xyz) {
  if (!island.HasDeferredChildren()) return island.GetBox3dByPath(xyz ? "BBox3D" : "BBoxUV");
  return BoxOfVertices(island, xyz);
}

double ReadArea(const CSubMesh& island, bool xyz) {
  if (!island.HasDeferredChildren()) return island.GetDoubleByPath(xyz ? "Area3D" : "AreaUV");
  std::vector<double> areas;
  ComputeTriangleAreas(island, xyz, areas);
  return SumOfAreas(areas);
}

std::vector<double> ReadTriangleStretch(const CSubMesh& island) {
  if (!island.HasDeferredChildren()) return SiblingDoubles(island, kTrisS);
  std::vector<double> areasUV, areas3D, stretch;
  ComputeTriangleAreas(island, false, areasUV);
  ComputeTriangleAreas(island, true, areas3D);
  StretchOfTriangles(island, areasUV, areas3D, stretch);
  return stretch;
}

std::vector<double> ReadStretch(const CSubMesh& island) {
  if (!island.HasDeferredChildren()) return SiblingDoubles(island, "Stretch");
  return NGeomTools::ComputeStretchStats(ReadTriangleStretch(island), kLargestDouble);
}

}  // namespace NTZR::NIslandDerivedValues
