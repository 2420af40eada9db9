#include "select/segstepsmosaic.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "mesh/csubmesh.h"
#include "select/autoseamparams.h"
#include "select/cquasidevelopable.h"
#include "value/cval.h"

namespace NTZR {

namespace {

std::string ReadProtectMapName(const CVal& params) {
  return ReadParamOr(params, "ProtectMapName", std::string());
}

}  // namespace

CSegStepMosaic::CSegStepMosaic() : CSegStep("Mosaic", true) {}

std::vector<std::uint32_t> CSegStepMosaic::Action(CSubMesh& island, CProgress& progress,
                                                  CVal& params) {
  const double developability = ReadParamOr(params, "Auto.QuasiDevelopable.Developability", 0.8);
  const int minPolys = ReadParamOr(params, "Auto.QuasiDevelopable.IslandPolyNBMin", -1);
  const double areaRatio = ReadParamOr(params, "Auto.QuasiDevelopable.AreaMinRatio", -1.0);
  const bool fitCones = ReadParamOr(params, "Auto.QuasiDevelopable.FitCones", false);
  const int islands = ReadParamOr(params, "Auto.QuasiDevelopable.IslandsNB", -1);
  const bool straighten = ReadParamOr(params, "Auto.QuasiDevelopable.Straighten", true);
  CQuasiDevelopable mosaic;
  return mosaic.Mosaic(island, progress, 1.0 - developability, minPolys, areaRatio, fitCones,
                       islands, straighten, 30, ReadProtectMapName(params));
}

CSegStepSplit::CSegStepSplit() : CSegStep("SplitInTwo", true) {}

bool CSegStepSplit::IsApplicable(CSubMesh& island) { return HasQualityPending(island); }

std::vector<std::uint32_t> CSegStepSplit::Action(CSubMesh& island, CProgress& progress,
                                                 CVal& params) {
  const auto polys = static_cast<std::int32_t>(island.GetPolysNB());
  CQuasiDevelopable mosaic;
  return mosaic.Mosaic(island, progress, 0.5, polys / 3, -1.0, false, std::min(2, polys), true, 50,
                       ReadProtectMapName(params));
}

}  // namespace NTZR
