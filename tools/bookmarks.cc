/*
 * Reads Netscape bookmark HTML by jumping from one "<" to the next, skipping comments and parsing
 * each tag with ReadTag, then acting only on H3, DL, /DL, A and DD. An H3 names the folder that
 * the following DL opens, so a stack of folders gives each link its keywords. by_url folds a
 * repeated address into the first entry, and the pending Merge is reported once the link's DD, or
 * any other tag, has been seen. DecodeEntities decodes attribute values and text, and LineAt
 * counts lines incrementally so the scan stays linear.
 */
#include "tools/bookmarks.h"

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>

#include "store/store.h"

namespace kelvanis {

namespace {

// Only ASCII letters change; the bytes of UTF-8 sequences pass through untouched.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// A code of 0, above 0x10FFFF or in the surrogate range becomes U+FFFD. For example 0xE9 gives
// 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string* out, unsigned long code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// One tag: its lower-case name ("/dl" for an end tag) and attributes with
// lower-case names and decoded values.
struct Tag {
  std::string name;
  std::map<std::string, std::string> attributes;
};

// Reads the tag that starts at `text[pos]` ("<") and moves `pos` past it.
Tag ReadTag(std::string_view text, size_t* pos) {
  // The name runs up to the first space or ">". An attribute may have a quoted value, an unquoted
  // value or no value, and with no value it is stored as "".
  Tag tag;
  size_t i = *pos + 1;
  const size_t name_start = i;
  while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') ++i;
  tag.name = Lower(text.substr(name_start, i - name_start));
  for (;;) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i >= text.size() || text[i] == '>') break;
    const size_t attribute_start = i;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != '=' && text[i] != '>') ++i;
    const std::string name = Lower(text.substr(attribute_start, i - attribute_start));
    std::string value;
    if (i < text.size() && text[i] == '=') {
      ++i;
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        const char quote = text[i++];
        // A quote that never closes makes the value run to the end of the text.
        const size_t end = text.find(quote, i);
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        value = std::string(text.substr(i, stop - i));
        i = end == std::string_view::npos ? text.size() : end + 1;
      } else {
        const size_t value_start = i;
        while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') ++i;
        value = std::string(text.substr(value_start, i - value_start));
      }
    }
    // A name can only be empty when the text starts with "=", and such an attribute is dropped.
    if (name.empty()) {
      ++i;
      continue;
    }
    // A repeated attribute name keeps the value of the last occurrence.
    tag.attributes[name] = DecodeEntities(value);
  }
  *pos = i < text.size() ? i + 1 : text.size();
  return tag;
}

// The text from `pos` up to the next tag, decoded and trimmed.
std::string TextUntilTag(std::string_view text, size_t pos) {
  // With no further "<", the text runs to the end.
  const size_t end = text.find('<', pos);
  return Trim(
      DecodeEntities(text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos)));
}

// The date of an ADD_DATE value: seconds since 1970 (milli- or
// microseconds, as some browsers write, are brought to seconds).
std::optional<std::string> DateOf(const std::string& value) {
  // Digits only, so values such as "-1" or "1.5" give none and the caller falls back to now.
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
      value.size() > 19) {
    return std::nullopt;
  }
  long long seconds = std::atoll(value.c_str());
  while (seconds > 100000000000LL) seconds /= 1000;
  return DateText(static_cast<std::time_t>(seconds));
}

// True for a link that may run script or that names no page: javascript:,
// data: and a browser's own place: queries.
bool IsRefusedLink(const std::string& url) {
  // Spaces and control characters before the first ":" are skipped, so "java\tscript:" still
  // yields the scheme "javascript"; vbscript is refused too.
  std::string scheme;
  for (char c : url) {
    if (c == ':') break;
    if (IsSpace(c) || static_cast<unsigned char>(c) < 0x20) continue;
    scheme += c;
  }
  scheme = Lower(scheme);
  // A URL with no colon has no scheme, so a relative link is never refused.
  return url.find(':') != std::string::npos &&
         (scheme == "javascript" || scheme == "data" || scheme == "place" || scheme == "vbscript");
}

// Matches only whole space-separated words. With "news tech", adding "tech" changes nothing, while
// "te" is found at position 5 but is followed by "c", so it is appended.
void AddKeyword(std::string* keywords, const std::string& word) {
  if (word.empty()) return;
  // Already there as a whole word?
  size_t pos = 0;
  while ((pos = keywords->find(word, pos)) != std::string::npos) {
    const bool starts = pos == 0 || (*keywords)[pos - 1] == ' ';
    const size_t end = pos + word.size();
    if (starts && (end == keywords->size() || (*keywords)[end] == ' ')) return;
    pos = end;
  }
  if (!keywords->empty()) *keywords += ' ';
  *keywords += word;
}

// counted_to and line persist between calls, and each call passes a larger pos, so every byte is
// counted at most once over the whole file.
int LineAt(std::string_view text, size_t pos, size_t* counted_to, int* line) {
  for (; *counted_to < pos && *counted_to < text.size(); ++*counted_to) {
    if (text[*counted_to] == '\n') ++*line;
  }
  return *line;
}

}  // namespace

std::string DecodeEntities(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    // A reference is at most ten characters after the "&"; looking no
    // further keeps a long run of "&" without ";" linear.
    const size_t semicolon = text.substr(i + 1, 10).find(';');
    if (semicolon == std::string_view::npos) {
      out += '&';
      continue;
    }
    const size_t end = i + 1 + semicolon;
    const std::string name(text.substr(i + 1, semicolon));
    static const std::map<std::string, std::string> kNamed = {{"amp", "&"},  {"lt", "<"},
                                                              {"gt", ">"},   {"quot", "\""},
                                                              {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    if (auto it = kNamed.find(name); it != kNamed.end()) {
      out += it->second;
    } else if (name.size() >= 2 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits = name.substr(hex ? 2 : 1);
      // Seven digits at most keep strtoul's value small; anything above 0x10FFFF then becomes
      // U+FFFD in AppendUtf8. "&#x41;" gives "A".
      if (digits.empty() ||
          digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
              std::string::npos ||
          digits.size() > 7) {
        // A malformed reference keeps its "&", and the characters after it are copied as plain
        // text by the following iterations.
        out += '&';
        continue;
      }
      AppendUtf8(&out, std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10));
    } else {
      out += '&';
      continue;
    }
    // i lands on the ";", and the loop's ++i moves past it.
    i = end;
  }
  return out;
}

bool ReadBookmarks(const std::string& file, std::string_view text,
                   std::vector<ImportedEntry>* entries, std::vector<std::string>* notes,
                   std::string* error, ReadCounts* counts) {
  struct Folder {
    std::string name;  // "" for a root that names no keyword
  };
  std::vector<Folder> folders;
  // Set by an H3 and taken by the next DL; a DL with no H3 before it opens an unnamed folder.
  std::optional<Folder> pending;  // the last H3, waiting for its DL
  std::map<std::string, size_t> by_url;
  constexpr size_t kNone = static_cast<size_t>(-1);
  // A DD fills the description only while this names the entry of the link just read; every other
  // tag clears it.
  size_t last = kNone;  // the entry a DD describes
  // A link merged into an earlier one of its address, until its note (DD)
  // is known and what was kept and dropped can be said.
  struct Merge {
    int line = 0;
    size_t into = 0;
    std::string title, date, des;
  };
  std::optional<Merge> merge;
  // The note compares the later link with the kept entry. The date is always compared, because
  // both sides have one (now when ADD_DATE is missing).
  auto say_merged = [&]() {
    if (!merge) return;
    const ImportedEntry& kept = (*entries)[merge->into];
    std::string dropped;
    auto drop = [&](const std::string& what) { dropped += (dropped.empty() ? "" : ", ") + what; };
    if (!merge->title.empty() && merge->title != kept.title) drop("title \"" + merge->title + "\"");
    if (!merge->des.empty() && merge->des != kept.des) drop("note \"" + merge->des + "\"");
    if (merge->date != kept.edate) drop("date " + merge->date);
    notes->push_back(file + ":" + std::to_string(merge->line) + ": link to " + kept.rout +
                     " merged into the one on line " + std::to_string(kept.line) +
                     ": kept title \"" + kept.title + "\" and the keywords of both; dropped " +
                     (dropped.empty() ? "nothing" : dropped));
    if (counts != nullptr) ++counts->merged;
    merge.reset();
  };
  // Computed once, so every link without a usable ADD_DATE gets the same date.
  const std::string now = DateText(std::time(nullptr));
  size_t counted_to = 0;
  int line = 1;
  size_t pos = 0;
  while ((pos = text.find('<', pos)) != std::string_view::npos) {
    const int tag_line = LineAt(text, pos, &counted_to, &line);
    if (text.compare(pos, 4, "<!--") == 0) {
      const size_t end = text.find("-->", pos);
      pos = end == std::string_view::npos ? text.size() : end + 3;
      continue;
    }
    Tag tag = ReadTag(text, &pos);
    // A merged link's own DD may still follow, so only a tag other than DD reports the merge at
    // this point.
    if (tag.name != "dd") say_merged();
    if (tag.name == "h3") {
      // pos moves to the next "<", so the folder name is not scanned again as text.
      const size_t end = text.find('<', pos);
      std::string name = TextUntilTag(text, pos);
      const bool root = tag.attributes.count("personal_toolbar_folder") > 0 ||
                        tag.attributes.count("unfiled_bookmarks_folder") > 0;
      // A toolbar or unfiled root keeps an empty name, which AddKeyword ignores, so those roots
      // add no keyword.
      pending = Folder{root ? std::string() : name};
      pos = end == std::string_view::npos ? text.size() : end;
      last = kNone;
    } else if (tag.name == "dl") {
      // Unnamed folders are pushed too, so each /DL pops the level its DL opened.
      folders.push_back(pending.value_or(Folder{}));
      pending.reset();
      last = kNone;
      // The count includes unnamed levels, so the top DL plus 32 nested ones is 33, above
      // kMaxBookmarkDepth, and the file is refused.
      if (static_cast<int>(folders.size()) > kMaxBookmarkDepth) {
        *error = file + ":" + std::to_string(tag_line) + ": folders nested deeper than " +
                 std::to_string(kMaxBookmarkDepth) + " levels";
        return false;
      }
    } else if (tag.name == "/dl") {
      // A surplus /DL on an empty stack is ignored.
      if (!folders.empty()) folders.pop_back();
      last = kNone;
    } else if (tag.name == "a") {
      const std::string title = TextUntilTag(text, pos);
      const std::string url = Trim(tag.attributes["href"]);
      last = kNone;
      if (IsRefusedLink(url)) {
        const size_t colon = url.find(':');
        notes->push_back(file + ":" + std::to_string(tag_line) + ": " +
                         Lower(Trim(url.substr(0, colon))) + ": link \"" + title + "\" left out");
        if (counts != nullptr) ++counts->refused;
        // last stays kNone, so a DD after a refused link is dropped.
        continue;
      }
      std::string keywords;
      // Folder names are added outermost first, followed by the TAGS words.
      for (const Folder& folder : folders) AddKeyword(&keywords, folder.name);
      std::string tags = tag.attributes["tags"];
      // Using <= handles an empty attribute and a trailing comma; the empty pieces are then
      // ignored by AddKeyword.
      for (size_t start = 0; start <= tags.size();) {
        size_t comma = tags.find(',', start);
        if (comma == std::string::npos) comma = tags.size();
        AddKeyword(&keywords, Trim(std::string_view(tags).substr(start, comma - start)));
        start = comma + 1;
      }
      // An empty URL is never merged; each one becomes its own entry, and by_url keeps only the
      // last.
      if (auto it = by_url.find(url); it != by_url.end() && !url.empty()) {
        ImportedEntry& entry = (*entries)[it->second];
        for (size_t start = 0; start < keywords.size();) {
          size_t space = keywords.find(' ', start);
          if (space == std::string::npos) space = keywords.size();
          AddKeyword(&entry.keywd, keywords.substr(start, space - start));
          start = space + 1;
        }
        last = it->second;
        // The later link's title and date are kept only for the note; its keywords have already
        // gone into the first entry.
        merge = Merge{tag_line, it->second, title, DateOf(tag.attributes["add_date"]).value_or(now),
                      ""};
        continue;
      }
      ImportedEntry entry;
      entry.line = tag_line;
      entry.title = title;
      entry.rout = url;
      entry.keywd = keywords;
      entry.edate = DateOf(tag.attributes["add_date"]).value_or(now);
      by_url[url] = entries->size();
      last = entries->size();
      entries->push_back(std::move(entry));
    } else if (tag.name == "dd") {
      // The note of a merged link goes into the report, and it fills the first entry's description
      // only when that entry has none.
      if (last != kNone && merge) {
        merge->des = TextUntilTag(text, pos);
        if ((*entries)[last].des.empty()) (*entries)[last].des = merge->des;
      } else if (last != kNone && (*entries)[last].des.empty()) {
        (*entries)[last].des = TextUntilTag(text, pos);
      }
      // The merge is reported and last is cleared, so only the first DD after a link counts.
      say_merged();
      last = kNone;
    }
  }
  say_merged();
  return true;
}

}  // namespace kelvanis
