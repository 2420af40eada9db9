#pragma once

#include "feature/CEditMode.h"
#include "value/cval.h"

// The settings the panels' requests are made from, read once on the GUI
// thread (with the worker halted) by the Read functions below and handed to
// the builders of panellogic/, which read nothing else: a builder is a
// function of these values, testable without the application.

// Which groups of the document's group tree are selected, and whether
// islands are active (island element mode with a visible selected island).
struct SLayoutSelection {
  bool tiles = false;
  bool groups = false;
  bool islands = false;
};

// What the panels' requests read: the preferences' own table (keys without
// "Prefs."), the user-interface state (keys without "Vars."), the edit mode
// and the document's selection.
struct SPanelSettings {
  const NTZR::CVal& prefs;
  const NTZR::CVal& vars;
  const CEditMode& editMode;
  SLayoutSelection selection;
};

// True in island element mode when some island of the document is both
// visible and selected.
bool HasActiveIslandSelection();

// The document's selected tiles and island groups and the active islands.
SLayoutSelection ReadLayoutSelection();

// The application's settings; the selection is left empty (the requests
// that depend on it read ReadPackSettings).
SPanelSettings ReadPanelSettings();

// The application's settings with the document's selection, for the pack
// and distribution requests.
SPanelSettings ReadPackSettings();
