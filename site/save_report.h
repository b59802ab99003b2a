// What the viewer says about an entry just saved: for each field, how the
// stored text differs from the text that was posted, in plain Japanese.
#pragma once

#include <string>
#include <string_view>

namespace kelvanis {

// "" when `stored` (Shift_JIS, as read back from the database) shows
// exactly as `posted` (the UTF-8 text the form sent). Otherwise one or two
// sentences: how many characters the 1024-byte cut dropped, which characters
// were stored in another form (〜 as ～, malformed bytes as U+FFFD, a typed
// "&#128512;" as 😀), or, when neither explains it, that the stored text is
// not what was sent.
std::string StoredDifference(std::string_view posted, std::string_view stored);

}  // namespace kelvanis
