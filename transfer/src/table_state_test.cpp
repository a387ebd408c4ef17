/*
 * Checks load_state and save_state against the bytes on disk. Each case starts in a fresh folder,
 * puts a state file there or leaves it missing, and compares both the returned stamps and the raw
 * file text.
 */
#include <gtest/gtest.h>

#include <string>

#include "table_state.h"
#include "test_folder.h"
#include "zq/error_report.h"

namespace zq::transfer {
namespace {

using zq::test::read_file;
using zq::test::write_file;

// The length is passed because the record has no terminating null.
std::string text_of(const table_stamps& s) { return std::string(reinterpret_cast<const char*>(&s), sizeof s); }

class TableState : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = zq::test::fresh_folder("-transfer") + "/";
    paths_.state_file = dir_ + "SFTP.DTA";
    set_log_folder(dir_);
  }
  std::string dir_;
  PathSettings paths_;
};

TEST_F(TableState, NewStateFileHoldsTwentyFourZeros) {
  EXPECT_EQ(text_of(load_state(paths_)), std::string(24, '0'));
  EXPECT_EQ(read_file(paths_.state_file), std::string(24, '0'));
}

TEST_F(TableState, SaveRewritesRecordOneAndLoadReadsItBack) {
  write_file(paths_.state_file, "202401012024010220240103");
  table_stamps s = load_state(paths_);
  EXPECT_EQ(text_of(s), "202401012024010220240103");
  // Only the last eight characters change, which shows that the other two stamps survive the
  // rewrite.
  set_stamp(s, 2, "20250101");
  save_state(paths_, s);
  EXPECT_EQ(read_file(paths_.state_file), "202401012024010220250101");
}

TEST_F(TableState, FileWithoutRecordOneReadsAsZerosAndSaveWritesIt) {
  // An empty file exists, so load_state skips creation and finds no record 1; save_state then has
  // to write instead of rewrite.
  write_file(paths_.state_file, "");
  table_stamps s = load_state(paths_);
  EXPECT_EQ(text_of(s), std::string(24, '0'));
  EXPECT_EQ(read_file(paths_.state_file), "");  // load_state does not write
  set_stamp(s, 0, "20240101");
  save_state(paths_, s);
  EXPECT_EQ(read_file(paths_.state_file), "202401010000000000000000");
}

}  // namespace
}  // namespace zq::transfer
