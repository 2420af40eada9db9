#pragma once

#include <optional>
#include <string>

#include "feature/CFeature.h"
#include "feature/CTZRGLWidget.h"
#include "feature/FeatureIds.h"

class CTZRCtrlDouble;
class CTZRStaticBoxSizer;
class wxSpinDoubleEvent;

// The "Brush Map" panel of the brush tools: the settings of the current
// tool's brush ("Vars.Brushes.<tool>", the tool named by CEditMode:
// "Density", "Pin" and "Protect" paint a value into the map of that name,
// "Optimize", "Unfold", "Spread", "Pinch" and "Drag" move the UVs), reset or
// invert of the painted map, and the brush outline around the pointer in
// the active viewport. It mirrors the brush in its own entries ("BrushValue",
// "BrushPressure", "BrushRadius", "BrushProfile", "BrushPinMapEnabled"),
// which its fields show, and writes every change back under the brush path.
//
// GUI thread.
class CFeatureBrushMap : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_USE_BRUSH_UI;
  static constexpr unsigned kOutlinePass = 15;
  static constexpr unsigned kOutlineSegments = 40;

  // Registers the children; builds no window.
  CFeatureBrushMap();

  // Follows the current tool's brush: the mirror, the value field's range
  // (the painted map's bounds, else 0 to 1), which rows and frames show, and
  // a new outline. Nothing happens in a tool without a brush, or while the
  // brush settings are no brush (a script's value): the panel keeps its
  // state.
  void OnDataChanged(NTZR::CRef changes) override;
  bool SkipDataUpdate() override { return false; }
  // The "Brush Settings", "Constrains" and "Map" frames.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The pin-map switch and the map's reset and invert; other ids stop here.
  void OnCommandEvent(wxCommandEvent& event) override;
  // The value, pressure and radius fields.
  void OnSpinDoubleEvent(wxSpinDoubleEvent& event) override;
  // The profile choice.
  void OnChoiceEvent(wxCommandEvent& event) override;

  // The outline's look: its colour for the tool and the brush value (the
  // density ramp for Density, the grey ramp for Pin, teal for Unfold, light
  // red for the rest) and its line width for the pressure.
  static CTZRGLWidget::RGBA OutlineColour(int toolMode, double value);
  static float OutlineLineWidth(double pressure);
  // Whether a viewport draws the outline: only while it has the focus or the
  // mouse capture; the 3D one for the painting tools (Density, Protect,
  // Pin), the UV one for every brush tool.
  static bool DrawsOutline(bool is3D, bool active, int toolMode);

 private:
  // What the rows and frames show.
  struct SShownItems {
    bool valueRows = false;
    bool mapFrame = false;
    bool constrainsFrame = false;

    bool operator==(const SShownItems&) const = default;
  };

  // "Vars.Brushes." + the current tool's name.
  static std::string BrushPath();
  // True when the current tool has a brush.
  static bool HasBrush();
  // The set command of an entry of the current brush, not undoable, echoed.
  static void SetBrushEntry(const std::string& key, const NTZR::CRef& value);
  void ShowItems(const SShownItems& shown);
  void SetValueRange(double min, double max);
  void RebuildOutline(int toolMode, double value, double pressure, double radius);

  // Not owned: children of the panel's window; null until BuildUI.
  CTZRStaticBoxSizer* m_settingsFrame = nullptr;
  CTZRStaticBoxSizer* m_constrainsFrame = nullptr;
  CTZRStaticBoxSizer* m_mapFrame = nullptr;
  CTZRCtrlDouble* m_valueField = nullptr;
  // What the frames show since the last layout; empty until the first
  // refresh after BuildUI, so that it lays them out.
  std::optional<SShownItems> m_shown;
};
