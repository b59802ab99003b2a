// The page the window shows in place of one that could not be written or
// loaded: a whole UTF-8 HTML document in Japanese that says what failed, why,
// and what to do, with the technical message in small print. It needs no
// file of the page folder, which may be the very thing that is missing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/status.h"

namespace kelvanis {

// Every text is UTF-8 and is cleaned with ValidUtf8 and HTML-escaped here;
// "\n" in `reason` or `advice` starts a new paragraph.
// One choice the page offers as a button: a form with one hidden field,
// sent to `action` by GET. A choice leads to a page of the program's own
// that asks before anything changes; the error page changes nothing.
struct ErrorPageChoice {
  std::string label;   // what the choice is, beside the button
  std::string action;  // the URL the form goes to
  std::string field;   // the hidden field's name and value
  std::string value;
  std::string button;  // the button's words
};

struct ErrorPageText {
  std::string heading;  // what failed, e.g. "スタートページを表示できません"
  std::string reason;   // why
  std::string advice;   // what to do
  std::string detail;   // the technical message; may be empty
};

// Choices offered after the advice, under a heading and a text; an empty
// heading: no such part.
struct ErrorPageChoices {
  std::string heading;
  std::string text;
  std::vector<ErrorPageChoice> choices;
};

std::string ErrorPage(const ErrorPageText& text, const ErrorPageChoices& choices = {});

// The texts for a page at `url` that the browser could not load, with the
// browser's own message as the detail; the advice depends on the scheme.
ErrorPageText LoadErrorText(std::string_view url, std::string_view message);

// A database file at `path` that cannot serve as the collection
// (status.bad_database()): the page shown in place of the start page, or
// of an entry, which names the file, what SQLite said and what to do, in
// an order that works.
ErrorPageText BadDatabaseText(const std::string& path, const Status& status);

}  // namespace kelvanis
