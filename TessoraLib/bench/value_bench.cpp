// Speed of the value tree's everyday operations: path lookup, handle copies
// and the text form of the large per-element arrays of OBJ property blocks.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <istream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "value/cval.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

// BuildDoubles makes this many values and BM_ReadDoubles checks the parsed count against it, so
// both follow a change here.
constexpr std::size_t kArraySize = 1000000;

// Reads from a string without copying it, so that the read figures hold only
// the parsing.
class CStringViewBuffer : public std::streambuf {
 public:
  // The buffer only points into text, so the string must outlive it and stay unchanged while a
  // stream reads from it.
  explicit CStringViewBuffer(const std::string& text) {
    // setg takes non-const pointers, hence the cast. The get area is only read: the base class
    // refuses to put back a character that differs from the one already there.
    char* begin = const_cast<char*>(text.data());
    // Once these characters are used up, the base class's underflow reports end of file, so the
    // stream ends exactly at text.size().
    setg(begin, begin, begin + text.size());
  }
};

std::string KeyName(int index) {
  // Room for any int: the longest result is "Key" with a sign and ten digits, 14 characters and
  // the terminator. Four digits are a minimum width, so 7 gives "Key0007" and 12345 gives
  // "Key12345".
  char key[16];
  std::snprintf(key, sizeof(key), "Key%04d", index);
  return key;
}

// "Root.Table" holds 1000 doubles under Key0000 ... Key0999.
CRef BuildLookupTree() {
  CRef root = NTZR::NewValOfType(CVal::TYPE_TABLE);
  for (int i = 0; i < 1000; ++i) root->Add("Table." + KeyName(i), NTZR::NewVal(double(i)), true);
  return root;
}

void BM_PathLookup(benchmark::State& state) {
  const CRef root = BuildLookupTree();
  std::vector<std::string> paths;
  // The paths are put together before the loop, so that the timing holds the lookups and not the
  // string formatting.
  for (int i = 0; i < 1000; ++i) paths.push_back("Table." + KeyName(i));
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(root->GetDoubleByPath(paths[next]));
    // Wraps from 999 back to 0, which keeps the index in range for any number of iterations.
    next = next + 1 == paths.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("every key in turn");
}
BENCHMARK(BM_PathLookup);

void BM_PathLookupLastKey(benchmark::State& state) {
  const CRef root = BuildLookupTree();
  const std::string path = "Table." + KeyName(999);
  for (auto _ : state) benchmark::DoNotOptimize(root->GetDoubleByPath(path));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PathLookupLastKey);

void BM_HandleCopy(benchmark::State& state) {
  const CRef value = NTZR::NewVal(1.0);
  for (auto _ : state) {
    // The copy is made and destroyed within one iteration, so the figure covers both halves of a
    // handle's life.
    CRef copy = value;
    benchmark::DoNotOptimize(copy.Get());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleCopy);

// Distinct values, so that no run shortens the text.
CRef BuildDoubles() {
  // The seed is fixed, so every benchmark here works on the same array and runs can be compared
  // with each other.
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> values(-1000.0, 1000.0);
  std::vector<double> data(kArraySize);
  for (double& value : data) value = values(random);
  return NTZR::NewVal(data);
}

std::string WriteDoubles(const CVal& value, int precision) {
  std::ostringstream stream;
  stream.precision(precision);
  value.Write(stream);
  // Calling str() on an rvalue stream moves the text out instead of copying it, which matters at a
  // million elements.
  return std::move(stream).str();
}

// Arg: the stream's precision (6 as for preferences, 7 as the OBJ writer).
void BM_WriteDoubles(benchmark::State& state) {
  const CRef value = BuildDoubles();
  const int precision = static_cast<int>(state.range(0));
  // Every iteration writes the same array at the same precision, so the last size stands for all
  // of them in the totals below.
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = WriteDoubles(*value, precision);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
}
// 17 significant digits are enough to bring any double back exactly; 6 and 7 give shorter, rounded
// text.
BENCHMARK(BM_WriteDoubles)->Arg(6)->Arg(7)->Arg(17)->Unit(benchmark::kMillisecond);

void BM_ReadDoubles(benchmark::State& state) {
  const std::string text = WriteDoubles(*BuildDoubles(), static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The buffer and stream are made anew each time, because the previous iteration has read its
    // own to the end.
    CStringViewBuffer buffer(text);
    std::istream stream(&buffer);
    const CRef read = CVal::ReadTyped(stream, nullptr);
    if (read->GetDoublesConstRef().size() != kArraySize) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadDoubles)->Arg(6)->Arg(7)->Arg(17)->Unit(benchmark::kMillisecond);

// For comparison: the same array through the stream's own formatting and
// extraction, one element at a time.
void BM_StreamFormattingBaselineWrite(benchmark::State& state) {
  // Copied by value: the handle from BuildDoubles is a temporary that ends with this statement,
  // and a reference into its array could dangle.
  const std::vector<double> values = BuildDoubles()->GetDoublesConstRef();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream stream;
    // The stream keeps its default precision of 6, so the figure belongs beside the Arg(6) run of
    // BM_WriteDoubles.
    for (const double value : values) stream << value << ' ';
    bytes = stream.str().size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_StreamFormattingBaselineWrite)->Unit(benchmark::kMillisecond);

void BM_StreamFormattingBaselineRead(benchmark::State& state) {
  const CRef array = BuildDoubles();
  std::ostringstream out;
  for (const double value : array->GetDoublesConstRef()) out << value << ' ';
  const std::string text = std::move(out).str();
  for (auto _ : state) {
    CStringViewBuffer buffer(text);
    std::istream stream(&buffer);
    // Starts empty without a reserve, so the vector's regrowth is part of the measured time.
    std::vector<double> values;
    double value = 0.0;
    while (stream >> value) values.push_back(value);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StreamFormattingBaselineRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
