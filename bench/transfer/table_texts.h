// The four table texts for the transfer benchmarks, written with the
// shared generators of bench/common: beneficiaries with valid CPFs and
// names (plain generated names when the name lists are not there),
// procedures with check-digit codes, and links between them.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "text_gen.h"

namespace zq::bench {

struct TextSizes {
  std::size_t beneficiaries = 1'000'000;
  std::size_t procedures = 10'000;  // AMB.TXT, TUS.TXT and TXA.TXT each
};

inline std::string padded(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// Writes CAD.TXT, AMB.TXT, TUS.TXT and TXA.TXT into `folder` (host path,
// ending with "/"). False, with a line on stderr, when one cannot be written.
inline bool write_table_texts(const std::string& folder, const TextSizes& sizes,
                              const std::string& data_dir = "") {
  std::string error;
  NameSource names;
  const bool have_names = names.load(data_folder(data_dir), &error);
  std::vector<std::string> terms;
  if (!load_terms(data_folder(data_dir), &terms, &error) || terms.empty())
    for (int i = 0; i < 500; ++i) terms.push_back("PROCEDIMENTO DE TESTE NUMERO " + std::to_string(i));

  if (have_names) {
    if (!write_beneficiary_text(folder + "CAD.TXT", sizes.beneficiaries, 1, names)) return false;
  } else {
    std::FILE* f = std::fopen((folder + "CAD.TXT").c_str(), "wb");
    if (!f) return false;
    std::mt19937_64 rng(1);
    for (std::size_t i = 0; i < sizes.beneficiaries; ++i) {
      const std::string line = padded(make_cpf(rng) + "BENEFICIARIO " + std::to_string(i), 51) +
                               "00042" + padded("PLANO AMBULATORIAL", 40) + "1\r\n";
      std::fwrite(line.data(), 1, line.size(), f);
    }
    if (std::fclose(f) != 0) return false;
  }
  if (!write_procedure_text(folder + "AMB.TXT", sizes.procedures, 2, terms)) return false;
  if (!write_procedure_text(folder + "TUS.TXT", sizes.procedures, 3, terms)) return false;

  std::FILE* f = std::fopen((folder + "TXA.TXT").c_str(), "wb");
  if (!f) return false;
  std::mt19937_64 rng(4);
  for (std::size_t i = 0; i < sizes.procedures; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%05zu", i % 100000);
    const std::string line =
        std::string(number) + make_procedure_code(rng) + make_procedure_code(rng) + "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
  }
  return std::fclose(f) == 0;
}

}  // namespace zq::bench
