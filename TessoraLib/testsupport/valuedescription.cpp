/*
 * Renders a value as one line of text that a test can compare, walking nested tables recursively,
 * and builds small tables from literal entries to feed such tests.
 */
#include "testsupport/valuedescription.h"

#include <locale>
#include <sstream>

namespace NTZR::NValueTest {

std::string Describe(const CVal& value) {
  std::ostringstream text;
  // The classic locale keeps digit grouping and the decimal point the same whatever global locale
  // is set.
  text.imbue(std::locale::classic());
  switch (value.GetType()) {
    case CVal::TYPE_TABLE: {
      text << "{";
      const CTable& table = value.GetTable();
      for (auto it = table.begin(); it != table.end(); ++it) {
        if (it != table.begin()) text << ", ";
        // An empty reference is written as <empty> instead of being dereferenced; a nested table
        // gives, for example, {a={b=1}}.
        text << it.Key() << "=" << (*it ? Describe(**it) : std::string("<empty>"));
      }
      text << "}";
      break;
    }
    case CVal::TYPE_INT:
      text << value.GetInt();
      break;
    case CVal::TYPE_DOUBLE:
      // The suffix keeps types apart: double 2.0 prints as 2d, int 2 as 2.
      text << value.GetDouble() << "d";
      break;
    case CVal::TYPE_STRING:
      text << '"' << value.GetString() << '"';
      break;
    case CVal::TYPE_BOOL:
      text << (value.GetBool() ? "true" : "false");
      break;
    default:
      text << CVal::TypeName(value.GetType());
      break;
  }
  return text.str();
}

std::string Describe(const CRef& value) {
  return value ? Describe(*value) : std::string("<empty>");
}

CRef Table(std::initializer_list<std::pair<const char*, CRef>> entries) {
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  for (const auto& [key, value] : entries) table->Add(key, value);
  return table;
}

CRef IntTable(std::initializer_list<std::pair<const char*, int>> entries) {
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  for (const auto& [key, number] : entries) table->Add(key, NewVal(number));
  return table;
}

}  // namespace NTZR::NValueTest
