// The status bar's lines.
#include "router/status_text.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>

#include "store/store.h"
#include "tests/store/test_folder.h"

namespace kelvanis {
namespace {

TEST(StatusTextTest, SaysWhatHappenedInOneLine) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string forty(40, 'a');
  const Case cases[] = {
      {AddedStatus(12), "登録しました（番号 12）"},
      {EditedStatus(), "更新しました"},
      {DeletedStatus("東京タワー"), "削除しました：「東京タワー」"},
      {DeletedStatus(""), "削除しました：「（無題）」"},
      // Line breaks and tabs of a title do not break the line.
      {DeletedStatus("a\r\nb\tc"), "削除しました：「a  b c」"},
      // Bytes that are not UTF-8 are shown as U+FFFD.
      {DeletedStatus("x\x82\xA0"), "削除しました：「x\xEF\xBF\xBD\xEF\xBF\xBD」"},
      // Forty characters are shown whole, more are cut with "…".
      {DeletedStatus(forty), "削除しました：「" + forty + "」"},
      {DeletedStatus(forty + "b"), "削除しました：「" + forty + "…」"},
      {SaveFailedStatus(Status::NoDatabase("no such database")),
       "保存できませんでした：データベース kelvanis.db がありません"},
      {SaveFailedStatus(Status::NotFound("no entry with id 3")),
       "保存できませんでした：この番号の項目はありません"},
      {DeleteFailedStatus(Status::InvalidId("id \"x\" is not a decimal integer")),
       "削除できませんでした：項目の番号が正しくありません"},
      {SaveFailedStatus(Status::Damaged("file is not a database")),
       "保存できませんでした：データベース kelvanis.db が壊れています"},
      {SaveFailedStatus(Status::Failed("disk I/O \x82")),
       "保存できませんでした：データベースの処理に失敗しました（disk I/O \xEF\xBF\xBD）"},
      {ListStatus(3, ""), "全 3 件"},
      {ListStatus(3, "ALL"), "全 3 件"},
      {ListStatus(0, "夜景"), "「夜景」：0 件"},
      {ListStatus(1, "all"), "「all」：1 件"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

// A write that failed says that kelvanis.db could not be written and why,
// never that it cannot be read.
TEST(StatusTextTest, AFailedWriteSaysWhyItWasNotWritten) {
  const std::string db = "データベース kelvanis.db に書き込めませんでした：";
  struct Case {
    Status status;
    std::string expected;
  };
  const Case cases[] = {
      {Status::NotWritable("disk I/O error").WithErrorNumber(ENOSPC),
       db + "ディスクの空きが足りません"},
      {Status::NotWritable("database or disk is full").WithErrorNumber(EDQUOT),
       db + "ディスクの空きが足りません"},
      {Status::NotWritable("disk I/O error").WithErrorNumber(EIO),
       db + "ディスクの読み書きに失敗しました（I/O エラー）"},
      {Status::NotWritable("attempt to write a readonly database").WithErrorNumber(EROFS),
       db + "ファイルかディスクが読み取り専用です"},
      {Status::FromErrno("/d/kelvanis.db", EACCES), db + "書き込む権限がありません"},
      {Status::NotWritable("disk I/O error").WithErrorNumber(EFBIG),
       "データベース kelvanis.db に書き込めませんでした（" + std::string(std::strerror(EFBIG)) +
           "）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.ToString());
    EXPECT_EQ(SaveFailedStatus(c.status), "保存できませんでした：" + c.expected);
  }
}

// A real write the system refuses (the file size limit, EFBIG, as a full
// disk would refuse it): the store says the file could not be written.
TEST(StatusTextTest, AnEditTheSystemRefusesIsNotWritable) {
  testing::TestFolder folder;
  folder.CreateDatabase();
  folder.Exec("insert into mcnt values (1, '61', '', '', '2000/01/01 00:00:00', '')");
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_limit;
  limit.rlim_cur = 1;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const Status status = TryEditEntry(folder.path(), "id=1&title=b", std::time(nullptr));
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(status.code(), Status::Code::kNotWritable) << status.ToString();
  EXPECT_EQ(status.error_number(), EFBIG) << status.ToString();
  EXPECT_NE(SaveFailedStatus(status).find("書き込めませんでした"), std::string::npos);
  EXPECT_EQ(SaveFailedStatus(status).find("読み取れません"), std::string::npos);
  EXPECT_EQ(folder.Exec("select title from mcnt"), std::vector<std::string>{"61"});
}

TEST(StatusTextTest, CutsByCharactersNotBytes) {
  std::string title;
  for (int i = 0; i < 41; ++i) title += "あ";  // three bytes each
  const std::string quoted = QuotedText(title);
  EXPECT_EQ(quoted, title.substr(0, 40 * 3) + "…");
  // A four-byte character at the cut stays whole.
  EXPECT_EQ(QuotedText(std::string(39, 'a') + "\xF0\x9F\x98\x80" + "b"),
            std::string(39, 'a') + "\xF0\x9F\x98\x80" + "…");
}

// The page shown for a start page that could not be written explains the
// system's error the writer kept, without looking at the folder again.
TEST(StatusTextTest, UnwrittenPageIsExplainedByItsCause) {
  const std::string path = "/d/page/home.html";
  struct Case {
    int error_number;
    const char* reason;
  } cases[] = {
      {ENOENT, "スタートページを置くフォルダ /d/page がありません。"},
      {ENOTDIR, "スタートページを置くフォルダ /d/page がありません。"},
      {EACCES, "フォルダ /d/page に書き込む権限がありません。"},
      {EROFS, "フォルダ /d/page に書き込む権限がありません。"},
      {ENOSPC, "ファイル /d/page/home.html を書き込めませんでした。"},
      {EISDIR, "ファイル /d/page/home.html を書き込めませんでした。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_number);
    const Status status = Status::FromErrno(path, c.error_number);
    const ErrorPageText text = PageNotWrittenPageText(path, status);
    EXPECT_EQ(text.reason, c.reason);
    EXPECT_EQ(text.detail,
              "ファイル " + path + " を作成できません: " + std::strerror(c.error_number));
    EXPECT_NE(text.advice.find("F5"), std::string::npos);
  }
}

}  // namespace
}  // namespace kelvanis
