#pragma once

#include "value/cval.h"

// A bool that says whether the current edit mode ("Vars.EditMode") is one of
// the given modes: each tested mode m must have bit (m modulo 32) set in
// that mode's mask (a mask of -1 is not tested); invert negates the answer,
// so with every mask -1 it reads true, or false when inverted. It is never
// set: every read computes it anew from the live edit mode. Panels use it as
// value, show and enable binder. GUI thread.
class CEditModeBoolBinder : public NTZR::CVal {
 public:
  // Which mask a constructor's modes fill.
  enum class ETested { ToolModes, ElementModes, CenterMode, AxisEnableMask };

  // The tool-mode mask gets bit m for each given mode m (-1: not given; no
  // mode given leaves the mask -1). The other masks are -1.
  explicit CEditModeBoolBinder(int mode, int secondMode = -1, int thirdMode = -1);
  // ToolModes and ElementModes: that mask gets bit m for each given mode m,
  // as above. CenterMode: the centre-mode mask gets the bit of first.
  // AxisEnableMask: first is the axis-enable mask itself (5: U is active in
  // modes 0 and 2; 6: V in modes 1 and 2).
  CEditModeBoolBinder(ETested tested, int first, int second = -1, int third = -1);

  void Compute() override;

  int m_toolModeMask = -1;
  int m_elementModeMask = -1;
  int m_axisEnableModeMask = -1;
  int m_boundingBoxModeMask = -1;
  int m_centerModeMask = -1;
  bool m_invert = false;
};
