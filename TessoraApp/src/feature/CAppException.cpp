/*
 * Stores where a fault arose, moving both strings into the exception.
 */
#include "feature/CAppException.h"

CAppException::CAppException(std::string function, std::string source, int line)
    : m_function(std::move(function)), m_source(std::move(source)), m_line(line) {}
