/*
 * Builds each page of the local service as one HTML string: Head(), a body assembled from small
 * helpers, then Tail(). Entry values reach the markup only through Text (ValidUtf8, then
 * HtmlEscape) or SearchLink (which also query-escapes), so any bytes end up as valid, escaped
 * UTF-8. EntryPage chooses among an edit form, a retry form and no form from the entry's id and
 * the SaveFailure it is given. kFields ties each form field's name to its label and its input
 * kind, and both EntryFields and FieldLabel read it. Forms that carry entry fields also carry the
 * byte limit that /fieldcount.js reads.
 */
#include "site/site_pages.h"

#include "codec/form.h"
#include "codec/hex.h"
#include "codec/utf8_check.h"
#include "pages/html.h"
#include "script/names.h"
#include "site/site_scripts.h"
#include "store/store.h"
#include "texts/backup_texts.h"
#include "texts/fill.h"
#include "texts/texts.h"

namespace kelvanis {

namespace {

// The UTF-8 bytes of U+3000, which SplitKeywords treats as a word break just like an ASCII space.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// A value as element text or attribute value.
std::string Text(std::string_view value) { return HtmlEscape(ValidUtf8(value)); }

// The address of a search on the start page for `key`.
std::string SearchLink(std::string_view key) {
  // The key is query-escaped first so that it stays one query value. The result is then
  // HTML-escaped because it is written into a double-quoted href.
  return "homep.html?key=" + HtmlEscape(QueryEscape(ValidUtf8(key)));
}

// Shared by every page. The frame check hides the page both when the top window's origin differs
// and when reading it throws, which is what a cross-origin top does.
std::string Head() {
  return "<!DOCTYPE html>\n"
         "<html lang=\"ja\">\n"
         "<head>\n"
         "<meta charset=\"UTF-8\">\n"
         "<title>Kelvanis</title>\n"
         // Shown in a frame of a page of another origin, the page shows
         // nothing (the response headers say the same to browsers that
         // heed them for this scheme).
         "<script id=\"frame-check\">try { if (window.top !== window && window.top.location.origin "
         "!== "
         "location.origin) throw 0; } catch (e) { document.documentElement.style.display = "
         "\"none\"; }</script>\n"
         "<link rel=\"stylesheet\" type=\"text/css\" href=\"/sviewl.css\">\n"
         "<script src=\"/streetviewl.js\" charset=\"UTF-8\"></script>\n"
         "</head>\n"
         "<body class=\"site\">\n"
         "<h1>Kelvanis</h1>\n"
         "<div class=\"nav\"><a href=\"homep.html?key=\">" +
         Text(kHomeLink) + "</a></div><hr>\n";
}

// An empty back_key gives "homep.html?key=", the same target as the list link in Head.
std::string Tail(std::string_view back_key) {
  return "<hr><div class=\"nav\"><a class=\"back\" href=\"" + SearchLink(back_key) + "\">" +
         Text(kBackToList) + "</a></div>\n</body></html>\n";
}

// A textarea keeps a value's leading line break only after one of its own,
// which the parser drops.
std::string TextArea(std::string_view name, std::string_view id, std::string_view value) {
  return "<textarea name=\"" + std::string(name) + "\" id=\"" + std::string(id) +
         "\" rows=\"5\" cols=\"60\">\n" + Text(value) + "</textarea>";
}

// The value is escaped because it sits inside a double-quoted attribute.
std::string TextInput(std::string_view name, std::string_view id, std::string_view value) {
  return "<input type=\"text\" name=\"" + std::string(name) + "\" id=\"" + std::string(id) +
         "\" size=\"60\" value=\"" + Text(value) + "\">";
}

// One form field of an entry: its form name, the label shown beside it, and whether it is a
// textarea (true) or a one-line input.
struct FieldDescription {
  const char* name;
  const char* label;
  bool multiline;
};

// The order here must match the values array in EntryFields (title, des, keywd, rout). Reordering
// one without the other would put a value under the wrong field. The form name "desc" differs from
// ShownEntry's member "des".
constexpr FieldDescription kFields[] = {
    {"title", kTitleLabel, false},
    {"desc", kDescLabel, true},
    {"keywd", kKeywordsLabel, false},
    {"rout", kRouteLabel, true},
};

// An unknown name gives "", so a note for such a field is shown with an empty label.
const char* FieldLabel(std::string_view name) {
  for (const FieldDescription& field : kFields) {
    if (name == field.name) return field.label;
  }
  return "";
}

// The four fields of a new or edited entry of the form `form`, as table
// rows; each field is named by its label (id form + "-" + field).
std::string EntryFields(std::string_view form, const ShownEntry& entry) {
  // values[i] belongs to kFields[i].
  const std::string* values[] = {&entry.title, &entry.des, &entry.keywd, &entry.rout};
  std::string rows;
  for (size_t i = 0; i < std::size(kFields); ++i) {
    const FieldDescription& field = kFields[i];
    // For example, form "nform" and field "title" give the id "nform-title", which the label's for
    // attribute points to.
    const std::string id = std::string(form) + "-" + field.name;
    rows += "<tr><th><label for=\"" + id + "\">" + Text(field.label) + "</label></th><td>" +
            (field.multiline ? TextArea(field.name, id, *values[i])
                             : TextInput(field.name, id, *values[i])) +
            "</td></tr>\n";
  }
  return rows;
}

// The start of a form; one that takes an entry's fields counts their bytes
// (data-limit, read by /fieldcount.js).
std::string FormStart(std::string_view name, std::string_view action, bool entry_fields = false) {
  // The tag is returned unclosed. Callers append ">" themselves, or extra attributes first, as the
  // delete form does with its onsubmit.
  return "<form name=\"" + std::string(name) + "\" method=\"POST\" action=\"" +
         std::string(action) +
         "\" enctype=\"application/x-www-form-urlencoded\" accept-charset=\"UTF-8\"" +
         (entry_fields ? std::string(" ") + names::kByteLimitAttribute + "=\"" +
                             std::to_string(kMaxStoredValueBytes) + "\""
                       : "");
}

// The hidden field of an entry's number.
std::string IdField(std::string_view id) {
  // Posted with the edit and delete forms so the handler knows which entry they mean.
  return std::string("<input type=\"hidden\" name=\"") + names::kIdField + "\" value=\"" +
         Text(id) + "\">\n";
}

// The row of a form's submit button.
std::string SubmitRow(std::string_view caption) {
  return "<tr><td></td><td><input type=\"submit\" value=\"" + Text(caption) + "\"></td></tr>\n";
}

const char kFieldCountScript[] = "<script src=\"/fieldcount.js\"></script>\n";

// The edit form of an entry, whenever the page is shown (also again from the
// browser's history), asks whether the entry is still stored
// (gone_entry.js).
std::string GoneEntryScript() {
  // The script is written inline into the page rather than loaded from the page folder.
  return std::string("<script>\n") + scripts::kGoneEntry + "</script>\n";
}

// No notes means no box at all. A note with no field shows its text alone. A field note goes
// through the kFieldNoteHtml template, into which only escaped values are filled.
std::string NotesBox(const std::vector<FieldNote>& notes) {
  if (notes.empty()) return "";
  std::string box = "<div class=\"notice\"><ul>\n";
  for (const FieldNote& note : notes) {
    box += "<li>" +
           (note.field.empty() ? Text(note.text)
                               : Fill(kFieldNoteHtml, {{"field", Text(FieldLabel(note.field))},
                                                       {"note", Text(note.text)}})) +
           "</li>\n";
  }
  return box + "</ul></div>\n";
}

// The words are joined by single spaces, each one a search link. An empty or all-space line gives
// "".
std::string KeywordLinks(std::string_view keywd) {
  std::string links;
  for (const std::string& word : SplitKeywords(keywd)) {
    if (!links.empty()) links += " ";
    links += "<a class=\"kwd\" href=\"" + SearchLink(word) + "\">" + Text(word) + "</a>";
  }
  return links;
}

// The route as the viewer shows it: a link when it is one web address (a
// bookmark's), which the window opens in the desktop's browser; any other
// route, another scheme included, stays text.
std::string RouteText(std::string_view rout) {
  constexpr std::string_view kSpace = " \t\r\n";
  const size_t start = rout.find_first_not_of(kSpace);
  // A route made only of whitespace gives an empty address, which is then left to IsWebUrl.
  const std::string_view address =
      start == std::string_view::npos
          ? std::string_view()
          : rout.substr(start, rout.find_last_not_of(kSpace) + 1 - start);
  // Whitespace inside the trimmed route means more than one word, so the route stays plain text.
  const bool one_address = address.find_first_of(kSpace) == std::string_view::npos;
  if (!one_address || !IsWebUrl(address)) return Text(rout);
  return "<a class=\"rlink\" rel=\"noreferrer\" href=\"" + Text(address) + "\">" + Text(rout) +
         "</a>";
}

// The delete button's question, naming the entry.
std::string DeleteQuestion(const ShownEntry& entry) {
  // An untitled entry is named by its id instead. The result is escaped where it is written, in
  // EntryPage.
  if (entry.title.empty()) return Fill(kDeleteUntitledQuestion, {{"id", entry.id}});
  return Fill(kDeleteQuestion, {{"title", entry.title}});
}

}  // namespace

std::vector<std::string> SplitKeywords(std::string_view keywd) {
  std::vector<std::string> words;
  std::string word;
  size_t i = 0;
  // The loop runs one step past the end, where the end counts as a gap, so the last word is kept.
  // For example, "a  b" followed by U+3000 and "c" gives "a", "b", "c", with the empty piece
  // between the two spaces left out.
  while (i <= keywd.size()) {
    size_t gap = 0;
    if (i == keywd.size()) {
      gap = 1;
    } else if (keywd[i] == ' ') {
      gap = 1;
    } else if (keywd.substr(i, kIdeographicSpace.size()) == kIdeographicSpace) {
      gap = kIdeographicSpace.size();
    }
    if (gap == 0) {
      // Other bytes are copied one at a time, so multibyte characters other than U+3000 stay whole
      // inside a word.
      word += keywd[i++];
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    i += gap;
  }
  return words;
}

std::string NewEntryPage(std::string_view back_key) {
  return Head() + "<h2>" + Text(kNewEntryHeading) + "</h2>\n" +
         FormStart(names::kNewEntryForm, "new_entry.py", true) + ">\n" +
         "<table class=\"fields\">\n" + EntryFields(names::kNewEntryForm, ShownEntry()) +
         SubmitRow(kAddButton) + "</table></form>\n" + kFieldCountScript + Tail(back_key);
}

std::string EntryPage(const ShownEntry& entry, std::string_view back_key,
                      const std::vector<FieldNote>& notes, SaveFailure failure,
                      std::string_view problem) {
  // An id of "-1" counts as a failed add even when failure is kNone. Only a decimal id that is not
  // a failed add gets the edit and delete forms.
  const bool failed = entry.id == "-1" || failure == SaveFailure::kAdd;
  const bool editable = !failed && IsDecimalId(entry.id);
  const bool retry_edit = editable && failure == SaveFailure::kEdit;
  std::string page = Head();
  // The reason comes first, worded by whether a delete or a save failed. It is shown only when a
  // problem is given.
  if (!problem.empty()) {
    const char* what = failure == SaveFailure::kDelete ? kDeleteFailedStatus : kSaveFailedStatus;
    page += "<p class=\"error failure\">" + Text(Fill(what, {{"problem", std::string(problem)}})) +
            "</p>\n";
  }
  // At most one of these three notes is shown, with a failed add taking precedence.
  if (failed) {
    page += "<p class=\"error\">" + Text(kNotSavedNote) + "</p>\n";
  } else if (retry_edit) {
    page += "<p class=\"error\">" + Text(kEditNotSavedNote) + "</p>\n";
  } else if (failure == SaveFailure::kDelete) {
    page += "<p class=\"error\">" + Text(kNotDeletedNote) + "</p>\n";
  }
  page += NotesBox(notes);
  page += "<div class=\"entry\">\n";
  page += "<h2 class=\"etitle\">" + Text(entry.title) + "</h2>\n";
  page += "<div class=\"ctby\">" + Text(entry.des) + "</div>\n";
  page += "<div class=\"edate\">" + Text(entry.date) + "</div>\n";
  page += "<div class=\"ekwd\">" + Text(kShownKeywords) + "&nbsp;<span class=\"kwds\">" +
          KeywordLinks(entry.keywd) + "</span></div>\n";
  page += "<div class=\"erout\">" + RouteText(entry.rout) + "</div>\n";
  // A failed add has no number: -1 is none.
  if (!failed) {
    page += "<div class=\"eid\">" + Text(Fill(kShownNumber, {{"id", entry.id}})) + "</div>\n";
  }
  page += "</div>\n";
  // The delete form's question is stored in a data attribute, HTML-escaped, and read by confirm
  // when the form is submitted.
  if (editable) {
    page += "<hr><h2>" + Text(retry_edit ? kSaveAgainHeading : kEditHeading) + "</h2>\n" +
            FormStart(names::kEditForm, "edit_entryp.py", true) + ">\n" + IdField(entry.id) +
            "<table class=\"fields\">\n" + EntryFields(names::kEditForm, entry) +
            SubmitRow(retry_edit ? kSaveAgainButton : kUpdateButton) + "</table></form>\n" +
            FormStart(names::kDeleteForm, "edit_delep.py") +
            " onsubmit=\"return confirm(this.dataset.question);\" data-question=\"" +
            Text(DeleteQuestion(entry)) + "\">\n" + IdField(entry.id) +
            "<input class=\"delete\" type=\"submit\" value=\"" + Text(kDeleteButton) +
            "\">\n"
            "</form>\n" +
            kFieldCountScript;
    // What is offered again stays an edit of this entry, whatever became of
    // it meanwhile: sending it again must never make a second entry.
    if (!retry_edit) page += GoneEntryScript();
  } else if (failed) {
    // A failed add is offered again as a new entry, pre-filled with what was sent.
    page += "<hr><h2>" + Text(kSaveAgainHeading) + "</h2>\n" +
            FormStart(names::kRetryForm, "new_entry.py", true) + ">\n" +
            "<table class=\"fields\">\n" + EntryFields(names::kRetryForm, entry) +
            SubmitRow(kSaveAgainButton) + "</table></form>\n" + kFieldCountScript;
  } else {
    // Reached when the id is neither "-1" nor decimal, with no add failure: the entry is shown
    // with no form.
    page += "<p class=\"error\">" + Text(kNoNumberNote) + "</p>\n";
  }
  return page + Tail(back_key);
}

// Only the box and empty result containers are written here; /search.js fills the count, the stale
// note and the list.
std::string SearchPage(std::string_view query) {
  return Head() + "<h2><label for=\"q\">" + Text(kSearchHeading) +
         "</label></h2>\n"
         "<div class=\"finder\"><input type=\"search\" id=\"q\" autocomplete=\"off\" "
         "spellcheck=\"false\" role=\"combobox\" aria-autocomplete=\"list\" "
         "aria-controls=\"results\" aria-expanded=\"false\" value=\"" +
         Text(query) + "\" placeholder=\"" + Text(kSearchPlaceholder) +
         "\"></div>\n"
         "<div id=\"count\" class=\"found\" role=\"status\" aria-live=\"polite\" "
         "aria-atomic=\"true\"></div>\n"
         "<p id=\"stale\" class=\"stale\" role=\"status\" hidden>" +
         Text(kStaleNote) +
         "</p>\n"
         "<ol id=\"results\" class=\"found\" role=\"listbox\" tabindex=\"0\" aria-label=\"" +
         Text(kResultsLabel) +
         "\"></ol>\n"
         "<script src=\"/search.js\"></script>\n" +
         Tail("");
}

// Each value is shown in a pre element so its line breaks stay visible. The row labels are the
// ShownEntry member names, not the form names.
std::string ForeignPostPage(const ShownEntry& posted) {
  std::string page = Head();
  page += "<h2>" + Text(kForeignHeading) + "</h2>\n<p class=\"error foreign\">" +
          Text(kForeignNote) + "</p>\n<table class=\"fields foreign\">\n";
  // Lists all six values, id and date included, in ShownEntry's order.
  const std::pair<const char*, const std::string*> rows[] = {
      {"id", &posted.id},       {"title", &posted.title}, {"des", &posted.des},
      {"keywd", &posted.keywd}, {"date", &posted.date},   {"rout", &posted.rout}};
  for (const auto& [name, value] : rows) {
    page += std::string("<tr><th>") + name + "</th><td><pre>" + Text(*value) + "</pre></td></tr>\n";
  }
  return page + "</table>\n" + Tail("");
}

std::string WindowOnlyPage() { return MessagePage("Kelvanis", kWindowOnlyNote); }

// Also used by WindowOnlyPage and NotFoundPage; its back link goes to the unfiltered list.
std::string MessagePage(std::string_view heading, std::string_view message) {
  return Head() + "<h2>" + Text(heading) + "</h2>\n<p class=\"error\">" + Text(message) + "</p>\n" +
         Tail("");
}

// Head and Tail("") for pages built outside this file.
std::string SitePageHead() { return Head(); }

std::string SitePageTail() { return Tail(""); }

std::string NotFoundPage(std::string_view message) {
  return MessagePage(kNotFoundHeading, message);
}

// The folder is escaped once and reused everywhere it appears. An empty home_url is shown as
// kEmptyValue instead of as nothing.
std::string InfoPage(std::string_view app_dir, std::string_view home_url) {
  const std::string dir = Text(app_dir);
  const std::string url = Text(home_url.empty() ? std::string_view(kEmptyValue) : home_url);
  // The settings path is built by appending "kelvanis.ini" directly, which relies on app_dir
  // ending in "/". kInfoHomeUrlHtml is inserted as markup, without escaping.
  return Head() + "<div class=\"info\">\n<h2>" + Text(kInfoHeading) + "</h2>\n<p>" +
         Text(kInfoIntro) + "</p>\n<h3>" + Text(kInfoPlacesHeading) +
         "</h3>\n"
         "<table class=\"fields\">\n"
         "<tr><th>" +
         Text(kInfoDataFolder) + "</th><td><code>" + dir + "</code></td></tr>\n<tr><th>" +
         Text(kInfoEntries) + "</th><td>" + Fill(kInfoEntriesHtml, {{"dir", dir}}) +
         "</td></tr>\n<tr><th>" + Text(kInfoSettings) + "</th><td><code>" + dir +
         "kelvanis.ini</code></td></tr>\n<tr><th>" + Text(kInfoPages) + "</th><td>" +
         Fill(kInfoPagesHtml, {{"dir", dir}}) +
         "</td></tr>\n"
         "</table>\n<h3>" +
         Text(kInfoHomeUrlHeading) + "</h3>\n<p>" + kInfoHomeUrlHtml + "</p>\n<p>" +
         Fill(kInfoValueHtml, {{"url", url}}) + "</p>\n<p>" + Text(kInfoChange) +
         "</p>\n"
         "<pre class=\"erout\">[common]\nhome_url=https://example.jp/kelvanis/</pre>\n"
         "<h3>" +
         Text(kBackupsHeading) + "</h3>\n<p><a id=\"backups\" href=\"/py/p/backups.py\">" +
         Text(kBackupsHeading) + "…</a></p>\n</div>\n" + Tail("");
}

}  // namespace kelvanis
