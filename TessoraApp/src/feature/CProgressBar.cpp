/*
 * Paints a status bar with two faces, chosen by the stored progress: element counters at 1 or
 * above, blurred noise with a status line below that. SetProgress decides whether a new value
 * deserves a repaint and stores it only then; the paint handler later reads the stored value
 * through Draw. The library is looked up again at each paint, and without one the text that
 * depends on it is left out.
 */
#include "feature/CProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/image.h>

#include "engine/ctessora.h"
#include "feature/CAppHost.h"
#include "feature/CFeature.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "value/primtypes.h"

namespace {

// One clock reading for every bar: the throttle is process-wide.
std::int32_t g_lastRepaint = 0;

// Integer division gives 66, and the comparison in SetProgress is strict, so a repaint falls due
// from 67 ms on.
constexpr std::int32_t kRepaintIntervalMs = 1000 / 15;
constexpr unsigned char kTextGrey = 170;
constexpr std::uint32_t kVisible = 1;
constexpr std::uint32_t kSelected = 2;
constexpr std::uint32_t kEdgeInteriorOfPolygon = 0x40;

const NTZR::CTessora* FindLibrary() {
  // The cast yields null when the node is of another type, so both faces test the result before
  // using it.
  return dynamic_cast<const NTZR::CTessora*>(GetAppHost().GetAppFeature().GetNode("Lib"));
}

std::string FormatCounters(std::uint32_t selected, std::uint32_t hidden, std::uint32_t total) {
  // Three ten-digit counts and the 31 fixed characters need 62 bytes with the terminator, so no
  // count is cut off.
  char line[96];
  std::snprintf(line, sizeof line, "Selected: %u | Hidden: %u | Total: %u", selected, hidden,
                total);
  return line;
}

}  // namespace

CProgressBar::CProgressBar(wxWindow* parent, wxWindowID id, const wxPoint& position,
                           const wxSize& size) {
  Create(parent, id, position, size, wxFULL_REPAINT_ON_RESIZE, "panel");
  Bind(wxEVT_PAINT, &CProgressBar::OnPaint, this);
}

bool CProgressBar::SetProgress(double value) {
  return SetProgress(value, NTZR::CTessora::GetClock());
}

bool CProgressBar::SetProgress(double value, std::int32_t now) {
  // The comparison is with the last painted value, not the last one offered, so small steps add
  // up: after 0.500, both 0.504 and 0.508 may be refused, but 0.511 passes.
  const bool moved = std::fabs(value - m_progress) >= 0.01;
  // An unchanged value passes too once the interval is over; that keeps the noise moving and the
  // elapsed time counting during a long step.
  const bool due = now - g_lastRepaint > kRepaintIntervalMs;
  // A last step such as 0.995 to 1 is too small to count as moved and may come too early to be
  // due; without this test it would be refused. The inequality stops a finished bar from passing
  // here again.
  const bool final = value >= 1 && value != m_progress;
  if (!moved && !due && !final) return false;
  g_lastRepaint = now;
  m_progress = value;
  Refresh(true);
  return true;
}

std::string CProgressBar::FormatElapsed(std::int32_t milliseconds) {
  // Negative times count as 00:00. For example, 125000 ms is 125 seconds and reads 02:05, and
  // 6000000 ms reads 100:00.
  const std::int32_t seconds = std::max<std::int32_t>(milliseconds, 0) / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(seconds / 60),
                static_cast<int>(seconds % 60));
  return text;
}

std::string CProgressBar::BuildStatusLine(std::int32_t elapsed, const std::string& taskName,
                                          int step, double progress,
                                          const std::string& statusText) {
  std::string line = FormatElapsed(elapsed) + " " + taskName;
  if (step != -1) line += "_" + std::to_string(step);
  // The cast truncates, so 0.999 reads 99% and the line never reaches 100% while progress is below
  // 1.
  line += " " + std::to_string(static_cast<int>(progress * 100)) + "%";
  if (!statusText.empty()) line += " " + statusText;
  return line;
}

double CProgressBar::NoiseExponent(double progress) {
  // The noise raises random values between 0 and 1 to this power, so a large exponent is dark and
  // a small one bright: 0.25 gives 2, 0.5 gives 1 from either branch's formula, 0.75 gives 0.5. At
  // 0 the floating-point division gives infinity, which turns the noise black.
  return progress < 0.5 ? 0.5 / progress : (1 - progress) * 2;
}

int CProgressBar::BlurRadius(double progress) {
  // Grows from 1 at the start through 8 at 0.5 to 15 at 0.99.
  return std::max(1, static_cast<int>(progress * 15 + 1));
}

CProgressBar::SIdleTexts CProgressBar::DescribeIdleFace(const NTZR::CTessora& lib, int primType) {
  const NTZR::CMultiMeshUV& mesh = lib.GetMesh();
  switch (primType) {
    case NTZR::PRIMTYPE_ISLAND: {
      std::uint32_t selected = 0;
      std::uint32_t hidden = 0;
      const std::uint32_t islands = mesh.GetIslandsNB();
      for (std::uint32_t i = 0; i < islands; ++i) {
        const NTZR::CSubMesh& island = mesh.GetIsland(i);
        // The two tests are independent, so an island that is both selected and not visible counts
        // in both numbers.
        if (island.HasProperty(kSelected)) ++selected;
        if (!island.HasProperty(kVisible)) ++hidden;
      }
      return {"ISLANDS", FormatCounters(selected, hidden, islands)};
    }
    case NTZR::PRIMTYPE_VERTEX:
      return {"POINTS",
              FormatCounters(mesh.CountWithProperty(NTZR::PRIMTYPE_VERTEX, kSelected),
                             mesh.CountWithPropertyExcluding(NTZR::PRIMTYPE_VERTEX, 0, kVisible),
                             mesh.GetVertsNB())};
    case NTZR::PRIMTYPE_EDGE:
      return {"EDGES",
              FormatCounters(mesh.CountWithProperty(NTZR::PRIMTYPE_EDGE, kSelected),
                             mesh.CountWithPropertyExcluding(NTZR::PRIMTYPE_EDGE, 0,
                                                             kVisible | kEdgeInteriorOfPolygon),
                             mesh.GetEdgesNB())};
    case NTZR::PRIMTYPE_TRIANGLE:
      return {"POLYGONS", "Total: " + std::to_string(mesh.GetPolysNB())};
    default:
      return {"", FormatCounters(0, 0, 0)};
  }
}

void CProgressBar::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  Draw(dc);
}

void CProgressBar::Draw(wxDC& dc) {
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  if (m_progress >= 1) {
    DrawIdleFace(dc);
  } else {
    DrawRunningFace(dc);
  }
}

void CProgressBar::DrawIdleFace(wxDC& dc) {
  CAppHost& host = GetAppHost();
  // The background is already cleared, so the bar stays blank and the mesh is not read while the
  // host is busy.
  if (host.IsBusy()) return;
  const NTZR::CTessora* lib = FindLibrary();
  if (lib == nullptr) return;
  const SIdleTexts texts = DescribeIdleFace(*lib, host.GetEditPrimType());
  const int h = GetSize().GetHeight();
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(wxColour(kTextGrey, kTextGrey, kTextGrey));
  dc.DrawText(wxString::FromUTF8(texts.label), 2, 2);
  const wxString counters = wxString::FromUTF8(texts.counters);
  const int th = dc.GetTextExtent(counters).GetHeight();
  // Centres the line on three quarters of the height, the middle of the lower half: with h 40 and
  // th 14 the text starts at 22.
  dc.DrawText(counters, 2, (3 * h) / 4 - th / 2 - 1);
}

void CProgressBar::DrawRunningFace(wxDC& dc) {
  const wxSize size = GetSize();
  const int w = size.GetWidth();
  const int h = size.GetHeight();
  // No image can be made without an area, as when the layout has squeezed the window to nothing.
  if (w <= 0 || h <= 0) return;
  const double p = m_progress;
  wxImage image(w, h, true);
  const wxColour background = GetBackgroundColour();
  const int half = (2 * h) / 4;
  const double exponent = NoiseExponent(p);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The upper half keeps the plain background for the status line; noise fills the rest.
      if (y < half) {
        image.SetRGB(x, y, background.Red(), background.Green(), background.Blue());
      } else {
        const double r = (std::rand() % 10000) / 10000.0;
        const auto g =
            static_cast<unsigned char>(std::clamp(std::pow(r, exponent), 0.0, 1.0) * 255);
        image.SetRGB(x, y, g, g, g);
      }
    }
  }
  dc.DrawBitmap(wxBitmap(image.Blur(BlurRadius(p))), 0, 0);

  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const NTZR::CTessora* lib = FindLibrary();
  if (lib != nullptr) {
    const NTZR::CTessora::SState& state = lib->GetState();
    // The percentage comes from the progress stored at the last accepted update, while the clock,
    // step and texts are read afresh.
    const std::string line =
        BuildStatusLine(NTZR::CTessora::GetClock() - state.StartClock.load(), state.GetTaskName(),
                        state.Step.load(), p, state.GetStatusText());
    dc.SetTextForeground(wxColour(kTextGrey, kTextGrey, kTextGrey));
    dc.DrawText(wxString::FromUTF8(line), 1, 1);
  }
  const wxSize mark = dc.GetTextExtent(kWatermark);
  // The watermark brightens with the progress: black up to about 0.16, grey 87 at 0.5 and 214 just
  // below 1. The lower bound keeps negative values from wrapping to bright ones in the cast.
  const auto q = static_cast<unsigned char>(std::max(0, static_cast<int>(p * 255 - 40)));
  dc.SetTextForeground(wxColour(q, q, q));
  dc.DrawText(kWatermark, w / 2 - mark.GetWidth() / 2, (3 * h) / 4 - mark.GetHeight() / 2);
}
