#pragma once

// The automatic seams end to end, as a user runs them on a bare mesh: the
// select task's Auto source with a preset of "Auto" keys, then Cut along the
// seams it selected, Unfold and Optimize every island (flip guard on), and
// Pack; with the figures that judge the result. Shared by the end-to-end
// test and the automatic-seam benchmark.
#include <cstdint>
#include <string>
#include <vector>

#include "value/cref.h"

namespace NTZR {
class CTessora;
}

namespace NTZRTest {

// The documented preset: every step of the pipeline but the re-welder on,
// with one quality gate ("Auto.SQP"), settings chosen on the shared closed
// meshes for short seams at low stretch:
//   SharpEdges.AngleMin 60           creases become seams
//   Skeleton.SegLevels [1]           limbs are cut from the body
//   HandleCutter, PipesCutter on     tunnels and tubes opened
//   QuasiDevelopable                 mosaic with Developability 0.85,
//                                    IslandPolyNBMin 60
//   GussetCutter, StretchLimiter on  blocks repeat until islands flatten
//   SkeletonUnoverlap                within the limits without overlaps:
//     SegLevel 1, Smooth 3           the overlapping skeleton segments are
//                                    cut out, outlines smoothed 3 times
//   SQP 0.75                         the gate: without one the overlap-free
//                                    layout of the overlap block always
//                                    passes, no overlap is ever flagged, and
//                                    islands whose plain layout overlaps
//                                    stretch later under the border guard
//                                    (tr12j_cad: L2 3.30 without the gate
//                                    and level, 1.008 with them)
//   Smooth                           Force 0.5, Iterations 10 for the
//                                    segmenting steps
//   FlatteningMode 0, LogLevel 0
// The re-weld block stays off: it welds by a local test along the seam, and
// the islands it joins unfold later with far more stretch (L2 1.02 to 1.5 on
// the small shared meshes against 1.001 to 1.007 without it).
//
// Cut, Unfold ("TriangleFlips"; again with "BorderIntersections" on the
// islands whose layout overlaps itself), Optimize ("TriangleFlips"), the
// panel's two island-group requests and Pack ("Translate") run with their
// defaults otherwise.
NTZR::CRef AutoSeamPreset();

// What one end-to-end run measured.
struct SAutoSeamRun {
  // The document edge ids that the Auto selection selected, ascending.
  std::vector<std::uint32_t> SeamIDs;
  // Whether the selection changed nothing but the edge selection bits (2,
  // 0x800, 0x1000): same counts, positions, UVs and other flags.
  bool OnlySelectionChanged = false;
  std::uint32_t Islands = 0;
  // Total 3D seam length over the square root of the 3D area.
  double SeamLengthRatio = 0.0;
  // Sander's L2 stretch over the whole mesh (islands weighted by their 3D
  // area, each island's UVs scaled to its 3D area) and the mean angle error.
  double L2Stretch = 0.0;
  double AngleErrorDegrees = 0.0;
  // Sander's L-inf stretch: the largest of any triangle (UVs scaled as above).
  double LinfStretch = 0.0;
  // The largest and the mean (over islands, unweighted) per-island L2.
  double WorstIslandL2 = 0.0;
  double MeanIslandL2 = 0.0;
  std::uint32_t Flips = 0;
  // Triangles left without UV area.
  std::uint32_t ZeroAreaUV = 0;
  // Islands after the cut that are no disk (a handle left, or closed), and
  // those with a side of more than two polygons (no genus to judge).
  std::uint32_t NonDiskIslands = 0;
  std::uint32_t NonManifoldIslands = 0;
  // Overlapping UV triangle pairs inside islands, and border crossings or
  // containments between islands.
  std::uint32_t OverlappingPairs = 0;
  std::uint32_t IslandOverlaps = 0;
  // The same two counts inside islands after the unfold, before the
  // optimiser: whether it is the optimiser that folds a layout.
  std::uint32_t FlipsAfterUnfold = 0;
  std::uint32_t OverlappingPairsAfterUnfold = 0;
  // The islands the unfold named in "BijectionFailedIslandIDs" (the last
  // unfold's, with the border guard when it ran).
  std::vector<int> BijectionFailedIslandIDs;
  // The last unfold's warning ("Warning.Msg"), empty without one.
  std::string UnfoldWarning;
  // Sum of UV areas over the square of the layout box's longer side.
  double PackingEfficiency = 0.0;
  // Wall seconds of each stage: Auto, Cut, Unfold, Optimize, Island
  // groups and Pack.
  double Seconds[6] = {0, 0, 0, 0, 0, 0};
  // Each step's timing line (CSegStep::PrintTiming), as the pipeline logs
  // them at "Auto.LogLevel" 2.
  std::string StepTimings;
};

// Runs the chain on lib's document (first listing every island in the root
// group, as an import does) with the given Auto keys (a table, the
// content of "Auto"). Task failures pass through as exceptions.
SAutoSeamRun RunAutoSeamsEndToEnd(NTZR::CTessora& lib, const NTZR::CRef& autoKeys);

// The master tools of the Auto Seams panel, in its order.
enum class EMasterTool { Pelt, Mosaic, SharpEdges, Box, LinkHoles, Handles };
inline constexpr EMasterTool kMasterTools[] = {EMasterTool::Pelt,       EMasterTool::Mosaic,
                                               EMasterTool::SharpEdges, EMasterTool::Box,
                                               EMasterTool::LinkHoles,  EMasterTool::Handles};
const char* MasterToolName(EMasterTool tool);

// The select request the Auto Seams panel sends for tool with its settings at
// their defaults (the application's CFeatureAutoSelect::MakeSelectParams
// with "Vars.AutoSelect" untouched: "Open" and "CutHandles" on, "LinkHoles",
// the Bijectiver, the re-weld and smoothing off), the object mode's working
// set and no island filter beyond visibility.
NTZR::CRef PanelSelectParams(EMasterTool tool);

// The same with "Stretch Control" on at its force (the panel's
// "BijectiverMinQ", 0.5 by default): the stretch limiter and the
// overlap-removing block with the panel's gates. The Box tool and the two
// cutter tools run without it, as in the panel.
NTZR::CRef PanelSelectParams(EMasterTool tool, bool stretchControl, double force = 0.5);

// The same chain with a whole select request (its "Auto.LogLevel" raised to
// 2 for the timings). With stretchControl (a request of PanelSelectParams
// with "Stretch Control" on), every island is unfolded once with both guards
// ("TriangleFlips", "BorderIntersections") and then optimised with the
// optimiser's defaults, as the panel's Full AUTO does.
SAutoSeamRun RunFullAuto(NTZR::CTessora& lib, const NTZR::CRef& select,
                         bool stretchControl = false);

// The unfold request the Auto Seams panel's Full AUTO sends at the default
// preferences (the Unwrap panel's request for no island list: the islands
// just cut and those not flat in W, "PinMapName" "Pin", "Iterations" 1,
// "RoomSpace" 0), with "TriangleFlips" when the user has ticked the Unwrap
// panel's "Prevent Triangle Flips".
NTZR::CRef PanelUnfoldParams(bool triangleFlips);

// The Full AUTO road as the panel sends it: the select request, Cut, one
// Unfold of PanelUnfoldParams(triangleFlips), then Optimize over every island
// (with "TriangleFlips" as the unfold had it), the island groups and Pack.
// Unlike RunFullAuto, islands neither just cut nor out of the UV plane keep
// the UVs they had.
SAutoSeamRun RunPanelFullAuto(NTZR::CTessora& lib, const NTZR::CRef& select, bool triangleFlips);

// Its first part: the selection and the cut, with the figures they give
// (seams, timings, the islands' topology); the layout figures stay 0.
SAutoSeamRun RunAutoSeamsAndCut(NTZR::CTessora& lib, const NTZR::CRef& select);

// The unfold of the guarded road without the optimiser's steps, over every
// island of lib's document: what it leaves is the start the optimiser gets.
NTZR::CRef StartUnfoldRequest(const NTZR::CTessora& lib);

}  // namespace NTZRTest
