#include "feature/CFeatureMeshVisualizer.h"

CFeatureMeshVisualizer::CFeatureMeshVisualizer(std::string name) : m_name(std::move(name)) {
  m_longName = wxString::FromUTF8("Mesh Visualizer: " + m_name);
}

CFeatureMeshVisualizer::~CFeatureMeshVisualizer() = default;
