/*
 * Builds the JSON object for one procedure run and appends such objects to a file, one to a line.
 * transcript_entry picks the block layout from the set's table, then adds the fields that belong
 * to the procedure through add_fields and add_lines, which convert Windows-1252 text to UTF-8.
 * Transcript knows nothing of blocks: it only writes the finished object.
 */
#include "transcript.h"

#include <array>
#include <initializer_list>
#include <string_view>

#include "block_fields.h"
#include "zq/field.h"
#include "zq/screen/data_block.h"
#include "zq/screen/library_block.h"
#include "zq/text_code.h"

namespace zq::screen {
namespace {

std::string text_of(std::string_view cp1252) {
  return zq::to_utf8(zq::trim_right(cp1252));
}

void add_fields(nlohmann::ordered_json& entry, const char* data,
                std::initializer_list<std::string_view> names) {
  for (const auto name : names) {
    // A name that find_block_field does not know is left out without an error, so a misspelt name
    // shows up only as a missing key.
    const BlockField* field = find_block_field(name);
    if (field) entry[std::string(name)] = text_of(field_text(data, *field));
  }
}

// Entries shown: as many as the count says, never more than the list has.
int filled(const char (&count)[3]) {
  // Three characters can say up to 999, more than the list holds. The cap is applied before the
  // cast, so the loop in add_lines stays inside the array.
  const auto n = zq::digits_value(zq::view(count));
  return n > static_cast<std::uint64_t>(kListEntries) ? kListEntries : static_cast<int>(n);
}

// A list's filled entries' lines, under `key`.
template <typename Entry, std::size_t N>
void add_lines(nlohmann::ordered_json& entry, const char* key, const Entry (&list)[kListEntries],
               const char (&count)[3], char (Entry::*line)[N]) {
  // Made as an array from the start, so a count of zero gives [] and not null.
  auto lines = nlohmann::ordered_json::array();
  for (int i = 0; i < filled(count); ++i) lines.push_back(text_of(zq::view(list[i].*line)));
  entry[key] = std::move(lines);
}

}  // namespace

nlohmann::ordered_json transcript_entry(const SetDefinition& set, Procedure procedure,
                                        const char* data) {
  // The ordered type keeps keys in the order they are added, so the order of the calls below is
  // the order in the file.
  nlohmann::ordered_json entry;
  entry["set"] = set.base_name;
  entry["procedure"] = std::string(name_of(procedure));
  // The table decides what data is taken to point to: a library_block here, a data_block further
  // down. A set with the wrong table would have its bytes read under the wrong layout.
  if (set.table != ProcedureTable::terminal) {
    // The library's wait shows its progress line when it has one.
    const auto& library = *reinterpret_cast<const library_block*>(data);
    const std::string_view progress = zq::trim_right(zq::view(library.progress_text));
    if (procedure == Procedure::conta_tempo && !progress.empty())
      entry["progress_text"] = zq::to_utf8(progress);
    return entry;
  }
  const auto& block = *reinterpret_cast<const data_block*>(data);
  switch (procedure) {
    case Procedure::ini_tela: add_fields(entry, data, {"install_provider_codes", "event_code"}); break;
    case Procedure::mensagem: add_fields(entry, data, {"message_text", "event_code"}); break;
    case Procedure::get_medico: add_fields(entry, data, {"provider_code", "event_code"}); break;
    case Procedure::get_cpf: add_fields(entry, data, {"entered_cpf", "event_code"}); break;
    case Procedure::put_nomes:
      add_fields(entry, data, {"shown_beneficiary_name", "shown_beneficiary_text"});
      break;
    case Procedure::put_aviso: add_fields(entry, data, {"notice_text"}); break;
    case Procedure::put_matriz:
      add_fields(entry, data, {"grid_count"});
      add_lines(entry, "grid", block.grid, block.grid_count, &grid_entry::grid_line);
      break;
    case Procedure::get_tipo:
      add_fields(entry, data, {"event_code", "selected_grid_code", "search_type", "search_text"});
      break;
    case Procedure::get_vetor:
      add_fields(entry, data, {"result_count"});
      add_lines(entry, "result_list", block.result_list, block.result_count,
                &result_entry::result_line);
      // A separate call, so that the choice made comes after the list it was made from.
      add_fields(entry, data, {"selected_result_code", "event_code"});
      break;
    case Procedure::rot_exc:
    case Procedure::rot_inc:
      add_fields(entry, data, {"focus_code", "focus_description", "event_code"});
      break;
    case Procedure::rot_confirma:
    case Procedure::erro_conexao: add_fields(entry, data, {"event_code"}); break;
    default: break;  // shows no field
  }
  return entry;
}

Transcript::Transcript(const std::string& host_path) : path_(host_path) {
  // Binary mode keeps the line end a single "\n" on Windows too, and app adds to earlier runs
  // instead of replacing them.
  if (!path_.empty()) out_.open(path_, std::ios::binary | std::ios::app);
}

void Transcript::write(const nlohmann::ordered_json& entry) {
  // Covers both an empty path and a failed open; ok() tells the two apart, being true for the
  // empty path.
  if (!out_.is_open()) return;
  // Invalid bytes cannot come from to_utf8, but replace rather than throw.
  out_ << entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  // Hands the line over at once, so that it can be read while the program is still running.
  out_.flush();
}

}  // namespace zq::screen
