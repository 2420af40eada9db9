#pragma once

#include <string>

namespace NTZR {

// Kinds of mesh element. The numbers are stored in parameters and error
// records, so they never change. Values outside 0..6 can reach the name
// functions (from ints read out of files), hence the plain int-based enum.
enum PRIMTYPES : int {
  PRIMTYPE_DEFAULT = 0,
  PRIMTYPE_VERTEX = 1,
  PRIMTYPE_EDGE = 2,
  PRIMTYPE_TRIANGLE = 3,
  PRIMTYPE_POLYGON = 4,
  PRIMTYPE_ISLAND = 5,
  PRIMTYPE_ISLANDGROUP = 6,
};

// The text of each kind in "PrimType" parameters and in messages. Every
// comparison of a kind name goes through these constants, so the spelling
// lives here once; the parameter schema header reuses them.
inline const std::string kPrimTypeDefault = "Default";
inline const std::string kPrimTypeVertex = "Vertex";
inline const std::string kPrimTypeEdge = "Edge";
inline const std::string kPrimTypeTriangle = "Triangle";
inline const std::string kPrimTypePolygon = "Polygon";
inline const std::string kPrimTypeIsland = "Island";
inline const std::string kPrimTypeIslandGroup = "IslandGroup";

// The name of a kind: Vertex..IslandGroup give their names; anything else
// (Default, negative, above IslandGroup) gives "Default". The reference is to
// one of the constants above and stays valid for the whole program.
const std::string& PrimTypeName(PRIMTYPES kind);

// The kind of a name: an exact, case-sensitive match with "Vertex" ..
// "IslandGroup"; any other text, "Default" included, gives PRIMTYPE_DEFAULT.
PRIMTYPES PrimTypeFromName(const std::string& name);

}  // namespace NTZR
