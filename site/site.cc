#include "site/site.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "codec/form_fields.h"
#include "codec/json_string.h"
#include "codec/sjis.h"
#include "codec/utf8_check.h"
#include "pages/error_page.h"
#include "search/hit_json.h"
#include "search/search_index.h"
#include "settings/settings.h"
#include "site/backups_page.h"
#include "site/field_count.h"
#include "site/save_report.h"
#include "site/site_pages.h"
#include "store/store.h"
#include "texts/fill.h"
#include "texts/texts.h"

namespace kelvanis {

namespace {

constexpr char kHtmlType[] = "text/html; charset=UTF-8";

// The path of a URL ("/" and what follows the authority, up to the query)
// and its query (after "?", up to a fragment).
struct RequestTarget {
  std::string path;
  std::string query;
};

RequestTarget SplitUrl(std::string_view url) {
  RequestTarget target;
  url = url.substr(0, url.find('#'));
  size_t question = url.find('?');
  if (question != std::string_view::npos) {
    target.query = url.substr(question + 1);
    url = url.substr(0, question);
  }
  size_t scheme_end = url.find("://");
  if (scheme_end != std::string_view::npos) {
    url.remove_prefix(scheme_end + 3);
    size_t slash = url.find('/');
    url = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
  }
  target.path = url.empty() ? "/" : std::string(url);
  return target;
}

SchemeResponse HtmlResponse(int status, std::string body) {
  return SchemeResponse{status, kHtmlType, std::move(body)};
}

SchemeResponse NotFound(std::string_view message) {
  return HtmlResponse(404, NotFoundPage(message));
}

// A file of the program folder's page/ folder, sent as it is.
SchemeResponse Asset(const std::string& app_dir, const std::string& name,
                     const std::string& content_type) {
  std::ifstream file(app_dir + "page/" + name, std::ios::binary);
  if (!file) return NotFound(kPageNotFoundNote);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return SchemeResponse{200, content_type, bytes.str()};
}

bool HasField(const FormFields& fields, std::string_view name) {
  for (const FormField& field : fields) {
    if (field.name == name) return true;
  }
  return false;
}

// The entry as the viewer shows it: texts as the user sees them.
ShownEntry Shown(const Entry& stored) {
  return ShownEntry{SjisToUtf8(stored.id),         SjisToDisplayUtf8(stored.title),
                    SjisToDisplayUtf8(stored.des), SjisToDisplayUtf8(stored.keywd),
                    SjisToUtf8(stored.edate),      SjisToDisplayUtf8(stored.rout)};
}

// Reads the stored entry whose id is the decimal number `id` into `entry`,
// which stays empty for any other text or a missing entry. Returns the
// read's Status: busy while another program holds the database past the
// busy timeout, bad_database() for a file that cannot be read whole, and
// ok otherwise, also when nothing was found.
Status StoredEntry(const std::string& app_dir, const std::string& id, std::optional<Entry>* entry,
                   const StoreOptions& options) {
  entry->reset();
  long long number = 0;
  auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
  if (id.empty() || error != std::errc() || end != id.data() + id.size()) return Status();
  const Status status = TryReadEntry(app_dir, number, entry, options);
  return status.busy() || status.bad_database() ? status : Status();
}

// A database that cannot be read whole, told as the start page tells it:
// the file named, why, and the steps to recover. Never "no such entry".
SchemeResponse BadDatabase(const std::string& app_dir, const Status& status) {
  return HtmlResponse(500, ErrorPage(BadDatabaseText(DatabasePath(app_dir), status)));
}

// After a save that failed: when the database cannot be read whole, the
// file named and the steps to recover, as the start page gives them; none
// otherwise.
std::vector<FieldNote> BadDatabaseNotes(const std::string& app_dir, const StoreOptions& options) {
  std::optional<Entry> none;
  const Status read = TryReadEntry(app_dir, 0, &none, options);
  if (!read.bad_database()) return {};
  const ErrorPageText text = BadDatabaseText(DatabasePath(app_dir), read);
  std::vector<FieldNote> notes = {{"", text.reason}};
  std::string_view advice = text.advice;
  while (!advice.empty()) {
    const size_t end = std::min(advice.find('\n'), advice.size());
    if (end > 0) notes.push_back({"", std::string(advice.substr(0, end))});
    advice.remove_prefix(std::min(end + 1, advice.size()));
  }
  return notes;
}

// The start page's list posts an entry with "bkey": shown as stored.
SchemeResponse ViewListed(const std::string& app_dir, const std::string& id,
                          const std::string& back_key, const StoreOptions& options) {
  std::optional<Entry> stored;
  const Status read = StoredEntry(app_dir, id, &stored, options);
  if (read.busy()) return HtmlResponse(503, MessagePage(kDatabaseBusyHeading, kEntryBusyNote));
  if (read.bad_database()) return BadDatabase(app_dir, read);
  if (!stored) {
    return HtmlResponse(200, MessagePage(kNoEntryHeading, Fill(kEntryNotStoredNote, {{"id", id}}) +
                                                              kMaybeDeletedNote));
  }
  return HtmlResponse(200, EntryPage(Shown(*stored), back_key));
}

// The viewer for the program's own hand-off after a save. An entry that has
// a number is shown as the database holds it, with a note on every field
// stored otherwise than it was sent. A save that failed ("failed" and
// "problem" after the six fields, router/router.h) shows what was typed
// again; a delete that failed, the entry as it is still stored.
SchemeResponse ViewHandoff(const std::string& app_dir, const FormFields& fields,
                           const ShownEntry& posted, const StoreOptions& options) {
  const std::string back_key = FieldValue(fields, "bkey");
  const std::string failed = FieldValue(fields, "failed");
  const std::string problem = FieldValue(fields, "problem");
  if (posted.id == "-1" || failed == "add") {
    return HtmlResponse(200, EntryPage(posted, back_key, BadDatabaseNotes(app_dir, options),
                                       SaveFailure::kAdd, problem));
  }
  if (!IsDecimalId(posted.id)) return HtmlResponse(200, EntryPage(posted, back_key));
  // What was typed, offered again; the stored entry is as it was.
  if (failed == "edit") {
    return HtmlResponse(200, EntryPage(posted, back_key, BadDatabaseNotes(app_dir, options),
                                       SaveFailure::kEdit, problem));
  }
  std::optional<Entry> stored;
  const Status read = StoredEntry(app_dir, posted.id, &stored, options);
  if (read.bad_database()) return BadDatabase(app_dir, read);
  if (read.busy()) {
    // The save itself went through; only reading it back did not.
    return HtmlResponse(
        200, EntryPage(posted, back_key, {{"", std::string(kEntryBusyNote) + kShowingSentNote}}));
  }
  if (!stored) {
    return HtmlResponse(
        200, EntryPage(posted, back_key,
                       {{"", Fill(kEntryNotStoredNote, {{"id", posted.id}}) + kShowingSentNote}}));
  }
  // The entry as it is still stored, with its delete button.
  if (failed == "delete") {
    return HtmlResponse(200,
                        EntryPage(Shown(*stored), back_key, {}, SaveFailure::kDelete, problem));
  }
  std::vector<FieldNote> notes;
  const std::pair<const char*, std::string_view> sent[] = {{"title", posted.title},
                                                           {"desc", posted.des},
                                                           {"keywd", posted.keywd},
                                                           {"rout", posted.rout}};
  const std::string* kept[] = {&stored->title, &stored->des, &stored->keywd, &stored->rout};
  for (size_t i = 0; i < std::size(sent); ++i) {
    std::string text = StoredDifference(sent[i].second, *kept[i]);
    if (!text.empty()) notes.push_back({sent[i].first, std::move(text)});
  }
  return HtmlResponse(200, EntryPage(Shown(*stored), back_key, notes));
}

// A post to the viewer: the hand-off, the start page's list, or a post of
// some other page, whose values are shown as text and nothing more.
SchemeResponse ViewPosted(const std::string& app_dir, const std::string& body,
                          const RequestTrust& trust, const StoreOptions& options) {
  FormFields fields = ParseFormFields(body);
  ShownEntry posted;
  posted.id = FieldValue(fields, "id");
  posted.title = FieldValue(fields, "title");
  posted.des = FieldValue(fields, "des");
  posted.keywd = FieldValue(fields, "keywd");
  posted.date = FieldValue(fields, "date");
  posted.rout = FieldValue(fields, "rout");
  if (trust.handoff) return ViewHandoff(app_dir, fields, posted, options);
  if (HasField(fields, "bkey") && IsDecimalId(posted.id) && posted.id[0] != '-') {
    return ViewListed(app_dir, posted.id, FieldValue(fields, "bkey"), options);
  }
  return HtmlResponse(200, ForeignPostPage(posted));
}

// The viewer for the stored entry named by the query's "id".
SchemeResponse ViewStored(const std::string& app_dir, const std::string& query,
                          const StoreOptions& options) {
  FormFields fields = ParseFormFields(query);
  std::optional<Entry> stored;
  const Status read = StoredEntry(app_dir, FieldValue(fields, "id"), &stored, options);
  if (read.busy()) return HtmlResponse(503, MessagePage(kDatabaseBusyHeading, kEntryBusyNote));
  if (read.bad_database()) return BadDatabase(app_dir, read);
  if (!stored) return NotFound(kNoSuchEntryNote);
  return HtmlResponse(200, EntryPage(Shown(*stored), FieldValue(fields, "bkey")));
}

// The entries that the query's "q" finds, as JSON; a search that could not
// be made answers 500 with the reason in "error".
SchemeResponse Find(const std::string& app_dir, const std::string& query, SearchIndex* search) {
  std::optional<SearchIndex> own;
  if (search == nullptr) search = &own.emplace(DatabasePath(app_dir));
  SearchResult result = search->Find(FieldValue(ParseFormFields(query), "q"), kShownResults);
  return SchemeResponse{result.status.ok() ? 200 : 500, "application/json; charset=UTF-8",
                        ResultJson(result)};
}

// Whether the query's "id" names a stored entry, as JSON: {"exists":true},
// {"exists":false}, or {"exists":null} when it cannot tell: the database
// busy, or one that cannot be read whole, which adds "problem" (why, the
// file named) and "advice" (the steps to recover). Only a page of the
// local service can read the answer.
SchemeResponse Exists(const std::string& app_dir, const std::string& query,
                      const StoreOptions& options) {
  std::optional<Entry> stored;
  const Status read =
      StoredEntry(app_dir, FieldValue(ParseFormFields(query), "id"), &stored, options);
  std::string json;
  if (read.bad_database()) {
    const ErrorPageText text = BadDatabaseText(DatabasePath(app_dir), read);
    json = "{\"exists\":null,\"problem\":" + JsonString(text.reason) +
           ",\"advice\":" + JsonString(text.advice) + "}";
  } else {
    json = std::string("{\"exists\":") + (read.busy() ? "null" : stored ? "true" : "false") + "}";
  }
  return SchemeResponse{200, "application/json; charset=UTF-8", std::move(json)};
}

SchemeResponse Answer(const std::string& app_dir, const std::string& method,
                      const RequestTarget& target, const std::string& body, SearchIndex* search,
                      const StoreOptions& options, const RequestTrust& trust) {
  if (target.path == "/py/p/new.py") {
    return HtmlResponse(200, NewEntryPage(FieldValue(ParseFormFields(target.query), "bkey")));
  }
  if (target.path == "/py/p/view.py") {
    // One answer for every id to all but the window's own page loads.
    if (!trust.top_level && !trust.handoff) return HtmlResponse(200, WindowOnlyPage());
    if (method == "POST") return ViewPosted(app_dir, body, trust, options);
    return ViewStored(app_dir, target.query, options);
  }
  if (target.path == "/py/p/exists.py") return Exists(app_dir, target.query, options);
  if (target.path == "/fieldcount.js") {
    return SchemeResponse{200, "text/javascript; charset=UTF-8", FieldCountScript()};
  }
  if (target.path == "/py/p/search.py") {
    return HtmlResponse(200, SearchPage(FieldValue(ParseFormFields(target.query), "q")));
  }
  if (target.path == "/py/p/backups.py") {
    if (!trust.top_level) return HtmlResponse(200, WindowOnlyPage());
    return BackupsPage(app_dir, target.query);
  }
  if (target.path == "/about.html") {
    return HtmlResponse(200, InfoPage(ValidUtf8(app_dir), SjisToUtf8(ReadSiteUrl(app_dir))));
  }
  if (target.path == "/py/p/find.py") return Find(app_dir, target.query, search);
  if (target.path == "/search.js") {
    return Asset(app_dir, "search.js", "text/javascript; charset=UTF-8");
  }
  if (target.path == "/sviewl.css") return Asset(app_dir, "sviewl.css", "text/css; charset=UTF-8");
  if (target.path == "/streetviewl.js") {
    return Asset(app_dir, "streetviewl.js", "text/javascript; charset=UTF-8");
  }
  return NotFound(kPageNotFoundNote);
}

}  // namespace

SchemeResponse HandleSiteRequest(const std::string& app_dir, const std::string& method,
                                 const std::string& url, const std::string& body,
                                 SearchIndex* search, const StoreOptions& options,
                                 const RequestTrust& trust) {
  SchemeResponse response = Answer(app_dir, method, SplitUrl(url), body, search, options, trust);
  response.headers = {{"Cache-Control", "no-store"},
                      {"Content-Security-Policy", "frame-ancestors 'self'"},
                      {"X-Frame-Options", "SAMEORIGIN"}};
  return response;
}

}  // namespace kelvanis
