#pragma once

#include <exception>
#include <string>

namespace NTZR {

// The library's exception: a standard exception carrying a message text.
// Failures inside the library are thrown as CEx (or one of its kinds) and
// caught by reference; the worker turns the message into an "Error" entry.
class CEx : public std::exception {
public:
  explicit CEx(std::string message = {}) : m_message(std::move(message)) {}
  CEx(const CEx&) = default;
  CEx& operator=(const CEx&) = default;
  ~CEx() override;

  const char* what() const noexcept override { return m_message.c_str(); }
  virtual std::string GetMessage() const { return m_message; }
  void SetMessage(std::string message) { m_message = std::move(message); }

private:
  std::string m_message;
};

// A detected inconsistency in geometry, mesh or task code, with the place in
// the source where it was found. The place is kept in fields of its own so the
// application's exception report can show it; the message is also the CEx
// text, so that nothing catching a plain CEx ever sees an empty error.
class CCodeEx : public CEx {
public:
  CCodeEx(std::string file, int line, std::string function, std::string message);
  CCodeEx(const CCodeEx&) = default;
  CCodeEx& operator=(const CCodeEx&) = default;
  ~CCodeEx() override;

  const std::string& GetFile() const { return m_file; }
  const std::string& GetFunction() const { return m_function; }
  const std::string& GetCodeMessage() const { return m_codeMessage; }
  int GetLine() const { return m_line; }

private:
  std::string m_file;
  std::string m_function;
  std::string m_codeMessage;
  int m_line = 0;
};

}  // namespace NTZR

// Throws an NTZR::CCodeEx carrying the current source place.
#define NTZR_THROW_CODE_EX(message) \
  throw ::NTZR::CCodeEx(__FILE__, __LINE__, __PRETTY_FUNCTION__, (message))
