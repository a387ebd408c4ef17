// The bulk build of a keyed file (KeyedFile::open_bulk): records gathered
// in sorted runs of bounded size (sorted_runs.h), merged at the end into a
// new database under the build name, which then replaces the file. Memory
// stays within the run size and SQLite's page cache whatever the number of
// records; the runs that do not fit are spilled to a sort file in the
// folder given (the download folder for a table import), else beside the
// file.
//
// Duplicates are found in the merge: the first record written of a prime
// key is stored, later ones are left out, and for a unique alternate key
// likewise the first written of each value; records with equal values of an
// alternate key with duplicates keep their write order.
#pragma once

#include <string>

#include "keyed_db.h"
#include "sorted_runs.h"
#include "zq/keyed_layout.h"

namespace zq::detail {

class KeyedBulkBuild {
 public:
  KeyedBulkBuild(KeyedDb& db, const KeyedLayout& layout, const std::string& spill_folder);
  ~KeyedBulkBuild();
  KeyedBulkBuild(const KeyedBulkBuild&) = delete;
  KeyedBulkBuild& operator=(const KeyedBulkBuild&) = delete;

  // Starts the build file.
  FileStatus open();
  FileStatus add(const char* record) { return runs_.add(record); }
  // Stores the records, builds the indexes and replaces the file; on a
  // failure the file is left as it was.
  FileStatus finish();
  // Drops the records, the sort file and the build file.
  void abandon();

 private:
  FileStatus store();

  KeyedDb& db_;
  const KeyedLayout& layout_;
  SortedRuns runs_;
};

}  // namespace zq::detail
