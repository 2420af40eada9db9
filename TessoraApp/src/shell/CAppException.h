#pragma once

// The application's exception is thrown from the feature layer too (display
// sets, widgets), so it lives there; the shell keeps its include path.
#include "feature/CAppException.h"
