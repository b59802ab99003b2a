// kelvanis-db: creates, lists, shows, changes, renders, searches, exports
// and imports the entry database of a data folder through the program's
// own store, search and page code. `kelvanis-db --help` lists the commands,
// `kelvanis-db COMMAND --help` explains one; the table below holds both.
//
// Without --dir the folder is the program's data folder (datadir/).
//
// Errors, whatever raised them, are one line on standard error and a
// non-zero exit status. Each command opens the database read-write where the
// file allows it, so that SQLite rolls back what a crashed writer left; a
// database locked by another program past the busy timeout is reported as
// such and nothing is changed (render leaves the old page).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/form.h"
#include "codec/hex.h"
#include "codec/sjis.h"
#include "codec/utf8_check.h"
#include "datadir/data_folder.h"
#include "pages/home_page.h"
#include "pages/html.h"
#include "search/search_index.h"
#include "settings/settings.h"
#include "store/atomic_file.h"
#include "store/connection.h"
#include "store/entries.h"
#include "store/entry_fields.h"
#include "store/new_database.h"
#include "store/store.h"
#include "tools/arguments.h"
#include "tools/backup_commands.h"
#include "tools/bookmark_export.h"
#include "tools/entry_check.h"
#include "tools/entry_io.h"
#include "tools/entry_text.h"
#include "tools/keyword_line.h"
#include "tools/search_line.h"

#ifndef KELVANIS_VERSION
// Used when the build defines no version; --version then prints "kelvanis-db unknown".
#define KELVANIS_VERSION "unknown"
#endif

namespace kelvanis {
namespace {

// The program's data folder, readied for use.
std::string ReadyDataFolder() {
  // Located from the running program's path and prepared as the program's first start does; a
  // folder that cannot be prepared ends the command with that message, before any command runs.
  const DataFolder folder = LocateDataFolder(ProgramPath());
  const DataFolderStatus prepared = PrepareDataFolder(folder);
  if (!prepared.ok()) Fail("", prepared.status.message());
  return folder.dir;
}

// The --help lines that name the data folder.
std::string DataFolderHelp() {
  const DataFolder folder = LocateDataFolder(ProgramPath());
  // An empty dir means no folder could be located; the status of PrepareDataFolder supplies the
  // reason printed in the help.
  if (folder.dir.empty()) return "  none: " + PrepareDataFolder(folder).status.message() + "\n";
  return "  " + folder.dir +
         (folder.portable
              ? " (the program folder beside kelvanis-db)\n"
              : " (the user's data folder; installed files in " + folder.installed + ")\n");
}

// Fails unless the database file exists. What it holds is checked by the
// command's own statements, so that a lock taken at any time meets one of
// them and is reported.
void CheckDatabase(const std::string& path) {
  if (!FileExists(path)) Fail(path, "no such database (kelvanis-db init creates one)");
}

// Fails with `what` and the cause unless `result` is kOk.
void Check(const std::string& path, const Status& result, const std::string& what) {
  // what is a prefix such as "nothing was deleted: "; an empty one leaves the store's message to
  // stand alone.
  if (!result.ok()) Fail(path, what + result.message());
}

void CheckOutput(const std::string& path) {
  // fflush pushes out what earlier Print calls buffered and reports a failed write, such as a full
  // disk or closed pipe; ferror catches failures already recorded on the stream.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) Fail(path, "cannot write standard output");
}

// Write errors are not checked here; each command calls CheckOutput once at its end.
void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// `text` fit for a terminal: each control character (C0, DEL, and C1 as
// UTF-8) a "?", so that no name or title from a file can drive the
// terminal.
std::string Printable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // C1 controls U+0080 to U+009F are C2 80 to C2 9F in UTF-8; both bytes become one "?". For "a"
    // followed by ESC and "[31m", only the ESC becomes "?".
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '?';
      ++i;
    } else {
      out += c < 0x20 || c == 0x7F ? '?' : text[i];
    }
  }
  return out;
}

// A line on standard error.
void Say(const std::string& text) {
  // Every message passes through Printable, including those that quote names or values from the
  // command line or from files.
  std::fprintf(stderr, "kelvanis-db: %s\n", Printable(text).c_str());
}

// A note on standard error that does not end the command.
void Note(const std::string& text) { Say(text); }

// JSON lines with --json or when standard output is not a terminal;
// readable text on a terminal.
bool WantsJson(const Arguments& args) { return args.Has("--json") || isatty(STDOUT_FILENO) == 0; }

// A whole number of 0 or more from option `name`; SIZE_MAX when not given.
size_t LimitOption(const Arguments& args) {
  // SIZE_MAX acts as no limit, since List and Search compare their count against it.
  if (!args.Has("--limit")) return SIZE_MAX;
  const std::string given = args.Value("--limit");
  size_t limit = 0;
  auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), limit);
  // from_chars takes no sign for an unsigned type and stops at the first non-digit, so "-1", "+5"
  // and "5x" fail like an empty value; a number too large for size_t reports an out-of-range
  // error.
  if (given.empty() || error != std::errc() || end != given.data() + given.size()) {
    Fail("", "--limit needs a whole number of 0 or more, not \"" + given + "\"");
  }
  return limit;
}

// An entry id given on the command line.
long long IdArgument(const std::string& text) {
  long long id = 0;
  // The tests run in order by short-circuit: IsDecimalId checks the form, a leading '-' is refused
  // before stoll runs, and 0 or anything over INT32_MAX is refused after, so the accepted ids run
  // from 1 to 2147483647.
  if (!IsDecimalId(text) || text[0] == '-' || (id = std::stoll(text)) == 0 || id > INT32_MAX) {
    Fail("", "\"" + text + "\" is not an entry id (a whole number from 1)");
  }
  return id;
}

// ---- the entry fields of add and edit ------------------------------------

struct FieldOption {
  const char* option;  // --title
  const char* field;   // the form's field, "desc" for the description
  const char* column;  // the table's column, "des"
};
// The order (title, description, keywords, route) is shared: FieldValues, PostedValues and
// NoteCuts all index by it, and Edit puts the keyword line at index 2.
constexpr FieldOption kFieldOptions[] = {{"--title", "title", "title"},
                                         {"--desc", "desc", "des"},
                                         {"--keywords", "keywd", "keywd"},
                                         {"--route", "rout", "rout"}};

// `text` with every line break (CR LF, LF or CR) as CR LF, as a browser
// posts a text area.
std::string CrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR directly followed by LF counts as one break, so "a\r\nb", "a\nb" and "a\rb" all become
    // "a\r\nb".
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Standard input whole, without its last line breaks.
std::string ReadStandardInput() {
  // Reads to the end of input; bad() is set only by a failed read, not by reaching the end.
  std::string text(std::istreambuf_iterator<char>(std::cin), {});
  if (std::cin.bad()) Fail("", "cannot read standard input");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.find('\0') != std::string::npos) Fail("", "standard input holds a NUL byte");
  return text;
}

// The literal UTF-8 values of the field options given, in kFieldOptions
// order (nullopt where not given); "-" reads that one field from standard
// input.
std::vector<std::optional<std::string>> FieldValues(const Arguments& args) {
  std::vector<std::optional<std::string>> values;
  bool stdin_used = false;
  for (const FieldOption& field : kFieldOptions) {
    if (!args.Has(field.option)) {
      // An empty optional keeps each position aligned with kFieldOptions, so callers can index the
      // result by field.
      values.emplace_back();
      continue;
    }
    std::string value = args.Value(field.option);
    // Standard input can be read only once, so a second "-" would find it already consumed and is
    // refused.
    if (value == "-") {
      if (stdin_used) Fail("", "only one field can be read from standard input (\"-\")");
      stdin_used = true;
      value = ReadStandardInput();
    }
    if (!IsValidUtf8(value)) Fail("", std::string(field.option) + " is not valid UTF-8");
    values.push_back(CrLf(value));
  }
  return values;
}

// Notes each Shift_JIS value of `sjis` (by kFieldOptions) that the store
// cuts.
void NoteCuts(const std::vector<std::optional<std::string>>& sjis) {
  for (size_t i = 0; i < sjis.size(); ++i) {
    if (!sjis[i]) continue;
    // DroppedCharacters counts what the store would cut from this Shift_JIS value; a note is
    // printed only when something is dropped, such as "des cut to 1024 bytes: 3 characters
    // dropped".
    if (const size_t dropped = DroppedCharacters(*sjis[i]); dropped > 0) {
      Note(std::string(kFieldOptions[i].column) + " cut to 1024 bytes: " + std::to_string(dropped) +
           (dropped == 1 ? " character" : " characters") + " dropped");
    }
  }
}

// Tells add and edit whether any of the four field options was given, to refuse mixing them with a
// FORM.
bool AnyField(const Arguments& args) {
  for (const FieldOption& field : kFieldOptions) {
    if (args.Has(field.option)) return true;
  }
  return false;
}

// A form argument as a browser would post it: every "&"-separated part
// holds "=" and every "%" starts an escape. A part without "=" is what an
// unescaped "&" inside a value leaves ("title=A&B商店"), which would store a
// cut value.
void CheckFormArgument(const std::string& form) {
  const char kHint[] =
      "; an unescaped \"&\" or \"%\" in a value cuts it: give the texts as they are with "
      "--title, --desc, --keywords and --route";
  size_t start = 0;
  // The <= also visits the empty part after a trailing "&", and empty parts pass, so "title=a&"
  // and "a=1&&b=2" are accepted while "title=A&B" fails on the part "B".
  while (start <= form.size()) {
    size_t end = form.find('&', start);
    if (end == std::string::npos) end = form.size();
    const std::string part = form.substr(start, end - start);
    if (!part.empty() && part.find('=') == std::string::npos) {
      Fail("", "form part \"" + part + "\" has no \"=\"" + kHint);
    }
    start = end + 1;
  }
  // Each "%" needs two hex digits after it; i + 2 >= size means fewer than two bytes follow. The
  // byte is reported counting from 1, so "a=%zz" fails at byte 3.
  for (size_t i = form.find('%'); i != std::string::npos; i = form.find('%', i + 1)) {
    if (i + 2 >= form.size() || !std::isxdigit(static_cast<unsigned char>(form[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(form[i + 2]))) {
      Fail("", "\"%\" at byte " + std::to_string(i + 1) + " of the form starts no escape" + kHint);
    }
  }
}

// The form posted fields of `form` that the store would cut, by
// kFieldOptions.
std::vector<std::optional<std::string>> PostedValues(const std::string& form) {
  // Recovers the four field values from the form text so NoteCuts can check them; the order
  // matches kFieldOptions.
  const PostedEntry posted = ParsePostedEntry(form);
  return {posted.title, posted.desc, posted.keywd, posted.rout};
}

// A bare id like "12" has no "=", while a form like "id=12" does, so edit and delete tell the two
// apart by this test alone.
bool IsForm(const std::string& argument) { return argument.find('=') != std::string::npos; }

// ---- the commands ----------------------------------------------------------

void Init(const Arguments& args) {
  Expect(args, 0, 0, {});
  const std::string path = DatabasePath(args.dir);
  // An existing database file is reported through the status message rather than overwritten, as
  // the init help states.
  if (const Status created = CreateDatabase(path); !created.ok()) Fail(path, created.message());
}

void Add(const Arguments& args) {
  // At most one positional argument, the FORM; otherwise the values come from the field options.
  Expect(args, 0, 1, {"--title", "--desc", "--keywords", "--route"});
  std::string form;
  std::vector<std::optional<std::string>> cut_check;
  if (args.positional.size() == 1) {
    if (AnyField(args)) Fail("", "give either a FORM or the field options, not both");
    form = args.positional[0];
    CheckFormArgument(form);
    // Values are taken from the form before storing, so the cut notes can follow only a successful
    // store.
    cut_check = PostedValues(form);
  } else {
    if (!AnyField(args)) {
      Fail("", "add needs at least one of --title, --desc, --keywords, --route");
    }
    // The values go to the store as a browser would post them.
    const auto values = FieldValues(args);
    for (size_t i = 0; i < values.size(); ++i) {
      if (!values[i]) continue;
      // QueryEscape keeps each literal value one form field: --title 'A&B' is percent-escaped
      // instead of splitting into a part "B".
      form += std::string(form.empty() ? "" : "&") + kFieldOptions[i].field + "=" +
              QueryEscape(*values[i]);
    }
    cut_check = PostedValues(form);
  }
  const std::string path = DatabasePath(args.dir);
  // Checked after every argument error, so a mistyped option is reported even when no database
  // exists.
  CheckDatabase(path);
  int id = -1;
  // id stays -1 unless TryAddEntry stores the entry; a failure ends the command before anything is
  // printed.
  Check(path, TryAddEntry(args.dir, form, &id), "the entry was not stored: ");
  // Notes come only after the store succeeds, so a refused entry reports no cuts.
  NoteCuts(cut_check);
  std::printf("%d\n", id);
}

// Prints entry `id` as show does, after a change.
void PrintEntry(const Arguments& args, const std::string& path, long long id) {
  std::optional<Entry> entry;
  // The change is already stored at this point, so a failed read says so rather than reporting a
  // failed change.
  Check(path, TryReadEntry(args.dir, id, &entry), "the entry was changed but cannot be read: ");
  if (!entry) Fail(path, "the entry with id " + std::to_string(id) + " is gone");
  const ShownEntry shown = ShownFromEntry(*entry);
  // WantsJson gives JSON with --json or when standard output is not a terminal, matching show.
  Print(WantsJson(args) ? EntryJson(shown) + "\n" : EntryDetail(shown));
  CheckOutput(path);
}

// The keyword line of entry `id` with the words of --remove-keyword taken
// out and those of --add-keyword added (Shift_JIS), refused when it would
// pass 1024 bytes.
std::string ChangedKeywords(const Arguments& args, const std::string& path, long long id) {
  // Each value must be valid UTF-8 and a single line, and in Shift_JIS it must hold at least one
  // word as KeywordWords splits it, so a value of only spaces is refused.
  auto words = [&](const char* option) {
    std::vector<std::string> sjis;
    auto it = args.lists.find(option);
    if (it == args.lists.end()) return sjis;
    for (const std::string& value : it->second) {
      if (!IsValidUtf8(value)) Fail("", std::string(option) + " is not valid UTF-8");
      if (value.find_first_of("\r\n") != std::string::npos) {
        Fail("", std::string(option) + " takes words, not lines");
      }
      if (KeywordWords(Utf8ToSjis(value)).empty()) {
        Fail("", std::string(option) + " needs a word, not \"" + value + "\"");
      }
      sjis.push_back(Utf8ToSjis(value));
    }
    return sjis;
  };
  const std::vector<std::string> add = words("--add-keyword");
  const std::vector<std::string> remove = words("--remove-keyword");
  // Word errors are reported before the database is opened; the entry is read because the new line
  // is built from its stored keywords.
  CheckDatabase(path);
  std::optional<Entry> entry;
  Check(path, TryReadEntry(args.dir, id, &entry), "the entry was not changed: ");
  if (!entry) Fail(path, "no entry with id " + std::to_string(id));
  KeywordChangeNotes notes;
  // ChangeKeywords applies removals and additions and fills notes with the words that were already
  // present or missing.
  const std::string keywords = ChangeKeywords(entry->keywd, add, remove, &notes);
  // Measured in Shift_JIS bytes, the unit the store limits, and refused rather than cut, so no
  // keyword is kept in part.
  if (keywords.size() > kMaxStoredValueBytes) {
    Fail("", "the keywords would be " + std::to_string(keywords.size()) + " bytes, over the " +
                 std::to_string(kMaxStoredValueBytes) + " a field holds; nothing was changed");
  }
  // Notes are printed only once the line fits, with the words converted back to UTF-8 for the
  // terminal.
  for (const std::string& word : notes.already_there) {
    Note("keyword \"" + SjisToUtf8(word) + "\" is there already");
  }
  for (const std::string& word : notes.not_there) {
    Note("keyword \"" + SjisToUtf8(word) + "\" is not there");
  }
  return keywords;
}

void Edit(const Arguments& args) {
  Expect(args, 1, 1,
         {"--title", "--desc", "--keywords", "--route", "--add-keyword", "--remove-keyword",
          "--json"});
  const std::string path = DatabasePath(args.dir);
  const std::string& target = args.positional[0];
  // Word options count as field changes for the checks below, alongside the four field options.
  const bool keyword_words = args.Has("--add-keyword") || args.Has("--remove-keyword");
  if (IsForm(target)) {
    // The form of the program's edit page: all four texts are rewritten.
    if (AnyField(args) || keyword_words) {
      Fail("", "give either a FORM or an ID with field options, not both");
    }
    CheckFormArgument(target);
    // The form's id is checked before the database is opened, so a form without a valid id=...
    // fails early.
    const long long id = IdArgument(ParsePostedEntry(target).id);
    CheckDatabase(path);
    const Status result = TryEditEntry(args.dir, target);
    // not_found is told apart so the message names the id the form gave.
    if (result.not_found()) Fail(path, "no entry with id " + std::to_string(id));
    Check(path, result, "the entry was not changed: ");
    NoteCuts(PostedValues(target));
    PrintEntry(args, path, id);
    return;
  }
  const long long id = IdArgument(target);
  // An edit with nothing to change is refused before anything is read.
  if (!AnyField(args) && !keyword_words) {
    Fail("",
         "edit needs at least one of --title, --desc, --keywords, --route, --add-keyword, "
         "--remove-keyword");
  }
  // --keywords replaces the whole line and the word options edit it, so both at once would compete
  // for index 2.
  if (args.Has("--keywords") && keyword_words) {
    Fail("", "give either --keywords or --add-keyword and --remove-keyword, not both");
  }
  const auto values = FieldValues(args);
  std::vector<std::optional<std::string>> sjis;
  for (const auto& value : values) {
    // Each given value is converted to Shift_JIS; absent ones stay empty so their columns are left
    // as stored, as the edit help describes.
    sjis.push_back(value ? std::optional<std::string>(Utf8ToSjis(*value)) : std::nullopt);
  }
  // Index 2 is the keywords slot of kFieldOptions; the check above guarantees --keywords did not
  // also fill it.
  if (keyword_words) sjis[2] = ChangedKeywords(args, path, id);
  CheckDatabase(path);
  const FieldChanges changes{sjis[0], sjis[1], sjis[2], sjis[3]};
  const Status result = TryEditEntryFields(args.dir, id, changes);
  // The store's own message is used here, since it already names what was missing.
  if (result.not_found()) Fail(path, result.message());
  Check(path, result, "the entry was not changed: ");
  // sjis includes the merged keyword line, which ChangedKeywords already kept within
  // kMaxStoredValueBytes.
  NoteCuts(sjis);
  PrintEntry(args, path, id);
}

// On a terminal, shows the entries `ids` and asks once whether to delete
// them, on standard error; fails with "nothing deleted" unless the answer
// is yes. End of input is no. Asks nothing with --yes or when standard
// input is not a terminal (a script's pipe).
void ConfirmDelete(const Arguments& args, const std::string& path,
                   const std::vector<long long>& ids) {
  // isatty returns 0 for a pipe or file, so scripts never block on the question.
  if (args.Has("--yes") || isatty(STDIN_FILENO) == 0) return;
  std::string shown;
  for (size_t n = 0; n < ids.size(); ++n) {
    const long long id = ids[n];
    // An id given twice is missing the second time, as the deletion finds.
    if (std::find(ids.begin(), ids.begin() + static_cast<long>(n), id) != ids.begin() + n) {
      Fail(path, "no entry with id " + std::to_string(id) + "; nothing deleted");
    }
    std::optional<Entry> entry;
    Check(path, TryReadEntry(args.dir, id, &entry), "nothing was deleted: ");
    if (!entry) Fail(path, "no entry with id " + std::to_string(id) + "; nothing deleted");
    // Each entry is read and summarized first, so the question is asked only when every id exists.
    shown += EntrySummary(ShownFromEntry(*entry));
  }
  const std::string question =
      ids.size() == 1 ? "Delete this entry? [y/N] "
                      : "Delete these " + std::to_string(ids.size()) + " entries? [y/N] ";
  // The summaries and the question go to standard error, so standard output carries only the
  // deleted entries.
  std::fputs((shown + question).c_str(), stderr);
  std::fflush(stderr);
  std::string answer;
  // getline fails at end of input and leaves answer empty, which counts as no; the newline keeps
  // later messages off the question's line.
  if (!std::getline(std::cin, answer)) std::fputc('\n', stderr);
  // Case and trailing spaces or a CR are ignored, so "Yes\r" and "y " both count as yes.
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r')) answer.pop_back();
  if (answer != "y" && answer != "yes") Fail("", "nothing deleted");
}

void Delete(const Arguments& args) {
  // One or more ids, or a single form; --yes skips the question.
  Expect(args, 1, SIZE_MAX, {"--json", "--yes"});
  const std::string path = DatabasePath(args.dir);
  std::vector<long long> ids;
  // A single argument holding "=" is a form from the delete page, and only its id is used.
  if (args.positional.size() == 1 && IsForm(args.positional[0])) {
    CheckFormArgument(args.positional[0]);
    ids.push_back(IdArgument(ParsePostedEntry(args.positional[0]).id));
  } else {
    for (const std::string& id : args.positional) ids.push_back(IdArgument(id));
  }
  CheckDatabase(path);
  // Asked before any backup or change, so a "no" leaves the folder untouched.
  ConfirmDelete(args, path, ids);
  // Only a deletion of more than one entry makes a backup first.
  if (ids.size() > 1) BackupBeforeChange(args.dir, BackupReason::kDelete);
  std::vector<Entry> deleted;
  const Status result = TryDeleteEntries(args.dir, ids, &deleted);
  // The deletion is all or none, so one missing id fails the whole set.
  if (result.not_found()) Fail(path, result.message() + "; nothing deleted");
  Check(path, result, "nothing was deleted: ");
  for (const Entry& entry : deleted) {
    const ShownEntry shown = ShownFromEntry(entry);
    // Plain headlines are the default even when the output is not a terminal; only --json
    // switches, unlike show and list.
    Print(args.Has("--json") ? EntryJson(shown) + "\n" : EntryHeadline(shown) + "\n");
  }
  CheckOutput(path);
}

void Show(const Arguments& args) {
  Expect(args, 1, 1, {"--json"});
  // The id is checked before the database path is built, so a bad id fails without touching the
  // folder.
  const long long id = IdArgument(args.positional[0]);
  const std::string path = DatabasePath(args.dir);
  CheckDatabase(path);
  std::optional<Entry> entry;
  Check(path, TryReadEntry(args.dir, id, &entry), "");
  if (!entry) Fail(path, "no entry with id " + std::to_string(id));
  const ShownEntry shown = ShownFromEntry(*entry);
  Print(WantsJson(args) ? EntryJson(shown) + "\n" : EntryDetail(shown));
  CheckOutput(path);
}

void List(const Arguments& args) {
  // No positional arguments; --key filters by keyword and --limit caps the count.
  Expect(args, 0, 0, {"--key", "--limit", "--json"});
  const size_t limit = LimitOption(args);
  const bool json = WantsJson(args);
  const std::string path = DatabasePath(args.dir);
  CheckDatabase(path);
  size_t count = 0;
  // Enough is a local type thrown from the visitor to stop VisitEntries once limit entries are
  // printed; it is caught and ignored below.
  struct Enough {};
  Status result;
  try {
    // The key is converted to Shift_JIS so it can match the stored keyword bytes.
    result = VisitEntries(args.dir, Utf8ToSjis(args.Value("--key")), [&](const EntryRow& row) {
      // Tested before printing, so --limit 0 prints nothing and --limit 5 stops on the sixth row.
      if (count == limit) throw Enough{};
      ++count;
      const ShownEntry shown = ShownFromRow(row);
      Print(json ? EntryJson(shown) + "\n" : EntrySummary(shown));
    });
  } catch (const Enough&) {
  }
  // When Enough stopped the visit, result keeps the value it was constructed with.
  Check(path, result, "");
  CheckOutput(path);
}

void Render(const Arguments& args) {
  Expect(args, 0, 0, {"--key", "--com"});
  const std::string path = DatabasePath(args.dir);
  CheckDatabase(path);
  // The site address and the paths come from the data folder; --com and --key are converted to
  // Shift_JIS for the page code.
  const HomePage result =
      BuildHomePage(args.dir, ReadSiteUrl(args.dir), HomePagePath(args.dir),
                    Utf8ToSjis(args.Value("--com")), Utf8ToSjis(args.Value("--key")));
  // A page write failure is reported before any failure to read the entries, each with its own
  // message.
  if (!result.page.ok()) Fail("", "cannot write the page " + result.page.message());
  Check(path, result.entries, "");
}

// The format --format names, else the one `file`'s name says; JSON lines
// for standard input and output.
EntryFormat FileFormat(const Arguments& args, const std::string& file) {
  const std::string format = args.Value("--format");
  // --format wins over the file name; with no file or "-", the standard streams carry JSON lines.
  if (format == "jsonl") return EntryFormat::kJsonLines;
  if (format == "csv") return EntryFormat::kCsv;
  if (format == "html") return EntryFormat::kBookmarks;
  if (!format.empty()) Fail("", "unknown format \"" + format + "\" (jsonl, csv or html)");
  if (file.empty() || file == "-") return EntryFormat::kJsonLines;
  if (const auto named = FormatFromName(file)) return *named;
  Fail("", file + ": cannot tell the format from the name (.jsonl, .csv, .html); give --format");
}

// The entries of an export as a bookmark file, counting those left out.
class BookmarkExport {
 public:
  explicit BookmarkExport(std::function<void(const std::string&)> write)
      : write_(std::move(write)) {
    // The head is written on construction, so Add must follow it and Finish must come after the
    // last Add to close the file.
    write_(BookmarkFileHead());
  }
  void Add(const EntryRow& row) {
    BookmarkLeftOut left_out = BookmarkLeftOut::kNo;
    const std::string lines = writer_.Lines(ShownFromRow(row), &left_out);
    // left_out picks the counter to increase: kNoAddress, kAddressWritten, or written_ for
    // anything else. write_ then receives whatever Lines returned in every case.
    ++(left_out == BookmarkLeftOut::kNoAddress        ? no_address_
       : left_out == BookmarkLeftOut::kAddressWritten ? address_written_
                                                      : written_);
    write_(lines);
  }
  void Finish() { write_(BookmarkFileTail()); }
  std::string Summary() const {
    // With 3 written, 2 without an address and 1 already written, this gives "3 bookmarks written,
    // 3 entries left out (2 without an http or https address, 1 with an address written already)".
    std::string line = std::to_string(written_) + (written_ == 1 ? " bookmark" : " bookmarks") +
                       " written, " + std::to_string(no_address_ + address_written_) +
                       " entries left out";
    if (no_address_ + address_written_ > 0) {
      line += " (" + std::to_string(no_address_) + " without an http or https address, " +
              std::to_string(address_written_) + " with an address written already)";
    }
    return line;
  }

 private:
  std::function<void(const std::string&)> write_;
  BookmarkWriter writer_;
  size_t written_ = 0, no_address_ = 0, address_written_ = 0;
};

void Export(const Arguments& args) {
  Expect(args, 0, 0, {"--format", "--output", "--excel"});
  const std::string output = args.Value("--output");
  // -o given with an empty value is refused rather than falling back to standard output.
  if (args.Has("--output") && output.empty()) Fail("", "-o needs a file name");
  const EntryFormat format = FileFormat(args, output);
  // --excel is checked against the format resolved from --format or the file name.
  const bool excel = args.Has("--excel");
  if (excel && format != EntryFormat::kCsv) Fail("", "--excel applies to CSV only");
  const std::string path = DatabasePath(args.dir);
  CheckDatabase(path);
  // -o FILE is written whole or not at all and synced to the disk. It keeps
  // its permission bits; a new one gets the database's.
  std::optional<AtomicFile> file;
  if (!output.empty()) {
    // The new file's mode is the database's permission bits (0600 passed as the fallback), with
    // owner read and write ORed in.
    file.emplace(output,
                 AtomicFileOptions{.new_mode = PermissionsOf(path, 0600) | 0600, .sync = true});
    if (!file->status().ok()) Fail("", "cannot write the export " + file->status().message());
  }
  // All output passes through write, so every format reaches the AtomicFile or standard output the
  // same way.
  auto write = [&](const std::string& text) {
    if (file) {
      file->Append(text);
    } else {
      std::fwrite(text.data(), 1, text.size(), stdout);
    }
  };
  // A byte-order mark tells Excel the file is UTF-8.
  if (excel) write("\xEF\xBB\xBF");
  // The header follows the byte-order mark, so the mark stays the first bytes of the file.
  if (format == EntryFormat::kCsv) write(CsvHeader());
  std::optional<BookmarkExport> bookmarks;
  // The BookmarkExport constructor writes the file head here, before any row.
  if (format == EntryFormat::kBookmarks) bookmarks.emplace(write);
  // Rows arrive in id order; a bookmark export counts each row, and the other formats write one
  // EntryLine per row.
  const Status result = VisitEntriesById(args.dir, [&](const EntryRow& row) {
    if (bookmarks) {
      bookmarks->Add(row);
    } else {
      write(EntryLine(format, row, excel));
    }
  });
  // A read failure ends the command before Commit, so -o FILE keeps its old content.
  Check(path, result, "");
  if (bookmarks) bookmarks->Finish();
  if (file) {
    // Commit is where the whole file replaces FILE; until then nothing at that name has changed.
    const Status written = file->Commit();
    if (!written.ok()) Fail("", "cannot write the export " + written.message());
  } else {
    CheckOutput(path);
  }
  // The summary is a note on standard error, so it never mixes into a bookmark file written to
  // standard output.
  if (bookmarks) Note(bookmarks->Summary());
}

TextEncoding EncodingOption(const Arguments& args) {
  const std::string given = args.Value("--encoding");
  std::string name;
  // Hyphens and underscores are dropped and letters lowered, so "UTF-8", "utf_8" and "Shift_JIS"
  // match the names below.
  for (char c : given) {
    if (c != '-' && c != '_')
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // With no --encoding the result is kGuess, and the reader tells the encoding from the bytes.
  if (name.empty()) return TextEncoding::kGuess;
  if (name == "utf8") return TextEncoding::kUtf8;
  if (name == "cp932" || name == "shiftjis" || name == "sjis" || name == "windows31j") {
    return TextEncoding::kCp932;
  }
  Fail("", "unknown encoding \"" + given + "\" (utf-8 or cp932)");
}

// The closing line of an import: what it added, updated, left out and cut,
// and where the details are.
std::string ImportSummary(const std::string& file, const ImportCounts& counts,
                          const ReadCounts& read, size_t cuts, size_t detail_lines) {
  // Picks singular or plural: count(1, "link refused", "links refused") gives "1 link refused".
  auto count = [](size_t n, const char* one, const char* more) {
    return std::to_string(n) + " " + (n == 1 ? one : more);
  };
  // Left out adds rows already present to links the reader refused.
  const size_t left_out = counts.skipped + read.refused;
  std::string line = (file == "-" ? std::string("standard input") : file) + ": " +
                     std::to_string(counts.added) + " added, " + std::to_string(counts.replaced) +
                     " updated, " + std::to_string(left_out) + " left out";
  if (left_out > 0) {
    line += " (" + std::to_string(counts.skipped) + " already present, " +
            count(read.refused, "link refused", "links refused") + ")";
  }
  line += ", " + std::to_string(cuts) + " cut";
  if (read.merged > 0) {
    line += ", " + count(read.merged, "link merged into one of the same address",
                         "links merged into ones of the same address");
  }
  if (detail_lines > 0) {
    line += "; " + count(detail_lines, "line above says which", "lines above say which");
  }
  return line;
}

void Import(const Arguments& args) {
  Expect(args, 1, 1, {"--format", "--encoding", "--update", "--new-ids"});
  // The file name also decides the format when --format is not given.
  const std::string& file = args.positional[0];
  const EntryFormat format = FileFormat(args, file);
  // These option checks all run before the file is read or the database touched.
  if (args.Has("--encoding") && format != EntryFormat::kCsv) {
    Fail("", "--encoding applies to CSV only");
  }
  const TextEncoding encoding = EncodingOption(args);
  const bool bookmarks = format == EntryFormat::kBookmarks;
  if (bookmarks && args.Has("--update")) {
    Fail("",
         "--update does not apply to bookmarks: they get new ids, and those already present "
         "are left out");
  }
  if (bookmarks && args.Has("--new-ids")) {
    Fail("", "--new-ids does not apply to bookmarks: they always get new ids");
  }
  if (args.Has("--update") && args.Has("--new-ids")) {
    Fail("", "give either --update or --new-ids: with new ids no entry is updated");
  }
  const std::string path = DatabasePath(args.dir);
  CheckDatabase(path);
  std::vector<ImportedEntry> entries;
  std::vector<std::string> notes;
  std::string error;
  ReadCounts read;
  // A file that cannot be read ends the command before any backup or change.
  if (!ReadEntries(file, format, encoding, &entries, &notes, &error, &read)) Fail("", error);
  // Bookmarks always use kSkipSame; the checks above keep --update and --new-ids away from
  // bookmarks and from each other.
  const ImportMode mode = bookmarks               ? ImportMode::kSkipSame
                          : args.Has("--update")  ? ImportMode::kUpdate
                          : args.Has("--new-ids") ? ImportMode::kNewIds
                                                  : ImportMode::kAdd;
  // The backup is made only after the whole file has been read.
  BackupBeforeChange(args.dir, BackupReason::kImport);
  ImportCounts counts;
  std::vector<std::string> cuts;
  if (!StoreEntries(path, file, entries, mode, isatty(STDERR_FILENO) != 0, &counts, &cuts,
                    &error)) {
    Fail("", error);
  }
  // Notes follow the store, so they describe an import that took place; the summary's last count
  // points back to these lines.
  for (const std::string& note : notes) Note(note);
  for (const std::string& note : cuts) Note(note);
  // The detail count is every reader note plus every cut note printed just above.
  Note(ImportSummary(file, counts, read, cuts.size(), notes.size() + cuts.size()));
}

void Search(const Arguments& args) {
  // One query as the positional argument; --limit caps the hits.
  Expect(args, 1, 1, {"--limit", "--json"});
  const size_t limit = LimitOption(args);
  const bool json = WantsJson(args);
  const std::string path = DatabasePath(args.dir);
  CheckDatabase(path);
  SearchIndex index(path, ReadingCachePath(args.dir));
  // One query, capped at limit hits; a failed search ends the command with the index's message.
  SearchResult result = index.FindOnce(args.positional[0], limit);
  if (!result.status.ok()) Fail("", result.status.message());
  for (const SearchHit& hit : result.hits) {
    // JSON lines come from SearchLine, which adds the match columns; the terminal view reuses
    // EntrySummary.
    Print(json ? SearchLine(hit) + "\n" : EntrySummary(ShownFromHit(hit)));
  }
  CheckOutput(path);
}

// ---- the command table and the help ----------------------------------------

struct Command {
  const char* name;
  void (*run)(const Arguments& args);
  const char* usage;    // after "kelvanis-db [--dir DIR] "
  const char* help;     // what it does and its options, lines indented by two
  const char* example;  // one command line
};

// The table order is the order of the general help's command list; FindCommand matches names in
// it.
constexpr Command kCommands[] = {
    {"init", Init, "init",
     "  Creates an empty kelvanis.db in the data folder; an existing file is left\n"
     "  alone and reported.\n",
     "kelvanis-db --dir ~/kelvanis init"},
    {"add", Add, "add --title T [--desc D] [--keywords K] [--route R] | add FORM",
     "  Stores a new entry and prints its id. Each value is taken as typed (any\n"
     "  &, +, %, =); a value of - reads that one field from standard input. Line\n"
     "  breaks are stored as CR LF. FORM is a form as a browser posts it\n"
     "  (title=...&desc=...&keywd=...&rout=..., UTF-8, percent-encoded).\n",
     "kelvanis-db add --title 'A&B商店' --keywords '買い物 東京' --desc - < note.txt"},
    {"edit", Edit,
     "edit ID [--title T] [--desc D] [--keywords K] [--add-keyword W] [--remove-keyword W] "
     "[--route R] [--json] | edit FORM",
     "  Changes only the fields given and sets the entry's date to now, as the\n"
     "  program's edit does; the other fields keep their stored bytes. A FORM\n"
     "  with id=ID rewrites all four texts, as the program's edit page does.\n"
     "  --add-keyword W and --remove-keyword W (each as often as wanted) add and\n"
     "  take out keyword words, separated as the keyword field separates them\n"
     "  (a half- or full-width space): removals first, then each word not there\n"
     "  yet is added after a space; a keyword line that would pass 1024 bytes\n"
     "  is refused, not cut. Then prints the entry as show does.\n",
     "kelvanis-db edit 12 --add-keyword ramen --remove-keyword udon"},
    {"delete", Delete, "delete ID... [--yes] [--json] | delete id=ID",
     "  Deletes the entries in one transaction, all or none: an id that no entry\n"
     "  has deletes nothing. On a terminal it first shows the entries and asks\n"
     "  once, on standard error, whether to delete them: only y or yes deletes,\n"
     "  anything else or the end of input deletes nothing (exit status 1).\n"
     "  --yes does not ask; nor does it ask when standard input is not a\n"
     "  terminal (a script). Prints each deleted entry's id and title (--json:\n"
     "  the whole entry as JSON).\n",
     "kelvanis-db delete 10 11"},
    {"show", Show, "show ID [--json]",
     "  Prints one entry: every field, labelled, on a terminal; a JSON object\n"
     "  with --json or when the output is not a terminal.\n",
     "kelvanis-db show 12"},
    {"list", List, "list [--key KEY] [--limit N] [--json]",
     "  Prints the entries the start page lists, newest first; --key those whose\n"
     "  keywords contain KEY. On a terminal a readable listing (id, title, route,\n"
     "  date, keywords, the description's first line); with --json or when the output\n"
     "  is not a terminal, one JSON object a line named by the table's columns:\n"
     "  id, title, des, keywd, edate, rout.\n",
     "kelvanis-db list --key 東京 --limit 5"},
    {"search", Search, "search QUERY [--limit N] [--json]",
     "  The search page's results, best first: every word in any field, across\n"
     "  width, case, kana, readings and romaji. JSON lines add to the columns\n"
     "  \"matched\" (the columns where a word occurs), \"rank\" (0 every word in\n"
     "  the title, 1 in title or keywords, 2 elsewhere), \"score\" (how well it\n"
     "  matches, larger first) and \"marked\". On a terminal a readable listing\n"
     "  as list prints it.\n",
     "kelvanis-db search 'toukyou ramen' --limit 10"},
    {"render", Render, "render [--key KEY] [--com COM]",
     "  Writes the start page page/home.html as the program does.\n",
     "kelvanis-db render --key 東京"},
    {"export", Export, "export [--format jsonl|csv|html] [--excel] [-o FILE]",
     "  Writes every entry, in id order, as JSON lines, CSV or a bookmark file:\n"
     "  to standard output (JSON lines unless --format says otherwise), or with\n"
     "  -o to FILE, whole or not at all, in the format its name says (.jsonl,\n"
     "  .csv, .html/.htm). FILE keeps its permissions (a new one gets the\n"
     "  database's); a symbolic link is followed and the file it leads to\n"
     "  replaced. html writes the Netscape bookmark file that Firefox and\n"
     "  Chromium import: each entry whose route is an http or https address is\n"
     "  a bookmark with its title, keywords as tags, description as note and\n"
     "  date; a closing line counts the entries left out (no such address, or\n"
     "  one an entry before it had). --excel\n"
     "  writes CSV for a spreadsheet: UTF-8 with a byte-order mark, and a cell\n"
     "  that starts with =, +, - or @ gets a leading apostrophe, so that it is\n"
     "  never run as a formula; import takes that apostrophe off again.\n",
     "kelvanis-db export --excel -o entries.csv"},
    {"import", Import,
     "import [--format jsonl|csv|html] [--encoding utf-8|cp932] [--update | --new-ids] FILE",
     "  Adds the entries of FILE (- for standard input) in one transaction,\n"
     "  all or none; the format is the one its name says (.jsonl, .csv,\n"
     "  .html/.htm) unless --format is given. Every row is checked before any\n"
     "  is written: ids run from 1 to 2147483646 and none may be present\n"
     "  already (--update replaces those that are; --new-ids gives every row a\n"
     "  new id) or twice; a row without an id gets a new one after the largest\n"
     "  id of the collection and the file, in the file's order; dates are read\n"
     "  with any separators (2024/1/7 14:05) and stored as yyyy/mm/dd\n"
     "  hh:nn:ss. A value over 1024 bytes is stored cut, and each cut is named.\n"
     "  CSV: UTF-8 (with or without a byte-order mark) or code page 932 as\n"
     "  Excel saves it, told apart by the bytes unless --encoding is given (a\n"
     "  file whose lines are in both is refused at the first that differs);\n"
     "  headers in English (id,title,des,keywd,edate,rout) or Japanese\n"
     "  (番号,タイトル,説明,キーワード,日付,ルート), in any order; a row without\n"
     "  an id gets a new one. HTML: a browser's bookmark file; each link is a\n"
     "  new entry (title, URL as route, folders and tags as keywords, note as\n"
     "  description, its date), one that is present already (same title and\n"
     "  route) is left out, and javascript:, data: and place: links are left\n"
     "  out with a line each; a link to an address met before merges into the\n"
     "  first, with a line saying what it kept and dropped. The last line counts\n"
     "  what was added, updated, left out and cut.\n",
     "kelvanis-db import --update entries.csv"},
    {"backup", BackupCommand, "backup [-o FILE]",
     "  Copies the collection into backups/ beside kelvanis.db as\n"
     "  kelvanis-YYYYMMDD-HHMMSS.db and prints its path. The copy counts only\n"
     "  once SQLite's integrity check passes and it holds every entry; it has\n"
     "  the mode of kelvanis.db. Old backups the program made are then rotated\n"
     "  (kelvanis.ini [backup] daily=7 weekly=4: the first backup of each of the\n"
     "  last 7 days and 4 weeks, and the 3 newest, are kept; daily=0 and\n"
     "  weekly=0 turn automatic backups off). Files of your own in backups/ are\n"
     "  never removed. With -o the copy goes to FILE instead, replacing it, and\n"
     "  is never rotated. The program also makes a backup at the window's first\n"
     "  start of a day, and this tool before every import, restore and delete of\n"
     "  more than one entry. Backups lie on the same disk as the collection:\n"
     "  copy backups/ elsewhere now and then.\n",
     "kelvanis-db backup -o /media/usb/kelvanis.db"},
    {"backups", BackupsCommand, "backups [--json]",
     "  Lists the backups in backups/, newest first: date, entries, file name\n"
     "  and what the program made it for; JSON lines with --json or when the\n"
     "  output is not a terminal (date, entries, made_for, program, file, path).\n",
     "kelvanis-db backups"},
    {"restore", RestoreCommand, "restore DATE|FILE [--force]",
     "  Puts a backup in place of the collection, all or none: the backup whose\n"
     "  date starts with DATE (20261213, 20261213-1530; as backups lists them),\n"
     "  or the backup FILE. The backup is checked first; the collection is\n"
     "  backed up, and kelvanis.db is moved aside, never deleted, as\n"
     "  kelvanis.db.before-restore-YYYYMMDD-HHMMSS (kelvanis.db.damaged-... when\n"
     "  it was damaged). Refused while a Kelvanis window has the folder open,\n"
     "  unless --force. Changes made after the backup's date are not in it.\n",
     "kelvanis-db restore 20261213"},
    {"salvage", SalvageCommand, "salvage DAMAGED -o NEW",
     "  Saves the entries that can still be read from the damaged database\n"
     "  DAMAGED into the new database NEW (which must not exist), and prints\n"
     "  what was saved and what was not. DAMAGED is only read. Rows are read\n"
     "  through SQLite, stepping over the pages that cannot be read; each row is\n"
     "  checked (its id, hex text and date) before it is kept. Try the backups\n"
     "  first (kelvanis-db backups): they hold whole collections.\n",
     "kelvanis-db salvage kelvanis.db.damaged-20261213-101500 -o saved.db"},
};

// A linear scan of kCommands; the name must match exactly, case included.
const Command* FindCommand(const std::string& name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

void PrintHelp() {
  // One usage line per command is listed, in table order.
  std::string text = "usage: kelvanis-db [--dir DIR] COMMAND [ARGUMENTS]\n\ncommands:\n";
  for (const Command& command : kCommands) {
    text += "  kelvanis-db " + std::string(command.usage) + "\n";
  }
  text +=
      "\nkelvanis-db COMMAND --help explains a command with an example;\n"
      "kelvanis-db --version prints the version.\n\n"
      "DIR holds kelvanis.ini, kelvanis.db and page/. Without --dir it is the\n"
      "program's data folder, readied as the program's first start does:\n";
  // DataFolderHelp locates the folder when help is printed, so the help names the folder this copy
  // of the tool would use.
  Print(text + DataFolderHelp());
}

void PrintCommandHelp(const Command& command) {
  // Each command's help is its usage line, its help text and one example, in that order.
  Print("usage: kelvanis-db [--dir DIR] " + std::string(command.usage) + "\n\n" + command.help +
        "\nexample:\n  " + command.example + "\n");
}

int Run(int argc, char** argv) {
  try {
    Arguments args = ParseArguments(argc, argv);
    // "help" alone prints the general help and "help add" becomes "add --help"; with more
    // arguments, "help" is looked up as a command name and fails as unknown.
    if (args.command == "help" && args.positional.size() <= 1) {
      if (args.positional.empty()) {
        PrintHelp();
        return 0;
      }
      args.command = args.positional[0];
      args.flags.insert("--help");
    }
    // Checked before the command, so --version works with any command or none.
    if (args.Has("--version")) {
      Print("kelvanis-db " KELVANIS_VERSION "\n");
      return 0;
    }
    if (args.command.empty()) {
      if (args.Has("--help")) {
        PrintHelp();
        return 0;
      }
      // kSeeHelp is added so the message points to the help.
      Fail("", std::string("no command given") + kSeeHelp);
    }
    const Command* command = FindCommand(args.command);
    // An unknown name fails before any folder is readied.
    if (command == nullptr) Fail("", "unknown command \"" + args.command + "\"" + kSeeHelp);
    if (args.Has("--help")) {
      // A command's --help returns before ReadyDataFolder, so asking for help prepares no folder.
      PrintCommandHelp(*command);
      return 0;
    }
    // salvage works on the files it is given, not on a data folder.
    if (args.dir.empty() && command->run != SalvageCommand) args.dir = ReadyDataFolder();
    command->run(args);
  } catch (const ToolError& error) {
    Say(error.message);
    return 1;
  } catch (const std::exception& error) {
    // What the libraries raise (out of memory, a failed conversion) ends
    // the command the same way.
    Say(error.what());
    return 1;
  } catch (...) {
    // Nothing is known of this error, so a fixed line is written without Say.
    std::fputs("kelvanis-db: unexpected error\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace kelvanis

// The exit status is Run's: 0 on success, 1 on any error.
int main(int argc, char** argv) { return kelvanis::Run(argc, argv); }
