/*
 * Reads optional settings with a fallback and checks the "Auto" settings before the seam steps
 * run. Each ReadParamOr overload passes its typed getter to one shared template.
 * CheckAutoSeamParams works block by block, testing a block's switch before its values, and leaves
 * by exception at the first bad one, so reaching its end means acceptance.
 */
#include "select/autoseamparams.h"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "select/csegsteprewelder.h"
#include "select/csegstepunfold.h"
#include "value/cex.h"
#include "value/cval.h"

namespace NTZR {

namespace {

// The getter runs only when the key exists, so a present value of the wrong type throws instead of
// yielding the fallback.
template <class T, class Read>
T ReadOr(const CVal& params, std::string_view key, T fallback, Read read) {
  return params.Exists(key) ? (params.*read)(key) : fallback;
}

[[noreturn]] void RefuseAutoValue(std::string_view key, std::string_view rule) {
  throw CEx("Select: \"" + std::string(key) + "\" must be " + std::string(rule) +
            "; nothing was selected");
}

// There is no Exists test here, so a missing key goes to the getter.
void CheckFiniteDouble(const CVal& params, std::string_view key) {
  if (!std::isfinite(params.GetDoubleByPath(key))) RefuseAutoValue(key, "a finite number");
}

void CheckSmooth(const CVal& params) {
  CheckFiniteDouble(params, "Auto.Smooth.Force");
  constexpr std::string_view kIterations = "Auto.Smooth.Iterations";
  if (params.GetIntByPath(kIterations) > kSmoothIterationsMax)
    RefuseAutoValue(kIterations, "at most " + std::to_string(kSmoothIterationsMax));
  // The result is dropped: the read is made only for its bad-type error.
  if (params.Exists("Auto.Smooth.MapName")) params.GetStringByPath("Auto.Smooth.MapName");
}

void CheckQuasiDevelopable(const CVal& params) {
  constexpr std::string_view kDevelopability = "Auto.QuasiDevelopable.Developability";
  if (params.Exists(kDevelopability)) {
    const double value = params.GetDoubleByPath(kDevelopability);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(value >= 0.0 && value <= 1.0)) RefuseAutoValue(kDevelopability, "a number from 0 to 1");
  }
  for (const std::string_view key :
       {"Auto.QuasiDevelopable.IslandsNB", "Auto.QuasiDevelopable.IslandPolyNBMin"}) {
    // For example, -2 is refused while -1 and 0 pass.
    if (params.Exists(key) && params.GetIntByPath(key) < -1)
      RefuseAutoValue(key, "-1 (no limit) or more");
  }
  constexpr std::string_view kAreaMinRatio = "Auto.QuasiDevelopable.AreaMinRatio";
  if (params.Exists(kAreaMinRatio)) params.GetDoubleByPath(kAreaMinRatio);
  for (const std::string_view key :
       {"Auto.QuasiDevelopable.FitCones", "Auto.QuasiDevelopable.Straighten"}) {
    if (params.Exists(key)) params.GetBoolByPath(key);
  }
}

// These are the switches under which AddAutoSeamSteps adds CSegStepUnfold; keep the two in step.
bool UnfoldsIslands(const CVal& params) {
  return params.IsEnabled("Auto.StretchLimiter") || params.IsEnabled("Auto.SkeletonUnoverlap") ||
         params.IsEnabled("Auto.ReWeld.Threshold");
}

}  // namespace

double ReadParamOr(const CVal& params, std::string_view key, double fallback) {
  return ReadOr(params, key, fallback, &CVal::GetDoubleByPath);
}

int ReadParamOr(const CVal& params, std::string_view key, int fallback) {
  return ReadOr(params, key, fallback, &CVal::GetIntByPath);
}

bool ReadParamOr(const CVal& params, std::string_view key, bool fallback) {
  return ReadOr(params, key, fallback, &CVal::GetBoolByPath);
}

// Pass a real std::string as fallback: a string literal would pick the bool overload, because
// pointer to bool is a standard conversion and wins over the std::string constructor.
std::string ReadParamOr(const CVal& params, std::string_view key, std::string fallback) {
  return ReadOr(params, key, std::move(fallback), &CVal::GetStringByPath);
}

void CheckAutoSeamParams(const CVal& params) {
  if (params.Exists("Auto.LogLevel")) params.GetIntByPath("Auto.LogLevel");
  if (params.Exists("ProtectMapName")) params.GetStringByPath("ProtectMapName");
  if (params.IsEnabled("Auto.Smooth")) CheckSmooth(params);
  if (params.IsEnabled("Auto.SharpEdges.AngleMin"))
    CheckFiniteDouble(params, "Auto.SharpEdges.AngleMin");
  if (params.IsEnabled("Auto.Box") && params.Exists("Auto.Box.ActiveEdges"))
    params.GetStringsByPath("Auto.Box.ActiveEdges");
  if (params.IsEnabled("Auto.QuasiDevelopable")) CheckQuasiDevelopable(params);
  if (UnfoldsIslands(params) && params.Exists("Auto.FlatteningMode")) {
    const int mode = params.GetIntByPath("Auto.FlatteningMode");
    if (mode < 0 || mode > 2) throw CEx("Flatten mode unknown");
  }
  if (UnfoldsIslands(params)) CSegStepUnfold::CheckParams(params);
  if (params.IsEnabled("Auto.ReWeld.Threshold")) CSegStepReWelder::CheckParams(params);
}

}  // namespace NTZR
