/*
 * Turns a stored entry into UTF-8 text for output. ShownFromRow decodes hex-held Shift_JIS columns
 * and ShownFromEntry converts Shift_JIS ones; both fill a ShownEntry. EntryJson, EntryHeadline,
 * EntrySummary and EntryDetail then format that ShownEntry. The helpers in the unnamed namespace
 * flatten control characters, cut UTF-8 text by character count and label an empty title, so every
 * readable format follows the same display rules.
 */
#include "tools/entry_text.h"

#include "codec/hex.h"
#include "codec/json_string.h"
#include "codec/sjis.h"

namespace kelvanis {

namespace {

// Row texts are hex of Shift_JIS bytes; decoding the hex first gives the bytes SjisToDisplayUtf8
// expects.
std::string Shown(std::string_view hex) { return SjisToDisplayUtf8(HexDecode(hex)); }

// `text` on one line: each control character a space.
std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Covers C0 controls and DEL only, so tabs and line breaks inside a title or keyword line
    // cannot break the one-line layouts.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

// The first `count` characters of UTF-8 `text`, and "…" when there were
// more.
std::string Cut(const std::string& text, size_t count) {
  size_t pos = 0;
  // n counts characters started so far; each pass moves pos over one lead byte and then every
  // continuation byte (10xxxxxx). For "aéb" and count 2: n=0 takes "a", n=1 takes both bytes of é
  // (pos 3), n=2 equals count and returns "aé…".
  for (size_t n = 0; pos < text.size(); ++n) {
    if (n == count) return text.substr(0, pos) + "…";
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  // Reached when the text has count characters or fewer, so no "…" is added; "ab" with count 2
  // comes back whole.
  return text;
}

std::string TitleOf(const ShownEntry& entry) {
  return entry.title.empty() ? "(untitled)" : OneLine(entry.title);
}

bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  // A leading '-' is skipped once; every other byte must be a decimal digit, so "-12" and "007"
  // pass and "1.5" or "12a" do not.
  for (size_t i = text[0] == '-' ? 1 : 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  // A lone "-" gets through the loop with no digits and is refused here.
  return text != "-";
}

}  // namespace

ShownEntry ShownFromRow(const EntryRow& row) {
  return ShownEntry{std::string(row.id), Shown(row.title),      Shown(row.des),
                    Shown(row.keywd),    SjisToUtf8(row.edate), Shown(row.rout)};
}

ShownEntry ShownFromEntry(const Entry& entry) {
  return ShownEntry{entry.id,
                    SjisToDisplayUtf8(entry.title),
                    SjisToDisplayUtf8(entry.des),
                    SjisToDisplayUtf8(entry.keywd),
                    SjisToUtf8(entry.edate),
                    SjisToDisplayUtf8(entry.rout)};
}

std::string EntryJson(const ShownEntry& entry) {
  std::string line = "{\"id\":";
  // A numeric id is written bare ("12" gives {"id":12,...}); any other id goes through JsonString
  // so the line stays valid JSON.
  line += IsNumber(entry.id) ? entry.id : JsonString(entry.id);
  line += ",\"title\":" + JsonString(entry.title);
  line += ",\"des\":" + JsonString(entry.des);
  line += ",\"keywd\":" + JsonString(entry.keywd);
  line += ",\"edate\":" + JsonString(entry.edate);
  line += ",\"rout\":" + JsonString(entry.rout);
  line += "}";
  return line;
}

std::string EntryHeadline(const ShownEntry& entry) { return entry.id + "\t" + TitleOf(entry); }

std::string EntrySummary(const ShownEntry& entry) {
  std::string text = entry.id + "  " + TitleOf(entry) + "\n";
  if (!entry.rout.empty()) text += "    > " + OneLine(entry.rout) + "\n";
  text += "    " + entry.edate;
  if (!entry.keywd.empty()) text += "  [" + OneLine(entry.keywd) + "]";
  text += "\n";
  if (!entry.des.empty()) {
    // end is npos when the description has a single line, and substr then takes all of it.
    const size_t end = entry.des.find_first_of("\r\n");
    std::string first = Cut(OneLine(entry.des.substr(0, end)), 72);
    // Cut marks its own truncation with "…", which is three bytes in UTF-8, so this test keeps a
    // second mark from being added below.
    const bool cut = first.size() >= 3 && first.compare(first.size() - 3, 3, "…") == 0;
    // A description with further lines gets "…" even when its first line fits in 72 characters,
    // showing that more text follows.
    if (end != std::string::npos && !cut) first += "…";
    text += "    " + first + "\n";
  }
  return text;
}

std::string EntryDetail(const ShownEntry& entry) {
  std::string text = "id:          " + entry.id + "\n";
  text += "title:       " + TitleOf(entry) + "\n";
  text += "date:        " + entry.edate + "\n";
  text += "keywords:    " + OneLine(entry.keywd) + "\n";
  text += "route:       " + OneLine(entry.rout) + "\n";
  text += "description:";
  if (entry.des.empty()) return text + "\n";
  text += "\n";
  size_t pos = 0;
  // The <= lets a description ending in "\n" print a final empty line: for "a\n" the first pass
  // prints "a", the second prints "", and pos = 3 then stops the loop.
  while (pos <= entry.des.size()) {
    size_t end = entry.des.find('\n', pos);
    if (end == std::string::npos) end = entry.des.size();
    std::string line = entry.des.substr(pos, end - pos);
    // CR LF breaks leave a CR at the end of each piece, which is dropped before OneLine would turn
    // it into a space.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += "  " + OneLine(line) + "\n";
    pos = end + 1;
  }
  return text;
}

}  // namespace kelvanis
