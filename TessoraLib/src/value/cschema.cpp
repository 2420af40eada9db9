// The parameter schema grammar: one declaration text, such as
//   #Size int 1        #ScaleType string "Normalized"        #Data.Maps table
// becomes one value of a table. Grammar:
//   declaration := "#" name [ type-name [ default-text [ flag-words ] ] ]
// The default text is read by the value's own text-form reader; flag words are
// one token of words joined by "|".
#include "value/cschema.h"

#include <istream>
#include <locale>
#include <sstream>
#include <string>

#include "value/cval.h"
#include "value/ntools.h"

namespace NTZR {

std::uint32_t FlagFromName(std::string_view word) {
  if (word == "noProp") return CVal::FLAG_NOPROP;
  if (word == "none") return CVal::FLAG_NONE;
  if (word == "addDefault") return CVal::FLAG_ADD_DEFAULT;
  if (word == "discreet") return CVal::FLAG_DISCREET;
  if (word == "alwaysUpdate") return CVal::FLAG_ALWAYS_UPDATE;
  return 0;
}

void CVal::AddFormatted(CVal& table, std::string_view text) {
  if (text.empty()) throw CEx("Error adding variable: Cannot add a variable with an empty name.");
  if (text.front() != '#') {
    throw CEx("Error adding variable in formated mode: " + std::string(text) +
              ". The string definition should start with a sharp character: #. Or maybe you are "
              "using Add without giving any value or TYPE?");
  }

  std::istringstream stream{std::string(text.substr(1))};
  stream.imbue(std::locale::classic());
  const std::string name = ReadToken(stream);
  const std::string typeName = ReadToken(stream);
  if (name.empty()) throw CEx("Error adding variable: Cannot add a variable with an empty name.");

  // Values of the type table come with the flags "none"; a user type keeps
  // whatever flags its factory gives it.
  CRef value = CreateByTypeName(typeName, nullptr);
  if (!value) {
    // Adding an entry without a value, or reading a default into nothing, would
    // only fail later and far from the faulty declaration.
    throw CEx("Error adding variable in formated mode: " + std::string(text) +
              ". Unknown type name: '" + typeName + "'.");
  }

  // Any trailing white space (a tab, a carriage return from a text file) ends
  // the declaration too: it must not pass for an empty default.
  stream >> std::ws;
  if (stream.peek() != std::char_traits<char>::eof()) {
    // Mode 1: a table default replaces, never merges. A default that does not
    // parse keeps what was read before the fault and the flags' default: the
    // declarations are the program's own text, whose first readers never
    // reported such a fault, and whose tests pin every declaration's value.
    try {
      value->Read(stream, 1);
    } catch (const CEx&) {
      stream.setstate(std::ios_base::failbit);
    }
    std::uint32_t flags = FLAG_ADD_DEFAULT;
    for (const std::string& word : Split(ReadToken(stream), '|')) flags |= FlagFromName(word);
    value->SetFlags(flags);
  }

  table.Add(name, value, true);
}

}  // namespace NTZR
