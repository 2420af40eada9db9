#pragma once

#include "value/cval.h"

// A bool that says whether the current edit mode ("Vars.EditMode") is one of
// the given modes: each tested mode's value must have its bit set in that
// mode's mask (a mask of -1 is not tested); invert negates the answer. Panels
// (the feature folder's own as well as the tool panels) use it as show and
// enable binder. GUI thread.
class CEditModeBoolBinder : public NTZR::CVal {
 public:
  // The tool-mode mask gets bit m for each given mode m (-1: not given;
  // modes 0 to 31). The other masks are -1.
  explicit CEditModeBoolBinder(int mode, int secondMode = -1, int thirdMode = -1);

  void Compute() override;

  int m_toolModeMask = -1;
  int m_elementModeMask = -1;
  int m_axisEnableModeMask = -1;
  int m_boundingBoxModeMask = -1;
  int m_centerModeMask = -1;
  bool m_invert = false;
};
