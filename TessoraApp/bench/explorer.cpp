// Figures of the explorer's rebuild, which runs after every worker result
// while the window is shown: the value tree of the application's three roots
// ("Lib" with armadillo.obj imported with its UVs, "Prefs", "Vars") mirrored
// again, median and worst of repeated rebuilds, with the number of rows. Also
// the texts of every cell of every row, which bounds what a repaint of the
// view can ask for (the first read computes the document's lazily derived
// values), and the cells still slow to read again. Aim: the rebuild under
// 50 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ioparams.h"
#include "io/ctaskimportexport.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CAppPrefs.h"
#include "shell/CAppVars.h"
#include "shell/CFeatureExplorer.h"
#include "testsupport/meshfolder.h"
#include "value/cval.h"

namespace {

using Clock = std::chrono::steady_clock;
using NTZR::CRef;
using NTZR::CVal;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// The roots as the application makes them, with the mesh imported.
CRef MakeApplicationTree(const std::string& meshPath) {
  CRef root = NTZR::NewValOfType(CVal::TYPE_TABLE);
  auto* lib = new NTZR::CTessora();
  root->Add("Lib", CRef(lib));
  root->Add("Prefs", CRef(new CAppPrefs()));
  root->Add("Vars", CRef(new CAppVars()));
  CRef params(new NTZR::CTaskImportParams(CVal::FLAG_ADD_DEFAULT));
  params->Add("File.Path", NTZR::NewVal(meshPath));
  params->Add("File.XYZUVW", NTZR::NewVal(true));
  NTZR::CDataRepport report;
  const CRef result = lib->Do(CRef(new NTZR::CTaskImport(params)), report);
  if (result && result->Exists("Error")) {
    std::fprintf(stderr, "import failed: %s\n", result->GetStringByPath("Error").c_str());
  }
  return root;
}

std::size_t CountRows(const CExplorerNode& node) {
  std::size_t rows = 1;
  for (const auto& child : node.children) rows += CountRows(*child);
  return rows;
}

void ReportSlowCells(const CExplorerNode& node, const std::string& path) {
  const auto start = Clock::now();
  for (unsigned column = 0; column < 5; ++column) CExplorerTreeModel::GetCellText(node, column);
  const double ms = Milliseconds(Clock::now() - start);
  if (ms > 1.0) std::printf("  slow: %s %.3f ms\n", path.c_str(), ms);
  for (const auto& child : node.children) ReportSlowCells(*child, path + "." + child->name);
}

std::size_t ReadEveryCell(const CExplorerNode& node) {
  std::size_t characters = 0;
  for (unsigned column = 0; column < 5; ++column) {
    characters += CExplorerTreeModel::GetCellText(node, column).length();
  }
  for (const auto& child : node.children) characters += ReadEveryCell(*child);
  return characters;
}

}  // namespace

int main() {
  if (!NTZRTest::HasMeshFolder()) {
    std::fprintf(stderr, "%s\n", NTZRTest::MissingMeshFolderMessage().c_str());
    return 1;
  }
  const CRef root = MakeApplicationTree(NTZRTest::MeshPath("armadillo.obj"));
  const auto& lib = dynamic_cast<const NTZR::CTessora&>(*root->GetNode("Lib"));
  std::printf("armadillo.obj: %u triangles, %zu islands\n", lib.GetMesh().GetTrisNB(),
              static_cast<std::size_t>(lib.GetMesh().GetIslandsNB()));

  auto* model = new CExplorerTreeModel(root.Get());
  constexpr int kRuns = 30;
  std::vector<double> rebuilds;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    model->Rebuild();
    rebuilds.push_back(Milliseconds(Clock::now() - start));
  }
  std::sort(rebuilds.begin(), rebuilds.end());
  std::printf("rebuild: %zu rows, median %.3f ms, worst %.3f ms (%d runs)\n",
              CountRows(*model->GetRoot()), rebuilds[kRuns / 2], rebuilds.back(), kRuns);

  // The first read computes the document's lazily derived values.
  for (const char* pass : {"first", "second"}) {
    const auto start = Clock::now();
    const std::size_t characters = ReadEveryCell(*model->GetRoot());
    std::printf("every cell's text, %s read: %.3f ms (%zu characters)\n", pass,
                Milliseconds(Clock::now() - start), characters);
  }
  std::printf("cells slower than 1 ms to read again:\n");
  ReportSlowCells(*model->GetRoot(), "App");
  model->DecRef();
  return 0;
}
