// Every write, sync, truncate and rename of each kelvanis-db command that
// changes a file, made to fail in turn (EIO and ENOSPC, once and for good)
// or killed at, with the fault injector (fault_injector.c). Whatever
// happens, the database passes its integrity check and holds exactly what
// it held before or exactly what the command makes of it; a written file
// (the start page, an export) is the old one or the whole new one; a
// failure is one line on standard error naming the file and the cause, and
// an exit status of 0 means the command's work is all done. The search's
// cache is a cache: a failed write of it changes no answer and is not
// reported, and a cache file left is whole.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "search/reading_cache.h"
#include "store/atomic_file.h"
#include "tests/support/files.h"
#include "tests/support/hex_text.h"
#include "tests/support/temp_folder.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;
using testing::Hex;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Runs `sql` on `db` and returns the rows, columns joined by "|"; an
// error is returned as its only row, prefixed "error: ". Opening the file
// read-write rolls back what a killed writer left.
std::vector<std::string> Query(const std::string& db, const std::string& sql, bool create = false) {
  sqlite3* handle = nullptr;
  std::vector<std::string> rows;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(db.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(handle);
    return {"error: cannot open"};
  }
  char* message = nullptr;
  const int rc = sqlite3_exec(
      handle, sql.c_str(),
      [](void* out, int n, char** values, char**) {
        std::string row;
        for (int i = 0; i < n; ++i) row += std::string(i > 0 ? "|" : "") + (values[i] ?: "NULL");
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        return 0;
      },
      &rows, &message);
  if (rc != SQLITE_OK) rows = {std::string("error: ") + (message ? message : "?")};
  sqlite3_free(message);
  sqlite3_close(handle);
  return rows;
}

// What a command may change, as a test sees it.
struct Snapshot {
  std::string integrity;
  std::vector<std::string> rows;  // every column but the date, set by the clock
  std::string page;
  std::string exported;
  std::vector<std::string> temporary;  // files the writer had not finished
  int backups = 0;                     // the copies in backups/
  std::vector<std::string> broken;     // those of them that are not whole
  bool operator==(const Snapshot& other) const {
    return rows == other.rows && page == other.page && exported == other.exported;
  }
};

Snapshot Take(const std::string& dir) {
  Snapshot snapshot;
  const std::vector<std::string> check = Query(dir + "kelvanis.db", "pragma integrity_check");
  snapshot.integrity = check.size() == 1 ? check[0] : "several lines";
  snapshot.rows =
      Query(dir + "kelvanis.db", "select id, title, des, keywd, rout from mcnt order by id");
  snapshot.page = ReadFile(dir + "page/home.html");
  snapshot.exported = ReadFile(dir + "out.jsonl");
  if (fs::is_directory(dir + "backups")) {
    for (const auto& item : fs::directory_iterator(dir + "backups")) {
      const std::string name = item.path().filename().string();
      if (!name.starts_with("kelvanis-") || !name.ends_with(".db")) continue;
      ++snapshot.backups;
      const std::string copy = item.path().string();
      if (Query(copy, "pragma integrity_check") != std::vector<std::string>{"ok"} ||
          Query(copy, "select count(*) from mcnt") != std::vector<std::string>{"40"}) {
        snapshot.broken.push_back(name);
      }
    }
  }
  for (const std::string& folder : {dir, dir + "page/", dir + "backups/"}) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& item : fs::directory_iterator(folder)) {
      const std::string name = item.path().filename().string();
      if (name.find(kTempMark) != std::string::npos) snapshot.temporary.push_back(name);
    }
  }
  return snapshot;
}

// A cache file that is there can be read whole (of its own version key,
// as its header names it).
bool CacheIsWholeOrAbsent(const std::string& path) {
  if (!fs::exists(path)) return true;
  std::ifstream in(path, std::ios::binary);
  char magic[8];
  uint32_t size = 0;
  in.read(magic, 8);
  in.read(reinterpret_cast<char*>(&size), 4);
  if (!in || size > 4096) return false;
  std::string key(size, '\0');
  in.read(key.data(), size);
  return ReadingCache(path, key).Load();
}

struct ToolRun {
  bool killed = false;
  int status = -1;
  std::string out;
  std::string err;
  std::string report;  // the injector's
};

// kelvanis-db --dir DIR `args` ("{dir}" at the start of one stands for
// DIR), with the injector set by `env`.
ToolRun RunTool(const std::string& dir, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env, const std::string& io) {
  std::vector<std::string> argv = {KELVANIS_DB, "--dir", dir};
  for (std::string arg : args) {
    if (arg.starts_with("{dir}")) arg.replace(0, 5, dir);
    argv.push_back(arg);
  }
  fs::remove(io + "report");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("LD_PRELOAD", KELVANIS_FAULT_INJECTOR, 1);
    ::setenv("KELVANIS_FAULT_REPORT", (io + "report").c_str(), 1);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    if (!std::freopen((io + "out").c_str(), "w", stdout) ||
        !std::freopen((io + "err").c_str(), "w", stderr)) {
      ::_exit(126);
    }
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ToolRun run;
  run.killed = WIFSIGNALED(status);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(io + "out");
  run.err = ReadFile(io + "err");
  run.report = ReadFile(io + "report");
  return run;
}

// The number of calls the injector counted in a run that failed none.
long Counted(const ToolRun& run) {
  const size_t at = run.report.rfind("count ");
  return at == std::string::npos ? -1 : std::atol(run.report.c_str() + at + 6);
}

// The failure names the file whose write failed: the command's own file,
// the file the injector struck (a journal by its database), or that
// file's folder (a backup made before the change names the folder of the
// backups).
bool NamesTheWrite(const ToolRun& run, const std::string& own) {
  if (run.err.find(own) != std::string::npos) return true;
  const size_t at = run.report.find("fault ");
  if (at == std::string::npos) return false;
  // "fault KIND N PATH"
  const size_t start = run.report.find(' ', run.report.find(' ', at + 6) + 1) + 1;
  std::string struck = run.report.substr(start, run.report.find('\n', start) - start);
  for (const char* suffix : {"-journal", "-wal"}) {
    if (struck.ends_with(suffix)) struck.resize(struck.size() - std::strlen(suffix));
  }
  const std::string folder = struck.substr(0, struck.rfind('/') + 1);
  return run.err.find(struck) != std::string::npos ||
         (folder.size() > 1 && run.err.find(folder + ":") != std::string::npos);
}

struct Command {
  const char* name;
  std::vector<std::string> args;
  std::string names;    // the file a failure must name, below the folder
  bool cache = false;   // the search, whose only write is its cache
  bool backup = false;  // the backup, whose only write is a new copy
};

struct Fault {
  const char* name;
  std::map<std::string, std::string> env;
  std::vector<std::string> words;  // one of them names the cause
};

class FaultSweepTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = new TempFolder("kelvanis-faults");
    const std::string dir = base_->path();
    fs::create_directory(dir + "page");
    WriteFile(dir + "kelvanis.ini", "[common]\r\nhome_url=http://site.test/\r\n");
    const std::string db = dir + "kelvanis.db";
    Query(db,
          "create table mcnt (id integer, title text, des text, keywd text, edate text, rout "
          "text)",
          true);
    std::string insert = "insert into mcnt values ";
    for (int id = 1; id <= 40; ++id) {
      if (id > 1) insert += ",";
      insert += "(" + std::to_string(id) + ",'" + Hex("\x93\x8c\x8b\x9e " + std::to_string(id)) +
                "','" + Hex(std::string(300, 'a' + id % 26)) + "','" + Hex("tokyo") +
                "','2024/01/02 03:04:05','')";
    }
    Query(db, insert);
    WriteFile(dir + "page/home.html", "old page");
    WriteFile(dir + "out.jsonl", "old export");
    std::string adds;
    std::string updates;
    for (int id = 101; id <= 130; ++id) {
      adds += "{\"id\":" + std::to_string(id) + ",\"title\":\"京都 " + std::to_string(id) +
              "\",\"des\":\"" + std::string(200, 'x') +
              "\",\"keywd\":\"寺\",\"edate\":\"2024/02/03 04:05:06\",\"rout\":\"\"}\n";
    }
    for (int id : {1, 2, 3, 200, 201}) {
      updates +=
          "{\"id\":" + std::to_string(id) + ",\"title\":\"大阪 " + std::to_string(id) +
          "\",\"des\":\"d\",\"keywd\":\"k\",\"edate\":\"2024/02/03 04:05:06\",\"rout\":\"\"}\n";
    }
    WriteFile(dir + "add.jsonl", adds);
    WriteFile(dir + "update.jsonl", updates);
    // An older backup of the program's own, which no failure may take.
    ASSERT_EQ(
        std::system((std::string(KELVANIS_DB) + " --dir " + dir + " backup >/dev/null").c_str()),
        0);
  }
  static void TearDownTestSuite() {
    delete base_;
    base_ = nullptr;
  }

  // A copy of the folder every run starts from.
  std::string Fresh() {
    work_.emplace("kelvanis-fault-run");
    fs::copy(base_->path(), work_->path(), fs::copy_options::recursive);
    return work_->path();
  }

  void Sweep(const Command& command) {
    const std::vector<Fault> faults = {
        {"EIO once", {{"KELVANIS_FAULT_ERRNO", "EIO"}}, {"disk I/O error", "Input/output error"}},
        {"ENOSPC once",
         {{"KELVANIS_FAULT_ERRNO", "ENOSPC"}},
         {"database or disk is full", "No space left on device"}},
        {"EIO from then on",
         {{"KELVANIS_FAULT_ERRNO", "EIO"}, {"KELVANIS_FAULT_STICKY", "1"}},
         {"disk I/O error", "Input/output error"}},
        {"ENOSPC from then on",
         {{"KELVANIS_FAULT_ERRNO", "ENOSPC"}, {"KELVANIS_FAULT_STICKY", "1"}},
         {"database or disk is full", "No space left on device"}},
        {"killed", {{"KELVANIS_FAULT_KILL", "1"}}, {}},
    };
    const Snapshot before = Take(base_->path());
    ASSERT_EQ(before.integrity, "ok");
    std::string dir = Fresh();
    const ToolRun clean = RunTool(dir, command.args, {{"KELVANIS_FAULT_AT", "0"}}, io_.path());
    ASSERT_EQ(clean.status, 0) << clean.err;
    const long points = Counted(clean);
    ASSERT_GT(points, 0) << "no write of " << command.name << " was seen";
    const Snapshot after = Take(dir);
    ASSERT_EQ(after.integrity, "ok");
    ASSERT_EQ(before.backups, 1);
    if (command.backup) {
      ASSERT_EQ(after.backups, 2);
    } else if (!command.cache) {
      ASSERT_FALSE(after == before) << command.name << " changed nothing";
    }
    int injected = 0;
    for (long at = 1; at <= points; ++at) {
      for (const Fault& fault : faults) {
        SCOPED_TRACE(std::string(command.name) + ", call " + std::to_string(at) + ", " +
                     fault.name);
        dir = Fresh();
        std::map<std::string, std::string> env = fault.env;
        env["KELVANIS_FAULT_AT"] = std::to_string(at);
        const ToolRun run = RunTool(dir, command.args, env, io_.path());
        const Snapshot now = Take(dir);
        SCOPED_TRACE(run.report + run.err);
        const bool hit = run.report.find("fault ") != std::string::npos || run.killed;
        injected += hit;
        EXPECT_EQ(now.integrity, "ok");
        EXPECT_TRUE(now == before || now == after) << "a part of the change was kept";
        EXPECT_TRUE(now.broken.empty()) << "a backup that is not whole: " << now.broken[0];
        EXPECT_GE(now.backups, before.backups) << "an older backup was lost";
        if (command.cache) {
          EXPECT_TRUE(CacheIsWholeOrAbsent(dir + "kelvanis.readings"));
          if (run.killed) continue;
          EXPECT_EQ(run.status, 0);
          EXPECT_EQ(run.out, clean.out);
          EXPECT_TRUE(now.temporary.empty());
          continue;
        }
        if (run.killed) continue;
        EXPECT_TRUE(now.temporary.empty()) << now.temporary[0];
        if (run.status == 0) {
          EXPECT_TRUE(now == after) << "a failure reported as success";
          if (command.backup) {
            EXPECT_EQ(now.backups, after.backups);
          }
          continue;
        }
        if (command.backup) {
          EXPECT_EQ(now.backups, before.backups) << "a failed backup was left";
        }
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(NamesTheWrite(run, dir + command.names))
            << "the failure does not name the file written: " << run.err;
        // SQLite says "disk I/O error" for a failed sync, whatever the cause.
        std::vector<std::string> words = fault.words;
        if (run.report.find("fault sync") != std::string::npos) words.push_back("disk I/O error");
        EXPECT_TRUE(std::any_of(
            words.begin(), words.end(),
            [&](const std::string& words) { return run.err.find(words) != std::string::npos; }))
            << "the failure does not say why: " << run.err;
      }
    }
    EXPECT_GT(injected, 0);
    std::printf("%s: %ld calls, each failed or killed at in %zu ways\n", command.name, points,
                faults.size());
  }

  static TempFolder* base_;
  std::optional<TempFolder> work_;
  TempFolder io_{"kelvanis-fault-io"};
};

TempFolder* FaultSweepTest::base_ = nullptr;

TEST_F(FaultSweepTest, Add) {
  Sweep({"add", {"add", "--title", "新しい項目", "--keywords", "京都"}, "kelvanis.db"});
}

TEST_F(FaultSweepTest, Edit) {
  Sweep({"edit", {"edit", "7", "--title", "変えた題", "--desc", "説明"}, "kelvanis.db"});
}

TEST_F(FaultSweepTest, Delete) { Sweep({"delete", {"delete", "3", "9", "27"}, "kelvanis.db"}); }

TEST_F(FaultSweepTest, Import) { Sweep({"import", {"import", "{dir}add.jsonl"}, "kelvanis.db"}); }

TEST_F(FaultSweepTest, ImportUpdate) {
  Sweep({"import --update", {"import", "--update", "{dir}update.jsonl"}, "kelvanis.db"});
}

TEST_F(FaultSweepTest, Export) {
  Sweep({"export", {"export", "-o", "{dir}out.jsonl"}, "out.jsonl"});
}

TEST_F(FaultSweepTest, StartPage) {
  Sweep({"render", {"render", "--key", "tokyo"}, "page/home.html"});
}

TEST_F(FaultSweepTest, Backup) { Sweep({"backup", {"backup"}, "backups/", false, true}); }

TEST_F(FaultSweepTest, CacheOfTheSearch) {
  Sweep({"search", {"search", "東京", "--limit", "5"}, "kelvanis.readings", true});
}

}  // namespace
}  // namespace kelvanis
