/*
 * Checks the texts that declare task parameters, each made of a key, a type word and sometimes a
 * default. AllParameterGroups collects them, and the first test adds each to an empty table with
 * AddFormatted and looks it up again under the key that DeclaredName extracts. The other tests pin
 * down unusual key spellings and show that a whole declaration can be passed where a key is
 * expected. Result keys are outside the collected list, because their type word is not meant to be
 * parsed.
 */
#include "value/paramschema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "value/cval.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using NTZR::NewValOfType;
namespace NDecl = NTZR::NParamSchema;

// One namespace of declarations with a label for failure messages. The views do not own their
// characters, so the declared texts must outlive the list.
struct DeclarationGroup {
  const char* name;
  std::vector<std::string_view> declarations;
};

// Every parameter declaration of the header, group by group.
const std::vector<DeclarationGroup>& AllParameterGroups() {
  using namespace NTZR::NParamSchema;
  // Built on the first call and then shared, which makes the returned reference valid for the rest
  // of the run. The list is kept by hand: a new declaration is checked only once it has been
  // entered here, and a new namespace needs a group of its own.
  static const std::vector<DeclarationGroup> groups = {
      {"DataMap",
       {NDataMap::kPrimType, NDataMap::kData, NDataMap::kSize, NDataMap::kDefaultValue,
        NDataMap::kMaxValue, NDataMap::kMinValue, NDataMap::kScaleType}},
      {"Constrain", {NConstrain::kPrimType, NConstrain::kMode}},
      {"Cut", {NCut::kPrimType, NCut::kIDs}},
      {"Export",
       {NExport::kFile_Path, NExport::kFile_UVWProps, NExport::kFile_UVWInXYZ,
        NExport::kFile_UVWInXYZ_CroppingBox, NExport::kData, NExport::kData_UseImportedUVWPolygons,
        NExport::kReframeBox, NExport::kFile_FBX_Compatibilty,
        NExport::kIndexTable_VertexIDsToIslandIDs, NExport::kIndexTable_PolygonIDsToIslandIDs,
        NExport::kFile_FBX_DontRecycleUVElements, NExport::kFile_FBX_FormatDescriptor}},
      {"Hide",
       {NHide::kPrimType, NHide::kHide, NHide::kIsolate, NHide::kShow, NHide::kUseList,
        NHide::kUseSelection, NHide::kUseAll, NHide::kDeselect}},
      {"Import",
       {NImport::kData, NImport::kData_PolySizes, NImport::kData_PolyXYZIDs,
        NImport::kData_TriangleXYZIDs, NImport::kData_CoordsXYZ, NImport::kData_PolyUVWIDs,
        NImport::kData_CoordsUVW, NImport::kData_UseImportedUVWPolygons, NImport::kData_Maps,
        NImport::kFile, NImport::kFile_Path, NImport::kFile_XYZ, NImport::kFile_XYZUVW,
        NImport::kFile_UVWProps, NImport::kFile_ImportGroups, NImport::kNormalizeUVW,
        NImport::kData_UnmappedPolyIDs}},
      {"Init", {NInit::kUndoHistorySize}},
      {"IslandGroup",
       {NIslandGroup::kIslandIDs, NIslandGroup::kIslandByPolygonIDs, NIslandGroup::kProperties,
        NIslandGroup::kIDsTransfer, NIslandGroup::kAutoDelete, NIslandGroup::kMode,
        NIslandGroup::kGroupPath, NIslandGroup::kGroupPaths, NIslandGroup::kDeselect,
        NIslandGroup::kTileRows, NIslandGroup::kTileColumns, NIslandGroup::kUseTileSelection,
        NIslandGroup::kUseIslandSelection, NIslandGroup::kUseTileLocks,
        NIslandGroup::kUseIslandLocks, NIslandGroup::kMergingPolicy}},
      {"IslandProperties",
       {NIslandProperties::kIslandIDs, NIslandProperties::kIslandByPolygonIDs,
        NIslandProperties::kProperties, NIslandProperties::kMergingPolicy}},
      {"Move", {NMove::kPrimType, NMove::kMode, NMove::kTransform, NMove::kUseIslandSelection}},
      {"Optimize",
       {NOptimize::kPrimType, NOptimize::kProcessSelection, NOptimize::kProcessAllIfNoneSelected,
        NOptimize::kIDs, NOptimize::kBorderIntersection, NOptimize::kTriangleFlips,
        NOptimize::kProcessUsingBrushes, NOptimize::kKeepMetric, NOptimize::kExportVertIDs,
        NOptimize::kExportVertIDs_UseImportedPolygonUVW, NOptimize::kPinMapName,
        NOptimize::kProcessJustCut, NOptimize::kIterations, NOptimize::kMix,
        NOptimize::kAngleDistanceMix, NOptimize::kRoomSpace, NOptimize::kMinAngle,
        NOptimize::kFreeSelectionBorders, NOptimize::kFillHole}},
      {"Pack",
       {NPack::kProcessIslandSelection, NPack::kPostLayoutScalingProcessIslandSelection,
        NPack::kProcessTileSelection, NPack::kRecursionDepth, NPack::kRootGroup, NPack::kTranslate,
        NPack::kLayoutScalingMode, NPack::kScaling_Mode, NPack::kScaling_SpecifiedScale,
        NPack::kRotate_Mode, NPack::kRotate_Min, NPack::kRotate_Max, NPack::kRotate_Step,
        NPack::kMaxMutations, NPack::kResolution, NPack::kAccuracy, NPack::kSpacingSize,
        NPack::kMarginSize}},
      {"RasterExport",
       {NRasterExport::kFilePath, NRasterExport::kWidth, NRasterExport::kHeight,
        NRasterExport::kWidthHeightUnit, NRasterExport::kPrintResolution,
        NRasterExport::kPrintResolutionUnit, NRasterExport::kCroppingBox,
        NRasterExport::kFrontierOnly, NRasterExport::kSelectedIslands,
        NRasterExport::kNoExportIfEmpty, NRasterExport::kLZW}},
      {"Select",
       {NSelect::kPrimType,
        NSelect::kIDs,
        NSelect::kNull,
        NSelect::kAll,
        NSelect::kList,
        NSelect::kEdgesAsPolyAndPolySideIDs,
        NSelect::kNames,
        NSelect::kShortestPath,
        NSelect::kShortestPath_StartID,
        NSelect::kShortestPath_EndID,
        NSelect::kPolyArea,
        NSelect::kPolyArea_AbsoluteAngle,
        NSelect::kPolyArea_RelativeAngle,
        NSelect::kPolyArea_SmoothMix,
        NSelect::kPolyArea_SmoothIterations,
        NSelect::kLoop,
        NSelect::kLoop_MaxNum,
        NSelect::kLoop_MaxAngle,
        NSelect::kLoop_GeometryBased,
        NSelect::kSelect,
        NSelect::kDeSelect,
        NSelect::kMirror,
        NSelect::kXYZSpace,
        NSelect::kHighlight,
        NSelect::kKeepHighlighted,
        NSelect::kGrow,
        NSelect::kUnGrow,
        NSelect::kResetBefore,
        NSelect::kResetBeforeIfUnselected,
        NSelect::kHighlighted,
        NSelect::kFilterIslandVisible,
        NSelect::kFilterIslandSelected,
        NSelect::kRaycast,
        NSelect::kAutoHideIslands,
        NSelect::kBorder,
        NSelect::kParallel,
        NSelect::kSelected,
        NSelect::kCrossing,
        NSelect::kArc,
        NSelect::kObjects,
        NSelect::kPolyGroups,
        NSelect::kMaterials,
        NSelect::kSmoothingGroups,
        NSelect::kInterpretIDsUsingOriginalUVWPolys,
        NSelect::kExtremitiesFinder,
        NSelect::kNetwork,
        NSelect::kSegmentation,
        NSelect::kSharpestEdges,
        NSelect::kWorkingSetPrimType,
        NSelect::kPyramidalFrustum_Section,
        NSelect::kPyramidalFrustum_SectionNormal,
        NSelect::kPyramidalFrustum_Height,
        NSelect::kPyramidalFrustum_Apex,
        NSelect::kOrganic,
        NSelect::kOrganic_SegAmount,
        NSelect::kOrganic_UsePipesCutter,
        NSelect::kProtectMapName,
        NSelect::kReturnEdgesSel,
        NSelect::kAuto,
        NSelect::kAuto_ReWeld_Threshold,
        NSelect::kAuto_ReWeld_PolyMax,
        NSelect::kAuto_Skeleton,
        NSelect::kAuto_Skeleton_SegLevels,
        NSelect::kAuto_Box_ActiveEdges,
        NSelect::kAuto_QuasiDevelopable,
        NSelect::kAuto_QuasiDevelopable_Developability,
        NSelect::kAuto_QuasiDevelopable_IslandPolyNBMin,
        NSelect::kAuto_QuasiDevelopable_AreaMinRatio,
        NSelect::kAuto_QuasiDevelopable_FitCones,
        NSelect::kAuto_QuasiDevelopable_Straighten,
        NSelect::kAuto_QuasiDevelopable_IslandsNB,
        NSelect::kAuto_SharpEdges_AngleMin,
        NSelect::kAuto_Spectral_Vectors,
        NSelect::kAuto_HandleCutter,
        NSelect::kAuto_PipesCutter,
        NSelect::kAuto_Open,
        NSelect::kPolyArea_MinHoleSize}},
      {"TopoCopy", {NTopoCopy::kMode, NTopoCopy::kAreaThreshold}},
      {"Unfold",
       {NUnfold::kPrimType,
        NUnfold::kProcessSelection,
        NUnfold::kIDs,
        NUnfold::kProcessAllIfNoneSelected,
        NUnfold::kProcessNonFlats,
        NUnfold::kProcessJustCut,
        NUnfold::kProcessUsingBrushes,
        NUnfold::kBorderIntersections,
        NUnfold::kPinMapName,
        NUnfold::kTriangleFlips,
        NUnfold::kExportVertIDs,
        NUnfold::kExportVertIDs_UseImportedPolygonUVW,
        NUnfold::kMinAngle,
        NUnfold::kMix,
        NUnfold::kFillHole,
        NUnfold::kFreeSelectionBorders,
        NUnfold::kIterations,
        NUnfold::kPreIterations,
        NUnfold::kStopIfOutOFDomain,
        NUnfold::kRoomSpace}},
      {"UVSet", {NUVSet::kMode, NUVSet::kName}},
      {"Weld", {NWeld::kPrimType, NWeld::kMode, NWeld::kIDs}},
      {"XYZToUVW", {NXYZToUVW::kUseIslandSelection, NXYZToUVW::kRescale}},
  };
  return groups;
}

// Each declaration must be one that the schema builders can add: a valid type
// (a typo would only show when a task first builds its parameters), a default
// exactly where the text gives one, and the key that lookups use.
TEST(ParamSchema, EveryDeclarationDeclaresItsKey) {
  // A failed ASSERT in the body ends the whole test, so declarations after the first badly broken
  // one go unchecked in that run. A failed EXPECT lets the loop carry on and report several bad
  // texts together.
  for (const DeclarationGroup& group : AllParameterGroups()) {
    for (std::string_view declaration : group.declarations) {
      // The same few checks run for every text, so the line of a failure says little. The trace
      // adds the group and the full declaration to each message until the end of this pass.
      SCOPED_TRACE(std::string(group.name) + ": " + std::string(declaration));
      // A fresh table for each declaration. Keys such as "Deselect" occur in more than one group,
      // and in a shared table an earlier entry could make the lookup succeed for a declaration
      // that had added nothing.
      CRef table = NewValOfType(CVal::TYPE_TABLE);
      // Parses the text and adds the entry. The check is fatal because the following ones need
      // that entry.
      ASSERT_NO_THROW(CVal::AddFormatted(*table, declaration));
      // The key may be a dotted path, such as "File.FBX.Compatibilty", in which case the entry
      // lies inside nested tables. Exists and GetNode must both follow the same path that
      // AddFormatted created.
      const std::string_view key = CVal::DeclaredName(declaration);
      // Fatal as well, since the lines below go straight through the node that GetNode returns.
      ASSERT_TRUE(table->Exists(key));
      // The first blank separates the key from the type and the second introduces the default.
      // "#Auto.Skeleton table" has one blank and so no default. A default may contain blanks
      // itself, which is why the tests below ask for two or more and not for exactly two.
      const std::size_t blanks = std::count(declaration.begin(), declaration.end(), ' ');
      // An entry with a default must carry flags of exactly 4, one without exactly 2. The whole
      // value is compared, so an additional flag bit fails too.
      EXPECT_EQ(table->GetNode(key)->GetFlags(), blanks >= 2 ? 4u : 2u);
      if (blanks >= 2) {
        // A default must not be lost to a missing pair of quotes.
        const CVal& value = *table->GetNode(key);
        // Only string entries are looked at, since an unquoted text would leave them empty. It
        // follows that no string parameter in the list may declare an empty default: the test
        // could not tell it from a lost one.
        if (value.GetType() == CVal::TYPE_STRING) {
          EXPECT_FALSE(value.GetString().empty());
        }
      }
    }
  }
}

// Lookups go by the key text, so correcting a spelling in a declaration would cut it off from
// parameters already stored under the old one. These checks make such a change fail here first.
TEST(ParamSchema, OddKeySpellingsStayAsStoredFilesUseThem) {
  EXPECT_EQ(CVal::DeclaredName(NDecl::NExport::kFile_FBX_Compatibilty), "File.FBX.Compatibilty");
  EXPECT_EQ(CVal::DeclaredName(NDecl::NUnfold::kStopIfOutOFDomain), "StopIfOutOFDomain");
  // Select writes a capital S in the middle, while Hide and IslandGroup below do not. A caller has
  // to use the form of the task it addresses.
  EXPECT_EQ(CVal::DeclaredName(NDecl::NSelect::kDeSelect), "DeSelect");
  EXPECT_EQ(CVal::DeclaredName(NDecl::NHide::kDeselect), "Deselect");
  EXPECT_EQ(CVal::DeclaredName(NDecl::NIslandGroup::kDeselect), "Deselect");
  // Singular for Optimize, plural for Unfold: the two tasks do not share this key, so one request
  // table cannot set it for both under a single name.
  EXPECT_EQ(CVal::DeclaredName(NDecl::NOptimize::kBorderIntersection), "BorderIntersection");
  EXPECT_EQ(CVal::DeclaredName(NDecl::NUnfold::kBorderIntersections), "BorderIntersections");
}

TEST(ParamSchema, DeclarationsServeAsKeys) {
  CRef params = NewValOfType(CVal::TYPE_TABLE);
  // Stored under the bare key and then asked for with the full declaration, so the lookup has to
  // reduce that text to its key before searching.
  params->Add("Iterations", NewVal(7));
  // The default in the text plays no part in a lookup.
  EXPECT_TRUE(params->Exists(NDecl::NOptimize::kIterations));
  // The answer must be the 7 stored above. The declaration is used to find the entry, not to
  // supply a value.
  EXPECT_EQ(params->GetIntByPath(NDecl::NOptimize::kIterations), 7);

  // Enabling a declared entry that is missing declares it, tables included.
  params->Enable(NDecl::NSelect::kLoop_MaxNum);
  // Nothing named "Loop" was added before. Enable had to create the table first so that MaxNum has
  // a parent to live in.
  EXPECT_EQ(params->GetNode("Loop")->GetType(), CVal::TYPE_TABLE);
  // This test never stores 9999. It comes from the default written in the declaration, so changing
  // that default means changing this line.
  EXPECT_EQ(params->GetIntByPath("Loop.MaxNum"), 9999);

  // A result key is only a key: its type word is never parsed.
  params->Add(NDecl::NResult::NSelect::kEdgeSelection, NewVal(std::vector<int>{3, 4}));
  // The value keeps the type it was given, a list of ints, whatever the declaration says. The
  // parentheses around the expected vector keep the comma in its braces from being read as another
  // macro argument.
  EXPECT_EQ(params->GetIntsByPath("EdgeSelection"), (std::vector<int>{3, 4}));
}

}  // namespace
