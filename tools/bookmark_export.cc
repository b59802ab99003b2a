#include "tools/bookmark_export.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace kelvanis {

namespace {

// `text` for an attribute value or element text: &, <, >, " as references,
// and CR and LF too, so that each bookmark stays one line and a line break
// of a description comes back.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\n':
        out += "&#10;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The words of a UTF-8 keyword line, between half-width and ideographic
// spaces, joined with commas as TAGS lists them.
std::string Tags(const std::string& keywords) {
  std::string tags;
  std::string word;
  auto end_word = [&]() {
    if (word.empty()) return;
    tags += (tags.empty() ? "" : ",") + word;
    word.clear();
  };
  for (size_t i = 0; i < keywords.size();) {
    if (keywords[i] == ' ') {
      end_word();
      ++i;
    } else if (keywords.compare(i, 3, "\xE3\x80\x80") == 0) {
      end_word();
      i += 3;
    } else {
      word += keywords[i++];
    }
  }
  end_word();
  return tags;
}

// Seconds since 1970 of a stored date "yyyy/mm/dd hh:nn:ss" in local time;
// none for any other text.
std::optional<long long> SecondsOf(const std::string& date) {
  std::tm tm{};
  char end = 0;
  if (date.size() != 19 ||
      std::sscanf(date.c_str(), "%4d/%2d/%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &end) != 6) {
    return std::nullopt;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&tm);
  if (seconds == static_cast<std::time_t>(-1) || seconds < 0) return std::nullopt;
  return static_cast<long long>(seconds);
}

}  // namespace

bool IsWebAddress(const std::string& route) {
  std::string scheme;
  const size_t colon = route.find("://");
  if (colon == std::string::npos || colon + 3 >= route.size()) return false;
  for (char c : route.substr(0, colon)) {
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (scheme != "http" && scheme != "https") return false;
  for (char c : route) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string BookmarkFileHead() {
  return "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
         "<!-- This is an automatically generated file.\n"
         "     It will be read and overwritten.\n"
         "     DO NOT EDIT! -->\n"
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
         "<TITLE>Bookmarks</TITLE>\n"
         "<H1>Bookmarks</H1>\n"
         "<DL><p>\n";
}

std::string BookmarkFileTail() { return "</DL><p>\n"; }

std::string BookmarkWriter::Lines(const ShownEntry& entry, BookmarkLeftOut* left_out) {
  if (!IsWebAddress(entry.rout)) {
    *left_out = BookmarkLeftOut::kNoAddress;
    return "";
  }
  if (!written_.insert(entry.rout).second) {
    *left_out = BookmarkLeftOut::kAddressWritten;
    return "";
  }
  *left_out = BookmarkLeftOut::kNo;
  std::string line = "    <DT><A HREF=\"" + Escaped(entry.rout) + "\"";
  if (const auto seconds = SecondsOf(entry.edate)) {
    const std::string text = std::to_string(*seconds);
    line += " ADD_DATE=\"" + text + "\" LAST_MODIFIED=\"" + text + "\"";
  }
  if (const std::string tags = Tags(entry.keywd); !tags.empty()) {
    line += " TAGS=\"" + Escaped(tags) + "\"";
  }
  line += ">" + Escaped(entry.title) + "</A>\n";
  if (!entry.des.empty()) line += "    <DD>" + Escaped(entry.des) + "\n";
  return line;
}

}  // namespace kelvanis
