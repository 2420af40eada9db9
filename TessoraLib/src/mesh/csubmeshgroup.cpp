/*
 * Keeps a group's boxes, areas, layout box and tile counts derived rather than maintained:
 * callbacks attached to its value nodes work them out when the nodes are read. A callback climbs
 * from its node to the group, fetches the islands by id from the document mesh further up, and
 * reads the same key on the child groups, whose own callbacks carry the calculation down the tree.
 * Since the callbacks sit on the nodes, building or reading a group has to create the nodes first
 * and attach afterwards. The remaining methods filter the group's own islands by their flags and
 * store a new layout box.
 */
#include "mesh/csubmeshgroup.h"

#include <climits>
#include <ostream>

#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "value/cbox3d.h"
#include "value/cvector3.h"

namespace NTZR {

namespace {

constexpr const char* kChildren = "Children";
constexpr const char* kIslandIDs = "IslandIDs";
constexpr const char* kBBoxUV = "BBoxUV";
constexpr const char* kBBox3D = "BBox3D";
constexpr const char* kAreaUV = "AreaUV";
constexpr const char* kArea3D = "Area3D";
constexpr const char* kIsRoot = "IsRoot";
constexpr const char* kIsTile = "IsTile";
constexpr const char* kTopoStable = "TopoStable";
constexpr const char* kBox = "TopoStable.Box";
constexpr const char* kU = "TopoStable.U";
constexpr const char* kV = "TopoStable.V";
constexpr const char* kNU = "TopoStable.NU";
constexpr const char* kNV = "TopoStable.NV";

// The group that holds a computed child directly.
const CSubMeshGroup& OwnerGroup(const CVal& value) { return value.GetParentOwner<CSubMeshGroup>(); }

// The group's own islands, read through the document found above it.
template <class Visit>
void ForEachOwnIsland(const CVal& value, const CSubMeshGroup& group, Visit visit) {
  // The mesh is looked up before the list is tested, so a group outside a document throws even
  // when it has no island list.
  const CMultiMeshUV& mesh = GetParentOfType<CMultiMeshUV>(value);
  if (!group.Exists(kIslandIDs)) return;
  for (const int id : group.GetIntsByPath(kIslandIDs)) {
    visit(mesh.GetIsland(static_cast<std::uint32_t>(id)));
  }
}

// Islands and groups keep their boxes under the same key names, so one key serves both loops. A
// group with neither islands nor children yields a default-constructed box.
CBox3D UniteBoxes(const CVal& value, const char* key) {
  const CSubMeshGroup& group = OwnerGroup(value);
  CBox3D box;
  ForEachOwnIsland(value, group,
                   [&](const CSubMesh& island) { box.Extend(island.GetBox3dByPath(key)); });
  for (const CRef& child : group.GetTableByPath(kChildren)) box.Extend(child->GetBox3dByPath(key));
  return box;
}

// With own islands of area 2 and 3 and one child group whose sum is 4, the result is 9.
double SumAreas(const CVal& value, const char* key) {
  const CSubMeshGroup& group = OwnerGroup(value);
  double sum = 0.0;
  ForEachOwnIsland(value, group,
                   [&](const CSubMesh& island) { sum += island.GetDoubleByPath(key); });
  for (const CRef& child : group.GetTableByPath(kChildren)) sum += child->GetDoubleByPath(key);
  return sum;
}

void ComputeBBoxUV(CVal& value) { value.GetBox3dRef() = UniteBoxes(value, kBBoxUV); }
void ComputeBBox3D(CVal& value) { value.GetBox3dRef() = UniteBoxes(value, kBBox3D); }
void ComputeAreaUV(CVal& value) { value.GetDoubleRef() = SumAreas(value, kAreaUV); }
void ComputeArea3D(CVal& value) { value.GetDoubleRef() = SumAreas(value, kArea3D); }

void ComputeBox(CVal& value) {
  // The node's direct parent is the "TopoStable" table, not the group, hence the climb by type
  // instead of OwnerGroup.
  const CSubMeshGroup& group = GetParentOfType<CSubMeshGroup>(value);
  // Tested before the tile case, which needs a parent group. Returning early leaves the stored box
  // as the result.
  if (group.GetBoolByPath(kIsRoot)) return;
  CBox3D& box = value.GetBox3dRef();
  if (group.GetBoolByPath(kIsTile)) {
    const CBox3D parentBox = GetParentOfType<CSubMeshGroup>(group).GetBox3dByPath(kBox);
    const double u = group.GetIntByPath(kU);
    const double v = group.GetIntByPath(kV);
    // A parent box spanning 0 to 10 in X and 0 to 5 in Y, with U = 2 and V = 1, is moved by (20,
    // 5) and spans 20 to 30 and 5 to 10. The stored box of a tile plays no part.
    box = parentBox.Offset(CVector3(parentBox.GetSizeX() * u, parentBox.GetSizeY() * v, 0.0));
    return;
  }
  const CBox3D islands = group.GetBox3dByPath(kBBoxUV);
  // The stored box is input and output at once. A minimum corner of (1, 1) with islands starting
  // at (3, 0) moves it by (2, -1); a repeated read then moves it by zero, so reads do not add up.
  box.Translate(CVector3(islands.GetXMin() - box.GetXMin(), islands.GetYMin() - box.GetYMin(),
                         islands.GetZMin() - box.GetZMin()));
}

// Largest key among the children's "TopoStable.U" (or V), plus 1; a group
// without children gives INT_MIN + 1.
int CountTiles(const CVal& value, const char* key) {
  const CSubMeshGroup& group = GetParentOfType<CSubMeshGroup>(value);
  // Starting at INT_MIN lets negative positions count and keeps the + 1 from overflowing when
  // there are no children. Positions 0, 1 and 1 give 2; -3 and -2 give -1.
  int largest = INT_MIN;
  for (const CRef& child : group.GetTableByPath(kChildren)) {
    const int position = child->GetIntByPath(key);
    if (position > largest) largest = position;
  }
  return largest + 1;
}

void ComputeNU(CVal& value) { value.GetIntRef() = CountTiles(value, kU); }
void ComputeNV(CVal& value) { value.GetIntRef() = CountTiles(value, kV); }

}  // namespace

bool IsTopoStableSelected(const CVal& v) { return v.GetBoolByPath("TopoStable.Selected"); }
void SetTopoStableSelected(CVal& group) { group.GetBoolRefByPath("TopoStable.Selected") = true; }
void ClearTopoStableSelected(CVal& group) { group.GetBoolRefByPath("TopoStable.Selected") = false; }

// ---- Lifecycle -----------------------------------------------------------------

CSubMeshGroup::CSubMeshGroup(CVal* parent) : CVal(TYPE_TABLE, FLAG_NONE) {
  SetParent(parent);
  Add(kChildren, NewValOfType(TYPE_TABLE));
  Add(kIslandIDs, NewValOfType(TYPE_INTS));
  Add(kBBoxUV, NewValOfType(TYPE_BOX3D));
  Add(kBBox3D, NewValOfType(TYPE_BOX3D));
  Add(kAreaUV, NewValOfType(TYPE_DOUBLE));
  Add(kArea3D, NewValOfType(TYPE_DOUBLE));
  Add(kIsRoot, NewVal(false));
  Add(kTopoStable, NewValOfType(TYPE_TABLE));
  Add("TopoStable.Selected", NewVal(false));
  Add(kIsTile, NewVal(false));
  // An empty box at the origin rather than an invalid one: the text form
  // cannot carry validity, and a tree must read back as it was written.
  Add(kBox, NewVal(CBox3D(0.0, 0.0, 0.0, 0.0, 0.0, 0.0)));
  Add(kU, NewVal(0));
  Add(kV, NewVal(0));
  Add(kNU, NewValOfType(TYPE_INT));
  Add(kNV, NewValOfType(TYPE_INT));
  Add("TopoStable.Tiling", NewVal(CVector3(50.0, 50.0, 1.0)));
  Add("TopoStable.TileRatioMode", NewVal("1:1"));
  // Has to come last, because it looks up nodes added above.
  AttachComputeFunctions();
}

// Adds no defaults and attaches nothing, since the assignment in Clone brings both.
CSubMeshGroup::CSubMeshGroup(SBare) : CVal(TYPE_TABLE, FLAG_NONE) {}

CSubMeshGroup::~CSubMeshGroup() = default;

CVal* CSubMeshGroup::Clone() const {
  auto* copy = new CSubMeshGroup(SBare{});
  // The value's assignment: a deep copy of the children (child groups clone
  // as groups), compute functions included; the copy keeps its null parent.
  static_cast<CVal&>(*copy) = *this;
  return copy;
}

void CSubMeshGroup::AttachComputeFunctions() {
  GetNode(kBBoxUV)->SetComputeCallback(&ComputeBBoxUV);
  GetNode(kBBox3D)->SetComputeCallback(&ComputeBBox3D);
  GetNode(kAreaUV)->SetComputeCallback(&ComputeAreaUV);
  GetNode(kArea3D)->SetComputeCallback(&ComputeArea3D);
  GetNode(kBox)->SetComputeCallback(&ComputeBox);
  GetNode(kNU)->SetComputeCallback(&ComputeNU);
  GetNode(kNV)->SetComputeCallback(&ComputeNV);
}

void CSubMeshGroup::Read(std::istream& stream, int mode) {
  CVal::Read(stream, mode);
  AttachComputeFunctions();
}

void CSubMeshGroup::WriteTypeName(std::ostream& stream) const {
  // 14 counts the 13 letters and the trailing space; CreateForTypeName compares the name without
  // that space.
  stream.write("CSubMeshGroup ", 14);
}

CRef CSubMeshGroup::CreateForTypeName(std::string_view typeName, CVal* parent) {
  if (typeName != "CSubMeshGroup") return CRef();
  return CRef(new CSubMeshGroup(parent));
}

// ---- Islands and geometry --------------------------------------------------------

std::vector<int> CSubMeshGroup::GetOwnIslandIDs() const {
  if (!Exists(kIslandIDs)) return {};
  return GetIntsByPath(kIslandIDs);
}

std::vector<int>& CSubMeshGroup::GetOwnIslandIDsForWrite() {
  if (!Exists(kIslandIDs)) Add(kIslandIDs, NewValOfType(TYPE_INTS));
  return GetIntsRefByPath(kIslandIDs);
}

bool CSubMeshGroup::HasVisibleSelectedIslands() const {
  const CMultiMeshUV& mesh = GetParentOfType<CMultiMeshUV>(*this);
  for (const int id : GetOwnIslandIDs()) {
    // Both bits must be set on the same island: one visible but unselected and another selected
    // but hidden do not add up to true.
    if (mesh.GetIsland(static_cast<std::uint32_t>(id))
            .HasProperty(CSubMesh::PROPERTY_VISIBLE | CSubMesh::PROPERTY_SELECTED)) {
      return true;
    }
  }
  return false;
}

bool CSubMeshGroup::GetIslandIDs(std::vector<std::uint32_t>& out, bool filterSelected,
                                 bool filterVisible, bool allIfNoneSelected) const {
  out.clear();
  const CMultiMeshUV& mesh = GetParentOfType<CMultiMeshUV>(*this);
  const bool any = HasVisibleSelectedIslands();
  // Take island 4 visible and unselected, island 7 selected and hidden, and all three options on.
  // No island has both flags, so selection is ignored and out becomes {4}; without
  // allIfNoneSelected it would be empty.
  const bool ignoreSelection = filterSelected && allIfNoneSelected && !any;
  for (const int id : GetOwnIslandIDs()) {
    const auto island = static_cast<std::uint32_t>(id);
    const CSubMesh& subMesh = mesh.GetIsland(island);
    const bool selected =
        ignoreSelection || !filterSelected || subMesh.HasProperty(CSubMesh::PROPERTY_SELECTED);
    const bool visible = !filterVisible || subMesh.HasProperty(CSubMesh::PROPERTY_VISIBLE);
    if (selected && visible) out.push_back(island);
  }
  // Selection is ignored only when any is false, so both branches return the value of any. A false
  // result therefore does not mean that out is empty.
  return ignoreSelection ? false : any;
}

void CSubMeshGroup::FitBoxToBBoxUV() {
  // The aspect must be taken before the box is overwritten at the end.
  const CBox3D old = GetBox3dByPath(kBox);
  const double ratio = old.GetSizeY() == 0.0 ? 1.0 : old.GetSizeX() / old.GetSizeY();
  CBox3D box = GetBox3dByPath(kBBoxUV);
  // The side that already fits is kept and the other grows, so the islands stay covered. With an
  // old aspect of 2, islands of 6 x 2 (aspect 3) keep their width and get height 3, while islands
  // of 4 x 4 keep their height and get width 8.
  if (ratio < box.GetSizeX() / box.GetSizeY()) {
    box.SetSize(1, box.GetSizeX() / ratio, false);
  } else {
    box.SetSize(0, box.GetSizeY() * ratio, false);
  }
  GetBox3dRefByPath(kBox) = box;
}

// For a group that is neither root nor tile, later reads keep this size and only follow the
// islands' minimum corner, so islands that grow need another call. A tile's next read replaces the
// box with one derived from its parent.
void CSubMeshGroup::SetBoxFromBBoxUV() { GetBox3dRefByPath(kBox) = GetBox3dByPath(kBBoxUV); }

}  // namespace NTZR
