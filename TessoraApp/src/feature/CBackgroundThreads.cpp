/*
 * Keeps a list of threads, each paired with a flag that is set once its body returns. Start and
 * WaitForAll drop ended entries through JoinEnded, and one mutex guards the list.
 */
#include "feature/CBackgroundThreads.h"

#include <vector>

CBackgroundThreads::~CBackgroundThreads() {
  std::lock_guard lock(m_lock);
  JoinEnded();
  // A thread still running here outlived the bounded wait of quitting:
  // joining would hang the exit, destroying its handle would abort it.
  for (SThread& running : m_threads) running.thread.detach();
}

void CBackgroundThreads::Start(std::function<void()> body) {
  // Shared by the entry and the thread, so a detached thread can still set it after the list is
  // gone.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(m_lock);
  JoinEnded();
  m_threads.push_back({std::thread([body = std::move(body), ended] {
                         // The body must not throw: an exception leaving a thread function ends
                         // the program.
                         body();
                         ended->store(true);
                       }),
                       ended});
}

int CBackgroundThreads::GetRunningCount() const {
  std::lock_guard lock(m_lock);
  int running = 0;
  for (const SThread& entry : m_threads) running += entry.ended->load() ? 0 : 1;
  return running;
}

bool CBackgroundThreads::WaitForAll(std::chrono::milliseconds bound,
                                    const std::function<void()>& pump) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (GetRunningCount() > 0 && std::chrono::steady_clock::now() < end) {
    // Runs without the lock held, so pump may itself start or count threads.
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard lock(m_lock);
  JoinEnded();
  return m_threads.empty();
}

void CBackgroundThreads::JoinEnded() {
  for (auto entry = m_threads.begin(); entry != m_threads.end();) {
    if (entry->ended->load()) {
      // Setting the flag is the thread's last step, so this join is brief. It must precede the
      // erase, because destroying a joinable std::thread ends the program.
      entry->thread.join();
      entry = m_threads.erase(entry);
    } else {
      ++entry;
    }
  }
}
