#pragma once

#include <cstdint>
#include <string>

#include <wx/window.h>

namespace NTZR {
class CTessora;
}

// The status window of the main toolbar. While the library worker runs a
// task (progress below 1) it shows animated noise whose brightness and blur
// follow the progress, under a line with the elapsed time, the task's name,
// step, percentage and status text; while the library is idle it shows the
// selection counters of the current element mode.
//
// The idle handler feeds it the library's progress on every pass; the bar
// repaints only when the progress moved by a hundredth, a fifteenth of a
// second passed since the last repaint, or the final state arrives. Times are
// milliseconds of the library's steady clock (NTZR::CTessora::GetClock).
//
// GUI thread. The task name and status text are read through their locks;
// the step and start clock are atomic.
class CProgressBar : public wxWindow {
 public:
  CProgressBar(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);

  // Called on every idle pass. True when the bar repaints.
  bool SetProgress(double value);
  // The same at a given clock reading (milliseconds).
  bool SetProgress(double value, std::int32_t now);
  // The progress of the last repaint; 1 (the idle face) until the first.
  double GetProgress() const { return m_progress; }

  // Paints the face of the stored progress on any DC.
  void Draw(wxDC& dc);

  // The idle face's two lines for an element kind (PRIMTYPES): the label
  // ("EDGES") and the counters ("Selected: %i | Hidden: %i | Total: %i", or
  // "Total: %i" in the polygon mode).
  struct SIdleTexts {
    std::string label;
    std::string counters;
  };
  static SIdleTexts DescribeIdleFace(const NTZR::CTessora& lib, int primType);
  // "mm:ss" of a time in milliseconds; minutes may have more digits.
  static std::string FormatElapsed(std::int32_t milliseconds);
  // The running face's line: elapsed time, task name, "_" step (unless -1),
  // percentage and status text (unless empty).
  static std::string BuildStatusLine(std::int32_t elapsed, const std::string& taskName, int step,
                                     double progress, const std::string& statusText);
  // The exponent of the noise's grey levels and the blur radius at a
  // progress below 1.
  static double NoiseExponent(double progress);
  static int BlurRadius(double progress);

  static constexpr const char* kWatermark = "TESSORA";

 private:
  void OnPaint(wxPaintEvent& event);
  void DrawIdleFace(wxDC& dc);
  void DrawRunningFace(wxDC& dc);

  // Idle until the idle handler says otherwise.
  double m_progress = 1;
};
