// Figures of the viewports: frames per second of the 3D and the UV view
// (faces and edges, smoothing on and off), the time of a pick render and its
// read-back, of a display update after a one-island selection against a full
// rebuild, and the display's bytes per triangle, for two shared meshes and a
// generated mesh of a million triangles; first, a soup of 100,000
// unconnected triangles (one island each): the library's import peak and
// what the display adds over it, per island. Run under xvfb-run -a; the GL
// renderer is printed first (Mesa's llvmpipe there).
//
// figures on 2026-12-19, the same setup at load average 24, the arrays drawn
// as they are (a software renderer): soup import peak 171-175 MB (1.8 KB per
// island), the display's rebuild and first frames 106-108 MB over it (1.1 KB
// per island, 564 bytes of arrays; it was 726 with a symmetry slot holding
// every vertex, and GL's buffer objects then held another copy of what was
// drawn); bunny 232 bytes/triangle used, frame rates within the load's noise
// of the same program with buffer objects. Later, with no pin row for points
// without a weight: 93-94 MB (980-990 bytes per island, 552 of arrays).
//
// figures on 2026-12-20, the same setup: with the borders drawn from the head
// of the wireframe and the UVs of a mesh read without UVs kept in the 3D
// arrays, the soup's display is 66 MB over the document (692 bytes per
// island, 240 of arrays); bunny 230 bytes/triangle (imported as "File.XYZ",
// its UVs stored apart). The program's own peak on a soup of 2,000,000
// triangles (max RSS, load and quit): 4,094 MB before, 3,494 MB after,
// against the library's import bench at 2,661 MB; 3,345 MB once the pack
// outline's locked list and the report's per-island records of a replaced
// mesh no longer sit beside the new display.
//
// figures on 2026-12-18, llvmpipe (LLVM 15.0.6, 256 bits), Mesa 22.3.6, Xvfb,
// two views of 640 x 800, a shared 15-core machine at load average 6
// (frame rates: smoothing on / off; no buffer is uploaded again per frame;
// the islands of an update are rebuilt on OpenMP's threads):
//   stanford_bunny.obj  69,586 triangles, 1 island: rebuild from nothing
//     49.4 ms, in place 31.9 ms, one-island selection 12.8 ms; 244
//     bytes/triangle used, 367 held; 3D 13.0 / 34.4 fps, UV 11.9 / 34.3 fps;
//     pick 11.9 ms (3D), 11.4 ms (UV)
//   armadillo.obj  52,000 triangles, 1 island: rebuild 38.0 ms, in place
//     22.4 ms, selection 9.2 ms; 244 bytes/triangle used, 366 held (nothing
//     kept from the bunny's arrays); 3D 16.2 / 41.8 fps, UV 16.5 / 41.6 fps;
//     pick 8.9 ms, 13.1 ms
//   generated 1,013,888 triangles, 64 islands: rebuild 45.7 ms, in place
//     35.0 ms, one-island selection 1.96 ms; 219 bytes/triangle used, 328
//     held; 3D 1.3 / 5.1 fps, UV 1.4 / 5.0 fps; pick 92.0 ms (3D), 96.0 ms
//     (UV)
// A one-island mesh rebuilt from nothing pays for fresh arrays (the old
// ones are freed); the million-triangle frame time is Mesa's (the vertex and
// fragment work of llvmpipe), not the display code's.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/ntaskresult.h"
#include "io/ctaskimportexport.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "shell/CApp.h"
#include "support/inlinerunner.h"
#include "testsupport/benchmeasures.h"
#include "testsupport/meshfolder.h"
#include "value/cprogress.h"
#include "viewport/CDisplayMesh.h"
#include "viewport/CFeatureMeshDisplay.h"
#include "viewport/CGLCanvas.h"
#include "viewport/ViewportFeatures.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kViewWidth = 640;
constexpr int kViewHeight = 800;
constexpr std::uint32_t kGeneratedTriangles = 1000000;
constexpr std::uint32_t kSoupTriangles = 100000;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// The median of a few runs of f, in milliseconds.
double MedianMilliseconds(int runs, const std::function<void()>& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto begin = Clock::now();
    f();
    times.push_back(Milliseconds(Clock::now() - begin));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// ---- Meshes ---------------------------------------------------------------------------------

// An 8 x 8 array of islands, each a grid of quads (two triangles each): a
// gently waving sheet in 3D, laid flat in its own cell of the unit UV square.
void BuildGeneratedMesh(NTZR::CMultiMeshUV& mesh, std::uint32_t triangles) {
  constexpr std::uint32_t kIslandsPerSide = 8;
  constexpr double kIslandSize = 0.9;  // of a cell; the rest is the gap between islands
  const auto n = static_cast<std::uint32_t>(
      std::ceil(std::sqrt(triangles / 2.0 / (kIslandsPerSide * kIslandsPerSide))));
  std::vector<NTZR::CVector3> positions;
  std::vector<NTZR::CMVector<4, std::uint32_t>> quads;
  for (std::uint32_t a = 0; a < kIslandsPerSide; ++a) {
    for (std::uint32_t b = 0; b < kIslandsPerSide; ++b) {
      const auto first = static_cast<std::uint32_t>(positions.size());
      for (std::uint32_t j = 0; j <= n; ++j) {
        for (std::uint32_t i = 0; i <= n; ++i) {
          const double x = a + kIslandSize * i / n, y = b + kIslandSize * j / n;
          positions.emplace_back(x, y, 0.1 * std::sin(3 * x) * std::cos(2 * y));
        }
      }
      for (std::uint32_t j = 0; j < n; ++j) {
        for (std::uint32_t i = 0; i < n; ++i) {
          const std::uint32_t corner = first + j * (n + 1) + i;
          NTZR::CMVector<4, std::uint32_t> quad;
          for (std::uint32_t id : {corner, corner + 1, corner + n + 2, corner + n + 1}) {
            quad.Append(id);
          }
          quads.push_back(quad);
        }
      }
    }
  }
  NTZR::CProgress progress;
  mesh.BuildFromPolygons(progress, positions, quads);
  // Each island flat in its own UV cell.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    NTZR::CVertexUV& vertex = mesh.GetVert(v);
    const NTZR::CVector3& xyz = vertex.GetXYZ();
    vertex.InitUVW(xyz.x / kIslandsPerSide, xyz.y / kIslandsPerSide, 0.0);
  }
  mesh.OnUVsChanged();
}

// A mesh file through the import task, as "File.XYZ" (UVW = XYZ) or
// "File.XYZUVW" names it.
bool ImportFile(NTZR::CTessora& lib, const std::string& path, const char* mode) {
  NTZR::CRef params = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  params->Add("File.Path", NTZR::NewVal(path));
  params->Add(mode, NTZR::NewVal(true));
  NTZR::CDataRepport report;
  const NTZR::CRef result = lib.Do(NTZR::CRef(new NTZR::CTaskImport(params)), report);
  if (NTZR::NTaskResult::HasError(result)) {
    std::printf("%s: import failed: %s\n", path.c_str(), result->ToString().c_str());
    return false;
  }
  return true;
}

// A shared mesh without UVs through the import task: UVW = XYZ.
bool ImportMesh(NTZR::CTessora& lib, const std::string& fileName) {
  return ImportFile(lib, NTZRTest::MeshPath(fileName), "File.XYZ");
}

// triangles unconnected triangles (one island each) written as OBJ in the
// temporary folder, as the library's import bench writes them.
std::filesystem::path WriteTriangleSoup(std::uint32_t triangles) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("tessora_viewport_bench_soup_" + std::to_string(::getpid()) + ".obj");
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return {};
  for (std::uint32_t t = 0; t < triangles; ++t) {
    const double x = t % 1000, y = t / 1000;
    std::fprintf(out, "v %g %g 0\nv %g %g 0\nv %g %g 0\n", x, y, x + 0.5, y, x, y + 0.5);
  }
  for (std::uint32_t t = 0; t < triangles; ++t) {
    std::fprintf(out, "f %u %u %u\n", 3 * t + 1, 3 * t + 2, 3 * t + 3);
  }
  std::fclose(out);
  return path;
}

// ---- The application and its two views ------------------------------------------------------

// An application as the program has it, without its frame: the roots, the
// features (the mesh display among them), a worker without a thread, and
// one window with a 3D and a UV view side by side.
class CBenchWorld {
 public:
  CBenchWorld() : m_toolkitApp(wxApp::GetInstance()), m_app(std::make_unique<CApp>()) {
    // Every wxApp makes itself the toolkit's application when it is built.
    wxApp::SetInstance(m_toolkitApp);
    SetAppHost(m_app.get());
    m_app->CreateRoots();
    m_app->AttachWorker(std::make_unique<NTZRAppTest::CInlineLibRunner>(m_app->GetLib()));
    m_app->BuildFeatures();
    m_frame = new wxFrame(nullptr, wxID_ANY, "viewport bench", wxPoint(0, 0),
                          wxSize(2 * kViewWidth, kViewHeight));
    m_frame->SetClientSize(2 * kViewWidth, kViewHeight);
    static const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 24, 0};
    view3D = new CGLCanvas(m_frame, wxID_ANY, attributes, wxPoint(0, 0),
                           wxSize(kViewWidth, kViewHeight), wxWANTS_CHARS, "GLCanvas", true);
    viewUV = new CGLCanvas(m_frame, wxID_ANY, attributes, wxPoint(kViewWidth, 0),
                           wxSize(kViewWidth, kViewHeight), wxWANTS_CHARS, "GLCanvas", false);
    m_frame->Show();
    for (int i = 0; i < 50; ++i) wxTheApp->Yield(true);
  }
  ~CBenchWorld() {
    m_frame->Destroy();
    for (int i = 0; i < 10; ++i) wxTheApp->Yield(true);
    m_app->OnExit();
    m_app->DeletePendingEvents();
    wxTheApp->RemovePendingEventHandler(m_app.get());
    m_app.reset();
    wxApp::SetInstance(m_toolkitApp);
  }

  CApp& App() { return *m_app; }
  NTZR::CMultiMeshUV& Mesh() { return m_app->GetLib().GetMesh(); }
  CDisplayMesh& Display() { return GetDisplayMesh(*m_app); }

  CGLCanvas* view3D = nullptr;
  CGLCanvas* viewUV = nullptr;

 private:
  wxAppConsole* m_toolkitApp;
  std::unique_ptr<CApp> m_app;
  wxFrame* m_frame = nullptr;
};

// ---- Measures -------------------------------------------------------------------------------

// The display rebuilt from nothing, as after a load.
void RebuildWholeDisplay(CBenchWorld& world) {
  NTZR::CDataRepport report;
  report.AddTaskFlags(1);
  for (std::uint32_t i = 0; i < world.Mesh().GetIslandsNB(); ++i) report.GetIsland(i).SetAll();
  world.Display().UpdateColorMap(world.Mesh(), report);
}

// Every island refilled in place, as after a change of the colour map.
void RecolourWholeDisplay(CBenchWorld& world, int colorMapId) {
  world.App().GetIntRefByPath("Vars.Viewport.ColorMapIDDisplayMode") = colorMapId;
  world.Display().UpdateColorMap(world.Mesh(), NTZR::CDataRepport());
}

// Selects (or deselects) every triangle of one island, as a polygon-mode
// selection does, and updates the display from the report of that change.
void ToggleIslandSelection(CBenchWorld& world, std::uint32_t island) {
  NTZR::CMultiMeshUV& mesh = world.Mesh();
  for (std::uint32_t k = 0; k < mesh.GetTriGroupSize(island); ++k) {
    NTZR::CTriUV& triangle = mesh.GetTriOfGroup(island, k);
    if (triangle.HasProperty(NTZR::CTriUV::PROPERTY_SELECTED)) {
      triangle.ClearProperty(NTZR::CTriUV::PROPERTY_SELECTED);
    } else {
      triangle.SetProperty(NTZR::CTriUV::PROPERTY_SELECTED);
    }
  }
  NTZR::CDataRepport report;
  report.GetIsland(island).TriChanges = NTZR::CTriUV::PROPERTY_SELECTED;
  world.Display().UpdateColorMap(mesh, report);
}

struct SDisplayBytes {
  double used;  // per triangle, the arrays' elements
  double held;  // per triangle, their capacities (growth leaves room)
};

// Client-side bytes of every array of the display; GL buffer objects, where
// the renderer is no software one, hold a copy of the elements.
SDisplayBytes MeasureDisplayBytes(CBenchWorld& world) {
  CDisplayMesh& display = world.Display();
  std::size_t used = 0, held = 0;
  const auto add = [&](const auto& array) {
    using Element = std::remove_reference_t<decltype(array[0])>;
    used += sizeof(Element) * std::size_t(array.GetSize());
    held += sizeof(Element) * std::size_t(array.GetCapacity());
  };
  for (int slot = 0; slot < CDisplaySubMesh::kSlotCount; ++slot) {
    const CDispPrimSet& set = display.GetSlotSet(slot);
    add(set.GetPositions3D());
    add(set.GetPositionsUV());
    add(set.GetNormals());
    for (const CVBO<unsigned>& row : set.GetColourRows()) add(row);
  }
  const double triangles = double(std::max<std::size_t>(display.GetTriangleCount(), 1));
  return {used / triangles, held / triangles};
}

struct SFrameRate {
  double framesPerSecond;
  double uploadsPerFrame;  // buffer objects filled again: 0 while nothing changes
};

// Frames drawn and finished for at least a second (at least three), after
// one frame that uploads the buffers.
SFrameRate MeasureFrameRate(CGLCanvas& view) {
  const auto frame = [&view] {
    view.Render();
    glFinish();
  };
  frame();
  int frames = 0;
  const std::uint64_t uploads = CVBO<float>::GetUploadCount();
  const auto begin = Clock::now();
  while (frames < 3 || Clock::now() - begin < std::chrono::seconds(1)) {
    frame();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  return {frames / seconds, double(CVBO<float>::GetUploadCount() - uploads) / frames};
}

// A pick render of triangle ids and the read-back of the pixel at the view's
// centre, in milliseconds (median of 9).
double PickMilliseconds(CGLCanvas& view) {
  const int x = view.GetWidth() / 2, y = view.GetHeight() / 2;
  view.pickElementMode = 2;
  const double time = MedianMilliseconds(9, [&] {
    view.Redraw(CGLCanvas::REDRAW_PICK);
    view.ReadPickIds(x, y, x, y, 0);
  });
  view.pickElementMode = -1;
  return time;
}

void Measure(CBenchWorld& world, const std::string& name) {
  NTZR::CMultiMeshUV& mesh = world.Mesh();
  const double rebuild = MedianMilliseconds(3, [&] { RebuildWholeDisplay(world); });
  const SDisplayBytes bytes = MeasureDisplayBytes(world);
  // Grey and stretch in turn, ending on the default stretch.
  int colorMap = 1;
  const double recolour =
      MedianMilliseconds(4, [&] { RecolourWholeDisplay(world, colorMap = 1 - colorMap); });
  const std::uint32_t island = mesh.GetIslandsNB() / 2;
  // An even number of runs: the island ends unselected.
  const double incremental = MedianMilliseconds(6, [&] { ToggleIslandSelection(world, island); });
  std::printf("%s: %u triangles, %u islands\n", name.c_str(), mesh.GetTrisNB(),
              mesh.GetIslandsNB());
  std::printf(
      "  display rebuilt from nothing (load) %.1f ms, every island refilled in place "
      "(colour map change) %.1f ms; one-island selection update %.2f ms\n",
      rebuild, recolour, incremental);
  std::printf(
      "  display arrays: %.1f bytes per triangle used, %.1f held%s\n", bytes.used, bytes.held,
      DrawsFromClientArrays() ? " (drawn as they are)" : " (GL buffers hold a copy of the used)");

  for (CGLCanvas* view : {world.view3D, world.viewUV}) {
    view->showFaces = true;
    view->showEdges = true;
    view->CenterViewOnAll(true);
    const char* viewName = view->is3D ? "3D" : "UV";
    for (int antialias : {1, 0}) {
      world.App().GetIntRefByPath("Prefs.Viewport.AntialiasMode") = antialias;
      const SFrameRate rate = MeasureFrameRate(*view);
      std::printf(
          "  %s view, faces + edges, smoothing %s: %.1f frames per second (%.1f uploads "
          "per frame)\n",
          viewName, antialias ? "on " : "off", rate.framesPerSecond, rate.uploadsPerFrame);
    }
    std::printf("  %s view pick render + read-back: %.1f ms\n", viewName, PickMilliseconds(*view));
  }
  world.App().GetIntRefByPath("Prefs.Viewport.AntialiasMode") = 2;
}

// A soup of unconnected triangles loaded as the program loads it: the peak
// memory of the library's import, and what the display's rebuild and a
// first frame of each view add over the imported document at their own
// peak, per island (growth of the resident high-water mark over the resident
// size before, after a reset).
void MeasureSoup(CBenchWorld& world, std::uint32_t triangles) {
  const std::filesystem::path path = WriteTriangleSoup(triangles);
  if (path.empty()) {
    std::printf("cannot write the soup file\n");
    return;
  }
  NTZRBench::ResetPeakMemory();
  const long beforeImport = NTZRBench::ReadStatusKB("VmRSS");
  const bool imported = ImportFile(world.App().GetLib(), path.string(), "File.XYZUVW");
  const long importKB = NTZRBench::ReadStatusKB("VmHWM") - beforeImport;
  std::filesystem::remove(path);
  if (!imported) return;
  NTZRBench::ResetPeakMemory();
  const long beforeDisplay = NTZRBench::ReadStatusKB("VmRSS");
  RebuildWholeDisplay(world);
  for (CGLCanvas* view : {world.view3D, world.viewUV}) {
    view->CenterViewOnAll(true);
    view->Render();
    glFinish();
  }
  const long displayKB = NTZRBench::ReadStatusKB("VmHWM") - beforeDisplay;
  const SDisplayBytes bytes = MeasureDisplayBytes(world);
  const double islands = std::max(1u, world.Mesh().GetIslandsNB());
  std::printf("soup of %u unconnected triangles (%u islands)\n", triangles,
              world.Mesh().GetIslandsNB());
  std::printf("  import peak %.1f MB, %.0f bytes per island\n", importKB / 1024.0,
              1024.0 * importKB / islands);
  std::printf(
      "  display rebuild and a first frame of each view: %.1f MB over the document at their "
      "peak, %.0f bytes per island (arrays %.0f used, %.0f held per island)\n",
      displayKB / 1024.0, 1024.0 * displayKB / islands, bytes.used, bytes.held);
}

bool StartToolkit() {
  static int argc = 1;
  static char name[] = "viewport";
  static char* argv[] = {name, nullptr};
  wxApp::SetInstance(new wxApp());
  return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
}

}  // namespace

int main() {
  setenv("OMP_WAIT_POLICY", "passive", 0);
  if (!StartToolkit()) {
    std::fprintf(stderr, "No display: run under xvfb-run -a\n");
    return 1;
  }
  if (!NTZRTest::HasMeshFolder()) {
    std::fprintf(stderr, "%s\n", NTZRTest::MissingMeshFolderMessage().c_str());
    return 1;
  }
  RegisterViewportFeatures();
  {
    CBenchWorld world;
    world.view3D->Render();
    std::printf("GL renderer: %s (%s)\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    std::printf("views of %d x %d pixels\n", kViewWidth, kViewHeight);
    // First, while nothing else was loaded.
    MeasureSoup(world, kSoupTriangles);
    for (const char* file : {"stanford_bunny.obj", "armadillo.obj"}) {
      if (ImportMesh(world.App().GetLib(), file)) Measure(world, file);
    }
    const auto begin = Clock::now();
    BuildGeneratedMesh(world.Mesh(), kGeneratedTriangles);
    std::printf("(generated mesh built in %.1f s)\n",
                std::chrono::duration<double>(Clock::now() - begin).count());
    Measure(world, "generated grid islands");
  }
  wxEntryCleanup();
  return 0;
}
