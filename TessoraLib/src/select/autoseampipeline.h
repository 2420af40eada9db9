#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "value/cvector3.h"

namespace NTZR {

class CMultiMeshUV;
class CSerialSegment;
class CVal;

// Appends to runner the seam steps that the keys under "Auto" switch on
// (CVal::IsEnabled: a missing key is off, a bool is its value, any other
// value is on), in this order:
//    Smooth (record)        "Auto.Smooth"
//    SimpleAngle            "Auto.SharpEdges.AngleMin"
//    Ske                    "Auto.Skeleton"
//    Box                    "Auto.Box"
//    Mosaic                 "Auto.QuasiDevelopable"
//    Smooth (restore)       "Auto.Smooth"
//    Handle cutter          "Auto.HandleCutter"
//    Pipe cutter            "Auto.PipesCutter"
//    Disk cutter            when any seam step is on (not smoothing alone)
//    Gusset                 "Auto.GussetCutter"
//    stretch-limiting block "Auto.StretchLimiter": Pipe cutter, Unfold,
//                           SplitInTwo, Pipe cutter, Unfold, Gusset, Jumper
//                           (back 6, at most 20 times, quality flags)
//    overlap-removing block "Auto.SkeletonUnoverlap": Pipe cutter, Unfold
//                           Bijective, Overlap State, SkeletonGroup, Jumper
//                           (back 4, at most 10 times, overlap flags)
//    re-weld block          "Auto.ReWeld.Threshold": Unfold, ReWelder (at
//                           most 20 passes)
//    Disk cutter            when any seam step is on, so that every island handed
//                           over is a disk (genus 0, a frontier loop at least)
// Every Unfold step flattens in mode "Auto.FlatteningMode" (0 when absent).
// positions is the 3D position list the two Smooth steps share; it must
// outlive the runner's run.
void AddAutoSeamSteps(CSerialSegment& runner, const CVal& params, std::vector<CVector3>& positions);

// The document edge ids of the edges cut in work, an extracted working mesh
// whose parent is the document mesh: each cut edge is named by its first
// triangle's polygon and its side in that polygon, which the extraction
// keeps ("CreationInfo.PolyIDToParentPolyIDs" maps the polygon). Each
// document edge comes once, in the order first met, although both sides of a
// cut (or an edge listed twice) name it; edges that are no polygon side (a
// diagonal) are left out. Throws the value tree's path error when work lacks
// the polygon list, and CEx when work has no document mesh as parent.
std::vector<std::uint32_t> ToDocumentEdgeIDs(const CMultiMeshUV& work,
                                             const std::unordered_set<std::uint32_t>& cut);

}  // namespace NTZR
