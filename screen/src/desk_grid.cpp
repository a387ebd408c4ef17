/*
 * Turns the grid of a terminal block into the state a front-end draws. take_grid copies lines and
 * codes out of the block, has split_grid_line part them into columns, passes the rows through
 * VerdictMemory so that earlier verdicts come back, and derives summary and cursor from the
 * result. The order matters: a fresh answer is recognised before the memory fills in kept
 * verdicts, and the summary is made afterwards so that kept verdicts count too.
 */
#include "desk_grid.h"

#include <algorithm>
#include <cstdint>

#include "zq/field.h"

namespace zq::screen::desk {

GridRow split_grid_line(std::string_view line, std::string_view code) {
  GridRow row;
  if (code.size() != 8 || line.size() < 10) return row;
  auto text = [](std::string_view t) { return std::string(zq::trim_right(t)); };
  if (line.substr(0, 8) == code && line.substr(8, 2) == "  ") {
    row.split = true;
    row.code = std::string(code);
    row.description = text(line.substr(10));
    return row;
  }
  // The verdict is at most 20 characters and has no two spaces in a row.
  const std::string marked = " " + std::string(code) + " ";
  const std::size_t at = line.find(marked);
  // In "AUTORIZADO 00040301 HEMOGRAMA" the match is at 10, so the verdict is bytes 0-9 and the
  // description starts at 20. A match at 0 would leave the verdict empty, and one past 20 lies
  // beyond the widest verdict.
  if (at == 0 || at == std::string_view::npos || at > kVerdictWidth) return row;
  row.split = true;
  row.code = std::string(code);
  row.verdict = text(line.substr(0, at));
  row.description = text(line.substr(at + marked.size()));
  return row;
}

std::string text_column(std::string_view utf8, std::size_t width) {
  std::string out;
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size() && n < width;) {
    // UTF-8 continuation bytes are 10xxxxxx, so the two bytes of "ç" are copied together and count
    // as one column.
    std::size_t next = i + 1;
    while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) ++next;
    out.append(utf8.substr(i, next - i));
    ++n;
    i = next;
  }
  return out + std::string(width - n, ' ');
}

VerdictSummary summarise(const std::vector<GridRow>& rows) {
  VerdictSummary s;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].verdict.empty()) continue;
    if (!is_refusal(rows[i])) {
      ++s.authorized;
    } else {
      if (s.first_refused < 0) s.first_refused = static_cast<int>(i);
      ++s.refused;
    }
  }
  return s;
}

std::string summary_text(const VerdictSummary& s) {
  auto count = [](int n, const char* one, const char* many) {
    if (n == 0) return std::string("nenhum ") + one;
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  return count(s.authorized, "autorizado", "autorizados") + ", " + count(s.refused, "recusado", "recusados");
}

void VerdictMemory::take(std::vector<GridRow>& rows) {
  bool answered = false;
  // One verdict is enough to make the whole grid an answer: the map is then rebuilt from it, and
  // rows without a verdict stay blank.
  for (const GridRow& r : rows) answered = answered || !r.verdict.empty();
  if (answered) {
    verdicts_.clear();
    for (const GridRow& r : rows)
      if (r.split && !r.verdict.empty()) verdicts_[r.code] = r.verdict;
    return;
  }
  for (GridRow& r : rows) {
    if (!r.split) continue;
    const auto it = verdicts_.find(r.code);
    if (it == verdicts_.end()) continue;
    r.verdict = it->second;
    r.verdict_kept = true;
  }
}

bool take_grid(GridState& grid, const zq::screen::data_block& block) {
  // The cap keeps the index inside block.grid whatever number the count field holds.
  const auto count = std::min<std::uint64_t>(zq::digits_value(zq::view(block.grid_count)),
                                             static_cast<std::uint64_t>(zq::screen::kListEntries));
  const std::vector<std::string> before = std::move(grid.codes);
  grid.lines.clear();
  grid.codes.clear();
  for (std::uint64_t i = 0; i < count; ++i) {
    grid.lines.emplace_back(zq::view(block.grid[i].grid_line));
    grid.codes.emplace_back(zq::view(block.grid[i].grid_code));
  }
  // A line just added (the grid is kept in code order): the highlight
  // goes to it, so that the person sees where it went.
  if (grid.codes.size() == before.size() + 1) {
    // The first code absent from the previous grid is the new line; if the added code was already
    // there, the cursor stays where it was.
    for (std::size_t i = 0; i < grid.codes.size(); ++i) {
      if (std::find(before.begin(), before.end(), grid.codes[i]) == before.end()) {
        grid.cursor = static_cast<int>(i);
        break;
      }
    }
  }
  // The verdicts: an answer's are kept, so that the lines shown again in
  // the request's form (after "N") stay marked; a fresh answer opens with
  // the cursor on its first refusal.
  grid.rows.clear();
  bool fresh_answer = false;
  for (std::size_t i = 0; i < grid.lines.size(); ++i) {
    grid.rows.push_back(split_grid_line(grid.lines[i], grid.codes[i]));
    // Must be read before verdicts.take, which would make a refilled grid look like an answer.
    fresh_answer = fresh_answer || !grid.rows.back().verdict.empty();
  }
  grid.verdicts.take(grid.rows);
  const VerdictSummary summary = summarise(grid.rows);
  grid.summary = summary.any() ? summary_text(summary) : "";
  if (fresh_answer) grid.cursor = std::max(0, summary.first_refused);
  grid.cursor = std::clamp(grid.cursor, 0, std::max(0, static_cast<int>(grid.lines.size()) - 1));
  return fresh_answer;
}

}  // namespace zq::screen::desk
