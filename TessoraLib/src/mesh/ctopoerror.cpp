#include "mesh/ctopoerror.h"

#include <initializer_list>
#include <locale>
#include <memory>
#include <sstream>
#include <string>

namespace NTZR {

namespace {

bool AnyFatal(const CTable& records) {
  for (const CRef& record : records) {
    if (record->GetBoolByPath("Fatal")) return true;
  }
  return false;
}

// Compute of a record's "Msg": the record's text from its current entries.
void ComputeRecordText(CVal& text) {
  const CVal& record = text.GetParentOwner<CVal>();
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  if (record.GetBoolByPath("Fatal")) {
    stream << "UNREPAIRABLE MESH TOPOLOGY ERROR. The Model needs to be cleaned externally.\n";
  } else {
    stream << "Topology warning: ";
  }
  stream << record.GetStringByPath("CustomMsg") << '\n';
  if (!record.GetIntsByPath("ImportedVertIDs").empty()) {
    stream << "Involved vertex ID(s) of the imported  polygons topology (0-based): "
           << record.GetNode("ImportedVertIDs")->ToString() << '\n';
  }
  stream << "Involved vertex ID(s) of the corrected polygons topology (0-based): "
         << record.GetNode("VertIDs")->ToString() << '\n';
  if (record.Exists("Verts")) {
    stream << "Involved coordinates: " << record.GetNode("Verts")->ToString() << '\n';
  }
  stream << '\n';
  text.GetStringRef() = stream.str();
}

// Compute of a list's "Msg": the records' texts, then the closing line when
// the list holds a fatal record.
void ComputeListText(CVal& text) {
  const CVal& list = text.GetParentOwner<CVal>();
  const CTable& records = list.GetTableByPath("Errors");
  std::string all;
  for (const CRef& record : records) all += record->GetStringByPath("Msg");
  if (AnyFatal(records)) {
    all +=
        "***The mesh contains some topology error than Tesora cannot handle, please correct these "
        "errors and try again***\n";
  }
  text.GetStringRef() = all;
}

CRef NewDerivedText(CVal::ComputeCallback compute) {
  CRef text = NewVal(std::string(), CVal::FLAG_NONE);
  text->SetComputeCallback(compute);
  return text;
}

std::vector<int> ToIntIDs(std::initializer_list<std::uint32_t> ids) {
  std::vector<int> stored;
  for (std::uint32_t id : ids) stored.push_back(static_cast<int>(id));
  return stored;
}

}  // namespace

// ---- CTopoError -----------------------------------------------------------------

CTopoError::CTopoError(int code, const std::string& sentence, std::uint32_t a, std::uint32_t b,
                       std::uint32_t c, bool fatal)
    : CVal(TYPE_TABLE, FLAG_NONE) {
  Fill(ToIntIDs({a, b, c}), code, sentence, PRIMTYPE_TRIANGLE, fatal);
}

CTopoError::CTopoError(int code, const std::string& sentence, std::uint32_t a, std::uint32_t b,
                       bool fatal)
    : CVal(TYPE_TABLE, FLAG_NONE) {
  Fill(ToIntIDs({a, b}), code, sentence, PRIMTYPE_EDGE, fatal);
}

CTopoError::CTopoError(int code, const std::string& sentence, std::uint32_t a, bool fatal)
    : CVal(TYPE_TABLE, FLAG_NONE) {
  Fill(ToIntIDs({a}), code, sentence, PRIMTYPE_VERTEX, fatal);
}

CTopoError::CTopoError(int code, const std::string& sentence, const std::vector<int>& vertIDs,
                       bool fatal)
    : CVal(TYPE_TABLE, FLAG_NONE) {
  Fill(vertIDs, code, sentence, PRIMTYPE_POLYGON, fatal);
}

CTopoError::CTopoError(int code, const std::string& sentence, PRIMTYPES kind, bool fatal)
    : CVal(TYPE_TABLE, FLAG_NONE) {
  Fill({}, code, sentence, kind, fatal);
}

CTopoError::~CTopoError() = default;

void CTopoError::Fill(const std::vector<int>& vertIDs, int code, const std::string& sentence,
                      PRIMTYPES kind, bool fatal) {
  Add("VertIDs", NewVal(vertIDs, FLAG_NONE), true);
  Add("ImportedVertIDs", NewVal(std::vector<int>(), FLAG_NONE), true);
  Add("Code", NewVal(code, FLAG_NONE), true);
  Add("Fatal", NewVal(fatal, FLAG_NONE), true);
  Add("PrimType", NewVal(static_cast<int>(kind), FLAG_NONE), true);
  Add("CustomMsg", NewVal(sentence, FLAG_NONE), true);
  Add("Msg", NewDerivedText(&ComputeRecordText), true);
}

CVal* CTopoError::Clone() const {
  // The base clone gives the exact copy (stamp included) without a parent;
  // copying it once more gives it this class. A copy made straight from this
  // record would point at a parent that does not hold it.
  const std::unique_ptr<CVal> plain(CVal::Clone());
  return new CTopoError(*plain);
}

void CTopoError::AddVert(const CVector3& position) {
  if (!Exists("Verts")) Add("Verts", NewValOfType(TYPE_TABLE, FLAG_NONE), true);
  CVal* verts = GetNodeForWrite("Verts");
  verts->Add(std::to_string(verts->GetTable().Size()), NewVal(position, FLAG_NONE), true);
}

// ---- CTopoErrors ----------------------------------------------------------------

CTopoErrors::CTopoErrors() : CVal(TYPE_TABLE, FLAG_NONE) {
  Add("Errors", NewValOfType(TYPE_TABLE, FLAG_NONE), true);
  Add("Msg", NewDerivedText(&ComputeListText), true);
}

CTopoErrors::~CTopoErrors() = default;

CVal* CTopoErrors::Clone() const {
  // See CTopoError::Clone.
  const std::unique_ptr<CVal> plain(CVal::Clone());
  return new CTopoErrors(CPlainCopy{}, *plain);
}

void CTopoErrors::AddError(const CTopoError& error) {
  // The records are keyed by their position, so the next key is always new:
  // appended without the search for an existing entry that an add by key
  // makes, which made a mesh with many broken edges quadratic to heal.
  CVal* records = GetNodeForWrite("Errors");
  CTable& table = records->GetTableRef();
  const std::size_t index = table.Size();
  table.Resize(index + 1);
  table.At(index) = CRef(error.Clone());
  table.SetKey(index, std::to_string(index));
  table.At(index)->SetParent(records);
}

void CTopoErrors::Clear() {
  GetTableRefByPath("Errors").Clear();
  GetStringRefByPath("Msg").clear();
}

bool CTopoErrors::IsEmpty() const { return GetTableByPath("Errors").IsEmpty(); }

std::size_t CTopoErrors::GetErrorsNB() const { return GetTableByPath("Errors").Size(); }

bool CTopoErrors::HasCode(std::int32_t code) const {
  for (const CRef& record : GetTableByPath("Errors")) {
    if (record->GetIntByPath("Code") == code) return true;
  }
  return false;
}

bool CTopoErrors::HasFatal() const { return AnyFatal(GetTableByPath("Errors")); }

std::string CTopoErrors::GetMsg() const { return GetStringByPath("Msg"); }

CTopoError* CTopoErrors::GetError(std::size_t index) {
  CRef& record = GetTableRefByPath("Errors").At(index);
  return dynamic_cast<CTopoError*>(record.Get());
}

}  // namespace NTZR
