/*
 * Translates element kinds to their names and back. The two functions mirror each other for 0 to
 * 6, so a new kind needs a line in both. Numbers outside that range do not survive the round trip:
 * 9 gives "Default", which comes back as 0.
 */
#include "value/primtypes.h"

namespace NTZR {

const std::string& PrimTypeName(PRIMTYPES kind) {
  switch (kind) {
    case PRIMTYPE_VERTEX:
      return kPrimTypeVertex;
    case PRIMTYPE_EDGE:
      return kPrimTypeEdge;
    case PRIMTYPE_TRIANGLE:
      return kPrimTypeTriangle;
    case PRIMTYPE_POLYGON:
      return kPrimTypePolygon;
    case PRIMTYPE_ISLAND:
      return kPrimTypeIsland;
    case PRIMTYPE_ISLANDGROUP:
      return kPrimTypeIslandGroup;
    default:
      return kPrimTypeDefault;
  }
}

PRIMTYPES PrimTypeFromName(const std::string& name) {
  if (name == kPrimTypeVertex) return PRIMTYPE_VERTEX;
  if (name == kPrimTypeEdge) return PRIMTYPE_EDGE;
  if (name == kPrimTypeTriangle) return PRIMTYPE_TRIANGLE;
  if (name == kPrimTypePolygon) return PRIMTYPE_POLYGON;
  if (name == kPrimTypeIsland) return PRIMTYPE_ISLAND;
  if (name == kPrimTypeIslandGroup) return PRIMTYPE_ISLANDGROUP;
  // A name in the wrong case, such as "vertex", ends here without an error.
  return PRIMTYPE_DEFAULT;
}

}  // namespace NTZR
