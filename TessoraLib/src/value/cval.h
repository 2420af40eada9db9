#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "value/cbox2d.h"
#include "value/cbox3d.h"
#include "value/cex.h"
#include "value/cmatrix3.h"
#include "value/cref.h"
#include "value/ctable.h"
#include "value/cvector3.h"
#include "value/cversion.h"

namespace NTZR {

// The typed value node. Every piece of state (documents, task parameters and
// results, preferences, interface state, features) is a tree of these: a node
// holds one value of one of sixteen types, and tables hold named children by
// handle (CRef). A node keeps a plain back pointer to the table that holds it.
//
// Threads: nodes and trees are not locked. A tree is used by one thread at a
// time; even reading may compute a derived value and so write to it. Only the
// handles' counts are shared safely between threads.
//
// Constness: the getters are const although they refresh derived values
// (a compute is a cache fill, not a change of meaning); the write accessors
// advance the version stamp and are not const.
class CVal {
 public:
  // Type tags; the tag is also the index of the type's name.
  enum TYPES : std::int32_t {
    TYPE_NONE = 0,
    TYPE_TABLE = 1,
    TYPE_INT = 2,
    TYPE_FLOAT = 3,
    TYPE_DOUBLE = 4,
    TYPE_STRING = 5,
    TYPE_BOOL = 6,
    TYPE_INTS = 7,
    TYPE_FLOATS = 8,
    TYPE_DOUBLES = 9,
    TYPE_STRINGS = 10,
    TYPE_BOOLS = 11,
    TYPE_BOX3D = 12,
    TYPE_VECTOR3D = 13,
    TYPE_MATRIX3D = 14,
    TYPE_BOX2D = 15,
    TYPE_UNKNOWN = 16,  // no type: what TypeFromName gives for a foreign name
  };

  // Flag bits; the schema grammar names them "noProp", "none", "addDefault",
  // "discreet" and "alwaysUpdate".
  enum FLAGS : std::uint32_t {
    FLAG_NOPROP = 1,
    FLAG_NONE = 2,            // the ordinary value
    FLAG_ADD_DEFAULT = 4,     // a schema entry with a default
    FLAG_DISCREET = 8,        // recomputed at every read
    FLAG_ALWAYS_UPDATE = 16,  // never recomputed (snapshots)
  };

  // A source of a derived value: either a handle, or a path where each
  // leading "<" steps up to the parent and the rest is resolved from there.
  // With a sub path the path must lead to a table, and the dependency covers
  // the value at the sub path of each of its children.
  class CDependency {
   public:
    CRef source;
    std::string path;
    std::string subPath;
  };
  using CDependencies = std::map<std::string, CDependency, std::less<>>;

  using ComputeCallback = void (*)(CVal& value);
  // Builds a value of a class outside the type table ("CSubMeshGroup") for the
  // text reader; may return an empty handle.
  using UserTypeFactoryFunction = CRef (*)(std::string_view typeName, CVal* parent);

  // ---- Exceptions of the value tree ----------------------------------------

  class CExNotFound : public CEx {
   public:
    explicit CExNotFound(std::string name);
    CExNotFound(const CExNotFound&) = default;
    ~CExNotFound() override;
    const std::string& GetName() const { return m_name; }

   private:
    std::string m_name;
  };

  class CExBadType : public CEx {
   public:
    CExBadType(std::string name, std::int32_t expected, std::int32_t present);
    // The name is "?".
    CExBadType(std::int32_t expected, std::int32_t present);
    CExBadType(const CExBadType&) = default;
    ~CExBadType() override;
    const std::string& GetName() const { return m_name; }
    std::int32_t GetExpected() const { return m_expected; }
    std::int32_t GetPresent() const { return m_present; }

   private:
    std::string m_name;
    std::int32_t m_expected;
    std::int32_t m_present;
  };

  class CExNotATable : public CEx {
   public:
    explicit CExNotATable(std::int32_t present);
    CExNotATable(const CExNotATable&) = default;
    ~CExNotATable() override;
    const std::string& GetName() const { return m_name; }
    std::int32_t GetPresent() const { return m_present; }

   private:
    std::string m_name;
    std::int32_t m_present;
  };

  class CExUnknownType : public CEx {
   public:
    explicit CExUnknownType(std::string name);
    CExUnknownType(const CExUnknownType&) = default;
    ~CExUnknownType() override;
    const std::string& GetName() const { return m_name; }

   private:
    std::string m_name;
  };

  class CExBadArrayIndex : public CEx {
   public:
    CExBadArrayIndex(std::uint64_t index, std::uint64_t maxId);
    CExBadArrayIndex(const CExBadArrayIndex&) = default;
    ~CExBadArrayIndex() override;
    std::uint64_t GetIndex() const { return m_index; }
    std::uint64_t GetMaxId() const { return m_maxId; }

   private:
    std::uint64_t m_index;
    std::uint64_t m_maxId;
  };

  class CExMisformedPath : public CEx {
   public:
    explicit CExMisformedPath(std::string path);
    CExMisformedPath(const CExMisformedPath&) = default;
    ~CExMisformedPath() override;
    const std::string& GetPath() const { return m_path; }

   private:
    std::string m_path;
  };

  // ---- Construction ---------------------------------------------------------

  // The tag's default data; TYPE_UNKNOWN throws CExUnknownType.
  explicit CVal(TYPES type = TYPE_NONE, std::uint32_t flags = FLAG_NONE);
  explicit CVal(int value, std::uint32_t flags = FLAG_NONE);
  explicit CVal(float value, std::uint32_t flags = FLAG_NONE);
  explicit CVal(double value, std::uint32_t flags = FLAG_NONE);
  explicit CVal(const std::string& value, std::uint32_t flags = FLAG_NONE);
  explicit CVal(const char* value, std::uint32_t flags = FLAG_NONE);
  explicit CVal(bool value, std::uint32_t flags = FLAG_NONE);
  explicit CVal(const std::vector<int>& value, std::uint32_t flags = FLAG_NONE);
  // Ids are stored as ints of the same bit pattern.
  explicit CVal(const std::vector<std::uint32_t>& value, std::uint32_t flags = FLAG_NONE);
  explicit CVal(const std::set<std::uint32_t>& value, std::uint32_t flags = FLAG_NONE);
  explicit CVal(const std::vector<double>& value, std::uint32_t flags = FLAG_NONE);
  explicit CVal(const std::vector<std::string>& value, std::uint32_t flags = FLAG_NONE);
  explicit CVal(const CBox3D& value, std::uint32_t flags = FLAG_NONE);
  explicit CVal(const CVector3& value, std::uint32_t flags = FLAG_NONE);
  explicit CVal(const CMatrix3& value, std::uint32_t flags = FLAG_NONE);
  explicit CVal(const CBox2D& value, std::uint32_t flags = FLAG_NONE);
  // A clone of the table, owned by this node.
  explicit CVal(const CTable& value, std::uint32_t flags = FLAG_NONE);
  // Copies tag, stamp, flags, data and dependencies without refreshing the
  // source; not the compute callback. The parent pointer is copied too, so the
  // copy points at a table that does not hold it.
  CVal(const CVal& other);

  // ---- Virtual operations (this order is the slot order) --------------------

  virtual ~CVal();
  // Refreshes the source, then takes its tag, flags, compute callback,
  // dependencies and a deep copy of its data; the parent stays. The source
  // may live inside this node's own tree.
  virtual CVal& operator=(const CVal& other);
  // A new node (for a handle) with the same tag, stamp, flags, callback,
  // dependencies and data, and no parent. Classes with members of their own
  // override it to keep their class.
  virtual CVal* Clone() const;
  // Refreshes both sides; same tag and equal content (tables: same keys in the
  // same order; NaN is never equal; boxes compare their validity too).
  virtual bool operator==(const CVal& other) const;
  virtual bool operator!=(const CVal& other) const;
  // Text form: reads the value text into this value (mode is the clear-first
  // flag of a table), writes "type-name value-text", writes "type-name ".
  virtual void Read(std::istream& stream, int mode);
  virtual void Write(std::ostream& stream) const;
  virtual void WriteTypeName(std::ostream& stream) const;
  // Computes the value when needed (see IsUpToDate and the flags).
  virtual void Refresh();
  // Fills the value: the base calls the compute callback when one is set.
  virtual void Compute();
  // False for stamp 0; otherwise the stamp equals the fold of the sources.
  virtual bool IsUpToDate();
  // Adds the children a class deferred (DeferChildren); called once, at the
  // first look into the table, with the stamp kept as it was. The base has
  // none.
  virtual void AddDeferredChildren();

  // ---- Type names and factories ---------------------------------------------

  static const char* TypeName(std::int32_t type);
  // The tag whose name is exactly the text (case-sensitive), or TYPE_UNKNOWN.
  static std::int32_t TypeFromName(std::string_view name);
  // A type-table name gives a new value (flags none) with that parent; any
  // other name goes to UserTypeFactory. Never throws for an unknown name: an
  // empty handle comes back instead.
  static CRef CreateByTypeName(std::string_view typeName, CVal* parent);
  // The process-wide hook for CreateByTypeName; set once by the library object
  // before any reader runs.
  static UserTypeFactoryFunction UserTypeFactory;

  // ---- Node -----------------------------------------------------------------

  std::int32_t GetType() const { return m_type; }
  std::uint32_t GetFlags() const { return m_flags; }
  void SetFlags(std::uint32_t flags) { m_flags = flags; }
  ComputeCallback GetComputeCallback() const { return m_derivation.Compute(); }
  void SetComputeCallback(ComputeCallback compute);
  std::uint32_t GetVersion() const { return m_version.Get(); }
  bool IsTable() const { return m_type == TYPE_TABLE; }
  // True while the table still waits for the children its class adds on
  // first use: they are all at their defaults, and nobody has looked yet.
  bool HasDeferredChildren() const { return m_childrenDeferred; }

  // True when from converts to to: the same tag; int or float to float or
  // double; numeric arrays to doubles and the geometry types; and, with
  // tableToArrays, a table to numeric arrays.
  static bool IsConvertible(std::int32_t from, std::int32_t to, bool tableToArrays);
  // This node's type is kept: the source's content is read with this type's
  // getter (refresh, conversion) and stored through its write accessor.
  // Throws CExBadType("?", this type, source type) when not convertible.
  void AssignValue(const CVal& source);
  // A deep copy of source's data into destination (same tag afterwards).
  static void CopyData(CVal& destination, const CVal& source);
  // Allocates the default data of the current tag (the old data must be gone).
  void CreateData();
  // Destroys the data object of the current tag.
  void FreeData();
  // Data freed, tag none, stamp advanced, dependencies dropped; flags,
  // callback and parent stay.
  void Reset();

  // A null parent is ignored (the old one stays); a parent that is not a
  // table throws CEx.
  void SetParent(CVal* parent);
  CVal* GetParent() const { return m_parent; }
  // The parent; throws CEx when there is none.
  CVal& GetParentOwner() const;
  // The parent as a T; throws CEx when there is none or it is another class.
  template <class T>
  T& GetParentOwner();
  template <class T>
  const T& GetParentOwner() const;
  // The child at path as a T*: null for an empty handle, std::bad_cast for a
  // child of another class.
  template <class T>
  T* GetChildAs(std::string_view path);
  // One line per node from this one up to the root: address, key and class.
  std::string GetDebugPath(const std::string& prefix) const;
  // Writes a line for every owner or parent link below this node that does not
  // point back where it should.
  void CheckTreeLinks(std::ostream& stream, const std::string& path) const;

  // The class name of a run-time type, demangled where the platform can.
  static std::string ClassName(const std::type_info& type);

  // ---- Tables and paths -----------------------------------------------------
  // Names may also be schema declarations ("#Size int 1" addresses "Size").

  // Adds value under name (dotted: missing tables are made). Throws
  // CExNotATable when this is not a table. True when an entry was appended.
  bool Add(std::string_view name, const CRef& value, bool setParent = true);
  // Refreshes this table, then the handle at path.
  const CRef& Get(std::string_view path) const;
  // The child at path, without refreshing this value.
  CVal* GetNode(std::string_view path) const;
  // The child at path; advances the stamp of every table on the way.
  CVal* GetNodeForWrite(std::string_view path);
  CRef& GetForWrite(std::string_view path);
  // False when this is not a table or a component is missing.
  bool Exists(std::string_view path) const;
  // This stamp advances first, whatever follows.
  bool Remove(std::string_view path, bool throwIfMissing = false);
  // Makes the named bool true, declaring it first when missing ("#" names go
  // through AddFormatted, plain names get a new bool). Values of other types
  // are left alone.
  void Enable(std::string_view name);
  // False when missing; a bool's value; true for any other type.
  bool IsEnabled(std::string_view name) const;
  // The key that a name or a declaration ("#Size int 1") addresses.
  static std::string_view DeclaredName(std::string_view name);

  // ---- Parameter schema -----------------------------------------------------

  // Adds the value declared by text ("#name type [default [flag|flag]]") to
  // table.
  static void AddFormatted(CVal& table, std::string_view text);

  // ---- Derived values and stamps --------------------------------------------

  // Declares a source by path; the stamp becomes 0 so the next read computes.
  void AddDependency(const std::string& name, const std::string& path);
  void AddDependencyForEach(const std::string& name, const std::string& path,
                            const std::string& subPath);
  const CDependencies* GetDependencies() const { return m_derivation.Dependencies().get(); }
  // The fold of the sources' stamps (recursively through derived sources);
  // the node's own stamp when it has no dependencies.
  std::uint32_t ComputeDependencyHash() const;
  bool NeedsCompute() const;
  // A snapshot of the stamps of this subtree, without refreshing.
  std::unique_ptr<CVersionTree> BuildVersionTree() const;

  // ---- Text form ------------------------------------------------------------

  // mode 0 storage, mode 1 display.
  void WriteValue(std::ostream& stream, int mode) const;
  // Refreshes, then the storage value text without the type name.
  std::string ToString() const;
  // Reads "type-name value-text" into a new value with that parent.
  static CRef ReadTyped(std::istream& stream, CVal* parent);

  // ---- Tree flags, fallback lookup, merge -----------------------------------

  // mode 0 sets the bits, 1 replaces the word, 2 clears the bits, on every
  // non-table value of the tree. Returns tree.
  static CRef SetFlagsRecursive(CRef tree, std::uint32_t flags, int mode);
  static CRef SetAlwaysUpdate(CRef tree);
  static CRef ClearAlwaysUpdate(CRef tree);
  // The values whose flags match mask under mode (0 any bit, 1 all bits, 2 no
  // bit, 3 not all bits, else always): tables become new tables, leaves are
  // shared.
  static CRef FilterByFlags(CRef tree, std::uint32_t mask, int mode, bool setParent);
  // The value at name in the first of the tables that has it, else fallback.
  static CRef LookupFallback(std::string_view name, CRef a, CRef b, CRef c, CRef fallback);
  static CRef LookupFallback2(std::string_view name, CRef a, CRef b, CRef fallback);
  // Merge policy: b merged into a's table, keys found in only one of them
  // shared as they are.
  static constexpr std::uint32_t MERGE_SHARED_INTO_A = 0x2022;
  // Combines two trees under a policy word (see cvalmerge.cpp for the bits).
  // name and name2 appear only in error messages.
  static CRef Merge(CRef a, CRef b, std::uint32_t policy, const std::string& name,
                    const std::string& name2);
  // The complete parameter table for schema from what the caller gave: unknown
  // top-level keys are rejected, given values converted to the declared
  // types, defaults filled in. The schema itself is left untouched.
  static CRef ApplySchema(CRef schema, CRef given);

  // ---- Typed accessors ------------------------------------------------------
  // Getters refresh and convert (CExBadType "?" otherwise); write accessors
  // demand the exact type (CExBadType with an empty name) and advance the
  // stamp before returning, written or not; by-path forms resolve the path
  // first and name it in their errors. Write accessors never create entries.

  bool GetBool() const;
  bool& GetBoolRef();
  bool GetBoolByPath(std::string_view path) const;
  bool& GetBoolRefByPath(std::string_view path);

  int GetInt() const;
  int& GetIntRef();
  int GetIntByPath(std::string_view path) const;
  int& GetIntRefByPath(std::string_view path);

  float GetFloat() const;
  float& GetFloatRef();

  double GetDouble() const;
  double& GetDoubleRef();
  double GetDoubleByPath(std::string_view path) const;
  double& GetDoubleRefByPath(std::string_view path);

  const std::string& GetString() const;
  std::string& GetStringRef();
  std::string GetStringByPath(std::string_view path) const;
  std::string& GetStringRefByPath(std::string_view path);

  const CTable& GetTable() const;
  CTable& GetTableRef();
  // Tag table only, without refreshing: for readers that must not compute
  // (a view of the tree).
  const CTable& GetTableNoRefresh() const;
  const CTable& GetTableByPath(std::string_view path) const;
  CTable& GetTableRefByPath(std::string_view path);

  const std::vector<int>& GetInts() const;
  std::vector<int>& GetIntsRef();
  std::vector<int> GetIntsByPath(std::string_view path) const;
  std::vector<int>& GetIntsRefByPath(std::string_view path);
  // Tag ints only, without refreshing.
  const std::vector<int>& GetIntsNoRefresh() const;

  std::vector<float> GetFloats() const;
  std::vector<float>& GetFloatsRef();

  std::vector<double> GetDoubles() const;
  std::vector<double>& GetDoublesRef();
  std::vector<double> GetDoublesByPath(std::string_view path) const;
  std::vector<double>& GetDoublesRefByPath(std::string_view path);
  // Tag doubles only, refreshed, by reference.
  const std::vector<double>& GetDoublesConstRef() const;

  const std::vector<std::string>& GetStrings() const;
  std::vector<std::string>& GetStringsRef();
  std::vector<std::string> GetStringsByPath(std::string_view path) const;
  std::vector<std::string>& GetStringsRefByPath(std::string_view path);

  const std::vector<bool>& GetBools() const;
  std::vector<bool>& GetBoolsRef();
  std::vector<bool> GetBoolsByPath(std::string_view path) const;

  CBox3D GetBox3d() const;
  CBox3D& GetBox3dRef();
  CBox3D GetBox3dByPath(std::string_view path) const;
  CBox3D& GetBox3dRefByPath(std::string_view path);

  CVector3 GetVector3d() const;
  CVector3& GetVector3dRef();
  CVector3 GetVector3dByPath(std::string_view path) const;
  CVector3& GetVector3dRefByPath(std::string_view path);

  CMatrix3 GetMatrix3d() const;
  CMatrix3& GetMatrix3dRef();
  CMatrix3 GetMatrix3dByPath(std::string_view path) const;

  CBox2D GetBox2d() const;
  CBox2D& GetBox2dRef();
  CBox2D GetBox2dByPath(std::string_view path) const;
  CBox2D& GetBox2dRefByPath(std::string_view path);

 protected:
  // Advances the stamp (every mutation does).
  void Touch() { m_version.Next(); }
  // The table's children are added by AddDeferredChildren when the table is
  // first read, written, copied or compared: a class with many instances
  // whose children are mostly never read (islands) costs no nodes until then.
  // An empty table is dropped and made again at that first look, so such a
  // node holds no table block either.
  void DeferChildren();

 private:
  friend class CTable;

  template <class D>
  D& Data() const {
    if constexpr (std::is_same_v<D, CTable>) {
      if (m_childrenDeferred) AddDeferredChildrenNow();
    }
    return *static_cast<D*>(m_data);
  }
  // The data for a copy, with deferred children added first.
  const void* DataToCopy() const {
    if (m_childrenDeferred) AddDeferredChildrenNow();
    return m_data;
  }
  void AddDeferredChildrenNow() const;
  // Refresh from a const getter: computing a derived value fills a cache.
  void RefreshForRead() const { const_cast<CVal*>(this)->Refresh(); }
  // The write accessors' check: exactly this tag, else CExBadType (no name).
  void RequireExactType(std::int32_t type) const;
  // The by-path forms' resolution and type checks.
  const CVal& NodeForRead(std::string_view path, std::int32_t type) const;
  CVal& NodeForWrite(std::string_view path, std::int32_t type);
  static void* NewDataCopy(CVal& owner, std::int32_t type, const void* data);
  static void DeleteData(std::int32_t type, void* data);
  void EnableOnce(std::string_view name, bool declared);

  [[noreturn]] static void ThrowMissingParent(const std::type_info& wanted, bool mutableAccess);
  [[noreturn]] static void ThrowBadParentCast(const std::type_info& wanted, const CVal& parent);

  std::int32_t m_type = TYPE_NONE;
  // In the padding after the tag: the flag costs a node nothing.
  bool m_childrenDeferred = false;
  CVal* m_parent = nullptr;
  void* m_data = nullptr;
  CVersion m_version;
  std::uint32_t m_flags = FLAG_NONE;
  // What makes a value derived: its sources and its computation. Behind one
  // pointer, since most values have neither (a soup's islands are millions),
  // and shared between copies, never changed in place: the derived values of
  // every island are clones of one prototype each.
  class CDerivation {
   public:
    CDerivation() noexcept = default;
    CDerivation(std::shared_ptr<const CDependencies> dependencies, ComputeCallback compute);
    CDerivation(const CDerivation& other) noexcept;
    CDerivation(CDerivation&& other) noexcept : m_shared(other.m_shared) { other.m_shared = nullptr; }
    CDerivation& operator=(CDerivation other) noexcept;
    ~CDerivation();

    const std::shared_ptr<const CDependencies>& Dependencies() const;
    ComputeCallback Compute() const { return m_shared != nullptr ? m_shared->compute : nullptr; }

   private:
    struct SShared {
      std::atomic<std::int32_t> count{1};
      std::shared_ptr<const CDependencies> dependencies;
      ComputeCallback compute = nullptr;
    };
    SShared* m_shared = nullptr;
  };
  CDerivation m_derivation;
};

// A new value of T's type in a new handle (count 1).
template <class T>
CRef NewVal(const T& value, std::uint32_t flags = CVal::FLAG_NONE) {
  return CRef(new CVal(value, flags));
}
inline CRef NewVal(const char* value, std::uint32_t flags = CVal::FLAG_NONE) {
  return CRef(new CVal(value, flags));
}
// A new value with the tag's default data; NewValOfType(1, 2) is the usual
// empty table.
CRef NewValOfType(std::int32_t type, std::uint32_t flags = CVal::FLAG_NONE);

// Text-form helpers of the stream readers.
// Skips leading white space, then reads up to the next white space.
std::string ReadToken(std::istream& stream);
// Consumes up to and including the first occurrence of c, or to the end.
void SkipTo(std::istream& stream, char c);
// Consumes blanks and line feeds and leaves the next character unread.
void SkipBlanks(std::istream& stream);

// ---- Templates ---------------------------------------------------------------

template <class T>
T& CVal::GetParentOwner() {
  if (m_parent == nullptr) ThrowMissingParent(typeid(T), true);
  if constexpr (std::is_same_v<T, CVal>) {
    return *m_parent;
  } else {
    T* parent = dynamic_cast<T*>(m_parent);
    if (parent == nullptr) ThrowBadParentCast(typeid(T), *m_parent);
    return *parent;
  }
}

template <class T>
const T& CVal::GetParentOwner() const {
  if (m_parent == nullptr) ThrowMissingParent(typeid(T), false);
  if constexpr (std::is_same_v<T, CVal>) {
    return *m_parent;
  } else {
    const T* parent = dynamic_cast<const T*>(m_parent);
    if (parent == nullptr) ThrowBadParentCast(typeid(T), *m_parent);
    return *parent;
  }
}

template <class T>
T* CVal::GetChildAs(std::string_view path) {
  Refresh();
  const CRef& child = Get(path);
  if (!child) return nullptr;
  return &dynamic_cast<T&>(*child);
}

}  // namespace NTZR
