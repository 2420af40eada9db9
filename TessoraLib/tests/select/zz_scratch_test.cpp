/*
 * Cuts one CAD mesh with the automatic seams, then unfolds three of its islands under three
 * settings each and prints stretch, angle error, flips and task result for comparison by eye.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "testsupport/autoseamendtoend.h"
#include "testsupport/layoutmeasures.h"
#include "testsupport/testdocuments.h"
#include "unfold/ctaskunfold.h"
#include "testsupport/valuedescription.h"
TEST(ZZScratch, Tr12j) {
  NTZR::CTessora lib;
  lib.SetTaskQueueSize(4);
  NTZRTest::BuildDocument(lib, "tr12j_cad.obj");
  NTZRTest::RunAutoSeamsEndToEnd(lib, NTZRTest::AutoSeamPreset());
  auto& mesh = lib.GetMesh();
  for (std::uint32_t i : {8u, 133u, 4u}) {
    // Pass 0 unfolds with the island ID alone, pass 1 adds TriangleFlips and pass 2 adds
    // Iterations instead. The parameter table is built anew each time, so no setting carries over.
    for (int guard = 0; guard < 3; ++guard) {
      NTZR::CRef p = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
      p->Add("IDs", NTZR::NewVal(std::vector<int>{int(i)}));
      if (guard == 1) p->Add("TriangleFlips", NTZR::NewVal(true));
      if (guard == 2) p->Add("Iterations", NTZR::NewVal(-1));
      NTZR::CDataRepport report;
      NTZR::CRef r = lib.Do(NTZR::CRef(new NTZR::CTaskUnfold(*p)), report);
      auto m = NTZRTest::MeasureLayout(mesh.GetIsland(i));
      std::printf("island %u guard %d l2 %g angle %g flips %u result %s\n", i, guard, m.l2Stretch,
                  m.meanAngleErrorDegrees, m.flips, NTZR::NValueTest::Describe(r).c_str());
    }
  }
}
