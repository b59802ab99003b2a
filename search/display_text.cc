/*
 * Hex text is decoded to Shift_JIS bytes, then converted to UTF-8 for display.
 */
#include "search/display_text.h"

#include "codec/hex.h"
#include "codec/sjis.h"

namespace kelvanis {

std::string DisplayText(std::string_view hex) { return SjisToDisplayUtf8(HexDecode(hex)); }

}  // namespace kelvanis
