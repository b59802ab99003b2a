// kelvanis-db for people who bring their data into a collection they
// already use: import beside the entries there, bookmarks out to a browser
// and back, and the commands that change one entry (edit's keyword words,
// delete's question on a terminal).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_test.h"

namespace kelvanis {
namespace {

using testing::Hex;

class CollectionTest : public ToolTest {
 protected:
  // A collection with the entries 1, 2 and 7.
  void MakeUsedCollection() {
    Init();
    for (const char* title : {"one", "two", "seven"}) Run({"add", "--title", title});
    folder_.Exec("update mcnt set id=7 where id=3");
  }

  std::vector<std::string> Rows() { return folder_.Exec("select id, title from mcnt order by id"); }
};

// Rows without ids get new ids after the largest, in the file's order;
// --new-ids gives every row one; a taken id refuses the file, all or none,
// naming both ways on; every import closes with one line of counts.
TEST_F(CollectionTest, ImportIntoAUsedCollection) {
  const std::string kLong(1100, 'x');  // cut to 1024 bytes
  const struct {
    const char* name;
    const char* file;  // in io_
    std::string text;
    std::vector<std::string> options;
    std::string closing;             // the last line on standard error, or the error
    std::vector<std::string> added;  // rows after the collection's three
  } cases[] = {
      {"JSON lines without ids",
       "a.jsonl",
       "{\"title\":\"東京\",\"des\":\"\",\"keywd\":\"\",\"edate\":\"2024/1/7 "
       "14:05\",\"rout\":\"\"}\n"
       "{\"title\":\"京都\",\"des\":\"\",\"keywd\":\"\",\"edate\":\"\",\"rout\":\"\"}\n",
       {},
       "a.jsonl: 2 added, 0 updated, 0 left out, 0 cut\n",
       {"8|" + Hex("\x93\x8c\x8b\x9e"), "9|" + Hex("\x8b\x9e\x93\x73")}},
      {"CSV, ids of the file's own come first",
       "b.csv",
       "id,title\r\n,first\r\n20,given\r\n,last\r\n",
       {},
       "b.csv: 3 added, 0 updated, 0 left out, 0 cut\n",
       {"20|" + Hex("given"), "21|" + Hex("first"), "22|" + Hex("last")}},
      {"a taken id",
       "c.jsonl",
       "{\"title\":\"new\",\"des\":\"\",\"keywd\":\"\",\"edate\":\"\",\"rout\":\"\"}\n"
       "{\"id\":2,\"title\":\"taken\",\"des\":\"\",\"keywd\":\"\",\"edate\":\"\",\"rout\":\"\"}\n",
       {},
       "c.jsonl:2: id 2 already present; nothing was imported (--new-ids gives every entry a new "
       "id, --update replaces the entries whose ids are present)",
       {}},
      {"--new-ids",
       "c.jsonl",
       "{\"id\":2,\"title\":\"taken\",\"des\":\"\",\"keywd\":\"\",\"edate\":\"\",\"rout\":\"\"}\n"
       // Two collections' exports put together may hold an id twice.
       "{\"id\":2,\"title\":\"also\",\"des\":\"\",\"keywd\":\"\",\"edate\":\"\",\"rout\":\"\"}\n",
       {"--new-ids"},
       "c.jsonl: 2 added, 0 updated, 0 left out, 0 cut\n",
       {"8|" + Hex("taken"), "9|" + Hex("also")}},
      {"--update and a cut",
       "d.csv",
       "id,title\r\n2,two again\r\n," + kLong + "\r\n",
       {"--update"},
       "d.csv: 1 added, 1 updated, 0 left out, 1 cut; 1 line above says which\n",
       {"8|" + Hex(std::string(1024, 'x'))}},
      {"--new-ids with --update",
       "d.csv",
       "id,title\r\n2,x\r\n",
       {"--new-ids", "--update"},
       "give either --update or --new-ids",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder_.db());
    MakeUsedCollection();
    const auto before = Rows();
    const std::string file = io_.path() + c.file;
    WriteFile(file, c.text);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(file);
    const Result result = Run(args);
    std::vector<std::string> after = before;
    if (c.added.empty() && c.closing.back() != '\n') {
      ExpectError(result, c.closing);
    } else {
      EXPECT_EQ(0, result.status) << result.err;
      const size_t last = result.err.rfind('\n', result.err.size() - 2);
      EXPECT_EQ("kelvanis-db: " + io_.path() + c.closing,
                result.err.substr(last == std::string::npos ? 0 : last + 1));
      after.insert(after.end(), c.added.begin(), c.added.end());
      if (c.options == std::vector<std::string>{"--update"}) after[1] = "2|" + Hex("two again");
    }
    std::sort(after.begin(), after.end(), [](const std::string& a, const std::string& b) {
      return std::stoll(a) < std::stoll(b);
    });
    EXPECT_EQ(after, Rows());
  }
}

// Entries with web addresses go out as a bookmark file and come back
// through the program's own import as the same entries; the closing line
// counts those left out.
TEST_F(CollectionTest, BookmarkExportRoundTripsThroughImport) {
  Init();
  const std::vector<std::vector<std::string>> added = {
      {"--title", "ラーメン & 餃子 <本店>", "--route", "https://example.org/ramen?a=1&b=2",
       "--keywords", "food 東京 \"best\"", "--desc", "駅から5分\nfirst line & more"},
      {"--title", "no address", "--route", "東京駅から徒歩"},
      {"--title", "same address", "--route", "https://example.org/ramen?a=1&b=2"},
      {"--title", "Tower", "--route", "HTTP://example.org/tower", "--keywords", "塔　観光"},
      {"--title", "script", "--route", "javascript:alert(1)"},
      {"--title", "", "--route", "https://example.org/untitled"},
  };
  for (const auto& fields : added) {
    std::vector<std::string> args = {"add"};
    args.insert(args.end(), fields.begin(), fields.end());
    ASSERT_EQ(0, Run(args).status);
  }
  folder_.Exec("update mcnt set edate='2020/01/02 03:04:05' where id=1");
  folder_.Exec("update mcnt set edate='2023/07/31 23:59:59' where id=4");

  const std::string file = io_.path() + "bookmarks.html";
  const Result exported = Run({"export", "-o", file});
  ASSERT_EQ(0, exported.status) << exported.err;
  EXPECT_EQ(
      "kelvanis-db: 3 bookmarks written, 3 entries left out (2 without an http or https "
      "address, 1 with an address written already)\n",
      exported.err);
  // Standard output gets the same with --format html.
  EXPECT_EQ(ReadFile(file), Run({"export", "--format", "html"}).out);
  const std::string html = ReadFile(file);
  EXPECT_EQ(0u, html.find("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"));
  EXPECT_NE(std::string::npos,
            html.find("<DT><A HREF=\"https://example.org/ramen?a=1&amp;b=2\" ADD_DATE=\""));
  EXPECT_NE(std::string::npos,
            html.find("TAGS=\"food,東京,&quot;best&quot;\">ラーメン &amp; 餃子 &lt;本店&gt;</A>\n"
                      "    <DD>駅から5分&#13;&#10;first line &amp; more\n"));

  TestFolder copy;
  ASSERT_EQ(0, RunRaw({KELVANIS_DB, "--dir", copy.path(), "init"}).status);
  const Result imported = RunRaw({KELVANIS_DB, "--dir", copy.path(), "import", file});
  EXPECT_EQ(0, imported.status) << imported.err;
  // The same texts and dates; keywords come back separated by half-width
  // spaces, as the tags they were written as.
  const std::string columns = "title, des, keywd, edate, rout";
  std::vector<std::string> expected =
      folder_.Exec("select " + columns + " from mcnt where id in (1, 4, 6) order by id");
  expected[1] = Hex("Tower") + "||" + Hex("\x93\x83 \x8a\xcf\x8c\xf5") + "|2023/07/31 23:59:59|" +
                Hex("HTTP://example.org/tower");
  EXPECT_EQ(expected, copy.Exec("select " + columns + " from mcnt order by id"));

  // Back into the collection it came from: every bookmark is there.
  const Result again = Run({"import", file});
  EXPECT_EQ(0, again.status) << again.err;
  EXPECT_NE(std::string::npos,
            again.err.find(": 0 added, 0 updated, 3 left out (3 already present"))
      << again.err;
}

// On a terminal delete shows what it will delete and asks once, on
// standard error; only yes deletes. In a pipe, or with --yes, it asks
// nothing.
TEST_F(CollectionTest, DeleteAsksOnceOnATerminal) {
  MakeUsedCollection();
  folder_.Exec("update mcnt set rout='" + Hex("https://example.org/") + "' where id=2");
  const auto all = Rows();
  const std::string shown = "1  one\n    " + folder_.Exec("select edate from mcnt where id=1")[0] +
                            "\n2  two\n    > https://example.org/\n    " +
                            folder_.Exec("select edate from mcnt where id=2")[0] +
                            "\nDelete these 2 entries? [y/N] ";
  const struct {
    const char* name;
    std::string typed;
    bool deleted;
  } cases[] = {
      {"no", "n\n", false},
      {"just Enter", "\n", false},
      {"end of input", "\x04", false},
      {"something else", "sure\n", false},
      {"yes", "Yes\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = RunOnTerminal({"delete", "1", "2"}, c.typed);
    EXPECT_EQ(0u, result.out.find(shown)) << result.out;
    if (c.deleted) {
      EXPECT_EQ(0, result.status) << result.out;
      EXPECT_NE(std::string::npos, result.out.find("1\tone\n2\ttwo\n")) << result.out;
      EXPECT_EQ((std::vector<std::string>{all[2]}), Rows());
    } else {
      EXPECT_EQ(1, result.status) << result.out;
      EXPECT_NE(std::string::npos, result.out.find("kelvanis-db: nothing deleted\n")) << result.out;
      EXPECT_EQ(all, Rows());
    }
  }

  // An id that no entry has is named before anything is asked.
  const Result missing = RunOnTerminal({"delete", "7", "9"}, "y\n");
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ("kelvanis-db: " + folder_.db() + ": no entry with id 9; nothing deleted\n",
            missing.out);
  EXPECT_EQ("kelvanis-db: " + folder_.db() + ": no entry with id 7; nothing deleted\n",
            RunOnTerminal({"delete", "7", "7"}, "y\n").out);
  // --yes on a terminal, and a pipe (RunWithInput's standard input is a
  // file), delete at once.
  folder_.Exec("insert into mcnt values (1, '', '', '', '', '')");
  const Result yes = RunOnTerminal({"delete", "--yes", "7"}, "");
  EXPECT_EQ(0, yes.status) << yes.out;
  EXPECT_EQ(std::string::npos, yes.out.find("[y/N]"));
  const Result piped = RunWithInput({"delete", "1"}, "n\n");
  EXPECT_EQ(0, piped.status) << piped.err;
  EXPECT_EQ("", piped.err);
  EXPECT_EQ(std::vector<std::string>{}, Rows());
}

// --add-keyword and --remove-keyword change the keyword line word by
// word, as the keyword field separates words; edit then prints the entry
// as show does.
TEST_F(CollectionTest, KeywordWordsAddedAndRemoved) {
  Init();
  Run({"add", "--title", "t"});
  const struct {
    std::string before;  // the stored line, UTF-8
    std::vector<std::string> options;
    std::string after;
    std::string notes;  // standard error
  } cases[] = {
      {"", {"--add-keyword", "東京"}, "東京", ""},
      {"東京 駅", {"--add-keyword", "ラーメン", "--add-keyword", "夜"}, "東京 駅 ラーメン 夜", ""},
      // Full-width spaces separate words too; a word there is not added
      // twice, and is named.
      {"東京　駅",
       {"--add-keyword", "駅"},
       "東京　駅",
       "kelvanis-db: keyword \"駅\" is there already\n"},
      {"東京　駅　夜", {"--remove-keyword", "駅"}, "東京　夜", ""},
      {"東京 駅", {"--remove-keyword", "東京"}, "駅", ""},
      {"a b a", {"--remove-keyword", "a", "--add-keyword", "c d"}, "b c d", ""},
      {"a", {"--remove-keyword", "z"}, "a", "kelvanis-db: keyword \"z\" is not there\n"},
      // A word is whole: 東京都 is not 東京. The second byte of 堰 (0x89
      // 0x81) and the "@" after it are no full-width space (0x81 0x40), and
      // the second byte of 表 (0x5C) is no backslash.
      {"東京都 堰@ 表", {"--add-keyword", "東京", "--remove-keyword", "表"}, "東京都 堰@ 東京", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    ASSERT_EQ(0, Run({"edit", "1", "--keywords", c.before}).status);
    std::vector<std::string> args = {"edit", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result edited = Run(args);
    EXPECT_EQ(0, edited.status) << edited.err;
    EXPECT_EQ(c.notes, edited.err);
    EXPECT_EQ(Run({"show", "1"}).out, edited.out);
    EXPECT_NE(std::string::npos, edited.out.find("\"keywd\":\"" + c.after + "\"")) << edited.out;
  }

  // Words that change nothing leave the date as it was.
  folder_.Exec("update mcnt set edate='2001/02/03 04:05:06'");
  const Result unchanged = Run({"edit", "1", "--add-keyword", "東京", "--remove-keyword", "z"});
  EXPECT_EQ(0, unchanged.status) << unchanged.err;
  EXPECT_NE(std::string::npos, unchanged.out.find("\"edate\":\"2001/02/03 04:05:06\""));

  // A line that would pass 1024 bytes is refused, not cut.
  const std::string full(1020, 'k');
  ASSERT_EQ(0, Run({"edit", "1", "--keywords", full}).status);
  const auto before = folder_.Exec("select * from mcnt");
  ExpectError(Run({"edit", "1", "--add-keyword", "東京"}),
              "the keywords would be 1025 bytes, over the 1024 a field holds; nothing was changed");
  EXPECT_EQ(before, folder_.Exec("select * from mcnt"));
  EXPECT_EQ(0, Run({"edit", "1", "--add-keyword", "abc"}).status);  // 1024 bytes fit
  EXPECT_EQ(1024u + 1024u, folder_.Exec("select keywd from mcnt")[0].size());

  ExpectError(Run({"edit", "1", "--keywords", "a", "--add-keyword", "b"}),
              "give either --keywords or --add-keyword and --remove-keyword");
  ExpectError(Run({"edit", "1", "--add-keyword", " 　"}), "--add-keyword needs a word");
  ExpectError(Run({"edit", "9", "--add-keyword", "x"}), "no entry with id 9");
  ExpectError(Run({"show", "1", "--add-keyword", "x"}), "--add-keyword does not apply to show");

  // On a terminal edit prints the entry as show does there, the route too.
  Run({"edit", "1", "--keywords", "", "--route", "https://example.org/a"});
  const Result edited = RunOnTerminal({"edit", "1", "--title", "t"});
  const Result shown = RunOnTerminal({"show", "1"});
  EXPECT_EQ(shown.out, edited.out);
  EXPECT_NE(std::string::npos, shown.out.find("route:       https://example.org/a\n"));
  const std::string listed = RunOnTerminal({"list"}).out;
  EXPECT_NE(std::string::npos, listed.find("1  t\n    > https://example.org/a\n    ")) << listed;
  EXPECT_NE(std::string::npos,
            RunOnTerminal({"search", "example"}).out.find("    > https://example.org/a\n"));
}

}  // namespace
}  // namespace kelvanis
