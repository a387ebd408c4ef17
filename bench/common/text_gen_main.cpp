// Writes a generated table text:
//   zq_text_gen beneficiaries N OUT [--seed S] [--data DIR]
//   zq_text_gen procedures N OUT [--seed S] [--data DIR]
#include <cstdio>
#include <string>
#include <vector>

#include "text_gen.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s beneficiaries|procedures N OUT [--seed S] [--data DIR]\n",
                 argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  const std::size_t n = std::stoull(argv[2]);
  const std::string out = argv[3];
  std::uint64_t seed = 1;
  std::string data;
  for (int i = 4; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--seed") seed = std::stoull(argv[i + 1]);
    else if (a == "--data") data = argv[i + 1];
  }
  data = zq::bench::data_folder(data);
  std::string error;
  bool ok = false;
  if (kind == "beneficiaries") {
    zq::bench::NameSource names;
    ok = names.load(data, &error) && zq::bench::write_beneficiary_text(out, n, seed, names);
  } else if (kind == "procedures") {
    std::vector<std::string> terms;
    ok = zq::bench::load_terms(data, &terms, &error) &&
         zq::bench::write_procedure_text(out, n, seed, terms);
  } else {
    error = "unknown kind " + kind;
  }
  if (!ok) std::fprintf(stderr, "%s\n", error.empty() ? "cannot write the text" : error.c_str());
  return ok ? 0 : 1;
}
