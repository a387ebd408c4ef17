#include "zq/hon_reader.h"

#include <cstring>
#include <span>

#include "keyed_sql.h"
#include "zq/error_report.h"
#include "zq/field.h"
#include "zq/keyed_layout.h"

namespace zq {
namespace {

// Records fetched while the file is open: about 150 KB. The file's open
// costs about as much as reading a few records, so batches this large make
// the reopening a small part of a long read.
constexpr std::size_t kBatch = 1024;

constexpr int kKeyBeneficiaryDate = 5;
constexpr int kKeyProcedure = 4;
constexpr int kKeyProviderDate = 6;
constexpr int kKeyPrime = 0;

std::span<char> bytes(confirmed_procedure& r) { return {reinterpret_cast<char*>(&r), sizeof r}; }
std::span<const char> bytes(const confirmed_procedure& r) {
  return {reinterpret_cast<const char*>(&r), sizeof r};
}

std::string key_value(int key, const confirmed_procedure& r) {
  const KeyDef& def = layouts::confirmed.keys[key];
  std::string out(def.length(), '\0');
  detail::gather_key(def, reinterpret_cast<const char*>(&r), out.data());
  return out;
}

// A record area whose key `key` holds `value` (the rest zero bytes, which
// sort before every character a field holds).
confirmed_procedure area_with_key(int key, std::string_view value) {
  confirmed_procedure r;
  std::memset(&r, 0, sizeof r);
  const KeyDef& def = layouts::confirmed.keys[key];
  auto* base = reinterpret_cast<char*>(&r);
  for (std::uint8_t s = 0; s < def.segment_count && !value.empty(); ++s) {
    const std::size_t n = std::min<std::size_t>(def.segments[s].length, value.size());
    std::memcpy(base + def.segments[s].offset, value.data(), n);
    value.remove_prefix(n);
  }
  return r;
}

// `text` cut or padded with spaces to `width`.
std::string fixed(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace

HonReader::HonReader(std::string path) : file_(std::move(path), layouts::confirmed) {}

FileStatus HonReader::open() {
  const FileStatus st = file_.open_read_only();
  if (st.is_ok()) (void)file_.close();
  return st;
}

void HonReader::select(int key, std::string low, std::string high, bool all_providers) {
  key_ = key;
  low_ = std::move(low);
  high_ = std::move(high);
  all_providers_ = all_providers;
  batch_.clear();
  at_ = 0;
  selected_ = true;
  started_ = false;
  exhausted_ = false;
}

void HonReader::select_provider(std::string_view provider, std::string_view from,
                                std::string_view to) {
  const std::string p = fixed(provider, 4);
  select(kKeyProviderDate, p + fixed(from, 8), p + fixed(to, 8), false);
}

void HonReader::select_all_providers(std::string_view from, std::string_view to) {
  from_ = fixed(from, 8);
  to_ = fixed(to, 8);
  // From the start of key 6; admit() skips each provider's dates outside.
  select(kKeyProviderDate, std::string(), std::string(12, '\xff'), true);
}

void HonReader::select_beneficiary(std::string_view beneficiary_code, std::string_view from,
                                   std::string_view to) {
  const std::string b = fixed(beneficiary_code, 5);
  select(kKeyBeneficiaryDate, b + fixed(from, 8), b + fixed(to, 8), false);
}

void HonReader::select_procedure(std::string_view procedure_code) {
  const std::string p = fixed(procedure_code, 8);
  select(kKeyProcedure, p, p, false);
}

FileStatus HonReader::next(confirmed_procedure& out) {
  if (!selected_) return FileStatus::end_of_file();
  if (at_ == batch_.size()) {
    if (exhausted_) return FileStatus::end_of_file();
    if (FileStatus st = fill_batch(); !st.is_ok()) return st;
    if (batch_.empty()) return FileStatus::end_of_file();
  }
  out = batch_[at_++];
  return FileStatus::ok();
}

FileStatus HonReader::admit(const confirmed_procedure& rec, bool& take, bool& done) {
  take = false;
  done = false;
  const std::string key = key_value(key_, rec);
  if (!all_providers_) {
    // Past the end when the key's first high_.size() bytes sort after high_.
    if (key.compare(0, high_.size(), high_) > 0)
      done = true;
    else
      take = true;
    return FileStatus::ok();
  }
  const std::string provider(view(rec.provider_code));
  const std::string_view date = view(rec.run_date);
  if (date >= from_ && date <= to_) {
    take = true;
    return FileStatus::ok();
  }
  // Before the period: this provider's first record in it; after: the next
  // provider's first record.
  FileStatus st = date < from_
                      ? file_.start(key_, Position::greater_or_equal, bytes(area_with_key(key_, provider + from_)))
                      : file_.start(key_, Position::greater,
                                    bytes(area_with_key(key_, provider + std::string(8, '\xff'))));
  if (st == FileStatus::not_found()) {
    done = true;
    return FileStatus::ok();
  }
  return st;
}

// Puts the file back at the record after last_, by finding last_ among the
// records of its key value (they keep the order recorded, and HON.DTA only
// grows).
FileStatus HonReader::resume() {
  FileStatus st = file_.start(key_, Position::greater_or_equal, bytes(last_));
  if (!st.is_ok()) return st;
  const std::string key = key_value(key_, last_);
  const std::string prime = key_value(kKeyPrime, last_);
  confirmed_procedure rec;
  for (;;) {
    st = file_.read_next(bytes(rec));
    if (!st.is_ok()) return st;
    if (key_value(key_, rec) != key) break;
    if (key_value(kKeyPrime, rec) == prime) return FileStatus::ok();
  }
  // last_ is gone from the file (it was rewritten behind the reader's
  // back): go on after its key value.
  log_line("HON.DTA", path() + ": a record read before is gone; reading on after its key");
  return file_.start(key_, Position::greater, bytes(last_));
}

FileStatus HonReader::fill_batch() {
  batch_.clear();
  at_ = 0;
  FileStatus st = file_.open_read_only();
  if (!st.is_ok()) return st;
  st = started_ ? resume() : file_.start(key_, Position::greater_or_equal, bytes(area_with_key(key_, low_)));
  started_ = true;
  confirmed_procedure rec;
  while (st.is_ok() && batch_.size() < kBatch) {
    st = file_.read_next(bytes(rec));
    if (!st.is_ok()) break;
    bool take = false, done = false;
    st = admit(rec, take, done);
    if (!st.is_ok()) break;
    if (done) {
      exhausted_ = true;
      break;
    }
    if (take) {
      batch_.push_back(rec);
      last_ = rec;
    }
  }
  (void)file_.close();
  if (st.is_end() || st == FileStatus::not_found()) {
    exhausted_ = true;
    return FileStatus::ok();
  }
  if (!st.is_ok()) {
    exhausted_ = true;
    batch_.clear();
    return st;
  }
  return FileStatus::ok();
}

}  // namespace zq
