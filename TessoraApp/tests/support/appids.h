#pragma once

// The numbers the tests and the panel benches speak to the application in,
// written once: the values of "Vars.EditMode.ElementMode" and
// "Vars.EditMode.ToolMode", and the scripting commands' ids (the program's
// command table). Tests spell them out rather than take them from the
// program, so a renumbered id fails them.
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

// Scripting commands.
inline constexpr int kCommandSave = 1;
inline constexpr int kCommandLoad = 2;
inline constexpr int kCommandInitLib = 3;
inline constexpr int kCommandUndo = 4;
inline constexpr int kCommandRedo = 5;
inline constexpr int kCommandUnfold = 6;
inline constexpr int kCommandPack = 8;
inline constexpr int kCommandOptimize = 10;
inline constexpr int kCommandIslandProperties = 11;
inline constexpr int kCommandIslandGroups = 12;
inline constexpr int kCommandSet = 13;
inline constexpr int kCommandResetPrefs = 14;
inline constexpr int kCommandResetVars = 15;
inline constexpr int kCommandSavePrefs = 20;
inline constexpr int kCommandCut = 21;
inline constexpr int kCommandWeld = 22;
inline constexpr int kCommandResetTo3D = 23;
inline constexpr int kCommandConstrain = 24;
inline constexpr int kCommandMove = 25;
inline constexpr int kCommandUVSet = 27;
inline constexpr int kCommandHide = 28;
inline constexpr int kCommandLoadPrefs = 29;
inline constexpr int kCommandIslandCopy = 34;
inline constexpr int kCommandSymmetrySet = 35;
inline constexpr int kCommandPSExport = 36;
inline constexpr int kCommandRasterExport = 37;
inline constexpr int kCommandSelect = 38;
inline constexpr int kCommandDeform = 39;
inline constexpr int kCommandPaintMap = 40;

}  // namespace NTZRAppTest::AppIds
