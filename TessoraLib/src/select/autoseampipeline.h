#pragma once

#include <vector>

#include "value/cvector3.h"

namespace NTZR {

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
//    Gusset                 "Auto.GussetCutter"
//    stretch-limiting block "Auto.StretchLimiter": Pipe cutter, Unfold,
//                           SplitInTwo, Pipe cutter, Unfold, Gusset, Jumper
//                           (back 6, at most 20 times, quality flags)
//    overlap-removing block "Auto.SkeletonUnoverlap": Pipe cutter, Unfold
//                           Bijective, Overlap State, SkeletonGroup, Jumper
//                           (back 4, at most 10 times, overlap flags)
//    re-weld block          "Auto.ReWeld.Threshold": Unfold, ReWelder (at
//                           most 20 passes)
// Every Unfold step flattens in mode "Auto.FlatteningMode" (0 when absent).
// positions is the 3D position list the two Smooth steps share; it must
// outlive the runner's run.
void AddAutoSeamSteps(CSerialSegment& runner, const CVal& params, std::vector<CVector3>& positions);

}  // namespace NTZR
