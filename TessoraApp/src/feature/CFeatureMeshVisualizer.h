#pragma once

#include <string>

#include "feature/CFeature.h"

namespace NTZR {
class CMeshUV;
}

// Shows in both viewports a mesh that the library publishes while it works
// (the live output named after this visualizer, such as the intermediate
// meshes of the automatic seam steps), with optional per-element colours and
// labels; the text "Delete" under the same name removes the drawing. It has
// no controls.
//
// Optional entries of the published mesh: "DrawMode" (int: bit 1 vertices,
// bit 2 edges, bit 4 triangles; 7 when absent), "VertColors",
// "EdgeColors" (one per edge, or one per end when it holds exactly twice
// the edges), "TriColors" (ints: R, G, B, A bytes in memory order) and
// "VertStrings", "EdgeStrings", "TriStrings" (one label per element, by
// element index). Deleted elements (id -1) are skipped with their colours
// and labels. A colour or label array shorter than its elements is not
// used: the drawable keeps the default black, or no labels.
//
// GUI thread.
class CFeatureMeshVisualizer : public CFeature {
 public:
  // The render pass of its one viewport widget, which has no pick pass.
  static constexpr unsigned kPass = 6;

  explicit CFeatureMeshVisualizer(std::string name);
  ~CFeatureMeshVisualizer() override;

  // A live output of this visualizer's name: a mesh replaces the drawing,
  // "Delete" removes it, anything else does nothing. Any other result leaves
  // the drawing. An entry of the mesh of the wrong type throws the value
  // tree's type error naming it, and the old drawing stays.
  void OnDataChanged(NTZR::CRef changes) override;

  std::string m_name;

 private:
  void RebuildFrom(const NTZR::CMeshUV& mesh);
};
