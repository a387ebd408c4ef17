#include "text_gen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "zq/field.h"
#include "zq/line_file.h"
#include "zq/records.h"
#include "zq/text_code.h"

#ifndef ZQ_SOURCE_DIR
#define ZQ_SOURCE_DIR "."
#endif

namespace zq::bench {
namespace {

bool is_folder(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

// Upper case of Windows-1252 letters, accented ones included.
std::string upper_cp1252(std::string s) {
  for (char& c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') c = static_cast<char>(b - 32);
    else if (b >= 0xE0 && b <= 0xFE && b != 0xF7) c = static_cast<char>(b - 32);
  }
  return s;
}

// The census list has no accents; these names are written with them.
constexpr std::pair<std::string_view, std::string_view> kAccented[] = {
    {"JOSE", "JOSÉ"},           {"JOAO", "JOÃO"},         {"ANTONIO", "ANTÔNIO"},
    {"ANDRE", "ANDRÉ"},         {"MARCIA", "MÁRCIA"},     {"FABIO", "FÁBIO"},
    {"PATRICIA", "PATRÍCIA"},   {"MARCIO", "MÁRCIO"},     {"SEBASTIAO", "SEBASTIÃO"},
    {"JESSICA", "JÉSSICA"},     {"LETICIA", "LETÍCIA"},   {"JULIA", "JÚLIA"},
    {"VITOR", "VÍTOR"},         {"SERGIO", "SÉRGIO"},     {"LUCIA", "LÚCIA"},
    {"CLAUDIA", "CLÁUDIA"},     {"ROGERIO", "ROGÉRIO"},   {"MONICA", "MÔNICA"},
    {"ANGELA", "ÂNGELA"},       {"SONIA", "SÔNIA"},       {"VANIA", "VÂNIA"},
    {"CONCEICAO", "CONCEIÇÃO"}, {"VITORIA", "VITÓRIA"},   {"CESAR", "CÉSAR"},
    {"FLAVIA", "FLÁVIA"},       {"LIVIA", "LÍVIA"},       {"MARLENE", "MARLENE"},
    {"ROSANGELA", "ROSÂNGELA"}, {"TANIA", "TÂNIA"},       {"OTAVIO", "OTÁVIO"},
};

constexpr std::string_view kPlans[] = {"PLANO ENFERMARIA", "PLANO APARTAMENTO",
                                       "PLANO EXECUTIVO", "PLANO BÁSICO", "PLANO FAMÍLIA"};
constexpr std::string_view kRoles[] = {"TITULAR", "DEPENDENTE", "CÔNJUGE", "AGREGADO"};
constexpr std::string_view kLinks[] = {"DA", "DE", "DOS", "DAS"};

int check_digit(const int* d, int n, int top_weight) {
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += d[i] * (top_weight - i);
  const int r = sum % 11;
  return r < 2 ? 0 : 11 - r;
}

}  // namespace

std::string data_folder(const std::string& given) {
  if (!given.empty()) return given;
  if (const char* env = std::getenv("ZQ_DATA_DIR"); env && *env) return env;
  for (const char* rel : {"/data", "/../shared/data"}) {
    const std::string p = std::string(ZQ_SOURCE_DIR) + rel;
    if (is_folder(p)) return p;
  }
  return std::string(ZQ_SOURCE_DIR) + "/data";
}

std::string make_cpf(std::mt19937_64& rng) {
  int d[11];
  std::uniform_int_distribution<int> digit(0, 9);
  for (int i = 0; i < 9; ++i) d[i] = digit(rng);
  d[9] = check_digit(d, 9, 10);
  d[10] = check_digit(d, 10, 11);
  std::string out(11, '0');
  for (int i = 0; i < 11; ++i) out[i] = static_cast<char>('0' + d[i]);
  return out;
}

bool cpf_valid(std::string_view cpf) {
  if (cpf.size() != 11 || !is_digits(cpf)) return false;
  int d[11];
  for (int i = 0; i < 11; ++i) d[i] = cpf[i] - '0';
  return d[9] == check_digit(d, 9, 10) && d[10] == check_digit(d, 10, 11);
}

std::string make_procedure_code(std::mt19937_64& rng) {
  int d[8];
  std::uniform_int_distribution<int> digit(0, 9);
  int sum = 0;
  for (int i = 0; i < 7; ++i) {
    d[i] = digit(rng);
    sum += d[i] * (8 - i);
  }
  const int r = 11 - sum % 11;
  d[7] = r >= 10 ? 0 : r;
  std::string out(8, '0');
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>('0' + d[i]);
  return out;
}

bool NameSource::load(const std::string& folder, std::string* error) {
  std::ifstream first(folder + "/first_names.csv");
  std::ifstream last(folder + "/surnames.txt");
  if (!first || !last) {
    *error = "cannot read first_names.csv and surnames.txt in " + folder;
    return false;
  }
  std::string line;
  std::getline(first, line);  // heading
  std::uint64_t total = 0;
  while (std::getline(first, line)) {
    const auto semi = line.find(';');
    if (semi == std::string::npos) continue;
    std::string name = line.substr(0, semi);
    for (const auto& [plain, accented] : kAccented)
      if (name == plain) name = std::string(accented);
    total += std::strtoull(line.c_str() + semi + 1, nullptr, 10);
    first_.push_back(to_cp1252(name));
    cumulative_.push_back(total);
  }
  while (std::getline(last, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) surnames_.push_back(to_cp1252(line));
  }
  if (first_.empty() || surnames_.empty() || total == 0) {
    *error = "empty name lists in " + folder;
    return false;
  }
  return true;
}

std::string NameSource::name(std::mt19937_64& rng) const {
  std::uniform_int_distribution<std::uint64_t> pick(0, cumulative_.back() - 1);
  auto first_name = [&] {
    const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), pick(rng));
    return first_[static_cast<std::size_t>(it - cumulative_.begin())];
  };
  auto surname = [&] { return surnames_[rng() % surnames_.size()]; };
  std::string n = first_name();
  auto add = [&n](std::string_view part) {
    n += ' ';
    n += part;
  };
  if (rng() % 10 < 3) add(first_name());
  if (rng() % 10 < 2) add(kLinks[rng() % std::size(kLinks)]);
  add(surname());
  if (rng() % 10 < 6) add(surname());
  return n;
}

bool load_terms(const std::string& folder, std::vector<std::string>* terms, std::string* error) {
  std::ifstream in(folder + "/tuss22.csv");
  if (!in) {
    *error = "cannot read tuss22.csv in " + folder;
    return false;
  }
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const auto semi = line.find(';');
    if (semi == std::string::npos) continue;
    std::string term = upper_cp1252(to_cp1252(line.substr(semi + 1)));
    if (!term.empty() && term.back() == '\r') term.pop_back();
    terms->push_back(term.substr(0, 50));
  }
  if (terms->empty()) {
    *error = "no terms in tuss22.csv";
    return false;
  }
  return true;
}

bool write_beneficiary_text(const std::string& host_path, std::size_t lines, std::uint64_t seed,
                            const NameSource& names) {
  std::mt19937_64 rng(seed);
  LineWriter out(host_path);
  if (!out.open().is_ok()) return false;
  beneficiary_record r;
  const std::string plans[] = {to_cp1252(kPlans[0]), to_cp1252(kPlans[1]), to_cp1252(kPlans[2]),
                               to_cp1252(kPlans[3]), to_cp1252(kPlans[4])};
  const std::string roles[] = {to_cp1252(kRoles[0]), to_cp1252(kRoles[1]), to_cp1252(kRoles[2]),
                               to_cp1252(kRoles[3])};
  bool ok = true;
  for (std::size_t i = 0; i < lines && ok; ++i) {
    put_text(span(r.cpf), make_cpf(rng));
    put_text(span(r.beneficiary_name), names.name(rng));
    put_digits(span(r.beneficiary_code), rng() % 100000);
    std::string text = plans[rng() % std::size(plans)];
    text += " - ";
    text += roles[rng() % std::size(roles)];
    put_text(span(r.beneficiary_text), text);
    put_digits(span(r.beneficiary_flag), rng() % 10);
    ok = out.write(std::string_view(reinterpret_cast<const char*>(&r), sizeof r)).is_ok();
  }
  return out.close().is_ok() && ok;
}

bool write_procedure_text(const std::string& host_path, std::size_t lines, std::uint64_t seed,
                          const std::vector<std::string>& terms) {
  std::mt19937_64 rng(seed);
  LineWriter out(host_path);
  if (!out.open().is_ok()) return false;
  // Fewer distinct descriptions than lines, so descriptions repeat.
  const std::size_t distinct = std::max<std::size_t>(1, std::min(terms.size(), lines / 3));
  amb_record r;
  bool ok = true;
  for (std::size_t i = 0; i < lines && ok; ++i) {
    put_text(span(r.amb_code), make_procedure_code(rng));
    put_text(span(r.amb_description), terms[rng() % distinct]);
    ok = out.write(std::string_view(reinterpret_cast<const char*>(&r), sizeof r)).is_ok();
  }
  return out.close().is_ok() && ok;
}

}  // namespace zq::bench
