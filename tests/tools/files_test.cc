// kelvanis-db with files as people have them: the format from the name,
// export to a file, CSV from Excel (code page 932, Japanese headers,
// guarded formulas), import --update, and a browser's bookmark file.
#include <gtest/gtest.h>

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
  ExpectError(Run({"export", "-o", io_.path() + "x.html"}), "bookmark files are read by import");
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
  EXPECT_EQ("kelvanis-db: 1 added, 1 replaced\n", updated.err);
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
  EXPECT_EQ("kelvanis-db: " + file + ":16: javascript: link \"Run?[2J me\" left out\n" +
                "kelvanis-db: " + file + ":17: data: link \"Data link\" left out\n" +
                "kelvanis-db: " + file + ":23: place: link \"Recent\" left out\n" +
                "kelvanis-db: 2 added, 0 already present\n",
            imported.err);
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
  EXPECT_NE(std::string::npos, again.err.find("0 added, 2 already present"));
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
