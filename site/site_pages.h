// The pages of the local service: the new-entry form, the viewer of one
// entry and the not-found page. Every function returns a whole UTF-8 HTML
// document. Values may hold any bytes: each is cleaned with ValidUtf8 and
// HTML-escaped where it is written, and percent-encoded where it becomes
// part of a link.
//
// The pages link to "homep.html?key=..." beside them, which the browser's
// navigation handler turns into a search on the start page, and post their
// forms to "new_entry.py", "edit_entryp.py" and "edit_delep.py" beside them,
// which the handler carries out locally. Each page loads the page folder's
// stylesheet and script (/sviewl.css, /streetviewl.js); the script guards
// the forms "nform" and "eform" against leaving them with unsaved changes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvanis {

// An entry as the viewer shows it; every text in UTF-8.
struct ShownEntry {
  std::string id;
  std::string title;
  std::string des;
  std::string keywd;
  std::string date;
  std::string rout;
};

// A remark on one field of an entry, by the field's form name ("title",
// "desc", "keywd" or "rout"; "" for the entry as a whole).
struct FieldNote {
  std::string field;
  std::string text;
};

// The words of a keyword line: the pieces between ASCII spaces and
// ideographic spaces (U+3000), empty pieces left out.
std::vector<std::string> SplitKeywords(std::string_view keywd);

// The form for a new entry (title, desc, keywd, rout) posting to
// "new_entry.py", with a link back to the list searched for `back_key`.
std::string NewEntryPage(std::string_view back_key);

// What became of the save or the delete that the viewer is shown after.
enum class SaveFailure {
  kNone,
  kAdd,     // a new entry was not stored
  kEdit,    // the changes to an entry were not stored
  kDelete,  // the entry was not deleted
};

// The entry with each keyword a search link and a route that is one http or
// https address a link to it (which the window opens in the desktop's
// browser), after a box that lists
// `notes` when there are any. When its id is "-1" the page says that the
// entry could not be saved, shows what was sent and offers it again in a
// new-entry form, to send once more as it is or changed; when the id is any
// other decimal number it adds a pre-filled edit form posting to
// "edit_entryp.py" and a delete button posting to "edit_delep.py" after a
// confirmation that names the entry by its title; with no usable id it
// shows the entry alone. The edit form asks "exists.py?id=" beside it
// whenever the page is shown, also from the history; for an entry deleted
// meanwhile it says so and becomes a form that saves a new entry
// (新しい項目として保存) instead. The new-entry
// and edit forms show how many of the 1024 bytes each field uses as stored
// (/fieldcount.js) and ask before sending a field over the limit.
//
// After a failed save (`failure`, why in `problem`, UTF-8) the page says so
// first. A failed add is the entry whose id is "-1", shown without a
// number. A failed edit shows what was sent, with the number, and offers it
// again in a form (もう一度保存する) that posts to "edit_entryp.py" with the
// entry's id, never to "new_entry.py". A failed delete shows the entry as
// stored, its forms and its delete button as usual.
std::string EntryPage(const ShownEntry& entry, std::string_view back_key,
                      const std::vector<FieldNote>& notes = {},
                      SaveFailure failure = SaveFailure::kNone, std::string_view problem = {});

// The search page: one box whose results follow every keystroke, a combobox
// of the list of results (a listbox) whose count is a polite live region,
// for screen readers. Its script
// (page/search.js, served as "/search.js") asks "find.py?q=..." beside it.
// `query` (the page's own "q", from a link elsewhere) starts in the box and
// is searched at once.
std::string SearchPage(std::string_view query = {});

// A post to the viewer that no page of the program sent: its values as
// plain text under a line saying they do not come from this program; no
// form, no word on whether anything was saved.
std::string ForeignPostPage(const ShownEntry& posted);

// The viewer's one answer to requests other than the window's own page
// loads, the same whatever entry they name.
std::string WindowOnlyPage();

// A page that says `message` under `heading` and links to the list.
std::string MessagePage(std::string_view heading, std::string_view message);

// The page about the program that 公式ホームページ shows while home_url is
// no web address: what the program is, where its data folder `app_dir`
// (ending in "/") keeps the entries and the settings, what home_url means
// (its value now: `home_url`) and how to set it. It only tells; no page
// writes the settings.
std::string InfoPage(std::string_view app_dir, std::string_view home_url);

// MessagePage("not found", message).
std::string NotFoundPage(std::string_view message);

// The beginning and the end of every page of the local service, for pages
// written elsewhere (site/backups_page.h).
std::string SitePageHead();
std::string SitePageTail();

}  // namespace kelvanis
