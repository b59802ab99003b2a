/*
 * Builds the error page as one HTML string that carries its own style sheet, and fills the texts
 * that page shows for a failed load or a bad database file. Every shown string passes through
 * Text, which cleans it with ValidUtf8 and then escapes it, so callers may pass raw paths, URLs
 * and messages. LoadErrorText and BadDatabaseText only choose and fill texts, and ErrorPage alone
 * turns a text and its optional choices into markup.
 */
#include "pages/error_page.h"

#include "codec/utf8_check.h"
#include "pages/html.h"
#include "texts/fill.h"
#include "texts/texts.h"

namespace kelvanis {

namespace {

std::string Text(std::string_view text) { return HtmlEscape(ValidUtf8(text)); }

// One <p> for each line of `text`.
std::string Paragraphs(std::string_view text) {
  std::string html;
  size_t start = 0;
  // The loop runs while start is at most the size, so a last line without "\n" is still read, and
  // empty lines give no paragraph: "a\n\nb" yields <p>a</p> and <p>b</p>, and an empty text yields
  // nothing.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) html += "<p>" + Text(text.substr(start, end - start)) + "</p>\n";
    start = end + 1;
  }
  return html;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr clamps its count, so a text shorter than the prefix simply compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string ErrorPage(const ErrorPageText& text, const ErrorPageChoices& choices) {
  std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"ja\">\n"
      "<head>\n"
      "<meta charset=\"UTF-8\">\n"
      "<title>Kelvanis</title>\n"
      "<style>\n"
      "body { font-family: \"Noto Sans CJK JP\", \"Noto Sans JP\", \"IPAPGothic\", sans-serif;\n"
      "       margin: 2em 3em; color: #222; overflow-wrap: anywhere; }\n"
      "h1 { font-size: 1.4em; color: #a00; }\n"
      ".advice { background: #f4f4f4; border-left: 4px solid #888; padding: 0.2em 1em; }\n"
      ".detail { font-size: 0.8em; color: #666; }\n"
      "h2 { font-size: 1.1em; }\n"
      ".choices td { padding: 0.2em 1em 0.2em 0; }\n"
      ":root { color-scheme: light dark; }\n"
      "@media (max-width: 600px) { body { margin: 1em; } }\n"
      "@media (prefers-color-scheme: dark) {\n"
      "  body { color: #e6e6e6; background: #1e1f22; }\n"
      "  h1 { color: #f28b82; }\n"
      "  .advice { background: #2b2d31; border-left-color: #9aa0a6; }\n"
      "  .detail { color: #a8a8a8; }\n"
      "}\n"
      "</style>\n"
      "</head>\n"
      "<body class=\"error-page\">\n"
      "<h1>" +
      Text(text.heading) + "</h1>\n";
  page += "<div class=\"reason\">\n" + Paragraphs(text.reason) + "</div>\n";
  page += "<div class=\"advice\">\n" + Paragraphs(text.advice) + "</div>\n";
  // An empty choices heading drops the whole part, its text and table included, even when choices
  // are listed.
  if (!choices.heading.empty()) {
    page += "<h2>" + Text(choices.heading) + "</h2>\n" + Paragraphs(choices.text) +
            "<table class=\"choices\">\n";
    for (const ErrorPageChoice& choice : choices.choices) {
      // Every attribute value goes through Text, so a quote in an action or value becomes a
      // reference and cannot end the attribute.
      page += "<tr><td>" + Text(choice.label) + "</td><td><form method=\"get\" action=\"" +
              Text(choice.action) + "\"><input type=\"hidden\" name=\"" + Text(choice.field) +
              "\" value=\"" + Text(choice.value) + "\"><button type=\"submit\">" +
              Text(choice.button) + "</button></form></td></tr>\n";
    }
    page += "</table>\n";
  }
  if (!text.detail.empty()) {
    // The detail is filled into kErrorDetail first, and the filled text is escaped as a whole.
    page += "<p class=\"detail\">" + Text(Fill(kErrorDetail, {{"detail", text.detail}})) + "</p>\n";
  }
  page += "<p class=\"keys\">" + Text(kErrorPageKeys) + "</p>\n</body></html>\n";
  return page;
}

ErrorPageText LoadErrorText(std::string_view url, std::string_view message) {
  ErrorPageText text;
  text.heading = kLoadErrorHeading;
  text.reason = Fill(kLoadErrorReason, {{"url", url}});
  // The prefixes are compared as written, case-sensitive, so "HTTP:" falls through to the address
  // advice.
  if (StartsWith(url, "file:")) {
    text.advice = kFileLoadAdvice;
  } else if (StartsWith(url, "http:") || StartsWith(url, "https:")) {
    text.advice = kWebLoadAdvice;
  } else {
    text.advice = kAddressAdvice;
  }
  // An empty message leaves the detail empty, and ErrorPage then writes no detail paragraph.
  text.detail = std::string(message);
  return text;
}

namespace {

// What to do about a bad database file, step by step.
std::string BadDatabaseAdvice(const std::string& shown_path, const Status& status) {
  // Only an unreadable file gets this extra first step, ended by "\n" so that ErrorPage shows it
  // as a paragraph of its own.
  const std::string first = status.code() == Status::Code::kUnreadable
                                ? Fill(kUnreadableAdvice, {{"path", shown_path}}) + "\n"
                                : std::string();
  return first + Fill(kBadDatabaseSteps, {{"path", shown_path}});
}

std::string BadDatabaseReason(const std::string& shown_path, const Status& status) {
  // Any code other than kDamaged or kUnreadable gets the general not-read reason.
  switch (status.code()) {
    case Status::Code::kDamaged:
      return Fill(kDamagedReason, {{"path", shown_path}});
    case Status::Code::kUnreadable:
      return Fill(kUnreadableReason, {{"path", shown_path}});
    default:
      return Fill(kNotReadReason, {{"path", shown_path}});
  }
}

}  // namespace

ErrorPageText BadDatabaseText(const std::string& path, const Status& status) {
  // The path is cleaned once here, so the reason and the advice name it the same way.
  const std::string shown_path = ValidUtf8(path);
  ErrorPageText text;
  text.heading = kBadDatabaseHeading;
  text.reason = BadDatabaseReason(shown_path, status);
  text.advice = BadDatabaseAdvice(shown_path, status);
  text.detail = status.message();
  return text;
}

}  // namespace kelvanis
