#pragma once

// The message of what a call throws, for tests that check the system's own
// message texts.
#include <string>

#include "value/cex.h"

namespace NTZRTest {

// What a call that throws nothing gives: no message of the system reads so.
inline constexpr const char* kNoException = "<no exception>";

// Runs f and returns the message (GetMessage) of the E it throws.
template <class E = NTZR::CEx, class F>
std::string ThrownMessage(F&& f) {
  try {
    f();
  } catch (const E& error) {
    return error.GetMessage();
  }
  return kNoException;
}

// Runs f and returns the code message (GetCodeMessage) of the CCodeEx it
// throws.
template <class F>
std::string CodeExMessage(F&& f) {
  try {
    f();
  } catch (const NTZR::CCodeEx& error) {
    return error.GetCodeMessage();
  }
  return kNoException;
}

}  // namespace NTZRTest
