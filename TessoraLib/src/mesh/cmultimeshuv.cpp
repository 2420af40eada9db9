/*
 * Sets up a document mesh's value tree, copies it, and passes vertex moves on to islands and
 * registered sub-meshes. A new mesh fills its tree through AddChildren; a copy skips that and
 * takes tree and id tables from Assign. Vertex notifications find the island through
 * VertGlobIDToDoubleSubID, then scan RegisteredSubMeshes, whose raw pointers must be unregistered
 * before their targets die. The id tables have to describe the same topology as the "Islands"
 * table, so the two change together. Code that changes an island takes the non-const GetIsland;
 * the const one refreshes the island before handing it out.
 */
#include "mesh/cmultimeshuv.h"

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <utility>

#include "mesh/cdatamap.h"
#include "mesh/cdataraytrace.h"
#include "mesh/cdatasym.h"
#include "mesh/cmultimeshuv_statistics.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "mesh/csubmeshpropset.h"
#include "value/cbox3d.h"
#include "value/cex.h"
#include "value/csymplane.h"
#include "value/ctransform2.h"
#include "value/paramschema.h"

namespace NTZR {

namespace {

constexpr const char* kIslands = "Islands";
constexpr const char* kSizeInMem = "SizeInMem";

CRef NewTable() { return NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE); }

// A built-in data map: the data-map defaults (the schema entries that have
// one), then its kind, default value, bounds and scale.
CRef NewDataMap(const std::string& primType, double defaultValue, double minValue, double maxValue,
                const char* scaleType) {
  CRef map(new CDataMap(CVal::FLAG_ADD_DEFAULT));
  map->GetStringRefByPath(NParamSchema::NDataMap::kPrimType) = primType;
  map->GetDoubleRefByPath(NParamSchema::NDataMap::kDefaultValue) = defaultValue;
  // The bounds are put in as new entries, while the other fields are written through references
  // obtained by path.
  map->Add(NParamSchema::NDataMap::kMinValue, NewVal(minValue));
  map->Add(NParamSchema::NDataMap::kMaxValue, NewVal(maxValue));
  map->GetStringRefByPath(NParamSchema::NDataMap::kScaleType) = scaleType;
  return map;
}


}  // namespace

// ---- CDataSelect ---------------------------------------------------------------

CDataSelect::~CDataSelect() = default;

CVal* CDataSelect::Clone() const {
  // The copy constructor would keep this value's parent, a table that does
  // not hold the clone; the base clone has none.
  const std::unique_ptr<CVal> plain(CVal::Clone());
  auto* copy = new CDataSelect();
  // The cast selects the CVal assignment, which leaves the two ids alone. They are copied by hand
  // below, and so must be any field added to CDataSelect later.
  static_cast<CVal&>(*copy) = *plain;
  copy->m_anchor = m_anchor;
  copy->m_highlighted = m_highlighted;
  return copy;
}

// ---- Lifecycle -----------------------------------------------------------------

CMultiMeshUV::CMultiMeshUV(CVal* parent) {
  SetParent(parent);
  AddChildren();
}

// The default CMeshUV constructor is used on purpose: Assign brings the whole tree, so AddChildren
// must not run here. During construction the virtual call resolves to this class's Assign.
// RegisteredSubMeshes starts empty.
CMultiMeshUV::CMultiMeshUV(const CMultiMeshUV& src) : CMeshUV() { Assign(src); }

CMultiMeshUV::~CMultiMeshUV() {
  // Property sets may outlive the document (held in a result table): they must
  // not reach it, nor unregister from it, once it is gone.
  const std::vector<CSubMesh*> registered = std::move(RegisteredSubMeshes);
  // The loop runs over the local list, so an UnregisterSubMesh call made from inside it finds
  // nothing here and cannot disturb the iteration. The clear is needed because a moved-from vector
  // has no guaranteed content.
  RegisteredSubMeshes.clear();
  for (CSubMesh* subMesh : registered) {
    // A registered sub-mesh of another kind fails the cast and is skipped.
    if (auto* set = dynamic_cast<CSubMeshPropSet*>(subMesh)) set->OnDocumentDestroyed();
  }
}

CVal* CMultiMeshUV::Clone() const { return new CMultiMeshUV(*this); }

void CMultiMeshUV::AddChildren() {
  Add(kIslands, NewTable());
  Add("DataSelect", CRef(new CDataSelect()));
  // The symmetry map: one mirror id per vertex, empty while symmetry is off.
  Add("DataSym", CRef(new CDataSym(this)));
  Add("SymPlane", CRef(new CSymPlane(false, 0.01)));
  Add("RayTraceXYZ", CRef(new CDataRayTrace(this, true)));
  Add("RayTraceUVW", CRef(new CDataRayTrace(this, false)));
  Add("MaterialsNames", NewValOfType(TYPE_STRINGS, FLAG_NONE));
  Add("MaterialsPolyIDs", NewValOfType(TYPE_INTS, FLAG_NONE));
  Add("ObjectsNames", NewValOfType(TYPE_STRINGS, FLAG_NONE));
  Add("ObjectsPolyIDs", NewValOfType(TYPE_INTS, FLAG_NONE));
  Add("SmoothingGroupsPolyIDs", NewValOfType(TYPE_INTS, FLAG_NONE));
  Add("PolyGroups", NewTable());
  // Has to precede the built-in maps further down, which are placed inside it by dotted path.
  Add("Maps", NewTable());
  AddRootGroup();
  Add("CreationInfo.PolyIDToParentPolyIDs", NewValOfType(TYPE_INTS, FLAG_NONE));
  Add("CreationInfo.SymTypeByPoly", NewValOfType(TYPE_INTS, FLAG_NONE));
  // 0 has none of the CREATE_MODES bits set; ExtractMultiMesh records its mode in the mesh it
  // makes.
  Add("CreationInfo.Mode", NewVal(0));
  // Border lengths and stretch measures are entries of this table.
  Add("Quality", NewTable());
  // The arguments are default, minimum, maximum: density starts at 1.0 within 0.1 to 4.0. The
  // lower bound stays above zero, as a logarithmic scale requires.
  Add("Maps.Density", NewDataMap(kPrimTypePolygon, 1.0, 0.1, 4.0, "Log"));
  Add("Maps.Pin", NewDataMap(kPrimTypeVertex, 0.0, 0.0, 1.0, "Normalized"));
  Add("Maps.Protect", NewDataMap(kPrimTypeVertex, 0.0, -1.0, 1.0, "Normalized"));
  AddStatistics();
}

void CMultiMeshUV::AddRootGroup() {
  CRef root(new CSubMeshGroup(this));
  // The root's box is the layout's reference frame: stored, not derived.
  root->GetBox3dRefByPath("TopoStable.Box") = CBox3D(0.0, 1.0, 0.0, 1.0, 0.0, 1.0);
  // Must exist before the GetNode call below, whose result is dereferenced without a null test.
  root->Add("TopoStable.Pack", NewTable());
  // Packing looks these up on the island, then its group, then the task's
  // parameters: for islands directly in the root they are the defaults.
  CVal& pack = *root->GetNode("TopoStable.Pack");
  namespace NPack = NParamSchema::NPack;
  pack.Add(NPack::kRotate_Mode, NewVal(2));
  pack.Add(NPack::kRotate_Min, NewVal(0.0));
  pack.Add(NPack::kRotate_Max, NewVal(180.0));
  pack.Add(NPack::kRotate_Step, NewVal(0.0));
  // The spacing is 0.00390625 and the margin half of that, 0.001953125.
  pack.Add(NPack::kSpacingSize, NewVal(1.0 / 256.0));
  pack.Add(NPack::kMarginSize, NewVal(1.0 / 512.0));
  pack.Add(NPack::kResolution, NewVal(200));
  pack.Add(NPack::kScaling_Mode, NewVal(0));
  pack.Add(NPack::kLayoutScalingMode, NewVal(2));
  pack.Add(NPack::kMaxMutations, NewVal(1));
  root->GetBoolRefByPath("IsRoot") = true;
  // Built with null where the root received this mesh; AddGroup then attaches it under the root.
  CRef tile(new CSubMeshGroup(nullptr));
  tile->GetBoolRefByPath("IsTile") = true;
  static_cast<CSubMeshGroup&>(*root).AddGroup("Tile_0_0", tile);
  Add("RootGroup", root);
}

void CMultiMeshUV::AddStatistics() { NMeshStatistics::Add(*this); }

void CMultiMeshUV::Assign(const CMeshUV& source) {
  // Self-assignment stops here, before the base class starts replacing the tree it would be
  // reading from.
  if (&source == this) return;
  CMeshUV::Assign(source);
  // The base call has already replaced the tree, so the id tables must follow in either branch.
  // RegisteredSubMeshes is left as it is: sets registered with this mesh stay registered.
  if (const auto* document = dynamic_cast<const CMultiMeshUV*>(&source)) {
    TriGroupIDs = document->TriGroupIDs;
    VertGlobIDToDoubleSubID = document->VertGlobIDToDoubleSubID;
    TriGlobIDToDoubleSubID = document->TriGlobIDToDoubleSubID;
    EdgeGlobIDToDoubleSubID = document->EdgeGlobIDToDoubleSubID;
    PolyGlobIDToDoubleSubID = document->PolyGlobIDToDoubleSubID;
    return;
  }
  TriGroupIDs.clear();
  VertGlobIDToDoubleSubID.clear();
  TriGlobIDToDoubleSubID.clear();
  EdgeGlobIDToDoubleSubID.clear();
  PolyGlobIDToDoubleSubID.clear();
}

std::uint32_t CMultiMeshUV::GetSizeInMem() const {
  std::uint32_t size = CMeshUV::GetSizeInMem() + 56;
  // Example: one island of 2 triangles, with 4 vertices and 5 edges, adds 56 + 24 + 8 * (4 + 2 +
  // 5) + 4 * 2 = 176 bytes to the base figure.
  size += 24 * static_cast<std::uint32_t>(TriGroupIDs.size());
  size += 8 * static_cast<std::uint32_t>(VertGlobIDToDoubleSubID.size() +
                                         TriGlobIDToDoubleSubID.size() +
                                         EdgeGlobIDToDoubleSubID.size());
  for (const CTriGroup& group : TriGroupIDs) {
    size += 4 * static_cast<std::uint32_t>(group.size());
  }
  return size;
}

// ---- Change notifications --------------------------------------------------------

void CMultiMeshUV::OnUVsChanged() {
  const std::uint32_t islands = GetIslandsNB();
  for (std::uint32_t i = 0; i < islands; ++i) GetIsland(i).OnUVChanged();
  // OnUVChanged must not register or unregister sub-meshes, since changing the vector would
  // invalidate this loop's iterators. The loops in the two per-vertex notifications have the same
  // rule.
  for (CSubMesh* subMesh : RegisteredSubMeshes) subMesh->OnUVChanged();
}

void CMultiMeshUV::OnVertUVChanged(std::uint32_t vertex) {
  // A vertex that no island holds (an unreferenced vertex of the file, or one
  // moved before the first rebuild) has no island to tell.
  if (vertex < VertGlobIDToDoubleSubID.size()) {
    const std::int32_t island = VertGlobIDToDoubleSubID[vertex].IslandID;
    // The sign is tested before the cast: -1 would become 4294967295, and GetIsland would throw
    // for an index past the end.
    if (island >= 0) GetIsland(static_cast<std::uint32_t>(island)).OnUVChanged();
  }
  for (CSubMesh* subMesh : RegisteredSubMeshes) {
    // There is no table from vertex to registered sub-mesh, so each one is asked, and the cost of
    // a single vertex move grows with their number.
    if (subMesh->GetVertSubID(vertex) != kNoID) subMesh->OnUVChanged();
  }
}

void CMultiMeshUV::OnVertXYZChanged(std::uint32_t vertex) {
  if (vertex < VertGlobIDToDoubleSubID.size()) {
    const std::int32_t island = VertGlobIDToDoubleSubID[vertex].IslandID;
    // Same lookup as for a UV move, but the 3D marker is advanced instead of the UV one.
    if (island >= 0) GetIsland(static_cast<std::uint32_t>(island)).On3DChanged();
  }
  for (CSubMesh* subMesh : RegisteredSubMeshes) {
    if (subMesh->GetVertSubID(vertex) != kNoID) subMesh->On3DChanged();
  }
}

// ---- Islands ---------------------------------------------------------------------

std::uint32_t CMultiMeshUV::GetIslandsNB() const {
  return static_cast<std::uint32_t>(GetTableByPath(kIslands).Size());
}

CSubMesh& CMultiMeshUV::GetIsland(std::uint32_t i) {
  CRef& entry = GetTableRefByPath(kIslands).At(i);
  return dynamic_cast<CSubMesh&>(*entry);
}

const CSubMesh& CMultiMeshUV::GetIsland(std::uint32_t i) const {
  const CRef& entry = GetTableByPath(kIslands).At(i);
  CSubMesh& island = dynamic_cast<CSubMesh&>(*entry);
  // Possible in a const method because a const CRef still gives access to a mutable value.
  island.Refresh();
  return island;
}

const CRef& CMultiMeshUV::GetIslandRef(std::uint32_t i) const {
  // Unlike the const GetIsland, this does not refresh the island first.
  return GetTableByPath(kIslands).At(i);
}

const CTable::CEntry& CMultiMeshUV::GetIslandEntry(std::uint32_t i) const {
  return GetTableByPath(kIslands).GetEntry(i);
}

// ---- Registered sub-meshes -------------------------------------------------------

void CMultiMeshUV::RegisterSubMesh(CSubMesh* subMesh) { RegisteredSubMeshes.push_back(subMesh); }

void CMultiMeshUV::UnregisterSubMesh(CSubMesh* subMesh) {
  // Only the first match goes, so a sub-mesh registered twice must be unregistered twice.
  const auto found = std::find(RegisteredSubMeshes.begin(), RegisteredSubMeshes.end(), subMesh);
  // The test is required: erasing the end iterator is undefined behaviour.
  if (found != RegisteredSubMeshes.end()) RegisteredSubMeshes.erase(found);
}

// ---- Other operations ------------------------------------------------------------

void CMultiMeshUV::TransformIslandsUV(const CTransform2& t) {
  const std::uint32_t islands = GetIslandsNB();
  for (std::uint32_t i = 0; i < islands; ++i) GetIsland(i).TransformUV(t);
}

void CMultiMeshUV::TransformIslandsUV(const CTransform2& t,
                                      const std::vector<std::uint32_t>& islands) {
  // An index listed twice is transformed twice: a shift of 0.5 in u would move that island by 1.0.
  // A bad index throws when reached, with the islands before it already transformed.
  for (std::uint32_t i : islands) GetIsland(i).TransformUV(t);
}

int CMultiMeshUV::GetSizeInMemValue() const { return GetIntByPath(kSizeInMem); }

const CMultiMeshUV& GetDocumentMeshOf(const CMeshElements* mesh) {
  // Casting a null pointer yields null, so the one test below covers both a missing link and a
  // mesh of another type.
  const auto* document = dynamic_cast<const CMultiMeshUV*>(mesh);
  if (document == nullptr) NTZR_THROW_CODE_EX("The element's mesh has no islands");
  return *document;
}

}  // namespace NTZR
