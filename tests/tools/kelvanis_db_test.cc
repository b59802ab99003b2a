// kelvanis-db through its command line, on a real program folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pages/page_file.h"
#include "site/site.h"
#include "tests/store/test_folder.h"
#include "tests/support/installed_tree.h"
#include "tests/tools/tool_test.h"

namespace kelvanis {
namespace {

using testing::FormEncode;
using testing::Hex;
using testing::ReadFile;
using testing::TestFolder;
using testing::WriteFile;

TEST_F(ToolTest, InitCreatesTheTableAndNeverTouchesAnExistingFile) {
  Init();
  // sqlite_master lists every schema object, so matching a one-element list shows that init made
  // the mcnt table with these declared types and no index or other object.
  EXPECT_EQ((std::vector<std::string>{
                "CREATE TABLE mcnt (id integer primary key, title text, des text, keywd text, "
                "edate text, rout text)"}),
            folder_.Exec("select sql from sqlite_master"));
  // The bytes are kept so that the refused second init can be shown to leave the file exactly as
  // it was, not merely still readable.
  const std::string before = ReadFile(folder_.db());
  ExpectError(Run({"init"}), folder_.db() + ": already exists");
  EXPECT_EQ(before, ReadFile(folder_.db()));

  TestFolder other;
  // A file that is not a database still counts as existing; init refuses it by name and its
  // contents stay as written.
  WriteFile(other.db(), "not a database");
  Result result = RunRaw({KELVANIS_DB, "--dir", other.path(), "init"});
  ExpectError(result, "already exists");
  EXPECT_EQ("not a database", ReadFile(other.db()));
}

TEST_F(ToolTest, AddListEditDelete) {
  Init();
  // The argument is form-encoded as a browser posts it: %E3%81%82 is the UTF-8 of あ and '+' stands
  // for a space. add prints the id it gave the new entry.
  Result added = Run({"add", "title=%E3%81%82&desc=d&keywd=a+b&rout=r"});
  EXPECT_EQ(0, added.status) << added.err;
  EXPECT_EQ("1\n", added.out);
  EXPECT_EQ("2\n", Run({"add", "title=x%22y&keywd=zz"}).out);
  // Exec returns text columns as hex of the stored bytes, so keywd "a b" reads 612062 and the
  // title あ takes two stored bytes rather than its three UTF-8 ones; fields left out of the post
  // are stored empty.
  EXPECT_EQ((std::vector<std::string>{"1|82a0|64|612062|72", "2|782279||7a7a|"}),
            folder_.Exec("select id,title,des,keywd,rout from mcnt order by id"));

  Result listed = Run({"list", "--key", "b"});
  EXPECT_EQ(0, listed.status);
  // edate is set by the tool when the entry is added, so the expected line reads it back from the
  // table instead of predicting it.
  const std::string date = folder_.Exec("select edate from mcnt where id=1")[0];
  EXPECT_EQ("{\"id\":1,\"title\":\"あ\",\"des\":\"d\",\"keywd\":\"a b\",\"edate\":\"" + date +
                "\",\"rout\":\"r\"}\n",
            listed.out);
  // Without --key, list prints one JSON line per entry, here two.
  const std::string all = Run({"list"}).out;
  EXPECT_EQ(2, std::count(all.begin(), all.end(), '\n'));
  // あ is in entry 1's title but not in any keywords yet, so --key finds nothing.
  EXPECT_EQ("", Run({"list", "--key", "\xE3\x81\x82"}).out);  // keywords only

  EXPECT_EQ(0, Run({"edit", "id=2&title=new&keywd=%E3%81%82"}).status);
  EXPECT_EQ((std::vector<std::string>{"6e6577|82a0"}),
            folder_.Exec("select title,keywd from mcnt where id=2"));
  // After the edit, entry 2 has あ as a keyword and is found by it.
  EXPECT_NE(std::string::npos, Run({"list", "--key", "\xE3\x81\x82"}).out.find("\"id\":2"));

  EXPECT_EQ(0, Run({"delete", "id=1"}).status);
  EXPECT_EQ((std::vector<std::string>{"2"}), folder_.Exec("select id from mcnt"));
}

TEST_F(ToolTest, ErrorsAreOneLineAndChangeNothing) {
  // No database exists yet; the error names the file that is missing.
  ExpectError(Run({"list"}), folder_.db() + ": no such database");
  ExpectError(Run({"add", "title=a"}), folder_.db());
  // A failing add must not leave a new database file behind.
  EXPECT_FALSE(std::filesystem::exists(folder_.db()));

  // A database that exists but lacks mcnt gives a different error from a missing file, for reading
  // commands and export alike.
  folder_.Exec("create table other (x)");
  ExpectError(Run({"list"}), "no such table: mcnt");
  ExpectError(Run({"export"}), "no such table: mcnt");
  std::filesystem::remove(folder_.db());
  Init();
  Run({"add", "title=a"});
  // Every failing command below is checked against this snapshot at the end of the test.
  const auto before = folder_.Exec("select * from mcnt");
  // The id is form-decoded to "1 or 1=1" and refused as a whole, so nothing beyond a plain id
  // reaches the table.
  ExpectError(Run({"edit", "id=1%20or%201%3D1&title=x"}), "\"1 or 1=1\" is not an entry id");
  ExpectError(Run({"delete", "id=x"}), "\"x\" is not an entry id");
  // A well-formed id with no row behind it is its own error, distinct from a malformed one.
  ExpectError(Run({"delete", "id=5"}), "no entry with id 5");
  ExpectError(Run({"frobnicate"}), "unknown command");
  ExpectError(Run({"list", "--format", "csv"}), "does not apply");
  ExpectError(Run({"export", "--format", "xml"}), "unknown format");
  ExpectError(Run({"add"}), "add needs at least one of --title");
  ExpectError(Run({"show"}), "wrong number of arguments");
  // 2147483647 is the largest signed 32-bit value, so the next id, one more, cannot be given and
  // add refuses before storing anything.
  folder_.Exec("insert into mcnt (id) values (2147483647)");
  ExpectError(Run({"add", "title=b"}),
              "the entry was not stored: the next id (after 2147483647) does not fit in 32 bits");
  // The row is removed again so that the table matches the snapshot taken before it.
  folder_.Exec("delete from mcnt where id=2147483647");
  // An empty --dir is refused rather than read as the current folder.
  ExpectError(RunRaw({KELVANIS_DB, "--dir", "", "list"}), "--dir needs a folder");
  EXPECT_EQ(before, folder_.Exec("select * from mcnt"));
}

// Without --dir the tool works on the program's data folder, in both forms,
// and --help names it.
TEST_F(ToolTest, WithoutDirUsesTheProgramsDataFolder) {
  namespace fs = std::filesystem;
  testing::InstalledTree tree(io_.path());
  // The portable form is a folder holding kelvanis.ini and page/ beside its own copy of the tool;
  // the second form is the tool copied into the tree's bin folder.
  const std::string portable = io_.path() + "portable/";
  fs::create_directories(portable + "page");
  WriteFile(portable + "kelvanis.ini", "");
  fs::copy_file(KELVANIS_DB, portable + "kelvanis-db");
  fs::copy_file(KELVANIS_DB, tree.bin() + "kelvanis-db");
  // Only the portable database is made by init; the installed form gets no init, yet its add below
  // must still succeed.
  ASSERT_EQ(0, RunRaw({portable + "kelvanis-db", "init"}).status);
  const struct {
    std::string tool;
    std::string dir;
    std::string named;
  } forms[] = {
      {portable + "kelvanis-db", portable, " (the program folder beside kelvanis-db)"},
      {tree.bin() + "kelvanis-db", tree.data(),
       " (the user's data folder; installed files in " + tree.share() + ")"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.dir);
    // --help names the folder the tool chose together with the reason it chose it.
    EXPECT_NE(std::string::npos, RunRaw({form.tool, "--help"}).out.find(form.dir + form.named));
    Result added = RunRaw({form.tool, "add", "title=%E3%81%82"});
    EXPECT_EQ(0, added.status) << added.err;
    EXPECT_EQ("1\n", added.out);
    // The entry is in that folder's database.
    Result listed = RunRaw({KELVANIS_DB, "--dir", form.dir, "list"});
    EXPECT_EQ(0, listed.status) << listed.err;
    EXPECT_NE(std::string::npos, listed.out.find("\"title\":\"あ\"")) << listed.out;
  }
  // The installed form set up the page files in the user's data folder on its own.
  EXPECT_TRUE(fs::exists(tree.data() + "page/sviewl.css"));

  WriteFile(io_.path() + "file", "");
  // The data home points inside a regular file, so making the data folder fails with ENOTDIR,
  // reported with the path of the blocking file.
  tree.data_home().Set(io_.path() + "file/data");
  ExpectError(RunRaw({tree.bin() + "kelvanis-db", "list"}),
              io_.path() + "file: cannot make the data folder: Not a directory");
}

TEST_F(ToolTest, SearchPrintsTheBestFirstWithTheFieldsThatMatched) {
  Init();
  // 東京 in the description of 1 and the title of 2; ラーメン only in 1.
  Run({"add",
       "title=%E5%A4%9C%E6%99%AF&desc=%E6%9D%B1%E4%BA%AC%E3%81%AE%E5%A4%9C&keywd=%E3%83%A9%E3%83%"
       "BC%E3%83%A1%E3%83%B3&rout="});
  Run({"add", "title=%E6%9D%B1%E4%BA%AC%E9%A7%85&desc=&keywd=&rout="});
  // A romanized reading finds the kanji 東京, here in both entries.
  Result found = Run({"search", "toukyou"});
  EXPECT_EQ(0, found.status) << found.err;
  const std::string date = folder_.Exec("select edate from mcnt where id=2")[0];
  // The title match comes first with rank 0; the description match of entry 1 follows with rank 2,
  // and each line lists the fields that matched.
  EXPECT_EQ(
      0u, found.out.find("{\"id\":2,\"title\":\"東京駅\",\"des\":\"\",\"keywd\":\"\",\"edate\":\"" +
                         date + "\",\"rout\":\"\",\"matched\":[\"title\"],\"rank\":0,"))
      << found.out;
  EXPECT_NE(std::string::npos, found.out.find("\n{\"id\":1,")) << found.out;
  EXPECT_NE(std::string::npos, found.out.find("\"matched\":[\"des\"],\"rank\":2")) << found.out;
  EXPECT_EQ(2, std::count(found.out.begin(), found.out.end(), '\n'));

  // The katakana reading finds the same entries, and --limit 1 keeps only the best one.
  Result first = Run({"search", "トウキョウ", "--limit", "1"});
  EXPECT_EQ(1, std::count(first.out.begin(), first.out.end(), '\n'));
  EXPECT_EQ(0u, first.out.find("{\"id\":2,"));
  // ラーメン is only in entry 1 and 駅 only in entry 2, so no single entry holds both words and nothing
  // is printed.
  EXPECT_EQ("", Run({"search", "らーめん 駅"}).out);
  // A query of blanks alone is not an error.
  EXPECT_EQ(0, Run({"search", " "}).status);

  ExpectError(Run({"search", "x", "--limit", "-1"}), "--limit needs a whole number");
  ExpectError(Run({"search"}), "wrong number of arguments");
  std::filesystem::remove(folder_.db());
  ExpectError(Run({"search", "x"}), "no such database");
}

TEST_F(ToolTest, RenderWritesTheStartPageWithTheSiteUrl) {
  Init();
  // The ini file uses CRLF line ends; its home_url is the base of the links the page carries.
  WriteFile(folder_.path() + "kelvanis.ini", "[common]\r\nhome_url=http://site.test/\r\n");
  Run({"add", "title=t1&keywd=k%E3%81%82"});
  Run({"add", "title=t2&keywd=other"});
  // The key is passed as UTF-8 and comes back in the page twice: shown as typed in the key field,
  // and form-encoded as bkey in the link, with --com carried as bcmd.
  Result rendered = Run({"render", "--key", "k\xE3\x81\x82", "--com", "search"});
  EXPECT_EQ(0, rendered.status) << rendered.err;
  const std::string page = ReadFile(folder_.path() + "page/home.html");
  EXPECT_NE(std::string::npos, page.find("name=\"key\" value=\"kあ\">\r\n"));
  EXPECT_NE(std::string::npos,
            page.find("http://site.test/py/p/new.py?cmd=new&bcmd=search&bkey=k%E3%81%82&"));
  // Only t1 has the keyword, so only it is on the page, and lcnt counts the one entry listed.
  EXPECT_NE(std::string::npos, page.find("value=\"t1\""));
  EXPECT_EQ(std::string::npos, page.find("value=\"t2\""));
  EXPECT_NE(std::string::npos, page.find("name=\"lcnt\" value=\"1\">"));

  // Without page/ the write fails with ENOENT, reported with the full page path.
  std::filesystem::remove_all(folder_.path() + "page");
  ExpectError(Run({"render"}), "cannot write the page " + folder_.path() +
                                   "page/home.html: " + std::strerror(ENOENT));
}

TEST_F(ToolTest, ExportImportRoundTrip) {
  Init();
  // The title holds a quote and a comma, des a CRLF and rout a backslash: the characters CSV and
  // JSON must each escape.
  Run({"add", "title=%E3%81%82%22,x&desc=line%0D%0Anext&keywd=k&rout=%5C"});
  Run({"add", "title=plain"});
  // Moving an entry to id 10 with a fixed date checks that import keeps ids and dates as given
  // instead of numbering or dating entries anew.
  folder_.Exec("update mcnt set id=10, edate='2020/01/02 03:04:05' where id=2");
  const auto stored = folder_.Exec("select * from mcnt order by id");
  for (const char* format : {"jsonl", "csv"}) {
    Result exported = Run({"export", "--format", format});
    ASSERT_EQ(0, exported.status) << exported.err;
    const std::string file = io_.path() + "backup." + format;
    WriteFile(file, exported.out);

    // As an editor may save it: with a byte-order mark and an empty last
    // line.
    const std::string edited = io_.path() + "edited." + format;
    WriteFile(edited,
              "\xEF\xBB\xBF" + exported.out + (format == std::string("csv") ? "\r\n" : "\n"));
    // Each input goes into a fresh database, which must match the source row for row.
    for (const std::string& input : {file, edited}) {
      TestFolder copy;
      ASSERT_EQ(0, RunRaw({KELVANIS_DB, "--dir", copy.path(), "init"}).status);
      Result imported =
          RunRaw({KELVANIS_DB, "--dir", copy.path(), "import", "--format", format, input});
      EXPECT_EQ(0, imported.status) << imported.err;
      EXPECT_EQ(stored, copy.Exec("select * from mcnt order by id")) << input;
    }
  }
  // 31 bytes are the 29 of the header plus its CRLF.
  EXPECT_EQ("id,title,des,keywd,edate,rout\r\n",
            Run({"export", "--format", "csv"}).out.substr(0, 31));
  // Fields with a quote, comma or line break are quoted with inner quotes doubled; plain fields
  // such as the id and k stay bare.
  EXPECT_EQ(0,
            Run({"export", "--format", "csv"})
                .out.find("id,title,des,keywd,edate,rout\r\n1,\"あ\"\",x\",\"line\r\nnext\",k,"));
  // JSON escapes the quote and writes the CRLF as \r\n.
  EXPECT_EQ(
      0, Run({"export"}).out.find("{\"id\":1,\"title\":\"あ\\\",x\",\"des\":\"line\\r\\nnext\","));
}

// Texts through the whole path: posted as a browser posts them, stored,
// listed, shown on the start page and by the viewer, searched for, exported
// and imported again. Characters code page 932 lacks are stored as
// references and shown as themselves; malformed UTF-8 becomes U+FFFD; the
// cut at 1024 bytes never splits a reference.
TEST_F(ToolTest, TextsSurviveTheWholePath) {
  Init();
  const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD
  // The emojis are stored as the 9-byte reference &#128512;, so 1020 + 9 + 462 + 9 = 1500 bytes;
  // the first reference would span bytes 1021 to 1029, past the 1024 cut, so it is dropped whole
  // and 1020 a's remain.
  const std::string long_text =
      std::string(1020, 'a') + "😀" + std::string(462, 'b') + "😀";  // 1500 bytes stored
  const struct {
    const char* name;
    std::string typed;   // UTF-8 bytes as posted, not always well-formed
    std::string stored;  // Shift_JIS
    std::string shown;   // UTF-8
  } cases[] = {
      {"emoji", "😀", "&#128512;", "😀"},
      {"four-byte kanji", "𠮷野家", "&#134071;\x96\xEC\x89\xC6", "𠮷野家"},
      {"Hangul", "한글", "&#54620;&#44544;", "한글"},
      {"euro", "€", "&#8364;", "€"},
      {"yen", "¥100", "&#165;100", "¥100"},
      {"overline", "‾", "&#8254;", "‾"},
      {"wave dash, stored full-width", "〜", "\x81\x60", "～"},
      {"a lone surrogate's UTF-8", "\xED\xA0\xBD", "&#65533;&#65533;&#65533;", kBad + kBad + kBad},
      {"malformed",
       "a\xC0\x80"
       "b\xF0\x9F",
       "a&#65533;&#65533;b&#65533;", "a" + kBad + kBad + "b" + kBad},
      {"typed reference", "&#65;", "&#65;", "&#65;"},
      {"1500 bytes ending in a reference", long_text, std::string(1020, 'a'),
       std::string(1020, 'a')},
  };
  int id = 0;
  for (const auto& c : cases) {
    ++id;
    // The text goes into both title and keywords, so it can be checked in the stored columns and
    // found again by list --key.
    const Result added = Run({"add", "title=" + FormEncode(c.typed) +
                                         "&desc=d&keywd=" + FormEncode(c.typed) + "&rout="});
    ASSERT_EQ(0, added.status) << c.name << added.err;
    EXPECT_EQ((std::vector<std::string>{Hex(c.stored) + "|" + Hex(c.stored)}),
              folder_.Exec("select title, keywd from mcnt where id=" + std::to_string(id)))
        << c.name;

    const std::string listed = Run({"list", "--key", c.typed}).out;
    // Only the cut case has a typed text of 1000 bytes or more.
    if (c.typed.size() < 1000) {  // a search for a cut text can no longer match
      EXPECT_NE(std::string::npos,
                listed.find("{\"id\":" + std::to_string(id) + ",\"title\":\"" + c.shown + "\""))
          << c.name << ": " << listed;
    }

    ASSERT_EQ(0, Run({"render"}).status);
    std::string html;
    // Only & needs escaping in the expected shown texts; the typed reference must appear on the
    // page as the literal text &#65;, so it is written &amp;#65; in HTML.
    for (char ch : c.shown) html += ch == '&' ? std::string("&amp;") : std::string(1, ch);
    const std::string page = ReadFile(folder_.path() + "page/home.html");
    EXPECT_NE(std::string::npos, page.find("\r\n" + html + "</a><br>\r\n<input id=\"eid"))
        << c.name;

    // The viewer page for the entry must show the same escaped title as the start page.
    const std::string viewer =
        HandleSiteRequest(folder_.path(), "GET",
                          "kelvanis://site/py/p/view.py?id=" + std::to_string(id), "", nullptr, {},
                          RequestTrust{false, true})
            .body;
    EXPECT_NE(std::string::npos, viewer.find("<h2 class=\"etitle\">" + html + "</h2>")) << c.name;
  }

  // Every case's row, the cut one included, must survive export and import in both formats
  // unchanged.
  const auto stored = folder_.Exec("select * from mcnt order by id");
  for (const char* format : {"jsonl", "csv"}) {
    const std::string file = io_.path() + "texts." + format;
    WriteFile(file, Run({"export", "--format", format}).out);
    TestFolder copy;
    ASSERT_EQ(0, RunRaw({KELVANIS_DB, "--dir", copy.path(), "init"}).status);
    const Result imported =
        RunRaw({KELVANIS_DB, "--dir", copy.path(), "import", "--format", format, file});
    EXPECT_EQ(0, imported.status) << imported.err;
    EXPECT_EQ(stored, copy.Exec("select * from mcnt order by id")) << format;
  }
}

TEST_F(ToolTest, ImportIsAllOrNothing) {
  Init();
  Run({"add", "title=kept"});
  const auto before = folder_.Exec("select * from mcnt");
  // The part of a JSON line after its id, shared by the cases that prepend one.
  const std::string entry =
      "\"title\":\"t\",\"des\":\"\",\"keywd\":\"\",\"edate\":\"2020/01/01 "
      "00:00:00\",\"rout\":\"\"}";
  const struct {
    const char* name;
    const char* format;
    std::string content;
    std::string error;
  } cases[] = {
      {"id present", "jsonl", "{\"id\":5," + entry + "\n\n{\"id\":1," + entry + "\n",
       ":3: id 1 already present"},
      {"id twice", "jsonl", "{\"id\":5," + entry + "\n{\"id\":5," + entry + "\n",
       ":2: id 5 already on line 1"},
      {"id 0", "jsonl", "{\"id\":0," + entry + "\n", ":1: id 0 is not a whole number from 1"},
      {"id -5", "jsonl", "{\"id\":-5," + entry + "\n", ":1: id -5 is not"},
      // The next new entry could not be numbered.
      {"id 2^31-1", "csv", "id,title,des,keywd,edate,rout\r\n2147483647,a,,,,\r\n",
       ":2: id \"2147483647\" is not a whole number from 1 to 2147483646"},
      {"date with ;;", "csv", "id,title,des,keywd,edate,rout\r\n6,a,,,2024/01/01;;x,\r\n",
       ":2: edate \"2024/01/01;;x\" is not a date"},
      {"date in words", "jsonl",
       "{\"id\":5,\"title\":\"\",\"des\":\"\",\"keywd\":\"\",\"edate\":\"yesterday\",\"rout\":\"\"}"
       "\n",
       ":1: edate \"yesterday\" is not a date"},
      {"bad json", "jsonl", "{\"id\":5," + entry + "\n{\"id\":6,\n", ":2: "},
      {"member missing", "jsonl", "{\"id\":5,\"title\":\"t\"}\n", ":1: member \"des\" missing"},
      {"id not integer", "jsonl", "{\"id\":\"5\"," + entry + "\n", ":1: id"},
      {"not UTF-8", "jsonl", "{\"id\":5,\"title\":\"\x82\xA0\"}\n", ":1: not valid UTF-8"},
      {"csv header", "csv", "a,b\r\n", ":1: unknown column \"a\""},
      {"csv fields", "csv", "id,title,des,keywd,edate,rout\r\n6,a,b,c,d,e\r\n7,a\r\n",
       ":3: 2 fields"},
      {"csv id present", "csv",
       "id,title,des,keywd,edate,rout\r\n6,\"a\r\nb\",,,,\r\n1,a,b,c,,e\r\n",
       ":4: id 1 already present"},
      {"csv quote", "csv", "id,title,des,keywd,edate,rout\r\n6,\"a,b,c,d,e\r\n",
       ":2: unterminated"},
      // One empty line may end a CSV file, not two.
      {"csv empty lines", "csv", "id,title,des,keywd,edate,rout\r\n6,a,b,c,d,e\r\n\r\n\r\n",
       ":3: 1 fields"},
  };
  // Each case overwrites the same input file, so no case's content leaks into the next.
  for (const auto& c : cases) {
    const std::string file = io_.path() + "in";
    WriteFile(file, c.content);
    SCOPED_TRACE(c.name);
    ExpectError(Run({"import", "--format", c.format, file}), file + c.error);
    // Valid lines before the failing one must not be stored either.
    EXPECT_EQ(before, folder_.Exec("select * from mcnt")) << c.name;
  }
  // A missing file is named with the reason it could not be read.
  ExpectError(Run({"import", io_.path() + "missing.jsonl"}),
              io_.path() + "missing.jsonl: cannot read");
}

// Dates are read with any separators and stored in the one form; a value
// over 1024 bytes is stored cut, and each cut is named on standard error.
TEST_F(ToolTest, ImportStoresDatesInOneFormAndNamesEachCut) {
  Init();
  const std::string file = io_.path() + "in.csv";
  WriteFile(file,
            "id,title,des,keywd,edate,rout\r\n"
            "1,a,,,2024/1/7 14:05,\r\n"
            "2," +
                std::string(1030, 'x') + ",,," + "2024-01-07T04:05:06," + std::string(1020, 'r') +
                "😀😀" +
                "\r\n"
                "3,c,,,2024年1月7日 4時5分6秒,\r\n");
  Result imported = Run({"import", "--format", "csv", file});
  EXPECT_EQ(0, imported.status) << imported.err;
  // Each cut gets its own line naming field, file line and characters dropped; the summary counts
  // added rows and cuts.
  EXPECT_EQ("kelvanis-db: " + file + ":3: title cut to 1024 bytes: 6 characters dropped\n" +
                "kelvanis-db: " + file + ":3: rout cut to 1024 bytes: 2 characters dropped\n" +
                "kelvanis-db: " + file +
                ": 3 added, 0 updated, 0 left out, 2 cut; 2 lines above say which\n",
            imported.err);
  // Dates with slashes, with dashes and a T, or in 年月日 form are all stored as YYYY/MM/DD hh:mm:ss,
  // a missing second as 00; the third column is 2 for the one-byte title "a" and 2048 for the
  // 1024-byte cut one.
  EXPECT_EQ((std::vector<std::string>{"1|2024/01/07 14:05:00|2", "2|2024/01/07 04:05:06|2048",
                                      "3|2024/01/07 04:05:06|2"}),
            folder_.Exec("select id, edate, length(title) from mcnt order by id"));
}

// A lock that another program holds past the busy timeout is met by each
// command's own statements, whenever it was taken: each names it, exits
// non-zero and changes neither the rows nor the page.
TEST_F(ToolTest, LockedDatabaseIsReportedAndNothingChanges) {
  Init();
  Run({"add", "title=one"});
  Run({"add", "title=two"});
  ASSERT_EQ(0, Run({"render"}).status);
  const auto rows = folder_.Exec("select * from mcnt order by id");
  const std::string page = ReadFile(folder_.path() + "page/home.html");
  // Reading commands are included, so a lock met by a plain read is reported the same way.
  const std::vector<std::vector<std::string>> commands = {
      {"delete", "id=1"},
      {"edit", "id=2&title=x"},
      {"add", "title=three"},
      {"list"},
      {"render"},
      {"export"},
      {"import", io_.path() + "in.jsonl"},
  };
  // The import's input is written before the lock is taken.
  WriteFile(io_.path() + "in.jsonl",
            "{\"id\":7,\"title\":\"\",\"des\":\"\",\"keywd\":\"\",\"edate\":\"\",\"rout\":\"\"}\n");
  {
    // All commands are started before any is finished, so their waits for the lock run side by
    // side; the lock is released at the end of this block.
    testing::ExclusiveLock lock(folder_.db());
    std::vector<Started> started;
    for (const auto& command : commands) started.push_back(Start(command, true));
    for (size_t i = 0; i < commands.size(); ++i) {
      SCOPED_TRACE(commands[i][0]);
      ExpectError(Finish(started[i]), "database is locked by another program; try again later");
    }
  }
  EXPECT_EQ(rows, folder_.Exec("select * from mcnt order by id"));
  EXPECT_EQ(page, ReadFile(folder_.path() + "page/home.html"));
  // No render left its temporary page file behind.
  EXPECT_TRUE(TempPageFiles().empty());
  // A missing row is told apart from a lock.
  ExpectError(Run({"edit", "id=5&title=x"}), "no entry with id 5");
}

// A database the user may only read still lists, exports and renders; a
// change names the cause and changes nothing. Root may write any file, so
// as root the tool runs as nobody.
TEST_F(ToolTest, ReadOnlyDatabaseStillGivesTheReadingCommands) {
  Init();
  Run({"add", "title=one"});
  const std::string list = Run({"list"}).out;
  const auto rows = folder_.Exec("select * from mcnt");
  std::optional<uid_t> user;
  // Root may write any file, so as root the commands run as uid 65534, and the folder and page/
  // are opened to everyone so that user can still write the page.
  if (geteuid() == 0) {
    user = 65534;
    std::filesystem::permissions(folder_.path(), std::filesystem::perms::all);
    std::filesystem::permissions(folder_.path() + "page", std::filesystem::perms::all);
  }
  // Only the database file is made read-only, for everyone.
  std::filesystem::permissions(folder_.db(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
  // run passes the uid only when one was set; otherwise the command runs as the current user.
  auto run = [&](const std::vector<std::string>& args) { return Finish(Start(args, true, user)); };
  Result listed = run({"list"});
  EXPECT_EQ(0, listed.status) << listed.err;
  EXPECT_EQ(list, listed.out);
  EXPECT_EQ(0, run({"export"}).status);
  Result rendered = run({"render"});
  EXPECT_EQ(0, rendered.status) << rendered.err;
  // render reads the database and writes only the page, so it still succeeds with the current
  // entry on it.
  EXPECT_NE(std::string::npos, ReadFile(folder_.path() + "page/home.html").find("value=\"one\""));
  ExpectError(run({"delete", "id=1"}), "nothing was deleted: attempt to write a readonly");
  ExpectError(run({"add", "title=two"}), "the entry was not stored: attempt to write a readonly");
  EXPECT_EQ(rows, folder_.Exec("select * from mcnt"));
}

// A writer killed in the middle of a transaction whose changes already
// spilled into the file leaves a hot journal; the next command rolls it
// back and sees the rows from before.
TEST_F(ToolTest, HotJournalOfAKilledWriterIsRolledBack) {
  Init();
  // 300 rows of a 1000-character title span far more pages than the 5-page cache the writer below
  // uses.
  folder_.Exec(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
      "insert into mcnt select i, hex(zeroblob(500)), '', '', '2020/01/01 00:00:00', '' from n");
  const std::string list_before = Run({"list"}).out;
  ASSERT_EQ(300, std::count(list_before.begin(), list_before.end(), '\n'));
  const std::string file_before = ReadFile(folder_.db());

  // The child opens the database itself, updates every row without committing and kills itself, so
  // no rollback or commit is run.
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(folder_.db().c_str(), &db);
    // A small cache: the changed pages are written to the file before the
    // commit, the originals kept in the journal.
    sqlite3_exec(db,
                 "pragma cache_size=5; begin; update mcnt set title=hex(randomblob(500)), "
                 "des='changed'",
                 nullptr, nullptr, nullptr);
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(writer, waitpid(writer, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status));
  // A non-empty journal together with a changed database file is a hot journal; without both the
  // test would not exercise a rollback.
  ASSERT_GT(std::filesystem::file_size(folder_.db() + "-journal"), 0u);
  ASSERT_NE(file_before, ReadFile(folder_.db())) << "nothing spilled into the file";

  // The next command rolls the journal back: it lists the rows from before, and the file bytes are
  // as before the writer started.
  Result listed = Run({"list"});
  EXPECT_EQ(0, listed.status) << listed.err;
  EXPECT_EQ(list_before, listed.out);
  EXPECT_EQ(file_before, ReadFile(folder_.db()));
}

// A damaged or unreadable database: every command says so in one line and
// ends with an error, and nothing is written to the file or the page.
TEST_F(ToolTest, DamagedDatabaseFailsEveryCommandInOneLine) {
  WriteFile(io_.path() + "in.jsonl",
            "{\"id\":7,\"title\":\"\",\"des\":\"\",\"keywd\":\"\",\"edate\":\"\",\"rout\":\"\"}\n");
  std::filesystem::create_directory(folder_.path() + "page");
  // Each kind of damage is made on a fresh file in turn.
  for (testing::Damage damage : testing::kAllDamage) {
    SCOPED_TRACE(testing::DamageName(damage));
    std::filesystem::remove_all(folder_.db());
    testing::MakeDamaged(folder_, damage);
    const std::string before = ReadFile(folder_.db());
    std::vector<std::vector<std::string>> commands = {{"list"}, {"render"}, {"search", "x"}};
    // Entries before a damaged page can still be exported and changed.
    if (damage != testing::Damage::kLatePage && damage != testing::Damage::kTruncated) {
      commands.insert(commands.end(), {{"export"},
                                       {"add", "title=x"},
                                       {"edit", "id=2000&title=x"},
                                       {"delete", "id=2000"},
                                       {"import", io_.path() + "in.jsonl"}});
    }
    for (const auto& command : commands) {
      SCOPED_TRACE(command[0]);
      const Result result = Run(command);
      // Each error names the database file.
      ExpectError(result, folder_.db());
      if (damage == testing::Damage::kNotADatabase) {
        EXPECT_NE(std::string::npos, result.err.find("file is not a database")) << result.err;
      }
    }
    EXPECT_EQ(before, ReadFile(folder_.db()));
    // page/ exists throughout, so the missing page shows that render wrote nothing, not that it
    // could not write.
    EXPECT_FALSE(testing::FileExists(folder_.path() + "page/home.html"));
  }
}

// Renders killed while they write leave temporary files; the next render
// removes those that no writer holds any more.
TEST_F(ToolTest, KilledRendersLeaveNoPileOfTemporaryFiles) {
  Init();
  // 20000 rows make a render long enough to be killed while it writes its temporary file.
  folder_.Exec(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
      "insert into mcnt select i, hex(randomblob(60)), hex(randomblob(60)), '6b', "
      "'2020/01/01 00:00:00', '' from n");
  // A fixed seed repeats the same kill delays on every run.
  std::mt19937 random(12345);
  // A second round shows the cleanup works again after a render that completed.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 15; ++i) {
      // Killed a moment after its temporary file appears, whatever the
      // start of the process costs (much more under a sanitizer).
      const size_t before = TempPageFiles().size();
      Started render = Start({"render"}, true);
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (TempPageFiles().size() == before && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      // A further 0 to 9 ms spreads the kills over different points of the write.
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 10));
      ::kill(render.pid, SIGKILL);
      // Finish reaps the killed process.
      Finish(render);
    }
    EXPECT_FALSE(TempPageFiles().empty()) << "no render was killed while writing";
    // The wait passes kStaleTempSeconds so the leftovers count as stale for the next render.
    std::this_thread::sleep_for(std::chrono::seconds(kStaleTempSeconds) +
                                std::chrono::milliseconds(200));
    Result rendered = Run({"render"});
    EXPECT_EQ(0, rendered.status) << rendered.err;
    EXPECT_TRUE(TempPageFiles().empty());
    const std::string page = ReadFile(folder_.path() + "page/home.html");
    // 16 is the length of "</body></html>\r\n", so the page is complete and ends with it.
    EXPECT_EQ(page.size() - 16, page.rfind("</body></html>\r\n"));
  }
}

}  // namespace
}  // namespace kelvanis
