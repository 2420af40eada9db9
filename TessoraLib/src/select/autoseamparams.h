#pragma once

#include <string>
#include <string_view>

namespace NTZR {

class CVal;

// The value at key (a path) in the select task's parameters, or fallback when
// the key is absent. A value of another type throws the value tree's bad-type
// error, naming the key. The seam steps read their optional settings this
// way.
double ReadParamOr(const CVal& params, std::string_view key, double fallback);
int ReadParamOr(const CVal& params, std::string_view key, int fallback);
bool ReadParamOr(const CVal& params, std::string_view key, bool fallback);
std::string ReadParamOr(const CVal& params, std::string_view key, std::string fallback);

// Refuses, before anything changes, "Auto" settings that the seam pipeline
// would trip over half-way: values of the wrong type (the value tree's
// bad-type error, naming the key), a missing "Auto.Smooth.Force" or
// "Auto.Smooth.Iterations" with "Auto.Smooth" on, and these values (CEx,
// naming the key):
//   "Auto.SharpEdges.AngleMin"                not a finite number
//   "Auto.Smooth.Force"                        not a finite number
//   "Auto.Smooth.Iterations"                   above kSmoothIterationsMax
//   "Auto.QuasiDevelopable.Developability"     outside [0, 1]
//   "Auto.QuasiDevelopable.IslandsNB",
//   "Auto.QuasiDevelopable.IslandPolyNBMin"    below -1
//   "Auto.FlatteningMode"                      not 0, 1 or 2 while a block
//                                              that unfolds is on ("Flatten
//                                              mode unknown")
//   "Auto.ReWeld.Threshold"                    0 or less, or not finite
//                                              (CSegStepReWelder::CheckParams)
// Keys that are off are not read.
//
// Runs on the calling thread; reads params only.
void CheckAutoSeamParams(const CVal& params);

// Beyond this many smoothing rounds the pipeline would only stall the worker.
inline constexpr int kSmoothIterationsMax = 10000;

}  // namespace NTZR
