/*
 * Turns a wanted triangle count into a number of midpoint subdivisions and builds the matching
 * benchmark document. Both the triangle counts of the files and the finished documents stay in
 * function statics, so a file is parsed for its count once and a document is built on its first
 * request only. Later callers get the same mutable document, with whatever changes earlier ones
 * made to it.
 */
#include "testsupport/subdividedbenchmeshes.h"

#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "mesh/csubmesh.h"
#include "testsupport/objsubdivision.h"
#include "testsupport/objtestreader.h"
#include "testsupport/testdocuments.h"

namespace NTZRTest {

namespace {

std::size_t TriangleCount(const SObjSoup& soup) {
  std::size_t triangles = 0;
  for (const auto& polygon : soup.polygons) triangles += polygon.size() - 2;
  return triangles;
}

}  // namespace

const std::vector<std::string>& SubdividedBenchMeshNames() {
  static const std::vector<std::string> names = {"armadillo.obj", "stanford_bunny.obj"};
  return names;
}

std::uint32_t SubdivisionsFor(const std::string& fileName, std::uint32_t targetTriangles) {
  static std::map<std::string, std::size_t> originalTriangles;
  auto found = originalTriangles.find(fileName);
  if (found == originalTriangles.end()) {
    found = originalTriangles.emplace(fileName, TriangleCount(ReadObjSoup(fileName))).first;
  }
  // Each subdivision multiplies the triangles by four.
  const double levels =
      std::log(double(targetTriangles) / double(std::max<std::size_t>(found->second, 1))) /
      std::log(4.0);
  // Rounding the logarithm picks the nearest level by ratio: 69 451 triangles and a target of 1
  // 000 000 give log4(14.4) = 1.92, so 2. A target below the original gives a negative level, held
  // at 0.
  return static_cast<std::uint32_t>(std::max(0.0, std::round(levels)));
}

NTZR::CMultiMeshUV& SubdividedBenchDocument(const std::string& fileName,
                                            std::uint32_t targetTriangles) {
  static std::map<std::pair<std::string, std::uint32_t>, std::unique_ptr<NTZR::CMultiMeshUV>>
      documents;
  const std::uint32_t levels = SubdivisionsFor(fileName, targetTriangles);
  // Keyed by level, not by target, so targets that round to the same level share one document. If
  // the build throws, the entry stays null and the next call tries again.
  std::unique_ptr<NTZR::CMultiMeshUV>& document = documents[{fileName, levels}];
  if (!document) {
    SObjSoup soup = ReadObjSoup(fileName);
    for (std::uint32_t i = 0; i < levels; ++i) soup = SubdivideMidpoints(soup);
    document = std::make_unique<NTZR::CMultiMeshUV>(nullptr);
    BuildSoup(*document, soup);
  }
  return *document;
}

std::uint32_t LargestIsland(const NTZR::CMultiMeshUV& mesh) {
  std::uint32_t largest = 0;
  for (std::uint32_t i = 1; i < mesh.GetIslandsNB(); ++i) {
    // The strict comparison leaves a tie to the lowest island; a mesh without islands gives 0.
    if (mesh.GetTriGroupSize(i) > mesh.GetTriGroupSize(largest)) largest = i;
  }
  return largest;
}

}  // namespace NTZRTest
