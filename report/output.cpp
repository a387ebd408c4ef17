/*
 * Opens the place a report is written to, hands out its stream, and either completes the result or
 * removes it. Callers run open, write to stream, then call finish; an object destroyed before
 * finish succeeds deletes the file it was writing. For PDF the stream goes to an HTML page beside
 * the target, and finish runs an external program to print that page.
 */
#include "output.h"

#include <iostream>
#include <vector>

#include "zq/drive_path.h"
#include "zq/error_report.h"
#include "zq/platform.h"

namespace zq::report {
namespace {

// The time limit handed to run_and_wait for one PDF run.
constexpr int kPdfTimeoutSeconds = 120;

bool starts_with_pdf(const std::string& host) {
  platform::File f;
  if (f.open(host, platform::Access::read) != 0) return false;
  char head[5] = {};
  std::size_t got = 0;
  // A file shorter than five bytes fails on got, before the header is compared.
  return f.read_at(0, head, &got) == 0 && got == 5 && std::string_view(head, 5) == "%PDF-";
}

// The last non-empty line of a log file, for the system log.
std::string last_line(const std::string& host) {
  platform::File f;
  std::string text;
  if (f.open(host, platform::Access::read) != 0 || f.read_to_end(&text, 1 << 20) != 0) return "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const auto nl = text.rfind('\n');
  return nl == std::string::npos ? text : text.substr(nl + 1);
}

}  // namespace

Output::Output(const Request& request, std::string pdf_program)
    : request_(request), pdf_program_(std::move(pdf_program)) {}

Output::~Output() {
  if (!finished_) discard();
}

bool Output::open(std::string& error) {
  // Comes before the PDF branch, which needs a file name; the command line already refuses PDF
  // without one.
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
    // Made absolute because the path is passed to another program and is also the base of the
    // page's and the log's names: fat.pdf gives fat.pdf.zqrel.html.
    pdf_host_ = platform::absolute_path(request_.output);
    host_ = pdf_host_ + ".zqrel.html";
  } else {
    host_ = host_path(request_.output);
  }
  if (const platform::Errno err = file_.open(host_); err != 0) {
    error = "Não foi possível criar o arquivo " + host_ + " (" + platform::describe(err) + ").";
    // Forgets the name, so the destructor will not delete a file this object failed to open.
    host_.clear();
    return false;
  }
  file_open_ = true;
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
  // Cleared before the close, so that discard does not close the file a second time when the close
  // fails.
  file_open_ = false;
  if (const platform::Errno err = file_.close(); err != 0) {
    error = "Não foi possível escrever o arquivo " + host_ + " (" + platform::describe(err) + ").";
    discard();
    return false;
  }
  // For PDF the work is only half done here, so finished_ stays false until the program's result
  // is checked.
  if (request_.format != Format::pdf) {
    finished_ = true;
    return true;
  }
  // A profile folder of its own, so that the PDF program touches none of
  // the user's and leaves nothing behind.
  const std::string profile =
      platform::temp_folder() + "/zqrel-" + std::to_string(platform::process_id());
  (void)platform::remove_tree(profile);
  const std::string log = pdf_host_ + ".zqrel.log";
  std::vector<std::string> args = {"--headless", "--disable-gpu", "--no-first-run",
                                    "--no-default-browser-check", "--disable-extensions",
                                    "--user-data-dir=" + profile, "--no-pdf-header-footer",
                                    "--print-to-pdf=" + pdf_host_, platform::file_url(host_)};
  // Chromium refuses to run as root inside its sandbox.
  if (platform::is_administrator()) args.insert(args.begin(), "--no-sandbox");
  (void)platform::delete_file(pdf_host_);
  const int rc = platform::run_and_wait(pdf_program_, args, log, kPdfTimeoutSeconds);
  (void)platform::remove_tree(profile);
  (void)platform::delete_file(host_);
  // The page is gone by now, and an empty name leaves discard nothing to delete.
  host_.clear();
  // An exit status of 0 is not enough: the file must also start like a PDF. An earlier PDF of that
  // name is deleted before the run, so that it is not mistaken for the new one.
  const bool made = rc == 0 && starts_with_pdf(pdf_host_);
  if (!made) {
    // Read before the log is deleted below; its last line goes to the system log to explain the
    // failure.
    const std::string last = last_line(log);
    log_line("ZQREL", pdf_program_ + " gave " + std::to_string(rc) + " for " + pdf_host_ +
                          (last.empty() ? "" : ": " + last));
    (void)platform::delete_file(pdf_host_);
    error = "O programa de PDF (" + pdf_program_ + ") não gerou " + pdf_host_ +
            " (detalhes em ZQ.LOG).";
  }
  (void)platform::delete_file(log);
  finished_ = made;
  return made;
}

// Can run twice, after a failed finish and again in the destructor; the cleared flag and name make
// the second call do nothing.
void Output::discard() {
  if (to_stdout_) return;
  if (file_open_) (void)file_.close();
  file_open_ = false;
  if (!host_.empty()) (void)platform::delete_file(host_);
  host_.clear();
}

}  // namespace zq::report
