#pragma once

#include <memory>

#include <wx/app.h>

#include "shell/CApp.h"
#include "shell/CFrame.h"
#include "support/window.h"

namespace NTZRAppTest {

// Ends an application that a test started in process (OnInit) as the toolkit
// would, takes its frame down and puts the toolkit's own application back.
template <class TApp>
void EndStartedApp(std::unique_ptr<TApp>& app, wxAppConsole* toolkitApp) {
  if (!app) return;
  app->OnExit();
  if (app->GetFrame() != nullptr) app->GetFrame()->Destroy();
  // The frame goes while its application is still the host: its canvases
  // may paint once more on their way out.
  YieldFor(20);
  app->DeletePendingEvents();
  wxTheApp->RemovePendingEventHandler(app.get());
  app.reset();
  // The application's destructor cleared the toolkit's application.
  wxApp::SetInstance(toolkitApp);
  YieldFor(20);
}

}  // namespace NTZRAppTest
