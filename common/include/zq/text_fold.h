// Case and accent folding of Windows-1252 text, for searches in the
// reference tables (whose descriptions are upper-case, with accents).
#pragma once

#include <string>
#include <string_view>

namespace zq {

// The text in upper case: a-z and the accented small letters of
// Windows-1252 (á -> Á, ç -> Ç, ÿ -> Ÿ, ...). Other bytes stay as they are.
std::string upper_cp1252(std::string_view cp1252);

// The text in upper case without accents (Á, À, Ã, Â, Ä -> A; Ç -> C; ...),
// so that two texts that differ only in case and accents fold alike.
// Letters without a plain form (Æ, ß, Œ) stay as they are.
std::string fold_cp1252(std::string_view cp1252);

}  // namespace zq
