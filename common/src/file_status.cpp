/*
 * Gives the wording for a two-character file status, choosing by the first character and then by
 * the second. The texts are string literals, so the returned views stay valid for the whole run.
 */
#include "zq/file_status.h"

namespace zq {

std::string_view FileStatus::meaning() const {
  switch (c_[0]) {
    case '0':
      // Any other code that starts with '0' still reads as a success.
      if (c_[1] == '0') return "successful";
      if (c_[1] == '2') return "successful, another record has the same alternate key";
      return "successful";
    case '1':
      return "end of file";
    case '2':
      if (c_[1] == '2') return "duplicate key, record not written";
      if (c_[1] == '3') return "no record with that key or number";
      return "key failure";
    case '3':
      switch (c_[1]) {
        case '0': return "input/output error";
        case '5': return "file not found";
        case '7': return "not permitted (file or folder access denied)";
        case '9': return "file has another record length or key layout, or is not of this kind";
        // A code of this class without its own text, such as "34", gets the general wording, so
        // the result is never empty.
        default: return "permanent input/output error";
      }
    case '4':
      switch (c_[1]) {
        case '1': return "file already open";
        case '2': return "file not open";
        case '6': return "read past the end or without a valid position";
        case '7': return "read on a file not open for input";
        case '8': return "write on a file not open for output";
        case '9': return "rewrite or delete on a file not open for input-output";
        default: return "logic error in the use of the file";
      }
    default:
      return "unknown file status";
  }
}

}  // namespace zq
