/*
 * Stores a dynamically typed value as a type tag plus an untyped pointer to a heap object of that
 * type. A table value holds further values, so nodes form a tree with links back to their parents.
 * NewDataCopy and DeleteData turn a tag into a real C++ type, so tag and pointer have to change in
 * step everywhere else. A value may also be derived from others: Refresh folds the version stamps
 * of its sources, compares the fold with the value's own stamp and runs the compute callback when
 * they differ. Children of a table can be deferred, in which case the table object may be absent
 * until they are needed.
 */
#include "value/cval.h"

#include <cxxabi.h>

#include <cstdlib>
#include <locale>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

namespace NTZR {

namespace {

// Indexed directly by the type number, so the order has to follow the type enumeration. A type
// added before TYPE_UNKNOWN without a name here would leave a null entry, which TypeFromName would
// then compare against.
constexpr const char* kTypeNames[CVal::TYPE_UNKNOWN] = {
    "none",   "table",   "int",     "float", "double", "string",   "bool",     "ints",
    "floats", "doubles", "strings", "bools", "box3d",  "vector3d", "matrix3d", "box2d"};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A new object of D: a copy of *source, or D's default when source is null.
template <class D>
void* MakeData(const void* source) {
  // The pointer is cast without a check, so source has to point at a real D. The default is
  // value-initialised: numbers start at 0, bool at false, strings and vectors empty.
  return source != nullptr ? new D(*static_cast<const D*>(source)) : new D();
}

}  // namespace

// Consulted by CreateByTypeName only after the built-in names have failed, so a factory cannot
// replace a built-in type. While it is null, an unknown name yields an empty reference.
CVal::UserTypeFactoryFunction CVal::UserTypeFactory = nullptr;

// ---- Exceptions --------------------------------------------------------------

CVal::CExNotFound::CExNotFound(std::string name)
    : CEx("Error: The variable is not found: '" + name + "'"), m_name(std::move(name)) {}
CVal::CExNotFound::~CExNotFound() = default;

// The base class is initialised before the members, so the message is put together while name is
// still whole, and only then is name moved into m_name. The other exceptions here that take a
// string rely on the same order.
CVal::CExBadType::CExBadType(std::string name, std::int32_t expected, std::int32_t present)
    : CEx("Error: Bad type (or not convertible) for variable: '" + name +
          "' expected variable type is: " + TypeName(expected) +
          ". But present type is: " + TypeName(present)),
      m_name(std::move(name)),
      m_expected(expected),
      m_present(present) {}
CVal::CExBadType::CExBadType(std::int32_t expected, std::int32_t present)
    : CExBadType("?", expected, present) {}
CVal::CExBadType::~CExBadType() = default;

CVal::CExNotATable::CExNotATable(std::int32_t present)
    : CEx(std::string("Error: The variable: '") + "?" +
          "' is not a TABLE. The type is: " + TypeName(present)),
      m_name("?"),
      m_present(present) {}
CVal::CExNotATable::~CExNotATable() = default;

CVal::CExUnknownType::CExUnknownType(std::string name)
    : CEx("Error: The type of that variable is unknown: '" + name + "'"), m_name(std::move(name)) {}
CVal::CExUnknownType::~CExUnknownType() = default;

CVal::CExBadArrayIndex::CExBadArrayIndex(std::uint64_t index, std::uint64_t maxId)
    : CEx("Error: Bad array index: " + std::to_string(index) +
          ". Max ID allowed: " + std::to_string(maxId)),
      m_index(index),
      m_maxId(maxId) {}
CVal::CExBadArrayIndex::~CExBadArrayIndex() = default;

CVal::CExMisformedPath::CExMisformedPath(std::string path)
    : CEx("Error: The path cannot end with '.': '" + path + "'"), m_path(std::move(path)) {}
CVal::CExMisformedPath::~CExMisformedPath() = default;

// ---- Data objects --------------------------------------------------------------

void* CVal::NewDataCopy(CVal& owner, std::int32_t type, const void* data) {
  // The data must be of the kind that type names; null asks for a default object. Nothing is
  // stored in owner here, so callers can build the new object first and still have their old one
  // if this throws. A table takes the owner because it refers back to the value holding it, which
  // a plain copy construction would not set.
  switch (type) {
    case TYPE_NONE:
      return nullptr;
    case TYPE_TABLE:
      if (data == nullptr) return new CTable(&owner);
      return static_cast<const CTable*>(data)->Clone(&owner).release();
    case TYPE_INT:
      return MakeData<int>(data);
    case TYPE_FLOAT:
      return MakeData<float>(data);
    case TYPE_DOUBLE:
      return MakeData<double>(data);
    case TYPE_STRING:
      return MakeData<std::string>(data);
    case TYPE_BOOL:
      return MakeData<bool>(data);
    case TYPE_INTS:
      return MakeData<std::vector<int>>(data);
    case TYPE_FLOATS:
      return MakeData<std::vector<float>>(data);
    case TYPE_DOUBLES:
      return MakeData<std::vector<double>>(data);
    case TYPE_STRINGS:
      return MakeData<std::vector<std::string>>(data);
    case TYPE_BOOLS:
      return MakeData<std::vector<bool>>(data);
    case TYPE_BOX3D:
      return MakeData<CBox3D>(data);
    case TYPE_VECTOR3D:
      return MakeData<CVector3>(data);
    case TYPE_MATRIX3D:
      return MakeData<CMatrix3>(data);
    case TYPE_BOX2D:
      return MakeData<CBox2D>(data);
    default:
      throw CExUnknownType("");
  }
}

// The type must be the one the object was made with: deleting through a void pointer runs no
// destructor, and deleting as another type is undefined behaviour. Null is accepted, as it is the
// normal state of TYPE_NONE and of a table whose children are deferred.
void CVal::DeleteData(std::int32_t type, void* data) {
  if (data == nullptr) return;
  switch (type) {
    case TYPE_TABLE:
      delete static_cast<CTable*>(data);
      break;
    case TYPE_INT:
      delete static_cast<int*>(data);
      break;
    case TYPE_FLOAT:
      delete static_cast<float*>(data);
      break;
    case TYPE_DOUBLE:
      delete static_cast<double*>(data);
      break;
    case TYPE_STRING:
      delete static_cast<std::string*>(data);
      break;
    case TYPE_BOOL:
      delete static_cast<bool*>(data);
      break;
    case TYPE_INTS:
      delete static_cast<std::vector<int>*>(data);
      break;
    case TYPE_FLOATS:
      delete static_cast<std::vector<float>*>(data);
      break;
    case TYPE_DOUBLES:
      delete static_cast<std::vector<double>*>(data);
      break;
    case TYPE_STRINGS:
      delete static_cast<std::vector<std::string>*>(data);
      break;
    case TYPE_BOOLS:
      delete static_cast<std::vector<bool>*>(data);
      break;
    case TYPE_BOX3D:
      delete static_cast<CBox3D*>(data);
      break;
    case TYPE_VECTOR3D:
      delete static_cast<CVector3*>(data);
      break;
    case TYPE_MATRIX3D:
      delete static_cast<CMatrix3*>(data);
      break;
    case TYPE_BOX2D:
      delete static_cast<CBox2D*>(data);
      break;
    default:
      break;
  }
}

void CVal::CreateData() {
  // The default object is made before the old one is freed, so a failed allocation leaves the
  // value as it was.
  void* data = NewDataCopy(*this, m_type, nullptr);
  FreeData();
  m_data = data;
}

void CVal::FreeData() {
  // The member is cleared before the object is destroyed, so it never points at something half
  // destroyed. The object is deleted according to m_type, which is why callers change the type
  // only after this call.
  void* data = m_data;
  m_data = nullptr;
  // Children not made yet go with the table they were deferred for.
  m_childrenDeferred = false;
  DeleteData(m_type, data);
}

void CVal::CopyData(CVal& destination, const CVal& source) {
  // Only type and data move over; the destination keeps its flags, parent, stamp and derivation.
  // The copy is made first, so a throw leaves the destination intact, and FreeData must run while
  // m_type still describes the old data.
  void* data = NewDataCopy(destination, source.m_type, source.DataToCopy());
  destination.FreeData();
  destination.m_type = source.m_type;
  destination.m_data = data;
}

// ---- Construction --------------------------------------------------------------

CVal::CVal(TYPES type, std::uint32_t flags) : m_type(type), m_flags(flags) {
  m_data = NewDataCopy(*this, type, nullptr);
}

CVal::CVal(int value, std::uint32_t flags)
    : m_type(TYPE_INT), m_data(new int(value)), m_flags(flags) {}

CVal::CVal(float value, std::uint32_t flags)
    : m_type(TYPE_FLOAT), m_data(new float(value)), m_flags(flags) {}

CVal::CVal(double value, std::uint32_t flags)
    : m_type(TYPE_DOUBLE), m_data(new double(value)), m_flags(flags) {}

CVal::CVal(const std::string& value, std::uint32_t flags)
    : m_type(TYPE_STRING), m_data(new std::string(value)), m_flags(flags) {}

// A null pointer is stored as an empty string, since constructing std::string from null is
// undefined.
CVal::CVal(const char* value, std::uint32_t flags)
    : m_type(TYPE_STRING), m_data(new std::string(value != nullptr ? value : "")), m_flags(flags) {}

CVal::CVal(bool value, std::uint32_t flags)
    : m_type(TYPE_BOOL), m_data(new bool(value)), m_flags(flags) {}

CVal::CVal(const std::vector<int>& value, std::uint32_t flags)
    : m_type(TYPE_INTS), m_data(new std::vector<int>(value)), m_flags(flags) {}

// Elements are narrowed from unsigned to int, so 4294967295 is stored as -1.
CVal::CVal(const std::vector<std::uint32_t>& value, std::uint32_t flags)
    : m_type(TYPE_INTS), m_data(new std::vector<int>(value.begin(), value.end())), m_flags(flags) {}

// The set is iterated in order, so the stored array is ascending and without duplicates.
CVal::CVal(const std::set<std::uint32_t>& value, std::uint32_t flags)
    : m_type(TYPE_INTS), m_data(new std::vector<int>(value.begin(), value.end())), m_flags(flags) {}

CVal::CVal(const std::vector<double>& value, std::uint32_t flags)
    : m_type(TYPE_DOUBLES), m_data(new std::vector<double>(value)), m_flags(flags) {}

CVal::CVal(const std::vector<std::string>& value, std::uint32_t flags)
    : m_type(TYPE_STRINGS), m_data(new std::vector<std::string>(value)), m_flags(flags) {}

CVal::CVal(const CBox3D& value, std::uint32_t flags)
    : m_type(TYPE_BOX3D), m_data(new CBox3D(value)), m_flags(flags) {}

CVal::CVal(const CVector3& value, std::uint32_t flags)
    : m_type(TYPE_VECTOR3D), m_data(new CVector3(value)), m_flags(flags) {}

CVal::CVal(const CMatrix3& value, std::uint32_t flags)
    : m_type(TYPE_MATRIX3D), m_data(new CMatrix3(value)), m_flags(flags) {}

CVal::CVal(const CBox2D& value, std::uint32_t flags)
    : m_type(TYPE_BOX2D), m_data(new CBox2D(value)), m_flags(flags) {}

CVal::CVal(const CTable& value, std::uint32_t flags) : m_type(TYPE_TABLE), m_flags(flags) {
  // The clone is made with this value as its owner, and release hands the table over to m_data,
  // which FreeData later deletes.
  m_data = value.Clone(this).release();
}

CVal::CVal(const CVal& other)
    : m_type(other.m_type), m_version(other.m_version), m_flags(other.m_flags) {
  // A copy carries over stamp, flags and parent pointer, but is not entered in that parent's
  // table. When the source has a computation, the copy gets a derivation with the sources alone,
  // or none at all if there are no sources.
  m_data = NewDataCopy(*this, other.m_type, other.DataToCopy());
  // The sources are copied, the computation only by Clone and assignment.
  if (other.m_derivation.Compute() == nullptr) {
    m_derivation = other.m_derivation;
  } else if (other.m_derivation.Dependencies()) {
    m_derivation = CDerivation(other.m_derivation.Dependencies(), nullptr);
  }
  m_parent = other.m_parent;
}

CVal::~CVal() { Reset(); }

// The cast is unchecked because the constructor does the checking: a number outside the known
// types reaches the default case of NewDataCopy and throws CExUnknownType.
CRef NewValOfType(std::int32_t type, std::uint32_t flags) {
  return CRef(new CVal(static_cast<CVal::TYPES>(type), flags));
}

// ---- Copy, assignment, equality ------------------------------------------------

CVal* CVal::Clone() const {
  // Adjusts what the copy constructor leaves: the clone shares the whole derivation, computation
  // included, and has no parent, so it starts outside any tree.
  CVal* clone = new CVal(*this);
  clone->m_derivation = m_derivation;
  clone->m_parent = nullptr;
  return clone;
}

CVal& CVal::operator=(const CVal& other) {
  // The source is brought up to date before anything is copied, even on self-assignment. The
  // parent link is not assigned, so this node keeps its place in its own tree.
  other.RefreshForRead();
  if (this == &other) return *this;
  // Everything is copied before this node is reset: the source may live in
  // this node's own tree, and the reset would destroy it.
  const std::int32_t type = other.m_type;
  const std::uint32_t flags = other.m_flags;
  CDerivation derivation = other.m_derivation;
  void* data = NewDataCopy(*this, type, other.DataToCopy());
  // Reset frees the old data by the old type, so it must come before the new type is set. It also
  // keeps the old computation, which the assignment of derivation below replaces with the
  // source's.
  Reset();
  m_type = type;
  m_flags = flags;
  Touch();
  m_derivation = std::move(derivation);
  m_data = data;
  return *this;
}

bool CVal::operator==(const CVal& other) const {
  // Both sides are refreshed first, so derived values are compared by their current results. Types
  // must match exactly: an int 1 and a double 1.0 are unequal, although one converts to the other.
  // Flags, stamps, parents and derivations play no part.
  other.RefreshForRead();
  RefreshForRead();
  if (m_type != other.m_type) return false;
  switch (m_type) {
    case TYPE_NONE:
      return true;
    case TYPE_TABLE:
      return Data<CTable>() == other.Data<CTable>();
    case TYPE_INT:
      return Data<int>() == other.Data<int>();
    case TYPE_FLOAT:
      return Data<float>() == other.Data<float>();
    case TYPE_DOUBLE:
      return Data<double>() == other.Data<double>();
    case TYPE_STRING:
      return Data<std::string>() == other.Data<std::string>();
    case TYPE_BOOL:
      return Data<bool>() == other.Data<bool>();
    case TYPE_INTS:
      return Data<std::vector<int>>() == other.Data<std::vector<int>>();
    case TYPE_FLOATS:
      return Data<std::vector<float>>() == other.Data<std::vector<float>>();
    case TYPE_DOUBLES:
      return Data<std::vector<double>>() == other.Data<std::vector<double>>();
    case TYPE_STRINGS:
      return Data<std::vector<std::string>>() == other.Data<std::vector<std::string>>();
    case TYPE_BOOLS:
      return Data<std::vector<bool>>() == other.Data<std::vector<bool>>();
    case TYPE_BOX3D:
      return Data<CBox3D>() == other.Data<CBox3D>();
    case TYPE_VECTOR3D:
      return Data<CVector3>() == other.Data<CVector3>();
    case TYPE_MATRIX3D:
      return Data<CMatrix3>() == other.Data<CMatrix3>();
    case TYPE_BOX2D:
      return Data<CBox2D>() == other.Data<CBox2D>();
    default:
      return false;
  }
}

bool CVal::operator!=(const CVal& other) const { return !(*this == other); }

void CVal::Reset() {
  // FreeData needs the old m_type, so the type becomes TYPE_NONE only afterwards. Flags and parent
  // stay as they are.
  FreeData();
  m_type = TYPE_NONE;
  Touch();
  // The computation stays: only the sources go.
  m_derivation = m_derivation.Compute() != nullptr ? CDerivation(nullptr, m_derivation.Compute())
                                                   : CDerivation();
}

// Scalars only widen: int goes to float or double and float to double, but double never goes back
// to float or int. Numeric arrays convert to doubles or to the geometric types, yet ints do not
// convert to floats. A table converts to a numeric array only when the caller allows it through
// tableToArrays.
bool CVal::IsConvertible(std::int32_t from, std::int32_t to, bool tableToArrays) {
  if (from == to) return true;
  const bool toArray = to == TYPE_INTS || to == TYPE_FLOATS || to == TYPE_DOUBLES;
  if ((from == TYPE_INT || from == TYPE_FLOAT) && (to == TYPE_FLOAT || to == TYPE_DOUBLE)) {
    return true;
  }
  if ((from == TYPE_INTS || from == TYPE_FLOATS || from == TYPE_DOUBLES) &&
      (to == TYPE_DOUBLES || to == TYPE_BOX3D || to == TYPE_VECTOR3D || to == TYPE_MATRIX3D ||
       to == TYPE_BOX2D)) {
    return true;
  }
  return from == TYPE_TABLE && tableToArrays && toArray;
}

void CVal::AssignValue(const CVal& source) {
  // This node keeps its own type and the source has to fit it, unlike operator=, which takes over
  // the source's type. Assigning int 3 to a double node stores 3.0; assigning double 2.5 to an int
  // node throws, with int as the expected type. Tables are not accepted for arrays here.
  if (m_type != source.m_type && !IsConvertible(source.m_type, m_type, false)) {
    throw CExBadType("?", m_type, source.m_type);
  }
  // Each value is read (refreshed, converted) before the write accessor
  // advances this stamp; the source may be this node itself.
  switch (m_type) {
    // Only another TYPE_NONE gets past the check above, so there is no data to move.
    case TYPE_NONE:
      Touch();
      break;
    case TYPE_TABLE: {
      // The entries are cloned for this node and then swapped in, so the CTable object itself
      // stays in place. The old entries are destroyed with copy at the end of the block, after the
      // source has been read, so the source may lie below this node.
      std::unique_ptr<CTable> copy = source.GetTable().Clone(this);
      GetTableRef().m_entries.swap(copy->m_entries);
      break;
    }
    case TYPE_INT: {
      const int value = source.GetInt();
      GetIntRef() = value;
      break;
    }
    case TYPE_FLOAT: {
      const float value = source.GetFloat();
      GetFloatRef() = value;
      break;
    }
    case TYPE_DOUBLE: {
      const double value = source.GetDouble();
      GetDoubleRef() = value;
      break;
    }
    case TYPE_STRING: {
      std::string value = source.GetString();
      GetStringRef() = std::move(value);
      break;
    }
    case TYPE_BOOL: {
      const bool value = source.GetBool();
      GetBoolRef() = value;
      break;
    }
    case TYPE_INTS: {
      std::vector<int> value = source.GetInts();
      GetIntsRef() = std::move(value);
      break;
    }
    case TYPE_FLOATS: {
      std::vector<float> value = source.GetFloats();
      GetFloatsRef() = std::move(value);
      break;
    }
    case TYPE_DOUBLES: {
      std::vector<double> value = source.GetDoubles();
      GetDoublesRef() = std::move(value);
      break;
    }
    case TYPE_STRINGS: {
      std::vector<std::string> value = source.GetStrings();
      GetStringsRef() = std::move(value);
      break;
    }
    case TYPE_BOOLS: {
      std::vector<bool> value = source.GetBools();
      GetBoolsRef() = std::move(value);
      break;
    }
    case TYPE_BOX3D: {
      const CBox3D value = source.GetBox3d();
      GetBox3dRef() = value;
      break;
    }
    case TYPE_VECTOR3D: {
      const CVector3 value = source.GetVector3d();
      GetVector3dRef() = value;
      break;
    }
    case TYPE_MATRIX3D: {
      const CMatrix3 value = source.GetMatrix3d();
      GetMatrix3dRef() = value;
      break;
    }
    case TYPE_BOX2D: {
      const CBox2D value = source.GetBox2d();
      GetBox2dRef() = value;
      break;
    }
    default:
      throw CExUnknownType("");
  }
}

// ---- Type names and factories -------------------------------------------------

const char* CVal::TypeName(std::int32_t type) {
  // Gives an empty string and not null for an unknown number, because the exception constructors
  // append the result to a std::string.
  if (type < 0 || type >= TYPE_UNKNOWN) return "";
  return kTypeNames[type];
}

std::int32_t CVal::TypeFromName(std::string_view name) {
  // The match is exact and case-sensitive; TYPE_UNKNOWN is the answer for no match.
  for (std::int32_t type = 0; type < TYPE_UNKNOWN; ++type) {
    if (name == kTypeNames[type]) return type;
  }
  return TYPE_UNKNOWN;
}

CRef CVal::CreateByTypeName(std::string_view typeName, CVal* parent) {
  const std::int32_t type = TypeFromName(typeName);
  if (type != TYPE_UNKNOWN) {
    CRef value = NewValOfType(type, FLAG_NONE);
    // This sets only the child's link to its parent; the caller still has to add the value to the
    // parent's table. A parent that is not a table makes this throw.
    value->SetParent(parent);
    return value;
  }
  if (UserTypeFactory != nullptr) return UserTypeFactory(typeName, parent);
  return CRef();
}

// ---- Parent links --------------------------------------------------------------

void CVal::SetParent(CVal* parent) {
  // Null is ignored and does not clear the link, so callers can pass an optional parent straight
  // through. Clone therefore clears m_parent directly.
  if (parent == nullptr) return;
  if (parent->m_type != TYPE_TABLE) throw CEx("Trying to add parent table which is not a TABLE");
  m_parent = parent;
}

CVal& CVal::GetParentOwner() const {
  if (m_parent == nullptr) {
    throw CEx("Trying to get Parent Owner of CVal but the pointer to that parent is not set.");
  }
  return *m_parent;
}

void CVal::ThrowMissingParent(const std::type_info& wanted, bool mutableAccess) {
  // The document mesh's own parent walk has always said "get"; the others
  // "set". Scripts and logs may match on either text, so both stay.
  if (mutableAccess && ClassName(wanted) == "NTZR::CMultiMeshUV") {
    throw CEx("Trying to get Parent Owner of CVal but the pointer to that parent is not set.");
  }
  throw CEx("Trying to set Parent Owner of CVal but the pointer to that parent is not set.");
}

void CVal::ThrowBadParentCast(const std::type_info& wanted, const CVal& parent) {
  throw CEx("Bad Cast when try to get a " + ClassName(wanted) + " but actual type is " +
            ClassName(typeid(parent)));
}

std::string CVal::ClassName(const std::type_info& type) {
  int status = 0;
  // The demangler returns a buffer from malloc, so it is copied into a string and released with
  // free, not delete. If demangling fails, the raw type name is returned.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  if (status != 0 || demangled == nullptr) return type.name();
  std::string name(demangled);
  std::free(demangled);
  return name;
}

std::string CVal::GetDebugPath(const std::string& prefix) const {
  // Walks up the parents in a loop: a chain from a file may be long, and each
  // level only appends its line.
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << prefix;
  const CVal* node = this;
  // Writes the innermost node first. For a node under key b, in a table under key a of the root,
  // the lines are the address with b and the class name, the address with a and the class name,
  // then the root's address with NullParent.
  while (true) {
    text << "(" << static_cast<const void*>(node) << ")";
    const CVal* parent = node->m_parent;
    if (parent == nullptr) {
      text << " (NullParent) \n";
      break;
    }
    if (parent->m_type != TYPE_TABLE) {
      text << "\n(PARENT IS NOT A TABLE) \n";
      break;
    }
    const CTable& table = parent->Data<CTable>();
    // The parent link alone proves nothing, so the parent's table is asked for the node. A
    // copy-constructed value can fail here, as it keeps its source's parent without being in that
    // table.
    const int index = table.IndexOf(node);
    if (index < 0) {
      text << "\n(WRONG PARENT) \n";
      break;
    }
    text << " " << table.GetEntry(static_cast<std::size_t>(index)).key << " "
         << ClassName(typeid(*node)) << "\n";
    node = parent;
  }
  return text.str();
}

void CVal::CheckTreeLinks(std::ostream& stream, const std::string& path) const {
  // Depth first with a list of its own, in the order of the recursive walk:
  // each entry's lines, then those of the entries below it.
  struct SStep {
    const CVal* node;
    const CVal* table;  // the value whose table holds node; null for the start
    std::string path;
  };
  // A tree with sound links writes nothing. The start node has no table to be checked against, so
  // its own parent link is not tested.
  std::vector<SStep> pending{{this, nullptr, path}};
  while (!pending.empty()) {
    SStep step = std::move(pending.back());
    pending.pop_back();
    if (step.table != nullptr) {
      if (step.table->Data<CTable>().GetOwner() != step.table) {
        stream << "CTable::Val: " << step.path << "\n";
      }
      if (step.node->m_parent != step.table) stream << "CVal::Parent: " << step.path << "\n";
    }
    if (step.node->m_type != TYPE_TABLE) continue;
    const CTable& table = step.node->Data<CTable>();
    // Entries are pushed last to first because the list is popped from the back, which brings them
    // out in table order. Testing i before decrementing it also keeps the unsigned index from
    // wrapping on an empty table.
    for (std::size_t i = table.Size(); i-- > 0;) {
      const CTable::CEntry& entry = table.GetEntry(i);
      if (entry.value)
        pending.push_back({entry.value.Get(), step.node, step.path + "." + entry.key});
    }
  }
}

// ---- Tables and paths ----------------------------------------------------------

std::string_view CVal::DeclaredName(std::string_view name) {
  // Without a leading '#' the name is returned whole, blanks included. Otherwise the result is the
  // text after '#' up to the first blank: "#speed rest" gives "speed", and "# speed" gives an
  // empty name. The result is a view into the caller's text and must not outlive it.
  if (name.empty() || name.front() != '#') return name;
  name.remove_prefix(1);
  std::size_t end = 0;
  while (end < name.size() && !IsBlank(name[end])) ++end;
  return name.substr(0, end);
}

bool CVal::Add(std::string_view name, const CRef& value, bool setParent) {
  if (m_type != TYPE_TABLE) throw CExNotATable(m_type);
  Touch();
  return GetTableRef().Add(DeclaredName(name), value, setParent);
}

const CRef& CVal::Get(std::string_view path) const { return GetTable().Get(DeclaredName(path)); }

CVal* CVal::GetNode(std::string_view path) const {
  if (m_type != TYPE_TABLE) throw CExNotATable(m_type);
  return Data<CTable>().Get(DeclaredName(path)).Get();
}

CVal* CVal::GetNodeForWrite(std::string_view path) {
  if (m_type != TYPE_TABLE) throw CExNotATable(m_type);
  // The caller receives a pointer it can write through later, so the change is marked now, whether
  // or not a write follows.
  Touch();
  return Data<CTable>().GetForWrite(DeclaredName(path)).Get();
}

CRef& CVal::GetForWrite(std::string_view path) { return GetTableRef().GetForWrite(path); }

bool CVal::Exists(std::string_view path) const {
  // A value that is not a table simply has no children, so this answers false where Get and Add
  // would throw.
  if (m_type != TYPE_TABLE) return false;
  return GetTable().Exists(DeclaredName(path));
}

bool CVal::Remove(std::string_view path, bool throwIfMissing) {
  Touch();
  return GetTableRef().Remove(DeclaredName(path), throwIfMissing);
}

void CVal::Enable(std::string_view name) { EnableOnce(name, false); }

void CVal::EnableOnce(std::string_view name, bool declared) {
  if (!Exists(name)) {
    // An empty name has to be refused before front is called, which is undefined on an empty view.
    if (name.empty()) {
      throw CEx("Error enabling variable: Cannot add a variable with an empty name.");
    }
    if (name.front() == '#') {
      // Declared once: a declaration that adds nothing must not loop.
      if (declared) return;
      // The declaration is added first, then looked up again under its declared name, so that a
      // bool it created is switched on by the last lines of this method. The flag limits this to
      // one repeat.
      AddFormatted(*this, name);
      EnableOnce(name, true);
      return;
    }
    Add(name, NewVal<bool>(true, FLAG_NONE), true);
    return;
  }
  // The type is looked at through the reading path first, so a value that is not a bool is left
  // alone and the write accessor is not used on it.
  const CVal* node = GetNode(name);
  if (node != nullptr && node->m_type == TYPE_BOOL) GetBoolRefByPath(name) = true;
}

bool CVal::IsEnabled(std::string_view name) const {
  if (m_type != TYPE_TABLE) return false;
  const std::string_view key = DeclaredName(name);
  if (!GetTable().Exists(key)) return false;
  const CVal* node = Data<CTable>().Get(key).Get();
  if (node == nullptr) return false;
  // A bool answers with its value, while any other type counts as enabled just by being there,
  // even an int 0. A missing key or an empty entry counts as disabled.
  if (node->m_type == TYPE_BOOL) return node->GetBool();
  return true;
}

// ---- Derived values and stamps -------------------------------------------------

void CVal::AddDependency(const std::string& name, const std::string& path) {
  // An empty subPath means the source itself is watched, not a value below each of its children.
  AddDependencyForEach(name, path, std::string());
}

void CVal::AddDependencyForEach(const std::string& name, const std::string& path,
                                const std::string& subPath) {
  // Stamp 0 means never computed: IsUpToDate then answers false, so the new source is taken into
  // account at the next refresh. Adding a name that already exists replaces its entry.
  m_version.Set(0);
  // Copied on change, since copies of this value may share the list.
  const std::shared_ptr<const CDependencies>& before = m_derivation.Dependencies();
  auto dependencies =
      before ? std::make_shared<CDependencies>(*before) : std::make_shared<CDependencies>();
  (*dependencies)[name] = CDependency{CRef(), path, subPath};
  m_derivation = CDerivation(std::move(dependencies), m_derivation.Compute());
}

void CVal::SetComputeCallback(ComputeCallback compute) {
  if (compute == m_derivation.Compute()) return;
  const std::shared_ptr<const CDependencies>& dependencies = m_derivation.Dependencies();
  // With neither sources nor a callback left, the derivation goes back to its empty form, which
  // allocates no shared block.
  m_derivation = compute == nullptr && !dependencies ? CDerivation()
                                                     : CDerivation(dependencies, compute);
}

CVal::CDerivation::CDerivation(std::shared_ptr<const CDependencies> dependencies,
                               ComputeCallback compute)
    : m_shared(new SShared) {
  m_shared->dependencies = std::move(dependencies);
  m_shared->compute = compute;
}

CVal::CDerivation::CDerivation(const CDerivation& other) noexcept : m_shared(other.m_shared) {
  // Relaxed order is enough for the increment, because the object being copied already holds a
  // count and keeps the block alive.
  if (m_shared != nullptr) m_shared->count.fetch_add(1, std::memory_order_relaxed);
}

CVal::CDerivation& CVal::CDerivation::operator=(CDerivation other) noexcept {
  // The argument is taken by value, so it already holds its own count. After the swap its
  // destructor releases the old block, which makes self-assignment harmless too.
  std::swap(m_shared, other.m_shared);
  return *this;
}

CVal::CDerivation::~CDerivation() {
  // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
  // acquire-release order makes the other holders' use of the block finish before it is deleted.
  if (m_shared != nullptr && m_shared->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete m_shared;
  }
}

const std::shared_ptr<const CVal::CDependencies>& CVal::CDerivation::Dependencies() const {
  // The method returns a reference, so the empty case needs an object that outlives the call.
  static const std::shared_ptr<const CDependencies> none;
  return m_shared != nullptr ? m_shared->dependencies : none;
}

namespace {

// The value at path below node, which must be a table holding a value there.
const CVal& NodeAt(const CVal& node, std::string_view path) {
  const CVal* child = node.GetNode(path);
  if (child == nullptr) throw CVal::CExNotFound(std::string(path));
  return *child;
}

// Folds the stamp of every child's value at subPath.
void AddChildrenAt(CVersionHash& hash, const CVal& table, const std::string& subPath) {
  // Takes one stamp per child: with subPath "size", the fold covers the size of each child of the
  // table. An empty entry cannot be searched and throws.
  for (const CRef& child : table.GetTable()) {
    if (!child) throw CVal::CExNotATable(CVal::TYPE_NONE);
    // A child whose children are not made yet stands for them with its own
    // stamp, which its class advances for every change they would show.
    if (child->HasDeferredChildren()) {
      hash.Add(child->GetVersion());
      continue;
    }
    hash.Add(NodeAt(*child, subPath).ComputeDependencyHash());
  }
}

}  // namespace

std::uint32_t CVal::ComputeDependencyHash() const {
  // A value without sources stands for itself with its own stamp. Otherwise the result is built
  // from the sources, recursively, so a change at the far end of a chain shows up here without the
  // values between being recomputed. The recursion has no guard, so sources must not form a cycle.
  const CDependencies* dependencies = GetDependencies();
  if (dependencies == nullptr) return m_version.Get();
  CVersionHash hash;
  for (const auto& [name, dependency] : *dependencies) {
    // A source held directly takes precedence, and path is then not looked at.
    if (dependency.source) {
      if (dependency.subPath.empty()) {
        hash.Add(dependency.source->ComputeDependencyHash());
      } else {
        AddChildrenAt(hash, *dependency.source, dependency.subPath);
      }
      continue;
    }
    const std::string& path = dependency.path;
    if (path.empty()) throw CEx("Dependency source string is empty");
    const CVal* ancestor = this;
    std::size_t start = 0;
    // Each leading '<' climbs one parent before the rest is looked up. "<width" names a sibling in
    // the parent's table, "<<a.b" starts two levels up, and a path without '<' is searched below
    // this value itself.
    while (start < path.size() && path[start] == '<') {
      ancestor = ancestor->m_parent;
      if (ancestor == nullptr) {
        throw CEx("Dependency source string is looking for unset parent: " + path);
      }
      ++start;
    }
    const CVal& source = NodeAt(*ancestor, std::string_view(path).substr(start));
    if (dependency.subPath.empty()) {
      hash.Add(source.ComputeDependencyHash());
    } else {
      AddChildrenAt(hash, source, dependency.subPath);
    }
  }
  return hash.Get();
}

bool CVal::IsUpToDate() {
  if (m_version.Get() == 0) return false;
  return m_version.Get() == ComputeDependencyHash();
}

void CVal::Refresh() {
  // With this flag set, the value is left as it stands: neither the computation nor the stamp
  // check runs.
  if ((m_flags & FLAG_ALWAYS_UPDATE) != 0) return;
  // The computation runs on every call for FLAG_DISCREET and for values without a source list,
  // otherwise only when the sources' fold differs from the stamp.
  if ((m_flags & FLAG_DISCREET) != 0 || GetDependencies() == nullptr || !IsUpToDate()) {
    const std::uint32_t before = m_version.Get();
    Compute();
    std::uint32_t fold = 0;
    try {
      fold = ComputeDependencyHash();
    } catch (...) {
      // A failed fold leaves the stamp as it was before this refresh (a value
      // never computed keeps stamp 0), whatever the computation wrote.
      m_version.Set(before);
      throw;
    }
    // Writes made by the computation move the stamp, so it is set back to the sources' fold, which
    // IsUpToDate compares against. If the sources fold to 42 and the computation leaves 57, the
    // stamp becomes 42 and the next refresh finds nothing to do. Without sources the fold is the
    // stamp itself, so nothing is set.
    if (fold != m_version.Get()) m_version.Set(fold);
  }
}

void CVal::Compute() {
  // Without a callback nothing is computed, and Refresh merely brings the stamp in line with the
  // sources.
  if (const ComputeCallback compute = m_derivation.Compute()) compute(*this);
}

void CVal::AddDeferredChildren() {}

void CVal::DeferChildren() {
  // An empty table object is dropped until the children are wanted, so a table value with null
  // data is a valid state from here on. A table that already has entries is kept, as they would be
  // lost.
  m_childrenDeferred = true;
  if (m_type == TYPE_TABLE && m_data != nullptr && static_cast<CTable*>(m_data)->IsEmpty()) {
    DeleteData(TYPE_TABLE, m_data);
    m_data = nullptr;
  }
}

void CVal::AddDeferredChildrenNow() const {
  // Constant because reading a value can be what brings the children in; the cast is needed to
  // fill the table at that point.
  auto& self = const_cast<CVal&>(*this);
  // Cleared first: adding the children looks into the table again.
  self.m_childrenDeferred = false;
  if (m_type == TYPE_TABLE && m_data == nullptr) self.m_data = NewDataCopy(self, TYPE_TABLE, nullptr);
  // The stamp is saved because adding children counts as a write. Left advanced, it would make
  // values derived from this one recompute for no reason.
  const std::uint32_t version = m_version.Get();
  self.AddDeferredChildren();
  // Making what was always there visible is no change of the value.
  self.m_version.Set(version);
}

bool CVal::NeedsCompute() const {
  // An empty source list counts as none here, and a callback alone does not make this true.
  const CDependencies* dependencies = GetDependencies();
  return (dependencies != nullptr && !dependencies->empty()) || (m_flags & FLAG_DISCREET) != 0;
}

std::unique_ptr<CVersionTree> CVal::BuildVersionTree() const {
  auto tree = std::make_unique<CVersionTree>(m_version.Get());
  if (m_type == TYPE_TABLE) {
    for (const CRef& child : Data<CTable>()) {
      // An empty entry still gets a node, with stamp 0, so the tree's children line up one to one
      // with the table's entries. The stamps are taken as they are, with no refresh started here.
      tree->AddChild(child ? child->BuildVersionTree() : std::make_unique<CVersionTree>(0));
    }
  }
  return tree;
}

}  // namespace NTZR
