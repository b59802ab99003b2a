// JSON string literals, for the program's JSON output.
#pragma once

#include <string>
#include <string_view>

namespace kelvanis {

// `text` (UTF-8) as a JSON string literal, quotes included.
std::string JsonString(std::string_view text);

}  // namespace kelvanis
