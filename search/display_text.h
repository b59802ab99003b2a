// The text a stored value shows the user, in UTF-8.
//
// This is the one place where the search engine turns a stored value (hex
// text of Shift_JIS) into the characters it indexes and shows. A numeric
// character reference "&#N;" stands for a character that code page 932
// cannot hold and is decoded to that character; a reference to a character
// that code page 932 has is left as it was typed, as is anything malformed.
#pragma once

#include <string>
#include <string_view>

namespace kelvanis {

// The UTF-8 text of a stored hex value.
std::string DisplayText(std::string_view hex);

// `utf8` with each "&#N;" (decimal) that names a character outside code
// page 932 replaced by that character.
std::string DecodeForeignReferences(std::string_view utf8);

}  // namespace kelvanis
