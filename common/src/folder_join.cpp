/*
 * Joins a folder and a name, adding a separator only where one is needed.
 */
#include "zq/folder_join.h"

namespace zq {

std::string in_folder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty part gets no separator, so an empty folder leaves "ZQ.LOG" as it is.
  if (!path.empty() && !name.empty() && path.back() != '\\' && path.back() != '/')
    path += path.front() == '/' ? '/' : '\\';
  path += name;
  return path;
}

}  // namespace zq
