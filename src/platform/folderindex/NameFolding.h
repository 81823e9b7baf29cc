#pragma once
// The folding of folder names and query words inside the folder index: UTF-8 in, UTF-8 out, so
// that a query is a plain byte-substring scan over the folded names.

#include <string>
#include <string_view>

namespace folderindex {

// Case folding and removal of diacritics, without locale. Pure ASCII is lower-cased on the spot;
// anything else (bytes that are not valid UTF-8 read as U+FFFD) goes through Folding::fold.
std::string foldName(std::string_view utf8);

bool isValidUtf8(std::string_view bytes);

} // namespace folderindex
