// Drives the screen runtime as the terminal and the transfer library do,
// one step per argument, and prints what each step returned:
//   N:SET  start SET as the only set (the terminal's data block)
//   S:SET  start SET over the current one (the library's block)
//   C:NAME run procedure NAME in the set on top
//   F:FIELD=VALUE  put VALUE into a data-block field (left-aligned)
//   P:FIELD        print FIELD=<value>
//   G:N / R:N      fill N grid / result entries with sample lines (and the count)
//   K:SIGNAL       raise the signal (a crash in the middle of a screen)
// Output: one line per N/S/C step, "<step> <screen_error_code>".
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "block_fields.h"
#include "zq/field.h"
#include "zq/screen/data_block.h"
#include "zq/screen/library_block.h"
#include "zq/screen/runtime.h"
#include "zq/screen/screen_request.h"
#include "zq/text_code.h"

int main(int argc, char** argv) {
  using namespace zq::screen;
  static data_block block;
  initialise(block);
  // The library's block as the library passes it: screen_data and a blank
  // progress line.
  static library_block library_area;
  std::memset(&library_area, ' ', sizeof library_area);
  char* const library_data = reinterpret_cast<char*>(&library_area);
  screen_request terminal_request;
  screen_request library_request;
  clear_request(terminal_request, 4, 2);
  clear_request(library_request, 7, 2);
  int library_depth = 0;  // sets started with "S" and not yet ended
  for (int i = 1; i < argc; ++i) {
    const std::string_view step(argv[i]);
    if (step.size() < 2 || step[1] != ':') {
      std::fprintf(stderr, "bad step %s\n", argv[i]);
      return 2;
    }
    const std::string_view arg = step.substr(2);
    const bool library = step[0] == 'S' || (step[0] == 'C' && library_depth > 0);
    screen_request& request = library ? library_request : terminal_request;
    char* data = library ? library_data : reinterpret_cast<char*>(&block);
    switch (step[0]) {
      case 'N':
      case 'S':
        request.control_code[0] = step[0];
        set_set_name(request, arg);
        call(request, data);
        if (step[0] == 'S' && error_code(request) == 0) ++library_depth;
        break;
      case 'C':
        request.control_code[0] = 'C';
        set_procedure(request, arg);
        call(request, data);
        if (library && arg == "TERMINA" && error_code(request) == 0) --library_depth;
        break;
      case 'F': {
        const auto eq = arg.find('=');
        const BlockField* field = find_block_field(arg.substr(0, eq));
        if (!field || eq == std::string_view::npos) return 2;
        zq::put_text(std::span<char>(reinterpret_cast<char*>(&block) + field->offset, field->width),
                     zq::to_cp1252(arg.substr(eq + 1)));
        continue;
      }
      case 'G':
      case 'R': {
        const int n = std::atoi(std::string(arg).c_str());
        for (int e = 0; e < n && e < kListEntries; ++e) {
          char code[9];
          std::snprintf(code, sizeof code, "%08d", 10101000 + e);
          const std::string text = std::string(code) + "  PROCEDIMENTO DE TESTE N\xDAMERO " + std::to_string(e + 1);
          if (step[0] == 'G') {
            zq::put_text(zq::span(block.grid[e].grid_code), code);
            zq::put_text(zq::span(block.grid[e].grid_line), text);
          } else {
            zq::put_text(zq::span(block.result_list[e].result_code), code);
            zq::put_text(zq::span(block.result_list[e].result_line), text);
          }
        }
        zq::put_digits(step[0] == 'G' ? zq::span(block.grid_count) : zq::span(block.result_count),
                       static_cast<unsigned>(n));
        continue;
      }
      case 'K':
        std::raise(std::atoi(std::string(arg).c_str()));
        continue;
      case 'P': {
        const BlockField* field = find_block_field(arg);
        if (!field) return 2;
        std::printf("%s=%.*s\n", field->name.data(), static_cast<int>(field->width),
                    reinterpret_cast<const char*>(&block) + field->offset);
        continue;
      }
      default: return 2;
    }
    std::printf("%s %u\n", argv[i], static_cast<unsigned>(error_code(request)));
  }
  return 0;
}
