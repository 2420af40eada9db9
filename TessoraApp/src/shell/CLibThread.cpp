#include "shell/CLibThread.h"

#include <cstdio>
#include <system_error>

namespace {

// How long the body sleeps when no wake-up comes.
constexpr std::chrono::milliseconds kIdlePoll{100};

}  // namespace

CLibThread::CLibThread(NTZR::CTessora& lib) : CLibWorker(lib) {}

CLibThread::~CLibThread() {
  if (!m_thread.joinable()) return;
  RequestStop();
  WakeBody();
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
  WakeBody();
  std::unique_lock<std::mutex> lock(m_endLock);
  if (!m_endSignal.wait_for(lock, bound, [this] { return m_bodyEnded; })) return false;
  lock.unlock();
  m_thread.join();
  return true;
}

void CLibThread::OnRequestStored() { WakeBody(); }

void CLibThread::WakeBody() {
  // Taking the lock orders the wake-up after the body's last look at the
  // state: it is either seen there or reaches the body's wait.
  { std::lock_guard<std::mutex> lock(m_wakeLock); }
  m_wakeSignal.notify_one();
}

void CLibThread::Entry() {
  while (!IsStopRequested()) {
    if (GetState() == STATE_RUNNING) {
      RunStoredRequest();
      continue;
    }
    std::unique_lock<std::mutex> lock(m_wakeLock);
    m_wakeSignal.wait_for(lock, kIdlePoll,
                          [this] { return GetState() == STATE_RUNNING || IsStopRequested(); });
  }
  {
    std::lock_guard<std::mutex> lock(m_endLock);
    m_bodyEnded = true;
  }
  m_endSignal.notify_all();
}
