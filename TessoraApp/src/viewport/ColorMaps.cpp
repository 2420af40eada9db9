#include "viewport/ColorMaps.h"
