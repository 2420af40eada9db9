#include "pack/nplacement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "engine/ctessora.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "pack/cslicedarea.h"
#include "value/cex.h"
#include "value/paramschema.h"

namespace NTZR::NFinalPack {

namespace {

constexpr double kHuge = std::numeric_limits<double>::max();

double LookupDouble(std::string_view name, const CRef& a, const CRef& b, const CRef& c,
                    double fallback) {
  const CRef value = CVal::LookupFallback(name, a, b, c, NewVal(fallback));
  const double result = value->GetDouble();
  if (!std::isfinite(result)) {
    throw CEx("Error: The parameter '" + std::string(CVal::DeclaredName(name)) +
              "' must be a finite number.");
  }
  return result;
}

// 0.5 |aspect - w/h| / (w/h + aspect): how far a box of that width and
// height is from the requested aspect, between 0 and 0.5.
double AspectPenalty(double aspect, double width, double height) {
  const double ratio = width / height;
  return 0.5 * std::abs(aspect - ratio) / (ratio + aspect);
}

CRef GetPackTable(const CPackItem& item) {
  return item.Exists("TopoStable.Pack") ? item.GetValue()->Get("TopoStable.Pack") : CRef();
}

}  // namespace

SRotationRange GetRotationRange(const CRef& params, const CRef& rootPack, const CPackItem& item) {
  const CRef pack = GetPackTable(item);
  constexpr double toRadians = std::numbers::pi / 180.0;
  namespace NPack = NParamSchema::NPack;
  const double minDegrees = LookupDouble(NPack::kRotate_Min, params, pack, rootPack, 0.0);
  const double maxDegrees = LookupDouble(NPack::kRotate_Max, params, pack, rootPack, 360.0);
  const double stepDegrees = LookupDouble(NPack::kRotate_Step, params, pack, rootPack, 0.0);
  if (stepDegrees < 0.0) {
    throw CEx("Error: The parameter 'Rotate.Step' must not be negative.");
  }
  SRotationRange range{minDegrees * toRadians, maxDegrees * toRadians, stepDegrees * toRadians};
  if (range.Min >= range.Max) std::swap(range.Min, range.Max);
  if (range.Step > 0.0 && (range.Max - range.Min) / range.Step > kMaxRotationTrials) {
    throw CEx("Error: The parameter 'Rotate.Step' is too small for the rotation range.");
  }
  if (!item.GetMayRotate()) range.Step = 0.0;
  return range;
}

double PlaceItems(CTessora& lib, const CRef& params, const CRef& rootPack, CSlicedArea& region,
                  double aspect, const std::vector<SOrderEntry>& order,
                  const std::vector<CPackItem>& items, std::vector<CTransform2>& transforms,
                  double spacing) {
  // Everything that can fail is read before the region or any UV changes.
  double total = 0.0;
  std::vector<SRotationRange> ranges;
  std::vector<double> areas;
  ranges.reserve(order.size());
  areas.reserve(order.size());
  for (const SOrderEntry& entry : order) {
    if (entry.Index < 0 || static_cast<std::size_t>(entry.Index) >= items.size()) {
      NTZR_THROW_CODE_EX("PlaceItems: order entry " + std::to_string(entry.Index) +
                         " is outside the item list");
    }
    const CPackItem& item = items[static_cast<std::size_t>(entry.Index)];
    areas.push_back(item.GetDouble("AreaUV"));
    total += areas.back();
    ranges.push_back(GetRotationRange(params, rootPack, item));
  }
  const bool showEachIsland =
      params && params->Exists("DisplayLevel") && params->GetIntByPath("DisplayLevel") >= 2;

  transforms.clear();
  double placed = 0.0;
  const double totalForProgress = total == 0.0 ? 1.0 : total;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const CPackItem& item = items[static_cast<std::size_t>(order[i].Index)];
    const SRotationRange& range = ranges[i];
    placed += areas[i];

    COutline outline;
    CollectOutline(outline, item, CEdgeUV::FRONTIER_MASK);
    const CVector2 centre = outline.GetBox().GetCenter();

    double bestCost = kHuge;
    bool tried = false;
    CSlicedArea bestShape(CVector2(0, 0), -1);
    CVector2 bestTranslation;
    CTransform2 bestTransform;
    // Angles are counted from the minimum rather than summed step by step, and
    // the last one may exceed the maximum by rounding only, so that 0 to 180
    // by 30 does try 180.
    const double slack = 1e-9 * range.Step;
    for (int k = 0;; ++k) {
      const double angle = std::min(range.Min + k * range.Step, range.Max);
      if (!(range.Min + k * range.Step <= range.Max + slack)) break;
      CSlicedArea shape(CVector2(0, 0), -1);
      shape.Build(outline.Transformed(CRot2(angle, centre)), region.GetWidth(), spacing);
      const CVector2 t = region.FindPosition(shape, aspect, -1);
      CBox2D candidate = region.GetBox();
      candidate.Extend(shape.GetBox().Offset(t));
      double cost = kHuge;
      if (candidate.GetSizeX() > kGeometryTiny && candidate.GetSizeY() > kGeometryTiny) {
        cost = AspectPenalty(aspect, candidate.GetSizeX(), candidate.GetSizeY()) -
               placed / candidate.GetArea();
      }
      // Ties go to the later angle.
      if (bestCost >= cost) {
        bestCost = cost;
        bestTranslation = t;
        bestShape = shape;
        bestTransform = CTransform2(angle, centre, t);
        tried = true;
      }
      if (lib.IsCancelled() || range.Step == 0.0) break;
    }
    if (tried) region.Occupy(bestShape, bestTranslation, false);
    transforms.push_back(bestTransform);

    if (showEachIsland && item.IsGroup == 0) {
      CSubMesh& island = item.GetSubMesh();
      island.TransformUV(bestTransform);
      lib.SendLiveData("SubMesh", island.GetMultiMesh().GetIslandRef(
                                      static_cast<std::uint32_t>(island.GetIslandID())));
    }
    if (lib.IsCancelled()) return 0.0;
    lib.GetState().Progress.SetValue(static_cast<double>(i) / static_cast<double>(order.size()) *
                                         0.5 +
                                     placed / totalForProgress * 0.5);
  }

  const CBox2D& box = region.GetBox();
  const double covered = placed == 0.0 ? 0.0 : placed / box.GetArea();
  return covered - AspectPenalty(aspect, box.GetSizeX(), box.GetSizeY());
}

}  // namespace NTZR::NFinalPack
