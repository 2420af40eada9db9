#pragma once

#include <functional>
#include <string>

class CAppHost;

// The report of a script or action thread for the exception being handled
// (call it inside a catch block): on the host's error channel, in the words
// of the application's reports; code faults, library errors, faults of the
// application and unknown exceptions (unknownText) also show the script-log
// window. Memory exhaustion reads "Not enough memory"; another standard
// exception its own text. Any thread.
void ReportThreadException(CAppHost& host, const std::string& unknownText);

// A panel's series of commands (each step waiting for the worker's result)
// on a thread of its own, so that the GUI thread keeps collecting the
// results. Several may run at once; nothing orders them. The thread is one
// of the host's background threads: quitting waits for it (bounded).
//
// Runs on the action thread: the function and the report of what it throws.
class CActionThread {
 public:
  // Starts a thread that runs action once and returns at once. Throws
  // NTZR::CEx "Couldn't create thread for lambda" when no thread can be made.
  static void Start(CAppHost& host, std::function<void()> action);
  // Runs action; an exception that leaves it is reported on the host's
  // error channel (ReportThreadException), and the thread then ends
  // normally. An empty action is reported as the standard bad call.
  static void Run(CAppHost& host, const std::function<void()>& action);
};
