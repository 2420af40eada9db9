/*
 * Paces refreshes during scripts; a refused one stays pending.
 */
#include "shell/CInterfaceRefreshPacer.h"

bool CInterfaceRefreshPacer::TakeRefresh(Clock::time_point now, bool scriptRunning) {
  if (!m_stale) return false;
  // The min() test comes first because subtracting min() would overflow.
  if (scriptRunning && m_lastRefresh != Clock::time_point::min() &&
      now - m_lastRefresh < kScriptInterval) {
    return false;
  }
  m_stale = false;
  m_lastRefresh = now;
  return true;
}
