#pragma once

#include <array>

#include "value/cval.h"

// The box-face pairs of the automatic Box seams ("AutoSelect.Box." + name),
// in the order the select task lists them; P stands for +, M for -.
inline constexpr std::array<const char*, 12> kAutoSelectBoxFacePairs = {
    "XPYP", "XPZP", "XPYM", "XPZM", "YPZP", "YMZP", "YMZM", "YPZM", "XMYP", "XMZP", "XMYM", "XMZM"};

// The user-interface state of one run ("Vars"): edit modes, brush settings,
// options of the tool panels, viewport display options, which dialogs are
// shown and the colour-map ranges. Never written to a file. A clone is a
// plain table value.
//
// One entry is derived: "Viewport.ColorMapIDDisplayed", the colour map the
// viewports show, recomputed at every read from the tool mode and the
// user's choice ("Viewport.ColorMapIDDisplayMode").
//
// Threads: read and written on the GUI thread (commands of other threads are
// carried out there).
class CAppVars : public NTZR::CVal {
 public:
  // The default state.
  CAppVars();

  // Removes every entry, then adds every key with its default, in order.
  // Entries added at run time are gone afterwards.
  void BuildDefaults();

  // The compute function of "Viewport.ColorMapIDDisplayed": 2 (density) with
  // tool mode 5, 5 (protect) with tool mode 7, else the chosen map. The tool
  // mode is the one of the state that holds the value ("EditMode.ToolMode");
  // a value outside a state table shows the chosen map.
  static void ComputeColorMapIDDisplay(NTZR::CVal& value);
};
