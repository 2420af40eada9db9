#pragma once

#include <functional>
#include <vector>

#include "feature/CColour.h"  // CColour(r, g, b, a)
#include "feature/CVBO.h"     // CVBO<unsigned>: a colour row, one packed RGBA word per vertex

namespace NTZR {
class CMultiMeshUV;
class CSubMesh;
}  // namespace NTZR

// The colour maps that colour the faces of the mesh display, chosen by the
// int "Vars.Viewport.ColorMapIDDisplayed":
//   0 plain grey, 1 stretch, 2 density, 3 texel density, 4 pin, 5 protect,
//   6 per-island colours, 7 per-material colours.
// The stretch map shows each triangle's sqrt(UV area / 3D area) over its
// island's own ratio sqrt(sum UV area / sum 3D area): distortion, which
// scaling an island as a whole does not change. The texel-density map keeps
// the absolute ratio.
// Everything here runs on the GUI thread: the settings are read through the
// application's value tree and the document mesh only while the worker is
// halted. ComputeCornerColors alone may run on several threads at once, for
// different islands, with a context given the mesh's values by
// ReadColorMapMeshValues and after PrepareCornerColors ran for each island.

// The values a colouring depends on; the mesh display keeps the last one and
// recolours every island when a new one differs from it.
struct SColorMapParams {
  int ColorMapID = -1;  // -1: nothing coloured yet, so the first update recolours all
  double SMax = 0.0, SMin = 0.0, MapResolution = 0.0, TileSizeU = 0.0, TexelDensity = 0.0,
         UserMax = 0.0, UserMin = 0.0;
  int RangeMode = 0;
  bool operator==(const SColorMapParams&) const = default;
};

// What ComputeCornerColors needs of a colour map: the ramp value of a map
// value v is Ramp(Scale * v + Offset).
struct SColorMapContext {
  double Scale = 1.0;
  double Offset = 0.0;
  std::function<CColour(float)> Ramp;  // empty for ids 0, 6, 7
  int Mode = 0;                        // the colour-map id
  int Sampling = 0;  // values per corner vertex 1, per triangle 3, per polygon 4; 0 for ids 0, 6, 7
  // Id 7: the mesh's polygon materials when read beforehand
  // (ReadColorMapMeshValues); null, each island reads them from its mesh.
  const std::vector<int>* PolygonMaterials = nullptr;
};

// The ramps: a map value to a colour, alpha 255. Channels are clamped to
// 0..255 outside the nominal domain; a value that is not a number gives the
// ramp's neutral colour.
CColour DensityRampColor(float value);       // 0..4, 1 neutral grey 128
CColour GreyRampColor(float value);          // 0..1, 0 grey 128, 1 black
CColour SignedRampColor(float value);        // -1..1, 0 grey 127, -1 green, 1 red
CColour TexelDensityRampColor(float value);  // 0..2, 1 neutral (120, 130, 120)
// The legend's colour of a texel density: the value mapped from
// ["Vars.Maps.TexelDensity.Min", "...Max"] onto 0..2, clamped, through
// TexelDensityRampColor; the neutral colour when the two ends coincide.
CColour TexelDensityRangeColor(float value);

// The value range of a colour map; both outputs stay as the caller set them
// for ids 0, 6 and 7, and for an unknown texel-density range mode (which is
// reported on the error log). Throws NTZR::CEx "Color Map unhandled." for an
// id outside 0..7.
// The stretch map's range is that of the relative values it colours.
void GetColorMapRange(int colorMapId, double& max, double& min);

// The current colour-map settings and the mesh's stretch extremes.
SColorMapParams ReadColorMapParams(const NTZR::CMultiMeshUV& mesh);

// The context of a colour map. Throws NTZR::CEx "Color Map unhandled." for an
// id outside 0..7.
SColorMapContext MakeColorMapContext(int colorMapId);

// Writes three colours (PackColour words) per listed triangle of the island (its corners in
// order) into row, resized to three times the list's length. Triangles with
// flag 0x80 are darkened (red, green, blue halved). Throws NTZR::CEx
// "Color Map Unhandled." for a context whose Mode is outside 0..7.
void ComputeCornerColors(const SColorMapContext& context, const NTZR::CSubMesh& island,
                         const std::vector<unsigned>& triangleSubIds, CVBO<unsigned>& row);

// Reads what ComputeCornerColors would read of the mesh's own table, once,
// into the context: a lookup in a table is not free of writes, and islands
// coloured on several threads share the mesh.
void ReadColorMapMeshValues(SColorMapContext& context, const NTZR::CMultiMeshUV& mesh);

// Reads what ComputeCornerColors reads of the island through the value tree,
// computing the derived values ("TrisS") that are out of date, so that the
// island can then be coloured on another thread. The same errors as
// ComputeCornerColors for a map without its values.
void PrepareCornerColors(const SColorMapContext& context, const NTZR::CSubMesh& island);
