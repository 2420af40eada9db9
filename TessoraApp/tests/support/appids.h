#pragma once

#include "feature/FeatureIds.h"

// The numbers the tests and the panel benches speak to the application in,
// written once: the values of "Vars.EditMode.ElementMode" and
// "Vars.EditMode.ToolMode". Command and feature ids are the program's own
// names (feature/FeatureIds.h); FeatureIds_test pins the numbers that users'
// files keep.
namespace NTZRAppTest::AppIds {

// Element modes.
inline constexpr int kPointMode = 0;
inline constexpr int kEdgeMode = 1;
inline constexpr int kPolygonMode = 2;
inline constexpr int kIslandMode = 3;

// Tool modes.
inline constexpr int kSelectTool = 1;
inline constexpr int kTranslateTool = 2;
inline constexpr int kDensityTool = 5;
inline constexpr int kOptimizeTool = 6;
inline constexpr int kProtectTool = 7;
inline constexpr int kPinTool = 8;
inline constexpr int kUnfoldTool = 9;
inline constexpr int kSpreadTool = 10;

}  // namespace NTZRAppTest::AppIds
