// Whole-tree operations of CVal: flags on every value, filtering by flags,
// lookup through tables in order of precedence, merging two trees under a
// policy word, and completing parameters from a schema.
#include "value/cval.h"

namespace NTZR {

namespace {

// Merge policy bits.
// Leaf rules, the first present wins.
constexpr std::uint32_t kKeepA = 0x200;
constexpr std::uint32_t kKeepB = 0x400;
constexpr std::uint32_t kCloneA = 0x800;
constexpr std::uint32_t kCloneB = 0x1000;
constexpr std::uint32_t kBIntoA = 0x2000;
constexpr std::uint32_t kAIntoB = 0x4000;
// The keep and clone rules also demand equal tags.
constexpr std::uint32_t kStrict = 0x8000;
// Keys only in a: share, else clone, else reject (but "__" keys are dropped).
constexpr std::uint32_t kShareOnlyA = 0x2;
constexpr std::uint32_t kRejectOnlyA = 0x4;
constexpr std::uint32_t kCloneOnlyA = 0x8;
// Keys only in b: the same three.
constexpr std::uint32_t kShareOnlyB = 0x20;
constexpr std::uint32_t kRejectOnlyB = 0x40;
constexpr std::uint32_t kCloneOnlyB = 0x80;
// Conditions on a key present in both.
constexpr std::uint32_t kIfAHasValue = 0x10000;
constexpr std::uint32_t kIfBHasValue = 0x20000;
constexpr std::uint32_t kIfAIsTable = 0x40000;
constexpr std::uint32_t kIfBIsTable = 0x80000;
// A key present in both is merged only with one of these.
constexpr std::uint32_t kMergeBoth = 0xF7E00;
// The result table replaces a's content, else b's, else it stands alone.
constexpr std::uint32_t kIntoA = 0x82200;
constexpr std::uint32_t kIntoB = 0x44400;

static_assert(CVal::MERGE_SHARED_INTO_A == (kBIntoA | kShareOnlyA | kShareOnlyB));

bool IsPrivateKey(const std::string& key) {
  return key.size() >= 2 && key[0] == '_' && key[1] == '_';
}

bool IsTableRef(const CRef& value) { return value && value->GetType() == CVal::TYPE_TABLE; }

CRef CloneOf(const CRef& value) { return value ? CRef(value->Clone()) : CRef(); }

CRef MergeLeaves(const CRef& a, const CRef& b, std::uint32_t policy, const std::string& name,
                 const std::string& name2) {
  const std::int32_t tagA = a->GetType();
  const std::int32_t tagB = b->GetType();
  const bool strict = (policy & kStrict) != 0;
  // Rules that test a's tag against b's, and the reverse.
  auto checkAToB = [&] {
    if (!CVal::IsConvertible(tagA, tagB, false)) throw CVal::CExBadType(name2, tagB, tagA);
  };
  auto checkBToA = [&] {
    if (!CVal::IsConvertible(tagB, tagA, false)) throw CVal::CExBadType(name2, tagA, tagB);
  };
  auto checkStrict = [&] {
    if (strict && tagA != tagB) throw CVal::CExBadType(name, tagB, tagA);
  };

  if ((policy & kKeepA) != 0) {
    checkStrict();
    checkAToB();
    return a;
  }
  if ((policy & kKeepB) != 0) {
    checkStrict();
    checkBToA();
    return b;
  }
  if ((policy & kCloneA) != 0) {
    checkStrict();
    checkAToB();
    if (tagA == CVal::TYPE_TABLE && a->GetTable().IsEmpty()) return NewValOfType(tagB);
    return CRef(a->Clone());
  }
  if ((policy & kCloneB) != 0) {
    checkStrict();
    checkBToA();
    if (tagB == CVal::TYPE_TABLE && b->GetTable().IsEmpty()) return NewValOfType(tagA);
    return CRef(b->Clone());
  }
  if ((policy & kBIntoA) != 0) {
    checkBToA();
    a->AssignValue(*b);
    return a;
  }
  if ((policy & kAIntoB) != 0) {
    checkAToB();
    b->AssignValue(*a);
    return b;
  }
  return CRef();
}

// Replaces target's entries by those of result, in order.
void PlaceInto(CVal& target, const CTable& result) {
  CTable& table = target.GetTableRef();
  table.Clear();
  for (auto it = result.begin(); it != result.end(); ++it) table.Add(it.Key(), *it, true);
}

}  // namespace

CRef CVal::SetFlagsRecursive(CRef tree, std::uint32_t flags, int mode) {
  if (!tree) return tree;
  if (tree->m_type == TYPE_TABLE) {
    for (const CRef& child : tree->Data<CTable>()) SetFlagsRecursive(child, flags, mode);
    return tree;
  }
  switch (mode) {
    case 0:
      tree->m_flags |= flags;
      break;
    case 1:
      tree->m_flags = flags;
      break;
    case 2:
      tree->m_flags &= ~flags;
      break;
    default:
      break;
  }
  return tree;
}

CRef CVal::SetAlwaysUpdate(CRef tree) {
  return SetFlagsRecursive(std::move(tree), FLAG_ALWAYS_UPDATE, 0);
}

CRef CVal::ClearAlwaysUpdate(CRef tree) {
  return SetFlagsRecursive(std::move(tree), FLAG_ALWAYS_UPDATE, 2);
}

namespace {

bool FlagsMatch(std::uint32_t flags, std::uint32_t mask, int mode) {
  const std::uint32_t common = mask & flags;
  switch (mode) {
    case 0:
      return common != 0;
    case 1:
      return common == mask;
    case 2:
      return common == 0;
    case 3:
      return common != mask;
    default:
      return true;
  }
}

}  // namespace

CRef CVal::FilterByFlags(CRef tree, std::uint32_t mask, int mode, bool setParent) {
  if (!tree) return CRef();
  if (tree->m_type != TYPE_TABLE) {
    return FlagsMatch(tree->m_flags, mask, mode) ? tree : CRef();
  }
  CRef result = NewValOfType(TYPE_TABLE, FLAG_NONE);
  CTable& table = result->Data<CTable>();
  const CTable& source = tree->Data<CTable>();
  for (std::size_t i = 0; i < source.Size(); ++i) {
    const CTable::CEntry& entry = source.GetEntry(i);
    if (!entry.value || !FlagsMatch(entry.value->m_flags, mask, mode)) continue;
    CRef kept = entry.value->m_type == TYPE_TABLE ? FilterByFlags(entry.value, mask, mode, true)
                                                  : entry.value;
    table.Append(entry.key, entry.hash, kept, setParent);
  }
  return result;
}

CRef CVal::LookupFallback(std::string_view name, CRef a, CRef b, CRef c, CRef fallback) {
  for (const CRef* table : {&a, &b, &c}) {
    if (*table && (*table)->Exists(name)) return (*table)->Get(name);
  }
  return fallback;
}

CRef CVal::LookupFallback2(std::string_view name, CRef a, CRef b, CRef fallback) {
  return LookupFallback(name, std::move(a), std::move(b), CRef(), std::move(fallback));
}

CRef CVal::Merge(CRef a, CRef b, std::uint32_t policy, const std::string& name,
                 const std::string& name2) {
  if (!a || !b) {
    throw CEx("CVal::Merge needs two values, but '" + name + "' has an empty handle");
  }
  if (a->m_type != TYPE_TABLE || b->m_type != TYPE_TABLE) {
    return MergeLeaves(a, b, policy, name, name2);
  }

  // Both are tables. Handles into the result keep every value alive while a
  // or b is cleared to take the result.
  CRef result = NewValOfType(TYPE_TABLE, FLAG_NONE);
  CTable& merged = result->Data<CTable>();
  const CTable& tableA = a->GetTable();
  const CTable& tableB = b->GetTable();

  for (std::size_t i = 0; i < tableA.Size(); ++i) {
    const CTable::CEntry& entryA = tableA.GetEntry(i);
    const std::string& key = entryA.key;
    const int indexB = tableB.Find(key);
    if (indexB >= 0) {
      if ((policy & kMergeBoth) == 0) continue;
      const CRef& valueB = tableB.GetEntry(static_cast<std::size_t>(indexB)).value;
      if ((policy & kIfAHasValue) != 0 && !entryA.value) continue;
      if ((policy & kIfBHasValue) != 0 && !valueB) continue;
      if ((policy & kIfAIsTable) != 0 && !IsTableRef(entryA.value)) continue;
      if ((policy & kIfBIsTable) != 0 && !IsTableRef(valueB)) continue;
      CRef value = Merge(entryA.value, valueB, policy, key, key);
      // A leaf pair that no rule covers yields nothing; an entry without a
      // value would only break the readers of the result, so it is left out.
      if (value) merged.Append(key, entryA.hash, value, false);
      continue;
    }
    if ((policy & kShareOnlyA) != 0) {
      merged.Append(key, entryA.hash, entryA.value, false);
    } else if ((policy & kCloneOnlyA) != 0) {
      merged.Append(key, entryA.hash, CloneOf(entryA.value), false);
    } else if ((policy & kRejectOnlyA) != 0 && !IsPrivateKey(key)) {
      throw CExNotFound(key);
    }
  }

  for (std::size_t i = 0; i < tableB.Size(); ++i) {
    const CTable::CEntry& entryB = tableB.GetEntry(i);
    const std::string& key = entryB.key;
    if (tableA.Find(key) >= 0) continue;
    if ((policy & kShareOnlyB) != 0) {
      merged.Append(key, entryB.hash, entryB.value, false);
    } else if ((policy & kCloneOnlyB) != 0) {
      merged.Append(key, entryB.hash, CloneOf(entryB.value), false);
    } else if ((policy & kRejectOnlyB) != 0 && !IsPrivateKey(key)) {
      throw CExNotFound(key);
    }
  }

  if ((policy & kIntoA) != 0) {
    PlaceInto(*a, merged);
    return a;
  }
  if ((policy & kIntoB) != 0) {
    PlaceInto(*b, merged);
    return b;
  }
  return result;
}

CRef CVal::ApplySchema(CRef schema, CRef given) {
  try {
    Merge(schema, given, kRejectOnlyB, "", "");
  } catch (CExNotFound& error) {
    error.SetMessage("Error: The parameter '" + error.GetName() + "' is not recognized.");
    throw error;
  }
  // The completion writes the given values into the default objects: work on
  // a copy, so a schema shared between calls keeps its defaults.
  CRef ownSchema = schema ? CRef(schema->Clone()) : CRef();
  CRef defaults = FilterByFlags(ownSchema, FLAG_ADD_DEFAULT, 0, true);
  if (!defaults) return given;
  return Merge(defaults, given, kBIntoA | kCloneOnlyB | kCloneOnlyA, "", "");
}

}  // namespace NTZR
