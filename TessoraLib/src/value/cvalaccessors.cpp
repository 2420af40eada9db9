// The typed accessors of CVal: getters (refresh, convert), write accessors
// (exact type, stamp advanced) and their by-path forms.
#include "value/cval.h"

namespace NTZR {

namespace {

// The getters' refusal, named by the value's key in its parent table ("?"
// without one), so that a parameter of the wrong type is named.
[[noreturn]] void ThrowBadType(const CVal& value, std::int32_t expected) {
  // Stays "?" when there is no parent table, and also when the parent does not hold this node, as
  // with a copy that kept its source's parent pointer.
  std::string name = "?";
  const CVal* parent = value.GetParent();
  // The tag is tested first because GetTable on a parent that is not a table would itself end in
  // ThrowBadType, and the error would then describe the parent instead of this value.
  if (parent != nullptr && parent->GetType() == CVal::TYPE_TABLE) {
    const CTable& siblings = parent->GetTable();
    for (std::size_t i = 0; i < siblings.Size(); ++i) {
      // Matches by node address, not by content, so a sibling holding an equal value is not named
      // by mistake.
      if (siblings.GetEntry(i).value.Get() == &value) name = siblings.GetEntry(i).key;
    }
  }
  throw CVal::CExBadType(name, expected, value.GetType());
}

}  // namespace

// No conversion is possible here: a write accessor hands out a reference to the stored object
// itself, so an int node has no float to refer to even though GetFloat can read it.
void CVal::RequireExactType(std::int32_t type) const {
  if (m_type != type) throw CExBadType("", type, m_type);
}

// Resolves and checks the tag before the node is refreshed, so that the error can carry the whole
// path. The typed getter called on the result then refreshes the node and tests its tag again.
const CVal& CVal::NodeForRead(std::string_view path, std::int32_t type) const {
  const CVal* node = GetNode(path);
  // A missing node is reported as TYPE_NONE, so asking for a double at an absent path gives
  // expected 4, present 0.
  const std::int32_t present = node != nullptr ? node->m_type : TYPE_NONE;
  // The false keeps tables from passing as numeric arrays, which the getters could not convert.
  if (node == nullptr || !IsConvertible(present, type, false)) {
    throw CExBadType(std::string(path), type, present);
  }
  return *node;
}

// The lookup advances the stamps of the tables on the way before the tag is tested, so a call
// refused for its type can still have moved them. The node's own stamp moves later, in the typed
// write accessor.
CVal& CVal::NodeForWrite(std::string_view path, std::int32_t type) {
  CVal* node = GetNodeForWrite(path);
  const std::int32_t present = node != nullptr ? node->m_type : TYPE_NONE;
  // Stricter than NodeForRead: an int node is refused when a double is wanted.
  if (node == nullptr || present != type) throw CExBadType(std::string(path), type, present);
  return *node;
}

// ---- bool ----------------------------------------------------------------------

bool CVal::GetBool() const {
  // Refreshing comes before the tag test and the read, so both see the value as computed rather
  // than an outdated one.
  RefreshForRead();
  if (m_type != TYPE_BOOL) ThrowBadType(*this, TYPE_BOOL);
  return Data<bool>();
}
// The tag check precedes Touch, so a refused call leaves the stamp alone. The stamp moves once per
// call, not per write: a reference kept and written again later changes the value without a new
// stamp, and values derived from it would not notice. Fetch the reference anew for each change.
// The other write accessors work the same way.
bool& CVal::GetBoolRef() {
  RequireExactType(TYPE_BOOL);
  Touch();
  return Data<bool>();
}
bool CVal::GetBoolByPath(std::string_view path) const {
  return NodeForRead(path, TYPE_BOOL).GetBool();
}
bool& CVal::GetBoolRefByPath(std::string_view path) {
  return NodeForWrite(path, TYPE_BOOL).GetBoolRef();
}

// ---- int -----------------------------------------------------------------------

int CVal::GetInt() const {
  RefreshForRead();
  if (m_type != TYPE_INT) ThrowBadType(*this, TYPE_INT);
  return Data<int>();
}
int& CVal::GetIntRef() {
  RequireExactType(TYPE_INT);
  Touch();
  return Data<int>();
}
int CVal::GetIntByPath(std::string_view path) const { return NodeForRead(path, TYPE_INT).GetInt(); }
int& CVal::GetIntRefByPath(std::string_view path) {
  return NodeForWrite(path, TYPE_INT).GetIntRef();
}

// ---- float ---------------------------------------------------------------------

float CVal::GetFloat() const {
  RefreshForRead();
  if (m_type == TYPE_FLOAT) return Data<float>();
  // A float holds integers exactly only up to 2^24, so 16777217 reads as 16777216. A double node
  // is not narrowed; it ends in the throw below.
  if (m_type == TYPE_INT) return static_cast<float>(Data<int>());
  ThrowBadType(*this, TYPE_FLOAT);
}
float& CVal::GetFloatRef() {
  RequireExactType(TYPE_FLOAT);
  Touch();
  return Data<float>();
}

// ---- double --------------------------------------------------------------------

double CVal::GetDouble() const {
  RefreshForRead();
  switch (m_type) {
    case TYPE_DOUBLE:
      return Data<double>();
    case TYPE_INT:
      // Exact for each 32-bit int.
      return Data<int>();
    case TYPE_FLOAT:
      // Widening keeps the float's own value: a stored 0.1f reads as about 0.10000000149, not 0.1.
      return Data<float>();
    default:
      ThrowBadType(*this, TYPE_DOUBLE);
  }
}
double& CVal::GetDoubleRef() {
  RequireExactType(TYPE_DOUBLE);
  Touch();
  return Data<double>();
}
double CVal::GetDoubleByPath(std::string_view path) const {
  return NodeForRead(path, TYPE_DOUBLE).GetDouble();
}
double& CVal::GetDoubleRefByPath(std::string_view path) {
  return NodeForWrite(path, TYPE_DOUBLE).GetDoubleRef();
}

// ---- string --------------------------------------------------------------------

const std::string& CVal::GetString() const {
  RefreshForRead();
  if (m_type != TYPE_STRING) ThrowBadType(*this, TYPE_STRING);
  return Data<std::string>();
}
std::string& CVal::GetStringRef() {
  RequireExactType(TYPE_STRING);
  Touch();
  return Data<std::string>();
}
std::string CVal::GetStringByPath(std::string_view path) const {
  return NodeForRead(path, TYPE_STRING).GetString();
}
std::string& CVal::GetStringRefByPath(std::string_view path) {
  return NodeForWrite(path, TYPE_STRING).GetStringRef();
}

// ---- table ---------------------------------------------------------------------

const CTable& CVal::GetTable() const {
  RefreshForRead();
  if (m_type != TYPE_TABLE) ThrowBadType(*this, TYPE_TABLE);
  return Data<CTable>();
}
// Skips the compute but not the deferred children: Data<CTable> still adds them on the first look,
// so nodes may be created here.
const CTable& CVal::GetTableNoRefresh() const {
  if (m_type != TYPE_TABLE) ThrowBadType(*this, TYPE_TABLE);
  return Data<CTable>();
}
CTable& CVal::GetTableRef() {
  RequireExactType(TYPE_TABLE);
  Touch();
  return Data<CTable>();
}
// Unlike most by-path getters this returns a reference, so the child table must stay alive while
// the caller uses it.
const CTable& CVal::GetTableByPath(std::string_view path) const {
  return NodeForRead(path, TYPE_TABLE).GetTable();
}
CTable& CVal::GetTableRefByPath(std::string_view path) {
  return NodeForWrite(path, TYPE_TABLE).GetTableRef();
}

// ---- ints ----------------------------------------------------------------------

const std::vector<int>& CVal::GetInts() const {
  RefreshForRead();
  if (m_type != TYPE_INTS) ThrowBadType(*this, TYPE_INTS);
  return Data<std::vector<int>>();
}
std::vector<int>& CVal::GetIntsRef() {
  RequireExactType(TYPE_INTS);
  Touch();
  return Data<std::vector<int>>();
}
std::vector<int> CVal::GetIntsByPath(std::string_view path) const {
  return NodeForRead(path, TYPE_INTS).GetInts();
}
std::vector<int>& CVal::GetIntsRefByPath(std::string_view path) {
  return NodeForWrite(path, TYPE_INTS).GetIntsRef();
}
// For a derived value this gives whatever was stored last, even when its sources have changed
// since.
const std::vector<int>& CVal::GetIntsNoRefresh() const {
  if (m_type != TYPE_INTS) ThrowBadType(*this, TYPE_INTS);
  return Data<std::vector<int>>();
}

// ---- floats --------------------------------------------------------------------

std::vector<float> CVal::GetFloats() const {
  RefreshForRead();
  if (m_type != TYPE_FLOATS) ThrowBadType(*this, TYPE_FLOATS);
  return Data<std::vector<float>>();
}
std::vector<float>& CVal::GetFloatsRef() {
  RequireExactType(TYPE_FLOATS);
  Touch();
  return Data<std::vector<float>>();
}

// ---- doubles -------------------------------------------------------------------

std::vector<double> CVal::GetDoubles() const {
  RefreshForRead();
  switch (m_type) {
    case TYPE_DOUBLES:
      return Data<std::vector<double>>();
    case TYPE_INTS: {
      const auto& values = Data<std::vector<int>>();
      return std::vector<double>(values.begin(), values.end());
    }
    case TYPE_FLOATS: {
      const auto& values = Data<std::vector<float>>();
      return std::vector<double>(values.begin(), values.end());
    }
    default:
      ThrowBadType(*this, TYPE_DOUBLES);
  }
}
std::vector<double>& CVal::GetDoublesRef() {
  RequireExactType(TYPE_DOUBLES);
  Touch();
  return Data<std::vector<double>>();
}
std::vector<double> CVal::GetDoublesByPath(std::string_view path) const {
  return NodeForRead(path, TYPE_DOUBLES).GetDoubles();
}
std::vector<double>& CVal::GetDoublesRefByPath(std::string_view path) {
  return NodeForWrite(path, TYPE_DOUBLES).GetDoublesRef();
}
// Avoids the copy GetDoubles makes, at the price of refusing ints and floats: a reference needs a
// stored vector of doubles.
const std::vector<double>& CVal::GetDoublesConstRef() const {
  RefreshForRead();
  if (m_type != TYPE_DOUBLES) ThrowBadType(*this, TYPE_DOUBLES);
  return Data<std::vector<double>>();
}

// ---- strings -------------------------------------------------------------------

const std::vector<std::string>& CVal::GetStrings() const {
  RefreshForRead();
  if (m_type != TYPE_STRINGS) ThrowBadType(*this, TYPE_STRINGS);
  return Data<std::vector<std::string>>();
}
std::vector<std::string>& CVal::GetStringsRef() {
  RequireExactType(TYPE_STRINGS);
  Touch();
  return Data<std::vector<std::string>>();
}
std::vector<std::string> CVal::GetStringsByPath(std::string_view path) const {
  return NodeForRead(path, TYPE_STRINGS).GetStrings();
}
std::vector<std::string>& CVal::GetStringsRefByPath(std::string_view path) {
  return NodeForWrite(path, TYPE_STRINGS).GetStringsRef();
}

// ---- bools ---------------------------------------------------------------------

const std::vector<bool>& CVal::GetBools() const {
  RefreshForRead();
  if (m_type != TYPE_BOOLS) ThrowBadType(*this, TYPE_BOOLS);
  return Data<std::vector<bool>>();
}
// std::vector<bool> packs its elements, so single ones are changed through proxy objects, not
// through a bool reference.
std::vector<bool>& CVal::GetBoolsRef() {
  RequireExactType(TYPE_BOOLS);
  Touch();
  return Data<std::vector<bool>>();
}
std::vector<bool> CVal::GetBoolsByPath(std::string_view path) const {
  return NodeForRead(path, TYPE_BOOLS).GetBools();
}

// ---- geometry ------------------------------------------------------------------
// A numeric array becomes the geometry value through the type's array
// constructor, which throws its CCodeEx on a wrong length.

namespace {

// The data pointer is untyped, so type must be the tag that goes with it. G needs a constructor
// for each of the three vector types.
template <class G>
G GeometryFromArray(std::int32_t type, const void* data) {
  switch (type) {
    case CVal::TYPE_INTS:
      return G(*static_cast<const std::vector<int>*>(data));
    case CVal::TYPE_FLOATS:
      return G(*static_cast<const std::vector<float>*>(data));
    // Takes any remaining tag as doubles, so callers must have passed IsNumericArray first;
    // another tag would have its data read as the wrong type.
    default:
      return G(*static_cast<const std::vector<double>*>(data));
  }
}

// Must list the same tags that GeometryFromArray handles: a tag added only here would fall into
// its doubles case.
bool IsNumericArray(std::int32_t type) {
  return type == CVal::TYPE_INTS || type == CVal::TYPE_FLOATS || type == CVal::TYPE_DOUBLES;
}

}  // namespace

CBox3D CVal::GetBox3d() const {
  RefreshForRead();
  if (m_type == TYPE_BOX3D) return Data<CBox3D>();
  // Passes m_data directly because the element type is known only from the tag at run time. The
  // box is built anew at each call, and the node stays an array.
  if (IsNumericArray(m_type)) return GeometryFromArray<CBox3D>(m_type, m_data);
  ThrowBadType(*this, TYPE_BOX3D);
}
// A node holding a numeric array is refused here although GetBox3d can read it; writing needs a
// real box in the node.
CBox3D& CVal::GetBox3dRef() {
  RequireExactType(TYPE_BOX3D);
  Touch();
  return Data<CBox3D>();
}
// An array node passes the path check by its tag alone. Its length is tested only when the box is
// built, so that error does not carry the path.
CBox3D CVal::GetBox3dByPath(std::string_view path) const {
  return NodeForRead(path, TYPE_BOX3D).GetBox3d();
}
CBox3D& CVal::GetBox3dRefByPath(std::string_view path) {
  return NodeForWrite(path, TYPE_BOX3D).GetBox3dRef();
}

CVector3 CVal::GetVector3d() const {
  RefreshForRead();
  if (m_type == TYPE_VECTOR3D) return Data<CVector3>();
  // The conversion result is not stored, so changing the returned vector leaves the array as it
  // was.
  if (IsNumericArray(m_type)) return GeometryFromArray<CVector3>(m_type, m_data);
  ThrowBadType(*this, TYPE_VECTOR3D);
}
CVector3& CVal::GetVector3dRef() {
  RequireExactType(TYPE_VECTOR3D);
  Touch();
  return Data<CVector3>();
}
CVector3 CVal::GetVector3dByPath(std::string_view path) const {
  return NodeForRead(path, TYPE_VECTOR3D).GetVector3d();
}
CVector3& CVal::GetVector3dRefByPath(std::string_view path) {
  return NodeForWrite(path, TYPE_VECTOR3D).GetVector3dRef();
}

CMatrix3 CVal::GetMatrix3d() const {
  RefreshForRead();
  if (m_type == TYPE_MATRIX3D) return Data<CMatrix3>();
  if (IsNumericArray(m_type)) return GeometryFromArray<CMatrix3>(m_type, m_data);
  ThrowBadType(*this, TYPE_MATRIX3D);
}
CMatrix3& CVal::GetMatrix3dRef() {
  RequireExactType(TYPE_MATRIX3D);
  Touch();
  return Data<CMatrix3>();
}
// Has no writing counterpart by path here; a matrix is changed through GetMatrix3dRef on its own
// node.
CMatrix3 CVal::GetMatrix3dByPath(std::string_view path) const {
  return NodeForRead(path, TYPE_MATRIX3D).GetMatrix3d();
}

CBox2D CVal::GetBox2d() const {
  RefreshForRead();
  if (m_type == TYPE_BOX2D) return Data<CBox2D>();
  if (IsNumericArray(m_type)) return GeometryFromArray<CBox2D>(m_type, m_data);
  ThrowBadType(*this, TYPE_BOX2D);
}
CBox2D& CVal::GetBox2dRef() {
  RequireExactType(TYPE_BOX2D);
  Touch();
  return Data<CBox2D>();
}
CBox2D CVal::GetBox2dByPath(std::string_view path) const {
  return NodeForRead(path, TYPE_BOX2D).GetBox2d();
}
// Stamps move from the outside in: first the tables along the path, then the box node itself in
// GetBox2dRef.
CBox2D& CVal::GetBox2dRefByPath(std::string_view path) {
  return NodeForWrite(path, TYPE_BOX2D).GetBox2dRef();
}

}  // namespace NTZR
