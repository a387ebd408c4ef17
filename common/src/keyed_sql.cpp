#include "keyed_schema.h"

namespace zq::detail {

std::string layout_text(const KeyedLayout& layout) {
  std::string out = std::to_string(layout.record_length) + ":";
  for (int k = 0; k < layout.key_count; ++k) {
    const KeyDef& key = layout.keys[k];
    if (k) out += ',';
    out += key_column(k) + '=';
    for (std::uint8_t s = 0; s < key.segment_count; ++s) {
      if (s) out += '+';
      const unsigned first = key.segments[s].offset + 1u;
      out += std::to_string(first) + '-' + std::to_string(first + key.segments[s].length - 1u);
    }
    if (k && key.duplicates) out += "/dup";
  }
  return out;
}

std::string schema_sql(const KeyedLayout& layout) {
  std::string sql =
      "CREATE TABLE meta(format INTEGER NOT NULL, record_length INTEGER NOT NULL,"
      " key_layout TEXT NOT NULL);"
      "CREATE TABLE records(k0 BLOB NOT NULL PRIMARY KEY, seq INTEGER NOT NULL,"
      " record BLOB NOT NULL";
  for (int k = 1; k < layout.key_count; ++k) sql += ", " + key_column(k) + " BLOB NOT NULL";
  sql += ") WITHOUT ROWID;";
  return sql;
}

std::string index_sql(const KeyedLayout& layout) {
  std::string sql;
  for (int k = 1; k < layout.key_count; ++k) {
    const std::string n = std::to_string(k);
    if (unique_key(layout, k))
      sql += "CREATE UNIQUE INDEX records_k" + n + " ON records(k" + n + ");";
    else
      sql += "CREATE INDEX records_k" + n + " ON records(k" + n + ", seq);";
  }
  return sql;
}

std::string meta_sql(const KeyedLayout& layout) {
  // Only numbers and the layout text, which is made of digits and "k=-+,:/".
  return "INSERT INTO meta VALUES(" + std::to_string(kKeyedFormat) + ", " +
         std::to_string(layout.record_length) + ", '" + layout_text(layout) + "')";
}

std::string insert_sql(const KeyedLayout& layout, int rows) {
  std::string sql = "INSERT INTO records(k0, seq, record";
  std::string row = "(?, ?, ?";
  for (int k = 1; k < layout.key_count; ++k) {
    sql += ", " + key_column(k);
    row += ", ?";
  }
  row += ')';
  sql += ") VALUES";
  for (int r = 0; r < rows; ++r) {
    if (r) sql += ',';
    sql += row;
  }
  return sql;
}

}  // namespace zq::detail
