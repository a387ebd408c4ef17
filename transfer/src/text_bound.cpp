#include "text_bound.h"

#include <string>

#include "script.h"
#include "zq/error_report.h"
#include "zq/folder_join.h"
#include "zq/platform.h"

namespace zq::transfer {
namespace {

// SQLite's cost of one row beside its bytes (row header, cell pointers,
// page fill), measured as at most about 40 bytes a row with bench/common's
// tables; a little more is taken.
constexpr std::uint64_t kRowOverhead = 48;
// Room for the file's own pages (schema, layout record, a partly filled
// last page of each tree).
constexpr std::uint64_t kFileOverhead = 64u << 10;

std::string limit_name(const ReferenceTable& table) {
  std::string key(table.text_name.substr(0, 3));
  for (char& c : key) c = static_cast<char>(c - 'A' + 'a');
  return key + "_text_limit";
}

}  // namespace

std::uint64_t text_limit(const TextLimits& limits, const ReferenceTable& table) {
  if (table.text_name == "CAD.TXT") return limits.cad_text_limit;
  if (table.text_name == "AMB.TXT") return limits.amb_text_limit;
  if (table.text_name == "TUS.TXT") return limits.tus_text_limit;
  return limits.txa_text_limit;
}

std::uint64_t built_size_estimate(const ReferenceTable& table, std::uint64_t text_bytes) {
  const KeyedLayout& layout = *table.layout;
  std::uint64_t keys = 0;
  for (std::size_t k = 0; k < layout.key_count; ++k) keys += layout.keys[k].length();
  const std::uint64_t lines = text_bytes / (layout.record_length + 2u) + 1;
  // Every key is held twice: as a column of the row and in its index.
  return lines * (layout.record_length + 2 * keys + kRowOverhead) + kFileOverhead;
}

bool text_within_bounds(const Settings& settings, const ReferenceTable& table) {
  const PathSettings& paths = settings.paths;
  const std::string name(table.text_name);
  const std::string text_path = in_folder(paths.download_folder, name);
  if (!platform::file_exists(text_path)) return true;  // nothing to import

  std::string why;
  platform::FileInfo text;
  if (platform::is_link(text_path)) {
    why = "it is a symbolic link";
  } else if (platform::file_info(text_path, &text) != 0 ||
             text.kind != platform::FileKind::regular) {
    why = "it is not a regular file";
  } else {
    const std::uint64_t limit = text_limit(settings.limits, table);
    std::uint64_t free = 0;
    const std::uint64_t needed = built_size_estimate(table, text.size);
    if (text.size > limit) {
      why = "it holds " + std::to_string(text.size) + " bytes, more than the limit of " +
            std::to_string(limit) + " (setting [limits] " + limit_name(table) + ")";
    } else if (platform::free_space(paths.tables_folder, &free) != 0) {
      why = "the free space of " + paths.tables_folder + " cannot be found out";
    } else if (needed > free) {
      why = std::string(table.keyed_name) + " would take about " + std::to_string(needed) +
            " bytes once built, and " + paths.tables_folder + " has " + std::to_string(free) +
            " bytes free";
    }
  }
  if (why.empty()) return true;
  (void)platform::delete_file(text_path);
  log_line(kLogSource, name + " refused and deleted: " + why + "; " +
                           std::string(table.keyed_name) +
                           " is kept as it was and its stamp is not recorded");
  return false;
}

}  // namespace zq::transfer
