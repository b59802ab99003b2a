// The script of the local service's entry forms (field_count.js, built in),
// served as /fieldcount.js:
// beside every text field of a form marked data-limit="N" it shows how many
// bytes the text takes as stored (two for a full-width character, the
// length of its reference for a character code page 932 cannot hold, two
// for a line break of a text area, which is sent as CR LF), and before such
// a form is sent with a field over N bytes it names the fields and asks
// whether to send it anyway.
#pragma once

#include <string>

namespace kelvanis {

// The whole script, with the byte counts of every character below U+10000
// taken from the codec (StoredSize).
std::string FieldCountScript();

}  // namespace kelvanis
