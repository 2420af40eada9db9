#pragma once

#include <string>

#include "feature/CFeature.h"

// The feature of a mesh visualiser window, named after the object it shows.
class CFeatureMeshVisualizer : public CFeature {
 public:
  explicit CFeatureMeshVisualizer(std::string name);
  ~CFeatureMeshVisualizer() override;

  std::string m_name;
};
