#pragma once

#include "value/cref.h"
#include "value/cval.h"

// The user-interface state of one run ("Vars"): the current edit mode and
// the one saved when an interactive operation begins.
class CAppVars : public NTZR::CVal {
 public:
  // A copy of the default table.
  CAppVars();

  // The default state table, built anew at each call.
  static NTZR::CRef BuildDefaults();
};
