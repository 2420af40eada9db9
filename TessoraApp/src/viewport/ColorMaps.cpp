#include "viewport/ColorMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "feature/CAppHost.h"
#include "feature/CFeature.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/islandderivedvalues.h"
#include "mesh/ctriuv.h"
#include "value/cex.h"
#include "value/nmathtools.h"
#include "viewport/UVTileBox.h"

namespace {

// Colour-map ids.
enum EColorMap : int {
  kNone = 0,
  kStretch = 1,
  kDensity = 2,
  kTexelDensity = 3,
  kPin = 4,
  kProtect = 5,
  kIslands = 6,
  kMaterials = 7,
};

// Where a map has its values: per corner vertex, per triangle, per polygon.
enum ESampling : int { kPerCorner = 1, kPerTriangle = 3, kPerPolygon = 4 };

// How each map is drawn, by id: its sampling and ramp (none for the maps of
// fixed colours) and, for the data maps, their name under the mesh's "Maps"
// and on the islands.
struct SColorMapKind {
  int sampling;
  CColour (*ramp)(float);
  const char* dataMap;
};
constexpr int kColorMapCount = 8;
const SColorMapKind kColorMapKinds[kColorMapCount] = {
    {0, nullptr, nullptr},
    {kPerTriangle, TexelDensityRampColor, nullptr},
    {kPerPolygon, DensityRampColor, "Density"},
    {kPerTriangle, TexelDensityRampColor, nullptr},
    {kPerCorner, GreyRampColor, "Pin"},
    {kPerCorner, SignedRampColor, "Protect"},
    {0, nullptr, nullptr},
    {0, nullptr, nullptr},
};

// The kind of a map id; throws for an id outside the eight.
const SColorMapKind& ColorMapKind(int colorMapId) {
  if (colorMapId < 0 || colorMapId >= kColorMapCount) throw NTZR::CEx("Color Map unhandled.");
  return kColorMapKinds[colorMapId];
}

// The values each ramp shows as "nothing special": the data maps' defaults
// (density 1, no pin, no protection) and the target texel density.
constexpr float kDensityNeutral = 1.0f;
constexpr float kGreyNeutral = 0.0f;
constexpr float kSignedNeutral = 0.0f;
constexpr float kTexelDensityNeutral = 1.0f;

// Where the ends of a texel-density range land on the ramp.
constexpr double kTexelDensityLow = 0.0001;
constexpr double kTexelDensityHigh = 2.0;

const CColour kNoMapGrey(128, 128, 128);
const CColour kMissingMapGrey(126, 126, 126);
const CColour kNoMaterialGrey(128, 128, 128);

const NTZR::CVal& AppTree() { return GetAppHost().GetAppFeature(); }

// A ramp channel truncated toward zero and held to a byte: past a ramp's
// domain the colour stays at the ramp's end instead of wrapping around.
unsigned char ChannelByte(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 255.0) return 255;
  return static_cast<unsigned char>(value);
}

CColour RampColour(double red, double green, double blue) {
  return CColour(ChannelByte(red), ChannelByte(green), ChannelByte(blue));
}

// The linear map of x from [a, b] onto [c, d], unclamped.
double Remap(double x, double a, double b, double c, double d) {
  return NTZR::Remap(x, a, b, c, d, false);
}

// Hue, saturation and value in [0, 1] to RGB, each channel x 255 truncated.
CColour HsvColour(double hue, double saturation, double value) {
  // A negative hue (of a negative material id) goes the other way round.
  if (hue < 0.0) hue += 1.0;
  const double scaled = hue * 6.0;
  const int sector = static_cast<int>(scaled);
  const double f = scaled - sector;
  const double p = value * (1.0 - saturation);
  const double q = value * (1.0 - saturation * f);
  const double t = value * (1.0 - saturation * (1.0 - f));
  // Red, green and blue in each sixth of the hue circle.
  const double sectors[6][3] = {{value, t, p}, {q, value, p}, {p, value, t},
                                {p, q, value}, {t, p, value}, {value, p, q}};
  const double* rgb = sectors[sector % 6];
  return RampColour(rgb[0] * 255.0, rgb[1] * 255.0, rgb[2] * 255.0);
}

// An island's colour: two islands of equal triangle and edge counts (copies,
// symmetric halves) look alike.
CColour IslandColour(const NTZR::CSubMesh& island) {
  const std::uint64_t triangles = island.GetTrisNB();
  const std::uint64_t edges = island.GetEdgesNB();
  return HsvColour(double((5 * triangles) % 36) / 36.0, 0.15,
                   0.5 + 0.25 * double((5 * edges) % 36) / 36.0);
}

// A material's colour, from its id alone; id 0 stands for no material.
CColour MaterialColour(int material) {
  if (material == 0) return kNoMaterialGrey;
  const long long m = material;
  return HsvColour(double((50 * m) % 36) / 36.0, 0.35, 0.5 + 0.25 * double((30 * m) % 36) / 36.0);
}

// Triangles on the negative side of the symmetry plane are shown darker.
unsigned CornerWord(CColour colour, const NTZR::CTriUV& triangle) {
  if (triangle.GetProperties() & NTZR::CTriUV::PROPERTY_SYM_NEGATIVE) {
    colour.r >>= 1;
    colour.g >>= 1;
    colour.b >>= 1;
  }
  return PackColour(colour);
}

void WriteTriangle(unsigned* out, std::size_t k, unsigned word) {
  out[3 * k] = out[3 * k + 1] = out[3 * k + 2] = word;
}

void FillFlat(CColour colour, const NTZR::CSubMesh& island, const std::vector<unsigned>& tris,
              unsigned* out) {
  for (std::size_t k = 0; k < tris.size(); ++k) {
    WriteTriangle(out, k, CornerWord(colour, island.GetTri(tris[k])));
  }
}

const std::vector<int>& PolygonMaterials(const NTZR::CMultiMeshUV& mesh) {
  return mesh.Get("MaterialsPolyIDs")->GetInts();
}

void FillMaterials(const SColorMapContext& context, const NTZR::CSubMesh& island,
                   const std::vector<unsigned>& tris, unsigned* out) {
  const std::vector<int>& materials = context.PolygonMaterials != nullptr
                                          ? *context.PolygonMaterials
                                          : PolygonMaterials(island.GetMultiMesh());
  // Neighbouring triangles mostly share a polygon or a material: convert only
  // when the material changes.
  int material = 0;
  CColour colour = MaterialColour(material);
  for (std::size_t k = 0; k < tris.size(); ++k) {
    const NTZR::CTriUV& triangle = island.GetTri(tris[k]);
    const std::uint32_t polygon = triangle.GetPolyID();
    // A polygon without an entry keeps the colour of the triangle before.
    if (polygon < materials.size() && materials[polygon] != material) {
      material = materials[polygon];
      colour = MaterialColour(material);
    }
    WriteTriangle(out, k, CornerWord(colour, triangle));
  }
}

// The island's values of a map drawn through a ramp; null when the island has
// no such map (it then holds every value at the map's default). "TrisS" is
// always there: its absence is the value tree's error.
// The values the map colours. An island that has not made its values yet
// (a soup's islands, straight after the load) holds no data map, and its
// triangles' stretch is computed into scratch: reading either by name would
// make every value of the island, for every island of the document.
const std::vector<double>* MapValues(int mode, const NTZR::CSubMesh& island,
                                     std::vector<double>& scratch) {
  const bool stretch = mode == kStretch || mode == kTexelDensity;
  if (island.HasDeferredChildren()) {
    if (!stretch) return nullptr;
    scratch = NTZR::NIslandDerivedValues::ReadTriangleStretch(island);
    return &scratch;
  }
  if (stretch) return &island.Get("TrisS")->GetDoublesConstRef();
  const char* name = kColorMapKinds[mode].dataMap;
  if (!island.Exists(name)) return nullptr;
  return &island.Get(name)->GetDoublesConstRef();
}

// The largest double stands for a triangle without 3D area.
constexpr double kNoAreaStretch = 1e300;

// Stretch is read against the island's own UV-to-3D size ratio, the square
// root of its UV area over its 3D area: scaling an island, or the whole
// layout, as a whole changes no colour, and a near-isometric island shows
// neutral at any scale. An island without area in either space keeps the
// plain ratio.
double IslandSizeRatio(const NTZR::CSubMesh& island) {
  using NTZR::NIslandDerivedValues::ReadArea;
  const double ratio = std::sqrt(ReadArea(island, false) / ReadArea(island, true));
  return std::isfinite(ratio) && ratio > 0.0 ? ratio : 1.0;
}

// The extremes of every island's stretch relative to its own size ratio:
// the values the stretch map colours, so the legend matches the faces. Both
// are 1 (neutral) for a mesh without a measurable triangle.
void GetRelativeStretchRange(const NTZR::CMultiMeshUV& mesh, double& max, double& min) {
  max = -std::numeric_limits<double>::infinity();
  min = std::numeric_limits<double>::infinity();
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const NTZR::CSubMesh& island = mesh.GetIsland(i);
    const double ratio = IslandSizeRatio(island);
    for (const double stretch : NTZR::NIslandDerivedValues::ReadTriangleStretch(island)) {
      if (!(std::abs(stretch) < kNoAreaStretch)) continue;
      max = std::max(max, stretch / ratio);
      min = std::min(min, stretch / ratio);
    }
  }
  if (max < min) max = min = 1.0;
}

class CRampSampler {
 public:
  CRampSampler(const SColorMapContext& context, const std::vector<double>& values)
      : m_context(context), m_values(values) {}

  // An index past the values (a map written before a topology change) reads
  // as not a number, which every ramp shows neutral.
  CColour operator()(std::uint32_t index) const {
    const double value =
        index < m_values.size() ? m_values[index] : std::numeric_limits<double>::quiet_NaN();
    return m_context.Ramp(static_cast<float>(m_context.Scale * value + m_context.Offset));
  }

 private:
  const SColorMapContext& m_context;
  const std::vector<double>& m_values;
};

void FillFromMap(const SColorMapContext& context, const NTZR::CSubMesh& island,
                 const std::vector<unsigned>& tris, unsigned* out) {
  std::vector<double> scratch;
  const std::vector<double>* values = MapValues(context.Mode, island, scratch);
  if (values == nullptr) return FillFlat(kMissingMapGrey, island, tris, out);
  SColorMapContext relative;
  if (context.Mode == kStretch) {
    relative = context;
    relative.Scale = context.Scale / IslandSizeRatio(island);
  }
  const CRampSampler sample(context.Mode == kStretch ? relative : context, *values);
  for (std::size_t k = 0; k < tris.size(); ++k) {
    const NTZR::CTriUV& triangle = island.GetTri(tris[k]);
    switch (context.Sampling) {
      case kPerCorner:
        for (std::uint32_t corner = 0; corner < 3; ++corner) {
          const std::uint32_t vertex = island.GetVertSubID(triangle.GetVertID(corner));
          out[3 * k + corner] = CornerWord(sample(vertex), triangle);
        }
        break;
      case kPerTriangle:
        WriteTriangle(out, k, CornerWord(sample(tris[k]), triangle));
        break;
      case kPerPolygon:
        WriteTriangle(out, k,
                      CornerWord(sample(island.GetPolySubID(triangle.GetPolyID())), triangle));
        break;
      default:
        NTZR_THROW_CODE_EX("Colour-map sampling " + std::to_string(context.Sampling) + " unknown");
    }
  }
}

double TileSizeU(const NTZR::CVal& tree) {
  const std::optional<NTZR::CBox3D> box = ReadUVTileBox(tree);
  return box ? box->GetSizeX() : 0.0;
}

void GetTexelDensityRange(double& max, double& min) {
  const NTZR::CVal& tree = AppTree();
  const int rangeMode = tree.GetIntByPath("Prefs.UI.TexelDensity.RangeMode");
  switch (rangeMode) {
    case 0:
      max = tree.GetDoubleByPath("Prefs.UI.TexelDensity.UserMax");
      min = tree.GetDoubleByPath("Prefs.UI.TexelDensity.UserMin");
      return;
    case 1: {
      // Centred on the target texel density.
      const double target = tree.GetDoubleByPath("Vars.TexelDensity");
      max = tree.GetDoubleByPath("Prefs.PackOptions.MapResolution") * target / TileSizeU(tree) * 2;
      min = 0.0;
      return;
    }
    case 2: {
      // The stretch extremes as texel densities.
      const double perStretch =
          tree.GetDoubleByPath("Prefs.PackOptions.MapResolution") / TileSizeU(tree);
      max = tree.GetDoubleByPath("Lib.Mesh.SMax") * perStretch;
      min = tree.GetDoubleByPath("Lib.Mesh.SMin") * perStretch;
      return;
    }
    default:
      GetAppHost().LogError("Prefs.UI.TexelDensity.Range mode unknown");
  }
}

// Texel densities map onto the ramp's 0..2 through the line that takes the
// range's ends, as stretch values, to its ends.
void SetTexelDensityLine(SColorMapContext& context) {
  double max = 0.0, min = 0.0;
  GetColorMapRange(kTexelDensity, max, min);
  const NTZR::CVal& tree = AppTree();
  const double stretchPerTexel =
      TileSizeU(tree) / tree.GetDoubleByPath("Prefs.PackOptions.MapResolution");
  NTZR::LinearCoefficients(min * stretchPerTexel, max * stretchPerTexel, kTexelDensityLow,
                           kTexelDensityHigh, context.Scale, context.Offset);
  // A range whose ends coincide (a target density of 0, say) has no such
  // line: every triangle shows neutral rather than an infinity cast to a
  // channel.
  if (!std::isfinite(context.Scale) || !std::isfinite(context.Offset)) {
    context.Scale = 0.0;
    context.Offset = kTexelDensityNeutral;
  }
}

}  // namespace

CColour DensityRampColor(float value) {
  if (std::isnan(value)) value = kDensityNeutral;
  const double x = value;
  if (x < 0.5) return RampColour(Remap(x, 0, 0.5, 0, 128), 0, 128);
  if (x <= 1.0) return RampColour(128, Remap(x, 0.5, 1, 0, 128), 128);
  if (x < 2.0) return RampColour(128, Remap(x, 1, 2, 128, 255), 128);
  return RampColour(Remap(x, 2, 4, 128, 255), 255, 128);
}

CColour GreyRampColor(float value) {
  if (std::isnan(value)) value = kGreyNeutral;
  const double grey = Remap(value, 0, 1, 128, 0);
  return RampColour(grey, grey, grey);
}

CColour SignedRampColor(float value) {
  if (std::isnan(value)) value = kSignedNeutral;
  const double x = value;
  if (x < 0.0) {
    const double a = std::trunc(Remap(x, -1, 0, 127, 0));
    return RampColour(127 - a, 127 + a, 127 - a);
  }
  const double a = std::trunc(Remap(x, 0, 1, 0, 127));
  return RampColour(127 + a, 127 - a, 127 - a);
}

CColour TexelDensityRampColor(float value) {
  if (std::isnan(value)) value = kTexelDensityNeutral;
  const bool negative = value < 0.0f;
  // The blend never goes past 95 percent of the way to red or blue.
  const float d = std::fmin(std::fmax(std::fabs(value) - 1.0f, -0.95f), 0.95f);
  const CColour target = d > 0.0f ? CColour(0, 90, 200) : CColour(200, 0, 0);
  const float e = std::fabs(d);
  const auto blend = [e](unsigned char towards, float neutral) {
    return static_cast<int>(towards * e + (1.0f - e) * neutral);
  };
  int red = blend(target.r, 120.0f), green = blend(target.g, 130.0f),
      blue = blend(target.b, 120.0f);
  if (negative) red /= 4, green /= 4, blue /= 4;
  return CColour(red, green, blue);
}

CColour TexelDensityRangeColor(float value) {
  const NTZR::CVal& tree = AppTree();
  const double max = tree.GetDoubleByPath("Vars.Maps.TexelDensity.Max");
  const double min = tree.GetDoubleByPath("Vars.Maps.TexelDensity.Min");
  if (max == min) return TexelDensityRampColor(kTexelDensityNeutral);
  const double onRamp = Remap(value, min, max, 0.0, 2.0);
  return TexelDensityRampColor(static_cast<float>(std::fmin(std::fmax(onRamp, 0.0), 2.0)));
}

void GetColorMapRange(int colorMapId, double& max, double& min) {
  const SColorMapKind& kind = ColorMapKind(colorMapId);
  const NTZR::CVal& tree = AppTree();
  if (kind.dataMap != nullptr) {
    const std::string map = std::string("Lib.Mesh.Maps.") + kind.dataMap;
    max = tree.GetDoubleByPath(map + ".MaxValue");
    min = tree.GetDoubleByPath(map + ".MinValue");
  } else if (colorMapId == kStretch) {
    GetRelativeStretchRange(dynamic_cast<const NTZR::CMultiMeshUV&>(*tree.GetNode("Lib.Mesh")), max,
                            min);
  } else if (colorMapId == kTexelDensity) {
    GetTexelDensityRange(max, min);
  }
  // The maps of fixed colours have no range.
}

SColorMapParams ReadColorMapParams(const NTZR::CMultiMeshUV& mesh) {
  const NTZR::CVal& tree = AppTree();
  SColorMapParams params;
  params.ColorMapID = tree.GetIntByPath("Vars.Viewport.ColorMapIDDisplayed");
  params.SMax = mesh.GetDoubleByPath("SMax");
  params.SMin = mesh.GetDoubleByPath("SMin");
  params.MapResolution = tree.GetDoubleByPath("Prefs.PackOptions.MapResolution");
  params.TileSizeU = TileSizeU(tree);
  params.TexelDensity = tree.GetDoubleByPath("Vars.TexelDensity");
  params.UserMax = tree.GetDoubleByPath("Prefs.UI.TexelDensity.UserMax");
  params.UserMin = tree.GetDoubleByPath("Prefs.UI.TexelDensity.UserMin");
  params.RangeMode = tree.GetIntByPath("Prefs.UI.TexelDensity.RangeMode");
  return params;
}

SColorMapContext MakeColorMapContext(int colorMapId) {
  const SColorMapKind& kind = ColorMapKind(colorMapId);
  SColorMapContext context;
  context.Mode = colorMapId;
  context.Sampling = kind.sampling;
  if (kind.ramp != nullptr) context.Ramp = kind.ramp;
  if (colorMapId == kTexelDensity) SetTexelDensityLine(context);
  return context;
}

void ComputeCornerColors(const SColorMapContext& context, const NTZR::CSubMesh& island,
                         const std::vector<unsigned>& triangleSubIds, CVBO<unsigned>& row) {
  row.Resize(static_cast<std::uint32_t>(3 * triangleSubIds.size()));
  unsigned* out = row.Data();
  switch (context.Mode) {
    case kNone:
      return FillFlat(kNoMapGrey, island, triangleSubIds, out);
    case kIslands:
      return FillFlat(IslandColour(island), island, triangleSubIds, out);
    case kMaterials:
      return FillMaterials(context, island, triangleSubIds, out);
    case kStretch:
    case kDensity:
    case kTexelDensity:
    case kPin:
    case kProtect:
      return FillFromMap(context, island, triangleSubIds, out);
    default:
      throw NTZR::CEx("Color Map Unhandled.");
  }
}

void ReadColorMapMeshValues(SColorMapContext& context, const NTZR::CMultiMeshUV& mesh) {
  if (context.Mode == kMaterials) context.PolygonMaterials = &PolygonMaterials(mesh);
}

void PrepareCornerColors(const SColorMapContext& context, const NTZR::CSubMesh& island) {
  // An island without its values computes nothing here: the fill reads its
  // geometry only.
  if (island.HasDeferredChildren()) return;
  std::vector<double> scratch;
  if (context.Mode >= 0 && context.Mode < kColorMapCount && context.Ramp) {
    MapValues(context.Mode, island, scratch);
  }
  if (context.Mode == kStretch) IslandSizeRatio(island);
}
