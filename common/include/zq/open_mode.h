// How a keyed or relative file is opened.
#pragma once

namespace zq {

// input: reading only; output: created anew and empty (replacing any file
// of that name), writing only; input_output: an existing file, reading and
// writing.
enum class OpenMode { input, output, input_output };

}  // namespace zq
