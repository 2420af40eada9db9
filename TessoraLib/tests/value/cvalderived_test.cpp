// Derived values: lazily computed from the stamps of their sources.
#include <gtest/gtest.h>

#include "value/cval.h"
#include "value/cversion.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::CVersionHash;
using NTZR::NewVal;
using NTZR::NewValOfType;

// A derived int that counts its computations and stores the sum of the ints
// named by its dependencies' paths (siblings only, enough for these tests).
class CSumOfSiblings : public CVal {
 public:
  explicit CSumOfSiblings(std::uint32_t flags = FLAG_NONE) : CVal(0, flags) {}
  void Compute() override {
    ++computations;
    int sum = 0;
    if (const CDependencies* dependencies = GetDependencies()) {
      for (const auto& [name, dependency] : *dependencies) {
        const std::string sibling = dependency.path.substr(dependency.path.empty() ? 0 : 1);
        if (dependency.subPath.empty() && dependency.path.rfind("<", 0) == 0 &&
            GetParent() != nullptr && GetParent()->Exists(sibling)) {
          sum += GetParent()->GetIntByPath(sibling);
        }
      }
    }
    GetIntRef() = sum;
  }
  int computations = 0;
};

std::uint32_t Fold(std::initializer_list<std::uint32_t> stamps) {
  CVersionHash hash;
  for (std::uint32_t stamp : stamps) hash.Add(stamp);
  return hash.Get();
}

struct SFixture {
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  CRef a = NewVal(2);
  CRef b = NewVal(3);
  CSumOfSiblings* derived = new CSumOfSiblings();
  CRef derivedRef{derived};

  SFixture() {
    table->Add("A", a);
    table->Add("B", b);
    table->Add("Sum", derivedRef);
  }
};

TEST(CVersion, SequencesFollowTheirFormulas) {
  NTZR::CVersion version;
  EXPECT_EQ(version.Get(), 1u);
  EXPECT_EQ(version.Next(), 1u * 1103515245u + 12345u);
  CVersionHash hash;
  EXPECT_EQ(hash.Add(7), 7u * 1103515245u + 24690u);
  EXPECT_EQ(NewVal(1)->GetVersion(), 1u);
}

TEST(CValDerived, ComputesOnceAndTakesTheFoldAsItsStamp) {
  SFixture f;
  f.derived->AddDependency("a", "<A");
  EXPECT_EQ(f.derived->GetVersion(), 0u);
  EXPECT_FALSE(f.derived->IsUpToDate());
  EXPECT_TRUE(f.derived->NeedsCompute());

  EXPECT_EQ(f.derived->GetInt(), 2);
  EXPECT_EQ(f.derived->computations, 1);
  // ((s + 0) * 1103515245 + 24690) mod 2^32, the write accessor's advance in
  // Compute replaced.
  EXPECT_EQ(f.derived->GetVersion(), f.a->GetVersion() * 1103515245u + 24690u);
  EXPECT_TRUE(f.derived->IsUpToDate());

  EXPECT_EQ(f.derived->GetInt(), 2);
  EXPECT_EQ(f.table->GetIntByPath("Sum"), 2);
  EXPECT_EQ(f.derived->computations, 1);
}

TEST(CValDerived, RecomputesExactlyWhenASourceStampMoved) {
  SFixture f;
  f.derived->AddDependency("a", "<A");
  f.derived->GetInt();
  f.b->GetIntRef() = 30;  // not a source
  f.derived->GetInt();
  EXPECT_EQ(f.derived->computations, 1);

  f.a->GetIntRef();  // a write access without a write still moves the stamp
  f.derived->GetInt();
  EXPECT_EQ(f.derived->computations, 2);

  f.a->GetIntRef() = 5;
  EXPECT_EQ(f.derived->GetInt(), 5);
  EXPECT_EQ(f.derived->computations, 3);

  // Reads of other kinds refresh too: equality, Get through the parent.
  f.a->GetIntRef() = 6;
  EXPECT_TRUE(*f.derived == CVal(6));
  EXPECT_EQ(f.derived->computations, 4);
}

TEST(CValDerived, DependenciesFoldInNameOrder) {
  SFixture f;
  f.derived->AddDependency("b", "<B");
  f.derived->AddDependency("a", "<A");
  EXPECT_EQ(f.derived->ComputeDependencyHash(), Fold({f.a->GetVersion(), f.b->GetVersion()}));
  EXPECT_EQ(f.derived->GetInt(), 5);
}

TEST(CValDerived, DiscreetComputesAtEveryReadAlwaysUpdateNever) {
  SFixture f;
  f.derived->AddDependency("a", "<A");
  f.derived->SetFlags(CVal::FLAG_DISCREET);
  f.derived->GetInt();
  f.derived->GetInt();
  EXPECT_EQ(f.derived->computations, 2);

  f.derived->SetFlags(CVal::FLAG_ALWAYS_UPDATE);
  f.a->GetIntRef() = 9;
  EXPECT_EQ(f.derived->GetInt(), 2);
  EXPECT_EQ(f.derived->computations, 2);
}

TEST(CValDerived, ChainsAreJudgedByThePlainValuesAtTheirEnds) {
  SFixture f;
  f.derived->AddDependency("a", "<A");
  CSumOfSiblings* second = new CSumOfSiblings();
  f.table->Add("Second", CRef(second));
  second->AddDependency("sum", "<Sum");
  // The derived source contributes its own fold, not its stamp.
  EXPECT_EQ(second->ComputeDependencyHash(), Fold({Fold({f.a->GetVersion()})}));
  second->GetInt();
  f.derived->GetInt();  // refreshing the middle value does not disturb the end
  second->GetInt();
  EXPECT_EQ(second->computations, 1);
  f.a->GetIntRef() = 1;
  second->GetInt();
  EXPECT_EQ(second->computations, 2);
}

TEST(CValDerived, ForEachCoversTheSubPathOfEveryChild) {
  CRef mesh = NewValOfType(CVal::TYPE_TABLE);
  mesh->Add("Islands.I0.UVCoords", NewVal(std::vector<double>{0.0}));
  mesh->Add("Islands.I1.UVCoords", NewVal(std::vector<double>{1.0}));
  CSumOfSiblings* derived = new CSumOfSiblings();
  mesh->Add("Area", CRef(derived));
  derived->AddDependencyForEach("uv", "<Islands", "UVCoords");
  const std::uint32_t first = mesh->GetNode("Islands.I0.UVCoords")->GetVersion();
  const std::uint32_t second = mesh->GetNode("Islands.I1.UVCoords")->GetVersion();
  EXPECT_EQ(derived->ComputeDependencyHash(), Fold({first, second}));

  derived->GetInt();
  mesh->GetDoublesRefByPath("Islands.I1.UVCoords").push_back(2.0);
  derived->GetInt();
  EXPECT_EQ(derived->computations, 2);

  mesh->Add("Islands.I2.Other", NewVal(1));
  EXPECT_THROW(derived->GetInt(), CVal::CExNotFound);
}

TEST(CValDerived, BrokenDependencyPathsFailAtTheFirstRead) {
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  table->Add("A", NewVal(1));
  CSumOfSiblings* derived = new CSumOfSiblings();
  table->Add("D", CRef(derived));

  // Stamp 0 is never up to date, so the first read computes before it folds.
  derived->AddDependency("x", "<<X");
  try {
    derived->GetInt();
    FAIL() << "no exception";
  } catch (const NTZR::CEx& error) {
    EXPECT_EQ(error.GetMessage(), "Dependency source string is looking for unset parent: <<X");
  }
  EXPECT_EQ(derived->GetVersion(), 0u);

  derived->AddDependency("x", "");
  try {
    derived->GetInt();
    FAIL() << "no exception";
  } catch (const NTZR::CEx& error) {
    EXPECT_EQ(error.GetMessage(), "Dependency source string is empty");
  }

  // Once computed, a fold that fails inside IsUpToDate computes nothing.
  derived->AddDependency("x", "<A");
  derived->GetInt();
  const int computations = derived->computations;
  table->Remove("A", false);
  EXPECT_THROW(derived->GetInt(), CVal::CExNotFound);
  EXPECT_EQ(derived->computations, computations);
  // With discreet the computation has run before the fold fails.
  derived->SetFlags(CVal::FLAG_DISCREET);
  EXPECT_THROW(derived->GetInt(), CVal::CExNotFound);
  EXPECT_EQ(derived->computations, computations + 1);
}

TEST(CValDerived, PlainValueWithCallbackComputesAtEveryRefresh) {
  CVal value(1);
  value.SetComputeCallback([](CVal& self) { self.GetIntRef() *= 2; });
  EXPECT_EQ(value.GetInt(), 2);
  EXPECT_EQ(value.GetInt(), 4);
  EXPECT_FALSE(value.NeedsCompute());
  // A clone keeps the callback; the stamp it carries is the one it had.
  CRef clone(value.Clone());
  EXPECT_EQ(clone->GetVersion(), value.GetVersion());
  EXPECT_EQ(clone->GetInt(), 8);
}

void Double(CVal& self) { self.GetIntRef() *= 2; }
void Triple(CVal& self) { self.GetIntRef() *= 3; }

// Clones of a prototype share its sources and computation; a change to one
// copy leaves the others as they were.
TEST(CValDerived, CopiesShareSourcesAndComputationUntilOneChanges) {
  CVal prototype(1);
  prototype.SetComputeCallback(&Double);
  prototype.AddDependency("a", "<A");
  CRef clone(prototype.Clone());
  EXPECT_EQ(clone->GetComputeCallback(), &Double);
  EXPECT_EQ(clone->GetDependencies(), prototype.GetDependencies());

  clone->SetComputeCallback(&Triple);
  clone->AddDependency("b", "<B");
  EXPECT_EQ(prototype.GetComputeCallback(), &Double);
  EXPECT_EQ(prototype.GetDependencies()->size(), 1u);
  EXPECT_EQ(clone->GetDependencies()->size(), 2u);

  // A plain copy takes the sources, not the computation.
  const CVal copy(prototype);
  EXPECT_EQ(copy.GetComputeCallback(), nullptr);
  ASSERT_NE(copy.GetDependencies(), nullptr);
  EXPECT_EQ(copy.GetDependencies()->count("a"), 1u);

  // A reset drops the sources and keeps the computation.
  clone->Reset();
  EXPECT_EQ(clone->GetDependencies(), nullptr);
  EXPECT_EQ(clone->GetComputeCallback(), &Triple);
  clone->SetComputeCallback(nullptr);
  EXPECT_EQ(clone->GetComputeCallback(), nullptr);
  EXPECT_FALSE(clone->NeedsCompute());
}

TEST(CValDerived, VersionTreeNoticesAnyChangeBelow) {
  CRef table = NewValOfType(CVal::TYPE_TABLE);
  table->Add("a", NewVal(1));
  table->Add("b.c", NewVal(2));
  table->Add("d", NewVal(3));
  auto before = table->BuildVersionTree();
  EXPECT_EQ(before->GetChildren().size(), 3u);
  EXPECT_TRUE(*table->BuildVersionTree() == *before);

  table->GetNode("b.c")->GetIntRef();
  auto after = table->BuildVersionTree();
  EXPECT_FALSE(*after == *before);

  after->Swap(*before);
  EXPECT_TRUE(*table->BuildVersionTree() == *before);
}

}  // namespace
