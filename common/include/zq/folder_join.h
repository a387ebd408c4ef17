// The one way a folder setting and a file name are put together. Every
// folder setting may be written with or without its final separator
// ("C:\ZQ\TX\" and "C:\ZQ\TX" name the same folder); every component that
// turns a folder and a name into a path (terminal, transfer library,
// client, file-error report) joins them here, so that all of them reach
// the same file.
#pragma once

#include <string>
#include <string_view>

namespace zq {

// `folder` followed by `name`. A separator is put in between when the
// folder does not already end with one: "/" for a host path (one that
// starts with "/"), "\" for a system path. An empty folder gives the name
// alone; an empty name gives the folder as it stands (a file setting used
// whole, such as stamp_file).
std::string in_folder(std::string_view folder, std::string_view name);

}  // namespace zq
