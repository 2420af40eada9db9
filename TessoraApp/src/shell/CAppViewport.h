#pragma once

#include <chrono>

namespace NTZR {
class CBox3D;
}

// Seconds of the monotonic clock by which the start of a worker request
// (taken on the worker) and the user's camera moves (on the GUI thread) are
// compared.
inline double SteadyClockSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the shell needs of a viewport (3D 296, UV 297) without seeing the
// viewport folder: the viewport feature implements it, and the application
// finds it among its children by id.
//
// GUI thread only.
class CAppViewport {
 public:
  virtual ~CAppViewport();

  // Mouse events the viewport held back while the worker was busy (the
  // release of a gesture, a double click) are carried out once the worker is
  // Ready; called by every idle pass after the worker's result was taken.
  virtual void DeliverHeldEvents() = 0;
  // The id of the element of the mode (0 vertices, 1 edges, 2 triangles, 3
  // islands) under the mouse pointer in this viewport, or -1; the pass range
  // limits the pick passes (-1: an open end).
  virtual int UnderMouse(int elementMode, int firstPass, int lastPass) = 0;
  // The viewport's canvas has the keyboard focus or the mouse capture.
  virtual bool IsActive() const = 0;
  // Frames the box in the viewport's canvas with the rotation reset.
  virtual void FrameBox(const NTZR::CBox3D& box) = 0;
  // Frames the box holding a command's result, unless the user moved this
  // viewport's camera after the command started (SteadyClockSeconds).
  virtual void FrameResult(const NTZR::CBox3D& box, double commandStart) = 0;
  // Shows the user texture just loaded: it is built anew from the new image,
  // selected and repainted.
  virtual void ShowNewUserTexture() = 0;
};
