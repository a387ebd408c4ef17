// Generators of table texts for the benchmarks: beneficiary lines (valid
// CPFs, Portuguese names with accents) and procedure lines (codes with their
// check digit, descriptions that repeat), all in Windows-1252 with CR LF.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zq::bench {

// The folder with first_names.csv, surnames.txt and tuss22.csv: `given` when
// not empty, else $ZQ_DATA_DIR, else the data folder beside the source tree.
std::string data_folder(const std::string& given);

// An 11-digit CPF whose two check digits are right (mod 11, weights 10..2
// and 11..2).
std::string make_cpf(std::mt19937_64& rng);
bool cpf_valid(std::string_view cpf);
// An 8-digit procedure code whose last digit is its check digit (mod 11
// over the first seven, weights 8..2; 10 and 11 give 0).
std::string make_procedure_code(std::mt19937_64& rng);

class NameSource {
 public:
  // Reads the name lists of `folder`; false (with `error`) when it cannot.
  bool load(const std::string& folder, std::string* error);
  // A full name in Windows-1252, e.g. "JOSÉ CARLOS DA SILVA ARAÚJO".
  std::string name(std::mt19937_64& rng) const;

 private:
  std::vector<std::string> first_;
  std::vector<std::uint64_t> cumulative_;  // weights of first_ by frequency
  std::vector<std::string> surnames_;
};

// Procedure descriptions in upper case, Windows-1252, from tuss22.csv.
bool load_terms(const std::string& folder, std::vector<std::string>* terms, std::string* error);

// Writes `lines` beneficiary lines (97 characters each) to `host_path`.
bool write_beneficiary_text(const std::string& host_path, std::size_t lines, std::uint64_t seed,
                            const NameSource& names);
// Writes `lines` procedure lines (58 characters) to `host_path`; every
// description is used about `lines / terms` times, so the description key
// has many duplicates.
bool write_procedure_text(const std::string& host_path, std::size_t lines, std::uint64_t seed,
                          const std::vector<std::string>& terms);

}  // namespace zq::bench
