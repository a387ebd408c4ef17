// The procedure grid as every interactive front-end reads it, apart from
// how it is drawn: a grid line split into its columns, the summary of an
// answer's verdicts, and the verdicts kept for lines that the terminal
// shows again without them (after "N" at the confirmation it refills the
// grid from the work file, in the request's form).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zq/screen/data_block.h"

namespace zq::screen::desk {

// The terminal fills a line as the code, two spaces and the description,
// and after the central's answer as the verdict ("AUTORIZADO" or the
// reason), a space, the code, a space and the description; a line of
// neither form is shown as it stands (`split` false).
struct GridRow {
  bool split = false;
  std::string code;         // 8 digits
  std::string description;  // Windows-1252, trailing spaces removed
  std::string verdict;      // Windows-1252; empty before the answer
  bool verdict_kept = false;  // the verdict comes from VerdictMemory, not the line
};
inline constexpr std::size_t kVerdictWidth = 20;
GridRow split_grid_line(std::string_view line, std::string_view code);

inline constexpr std::string_view kAuthorized = "AUTORIZADO";
inline bool is_refusal(const GridRow& row) { return !row.verdict.empty() && row.verdict != kAuthorized; }

// `utf8` cut or padded with spaces to `width` columns (one a character),
// for the desk's text views.
std::string text_column(std::string_view utf8, std::size_t width);

// How an answer came out: the counts and the first refused line (-1: none).
struct VerdictSummary {
  int authorized = 0;
  int refused = 0;
  int first_refused = -1;
  bool any() const { return authorized + refused > 0; }
};
VerdictSummary summarise(const std::vector<GridRow>& rows);
// "15 autorizados, 2 recusados", "1 autorizado, nenhum recusado" (UTF-8).
std::string summary_text(const VerdictSummary& summary);

// The verdicts of the last answer for the beneficiary on screen, so that a
// refused line stays marked when the grid comes back in the request's form.
class VerdictMemory {
 public:
  void forget() { verdicts_.clear(); }
  // A grid just shown: when it carries verdicts they replace the kept ones;
  // lines without one get the kept verdict of their code (verdict_kept).
  void take(std::vector<GridRow>& rows);

 private:
  std::map<std::string, std::string> verdicts_;  // code -> verdict
};

// The grid as a front-end keeps it between PUT-MATRIZ calls.
struct GridState {
  std::vector<std::string> lines;  // the filled grid_lines (Windows-1252)
  std::vector<std::string> codes;
  std::vector<GridRow> rows;       // the lines split, refused ones kept marked
  VerdictMemory verdicts;          // of the last answer for this beneficiary
  std::string summary;             // UTF-8: "15 autorizados, 2 recusados"
  int cursor = 0;                  // the highlighted line
};

// PUT-MATRIZ: takes the grid of the block. A line just added gets the
// highlight; an answer's verdicts are kept for the lines shown again in the
// request's form, summed up, and a fresh answer opens with the highlight
// on its first refusal. Returns true for a fresh answer.
bool take_grid(GridState& grid, const zq::screen::data_block& block);

}  // namespace zq::screen::desk
