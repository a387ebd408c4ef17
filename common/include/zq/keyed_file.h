// Keyed (indexed) files: fixed-length records with a unique prime key and
// alternate keys, stored in an SQLite database (schema in docs/keyed-files.md).
//
// Every operation returns its two-character FileStatus; none throws. The
// record area passed to read, start, write, rewrite and remove is exactly
// record_length bytes; reads fill it, and key operations take the key value
// from the key's segments in it, as an indexed-file program does.
//
// Statuses: "00" ok; "02" ok, and another record has the same value of an
// alternate key (write, rewrite, or read when the next record in that key's
// order has an equal key); "10" end of file; "22" duplicate prime key (the
// file is unchanged); "23" no such record; "30" I/O error (also a record
// area of another length, or a key number outside the layout); "35" the file does
// not exist (open for input or input-output); "37" not permitted; "39" the
// file exists with another record length or key layout, or is not a keyed
// file; "41" already open; "42" not open (close); "46" read-next without a
// valid position; "47" read when not open for input or input-output; "48"
// write when not open for output or input-output; "49" rewrite or delete when
// not open for input-output.
//
// Durability (docs/keyed-files.md): in input-output mode every write,
// rewrite and delete that returned "0x" is committed before it returns, so it
// survives a crash of the process (the file runs with a write-ahead log,
// "<name>-wal", while it is open; close folds it back). In output mode (a new, empty file) and in bulk mode the writes are
// batched in one transaction; bulk mode builds the file under a temporary
// name beside the final one and renames it into place at close, so readers
// never see half a file and a crash leaves the previous file whole. A bulk
// build holds a bounded amount of memory whatever its size: records are
// sorted in runs, spilled to a sort file, and merged at close.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "zq/file_status.h"
#include "zq/keyed_layout.h"
#include "zq/open_mode.h"

namespace zq {

enum class Position { equal, greater_or_equal, greater };

// What a file's contents must outlive. kept: a crash of the machine too
// (the durability above). scratch: the run of the program that writes
// them, for a file that nothing reads after a restart before it is made
// anew by an output open: nothing of such an open is synced to disk, so a
// crash of the process loses nothing and a crash of the machine may leave
// the file old, or damaged until that output open replaces it.
enum class FileUse { kept, scratch };

class KeyedFile {
 public:
  // `path` is a system path ("C:\ZQ\DTA\AMB.DTA") or a host path; it is
  // mapped at open.
  KeyedFile(std::string path, const KeyedLayout& layout);
  ~KeyedFile();  // closes the file if open (a bulk build is abandoned)
  KeyedFile(const KeyedFile&) = delete;
  KeyedFile& operator=(const KeyedFile&) = delete;

  // input / input_output: the file must exist ("35"). output: creates the
  // file empty, replacing any file of that name. `use` (see FileUse)
  // matters to output and input_output.
  FileStatus open(OpenMode mode, FileUse use = FileUse::kept);
  // Input that never writes the file, not even to recover it: the database
  // is opened read-only (a journal left by a crashed writer is not rolled
  // back, and the read gives "37"). Reads as after open(OpenMode::input).
  FileStatus open_read_only();
  // Bulk build: a new, empty file written under a temporary name; close()
  // stores the records in one transaction, then renames it over `path`.
  // Writes take the record ("00", or "30"/"34" when the sort file cannot be
  // written); duplicates are settled at close: of the records with the same
  // prime key (or the same value of a unique alternate key) the first
  // written is stored and later ones are left out, and records with equal
  // values of an alternate key with duplicates keep write order. The sort
  // file goes into `sort_folder` (a system or host path; empty: beside the
  // file) and is removed at close or abandon.
  FileStatus open_bulk(std::string_view sort_folder = {});
  // Closes; after a bulk build this is the commit and the rename ("30" or
  // "37" when they fail, and the previous file is left as it was).
  FileStatus close();
  // Gives up a bulk build: the records written so far and the temporary
  // file are dropped, and the file at `path` stays as it was. On a file
  // open in another mode it is close(). A bulk build that is destroyed
  // without close() is abandoned the same way.
  FileStatus abandon();
  bool is_open() const;

  // Reads the record whose key `key` equals the key value in `record`.
  // For an alternate key with duplicates: the first written of them. Sets
  // the position for read_next on that key, after the record read.
  FileStatus read(int key, std::span<char> record);
  // Positions on key `key` relative to the key value in `record`; the next
  // read_next returns the first record in that key's order that meets the
  // condition. "23" when there is none.
  FileStatus start(int key, Position how, std::span<const char> record);
  // Reads the next record in the order of the key of the last start/read.
  // After open without start, reads in prime-key order from the first.
  FileStatus read_next(std::span<char> record);
  // Writes a new record ("22" if its prime key exists).
  FileStatus write(std::span<const char> record);
  // Replaces the record with the same prime key ("23" if none).
  FileStatus rewrite(std::span<const char> record);
  // Deletes the record with the prime key in `record` ("23" if none).
  FileStatus remove(std::span<const char> record);

  // The system path given at construction and the host path it maps to.
  const std::string& path() const;
  std::string host_path() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zq
