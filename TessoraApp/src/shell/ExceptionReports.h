#pragma once

#include <exception>
#include <string>

namespace NTZR {
class CCodeEx;
}

// The report texts that the worker, the script and action threads and the
// top-level handlers show for exceptions. Every line ends with a line break.
// Any thread; nothing is remembered between calls, so every report of a run
// shows its whole text.

// The report of a code fault: build date and time, source revision, the
// exception's own message when it has one, and where to send the log.
std::string BuildCodeExceptionReport(const NTZR::CCodeEx& exception);
// The report of a fault of the application (CAppException): it never varies
// within a build.
std::string BuildProgramExceptionReport();
// The "Error" text the worker stores for an exception that left a request:
// the kinds of the library and the application get their reports or
// messages, memory exhaustion and foreign exceptions a request to save the
// work. exception must not be null.
std::string DescribeWorkerException(std::exception_ptr exception);
