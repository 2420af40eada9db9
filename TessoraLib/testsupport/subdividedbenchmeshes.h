#pragma once

// The large documents of the selection benchmarks: the shared armadillo and
// Stanford bunny scans, midpoint-subdivided (each triangle into four) to
// about a given triangle count. Building a million-triangle document takes
// seconds, so each is built once per process and kept.
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/cmultimeshuv.h"

namespace NTZRTest {

// "armadillo.obj" and "stanford_bunny.obj".
const std::vector<std::string>& SubdividedBenchMeshNames();

// How often fileName is subdivided to come nearest (by ratio) to
// targetTriangles: for 100 000 triangles neither scan is subdivided
// (armadillo 52 000, bunny 69 451); for 1 000 000 both are subdivided twice
// (832 000 and 1 111 216).
std::uint32_t SubdivisionsFor(const std::string& fileName, std::uint32_t targetTriangles);

// The document (UVW = XYZ, one island per connected piece) of the shared
// mesh fileName subdivided SubdivisionsFor(fileName, targetTriangles) times,
// built on first use and kept for the process. A missing file throws
// std::runtime_error.
NTZR::CMultiMeshUV& SubdividedBenchDocument(const std::string& fileName,
                                            std::uint32_t targetTriangles);

// The island with the most triangles.
std::uint32_t LargestIsland(const NTZR::CMultiMeshUV& mesh);

}  // namespace NTZRTest
