#pragma once

#include <cstddef>
#include <iosfwd>

#include <wx/string.h>

#include "value/cref.h"
#include "value/cval.h"

// The persistent settings ("Prefs"): a table of every option that survives a
// restart, in a fixed key order that is also the order of the preferences
// file. "ZSentinel" is declared last, so it is written last: a file cut short
// lacks it and reads as invalid. A clone keeps the class.
//
// Threads: used on the thread that carries out the command (the GUI thread;
// commands of other threads are carried out there).
class CAppPrefs : public NTZR::CVal {
 public:
  // What "ZSentinel" holds in a complete preferences file.
  static constexpr const char* kValidityMarker = "Tessora preferences end here";
  // How many recently loaded files "RecentPaths" keeps.
  static constexpr std::size_t kRecentPathCount = 8;

  // The default preferences.
  CAppPrefs();
  CAppPrefs(const CAppPrefs& other) = default;
  // The plain value-tree assignment of other's content.
  CAppPrefs& operator=(const NTZR::CVal& other) override;
  NTZR::CVal* Clone() const override;

  // Sets every key to its default, in declaration order, ending with the
  // feature defaults. An existing key keeps its place; keys that are not
  // declared are left alone. "Hotkeys" becomes an empty table and
  // "CustomMousePreset" the table form of the current mouse bindings.
  void BuildDefaults();
  // The eleven feature defaults (window and tool options that a fresh
  // preferences file, or "SetFeaturesDefaultsAtNextLoad", resets).
  void ResetFeatureDefaults();

  // Reads one preferences text from stream and merges it into prefs (which
  // must hold a CAppPrefs table): keys both have take the file's value
  // converted to the preference's type, keys only in the file are dropped,
  // keys only in prefs stay. True when the file is valid: every value
  // converted and "ZSentinel" holds the marker. Never throws; after a false
  // return prefs may hold part of the file, and the caller restores the
  // defaults.
  static bool Read(const NTZR::CRef& prefs, std::istream& stream);

  // Puts path at the head of "RecentPaths" unless it is already listed
  // (then nothing moves). The list holds exactly kRecentPathCount entries
  // afterwards, the oldest dropped.
  void AddRecentPath(const wxString& path);

 private:
  // A copy of a parentless value (see Clone).
  struct CopyTag {};
  CAppPrefs(const NTZR::CVal& source, CopyTag) : NTZR::CVal(source) {}
};
