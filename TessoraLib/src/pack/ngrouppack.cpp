#include "pack/ngrouppack.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "engine/ctessora.h"
#include "geometry/ngeomtools_hull.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "pack/cslicedarea.h"
#include "value/cex.h"
#include "value/ctransform2.h"
#include "value/paramschema.h"

namespace NTZR::NFinalPack {

namespace {

namespace NPack = NParamSchema::NPack;

CRef LookupSetting(std::string_view name, const CRef& params, const CRef& pack,
                   const CRef& rootPack) {
  return CVal::LookupFallback(name, params, pack, rootPack, CRef());
}

int LookupInt(std::string_view name, const CRef& params, const CRef& pack, const CRef& rootPack,
              int fallback) {
  const CRef value = LookupSetting(name, params, pack, rootPack);
  return value ? value->GetInt() : fallback;
}

double LookupDouble(std::string_view name, const CRef& params, const CRef& pack,
                    const CRef& rootPack, double fallback) {
  const CRef value = LookupSetting(name, params, pack, rootPack);
  return value ? value->GetDouble() : fallback;
}

[[noreturn]] void ThrowBadParameter(std::string_view name, const std::string& what) {
  throw CEx("Error: The parameter '" + std::string(CVal::DeclaredName(name)) + "' " + what);
}

CRef GetPackTable(const CVal& value) {
  return value.Exists("TopoStable.Pack") ? value.Get("TopoStable.Pack") : CRef();
}

// Every UVW of the document, for putting the mesh back between runs and after
// a failure.
class CSavedUVs {
 public:
  explicit CSavedUVs(CMultiMeshUV& mesh) : m_mesh(mesh) {
    m_uvs.reserve(mesh.GetVertsNB());
    for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) m_uvs.push_back(mesh.GetVert(v).GetUVW());
  }
  void Restore() const {
    for (std::uint32_t v = 0; v < m_uvs.size(); ++v) m_mesh.GetVert(v).SetUVW(m_uvs[v]);
  }

 private:
  CMultiMeshUV& m_mesh;
  std::vector<CVector3> m_uvs;
};

// The angle by which an unlocked, rotatable item is turned about its box
// centre, after any pre-rotation the mode asks for (applied here).
double ComputeOrientation(CPackItem& item, int mode) {
  switch (mode) {
    case 1:
    case 2: {
      // Turning by the first edge first makes the result independent of the
      // item's current turn; the hull's narrowest edge then sets the angle.
      item.TransformUV(CRot2(-item.GetFirstEdgeAngle(), CVector2(0, 0)));
      const double narrowest =
          NGeomTools::GetNarrowestEdgeAngle(NGeomTools::ComputeConvexHull(item.GetOutlinePoints()));
      return mode == 1 ? -narrowest : std::numbers::pi / 2.0 - narrowest;
    }
    case 3:
      return -item.GetAxisAngle(CVector3(1, 0, 0));
    case 5:
      return -item.GetAxisAngle(CVector3(0, 0, 1));
    default:
      return -item.GetAxisAngle(CVector3(0, 1, 0));
  }
}

struct SAreaSums {
  double UV = 0.0;
  double Space = 0.0;
};

// The reference sums of the scaling modes 2 to 5 (and others but 0, 1, 6).
SAreaSums ComputeAreaSums(CTessora& lib, int mode, const std::vector<CPackItem>& items,
                          const std::vector<bool>& locked) {
  SAreaSums sums;
  if (mode == 0 || mode == 1 || mode == 6) return sums;
  if (mode == 5) {
    sums.UV = lib.GetMesh().GetDoubleByPath("AreaUV");
    sums.Space = lib.GetMesh().GetDoubleByPath("Area3D");
  } else {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const bool counted = mode == 2 ? !locked[i] : (mode == 4 ? locked[i] : true);
      if (!counted) continue;
      sums.UV += items[i].GetDouble("AreaUV");
      sums.Space += items[i].GetDouble("Area3D");
    }
  }
  if (!(sums.UV > 0.0) || !(sums.Space > 0.0)) {
    for (const CPackItem& item : items) {
      sums.UV += item.GetDouble("AreaUV");
      sums.Space += item.GetDouble("Area3D");
    }
  }
  return sums;
}

double ComputeScale(const CPackItem& item, int mode, const SAreaSums& sums, double specifiedScale) {
  if (mode == 0) return 1.0;
  double areaUV = item.GetDouble("AreaUV");
  if (areaUV == 0.0) areaUV = 1.0;
  double scale = std::sqrt(item.GetDouble("Area3D") / areaUV);
  if (mode == 6) {
    scale *= specifiedScale;
  } else if (mode != 1) {
    scale *= std::sqrt(sums.UV / sums.Space);
  }
  // A scale that is not positive (or not a number) would flip or wipe the
  // item: it keeps its size instead.
  return scale > 0.0 ? scale : 1.0;
}

void CheckTarget(const CBox2D& target) {
  if (!target.IsNumeric() || !std::isfinite(target.GetXMin()) || !std::isfinite(target.GetXMax()) ||
      !std::isfinite(target.GetYMin()) || !std::isfinite(target.GetYMax())) {
    throw CEx("Error: The target box of the packing is not finite.");
  }
  if (target.GetXMin() > target.GetXMax() || target.GetYMin() > target.GetYMax()) {
    throw CEx("Error: The target box of the packing is inverted.");
  }
  if (target.GetSizeX() == 0.0) {
    throw CEx("Error: The target box of the packing has no width.");
  }
}

void ApplyTransforms(const std::vector<CPackItem>& items, const std::vector<SOrderEntry>& order,
                     const std::vector<CTransform2>& transforms) {
  const std::size_t count = std::min(order.size(), transforms.size());
  for (std::size_t i = 0; i < count; ++i) {
    items[static_cast<std::size_t>(order[i].Index)].TransformUV(transforms[i]);
  }
}

// Passes of the whole packing with a widened spacing, at most, and how much
// more than the shortfall each widens it.
constexpr int kMaxSpacingPasses = 6;
constexpr double kSpacingPassGrowth = 1.02;
constexpr double kSpacingPassMargin = 1.01;
// The first pass's spacing over the width estimate's: packed layouts come
// out up to about a tenth wider than the estimate (real shells, 5 to 5,000
// islands), and a pass that then falls short of the spacing costs a whole
// second packing. A gap a few percent wider than asked costs next to
// nothing.
constexpr double kFirstPassSpacingSpare = 1.15;

// The factor by which the layout fit shrinks or stretches the gaps at least:
// the smaller of the target's and the items' union box's width and height
// ratios (the uniform fit scales by it, the stretch by it or more).
double ComputeFitScale(const std::vector<CPackItem>& items, const CBox2D& target) {
  CBox2D content;
  for (const CPackItem& item : items) content.Extend(item.GetBox3d("BBoxUV").GetBox2D());
  const double scaleU = content.GetSizeX() > 0.0 ? target.GetSizeX() / content.GetSizeX()
                                                 : std::numeric_limits<double>::infinity();
  const double scaleV = content.GetSizeY() > 0.0 ? target.GetSizeY() / content.GetSizeY()
                                                 : std::numeric_limits<double>::infinity();
  return std::min(scaleU, scaleV);
}

// The next orders to run: up to count of them, order first, then its
// mutations, while runs are left (counted down here). order becomes the
// order after the last one taken; exhausted is set when no mutation is left.
std::vector<std::vector<SOrderEntry>> TakeOrders(std::vector<SOrderEntry>& order, int count,
                                                 int& runs, bool& exhausted) {
  std::vector<std::vector<SOrderEntry>> taken;
  while (static_cast<int>(taken.size()) < count && runs > 0 && !exhausted) {
    taken.push_back(order);
    --runs;
    if (runs > 0 && !NextMutation(order)) exhausted = true;
  }
  return taken;
}

// Steps 8 to 11 for one spacing: a region holding the locked items, then the
// placement once per mutation of order, keeping the run of best quality
// (its order and transforms). Items are put back to oriented after every
// run. False when the runs were cancelled.
//
// The runs are independent of each other, so as many as there are threads
// are made at once, then weighed in order as one after another would be
// (the first of equal quality kept, the mutations ended after a run of
// quality 0 or less): the same layout for any thread count. A display level
// of 2 moves islands during a run: those runs go one at a time.
bool RunMutations(CTessora& lib, const CRef& params, const CRef& rootPack,
                  const std::vector<CPackItem>& items, const std::vector<bool>& locked,
                  std::vector<SOrderEntry> order, const CBox2D& target, double aspect,
                  double sliceWidth, double spacing, int runs, int displayLevel,
                  const CSavedUVs& oriented, std::vector<SOrderEntry>& bestOrder,
                  std::vector<CTransform2>& bestTransforms) {
  CSlicedArea region(target.GetCorner(0), sliceWidth);
  region.SetMaxSlices(kMaxPackSlices);
  // 8. Locked items only block space.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!locked[i]) continue;
    COutline outline;
    CollectOutline(outline, items[i], CEdgeUV::FRONTIER_MASK);
    CSlicedArea shape(CVector2(0, 0), -1);
    shape.Build(outline, sliceWidth, spacing);
    region.Occupy(shape, CVector2(0, 0), true);
  }

  double best = -std::numeric_limits<double>::max();
  const auto show = [&](const std::vector<SOrderEntry>& shownOrder,
                        const std::vector<CTransform2>& transforms) {
    // A display level of 2 has moved islands during the run already.
    oriented.Restore();
    ApplyTransforms(items, shownOrder, transforms);
    lib.SendLiveData("Mesh", lib.Get("Mesh"));
    oriented.Restore();
  };
  const int perBatch = displayLevel >= 2 ? 1 : std::max(1, omp_get_max_threads());
  bool exhausted = false;
  // The first order runs whatever "MaxMutations" says.
  runs = std::max(runs, 1);
  for (int k = 0; runs > 0 && !exhausted;) {
    const std::vector<std::vector<SOrderEntry>> batch =
        TakeOrders(order, perBatch, runs, exhausted);
    lib.GetState().Step = k;
    std::vector<std::vector<CTransform2>> transforms(1);
    std::vector<double> qualities;
    if (batch.size() == 1) {
      CSlicedArea runRegion(region);
      qualities.push_back(PlaceItems(lib, params, rootPack, runRegion, aspect, batch[0], items,
                                     transforms[0], spacing));
    } else {
      qualities =
          PlaceOrders(lib, params, rootPack, region, aspect, batch, items, transforms, spacing);
    }
    for (std::size_t j = 0; j < batch.size(); ++j, ++k) {
      lib.GetState().Step = k;
      if (qualities[j] > best) {
        best = qualities[j];
        bestOrder = batch[j];
        bestTransforms = transforms[j];
        show(batch[j], transforms[j]);
      } else if (displayLevel >= 1) {
        show(batch[j], transforms[j]);
      }
      if (lib.IsCancelled()) return false;
      if (!(qualities[j] > 0.0)) return true;
    }
  }
  return true;
}
}  // namespace

SGroupPackSettings ReadGroupPackSettings(const CRef& params, const CRef& groupPack,
                                         const CRef& rootPack) {
  SGroupPackSettings settings;
  settings.ScalingMode = LookupInt(NPack::kScaling_Mode, params, groupPack, rootPack, 0);
  settings.Resolution = LookupInt(NPack::kResolution, params, groupPack, rootPack, -1);
  settings.Accuracy = LookupDouble(NPack::kAccuracy, params, groupPack, rootPack, 0.01);
  settings.Spacing = LookupDouble(NPack::kSpacingSize, params, groupPack, rootPack, 0.0);
  settings.MaxMutations = LookupInt(NPack::kMaxMutations, params, groupPack, rootPack, 1);
  if (settings.Resolution != -1 &&
      (settings.Resolution < 1 || settings.Resolution > kMaxPackSlices)) {
    ThrowBadParameter(NPack::kResolution,
                      "must be -1 or between 1 and " + std::to_string(kMaxPackSlices) + ".");
  }
  if (settings.Resolution == -1 &&
      (!(settings.Accuracy > 0.0) || !std::isfinite(settings.Accuracy))) {
    ThrowBadParameter(NPack::kAccuracy, "must be a positive finite number.");
  }
  if (!(settings.Spacing >= 0.0) || !std::isfinite(settings.Spacing)) {
    ThrowBadParameter(NPack::kSpacingSize, "must be a finite number, zero or positive.");
  }
  return settings;
}

bool NextMutation(std::vector<SOrderEntry>& order) {
  std::vector<SOrderEntry> next = order;
  const bool exists = std::next_permutation(
      next.rbegin(), next.rend(),
      [](const SOrderEntry& a, const SOrderEntry& b) { return a.Key < b.Key; });
  if (exists) order = std::move(next);
  return exists;
}

std::optional<double> PackGroup(CTessora& lib, const CRef& params, const CRef& rootGroup,
                                const CRef& group, bool layoutFit, const CBox2D& target,
                                std::size_t* skipped) {
  if (group->IsEnabled("TopoStable.Pack.Stacked")) return std::nullopt;

  // 1-2. Items and the tables their settings come from.
  std::vector<CPackItem> items;
  CPackItem(group).CollectChildren(items, false, true, "", false);
  const auto unpackable = std::remove_if(
      items.begin(), items.end(), [](const CPackItem& item) { return !item.HasPackableUVs(); });
  if (skipped != nullptr) *skipped += static_cast<std::size_t>(items.end() - unpackable);
  items.erase(unpackable, items.end());
  const CRef rootPack = GetPackTable(*rootGroup);
  const CRef groupPack = GetPackTable(*group);
  const bool useSelection =
      params && params->IsEnabled(CVal::DeclaredName(NPack::kProcessIslandSelection));
  const bool translate = params && params->IsEnabled(CVal::DeclaredName(NPack::kTranslate));
  const int displayLevel =
      params && params->Exists("DisplayLevel") ? params->GetIntByPath("DisplayLevel") : 0;

  // Everything that can be refused is read before the first item moves.
  const SGroupPackSettings settings = ReadGroupPackSettings(params, groupPack, rootPack);
  std::vector<bool> locked(items.size());
  std::vector<int> rotateModes(items.size(), 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    locked[i] = items[i].IsLocked(useSelection);
    if (locked[i]) continue;
    rotateModes[i] =
        LookupInt(NPack::kRotate_Mode, params, GetPackTable(*items[i].Value), rootPack, 0);
    if (translate) GetRotationRange(params, rootPack, items[i]);
  }
  double specifiedScale = 1.0;
  if (settings.ScalingMode == 6) {
    const std::string_view name = CVal::DeclaredName(NPack::kScaling_SpecifiedScale);
    // Read from the parameters alone: a missing value is the path error.
    if (!params) throw CVal::CExNotFound(std::string(name));
    specifiedScale = params->GetDoubleByPath(name);
    if (!std::isfinite(specifiedScale)) {
      ThrowBadParameter(NPack::kScaling_SpecifiedScale, "must be a finite number.");
    }
  }
  if (translate) {
    CheckTarget(target);
    // A gap wider than the whole box cannot be meant.
    if (settings.Spacing > std::max(target.GetSizeX(), target.GetSizeY())) {
      ThrowBadParameter(NPack::kSpacingSize, "is larger than the target box.");
    }
  }

  CMultiMeshUV& mesh = lib.GetMesh();
  const CSavedUVs original(mesh);
  try {
    // 3-4. Orientation and scale of the unlocked items, about their box centres.
    const SAreaSums sums = ComputeAreaSums(lib, settings.ScalingMode, items, locked);
    double estimatedArea = 0.0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      CPackItem& item = items[i];
      if (!locked[i]) {
        double angle = 0.0;
        if (rotateModes[i] != 0 && item.UpdateMayRotate(false)) {
          angle = ComputeOrientation(item, rotateModes[i]);
        }
        const double scale = ComputeScale(item, settings.ScalingMode, sums, specifiedScale);
        if (angle != 0.0 || scale != 1.0) {
          const CVector2 centre = item.GetBox3d("BBoxUV").GetBox2D().GetCenter();
          item.TransformUV(CScale2(scale, centre).Compose(CRot2(angle, centre)));
        }
      }
      estimatedArea += item.GetEstimatedArea();
    }
    if (!translate) return std::nullopt;

    // 7. Nothing to move (all locked, or no visible child at all): checked
    // before the geometry, which has nothing to measure then.
    if (std::all_of(locked.begin(), locked.end(), [](bool l) { return l; })) {
      return std::nullopt;
    }

    // 6. Geometry of the runs.
    const double targetWidth = target.GetSizeX();
    const double height = target.GetSizeY() == 0.0 ? 1.0 : target.GetSizeY();
    const double aspect = targetWidth / height;
    double spacing = settings.Spacing;
    const double rootCount = std::sqrt(static_cast<double>(items.size()));
    double widthEstimate = 0.0;
    if (layoutFit) {
      widthEstimate =
          std::sqrt(aspect * estimatedArea) / std::exp(-rootCount * spacing / targetWidth);
      spacing = spacing * widthEstimate / targetWidth * kFirstPassSpacingSpare;
    } else {
      widthEstimate = std::sqrt(aspect * estimatedArea) + rootCount * spacing;
    }
    const double sliceWidth =
        settings.Resolution != -1 ? widthEstimate / settings.Resolution : settings.Accuracy;
    if (!(sliceWidth > 0.0) || !std::isfinite(sliceWidth) ||
        widthEstimate / sliceWidth > kMaxPackSlices || spacing / sliceWidth > kMaxPackSlices) {
      ThrowBadParameter(settings.Resolution != -1 ? NPack::kResolution : NPack::kAccuracy,
                        "gives slices that do not suit this group's size and spacing.");
    }
    // 9. Largest first; a stable sort keeps equal sizes in list order, so
    // that a packing can be repeated exactly.
    std::vector<SOrderEntry> sorted;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (locked[i]) continue;
      sorted.push_back({static_cast<int>(i), items[i].GetBox3d("BBoxUV").GetBox2D().GetArea()});
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SOrderEntry& a, const SOrderEntry& b) { return a.Key > b.Key; });

    const CSavedUVs oriented(mesh);
    std::vector<SOrderEntry> bestOrder;
    std::vector<CTransform2> bestTransforms;
    // The layout fit scales the packed layout by the smaller of the target's
    // and the layout's width and height ratios, and every gap with it: the
    // spacing above is only an estimate of what returns to the requested
    // spacing. A layout that came out larger is packed again with the spacing
    // it needs, so that every gap is at least the requested one after the fit.
    double keptRatio = -1.0;
    // The layout's size over the target's (1 / fit scale) grows about
    // linearly with the spacing, by one gap per item along a side at first
    // guess, then by what the passes so far showed.
    const double requested = settings.Spacing;
    const double firstGrowth = rootCount / std::min(target.GetSizeX(), height);
    double lastSpacing = 0.0;
    double lastSize = 0.0;
    for (int pass = 0; pass < kMaxSpacingPasses; ++pass) {
      std::vector<SOrderEntry> passOrder;
      std::vector<CTransform2> passTransforms;
      const bool cancelled = !RunMutations(lib, params, rootPack, items, locked, sorted, target,
                                           aspect, sliceWidth, spacing, settings.MaxMutations,
                                           displayLevel, oriented, passOrder, passTransforms);
      oriented.Restore();
      ApplyTransforms(items, passOrder, passTransforms);
      const double size = 1.0 / ComputeFitScale(items, target);
      const double ratio = layoutFit && requested > 0.0 ? spacing / (size * requested) : 1.0;
      if (ratio > keptRatio) {
        keptRatio = ratio;
        bestOrder = std::move(passOrder);
        bestTransforms = std::move(passTransforms);
      }
      oriented.Restore();
      if (cancelled || ratio >= 1.0) break;
      // The spacing that returns to the requested one on the predicted
      // layout (size + growth x (next - spacing)) x requested = next, with a
      // little to spare; at least a little more than this pass fell short.
      double growth = firstGrowth;
      if (pass > 0 && spacing != lastSpacing) {
        growth = std::clamp((size - lastSize) / (spacing - lastSpacing), 0.0, 4.0 * firstGrowth);
      }
      lastSpacing = spacing;
      lastSize = size;
      const double fallback = spacing / ratio * kSpacingPassGrowth;
      const double denominator = 1.0 - requested * growth;
      const double predicted = denominator > 0.05 ? requested * (size - growth * spacing) /
                                                        denominator * kSpacingPassMargin
                                                  : fallback;
      spacing = std::isfinite(predicted) && predicted > fallback / kSpacingPassGrowth ? predicted
                                                                                      : fallback;
      if (!(spacing / sliceWidth <= kMaxPackSlices)) break;
    }

    // 12. The best run, for good.
    ApplyTransforms(items, bestOrder, bestTransforms);
    if (keptRatio < 1.0) return requested * keptRatio;
    return std::nullopt;
  } catch (...) {
    original.Restore();
    throw;
  }
}

}  // namespace NTZR::NFinalPack
