// kelvanis-db: creates, lists, changes, renders, exports and imports the
// entry database of a program folder through the program's own store and
// page code.
//
//   kelvanis-db [--dir DIR] init
//   kelvanis-db [--dir DIR] add FORM
//   kelvanis-db [--dir DIR] edit FORM
//   kelvanis-db [--dir DIR] delete FORM
//   kelvanis-db [--dir DIR] list [--key KEY]
//   kelvanis-db [--dir DIR] render [--key KEY] [--com COM]
//   kelvanis-db [--dir DIR] export [--format jsonl|csv]
//   kelvanis-db [--dir DIR] import [--format jsonl|csv] FILE
//   kelvanis-db [--dir DIR] search QUERY [--limit N]
//
// Without --dir the folder is the program's data folder (datadir/).
//
// Errors, whatever raised them, are one line on standard error and a
// non-zero exit status. Each
// command opens the database read-write where the file allows it, so that
// SQLite rolls back what a crashed writer left; a database locked by another
// program past the busy timeout is reported as such and nothing is changed
// (render leaves the old page).
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "codec/form.h"
#include "codec/sjis.h"
#include "datadir/data_folder.h"
#include "pages/home_page.h"
#include "pages/page_file.h"
#include "search/hit_json.h"
#include "search/search_index.h"
#include "settings/settings.h"
#include "store/connection.h"
#include "store/entries.h"
#include "store/new_database.h"
#include "store/store.h"
#include "tools/entry_io.h"

namespace kelvanis {
namespace {

const char kUsage[] =
    "usage: kelvanis-db [--dir DIR] init\n"
    "       kelvanis-db [--dir DIR] add FORM\n"
    "       kelvanis-db [--dir DIR] edit FORM\n"
    "       kelvanis-db [--dir DIR] delete FORM\n"
    "       kelvanis-db [--dir DIR] list [--key KEY]\n"
    "       kelvanis-db [--dir DIR] render [--key KEY] [--com COM]\n"
    "       kelvanis-db [--dir DIR] export [--format jsonl|csv]\n"
    "       kelvanis-db [--dir DIR] import [--format jsonl|csv] FILE\n"
    "       kelvanis-db [--dir DIR] search QUERY [--limit N]\n"
    "\n"
    "DIR holds kelvanis.ini, kelvanis.db and page/. Without --dir it is the\n"
    "program's data folder, readied as the program's first start does:\n";

const char kSeeHelp[] = " (kelvanis-db --help lists the commands)";

// Thrown for every failure; main prints it as one line.
struct ToolError {
  std::string message;
};

[[noreturn]] void Fail(const std::string& where, const std::string& cause) {
  throw ToolError{where.empty() ? cause : where + ": " + cause};
}

struct Arguments {
  std::string dir;
  std::string command;
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
};

// The program's data folder, readied for use.
std::string ReadyDataFolder() {
  try {
    const DataFolder folder = LocateDataFolder(ProgramPath());
    PrepareDataFolder(folder);
    return folder.dir;
  } catch (const DataFolderError& error) {
    Fail(error.path(), error.reason());
  }
}

// The --help lines that name the data folder.
std::string DataFolderHelp() {
  try {
    const DataFolder folder = LocateDataFolder(ProgramPath());
    return "  " + folder.dir +
           (folder.portable
                ? " (the program folder beside kelvanis-db)\n"
                : " (the user's data folder; installed files in " + folder.installed + ")\n");
  } catch (const DataFolderError& error) {
    return "  none: " + error.reason() + "\n";
  }
}

Arguments ParseArguments(int argc, char** argv) {
  Arguments args;
  bool dir_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--dir" || arg == "--key" || arg == "--com" || arg == "--format" ||
        arg == "--limit") {
      if (i + 1 >= argc) Fail("", "option " + arg + " needs a value" + kSeeHelp);
      std::string value = argv[++i];
      if (arg == "--dir") {
        args.dir = value;
        dir_given = true;
      } else {
        args.options[arg] = value;
      }
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      Fail("", "unknown option " + arg + kSeeHelp);
    } else if (args.command.empty()) {
      args.command = arg;
    } else {
      args.positional.push_back(arg);
    }
  }
  if (dir_given && args.dir.empty()) Fail("", std::string("--dir needs a folder") + kSeeHelp);
  if (args.command.empty()) Fail("", std::string("no command given") + kSeeHelp);
  if (dir_given && args.dir.back() != '/') args.dir += '/';
  return args;
}

void Expect(const Arguments& args, size_t positional, std::initializer_list<const char*> options) {
  if (args.positional.size() != positional) {
    Fail("", "wrong number of arguments for " + args.command + kSeeHelp);
  }
  for (const auto& [name, value] : args.options) {
    bool allowed = false;
    for (const char* option : options) allowed = allowed || name == option;
    if (!allowed) Fail("", "option " + name + " does not apply to " + args.command);
  }
}

std::string Option(const Arguments& args, const std::string& name) {
  auto it = args.options.find(name);
  return it == args.options.end() ? std::string() : it->second;
}

EntryFormat FormatOption(const Arguments& args) {
  std::string format = Option(args, "--format");
  if (format.empty() || format == "jsonl") return EntryFormat::kJsonLines;
  if (format == "csv") return EntryFormat::kCsv;
  Fail("", "unknown format \"" + format + "\" (jsonl or csv)");
}

// Fails unless the database file exists. What it holds is checked by the
// command's own statements, so that a lock taken at any time meets one of
// them and is reported.
void CheckDatabase(const std::string& path) {
  if (!FileExists(path)) Fail(path, "no such database (kelvanis-db init creates one)");
}

// Fails with `what` and the cause unless `result` is kOk.
void Check(const std::string& path, const StoreResult& result, const std::string& what) {
  if (!result.ok()) Fail(path, what + result.message);
}

void Init(const Arguments& args) {
  Expect(args, 0, {});
  const std::string path = DatabasePath(args.dir);
  std::string error;
  if (!CreateDatabase(path, &error)) Fail(path, error);
}

void Add(const Arguments& args) {
  Expect(args, 1, {});
  const std::string path = DatabasePath(args.dir);
  CheckDatabase(path);
  int id = -1;
  Check(path, TryAddEntry(args.dir, args.positional[0], &id), "the entry was not stored: ");
  std::printf("%d\n", id);
}

// Fails unless the id that `form` names is a decimal integer.
void CheckPostedId(const std::string& path, const std::string& form) {
  const std::string id = ParsePostedEntry(form).id;
  if (!IsDecimalId(id)) Fail(path, "id \"" + SjisToUtf8(id) + "\" is not a decimal integer");
}

// Fails unless `result` of changing the entry that `form` names is kOk.
void CheckChange(const std::string& path, const std::string& form, const StoreResult& result,
                 const std::string& what) {
  if (result.status == StoreStatus::kNotFound) {
    Fail(path, "no entry with id " + std::to_string(std::stoll(ParsePostedEntry(form).id)));
  }
  Check(path, result, what);
}

void Edit(const Arguments& args) {
  Expect(args, 1, {});
  const std::string path = DatabasePath(args.dir);
  CheckDatabase(path);
  const std::string& form = args.positional[0];
  CheckPostedId(path, form);
  CheckChange(path, form, TryEditEntry(args.dir, form), "the entry was not changed: ");
}

void Delete(const Arguments& args) {
  Expect(args, 1, {});
  const std::string path = DatabasePath(args.dir);
  CheckDatabase(path);
  const std::string& form = args.positional[0];
  CheckPostedId(path, form);
  CheckChange(path, form, TryDeleteEntry(args.dir, form), "the entry was not deleted: ");
}

void CheckOutput(const std::string& path) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) Fail(path, "cannot write standard output");
}

void List(const Arguments& args) {
  Expect(args, 0, {"--key"});
  const std::string path = DatabasePath(args.dir);
  CheckDatabase(path);
  const StoreResult result =
      VisitEntries(args.dir, Utf8ToSjis(Option(args, "--key")), [](const EntryRow& row) {
        const std::string line = EntryLine(EntryFormat::kJsonLines, row);
        std::fwrite(line.data(), 1, line.size(), stdout);
      });
  Check(path, result, "");
  CheckOutput(path);
}

void Render(const Arguments& args) {
  Expect(args, 0, {"--key", "--com"});
  const std::string path = DatabasePath(args.dir);
  CheckDatabase(path);
  StoreResult result;
  try {
    result = BuildHomePage(args.dir, ReadSiteUrl(args.dir), HomePagePath(args.dir),
                           Utf8ToSjis(Option(args, "--com")), Utf8ToSjis(Option(args, "--key")));
  } catch (const FileCreateError& error) {
    Fail("", error.what());
  }
  Check(path, result, "");
}

void Export(const Arguments& args) {
  Expect(args, 0, {"--format"});
  const EntryFormat format = FormatOption(args);
  const std::string path = DatabasePath(args.dir);
  CheckDatabase(path);
  if (format == EntryFormat::kCsv) std::fputs(CsvHeader().c_str(), stdout);
  const StoreResult result = VisitEntriesById(args.dir, [&](const EntryRow& row) {
    const std::string line = EntryLine(format, row);
    std::fwrite(line.data(), 1, line.size(), stdout);
  });
  Check(path, result, "");
  CheckOutput(path);
}

void Import(const Arguments& args) {
  Expect(args, 1, {"--format"});
  const EntryFormat format = FormatOption(args);
  const std::string path = DatabasePath(args.dir);
  CheckDatabase(path);
  const std::string& file = args.positional[0];
  std::vector<ImportedEntry> entries;
  std::string error;
  if (!ReadEntries(file, format, &entries, &error)) Fail("", error);
  if (!StoreEntries(path, file, entries, isatty(STDERR_FILENO) != 0, &error)) Fail("", error);
}

void Search(const Arguments& args) {
  Expect(args, 1, {"--limit"});
  size_t limit = SIZE_MAX;
  const std::string given = Option(args, "--limit");
  if (!given.empty()) {
    auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), limit);
    if (error != std::errc() || end != given.data() + given.size()) {
      Fail("", "--limit needs a whole number of 0 or more, not \"" + given + "\"");
    }
  }
  const std::string path = DatabasePath(args.dir);
  CheckDatabase(path);
  SearchIndex index(path, ReadingCachePath(args.dir));
  SearchResult result = index.Find(args.positional[0], limit);
  if (!result.error.empty()) Fail("", result.error);
  for (const SearchHit& hit : result.hits) {
    const std::string line = HitJson(hit) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  CheckOutput(path);
}

struct Command {
  const char* name;
  void (*run)(const Arguments& args);
};

constexpr Command kCommands[] = {
    {"init", Init},     {"add", Add},       {"edit", Edit},     {"delete", Delete}, {"list", List},
    {"render", Render}, {"export", Export}, {"import", Import}, {"search", Search},
};

const Command* FindCommand(const std::string& name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

int Run(int argc, char** argv) {
  try {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
      std::fputs(kUsage, stdout);
      std::fputs(DataFolderHelp().c_str(), stdout);
      return 0;
    }
    Arguments args = ParseArguments(argc, argv);
    const Command* command = FindCommand(args.command);
    if (command == nullptr) Fail("", "unknown command \"" + args.command + "\"" + kSeeHelp);
    if (args.dir.empty()) args.dir = ReadyDataFolder();
    command->run(args);
  } catch (const ToolError& error) {
    std::fprintf(stderr, "kelvanis-db: %s\n", error.message.c_str());
    return 1;
  } catch (const std::exception& error) {
    // What the libraries raise (out of memory, a failed conversion) ends
    // the command the same way.
    std::fprintf(stderr, "kelvanis-db: %s\n", error.what());
    return 1;
  } catch (...) {
    std::fputs("kelvanis-db: unexpected error\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace kelvanis

int main(int argc, char** argv) { return kelvanis::Run(argc, argv); }
