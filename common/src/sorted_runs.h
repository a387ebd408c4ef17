// The records of a bulk build in prime-key order, in bounded memory.
//
// Records are gathered into a run of at most `run_bytes`; a full run is
// sorted by its prime key (an MSD radix sort over the key's whole
// fixed-width bytes, so records sharing long prefixes, as CPFs do, cost no
// more) and written to the spill file; at the end the runs are merged. The
// first record written of each prime key is kept, later ones are left out
// (counted), as a keyed file refuses a second write of a prime key. Each
// record carries its write number (1-based), which orders duplicates of
// alternate keys in the file.
//
// A build that fits in one run never touches the disk. The spill file is
// removed when the runs are cleared or destroyed; one left by a killed
// process is replaced by the next build of the same name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zq/file_status.h"
#include "zq/keyed_layout.h"
#include "zq/platform.h"

namespace zq::detail {

class SortedRuns {
 public:
  SortedRuns(const KeyedLayout& layout, std::string spill_path, std::size_t run_bytes);
  ~SortedRuns();
  SortedRuns(const SortedRuns&) = delete;
  SortedRuns& operator=(const SortedRuns&) = delete;

  // Takes a copy of `record` (record_length bytes); a failed spill is "30"
  // or "34" (no space).
  FileStatus add(const char* record);
  // Ends the input and starts the merge.
  FileStatus finish();
  // The next record in prime-key order and its write number; false at the
  // end or on a failed read (then `status` is not ok).
  bool next(const char** record, std::uint64_t* write_number, FileStatus* status);
  std::uint64_t added() const { return added_; }
  // Records left out because an earlier one had their prime key.
  std::uint64_t left_out() const { return left_out_; }
  // Frees the memory and removes the spill file.
  void clear();

 private:
  struct Run;
  void sort_run();
  void free_run();
  FileStatus spill_run();
  FileStatus open_spill();
  FileStatus flush_spill();
  FileStatus fail(platform::Errno err, const char* what);
  bool run_less(std::size_t a, std::size_t b) const;
  bool read_entry(Run& run);
  void heap_down(std::size_t at);

  const KeyedLayout layout_;
  const std::size_t record_length_;
  const std::size_t key_length_;
  const std::string spill_path_;
  const std::size_t run_records_;

  // The run being gathered: records, their write numbers, their keys side
  // by side, and after sorting their order.
  std::vector<char> records_;
  std::vector<std::uint64_t> numbers_;
  std::vector<char> keys_;
  std::vector<std::uint32_t> order_;
  std::size_t in_run_ = 0;
  std::size_t emitted_ = 0;  // of the one run kept in memory
  bool advance_pending_ = false;

  platform::File spill_;
  bool spilled_ = false;       // the sort file was made
  std::string out_;            // bytes for it not yet written
  std::uint64_t spill_size_ = 0;
  std::vector<std::unique_ptr<Run>> runs_;
  std::vector<std::size_t> heap_;  // run numbers, the least key on top
  std::vector<char> last_key_;
  bool have_last_ = false;
  bool merging_ = false;
  std::uint64_t added_ = 0;
  std::uint64_t left_out_ = 0;
};

}  // namespace zq::detail
