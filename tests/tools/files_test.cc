// kelvanis-db with files as people have them: the format from the name,
// export to a file, CSV from Excel (code page 932, Japanese headers,
// guarded formulas), import --update, and a browser's bookmark file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_test.h"

namespace kelvanis {
namespace {

using testing::Hex;

TEST_F(ToolTest, EachFormatRoundTripsThroughAFile) {
  Init();
  // Texts a spreadsheet would take for formulas, and line breaks.
  for (const std::vector<std::string>& fields : std::vector<std::vector<std::string>>{
           {"--title", "=HYPERLINK(\"http://x.test\",\"click\")", "--desc", "-5"},
           {"--title", "'=already quoted", "--keywords", "@home +1", "--route", "+81"},
           {"--title", "東京\"駅\",", "--desc", "line\nnext"},
       }) {
    std::vector<std::string> args = {"add"};
    args.insert(args.end(), fields.begin(), fields.end());
    ASSERT_EQ(0, Run(args).status);
  }
  folder_.Exec("update mcnt set edate='2020/01/02 03:04:05' where id=2");
  const auto stored = folder_.Exec("select * from mcnt order by id");
  const struct {
    std::vector<std::string> export_args;
    std::string file;
  } cases[] = {
      {{"export", "-o"}, "backup.jsonl"},
      {{"export", "-o"}, "backup.csv"},
      {{"export", "--excel", "-o"}, "excel.csv"},
      {{"export", "--format", "csv", "--output"}, "named.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = c.export_args;
    args.push_back(io_.path() + c.file);
    const Result exported = Run(args);
    ASSERT_EQ(0, exported.status) << exported.err;
    EXPECT_EQ("", exported.out);
    TestFolder copy;
    ASSERT_EQ(0, RunRaw({KELVANIS_DB, "--dir", copy.path(), "init"}).status);
    std::vector<std::string> import = {KELVANIS_DB, "--dir", copy.path(), "import"};
    if (c.file == "named.txt") import.insert(import.end(), {"--format", "csv"});
    import.push_back(io_.path() + c.file);
    const Result imported = RunRaw(import);
    EXPECT_EQ(0, imported.status) << imported.err;
    EXPECT_EQ(stored, copy.Exec("select * from mcnt order by id"));
  }
  // Standard output stays JSON lines.
  EXPECT_EQ(ReadFile(io_.path() + "backup.jsonl"), Run({"export"}).out);

  const std::string excel = ReadFile(io_.path() + "excel.csv");
  EXPECT_EQ(0u, excel.find("\xEF\xBB\xBFid,title,des,keywd,edate,rout\r\n"
                           "1,\"'=HYPERLINK(\"\"http://x.test\"\",\"\"click\"\")\",'-5,,"));
  EXPECT_NE(std::string::npos, excel.find("\r\n2,''=already quoted,,'@home +1,"));
  EXPECT_NE(std::string::npos, excel.find(",'+81\r\n"));
  // Without --excel only an apostrophe of the text itself is doubled.
  const std::string plain = ReadFile(io_.path() + "backup.csv");
  EXPECT_EQ(0u, plain.find("id,title,des,keywd,edate,rout\r\n"
                           "1,\"=HYPERLINK(\"\"http://x.test\"\",\"\"click\"\")\",-5,,"));
  EXPECT_NE(std::string::npos, plain.find("\r\n2,''=already quoted,,@home +1,"));

  ExpectError(Run({"export", "-o", io_.path() + "x.txt"}), "cannot tell the format from the name");
  ExpectError(Run({"export", "--excel"}), "--excel applies to CSV only");
  ExpectError(Run({"export", "-o", io_.path() + "no/such/x.csv"}), "cannot write");
  EXPECT_FALSE(std::filesystem::exists(io_.path() + "x.txt"));
}

// A CSV file as Excel in Japan saves it: code page 932 (written by
// Python's cp932 codec), Japanese headers in its own order and no id
// column, a guarded formula, CR LF inside a quoted cell.
TEST_F(ToolTest, ShiftJisCsvWithJapaneseHeaders) {
  Init();
  Run({"add", "--title", "kept"});
  const std::string file = KELVANIS_TEST_DATA "excel_cp932.csv";
  const Result imported = Run({"import", file});
  EXPECT_EQ(0, imported.status) << imported.err;
  EXPECT_EQ((std::vector<std::string>{
                "2|938c8b9e835e838f815b|8d8282b33333336d81410d0a9357965d91e482a082e8|"
                "8acf8cf520938c8b9e|2024/01/07 14:05:00|"
                "68747470733a2f2f6578616d706c652e6f72672f746f7765723f613d3126623d32",
                "3|caddb6b887408160|3d53554d28413129|955c|2023/12/31 23:59:59|"}),
            folder_.Exec("select * from mcnt where id > 1 order by id"));

  // The same file read as UTF-8 is refused, and so are bytes of neither.
  TestFolder other;
  ASSERT_EQ(0, RunRaw({KELVANIS_DB, "--dir", other.path(), "init"}).status);
  ExpectError(RunRaw({KELVANIS_DB, "--dir", other.path(), "import", "--encoding", "utf-8", file}),
              "excel_cp932.csv:1: not valid UTF-8 (--encoding cp932 reads code page 932)");
  WriteFile(io_.path() + "bad.csv", "title\r\nok\r\n\x81\x20\r\n");
  ExpectError(RunRaw({KELVANIS_DB, "--dir", other.path(), "import", io_.path() + "bad.csv"}),
              "bad.csv:3: not valid code page 932");
  EXPECT_TRUE(other.Exec("select * from mcnt").empty());
}

// A CSV whose lines were saved in two encodings (UTF-8 pasted into a code
// page 932 file, or the other way round) would be stored garbled in one of
// them: the first line that breaks the guess of the lines before it is
// refused, and so is a line that is not valid in the encoding given.
TEST_F(ToolTest, CsvOfMixedEncodingsIsRefusedAtTheFirstLineThatBreaksTheGuess) {
  Init();
  const std::string utf8 = "日本";
  const std::string cp932 = "\x93\xFA\x96\x7B";  // 日本
  const struct {
    std::string text;
    std::vector<std::string> options;
    std::string error;  // "" when imported
  } cases[] = {
      {"title\r\nplain\r\n" + utf8 + "\r\n" + cp932 + "\r\n",
       {},
       "m.csv:4: not valid UTF-8, while line 3 is UTF-8: the file mixes encodings"},
      {"title\r\n" + cp932 + "\r\nplain\r\n" + utf8 + "\r\n",
       {},
       "m.csv:4: UTF-8 text, while line 2 is code page 932 (Shift_JIS): the file mixes "
       "encodings"},
      // A byte-order mark says UTF-8 for every line.
      {"\xEF\xBB\xBFtitle\r\nplain\r\n" + cp932 + "\r\n", {}, "m.csv:3: not valid UTF-8"},
      {"title\r\n" + utf8 + "\r\n" + cp932 + "\r\n",
       {"--encoding", "utf-8"},
       "m.csv:3: not valid UTF-8"},
      {"title\r\n" + cp932 + "\r\nok\r\n\x81\x20\r\n",
       {"--encoding", "cp932"},
       "m.csv:4: not valid code page 932"},
      // Told the encoding, the user has chosen how to read every line.
      {"title\r\n" + cp932 + "\r\n" + utf8 + "\r\n", {"--encoding", "cp932"}, ""},
  };
  const std::string file = io_.path() + "m.csv";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(file, c.text);
    const auto before = folder_.Exec("select * from mcnt");
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(file);
    const Result result = Run(args);
    if (c.error.empty()) {
      EXPECT_EQ(0, result.status) << result.err;
      EXPECT_EQ(before.size() + 2, folder_.Exec("select * from mcnt").size());
    } else {
      ExpectError(result, c.error);
      EXPECT_EQ(before, folder_.Exec("select * from mcnt"));
    }
  }
}

// A write of the database that fails (here the file may not grow, as on a
// full disk) is the database's failure: the message names the database
// file, not the line of the input being stored, and nothing is stored.
TEST_F(ToolTest, ImportNamesTheDatabaseForAFailureOfItsOwnWrite) {
  Init();
  Run({"add", "--title", "kept"});
  // Far more than SQLite's page cache holds, so that pages are written
  // while the rows are being stored, not only at the commit.
  std::string csv = "title,des\r\n";
  const std::string text(150, 'x');
  for (int n = 0; n < 4000; ++n)
    csv += "東京タワー" + std::to_string(n) + "," + text + text + "\r\n";
  const std::string file = io_.path() + "imp.csv";
  WriteFile(file, csv);
  const auto before = folder_.Exec("select * from mcnt");
  const rlim_t limit = std::filesystem::file_size(folder_.db()) + 64 * 1024;
  const std::vector<std::string> args = {KELVANIS_DB, "--dir", folder_.path(), "import", file};
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::string err_path = io_.path() + "limited.err";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit fsize{limit, limit};
    signal(SIGXFSZ, SIG_IGN);
    if (dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2) < 0 ||
        setrlimit(RLIMIT_FSIZE, &fsize) != 0) {
      _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const std::string err = ReadFile(err_path);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
  EXPECT_EQ(0u, err.find("kelvanis-db: " + folder_.db() + ": ")) << err;
  EXPECT_NE(std::string::npos, err.find("nothing was imported")) << err;
  EXPECT_EQ(std::string::npos, err.find("imp.csv")) << err;
  EXPECT_EQ(before, folder_.Exec("select * from mcnt"));
  EXPECT_EQ((std::vector<std::string>{"ok"}), folder_.Exec("pragma integrity_check"));
}

// Export, change in a spreadsheet, import --update: rows whose id exists are
// replaced, the rest added, all or none.
TEST_F(ToolTest, ImportUpdateReplacesAndAddsAllOrNone) {
  Init();
  Run({"add", "--title", "one"});
  Run({"add", "--title", "two", "--desc", "d"});
  const std::string file = io_.path() + "sheet.csv";
  WriteFile(file,
            "番号,タイトル,説明,キーワード,日付,ルート\n"
            "2,two changed,,k,2024/1/7 14:05,\n"
            ",new one,,,2024/1/8 9:00,\n");
  ExpectError(Run({"import", file}), "sheet.csv:2: id 2 already present");
  const Result updated = Run({"import", "--update", file});
  EXPECT_EQ(0, updated.status) << updated.err;
  EXPECT_EQ("kelvanis-db: " + file + ": 1 added, 1 updated, 0 left out, 0 cut\n", updated.err);
  const std::string one = folder_.Exec("select * from mcnt where id=1")[0];
  EXPECT_EQ((std::vector<std::string>{one, "2|" + Hex("two changed") + "||6b|2024/01/07 14:05:00|",
                                      "3|" + Hex("new one") + "|||2024/01/08 09:00:00|"}),
            folder_.Exec("select * from mcnt order by id"));

  const auto before = folder_.Exec("select * from mcnt order by id");
  WriteFile(file, "id,title,edate\r\n1,x,2024/1/7 14:05\r\n2,y,yesterday\r\n");
  ExpectError(Run({"import", "--update", file}), "sheet.csv:3: edate \"yesterday\" is not a date");
  EXPECT_EQ(before, folder_.Exec("select * from mcnt order by id"));
}

// A bookmark file as browsers and buku export it.
const char kBookmarks[] = R"html(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file. -->
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks</H1>
<DL><p>
    <DT><H3 ADD_DATE="1700000000" PERSONAL_TOOLBAR_FOLDER="true">Bookmarks bar</H3>
    <DL><p>
        <DT><A HREF="https://example.org/ramen?a=1&amp;b=2" ADD_DATE="1704603900" TAGS="food,noodles">ラーメン &amp; 餃子 &#x1F35C;</A>
        <DD>駅から5分 &lt;おすすめ&gt;
        <DT><H3>旅行</H3>
        <DL><p>
            <DT><H3>Tokyo trip</H3>
            <DL><p>
                <DT><A HREF="https://example.org/tower" ADD_DATE="1704603900000">東京タワー</A>
                <DT><A HREF="javascript:alert(document.cookie)">Run&#27;[2J me</A>
                <DT><A HREF=" DATA:text/html,<b>x</b>">Data link</A>
            </DL><p>
        </DL><p>
        <DT><H3>Favourites</H3>
        <DL><p>
            <DT><A HREF="https://example.org/tower">Tower again</A>
            <DT><A HREF="place:sort=8&maxResults=10">Recent</A>
        </DL><p>
    </DL><p>
</DL><p>
)html";

TEST_F(ToolTest, BookmarkFileImportsOnceAndRunsNoLink) {
  Init();
  Run({"add", "--title", "mine"});
  const std::string file = io_.path() + "bookmarks.html";
  WriteFile(file, kBookmarks);
  const Result imported = Run({"import", file});
  EXPECT_EQ(0, imported.status) << imported.err;
  // The second link to the tower merges into the first, which says what
  // of it was dropped: its title and its date (now, as it has none).
  const std::string merged = "kelvanis-db: " + file +
                             ":22: link to https://example.org/tower merged into the one on line "
                             "15: kept title \"東京タワー\" and the keywords of both; dropped "
                             "title \"Tower again\", date ";
  const size_t merged_at = imported.err.find(merged);
  ASSERT_NE(std::string::npos, merged_at) << imported.err;
  const size_t merged_end = imported.err.find('\n', merged_at) + 1;
  EXPECT_EQ("kelvanis-db: " + file + ":16: javascript: link \"Run?[2J me\" left out\n" +
                "kelvanis-db: " + file + ":17: data: link \"Data link\" left out\n" +
                "kelvanis-db: " + file + ":23: place: link \"Recent\" left out\n" +
                "kelvanis-db: " + file +
                ": 2 added, 0 updated, 3 left out (0 already present, 3 links refused), 0 cut, 1 "
                "link merged into one of the same address; 4 lines above say which\n",
            imported.err.substr(0, merged_at) + imported.err.substr(merged_end));
  EXPECT_EQ(merged.size() + 20, merged_end - merged_at);  // the date and the line end
  const std::string ramen_date = folder_.Exec("select edate from mcnt where id=2")[0];
  EXPECT_EQ(ramen_date, folder_.Exec("select edate from mcnt where id=3")[0]);  // ms read as s
  EXPECT_EQ(
      "{\"id\":2,\"title\":\"ラーメン & 餃子 🍜\",\"des\":\"駅から5分 <おすすめ>\","
      "\"keywd\":\"food noodles\",\"edate\":\"" +
          ramen_date +
          "\","
          "\"rout\":\"https://example.org/ramen?a=1&b=2\"}\n"
          "{\"id\":3,\"title\":\"東京タワー\",\"des\":\"\",\"keywd\":\"旅行 Tokyo trip "
          "Favourites\","
          "\"edate\":\"" +
          ramen_date + "\",\"rout\":\"https://example.org/tower\"}\n",
      Run({"export"}).out.substr(Run({"export"}).out.find("\n") + 1));

  // Imported twice: nothing more.
  const auto rows = folder_.Exec("select * from mcnt order by id");
  const Result again = Run({"import", file});
  EXPECT_EQ(0, again.status) << again.err;
  EXPECT_NE(std::string::npos,
            again.err.find(": 0 added, 0 updated, 5 left out (2 already present, 3 links refused)"))
      << again.err;
  EXPECT_EQ(rows, folder_.Exec("select * from mcnt order by id"));

  // 32 nested folder lists are read, 33 refused.
  for (int depth : {32, 33}) {
    std::string nested;
    for (int i = 0; i < depth; ++i) nested += "<DT><H3>f" + std::to_string(i) + "</H3>\n<DL><p>\n";
    nested += "<DT><A HREF=\"https://deep.test/\">deep</A>\n";
    for (int i = 0; i < depth; ++i) nested += "</DL><p>\n";
    WriteFile(io_.path() + "deep.htm", nested);
    const Result deep = Run({"import", io_.path() + "deep.htm"});
    if (depth == 32) {
      EXPECT_EQ(0, deep.status) << deep.err;
    } else {
      ExpectError(deep, "deep.htm:66: folders nested deeper than 32 levels");
    }
  }
  ExpectError(Run({"import", "--update", file}), "--update does not apply to bookmarks");
}

}  // namespace
}  // namespace kelvanis
