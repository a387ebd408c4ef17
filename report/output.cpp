#include "output.h"

#include <filesystem>
#include <iostream>
#include <vector>

#include "zq/drive_path.h"
#include "zq/error_report.h"
#include "zq/platform.h"

namespace zq::report {
namespace {

constexpr int kPdfTimeoutSeconds = 120;

std::string absolute(const std::string& host) {
  std::error_code ec;
  const auto p = std::filesystem::absolute(host, ec);
  return ec ? host : p.string();
}

bool starts_with_pdf(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  char head[5] = {};
  in.read(head, 5);
  return in.gcount() == 5 && std::string_view(head, 5) == "%PDF-";
}

}  // namespace

Output::Output(const Request& request, std::string pdf_program)
    : request_(request), pdf_program_(std::move(pdf_program)) {}

Output::~Output() {
  if (!finished_) discard();
}

bool Output::open(std::string& error) {
  if (request_.output.empty()) {
    to_stdout_ = true;
    return true;
  }
  if (request_.format == Format::pdf) {
    pdf_program_ = pdf_program_.empty() ? platform::find_program("chromium") : host_path(pdf_program_);
    if (pdf_program_.empty()) {
      error = "Programa para gerar PDF não encontrado: instale o chromium (apt-get install chromium) "
              "ou indique-o em pdf_program na seção [paths] de ZQ.INI.";
      return false;
    }
    pdf_host_ = absolute(host_path(request_.output));
    host_ = pdf_host_ + ".zqrel.html";
  } else {
    host_ = host_path(request_.output);
  }
  file_.open(host_, std::ios::binary | std::ios::trunc);
  if (!file_) {
    error = "Não foi possível criar o arquivo " + host_ + ".";
    host_.clear();
    return false;
  }
  return true;
}

std::ostream& Output::stream() { return to_stdout_ ? std::cout : file_; }

bool Output::finish(std::string& error) {
  if (to_stdout_) {
    std::cout.flush();
    finished_ = true;
    if (!std::cout) error = "Não foi possível escrever o relatório na saída padrão.";
    return static_cast<bool>(std::cout);
  }
  file_.close();
  if (!file_) {
    error = "Não foi possível escrever o arquivo " + host_ + " (disco cheio?).";
    discard();
    return false;
  }
  if (request_.format != Format::pdf) {
    finished_ = true;
    return true;
  }
  // A profile folder of its own, so that the PDF program touches none of
  // the user's and leaves nothing behind.
  std::error_code ec;
  const std::filesystem::path profile = std::filesystem::temp_directory_path(ec) /
                                        ("zqrel-" + std::to_string(platform::process_id()));
  std::filesystem::remove_all(profile, ec);
  const std::string log = pdf_host_ + ".zqrel.log";
  std::vector<std::string> args = {"--headless", "--disable-gpu", "--no-first-run",
                                    "--no-default-browser-check", "--disable-extensions",
                                    "--user-data-dir=" + profile.string(), "--no-pdf-header-footer",
                                    "--print-to-pdf=" + pdf_host_, "file://" + host_};
  // Chromium refuses to run as root inside its sandbox.
  if (platform::is_administrator()) args.insert(args.begin(), "--no-sandbox");
  std::filesystem::remove(pdf_host_, ec);
  const int rc = platform::run_and_wait(pdf_program_, args, log, kPdfTimeoutSeconds);
  std::filesystem::remove_all(profile, ec);
  std::filesystem::remove(host_, ec);
  host_.clear();
  if (rc != 0 || !starts_with_pdf(pdf_host_)) {
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
      if (!line.empty()) last = line;
    log_line("ZQREL", pdf_program_ + " gave " + std::to_string(rc) + " for " + pdf_host_ +
                          (last.empty() ? "" : ": " + last));
    std::filesystem::remove(log, ec);
    std::filesystem::remove(pdf_host_, ec);
    error = "O programa de PDF (" + pdf_program_ + ") não gerou " + pdf_host_ +
            " (detalhes em ZQ.LOG).";
    return false;
  }
  std::filesystem::remove(log, ec);
  finished_ = true;
  return true;
}

void Output::discard() {
  if (to_stdout_) return;
  if (file_.is_open()) file_.close();
  std::error_code ec;
  if (!host_.empty()) std::filesystem::remove(host_, ec);
  host_.clear();
}

}  // namespace zq::report
