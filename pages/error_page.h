// The page the window shows in place of one that could not be written or
// loaded: a whole UTF-8 HTML document in Japanese that says what failed, why,
// and what to do, with the technical message in small print. It needs no
// file of the page folder, which may be the very thing that is missing.
#pragma once

#include <string>
#include <string_view>

#include "store/status.h"

namespace kelvanis {

// Every text is UTF-8 and is cleaned with ValidUtf8 and HTML-escaped here;
// "\n" in `reason` or `advice` starts a new paragraph.
struct ErrorPageText {
  std::string heading;  // what failed, e.g. "スタートページを表示できません"
  std::string reason;   // why
  std::string advice;   // what to do
  std::string detail;   // the technical message; may be empty
};

std::string ErrorPage(const ErrorPageText& text);

// The texts for a page at `url` that the browser could not load, with the
// browser's own message as the detail; the advice depends on the scheme.
ErrorPageText LoadErrorText(std::string_view url, std::string_view message);

// A database file at `path` that cannot serve as the collection
// (status.bad_database()): the page shown in place of the start page, or
// of an entry, which names the file, what SQLite said and what to do, in
// an order that works.
ErrorPageText BadDatabaseText(const std::string& path, const Status& status);

}  // namespace kelvanis
