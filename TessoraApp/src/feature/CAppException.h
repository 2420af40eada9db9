#pragma once

#include <exception>
#include <string>

// The application's own exception: a fault of the application's code (an
// unknown primitive kind, an index past a display list), thrown with the
// function's signature, the source's name and the line. Top-level handlers
// answer it with the program-exception report.
class CAppException : public std::exception {
 public:
  CAppException(std::string function, std::string source, int line);

  const char* what() const noexcept override { return m_function.c_str(); }
  const std::string& GetFunction() const { return m_function; }
  const std::string& GetSource() const { return m_source; }
  int GetLine() const { return m_line; }

 private:
  std::string m_function;
  std::string m_source;
  int m_line = 0;
};
