/*
 * Runs one function on a background thread and turns what it throws into error reports. Start
 * moves the function into a thread kept by the host, that thread calls Run, and Run's catch-all
 * hands over to ReportThreadException.
 */
#include "feature/CActionThread.h"

#include <new>
#include <system_error>

#include "feature/CAppException.h"
#include "feature/CAppHost.h"
#include "value/cex.h"

void ReportThreadException(CAppHost& host, const std::string& unknownText) {
  try {
    // Rethrows the exception in flight so that its type picks the handler. CAppException and
    // std::bad_alloc derive from std::exception, so their handlers must stand before that one.
    throw;
  } catch (const NTZR::CCodeEx& codeFault) {
    host.LogError(host.GetCodeExceptionText(codeFault));
    host.RequestScriptLogWindow();
  } catch (const NTZR::CEx& libraryError) {
    host.LogError(libraryError.GetMessage());
    host.RequestScriptLogWindow();
  } catch (const CAppException&) {
    host.LogError(host.GetProgramExceptionText());
    host.RequestScriptLogWindow();
  } catch (const std::bad_alloc&) {
    host.LogError("Not enough memory");
  } catch (const std::exception& foreign) {
    host.LogError(foreign.what());
  } catch (...) {
    host.LogError(unknownText);
    host.RequestScriptLogWindow();
  }
}

void CActionThread::Start(CAppHost& host, std::function<void()> action) {
  try {
    // The thread keeps host by reference, so the host must outlive it.
    host.GetBackgroundThreads().Start([&host, action = std::move(action)] { Run(host, action); });
  } catch (const std::system_error&) {
    throw NTZR::CEx("Couldn't create thread for lambda");
  }
}

void CActionThread::Run(CAppHost& host, const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    ReportThreadException(
        host,
        "Unknown exception. Save your work in a new file, quit Tessora and reload it with UV mode");
  }
}
