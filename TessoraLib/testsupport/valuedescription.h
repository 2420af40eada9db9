#pragma once

// A compact picture of values for test expectations, and small tables.
#include <initializer_list>
#include <string>
#include <utility>

#include "value/cval.h"

namespace NTZR::NValueTest {

// A compact picture of a value for test expectations, independent of the text
// form: tables as "{k=v, ...}", scalars bare, anything else by type name.
std::string Describe(const CVal& value);
std::string Describe(const CRef& value);

// A table of the given entries, in the order given (keys read as paths, as
// task parameters are).
CRef Table(std::initializer_list<std::pair<const char*, CRef>> entries = {});

// A table of int entries, in the order given.
CRef IntTable(std::initializer_list<std::pair<const char*, int>> entries);

}  // namespace NTZR::NValueTest
