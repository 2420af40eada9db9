// The entry point of the Tessora program.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/app.h>

#include "shell/CApp.h"
#include "panelregistry/PanelFeatures.h"
#include "viewport/ViewportFeatures.h"

wxIMPLEMENT_APP_NO_MAIN(CApp);

namespace {

// OpenMP reads its wait policy when libgomp loads, before main runs: an
// active policy would keep idle threads spinning on every core. So the
// process starts itself once more with the policy in its environment.
void RestartWithPassiveWaits(char** argv) {
  if (std::getenv("OMP_WAIT_POLICY") != nullptr) return;
  setenv("OMP_WAIT_POLICY", "passive", 1);
  execv("/proc/self/exe", argv);
  std::fprintf(stderr, "Tessora: could not restart with OMP_WAIT_POLICY=passive (%s)\n",
               std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
  // The toolkit's OpenGL canvas needs GLX, which GTK offers on X11 only.
  if (std::getenv("WAYLAND_DISPLAY") != nullptr && std::getenv("GDK_BACKEND") == nullptr) {
    setenv("GDK_BACKEND", "x11", 1);
  }
  RestartWithPassiveWaits(argv);
  RegisterViewportFeatures();
  RegisterPanelFeatures();
  return wxEntry(argc, argv);
}
