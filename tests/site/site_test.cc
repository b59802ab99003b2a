#include "site/site.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "codec/hex.h"
#include "codec/sjis.h"
#include "codec/utf8_check.h"
#include "search/search_index.h"
#include "site/save_report.h"
#include "store/schema.h"
#include "store/store.h"
#include "tests/store/test_folder.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace kelvanis {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kHtml[] = "text/html; charset=UTF-8";

// A program folder in a fresh temporary directory, removed at the end.
class ProgramDir {
 public:
  const std::string& path() const { return folder_.path(); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(path() + name).parent_path());
    testing::WriteFile(path() + name, bytes);
  }

  // kelvanis.db with the table of entries and these rows, their texts given
  // in UTF-8 and stored as hex of their Shift_JIS bytes.
  struct Row {
    int id;
    std::string title, des, keywd, edate, rout;
  };
  void CreateDatabase(std::initializer_list<Row> rows) const {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((path() + "kelvanis.db").c_str(), &raw), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    Exec(db.get(), kCreateEntryTable);
    for (const Row& row : rows) {
      auto hex = [](const std::string& utf8) { return "'" + HexEncode(Utf8ToSjis(utf8)) + "'"; };
      Exec(db.get(), "insert into mcnt values (" + std::to_string(row.id) + "," + hex(row.title) +
                         "," + hex(row.des) + "," + hex(row.keywd) + ",'" + row.edate + "'," +
                         hex(row.rout) + ")");
    }
  }

 private:
  static void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql;
    sqlite3_free(error);
  }

  testing::TempFolder folder_;
};

// What the adapter vouches for: a page the window loads, and the router's
// own hand-off.
constexpr RequestTrust kTopLevel{false, true};
constexpr RequestTrust kHandoff{true, true};

SchemeResponse Get(const std::string& app_dir, const std::string& path,
                   const RequestTrust& trust = kTopLevel) {
  return HandleSiteRequest(app_dir, "GET", kSiteBaseUrl + path, "", nullptr, {}, trust);
}

// The router's hand-off after a save.
SchemeResponse Post(const std::string& path, const std::string& body,
                    const std::string& app_dir = "/nonexistent/") {
  return HandleSiteRequest(app_dir, "POST", kSiteBaseUrl + path, body, nullptr, {}, kHandoff);
}

TEST(SiteTest, NewEntryFormPostsItsFieldsAsUtf8FormData) {
  // The start page's link; bkey is the search key in UTF-8.
  SchemeResponse r =
      Get("/nonexistent/", "py/p/new.py?cmd=new&bcmd=&bkey=%E6%97%85+%22%3E%3Cb%3E&bpage=0");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, kHtml);
  const std::string& page = r.body;
  EXPECT_THAT(page, HasSubstr("<meta charset=\"UTF-8\">"));
  EXPECT_THAT(page, HasSubstr("href=\"/sviewl.css\""));
  EXPECT_THAT(page, HasSubstr("<form name=\"nform\" method=\"POST\" action=\"new_entry.py\" "
                              "enctype=\"application/x-www-form-urlencoded\" "
                              "accept-charset=\"UTF-8\" data-limit=\"1024\">"));
  EXPECT_THAT(page, HasSubstr("<script src=\"/fieldcount.js\"></script>"));
  EXPECT_THAT(page, HasSubstr("<input type=\"text\" name=\"title\""));
  EXPECT_THAT(page, HasSubstr("<textarea name=\"desc\""));
  EXPECT_THAT(page, HasSubstr("<input type=\"text\" name=\"keywd\""));
  EXPECT_THAT(page, HasSubstr("<textarea name=\"rout\""));
  // Back to the list searched before, the key encoded once more.
  EXPECT_THAT(page, HasSubstr("href=\"homep.html?key=%E6%97%85%20%22%3E%3Cb%3E\""));
  EXPECT_THAT(page, Not(HasSubstr("<b>")));
}

TEST(SiteTest, ViewerShowsAPostedEntryEscaped) {
  // The body the hand-off posts after a save.
  const std::string body =
      "id=7&title=%3Cscript%3Ealert(%22x%22)%3C%2Fscript%3E+%27q%27"
      "&des=a+b%26c%0D%0A%E8%AA%AC%E6%98%8E&keywd=%E6%97%85%E8%A1%8C%E3%80%80C%2B%2B+a%26b"
      "&date=2024%2F03%2F07%2014%3A05%3A09&rout=%E9%A7%85%E2%86%92%E5%AF%BA";
  SchemeResponse r = Post("py/p/view.py", body);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, kHtml);
  const std::string& page = r.body;
  EXPECT_THAT(page, Not(HasSubstr("<script>alert")));
  EXPECT_THAT(page,
              HasSubstr("<h2 class=\"etitle\">&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; "
                        "&#39;q&#39;</h2>"));
  EXPECT_THAT(page, HasSubstr("a b&amp;c\r\n説明"));
  EXPECT_THAT(page, HasSubstr("2024/03/07 14:05:09"));
  EXPECT_THAT(page, HasSubstr("駅→寺"));
  // Each keyword links to a search for itself.
  EXPECT_THAT(page, HasSubstr("<a class=\"kwd\" href=\"homep.html?key=%E6%97%85%E8%A1%8C\">"
                              "旅行</a>"));
  EXPECT_THAT(page, HasSubstr("<a class=\"kwd\" href=\"homep.html?key=C%2B%2B\">C++</a>"));
  EXPECT_THAT(page, HasSubstr("<a class=\"kwd\" href=\"homep.html?key=a%26b\">a&amp;b</a>"));
  // The edit form, pre-filled; a textarea keeps a value's leading line break.
  EXPECT_THAT(page, HasSubstr("action=\"edit_entryp.py\""));
  EXPECT_THAT(page, HasSubstr("<input type=\"hidden\" name=\"id\" value=\"7\">"));
  EXPECT_THAT(
      page,
      HasSubstr(
          "name=\"title\" id=\"eform-title\" size=\"60\" value=\"&lt;script&gt;alert(&quot;x&quot;)"
          "&lt;/script&gt; &#39;q&#39;\">"));
  EXPECT_THAT(
      page,
      HasSubstr(
          "<textarea name=\"desc\" id=\"eform-desc\" rows=\"5\" cols=\"60\">\na b&amp;c\r\n説明"
          "</textarea>"));
  EXPECT_THAT(
      page,
      HasSubstr("name=\"keywd\" id=\"eform-keywd\" size=\"60\" value=\"旅行　C++ a&amp;b\">"));
  EXPECT_THAT(
      page,
      HasSubstr(
          "<textarea name=\"rout\" id=\"eform-rout\" rows=\"5\" cols=\"60\">\n駅→寺</textarea>"));
  // Deleting asks first, naming the entry; the title is markup-escaped and
  // reaches the question as text, never as script.
  EXPECT_THAT(
      page,
      HasSubstr("action=\"edit_delep.py\" enctype=\"application/x-www-form-urlencoded\" "
                "accept-charset=\"UTF-8\" onsubmit=\"return confirm(this.dataset.question);\" "
                "data-question=\"「&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; "
                "&#39;q&#39;」を削除しますか？\">"));
  // An entry without a title is named by its number.
  EXPECT_THAT(Post("py/p/view.py", "id=8&title=").body,
              HasSubstr("data-question=\"番号 8 の項目（無題）を削除しますか？\""));
}

// The start page's list posts an entry with its search key (bkey): the
// entry is shown as stored, whatever the form held; one deleted since is
// said to be missing.
TEST(SiteTest, ViewerTakesTheStartPageFormAndItsKey) {
  ProgramDir dir;
  dir.CreateDatabase({{3, "T", "D", "K", "2024/01/02 03:04:05", "R"}});
  auto listed = [&](const std::string& id) {
    return HandleSiteRequest(dir.path(), "POST", kSiteBaseUrl + std::string("py/p/view.py"),
                             "bkey=%E6%97%85&id=" + id +
                                 "&title=posted&des=D&keywd=K&rout=R&date=x"
                                 "&home_url=kelvanis%3A%2F%2Fsite%2F&lcnt=4",
                             nullptr, {}, kTopLevel)
        .body;
  };
  const std::string page = listed("3");
  EXPECT_THAT(page, HasSubstr("<h2 class=\"etitle\">T</h2>"));
  EXPECT_THAT(page, HasSubstr("2024/01/02 03:04:05"));
  EXPECT_THAT(page, HasSubstr("<a class=\"back\" href=\"homep.html?key=%E6%97%85\">"));
  EXPECT_THAT(page, Not(HasSubstr("posted")));
  const std::string gone = listed("4");
  EXPECT_THAT(gone, HasSubstr("番号 4 の項目はデータベースにありません。"));
  EXPECT_THAT(gone, Not(HasSubstr("<form")));
  EXPECT_THAT(gone, Not(HasSubstr("posted")));
}

// A post to the viewer that the router did not make shows its values as
// text under a word that they do not come from this program: no claim
// about a save, no form to send them on, whatever ids and fields it holds.
// Pages that are not the window's own loads cannot tell which ids exist,
// and no answer may be cached or framed by another origin.
TEST(SiteTest, ViewerTrustsOnlyTheProgramsOwnHandOff) {
  ProgramDir dir;
  dir.CreateDatabase({{1, "one", "", "", "2024/01/01 00:00:00", ""}});
  const std::string viewer = kSiteBaseUrl + std::string("py/p/view.py");
  for (const char* body : {"id=-1&title=%3Cb%3Eevil&des=d&keywd=k&date=&rout=r",
                           "id=-1&bkey=&title=%3Cb%3Eevil&des=d&keywd=k&date=&rout=r",
                           "id=1&title=%3Cb%3Eevil&des=d&keywd=k&date=&rout=r",
                           "id=77&title=%3Cb%3Eevil&des=d&keywd=k&date=&rout=r"}) {
    SCOPED_TRACE(body);
    SchemeResponse r = HandleSiteRequest(dir.path(), "POST", viewer, body, nullptr, {}, kTopLevel);
    EXPECT_EQ(r.status, 200);
    EXPECT_THAT(r.body, HasSubstr("Kelvanis Personal が送ったものではありません"));
    EXPECT_THAT(r.body, HasSubstr("&lt;b&gt;evil"));
    EXPECT_THAT(r.body, Not(HasSubstr("<b>evil")));
    EXPECT_THAT(r.body, Not(HasSubstr("<form")));
    EXPECT_THAT(r.body, Not(HasSubstr("保存できませんでした")));
    EXPECT_THAT(r.body, Not(HasSubstr("保存されました")));
  }
  // The same hand-off body from the router is believed.
  EXPECT_THAT(Post("py/p/view.py", "id=-1&title=t&des=&keywd=&date=&rout=", dir.path()).body,
              HasSubstr("name=\"rform\""));

  // Not the window's own load: one answer for a stored and a missing id.
  const RequestTrust untrusted;
  const SchemeResponse stored = Get(dir.path(), "py/p/view.py?id=1", untrusted);
  const SchemeResponse missing = Get(dir.path(), "py/p/view.py?id=99", untrusted);
  EXPECT_EQ(stored.status, missing.status);
  EXPECT_EQ(stored.body, missing.body);
  EXPECT_THAT(stored.body, Not(HasSubstr("etitle")));
  const SchemeResponse listed =
      HandleSiteRequest(dir.path(), "POST", viewer, "bkey=&id=1", nullptr, {}, untrusted);
  EXPECT_EQ(listed.body, missing.body);
  EXPECT_NE(Get(dir.path(), "py/p/view.py?id=1").body, Get(dir.path(), "py/p/view.py?id=99").body);

  for (const SchemeResponse& r :
       {stored, listed, Get(dir.path(), "py/p/find.py?q=one"), Get(dir.path(), "py/p/new.py")}) {
    EXPECT_THAT(r.headers, ::testing::Contains(
                               std::pair<std::string, std::string>("Cache-Control", "no-store")));
    EXPECT_THAT(r.headers, ::testing::Contains(std::pair<std::string, std::string>(
                               "Content-Security-Policy", "frame-ancestors 'self'")));
    EXPECT_THAT(r.headers, ::testing::Contains(std::pair<std::string, std::string>(
                               "X-Frame-Options", "SAMEORIGIN")));
  }
}

// The edit form asks whether its entry is still there.
TEST(SiteTest, ExistsTellsWhetherAnEntryIsStored) {
  ProgramDir dir;
  dir.CreateDatabase({{1, "one", "", "", "2024/01/01 00:00:00", ""}});
  EXPECT_EQ(Get(dir.path(), "py/p/exists.py?id=1&n=x", {}).body, "{\"exists\":true}");
  EXPECT_EQ(Get(dir.path(), "py/p/exists.py?id=2&n=x", {}).body, "{\"exists\":false}");
  EXPECT_EQ(Get(dir.path(), "py/p/exists.py?id=x", {}).body, "{\"exists\":false}");
  testing::ExclusiveLock lock(dir.path() + "kelvanis.db");
  EXPECT_EQ(Get(dir.path(), "py/p/exists.py?id=1", {}).body, "{\"exists\":null}");
}

TEST(SiteTest, ViewerSaysWhenAnEntryCouldNotBeSavedAndOffersItAgain) {
  const std::string page =
      Post("py/p/view.py", "id=-1&title=lost+%F0%9F%98%80&des=d&keywd=k&date=&rout=r").body;
  EXPECT_THAT(page, HasSubstr("保存できませんでした"));
  EXPECT_THAT(page, HasSubstr("<h2 class=\"etitle\">lost 😀</h2>"));
  EXPECT_THAT(page, Not(HasSubstr("edit_entryp.py")));
  EXPECT_THAT(page, Not(HasSubstr("edit_delep.py")));
  // What was typed, ready to be sent again as a new entry.
  EXPECT_THAT(page, HasSubstr("<form name=\"rform\" method=\"POST\" action=\"new_entry.py\""));
  EXPECT_THAT(page, HasSubstr("name=\"title\" id=\"rform-title\" size=\"60\" value=\"lost 😀\">"));
  EXPECT_THAT(
      page,
      HasSubstr("<textarea name=\"desc\" id=\"rform-desc\" rows=\"5\" cols=\"60\">\nd</textarea>"));
  EXPECT_THAT(page, HasSubstr("name=\"keywd\" id=\"rform-keywd\" size=\"60\" value=\"k\">"));
  EXPECT_THAT(
      page,
      HasSubstr("<textarea name=\"rout\" id=\"rform-rout\" rows=\"5\" cols=\"60\">\nr</textarea>"));
  EXPECT_THAT(page, HasSubstr("value=\"もう一度保存\""));
  // -1 is no number: none is shown.
  EXPECT_THAT(page, Not(HasSubstr("-1")));
  EXPECT_THAT(page, Not(HasSubstr("番号")));
}

// A save or a delete that failed says why on the entry's page. A failed
// edit keeps what was typed in a form that saves this entry again (never a
// new one); a failed delete shows the entry as stored with its delete
// button.
TEST(SiteTest, ViewerOffersAFailedEditAgainAndKeepsAFailedDeletesButton) {
  ProgramDir dir;
  dir.CreateDatabase({{4, "stored", "", "", "2024/01/01 00:00:00", ""}});
  const std::string problem =
      "&problem=%E3%83%87%E3%83%BC%E3%82%BF%E3%83%99%E3%83%BC%E3%82%B9%20kelvanis.db%20%E3%81%AB"
      "%E6%9B%B8%E3%81%8D%E8%BE%BC%E3%82%81%E3%81%BE%E3%81%9B%E3%82%93%E3%81%A7%E3%81%97%E3%81%9F";
  const std::string words = "データベース kelvanis.db に書き込めませんでした";

  const std::string add =
      Post("py/p/view.py", "id=-1&title=t&des=&keywd=&date=&rout=&failed=add" + problem, dir.path())
          .body;
  EXPECT_THAT(add, HasSubstr("保存できませんでした：" + words));
  EXPECT_THAT(add, HasSubstr("action=\"new_entry.py\""));

  const std::string edit =
      Post("py/p/view.py",
           "id=4&title=typed+%E6%96%87&des=d&keywd=k&date=&rout=r&failed=edit" + problem,
           dir.path())
          .body;
  EXPECT_THAT(edit, HasSubstr("保存できませんでした：" + words));
  EXPECT_THAT(edit, HasSubstr("この変更は保存できませんでした"));
  EXPECT_THAT(edit, Not(HasSubstr("送信した内容と異なります")));
  EXPECT_THAT(edit, Not(HasSubstr("stored")));
  EXPECT_THAT(edit, HasSubstr("<h2>もう一度保存する</h2>"));
  EXPECT_THAT(edit, HasSubstr("<form name=\"eform\" method=\"POST\" action=\"edit_entryp.py\""));
  EXPECT_THAT(edit, HasSubstr("<input type=\"hidden\" name=\"id\" value=\"4\">"));
  EXPECT_THAT(edit, HasSubstr("id=\"eform-title\" size=\"60\" value=\"typed 文\">"));
  EXPECT_THAT(edit, HasSubstr("value=\"もう一度保存\""));
  EXPECT_THAT(edit, Not(HasSubstr("new_entry.py")));
  EXPECT_THAT(edit, Not(HasSubstr("exists.py")));  // never turned into a new entry

  const std::string kept =
      Post("py/p/view.py", "id=4&title=&des=&keywd=&date=&rout=&failed=delete" + problem,
           dir.path())
          .body;
  EXPECT_THAT(kept, HasSubstr("削除できませんでした：" + words));
  EXPECT_THAT(kept, HasSubstr("この項目は削除されていません"));
  EXPECT_THAT(kept, HasSubstr("<h2 class=\"etitle\">stored</h2>"));
  EXPECT_THAT(kept, HasSubstr("action=\"edit_delep.py\""));
  EXPECT_THAT(kept, HasSubstr("<input class=\"delete\" type=\"submit\""));

  // Only the program's own hand-off is believed.
  const std::string foreign =
      HandleSiteRequest(dir.path(), "POST", std::string(kSiteBaseUrl) + "py/p/view.py",
                        "id=4&title=x&failed=edit" + problem, nullptr, {}, kTopLevel)
          .body;
  EXPECT_THAT(foreign, Not(HasSubstr("保存できませんでした")));
}

// After a save the viewer shows the entry as the database holds it and says
// where that differs from what was sent.
TEST(SiteTest, ViewerShowsTheSavedEntryAsStoredAndNamesEachDifference) {
  ProgramDir dir;
  dir.CreateDatabase({});
  const std::string long_desc = std::string(1100, 'x') + "%E3%81%82";  // 1102 bytes stored
  const std::string form = "title=%F0%9F%98%80%C2%A5%E3%80%9C&desc=" + long_desc +
                           "&keywd=ok&rout=%E2%88%92";  // 😀¥〜, ..., ok, −
  ASSERT_EQ(AddEntry(dir.path(), form), 1);
  // The hand-off body: the posted values as they were sent.
  const std::string handoff = "id=1&title=%F0%9F%98%80%C2%A5%E3%80%9C&des=" + long_desc +
                              "&keywd=ok&date=2024%2F03%2F07%2014%3A05%3A09&rout=%E2%88%92";
  const std::string page = Post("py/p/view.py", handoff, dir.path()).body;
  EXPECT_THAT(page, HasSubstr("<h2 class=\"etitle\">😀¥～</h2>"));
  EXPECT_THAT(page, HasSubstr("<div class=\"ctby\">" + std::string(1024, 'x') + "</div>"));
  EXPECT_THAT(page, HasSubstr("<div class=\"notice\">"));
  EXPECT_THAT(
      page,
      HasSubstr("<li><b>タイトル</b>：次の文字は別の形で保存されました：「〜」→「～」。</li>"));
  EXPECT_THAT(
      page,
      HasSubstr(
          "<li><b>説明</b>：1024 バイトを超えたため、末尾の 77 文字は保存されませんでした。</li>"));
  EXPECT_THAT(page, Not(HasSubstr("<b>キーワード</b>")));
  EXPECT_THAT(
      page, HasSubstr("<li><b>ルート</b>：次の文字は別の形で保存されました：「−」→「－」。</li>"));
  // The edit form holds what is stored, so saving it unchanged changes nothing.
  EXPECT_THAT(page, HasSubstr("name=\"title\" id=\"eform-title\" size=\"60\" value=\"😀¥～\">"));

  // Opened from the start page's list (whose form sends bkey), the entry is
  // shown as stored and nothing is remarked: that form sends what the page
  // shows, not what anyone typed.
  const std::string listed =
      HandleSiteRequest(dir.path(), "POST", kSiteBaseUrl + std::string("py/p/view.py"),
                        "bkey=ALL&id=1&title=other&des=&keywd=&rout=&date=x", nullptr, {},
                        kTopLevel)
          .body;
  EXPECT_THAT(listed, HasSubstr("<h2 class=\"etitle\">😀¥～</h2>"));
  EXPECT_THAT(listed, Not(HasSubstr("class=\"notice\"")));

  // An edited entry that is not in the database is shown as sent, with a word.
  const std::string gone =
      Post("py/p/view.py", "id=5&title=t&des=&keywd=&date=&rout=", dir.path()).body;
  EXPECT_THAT(gone, HasSubstr("番号 5 の項目はデータベースにありません。"));
  EXPECT_THAT(gone, HasSubstr("<h2 class=\"etitle\">t</h2>"));
}

TEST(SiteTest, StoredDifferenceNamesTheCutAndEachCharacterStoredOtherwise) {
  const std::string a1024(1024, 'a');
  const struct {
    std::string posted;
    std::string stored;  // Shift_JIS
    std::string text;
  } cases[] = {
      {"😀¥&#65;", "&#128512;&#165;&#65;", ""},
      {"a〜b〜",
       "a\x81\x60"
       "b\x81\x60",
       "次の文字は別の形で保存されました：「〜」→「～」。"},
      {"a\xC0\x80", "a&#65533;&#65533;",
       "次の文字は別の形で保存されました：UTF-8 でないバイト→「\xEF\xBF\xBD」。"},
      {a1024 + "bc", a1024, "1024 バイトを超えたため、末尾の 2 文字は保存されませんでした。"},
      // A reference is never cut in two: all of 😀 goes.
      {std::string(1020, 'a') + "😀", std::string(1020, 'a'),
       "1024 バイトを超えたため、末尾の 1 文字は保存されませんでした。"},
      {"〜" + a1024, "\x81\x60" + std::string(1022, 'a'),
       "1024 バイトを超えたため、末尾の 2 文字は保存されませんでした。"
       "次の文字は別の形で保存されました：「〜」→「～」。"},
      {"&#128512;&#65;", "&#128512;&#65;",
       "次の文字は別の形で保存されました：「&#128512;」→「😀」。"},
      {"new", "old", "保存されている内容は、送信した内容と異なります。"},
  };
  for (const auto& c : cases) EXPECT_EQ(StoredDifference(c.posted, c.stored), c.text) << c.posted;
}

TEST(SiteTest, ServesTheFieldCountScript) {
  SchemeResponse r = Get("/nonexistent/", "fieldcount.js");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "text/javascript; charset=UTF-8");
  // The built-in script with the table in place of its marker, and the
  // shared name of the forms' attribute declared before it.
  EXPECT_THAT(r.body, HasSubstr("var sizes = atob(\"VFVV"));
  EXPECT_THAT(r.body, Not(HasSubstr("@STORED_SIZES@")));
  EXPECT_THAT(r.body, HasSubstr("const kByteLimitAttribute = \"data-limit\";"));
}

TEST(SiteTest, ViewerOffersNoFormsWithoutANumber) {
  for (const char* id : {"", "abc", "1%20or%201%3D1"}) {
    const std::string page = Post("py/p/view.py", std::string("id=") + id + "&title=t").body;
    EXPECT_THAT(page, Not(HasSubstr("edit_entryp.py"))) << id;
    EXPECT_THAT(page, Not(HasSubstr("edit_delep.py"))) << id;
    EXPECT_THAT(page, Not(HasSubstr("保存できませんでした"))) << id;
  }
}

TEST(SiteTest, InvalidUtf8InPostedValuesShowsAsReplacementCharacters) {
  // Shift_JIS bytes and a cut-off sequence where UTF-8 is expected.
  const std::string page = Post("py/p/view.py", "id=1&title=%82%A0x%E3%81&keywd=%FF").body;
  EXPECT_EQ(ValidUtf8(page), page);
  EXPECT_THAT(page, HasSubstr("<h2 class=\"etitle\">\xEF\xBF\xBD\xEF\xBF\xBDx\xEF\xBF\xBD</h2>"));
  EXPECT_THAT(page, HasSubstr("href=\"homep.html?key=%EF%BF%BD\""));
}

TEST(SiteTest, ViewerReadsAStoredEntryById) {
  ProgramDir dir;
  dir.CreateDatabase({
      {1, "other", "", "x", "2024/01/01 00:00:00", ""},
      {12, "京都の<寺>", "説明 & \"引用\"", "旅行　京都 寺", "2024/03/07 14:05:09", "駅→寺"},
  });
  SchemeResponse r = Get(dir.path(), "py/p/view.py?cmd=view&id=12&bcmd=search&bkey=ALL");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, kHtml);
  const std::string& page = r.body;
  EXPECT_THAT(page, HasSubstr("<h2 class=\"etitle\">京都の&lt;寺&gt;</h2>"));
  EXPECT_THAT(page, HasSubstr("説明 &amp; &quot;引用&quot;"));
  EXPECT_THAT(page, HasSubstr("2024/03/07 14:05:09"));
  EXPECT_THAT(page, HasSubstr("駅→寺"));
  EXPECT_THAT(page, HasSubstr("href=\"homep.html?key=%E6%97%85%E8%A1%8C\">旅行</a>"));
  EXPECT_THAT(page, HasSubstr("href=\"homep.html?key=%E4%BA%AC%E9%83%BD\">京都</a>"));
  EXPECT_THAT(page, HasSubstr("href=\"homep.html?key=%E5%AF%BA\">寺</a>"));
  EXPECT_THAT(page, HasSubstr("<input type=\"hidden\" name=\"id\" value=\"12\">"));
  EXPECT_THAT(page, HasSubstr("action=\"edit_entryp.py\""));
  EXPECT_THAT(page, HasSubstr("action=\"edit_delep.py\""));
  EXPECT_THAT(page, HasSubstr("<a class=\"back\" href=\"homep.html?key=ALL\">"));
  EXPECT_THAT(page, Not(HasSubstr("other")));
}

TEST(SiteTest, ViewerAnswersNotFoundForAnEntryItCannotRead) {
  ProgramDir dir;
  dir.CreateDatabase({{1, "one", "", "", "2024/01/01 00:00:00", ""}});
  ProgramDir empty;  // no database at all
  const std::pair<const ProgramDir*, std::string> cases[] = {
      {&dir, "py/p/view.py?cmd=view&id=2"},
      {&dir, "py/p/view.py?cmd=view&id=-1"},
      {&dir, "py/p/view.py?cmd=view&id=1%20or%201%3D1"},
      {&dir, "py/p/view.py?cmd=view&id=99999999999999999999"},
      {&dir, "py/p/view.py?cmd=view"},
      {&empty, "py/p/view.py?cmd=view&id=1"},
  };
  for (const auto& [folder, path] : cases) {
    SchemeResponse r = Get(folder->path(), path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.content_type, kHtml) << path;
    EXPECT_THAT(r.body, HasSubstr("この番号の項目はありません")) << path;
    EXPECT_THAT(r.body, HasSubstr("href=\"homep.html?key=\"")) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(empty.path() + "kelvanis.db"));
}

// A database that cannot be read whole is named as the start page names it
// (the file, why, the steps to recover), never told as a missing entry: by
// the viewer, by each of its posts, and by exists.py, whose answer says it
// cannot tell (which the edit form's script shows instead of offering to
// save the entry as new).
TEST(SiteTest, ADamagedDatabaseIsNamedNeverAMissingEntry) {
  for (const testing::Damage damage :
       {testing::Damage::kNotADatabase, testing::Damage::kNoTable, testing::Damage::kUnreadable}) {
    SCOPED_TRACE(testing::DamageName(damage));
    testing::TestFolder folder;
    testing::MakeDamaged(folder, damage);
    const std::string db = folder.path() + "kelvanis.db";
    const SchemeResponse answers[] = {
        Get(folder.path(), "py/p/view.py?cmd=view&id=1"),
        HandleSiteRequest(folder.path(), "POST", std::string(kSiteBaseUrl) + "py/p/view.py",
                          "id=1&title=t&bkey=", nullptr, {}, kTopLevel),
        HandleSiteRequest(folder.path(), "POST", std::string(kSiteBaseUrl) + "py/p/view.py",
                          "id=1&title=t&des=&keywd=&date=&rout=", nullptr, {}, kHandoff),
    };
    for (const SchemeResponse& r : answers) {
      EXPECT_EQ(r.status, 500);
      EXPECT_THAT(r.body, HasSubstr("データベースを使えません"));
      EXPECT_THAT(r.body, HasSubstr(db));
      EXPECT_THAT(r.body, HasSubstr("kelvanis-db init"));
      EXPECT_THAT(r.body, Not(HasSubstr("この番号の項目はありません")));
      EXPECT_THAT(r.body, Not(HasSubstr("データベースにありません")));
      EXPECT_THAT(r.body, Not(HasSubstr("new_entry.py")));
    }
    // A save that failed on it offers what was typed, and names the file
    // and the steps as well.
    const std::string retry =
        HandleSiteRequest(folder.path(), "POST", std::string(kSiteBaseUrl) + "py/p/view.py",
                          "id=1&title=typed&des=&keywd=&date=&rout=&failed=edit&problem=x", nullptr,
                          {}, kHandoff)
            .body;
    EXPECT_THAT(retry, HasSubstr("action=\"edit_entryp.py\""));
    EXPECT_THAT(retry, HasSubstr("value=\"typed\""));
    EXPECT_THAT(retry, HasSubstr(db));
    EXPECT_THAT(retry, HasSubstr("kelvanis-db init"));
    const std::string exists = Get(folder.path(), "py/p/exists.py?id=1", {}).body;
    EXPECT_THAT(exists, HasSubstr("{\"exists\":null,\"problem\":\"データベース " + db));
    EXPECT_THAT(exists, HasSubstr("\"advice\":\""));
    EXPECT_THAT(exists, HasSubstr("kelvanis-db init"));
  }
}

// Under a lock held past the busy timeout the viewer says so: neither that
// the entry is missing nor, after a save, that it was not stored.
TEST(SiteTest, ViewerUnderALockSaysTheDatabaseIsBusy) {
  ProgramDir dir;
  dir.CreateDatabase({{1, "one", "", "", "2024/01/01 00:00:00", ""}});
  testing::ExclusiveLock lock(dir.path() + "kelvanis.db");
  const StoreOptions short_wait{100};

  SchemeResponse stored =
      HandleSiteRequest(dir.path(), "GET", kSiteBaseUrl + std::string("py/p/view.py?cmd=view&id=1"),
                        "", nullptr, short_wait, kTopLevel);
  EXPECT_EQ(stored.status, 503);
  EXPECT_THAT(stored.body, HasSubstr("データベースがほかのプログラムに使われているため"));
  EXPECT_THAT(stored.body, Not(HasSubstr("この番号の項目はありません")));

  const std::string saved =
      HandleSiteRequest(dir.path(), "POST", kSiteBaseUrl + std::string("py/p/view.py"),
                        "id=1&title=one&des=&keywd=&date=2024%2F01%2F01&rout=", nullptr, short_wait,
                        kHandoff)
          .body;
  EXPECT_THAT(saved, HasSubstr("データベースがほかのプログラムに使われているため"));
  EXPECT_THAT(saved, HasSubstr("表示しているのは送信した内容です"));
  EXPECT_THAT(saved, Not(HasSubstr("データベースにありません")));
}

TEST(SiteTest, OtherPathsAreNotFound) {
  ProgramDir dir;
  dir.Write("kelvanis.ini", "[common]\n");
  for (const char* path : {"", "py/p/other.py", "py/p/new.py.bak", "PY/P/VIEW.PY",
                           "page/sviewl.css", "../kelvanis.ini", "%2E%2E/kelvanis.ini"}) {
    SchemeResponse r = Get(dir.path(), path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.content_type, kHtml) << path;
    EXPECT_THAT(r.body, HasSubstr("not found")) << path;
    EXPECT_THAT(r.body, HasSubstr("href=\"homep.html?key=\"")) << path;
  }
}

TEST(SiteTest, ServesThePageAssetsOfTheProgramFolder) {
  ProgramDir dir;
  dir.Write("page/sviewl.css", "body { color: red; }\n");
  dir.Write("page/streetviewl.js", "function load_list() {}\n");
  SchemeResponse css = Get(dir.path(), "sviewl.css");
  EXPECT_EQ(css.status, 200);
  EXPECT_EQ(css.content_type, "text/css; charset=UTF-8");
  EXPECT_EQ(css.body, "body { color: red; }\n");
  SchemeResponse js = Get(dir.path(), "streetviewl.js?v=1");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.content_type, "text/javascript; charset=UTF-8");
  EXPECT_EQ(js.body, "function load_list() {}\n");

  ProgramDir bare;
  EXPECT_EQ(Get(bare.path(), "sviewl.css").status, 404);
}

TEST(SiteTest, SearchPageAndItsAnswersFromTheIndex) {
  ProgramDir dir;
  dir.CreateDatabase({{1, "東京タワー", "夜景", "観光", "2024/01/01 10:00:00", ""},
                      {2, "大阪城", "", "", "2024/02/01 10:00:00", ""}});
  SchemeResponse page = Get(dir.path(), "py/p/search.py");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, kHtml);
  EXPECT_THAT(page.body, HasSubstr("<input type=\"search\" id=\"q\""));
  EXPECT_THAT(page.body, HasSubstr("<script src=\"/search.js\"></script>"));
  // A link elsewhere may start the page with a query in its box, as text.
  page = Get(dir.path(), "py/p/search.py?q=%3Cb%3E%22%E6%9D%B1");
  EXPECT_THAT(page.body, HasSubstr("aria-expanded=\"false\" value=\"&lt;b&gt;&quot;東\""));

  SearchIndex index(dir.path() + "kelvanis.db");
  for (SearchIndex* search : {&index, static_cast<SearchIndex*>(nullptr)}) {
    SchemeResponse found = HandleSiteRequest(
        dir.path(), "GET", std::string(kSiteBaseUrl) + "py/p/find.py?q=%E3%81%A8%E3%81%86+tower",
        "", search);
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.content_type, "application/json; charset=UTF-8");
    EXPECT_THAT(found.body, HasSubstr("{\"count\":0,"));  // とう and "tower": no entry has both
    found = HandleSiteRequest(dir.path(), "GET",
                              std::string(kSiteBaseUrl) + "py/p/find.py?q=%E3%81%A8%E3%81%86", "",
                              search);
    EXPECT_THAT(found.body,
                HasSubstr("{\"count\":1,\"results\":[{\"id\":1,\"title\":\"東京タワー\""));
    EXPECT_THAT(found.body, HasSubstr("\"marked\":{\"title\":[\"\",\"東京\",\"タワー\"]"));
  }
  EXPECT_EQ(index.size(), 2u);

  std::filesystem::remove(dir.path() + "kelvanis.db");
  SchemeResponse failed = HandleSiteRequest(
      dir.path(), "GET", std::string(kSiteBaseUrl) + "py/p/find.py?q=a", "", &index);
  EXPECT_EQ(failed.status, 500);
  EXPECT_THAT(failed.body, HasSubstr("\"error\":\""));
  EXPECT_THAT(failed.body, HasSubstr("no such database"));
}

// Under a lock, find.py answers from the index the window holds, flagged
// as possibly out of date; an index never built cannot answer and says why.
// Once the lock goes, the flag goes and changes made meanwhile are found.
TEST(SiteTest, FindUnderALockAnswersFromTheIndexFlaggedAsStale) {
  ProgramDir dir;
  dir.CreateDatabase({{1, "東京タワー", "", "", "2024/01/01 10:00:00", ""}});
  const std::string find = std::string(kSiteBaseUrl) + "py/p/find.py?q=tokyo";
  SearchIndex built(dir.path() + "kelvanis.db");
  built.SetBusyTimeout(50);
  SearchIndex never_built(dir.path() + "kelvanis.db");
  never_built.SetBusyTimeout(50);
  EXPECT_THAT(HandleSiteRequest(dir.path(), "GET", find, "", &built).body, Not(HasSubstr("stale")));
  {
    testing::ExclusiveLock lock(dir.path() + "kelvanis.db");
    SchemeResponse stale = HandleSiteRequest(dir.path(), "GET", find, "", &built);
    EXPECT_EQ(stale.status, 200);
    EXPECT_THAT(stale.body, HasSubstr("{\"count\":1,\"results\":[{\"id\":1,"));
    EXPECT_THAT(stale.body, HasSubstr(",\"stale\":true}"));

    SchemeResponse none = HandleSiteRequest(dir.path(), "GET", find, "", &never_built);
    EXPECT_EQ(none.status, 500);
    EXPECT_THAT(none.body, HasSubstr("\"error\":\""));
    EXPECT_THAT(none.body, Not(HasSubstr("stale")));
  }
  // Another connection adds 東京駅 after the lock.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() + "kelvanis.db").c_str(), &other), SQLITE_OK);
  const std::string insert = "insert into mcnt values (2, '" + HexEncode(Utf8ToSjis("東京駅")) +
                             "', '', '', '2024/03/01 10:00:00', '')";
  EXPECT_EQ(sqlite3_exec(other, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  SchemeResponse fresh = HandleSiteRequest(dir.path(), "GET", find, "", &built);
  EXPECT_THAT(fresh.body, HasSubstr("{\"count\":2,"));
  EXPECT_THAT(fresh.body, Not(HasSubstr("stale")));
}

}  // namespace
}  // namespace kelvanis

namespace kelvanis {
namespace {

// The page 公式ホームページ shows without a web address: the data folder's
// files and the home_url that kelvanis.ini holds now, escaped; it has no
// form, so no page can write the settings through it.
TEST(SiteTest, InfoPageNamesTheDataFolderAndTheSiteAddress) {
  ProgramDir dir;
  const struct {
    const char* ini;
    const char* shown;
  } cases[] = {
      {"[common]\nhome_url=kelvanis://site/\n", "<code id=\"home-url\">kelvanis://site/</code>"},
      {"[common]\nhome_url=x\"><script>\n",
       "<code id=\"home-url\">x&quot;&gt;&lt;script&gt;</code>"},
      {"", "<code id=\"home-url\">（空）</code>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    dir.Write("kelvanis.ini", c.ini);
    SchemeResponse r = Get(dir.path(), "about.html");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, kHtml);
    EXPECT_THAT(r.body, HasSubstr(c.shown));
    EXPECT_THAT(r.body, HasSubstr("<code>" + dir.path() + "kelvanis.db</code>"));
    EXPECT_THAT(r.body, HasSubstr("<code>" + dir.path() + "kelvanis.ini</code>"));
    EXPECT_THAT(r.body, HasSubstr("home_url=https://example.jp/kelvanis/"));
    EXPECT_THAT(r.body, Not(HasSubstr("<script>")));
    EXPECT_THAT(r.body, Not(HasSubstr("<form")));
  }
}

}  // namespace
}  // namespace kelvanis
