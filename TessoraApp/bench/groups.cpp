// Figures of the island groups overlay: the time to rebuild it (what runs
// after every worker result) for a document of 10,000 islands in 1,000
// groups, each island outlined. Needs a display for the toolkit (run under
// xvfb-run -a).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "feature/CFeatureIslandGroups.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/csubmeshgroup.h"
#include "shell/CApp.h"
#include "testsupport/packtestdocuments.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIslands = 10000;
constexpr int kGroups = 1000;
constexpr int kRuns = 15;

// kGroups groups below the root, each holding kIslands / kGroups islands.
void BuildGroups(NTZR::CMultiMeshUV& mesh) {
  auto& root = static_cast<NTZR::CSubMeshGroup&>(*mesh.Get("RootGroup"));
  const int perGroup = kIslands / kGroups;
  for (int g = 0; g < kGroups; ++g) {
    auto* group = new NTZR::CSubMeshGroup();
    root.AddGroup("G" + std::to_string(g), NTZR::CRef(group));
    std::vector<int> islands(perGroup);
    for (int k = 0; k < perGroup; ++k) islands[k] = g * perGroup + k;
    group->Add("IslandIDs", NTZR::NewVal(islands));
  }
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "groups: the toolkit needs a display (run under xvfb-run -a)\n");
    return 1;
  }
  wxAppConsole* toolkitApp = wxApp::GetInstance();
  {
    auto app = std::make_unique<CApp>();
    // Every wxApp makes itself the toolkit's application when it is built.
    wxApp::SetInstance(toolkitApp);
    SetAppHost(app.get());
    app->CreateRoots();
    auto* panel = new CFeatureIslandGroups();
    app->AddComposite(299, "TZRID_CUSTOM_ISLAND_GROUPS_UI", panel);

    NTZRTest::BuildStarsAndLShapes(app->GetLib(), kIslands);
    NTZR::CMultiMeshUV& mesh = app->GetLib().GetMesh();
    BuildGroups(mesh);

    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
      const Clock::time_point start = Clock::now();
      panel->OnDataChanged(NTZR::CRef());
      times.push_back(Milliseconds(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    std::size_t segments = 0;
    for (const auto& widget : panel->m_glWidgets) {
      for (const auto& drawable : static_cast<CTZRGLWidget&>(*widget).GetDrawables()) {
        if (drawable.m_pass == 7) segments += drawable.m_primSet.GetCount();
      }
    }
    std::printf(
        "island groups overlay rebuild: %d groups, %u islands, %zu widgets, %zu outline "
        "segments\n",
        kGroups, mesh.GetIslandsNB(), panel->m_glWidgets.size(), segments);
    std::printf("  median %.2f ms, min %.2f ms, max %.2f ms over %d runs (aim: under 50 ms)\n",
                times[times.size() / 2], times.front(), times.back(), kRuns);
    panel->DeleteGLWidgets();
    SetAppHost(nullptr);
  }
  wxEntryCleanup();
  return 0;
}
