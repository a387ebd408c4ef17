// Where a report goes: standard output, a file, or (PDF) an HTML page in a
// temporary file that the PDF program prints into the file. A file is
// created only once the report has a first line, and removed again when
// the report fails half-way.
#pragma once

#include <ostream>
#include <string>

#include "command_line.h"
#include "file_stream.h"

namespace zq::report {

class Output {
 public:
  // `pdf_program`: the pdf_program setting (empty: "chromium" on PATH).
  Output(const Request& request, std::string pdf_program);
  ~Output();  // a file not finished is removed

  // False (reason in `error`, Portuguese) when the file cannot be created
  // or, for PDF, no PDF program is found.
  bool open(std::string& error);
  std::ostream& stream();
  // Closes the file; for PDF runs the PDF program. False with the reason
  // when the output could not be written whole.
  bool finish(std::string& error);

 private:
  void discard();

  Request request_;
  std::string pdf_program_;  // host path, found at open
  std::string host_;         // the file written (the HTML page for PDF)
  std::string pdf_host_;     // the PDF file (absolute host path)
  FileStream file_;
  bool file_open_ = false;
  bool to_stdout_ = false;
  bool finished_ = false;
};

}  // namespace zq::report
