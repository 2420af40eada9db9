#pragma once

#include <functional>
#include <limits>
#include <string>

#include <wx/bitmap.h>

#include "feature/CColour.h"
#include "feature/CFeature.h"

// The feature the Add operations make: a feature with an icon cell and the
// ranges of its number controls.
class CFeatureWidget : public CFeature {
 public:
  using ColourMapProvider = ::ColourMapProvider;

  CFeatureWidget();
  ~CFeatureWidget() override;

  // Saves the icon beside the help page and returns its image tag; empty
  // when the feature has no icon.
  std::string GetHelpImageHtml(const std::string& folder) override;
  wxBitmap GetIconBitmap(bool greyed, bool hueShift) const;
  // Pushes the bound value into every recorded control without an event,
  // and the colour-map provider into the legends up to the first hidden one.
  void UpdateWidgets() override;

  int m_iconRow = -1;
  int m_iconColumn = -1;
  double m_max = std::numeric_limits<double>::max();
  double m_min = -std::numeric_limits<double>::max();
  double m_sliderMax = std::numeric_limits<double>::max();
  double m_sliderMin = -std::numeric_limits<double>::max();
  double m_step = 0.01;
  int m_intMax = std::numeric_limits<int>::max();
  int m_intMin = std::numeric_limits<int>::min();
  int m_intSliderMax = std::numeric_limits<int>::max();
  int m_intSliderMin = std::numeric_limits<int>::min();
  ColourMapProvider m_colourMapProvider;
};
