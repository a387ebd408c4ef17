/*
 * Turns a KeyedLayout into the text that identifies it and into the SQLite statements that create,
 * fill, read and change its tables; it runs none of them. The meta table carries the format,
 * record length and layout text, while records holds each record with its key values in k0, k1 and
 * so on. The seq column orders records with equal keys, so indexes and reads both rely on it.
 * Column names and parameter order link the statements, which therefore have to change together.
 */
#include "keyed_sql.h"

namespace zq::detail {

std::string layout_text(const KeyedLayout& layout) {
  std::string out = std::to_string(layout.record_length) + ":";
  for (int k = 0; k < layout.key_count; ++k) {
    const KeyDef& key = layout.keys[k];
    if (k) out += ',';
    out += key_column(k) + '=';
    for (std::uint8_t s = 0; s < key.segment_count; ++s) {
      if (s) out += '+';
      // Offsets count from 0 but the text counts from 1 with the last byte included: offset 8 and
      // length 50 give "9-58".
      const unsigned first = key.segments[s].offset + 1u;
      out += std::to_string(first) + '-' + std::to_string(first + key.segments[s].length - 1u);
    }
    if (k && key.duplicates) out += "/dup";
  }
  return out;
}

namespace sql {

std::string schema(const KeyedLayout& layout) {
  std::string sql =
      "CREATE TABLE meta(format INTEGER NOT NULL, record_length INTEGER NOT NULL,"
      " key_layout TEXT NOT NULL);"
      "CREATE TABLE records(k0 BLOB NOT NULL PRIMARY KEY, seq INTEGER NOT NULL,"
      " record BLOB NOT NULL";
  for (int k = 1; k < layout.key_count; ++k) sql += ", " + key_column(k) + " BLOB NOT NULL";
  sql += ", " + std::string(kCheckColumn) + " INTEGER NOT NULL) WITHOUT ROWID;";
  return sql;
}

std::string indexes(const KeyedLayout& layout) {
  std::string sql;
  for (int k = 1; k < layout.key_count; ++k) {
    const std::string n = std::to_string(k);
    // Where duplicates are allowed, seq is part of the index, so equal keys come out in seq order
    // without a sort.
    if (unique_key(layout, k))
      sql += "CREATE UNIQUE INDEX records_k" + n + " ON records(k" + n + ");";
    else
      sql += "CREATE INDEX records_k" + n + " ON records(k" + n + ", seq);";
  }
  return sql;
}

std::string meta_row(const KeyedLayout& layout) {
  // Only numbers and the layout text, which is made of digits and "k=-+,:/".
  return "INSERT INTO meta VALUES(" + std::to_string(kKeyedFormat) + ", " +
         std::to_string(layout.record_length) + ", '" + layout_text(layout) + "')";
}

std::string insert(const KeyedLayout& layout, bool checked, int rows) {
  std::string sql = "INSERT INTO records(k0, seq, record";
  std::string row = "(?, ?, ?";
  for (int k = 1; k < layout.key_count; ++k) {
    sql += ", " + key_column(k);
    row += ", ?";
  }
  if (checked) {
    sql += ", " + std::string(kCheckColumn);
    row += ", ?";
  }
  row += ')';
  sql += ") VALUES";
  // Unnamed parameters are numbered straight through all rows. With three keys and the check
  // column a row takes six, so the second row begins at 7. `rows` must be at least 1 for a
  // complete statement.
  for (int r = 0; r < rows; ++r) {
    if (r) sql += ',';
    sql += row;
  }
  return sql;
}

// The second row serves only to show that the key value has a duplicate.
std::string read_equal(const KeyedLayout& layout, int key, bool checked) {
  return std::string("SELECT seq, record") + (checked ? ", " + std::string(kCheckColumn) : "") +
         " FROM records WHERE " + key_column(key) + " = ?1" +
         (unique_key(layout, key) ? "" : " ORDER BY seq LIMIT 2");
}

std::string read_from(const KeyedLayout& layout, int key, From from, bool checked) {
  const std::string k = key_column(key);
  const bool unique = unique_key(layout, key);
  std::string sql = "SELECT " + k + ", seq, record" + (checked ? ", " + std::string(kCheckColumn) : "") +
                    " FROM records WHERE ";
  // Reading on within duplicates needs the pair: after (20000005, 2) comes seq 3 of the same
  // value, which "k > ?1" would skip.
  if (from == From::at_or_after)
    sql += k + " >= ?1";
  else if (from == From::after_value || unique)
    sql += k + " > ?1";
  else
    sql += "(" + k + ", seq) > (?1, ?2)";
  return sql + (unique ? " ORDER BY " + k : " ORDER BY " + k + ", seq");
}

std::string count_equal(int key) {
  return "SELECT count(*) FROM (SELECT 1 FROM records WHERE " + key_column(key) + " = ?1 LIMIT 2)";
}

std::string rewrite(const KeyedLayout& layout, bool checked) {
  // The record keeps its sequence number: a rewrite is not a new write.
  std::string sql = "UPDATE records SET record = ?3";
  // Key k is parameter k + 3, as in a single-row insert; ?2, the place of seq, stays unused.
  for (int k = 1; k < layout.key_count; ++k)
    sql += ", " + key_column(k) + " = ?" + std::to_string(k + 3);
  if (checked) sql += ", " + std::string(kCheckColumn) + " = ?" + std::to_string(check_param(layout));
  return sql + " WHERE k0 = ?1";
}

std::string page_size(int bytes) { return "PRAGMA page_size=" + std::to_string(bytes); }
std::string cache_size(int kib) { return "PRAGMA cache_size=-" + std::to_string(kib); }

std::string keep_first_of_each(int key) {
  const std::string k = key_column(key);
  // Of two records with equal keys and seq 3 and 7, the one with 7 goes.
  return "DELETE FROM records WHERE seq NOT IN (SELECT min(seq) FROM records GROUP BY " + k + ")";
}

}  // namespace sql
}  // namespace zq::detail
