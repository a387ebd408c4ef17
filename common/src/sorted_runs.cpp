/*
 * Sorts fixed-length records by their first key, in memory when one run holds them all and
 * otherwise by merging sorted runs from a sort file. The calls have an order: add for each record,
 * finish once, then next until it returns false. add fills parallel arrays indexed by slot; a full
 * run is sorted through order_ and spilled, and next walks either order_ or a heap of runs. Of
 * several records with one key only the first written is handed out, the others being counted in
 * left_out_, so each ordering step must keep write order among equal keys.
 */
#include "sorted_runs.h"

#include <cstring>

#include "file_errors.h"
#include "keyed_sql.h"
#include "zq/error_report.h"

namespace zq::detail {

namespace {

// Below this many records a bucket is sorted by insertion.
constexpr std::size_t kSmallBucket = 24;
// Each run's read buffer in the merge, and the write buffer of the spill.
constexpr std::size_t kMergeBuffer = 128 * 1024;
constexpr std::size_t kSpillBuffer = 1u << 20;

// Sorts idx[0, n) by the keys (each `len` bytes in `keys`, by record
// number) from byte `depth` on, keeping write order among equal keys.
void radix_sort(std::uint32_t* idx, std::uint32_t* tmp, std::size_t n, const char* keys,
                std::size_t len, std::size_t depth) {
  // Once `depth` reaches `len` the keys left in the range are equal and already stand in write
  // order.
  while (n > 1 && depth < len) {
    if (n < kSmallBucket) {
      for (std::size_t i = 1; i < n; ++i) {
        const std::uint32_t v = idx[i];
        const char* kv = keys + std::size_t{v} * len + depth;
        std::size_t j = i;
        // Strictly greater, so an equal key stops the shift and the earlier record stays in front.
        // The bytes before `depth` are equal throughout this range and need no comparing.
        while (j > 0 && std::memcmp(keys + std::size_t{idx[j - 1]} * len + depth, kv, len - depth) > 0) {
          idx[j] = idx[j - 1];
          --j;
        }
        idx[j] = v;
      }
      return;
    }
    std::size_t count[256] = {};
    for (std::size_t i = 0; i < n; ++i)
      ++count[static_cast<unsigned char>(keys[std::size_t{idx[i]} * len + depth])];
    // A byte all keys share (CPFs share their first digits in long runs):
    // on to the next without moving anything.
    const unsigned char first = static_cast<unsigned char>(keys[std::size_t{idx[0]} * len + depth]);
    if (count[first] == n) {
      ++depth;
      continue;
    }
    // A byte's start is the sum of the counts of all smaller bytes: with three keys at '0' and two
    // at '1', '1' starts at 3.
    std::size_t start[256];
    std::size_t at = 0;
    for (int b = 0; b < 256; ++b) {
      start[b] = at;
      at += count[b];
    }
    std::size_t fill[256];
    // `fill` moves on as records are placed; `start` is kept for the recursion below.
    std::memcpy(fill, start, sizeof fill);
    // Going from left to right keeps records with the same byte in their order, which makes the
    // sort stable.
    for (std::size_t i = 0; i < n; ++i)
      tmp[fill[static_cast<unsigned char>(keys[std::size_t{idx[i]} * len + depth])]++] = idx[i];
    std::memcpy(idx, tmp, n * sizeof *idx);
    // Each bucket sorts within its own stretch of `idx` and `tmp`. `depth` grows with each level,
    // so the recursion is no deeper than the key is long.
    for (int b = 0; b < 256; ++b)
      if (count[b] > 1) radix_sort(idx + start[b], tmp + start[b], count[b], keys, len, depth + 1);
    return;
  }
}

}  // namespace

// One sorted stretch of the sort file and the merge's position in it. `entry` points into `buffer`
// and holds until this run's next read_entry; `key` is that entry's key, gathered once for the
// many comparisons in the heap.
struct SortedRuns::Run {
  std::uint64_t next = 0;  // where its bytes not yet buffered start in the sort file
  std::uint64_t left = 0;  // entries not yet taken
  std::vector<char> buffer;
  std::size_t at = 0, end = 0;  // the unread part of the buffer
  const char* entry = nullptr;  // write number, then the record
  std::vector<char> key;
};

// A record costs its own length, its key and 16 bytes more, as much as its number, order index and
// sort scratch take (8 + 4 + 4). With 100-byte records and 11-byte keys that is 127, so 1270 bytes
// make runs of 10. At least one record is allowed, so that add has a slot after a spill.
SortedRuns::SortedRuns(const KeyedLayout& layout, std::string spill_path, std::size_t run_bytes)
    : layout_(layout),
      record_length_(layout.record_length),
      key_length_(layout.keys[0].length()),
      spill_path_(std::move(spill_path)),
      run_records_(std::max<std::size_t>(1, run_bytes / (layout.record_length + layout.keys[0].length() + 16))) {}

SortedRuns::~SortedRuns() { clear(); }

// Swapping with an empty vector gives the memory back, which clear() on the vector would not.
void SortedRuns::free_run() {
  std::vector<char>().swap(records_);
  std::vector<char>().swap(keys_);
  std::vector<std::uint64_t>().swap(numbers_);
  std::vector<std::uint32_t>().swap(order_);
}

void SortedRuns::clear() {
  free_run();
  runs_.clear();
  heap_.clear();
  std::string().swap(out_);
  if (spill_.is_open() || spilled_) {
    (void)spill_.close();
    (void)platform::delete_file(spill_path_);
  }
  spilled_ = false;
  in_run_ = 0;
}

FileStatus SortedRuns::add(const char* record) {
  // Spills only when a further record arrives, so exactly run_records_ records still sort without
  // a file.
  if (in_run_ == run_records_) {
    if (FileStatus st = spill_run(); !st.is_ok()) return st;
  }
  // Grown as needed up to the run's size: a small table costs little.
  if (records_.size() < (in_run_ + 1) * record_length_) {
    // Capacity goes 1024, 2048, 4096 and so on, capped at run_records_. The three arrays grow
    // together because one slot number indexes them all.
    const std::size_t n = std::min(run_records_, std::max<std::size_t>(1024, in_run_ * 2));
    records_.resize(n * record_length_);
    keys_.resize(n * key_length_);
    numbers_.resize(n);
  }
  std::memcpy(records_.data() + in_run_ * record_length_, record, record_length_);
  gather_key(layout_.keys[0], record, keys_.data() + in_run_ * key_length_);
  // Numbers start at 1 and go on across runs, giving the record's place in the whole input.
  numbers_[in_run_] = ++added_;
  ++in_run_;
  return FileStatus::ok();
}

// Sorts slot numbers and leaves the records where they are. The slots start out in write order,
// which the stable sort keeps among equal keys.
void SortedRuns::sort_run() {
  order_.resize(in_run_);
  for (std::size_t i = 0; i < in_run_; ++i) order_[i] = static_cast<std::uint32_t>(i);
  std::vector<std::uint32_t> tmp(in_run_);
  radix_sort(order_.data(), tmp.data(), in_run_, keys_.data(), key_length_, 0);
}

FileStatus SortedRuns::fail(platform::Errno err, const char* what) {
  log_line("keyed file", spill_path_ + ": cannot " + what + " the sort file: " + platform::describe(err));
  return status_from_errno(err, true);
}

FileStatus SortedRuns::open_spill() {
  // Created anew: what a killed build left under this name goes.
  (void)platform::delete_file(spill_path_);
  if (platform::Errno err = spill_.open(spill_path_, platform::Access::create_new)) return fail(err, "create");
  spilled_ = true;
  out_.reserve(kSpillBuffer);
  return FileStatus::ok();
}

FileStatus SortedRuns::flush_spill() {
  if (out_.empty()) return FileStatus::ok();
  if (platform::Errno err = spill_.write_all(out_)) return fail(err, "write");
  // Counts only bytes already written; adding out_.size() gives the file position of the next
  // byte, which spill_run takes as a run's start.
  spill_size_ += out_.size();
  out_.clear();
  return FileStatus::ok();
}

FileStatus SortedRuns::spill_run() {
  if (!spill_.is_open()) {
    if (FileStatus st = open_spill(); !st.is_ok()) return st;
  }
  sort_run();
  auto run = std::make_unique<Run>();
  run->next = spill_size_ + out_.size();
  const char* last = nullptr;
  for (std::uint32_t i : order_) {
    const char* key = keys_.data() + std::size_t{i} * key_length_;
    // After the sort equal keys are neighbours, so a look at the last one kept is enough, and that
    // one was written first.
    if (last && std::memcmp(last, key, key_length_) == 0) {
      ++left_out_;
      continue;
    }
    last = key;
    out_.append(reinterpret_cast<const char*>(&numbers_[i]), sizeof numbers_[i]);
    out_.append(records_.data() + std::size_t{i} * record_length_, record_length_);
    ++run->left;
    if (out_.size() >= kSpillBuffer) {
      if (FileStatus st = flush_spill(); !st.is_ok()) return st;
    }
  }
  if (FileStatus st = flush_spill(); !st.is_ok()) return st;
  runs_.push_back(std::move(run));
  // Only the count goes back; the arrays keep their size for the next run.
  in_run_ = 0;
  return FileStatus::ok();
}

bool SortedRuns::run_less(std::size_t a, std::size_t b) const {
  const int c = std::memcmp(runs_[a]->key.data(), runs_[b]->key.data(), key_length_);
  return c != 0 ? c < 0 : a < b;  // an earlier run holds earlier writes
}

// Sinks one run until neither child is less. heap_ holds indexes into runs_, the children of i
// being 2i + 1 and 2i + 2, so heap_[0] is the run with the least key.
void SortedRuns::heap_down(std::size_t at) {
  const std::size_t n = heap_.size();
  for (;;) {
    std::size_t least = at;
    for (std::size_t c = 2 * at + 1; c <= 2 * at + 2 && c < n; ++c)
      if (run_less(heap_[c], heap_[least])) least = c;
    if (least == at) return;
    std::swap(heap_[at], heap_[least]);
    at = least;
  }
}

FileStatus SortedRuns::finish() {
  merging_ = true;
  last_key_.resize(key_length_);
  if (runs_.empty()) {  // all in memory
    sort_run();
    emitted_ = 0;
    return FileStatus::ok();
  }
  // The merge reads from the file alone, so the last, partly filled run has to go there too.
  if (in_run_ > 0) {
    if (FileStatus st = spill_run(); !st.is_ok()) return st;
  }
  // The sorting memory is released before the merge buffers are taken; for 10 runs those need 10 *
  // 128 KiB.
  free_run();
  std::string().swap(out_);
  for (auto& run : runs_) {
    run->buffer.resize(kMergeBuffer);
    run->key.resize(key_length_);
  }
  // Each run's first record, then the heap.
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    Run& run = *runs_[r];
    if (run.left == 0) continue;
    if (!read_entry(run)) return FileStatus::io_error();
    heap_.push_back(r);
  }
  // Built from the last entry up to the root, so each parent sinks into subtrees that are already
  // in order.
  for (std::size_t i = heap_.size(); i-- > 0;) heap_down(i);
  return FileStatus::ok();
}

// Returns false both at the end and on a read error; *status tells which. *record points into this
// object's memory, so the caller must be done with it before the next call.
bool SortedRuns::next(const char** record, std::uint64_t* write_number, FileStatus* status) {
  *status = FileStatus::ok();
  if (runs_.empty()) {
    while (emitted_ < order_.size()) {
      const std::uint32_t i = order_[emitted_++];
      const char* key = keys_.data() + std::size_t{i} * key_length_;
      if (have_last_ && std::memcmp(last_key_.data(), key, key_length_) == 0) {
        ++left_out_;
        continue;
      }
      std::memcpy(last_key_.data(), key, key_length_);
      have_last_ = true;
      *record = records_.data() + std::size_t{i} * record_length_;
      *write_number = numbers_[i];
      return true;
    }
    return false;
  }
  for (;;) {
    // The top run's record handed out last is replaced only now, so that
    // the caller's pointer stayed good until this call.
    if (advance_pending_) {
      advance_pending_ = false;
      Run& run = *runs_[heap_[0]];
      if (run.left == 0) {
        // The last entry takes the place of a used-up run and sinks. If it was the only one, the
        // heap is now empty, hence the check before heap_down.
        heap_[0] = heap_.back();
        heap_.pop_back();
      } else if (!read_entry(run)) {
        *status = FileStatus::io_error();
        return false;
      }
      if (!heap_.empty()) heap_down(0);
    }
    if (heap_.empty()) return false;
    Run& run = *runs_[heap_[0]];
    // Set before the key is checked, so that a repeated key skipped by `continue` is stepped over
    // on the next turn.
    advance_pending_ = true;
    // Repeats within a run went when it was spilled, so this one comes from a later run, and the
    // earlier write is already out.
    if (have_last_ && std::memcmp(last_key_.data(), run.key.data(), key_length_) == 0) {
      ++left_out_;
      continue;
    }
    std::memcpy(last_key_.data(), run.key.data(), key_length_);
    have_last_ = true;
    // Copied rather than cast, as an entry may begin at an address not aligned for a 64-bit
    // number.
    std::memcpy(write_number, run.entry, sizeof(std::uint64_t));
    *record = run.entry + sizeof(std::uint64_t);
    return true;
  }
}

// Needs run.left above 0, which both callers check; otherwise the decrement below would wrap
// around.
bool SortedRuns::read_entry(Run& run) {
  const std::size_t size = sizeof(std::uint64_t) + record_length_;
  if (run.end - run.at < size) {
    // Keep the unread tail at the front, fill up behind it.
    std::memmove(run.buffer.data(), run.buffer.data() + run.at, run.end - run.at);
    run.end -= run.at;
    run.at = 0;
    // The next run's bytes may follow directly in the file, so no more is asked for than this run
    // still has. With 108-byte entries, 5 left and a tail of 40 bytes, that is 540 - 40 = 500.
    const std::uint64_t wanted = std::min<std::uint64_t>(run.buffer.size() - run.end, run.left * size - run.end);
    std::size_t got = 0;
    if (platform::Errno err = spill_.read_at(run.next, {run.buffer.data() + run.end, wanted}, &got)) {
      (void)fail(err, "read");
      return false;
    }
    run.next += got;
    run.end += got;
    // A short read will do as long as one whole entry is there; run.next has moved by what came,
    // and a later call fetches the rest.
    if (run.end < size) {
      log_line("keyed file", spill_path_ + ": the sort file ended early");
      return false;
    }
  }
  run.entry = run.buffer.data() + run.at;
  run.at += size;
  --run.left;
  gather_key(layout_.keys[0], run.entry + sizeof(std::uint64_t), run.key.data());
  return true;
}

}  // namespace zq::detail
