// The text a stored value shows the user, in UTF-8.
//
// This is the one place where the search engine turns a stored value (hex
// text of Shift_JIS) into the characters it indexes and shows: the codec's
// display conversion, which turns the references stored for characters that
// code page 932 cannot hold back into those characters.
#pragma once

#include <string>
#include <string_view>

namespace kelvanis {

// The UTF-8 text of a stored hex value.
std::string DisplayText(std::string_view hex);

}  // namespace kelvanis
