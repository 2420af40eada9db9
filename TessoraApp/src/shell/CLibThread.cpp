#include "shell/CLibThread.h"

#include <cstdio>
#include <system_error>

CLibThread::CLibThread(NTZR::CTessora& lib) : CLibWorker(lib) {}

CLibThread::~CLibThread() {
  if (!m_thread.joinable()) return;
  RequestStop();
  m_thread.join();
}

bool CLibThread::Start() {
  try {
    m_thread = std::thread([this] { Entry(); });
    return true;
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "Tessora cannot start its library worker thread: %s\n", error.what());
    return false;
  }
}

bool CLibThread::StopAndJoin(std::chrono::milliseconds bound) {
  if (!m_thread.joinable()) return true;
  RequestStop();
  std::unique_lock<std::mutex> lock(m_endLock);
  if (!m_endSignal.wait_for(lock, bound, [this] { return m_bodyEnded; })) return false;
  lock.unlock();
  m_thread.join();
  return true;
}

void CLibThread::Entry() {
  while (!IsStopRequested()) {
    if (GetState() == STATE_RUNNING) RunStoredRequest();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  {
    std::lock_guard<std::mutex> lock(m_endLock);
    m_bodyEnded = true;
  }
  m_endSignal.notify_all();
}
