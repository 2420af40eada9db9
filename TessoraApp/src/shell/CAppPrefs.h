#pragma once

#include <string>

#include "value/cref.h"
#include "value/cval.h"

// The persistent settings ("Prefs"): a table that keeps its class when
// cloned. Holds the entries that start-up reads and the command line writes.
class CAppPrefs : public NTZR::CVal {
 public:
  // A copy of the default table.
  CAppPrefs();
  CAppPrefs(const CAppPrefs& other) = default;
  using NTZR::CVal::operator=;
  NTZR::CVal* Clone() const override;

  // The default preference table, built anew at each call.
  static NTZR::CRef BuildDefaults();

  // Puts the path at the head of "RecentPaths" (eight entries, newest
  // first); a path already listed keeps its place and the list is unchanged.
  void AddRecentPath(const std::string& path);
};
