/*
 * Gives the exception classes their out-of-line destructors and fills in the located error.
 */
#include "value/cex.h"

namespace NTZR {

CEx::~CEx() = default;

// The base is initialised before the members, so message is copied into CEx before it is moved
// from.
CCodeEx::CCodeEx(std::string file, int line, std::string function, std::string message)
    : CEx(message),
      m_file(std::move(file)),
      m_function(std::move(function)),
      m_codeMessage(std::move(message)),
      m_line(line) {}

CCodeEx::~CCodeEx() = default;

}  // namespace NTZR
