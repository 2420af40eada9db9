#pragma once

// Every parameter declaration of the task parameter classes, the keys under
// which tasks file some of their results, and (through primtypes.h) the names
// of the primitive types.
//
// A declaration is "#", the key, a blank, a type name and optionally a blank
// and a default in the value tree's text form. It is written once here and
// then serves every user of the parameter: the class's schema builder adds it
// with CVal::AddFormatted, and tasks, panels and commands pass the same
// constant wherever a key is expected (the table operations read the key
// between "#" and the first blank). So a key's spelling, type and default live
// in one place.
//
// Two classes with a parameter of the same key have two constants, even when
// the texts are equal, so changing one class never touches another. The order
// of the constants in a group means nothing: a schema's order is its builder's.
//
// Some keys are misspelled on purpose ("File.FBX.Compatibilty",
// "StopIfOutOFDomain", "DeSelect" for selections beside "Deselect" elsewhere,
// "BorderIntersection" for optimise beside "BorderIntersections" for unfold):
// scripts and stored parameter files use these spellings. Do not correct them.
//
// The constants are compile-time texts, so they exist before any code runs.

#include <string_view>

#include "value/primtypes.h"  // kPrimTypeDefault .. kPrimTypeIslandGroup

namespace NTZR::NParamSchema {


// ---- Per-element data maps (CDataMap) ----------------------------------------
namespace NDataMap {
inline constexpr char kPrimType[] = "#PrimType string \"Vertex\"";
inline constexpr char kData[] = "#Data doubles";
inline constexpr char kSize[] = "#Size int 1";
inline constexpr char kDefaultValue[] = "#DefaultValue double 0.0";
inline constexpr char kMaxValue[] = "#MaxValue double";
inline constexpr char kMinValue[] = "#MinValue double";
inline constexpr char kScaleType[] = "#ScaleType string \"Normalized\"";
}  // namespace NDataMap

// ---- Result keys ---------------------------------------------------------------
// Keys that tasks add to their result table. Only the key part is ever used:
// the type word of the select key is not even a type name.
namespace NResult {
namespace NSelect {
// Added when the select parameter ReturnEdgesSel is on.
inline constexpr char kEdgeSelection[] = "#EdgeSelection Ints";
}  // namespace NSelect
namespace NExport {
inline constexpr char kData_CoordsUVW[] = "#Data.CoordsUVW doubles";
inline constexpr char kData_PolySizes[] = "#Data.PolySizes ints";
inline constexpr char kData_PolyUVWIDs[] = "#Data.PolyUVWIDs ints";
inline constexpr char kData_SelectedVertIDs[] = "#Data.SelectedVertIDs ints";
inline constexpr char kIndexTable_PolygonIDsToIslandIDs[] = "#IndexTable.PolygonIDsToIslandIDs ints";
inline constexpr char kIndexTable_VertexIDsToIslandIDs[] = "#IndexTable.VertexIDsToIslandIDs ints";
}  // namespace NExport
namespace NOptimize {
inline constexpr char kProcessedVertIDs[] = "#ProcessedVertIDs ints";
}  // namespace NOptimize
namespace NPack {
inline constexpr char kCoverages[] = "#Coverages doubles";
}  // namespace NPack
namespace NUnfold {
inline constexpr char kBijectionFailedIslandIDs[] = "#BijectionFailedIslandIDs ints";
inline constexpr char kProcessedVertIDs[] = "#ProcessedVertIDs ints";
}  // namespace NUnfold
}  // namespace NResult

// ---- Task parameters, one group per parameter class --------------------------
// Dots of a nested key become underscores in the constant's name.

namespace NConstrain {
inline constexpr char kPrimType[] = "#PrimType string \"Vertex\"";
inline constexpr char kMode[] = "#Mode string \"Pin\"";
}  // namespace NConstrain

namespace NCut {
inline constexpr char kPrimType[] = "#PrimType string \"Edge\"";
inline constexpr char kIDs[] = "#IDs ints";
}  // namespace NCut

namespace NExport {
inline constexpr char kFile_Path[] = "#File.Path string";
inline constexpr char kFile_UVWProps[] = "#File.UVWProps bool";
inline constexpr char kFile_UVWInXYZ[] = "#File.UVWInXYZ table";
inline constexpr char kFile_UVWInXYZ_CroppingBox[] = "#File.UVWInXYZ.CroppingBox box2d";
inline constexpr char kData[] = "#Data table";
inline constexpr char kData_UseImportedUVWPolygons[] = "#Data.UseImportedUVWPolygons bool";
inline constexpr char kReframeBox[] = "#ReframeBox box2d";
inline constexpr char kFile_FBX_Compatibilty[] = "#File.FBX.Compatibilty string";
inline constexpr char kIndexTable_VertexIDsToIslandIDs[] = "#IndexTable.VertexIDsToIslandIDs bool";
inline constexpr char kIndexTable_PolygonIDsToIslandIDs[] = "#IndexTable.PolygonIDsToIslandIDs bool";
// Not in the schema: the application adds these after building the parameters.
inline constexpr char kFile_FBX_DontRecycleUVElements[] = "#File.FBX.DontRecycleUVElements bool";
inline constexpr char kFile_FBX_FormatDescriptor[] = "#File.FBX.FormatDescriptor string";
}  // namespace NExport

namespace NHide {
inline constexpr char kPrimType[] = "#PrimType string \"Vertex\"";
inline constexpr char kHide[] = "#Hide bool";
inline constexpr char kIsolate[] = "#Isolate bool";
inline constexpr char kShow[] = "#Show bool";
inline constexpr char kUseList[] = "#UseList ints";
inline constexpr char kUseSelection[] = "#UseSelection bool";
inline constexpr char kUseAll[] = "#UseAll bool";
inline constexpr char kDeselect[] = "#Deselect bool";
}  // namespace NHide

namespace NImport {
inline constexpr char kData[] = "#Data table";
inline constexpr char kData_PolySizes[] = "#Data.PolySizes ints";
inline constexpr char kData_PolyXYZIDs[] = "#Data.PolyXYZIDs ints";
inline constexpr char kData_TriangleXYZIDs[] = "#Data.TriangleXYZIDs ints";
inline constexpr char kData_CoordsXYZ[] = "#Data.CoordsXYZ doubles";
inline constexpr char kData_PolyUVWIDs[] = "#Data.PolyUVWIDs ints";
inline constexpr char kData_CoordsUVW[] = "#Data.CoordsUVW doubles";
inline constexpr char kData_UseImportedUVWPolygons[] = "#Data.UseImportedUVWPolygons bool";
inline constexpr char kData_Maps[] = "#Data.Maps table";
inline constexpr char kFile[] = "#File table";
inline constexpr char kFile_Path[] = "#File.Path string";
inline constexpr char kFile_XYZ[] = "#File.XYZ bool";
inline constexpr char kFile_XYZUVW[] = "#File.XYZUVW bool";
inline constexpr char kFile_UVWProps[] = "#File.UVWProps bool";
inline constexpr char kFile_ImportGroups[] = "#File.ImportGroups bool";
inline constexpr char kNormalizeUVW[] = "#NormalizeUVW bool";
// Not in the schema: the import task files it inside Data.
inline constexpr char kData_UnmappedPolyIDs[] = "#Data.UnmappedPolyIDs ints";
}  // namespace NImport

namespace NInit {
inline constexpr char kUndoHistorySize[] = "#UndoHistorySize int";
}  // namespace NInit

namespace NIslandGroup {
inline constexpr char kIslandIDs[] = "#IslandIDs ints";
inline constexpr char kIslandByPolygonIDs[] = "#IslandByPolygonIDs ints";
inline constexpr char kProperties[] = "#Properties table";
inline constexpr char kIDsTransfer[] = "#IDsTransfer bool";
inline constexpr char kAutoDelete[] = "#AutoDelete bool";
inline constexpr char kMode[] = "#Mode string \"DefineGroup\"";
inline constexpr char kGroupPath[] = "#GroupPath string";
inline constexpr char kGroupPaths[] = "#GroupPaths strings";
inline constexpr char kDeselect[] = "#Deselect bool";
inline constexpr char kTileRows[] = "#TileRows int";
inline constexpr char kTileColumns[] = "#TileColumns int";
inline constexpr char kUseTileSelection[] = "#UseTileSelection bool";
inline constexpr char kUseIslandSelection[] = "#UseIslandSelection bool";
inline constexpr char kUseTileLocks[] = "#UseTileLocks bool";
inline constexpr char kUseIslandLocks[] = "#UseIslandLocks bool";
// Only the key is used: the builder adds the policy itself as a typed value.
inline constexpr char kMergingPolicy[] = "#MergingPolicy int";
}  // namespace NIslandGroup

namespace NIslandProperties {
inline constexpr char kIslandIDs[] = "#IslandIDs ints";
inline constexpr char kIslandByPolygonIDs[] = "#IslandByPolygonIDs ints";
inline constexpr char kProperties[] = "#Properties table";
// Only the key is used: the builder adds the policy itself as a typed value.
inline constexpr char kMergingPolicy[] = "#MergingPolicy int";
}  // namespace NIslandProperties

namespace NMove {
inline constexpr char kPrimType[] = "#PrimType string";
inline constexpr char kMode[] = "#Mode string";
inline constexpr char kTransform[] = "#Transform matrix3d";
inline constexpr char kUseIslandSelection[] = "#UseIslandSelection bool true";
}  // namespace NMove

namespace NOptimize {
inline constexpr char kPrimType[] = "#PrimType string \"Island\"";
inline constexpr char kProcessSelection[] = "#ProcessSelection bool";
inline constexpr char kProcessAllIfNoneSelected[] = "#ProcessAllIfNoneSelected bool";
inline constexpr char kIDs[] = "#IDs ints";
inline constexpr char kBorderIntersection[] = "#BorderIntersection bool";
inline constexpr char kTriangleFlips[] = "#TriangleFlips bool";
inline constexpr char kProcessUsingBrushes[] = "#ProcessUsingBrushes bool";
inline constexpr char kKeepMetric[] = "#KeepMetric bool";
inline constexpr char kExportVertIDs[] = "#ExportVertIDs table";
inline constexpr char kExportVertIDs_UseImportedPolygonUVW[] =
    "#ExportVertIDs.UseImportedPolygonUVW bool";
inline constexpr char kPinMapName[] = "#PinMapName string";
inline constexpr char kProcessJustCut[] = "#ProcessJustCut bool";
inline constexpr char kIterations[] = "#Iterations int 2";
inline constexpr char kMix[] = "#Mix double 1.0";
inline constexpr char kAngleDistanceMix[] = "#AngleDistanceMix double 1.0";
inline constexpr char kRoomSpace[] = "#RoomSpace double 0.001";
inline constexpr char kMinAngle[] = "#MinAngle double 0.00001";
inline constexpr char kFreeSelectionBorders[] = "#FreeSelectionBorders bool";
inline constexpr char kFillHole[] = "#FillHole bool";
}  // namespace NOptimize

namespace NPack {
inline constexpr char kProcessIslandSelection[] = "#ProcessIslandSelection bool";
inline constexpr char kPostLayoutScalingProcessIslandSelection[] =
    "#PostLayoutScalingProcessIslandSelection bool";
inline constexpr char kProcessTileSelection[] = "#ProcessTileSelection bool false";
inline constexpr char kRecursionDepth[] = "#RecursionDepth int 1";
inline constexpr char kRootGroup[] = "#RootGroup string \"RootGroup\"";
inline constexpr char kTranslate[] = "#Translate bool";
inline constexpr char kLayoutScalingMode[] = "#LayoutScalingMode int";
inline constexpr char kScaling_Mode[] = "#Scaling.Mode int";
inline constexpr char kScaling_SpecifiedScale[] = "#Scaling.SpecifiedScale double";
inline constexpr char kRotate_Mode[] = "#Rotate.Mode int";
inline constexpr char kRotate_Min[] = "#Rotate.Min double";
inline constexpr char kRotate_Max[] = "#Rotate.Max double";
inline constexpr char kRotate_Step[] = "#Rotate.Step double";
inline constexpr char kMaxMutations[] = "#MaxMutations int";
inline constexpr char kResolution[] = "#Resolution int";
inline constexpr char kAccuracy[] = "#Accuracy double";
inline constexpr char kSpacingSize[] = "#SpacingSize double";
inline constexpr char kMarginSize[] = "#MarginSize double";
}  // namespace NPack

namespace NRasterExport {
inline constexpr char kFilePath[] = "#FilePath string";
inline constexpr char kWidth[] = "#Width double 512.0";
inline constexpr char kHeight[] = "#Height double 512.0";
inline constexpr char kWidthHeightUnit[] = "#WidthHeightUnit string \"px\"";
inline constexpr char kPrintResolution[] = "#PrintResolution double 72.0";
inline constexpr char kPrintResolutionUnit[] = "#PrintResolutionUnit string \"px/cm\"";
inline constexpr char kCroppingBox[] = "#CroppingBox box2d";
inline constexpr char kFrontierOnly[] = "#FrontierOnly bool";
inline constexpr char kSelectedIslands[] = "#SelectedIslands bool";
inline constexpr char kNoExportIfEmpty[] = "#NoExportIfEmpty bool";
inline constexpr char kLZW[] = "#LZW bool";
}  // namespace NRasterExport

namespace NSelect {
// PrimType of the select schema is added directly from kPrimTypeDefault; this
// declaration (with its own default) serves only as the key.
inline constexpr char kPrimType[] = "#PrimType string \"Edge\"";
inline constexpr char kIDs[] = "#IDs ints";
inline constexpr char kNull[] = "#Null bool";
inline constexpr char kAll[] = "#All bool";
inline constexpr char kList[] = "#List bool";
inline constexpr char kEdgesAsPolyAndPolySideIDs[] = "#EdgesAsPolyAndPolySideIDs bool";
inline constexpr char kNames[] = "#Names strings";
inline constexpr char kShortestPath[] = "#ShortestPath table";
inline constexpr char kShortestPath_StartID[] = "#ShortestPath.StartID int";
inline constexpr char kShortestPath_EndID[] = "#ShortestPath.EndID int";
inline constexpr char kPolyArea[] = "#PolyArea table";
inline constexpr char kPolyArea_AbsoluteAngle[] = "#PolyArea.AbsoluteAngle double";
inline constexpr char kPolyArea_RelativeAngle[] = "#PolyArea.RelativeAngle double";
inline constexpr char kPolyArea_SmoothMix[] = "#PolyArea.SmoothMix double";
inline constexpr char kPolyArea_SmoothIterations[] = "#PolyArea.SmoothIterations double";
inline constexpr char kLoop[] = "#Loop table";
inline constexpr char kLoop_MaxNum[] = "#Loop.MaxNum int 9999";
inline constexpr char kLoop_MaxAngle[] = "#Loop.MaxAngle double 180.0";
inline constexpr char kLoop_GeometryBased[] = "#Loop.GeometryBased bool";
inline constexpr char kSelect[] = "#Select bool";
inline constexpr char kDeSelect[] = "#DeSelect bool";
inline constexpr char kMirror[] = "#Mirror bool";
inline constexpr char kXYZSpace[] = "#XYZSpace bool";
inline constexpr char kHighlight[] = "#Highlight bool";
inline constexpr char kKeepHighlighted[] = "#KeepHighlighted bool";
inline constexpr char kGrow[] = "#Grow bool";
inline constexpr char kUnGrow[] = "#UnGrow bool";
inline constexpr char kResetBefore[] = "#ResetBefore bool";
inline constexpr char kResetBeforeIfUnselected[] = "#ResetBeforeIfUnselected bool";
inline constexpr char kHighlighted[] = "#Highlighted bool";
inline constexpr char kFilterIslandVisible[] = "#FilterIslandVisible bool";
inline constexpr char kFilterIslandSelected[] = "#FilterIslandSelected bool";
inline constexpr char kRaycast[] = "#Raycast bool";
inline constexpr char kAutoHideIslands[] = "#AutoHideIslands bool";
inline constexpr char kBorder[] = "#Border bool";
inline constexpr char kParallel[] = "#Parallel bool";
inline constexpr char kSelected[] = "#Selected bool";
inline constexpr char kCrossing[] = "#Crossing bool";
inline constexpr char kArc[] = "#Arc table";
inline constexpr char kObjects[] = "#Objects strings";
inline constexpr char kPolyGroups[] = "#PolyGroups strings";
inline constexpr char kMaterials[] = "#Materials strings";
inline constexpr char kSmoothingGroups[] = "#SmoothingGroups ints";
inline constexpr char kInterpretIDsUsingOriginalUVWPolys[] =
    "#InterpretIDsUsingOriginalUVWPolys bool";
inline constexpr char kExtremitiesFinder[] = "#ExtremitiesFinder table";
inline constexpr char kNetwork[] = "#Network table";
inline constexpr char kSegmentation[] = "#Segmentation table";
inline constexpr char kSharpestEdges[] = "#SharpestEdges table";
inline constexpr char kWorkingSetPrimType[] = "#WorkingSetPrimType string";
inline constexpr char kPyramidalFrustum_Section[] = "#PyramidalFrustum.Section doubles";
inline constexpr char kPyramidalFrustum_SectionNormal[] = "#PyramidalFrustum.SectionNormal vector3d";
inline constexpr char kPyramidalFrustum_Height[] = "#PyramidalFrustum.Height double";
inline constexpr char kPyramidalFrustum_Apex[] = "#PyramidalFrustum.Apex vector3d";
inline constexpr char kOrganic[] = "#Organic table";
inline constexpr char kOrganic_SegAmount[] = "#Organic.SegAmount double";
inline constexpr char kOrganic_UsePipesCutter[] = "#Organic.UsePipesCutter bool";
inline constexpr char kProtectMapName[] = "#ProtectMapName string";
inline constexpr char kReturnEdgesSel[] = "#ReturnEdgesSel bool";
// Auto is declared before its members in the schema: declaring a table after
// its members would replace them by an empty table.
inline constexpr char kAuto[] = "#Auto table";
inline constexpr char kAuto_ReWeld_Threshold[] = "#Auto.ReWeld.Threshold double";
inline constexpr char kAuto_ReWeld_PolyMax[] = "#Auto.ReWeld.PolyMax int";
inline constexpr char kAuto_Skeleton[] = "#Auto.Skeleton table";
inline constexpr char kAuto_Skeleton_SegLevels[] = "#Auto.Skeleton.SegLevels ints";
inline constexpr char kAuto_Box_ActiveEdges[] = "#Auto.Box.ActiveEdges strings";
inline constexpr char kAuto_QuasiDevelopable[] = "#Auto.QuasiDevelopable table";
inline constexpr char kAuto_QuasiDevelopable_Developability[] =
    "#Auto.QuasiDevelopable.Developability double";
inline constexpr char kAuto_QuasiDevelopable_IslandPolyNBMin[] =
    "#Auto.QuasiDevelopable.IslandPolyNBMin int";
inline constexpr char kAuto_QuasiDevelopable_AreaMinRatio[] =
    "#Auto.QuasiDevelopable.AreaMinRatio double";
inline constexpr char kAuto_QuasiDevelopable_FitCones[] = "#Auto.QuasiDevelopable.FitCones bool";
inline constexpr char kAuto_QuasiDevelopable_Straighten[] = "#Auto.QuasiDevelopable.Straighten bool";
inline constexpr char kAuto_QuasiDevelopable_IslandsNB[] = "#Auto.QuasiDevelopable.IslandsNB int";
inline constexpr char kAuto_SharpEdges_AngleMin[] = "#Auto.SharpEdges.AngleMin double";
inline constexpr char kAuto_Spectral_Vectors[] = "#Auto.Spectral.Vectors int";
// Not in the schema: the seam and selection panels add these afterwards.
inline constexpr char kAuto_HandleCutter[] = "#Auto.HandleCutter bool";
inline constexpr char kAuto_PipesCutter[] = "#Auto.PipesCutter bool";
inline constexpr char kAuto_Open[] = "#Auto.Open bool";
inline constexpr char kPolyArea_MinHoleSize[] = "#PolyArea.MinHoleSize int";
}  // namespace NSelect

namespace NTopoCopy {
inline constexpr char kMode[] = "#Mode string";
inline constexpr char kAreaThreshold[] = "#AreaThreshold double";
}  // namespace NTopoCopy

namespace NUnfold {
inline constexpr char kPrimType[] = "#PrimType string \"Island\"";
inline constexpr char kProcessSelection[] = "#ProcessSelection bool";
inline constexpr char kIDs[] = "#IDs ints";
inline constexpr char kProcessAllIfNoneSelected[] = "#ProcessAllIfNoneSelected bool";
inline constexpr char kProcessNonFlats[] = "#ProcessNonFlats bool";
inline constexpr char kProcessJustCut[] = "#ProcessJustCut bool";
inline constexpr char kProcessUsingBrushes[] = "#ProcessUsingBrushes bool";
inline constexpr char kBorderIntersections[] = "#BorderIntersections bool";
inline constexpr char kPinMapName[] = "#PinMapName string";
inline constexpr char kTriangleFlips[] = "#TriangleFlips bool";
inline constexpr char kExportVertIDs[] = "#ExportVertIDs table";
inline constexpr char kExportVertIDs_UseImportedPolygonUVW[] =
    "#ExportVertIDs.UseImportedPolygonUVW bool";
inline constexpr char kMinAngle[] = "#MinAngle double 0.00001";
inline constexpr char kMix[] = "#Mix double 1.0";
inline constexpr char kFillHole[] = "#FillHole bool";
inline constexpr char kFreeSelectionBorders[] = "#FreeSelectionBorders bool";
inline constexpr char kIterations[] = "#Iterations int 1";
inline constexpr char kPreIterations[] = "#PreIterations int 5";
inline constexpr char kStopIfOutOFDomain[] = "#StopIfOutOFDomain bool false";
inline constexpr char kRoomSpace[] = "#RoomSpace double 0.0";
}  // namespace NUnfold

namespace NUVSet {
inline constexpr char kMode[] = "#Mode string \"SetCurrent\"";
inline constexpr char kName[] = "#Name string";
}  // namespace NUVSet

namespace NWeld {
inline constexpr char kPrimType[] = "#PrimType string \"Edge\"";
inline constexpr char kMode[] = "#Mode string \"All\"";
inline constexpr char kIDs[] = "#IDs ints";
}  // namespace NWeld

namespace NXYZToUVW {
inline constexpr char kUseIslandSelection[] = "#UseIslandSelection bool";
inline constexpr char kRescale[] = "#Rescale bool";
}  // namespace NXYZToUVW

// ---- Primitive type names ------------------------------------------------------
// kPrimTypeDefault, kPrimTypeVertex, kPrimTypeEdge, kPrimTypeTriangle,
// kPrimTypePolygon, kPrimTypeIsland and kPrimTypeIslandGroup are defined once
// in value/primtypes.h, included above; they are the plain-name group of this
// header.

}  // namespace NTZR::NParamSchema
