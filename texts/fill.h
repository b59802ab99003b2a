// Fills the placeholders of a text of the catalogue (texts/texts.h). A
// placeholder is a name between braces, "{path}"; each is replaced by the
// value given for its name, wherever it stands, so that a translation may
// put it anywhere. Values are inserted as they are, never searched for
// placeholders themselves; a placeholder without a value, and a brace that
// opens none, stay as written. The caller cleans and escapes the values for
// where the text goes (a status line, an HTML page).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace kelvanis {

using TextValue = std::pair<std::string_view, std::string_view>;  // name, value

std::string Fill(std::string_view text, std::initializer_list<TextValue> values);

}  // namespace kelvanis
