#include "pack/ctaskpack.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/ctessora.h"
#include "engine/packparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "pack/cpackitem.h"
#include "pack/ngrouppack.h"
#include "value/cbox2d.h"
#include "value/cex.h"
#include "value/cmatrix3.h"
#include "value/ctransform2.h"
#include "value/paramschema.h"

namespace NTZR {

namespace {

namespace NPack = NParamSchema::NPack;

constexpr char kParams[] = "Params";
constexpr char kPackTable[] = "TopoStable.Pack";
constexpr char kStacked[] = "TopoStable.Pack.Stacked";
constexpr char kBox[] = "TopoStable.Box";
constexpr char kBBoxUV[] = "BBoxUV";
constexpr char kIsTile[] = "IsTile";
constexpr char kIsRoot[] = "IsRoot";

CSubMeshGroup& AsGroup(const CRef& value) { return dynamic_cast<CSubMeshGroup&>(*value); }

CRef GetPackTable(const CVal& value) {
  return value.Exists(kPackTable) ? value.Get(kPackTable) : CRef();
}

double LookupDouble(std::string_view name, const CRef& params, const CRef& pack,
                    const CRef& rootPack, double fallback) {
  const CRef value = CVal::LookupFallback(CVal::DeclaredName(name), params, pack, rootPack, CRef());
  return value ? value->GetDouble() : fallback;
}

int LookupInt(std::string_view name, const CRef& params, const CRef& pack, const CRef& rootPack,
              int fallback) {
  const CRef value = CVal::LookupFallback(CVal::DeclaredName(name), params, pack, rootPack, CRef());
  return value ? value->GetInt() : fallback;
}

// The key under which group sits in its parent's "Children", for messages.
std::string GetGroupKey(const CRef& group) {
  const CVal* children = group->GetParent();
  if (children == nullptr || children->GetType() != CVal::TYPE_TABLE) return std::string();
  const CTable& table = children->GetTable();
  for (auto it = table.begin(); it != table.end(); ++it) {
    if ((*it).Get() == group.Get()) return it.Key();
  }
  return std::string();
}

bool IsFiniteBox(const CBox3D& box) {
  return std::isfinite(box.GetXMin()) && std::isfinite(box.GetXMax()) &&
         std::isfinite(box.GetYMin()) && std::isfinite(box.GetYMax());
}

// One group the walk packs, with what was looked up and checked for it
// before anything moved.
struct SPlannedGroup {
  CRef Group;
  bool IsTile = false;
  double Margin = 0.0;
  int LayoutScalingMode = 0;
  double Spacing = 0.0;
};

// A number of the warning text, with six significant digits in the "C"
// locale.
std::string FormatSpacing(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 6);
  return std::string(text, end.ptr);
}

// The target of a tile: its box shrunk by the margin on every side (the W
// range becomes [m, 1 - m]; only U and V matter). Throws CEx when the tile's
// box or the margin leaves no room.
CBox3D ComputeTileTarget(const CRef& tile, const CBox3D& box, double margin) {
  if (!IsFiniteBox(box) || !(box.GetXMin() < box.GetXMax()) || !(box.GetYMin() < box.GetYMax())) {
    throw CEx("Error: The box of the tile '" + GetGroupKey(tile) + "' is empty or inverted.");
  }
  if (!std::isfinite(margin) || margin < 0.0) {
    throw CEx("Error: The parameter '" + std::string(CVal::DeclaredName(NPack::kMarginSize)) +
              "' must be a finite number, zero or positive.");
  }
  const CBox3D target(box.GetXMin() + margin, box.GetXMax() - margin, box.GetYMin() + margin,
                      box.GetYMax() - margin, margin, 1.0 - margin);
  if (!(target.GetXMin() < target.GetXMax()) || !(target.GetYMin() < target.GetYMax())) {
    throw CEx("Error: The parameter '" + std::string(CVal::DeclaredName(NPack::kMarginSize)) +
              "' leaves no room in the tile '" + GetGroupKey(tile) + "'.");
  }
  return target;
}

// Applies a planar or 3D transform to an item's UVW.
void TransformItem(const NFinalPack::CPackItem& item, const CTransform& t) {
  if (item.IsGroup != 0) {
    item.GetGroup().TransformUV(t);
  } else {
    item.GetSubMesh().TransformUV(t);
  }
}

// The stored boxes of the user groups, which the walk rewrites: put back when
// the walk fails half way (the task's undo capture holds only UVs).
class CSavedGroupBoxes {
 public:
  explicit CSavedGroupBoxes(const CRef& root) {
    CSubMeshGroup::ForEachGroup(root, -1, [this](CRef group) {
      if (group->IsEnabled(kIsTile) || group->IsEnabled(kIsRoot)) return;
      m_boxes.emplace_back(group, group->GetBox3dByPath(kBox));
    });
  }
  void Restore() const {
    for (const auto& [group, box] : m_boxes) group->GetBox3dRefByPath(kBox) = box;
  }

 private:
  std::vector<std::pair<CRef, CBox3D>> m_boxes;
};

// The visible islands of a tile, at any depth, whose UV box passes the
// tile's own box (margin included): a pack that keeps the islands' scale
// leaves there what does not fit. With selectedOnly only the selected ones,
// the others having stayed where they were.
std::size_t CountIslandsOutsideTile(const CRef& tile, bool selectedOnly) {
  const CBox3D box = tile->GetBox3dByPath(kBox);
  // Rounding of the fit's box transform, relative to the tile's size.
  const double tolerance = 1e-9 * std::max({1.0, box.GetSizeX(), box.GetSizeY()});
  std::vector<NFinalPack::CPackItem> items;
  NFinalPack::CPackItem(tile, true).CollectChildren(items, selectedOnly, true, "", true);
  std::size_t outside = 0;
  for (const NFinalPack::CPackItem& item : items) {
    if (item.IsGroup != 0 || !item.HasPackableUVs()) continue;
    const CBox3D uv = item.GetBox3d(kBBoxUV);
    if (uv.GetXMin() < box.GetXMin() - tolerance || uv.GetXMax() > box.GetXMax() + tolerance ||
        uv.GetYMin() < box.GetYMin() - tolerance || uv.GetYMax() > box.GetYMax() + tolerance) {
      ++outside;
    }
  }
  return outside;
}

// The warning of islands left outside their tiles, naming how many and
// where; empty when every island is inside.
std::string DescribeIslandsOutside(std::size_t count, const std::vector<std::string>& tiles) {
  if (count == 0) return std::string();
  std::string where;
  for (const std::string& tile : tiles) where += (where.empty() ? "'" : ", '") + tile + "'";
  return std::to_string(count) + (count == 1 ? " island lies" : " islands lie") + " outside " +
         (tiles.size() == 1 ? "the tile " : "the tiles ") + where +
         " after packing: the islands keep their scale and do not fit. Fit the layout to the "
         "tile (Fit, or the packing option \"Fit After Pack\") or lower their scale.";
}

}  // namespace

// ---- The task --------------------------------------------------------------------

CTaskPack::CTaskPack(CRef params) : CTask(UNDO_UVS, "Pack", true) {
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CTaskPackParams(params ? *params : *empty)), true);
}

CTaskPack::CTaskPack(const CTaskPack& other) : CTask(other) {}

CTaskPack::~CTaskPack() = default;

CVal* CTaskPack::Clone() const { return new CTaskPack(*this); }

const CTaskPackParams& CTaskPack::GetParams() const {
  return dynamic_cast<const CTaskPackParams&>(*GetNode(kParams));
}

void CTaskPack::Do(CTessora& lib) {
  CTask::Do(lib);
  Pack(lib, Get(kParams));
  EndUndoCapture(lib);
}

void CTaskPack::Pack(CTessora& lib, const CRef& params) {
  CRef result = NewValOfType(TYPE_TABLE);
  CVal::AddFormatted(*result, NParamSchema::NResult::NPack::kCoverages);
  SetResult(result);

  CMultiMeshUV& mesh = lib.GetMesh();
  const std::string rootName = params->GetStringByPath(CVal::DeclaredName(NPack::kRootGroup));
  const CRef root = mesh.Get(rootName);
  if (dynamic_cast<CSubMeshGroup*>(root.Get()) == nullptr) {
    throw CEx("Error: The parameter 'RootGroup' names '" + rootName +
              "', which is not an island group.");
  }
  const bool tileSelection = params->IsEnabled(CVal::DeclaredName(NPack::kProcessTileSelection));
  const bool islandSelection =
      params->IsEnabled(CVal::DeclaredName(NPack::kProcessIslandSelection));
  const bool postLayoutSelection =
      params->IsEnabled(CVal::DeclaredName(NPack::kPostLayoutScalingProcessIslandSelection));

  const int depth = AsGroup(root).GetDepth(0);
  const std::string_view recursionName = CVal::DeclaredName(NPack::kRecursionDepth);
  const int recursion = params->Exists(recursionName) ? params->GetIntByPath(recursionName) : 0;
  // A negative depth asks for no bound.
  const int level = islandSelection || recursion < 0 || recursion > depth ? depth : recursion;
  const CRef rootPack = GetPackTable(*root);

  // The groups of every level, deepest first, each checked before the first
  // one moves: packing changes UVs only, never the tree or its locks, so the
  // groups collected now are those the walk would meet.
  std::vector<SPlannedGroup> plan;
  for (int l = level; l >= 0; --l) {
    for (CRef& group : NFinalPack::CollectGroupsAtLevel(root, l, tileSelection, islandSelection)) {
      if (group->IsEnabled(kStacked)) continue;
      const CRef pack = GetPackTable(*group);
      SPlannedGroup planned;
      planned.Spacing = NFinalPack::ReadGroupPackSettings(params, pack, rootPack).Spacing;
      planned.IsTile = group->IsEnabled(kIsTile);
      if (planned.IsTile) {
        planned.Margin = LookupDouble(NPack::kMarginSize, params, pack, rootPack, 0.0);
        ComputeTileTarget(group, group->GetBox3dByPath(kBox), planned.Margin);
      }
      planned.LayoutScalingMode = LookupInt(NPack::kLayoutScalingMode, params, pack, rootPack, 0);
      planned.Group = std::move(group);
      plan.push_back(std::move(planned));
    }
  }

  // The group whose fitted layout fell furthest short of its spacing, and
  // the spacing it reached.
  const SPlannedGroup* shortest = nullptr;
  double reached = 0.0;
  // Islands and groups left out for their UVs, over every group packed.
  std::size_t skipped = 0;
  const CSavedGroupBoxes savedBoxes(root);
  try {
    for (const SPlannedGroup& planned : plan) {
      // Read now: a group's box follows its content, which deeper levels
      // have just moved.
      CBox3D box = planned.Group->GetBox3dByPath(kBox);
      if (planned.IsTile) box = ComputeTileTarget(planned.Group, box, planned.Margin);
      const int mode = planned.LayoutScalingMode;
      const bool layoutFit = planned.IsTile && (mode == 2 || mode == 3);
      const std::optional<double> spacing = NFinalPack::PackGroup(
          lib, params, root, planned.Group, layoutFit, box.GetBox2D(), &skipped);
      if (spacing &&
          (shortest == nullptr || *spacing / planned.Spacing < reached / shortest->Spacing)) {
        shortest = &planned;
        reached = *spacing;
      }
      if (planned.IsTile) {
        NFinalPack::ApplyLayoutScaling(lib, mode, planned.Group, box, postLayoutSelection);
      } else {
        AsGroup(planned.Group).FitBoxToBBoxUV();
      }
      // What is packed stays; the boxes are refreshed by the next pack.
      if (lib.IsCancelled()) break;
    }
    if (!lib.IsCancelled()) CSubMeshGroup::ForEachGroup(root, -1, &NFinalPack::UpdateGroupBox);
  } catch (...) {
    savedBoxes.Restore();
    throw;
  }
  // A packed tile that leaves islands outside has not done what was asked,
  // whatever the layout scaling: the user must hear of it.
  std::size_t outside = 0;
  std::vector<std::string> tilesWithOutside;
  if (!lib.IsCancelled()) {
    for (const SPlannedGroup& planned : plan) {
      if (!planned.IsTile) continue;
      const std::size_t count = CountIslandsOutsideTile(planned.Group, islandSelection);
      if (count == 0) continue;
      outside += count;
      tilesWithOutside.push_back(GetGroupKey(planned.Group));
    }
  }
  std::string warning = DescribeIslandsOutside(outside, tilesWithOutside);
  if (outside > 0) result->Add("Warning.IslandsOutside", NewVal(static_cast<int>(outside)));
  const auto addWarning = [&warning](const std::string& text) {
    warning = warning.empty() ? text : warning + " " + text;
  };
  if (skipped > 0) {
    addWarning(
        "Islands whose UVs are not finite numbers or enclose no area were left out of the "
        "packing and keep their UVs (" +
        std::to_string(skipped) + " left out).");
  }
  if (shortest != nullptr) {
    // The layout stays (islands never overlap), but closer than asked: the
    // user must know before baking textures with that spacing in mind.
    const std::string spacingWarning =
        "The spacing " + FormatSpacing(shortest->Spacing) + " of the group '" +
        GetGroupKey(shortest->Group) +
        "' could not be kept once its layout was fitted to its box: the islands keep at least " +
        FormatSpacing(reached) + " apart.";
    warning = warning.empty() ? spacingWarning : spacingWarning + " " + warning;
    result->Add("Warning.Spacing", NewVal(reached));
  }
  if (!warning.empty()) {
    result->Add("Warning.Msg", NewVal(warning));
    result->Add("Warning.Code", NewVal(0));
  }
}

// ---- The walk's pieces -----------------------------------------------------------------

namespace NFinalPack {

bool IsGroupAtLevel(const CRef& group, int depth, int level, bool tileSelection,
                    bool islandSelection, std::vector<CRef>& collected) {
  const CPackItem item(group, true);
  const bool isTile = group->IsEnabled(kIsTile);
  const bool isRoot = group->IsEnabled(kIsRoot);
  if (depth == level) {
    if (!isRoot && !item.IsLocked(isTile && tileSelection)) collected.push_back(group);
    return false;
  }
  if (isRoot) return true;
  return !item.IsLocked(isTile ? tileSelection : islandSelection);
}

std::vector<CRef> CollectGroupsAtLevel(const CRef& root, int level, bool tileSelection,
                                       bool islandSelection) {
  std::vector<CRef> collected;
  CSubMeshGroup::ForEachGroupDescendIf(
      root,
      [&](CRef group, int depth) {
        return IsGroupAtLevel(group, depth, level, tileSelection, islandSelection, collected);
      },
      0);
  return collected;
}

void ApplyLayoutScaling(CTessora& /*lib*/, int mode, const CRef& tile, const CBox3D& box,
                        bool selectedOnly) {
  std::vector<CPackItem> items;
  CPackItem(tile, true).CollectChildren(items, selectedOnly, true, "", false);
  // What the packing left out for its UVs stays where it is here too: a NaN
  // box would carry into every item's transform.
  std::erase_if(items, [](const CPackItem& item) { return !item.HasPackableUVs(); });

  // The layout is flat: every item's W range is centred on 0.
  for (const CPackItem& item : items) {
    if (item.IsGroup == 0) item.GetSubMesh().ClearProperty(CSubMesh::PROPERTY_CUT_WELD);
    const double centreW = item.GetBox3d(kBBoxUV).GetCenterZ();
    if (centreW == 0.0) continue;
    CMatrix3 identity;
    identity.SetIdentity();
    TransformItem(item, CTransform3(identity, CVector3(0.0, 0.0, -centreW)));
  }

  CBox3D content;
  for (const CPackItem& item : items) content.Extend(item.GetBox3d(kBBoxUV));
  if (!content.IsValid()) return;

  const auto applyToAll = [&items](const CTransform2& t) {
    for (const CPackItem& item : items) item.TransformUV(t);
  };
  switch (mode) {
    case 1:
      applyToAll(CTransl2(box.GetXMin() - content.GetXMin(), box.GetYMin() - content.GetYMin()));
      break;
    case 2: {
      // The largest box of the layout's proportions at the lower left corner.
      const double contentWidth = content.GetSizeX() == 0.0 ? 1.0 : content.GetSizeX();
      const double contentHeight = content.GetSizeY() == 0.0 ? 1.0 : content.GetSizeY();
      const double contentAspect = content.GetSizeX() / contentHeight;
      const double boxAspect = box.GetSizeX() / (box.GetSizeY() == 0.0 ? 1.0 : box.GetSizeY());
      CBox3D target = box;
      if (boxAspect > contentAspect) {
        target.XMaxRef() = box.GetXMin() + box.GetSizeY() * content.GetSizeX() / contentHeight;
      } else {
        target.YMaxRef() = box.GetYMin() + box.GetSizeX() * content.GetSizeY() / contentWidth;
      }
      applyToAll(CBoxTransform2(content, target));
      break;
    }
    case 3:
      applyToAll(CBoxTransform2(content, box));
      break;
    default:
      break;
  }
}

void UpdateGroupBox(const CRef& group) {
  if (group->IsEnabled(kIsTile) || group->IsEnabled(kIsRoot)) return;
  AsGroup(group).SetBoxFromBBoxUV();
}

}  // namespace NFinalPack
}  // namespace NTZR
