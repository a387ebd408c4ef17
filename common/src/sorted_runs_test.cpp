// Sorted runs: many small runs spilled and merged give the records in
// prime-key order with the first written of each key, the same as one run
// in memory; keys that share long prefixes and keys in two segments sort by
// their whole bytes; the sort file goes at the end.
#include "sorted_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "file_checks.h"
#include "test_folder.h"

namespace zq::detail {
namespace {

using zq::test::code;
using zq::test::TestFolder;

struct Out {
  std::string record;
  std::uint64_t number;
  bool operator==(const Out&) const = default;
};

std::vector<Out> drain(SortedRuns& runs) {
  std::vector<Out> out;
  const char* rec = nullptr;
  std::uint64_t n = 0;
  FileStatus st;
  while (runs.next(&rec, &n, &st)) out.push_back({std::string(rec, 21), n});
  EXPECT_TRUE(st.is_ok());
  return out;
}

// 21-byte records; the prime key in two segments (5-12, then 0-4), with
// many duplicates and long shared prefixes.
constexpr KeyedLayout kLayout{21, 1, {layouts::split_key(5, 8, 0, 5)}};

TEST(SortedRuns, SpilledRunsMergeLikeOneRunInMemory) {
  TestFolder dir;
  std::mt19937 random(7);
  std::vector<std::string> records;
  for (int i = 0; i < 20000; ++i) {
    char buf[32];
    const unsigned k = random() % 5000;  // about four writes of each key
    std::snprintf(buf, sizeof buf, "%05u0000000%01u%08d", k % 97, k / 1000, i);
    records.emplace_back(buf, 21);
  }
  // What a keyed file keeps: the first written of each key.
  std::map<std::string, Out> first;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string key = records[i].substr(5, 8) + records[i].substr(0, 5);
    first.emplace(key, Out{records[i], i + 1});
  }
  std::vector<Out> expected;
  for (const auto& [key, out] : first) expected.push_back(out);

  for (std::size_t run_bytes : {std::size_t{1} << 30, std::size_t{16000}}) {
    const std::string spill = dir.path("T.sort");
    SortedRuns runs(kLayout, spill, run_bytes);
    for (const std::string& r : records) ASSERT_TRUE(runs.add(r.data()).is_ok());
    ASSERT_TRUE(runs.finish().is_ok());
    EXPECT_EQ(std::filesystem::exists(spill), run_bytes < records.size() * 21) << run_bytes;
    EXPECT_TRUE(drain(runs) == expected) << run_bytes;
    EXPECT_EQ(runs.left_out(), records.size() - expected.size());
    runs.clear();
    EXPECT_FALSE(std::filesystem::exists(spill));
  }
}

TEST(SortedRuns, ASortFileThatCannotBeMadeFailsTheWrite) {
  TestFolder dir;
  SortedRuns runs(kLayout, dir.path("no/such/folder/T.sort"), 100);
  FileStatus st;
  for (int i = 0; i < 100 && st.is_ok(); ++i) st = runs.add(std::string(21, static_cast<char>('0' + i % 10)).data());
  EXPECT_EQ(code(st), "30");
}

}  // namespace
}  // namespace zq::detail
