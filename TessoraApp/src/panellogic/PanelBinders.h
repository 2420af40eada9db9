#pragma once

#include <string>

#include "value/cref.h"
#include "value/cval.h"

// The binders the panels give their children, on the application tree.
// GUI thread, at registration.

// Reads and writes the value at the path.
NTZR::CRef NewPathBinder(const std::string& path);
// Reads whether the int at the path is the reference; writes the reference.
NTZR::CRef NewReferenceBinder(const std::string& path, int reference);
// True while the edit mode's element mode is one of the modes (0 point, 1
// edge, 2 polygon, 3 island; -1 none).
NTZR::CRef NewElementModeBinder(int mode, int secondMode = -1, int thirdMode = -1);
// The same for a reference of any type (a double, a string, a bool).
NTZR::CRef NewReferenceBinder(const std::string& path, const NTZR::CVal& reference);
