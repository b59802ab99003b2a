// The window's words for what happened: the lines its status bar shows
// (what an operation did, or how many entries the start page lists), and
// the one place where a Status (store/status.h) becomes Japanese. Each line
// is UTF-8; texts taken from entries or keys are cleaned (ValidUtf8, control
// characters as spaces) and cut to kMaxQuotedChars characters with "…", so a
// line never breaks or grows past the bar.
#pragma once

#include <string>
#include <string_view>

#include "datadir/data_folder.h"
#include "pages/error_page.h"
#include "store/status.h"

namespace kelvanis {

inline constexpr size_t kMaxQuotedChars = 40;

// The shown name of an untitled entry.
inline constexpr char kUntitled[] = "（無題）";

// "登録しました（番号 N）".
std::string AddedStatus(long long id);
// "更新しました".
std::string EditedStatus();
// "削除しました：「title」"; an empty title is shown as kUntitled.
std::string DeletedStatus(std::string_view title);
// Why `status` (not ok) kept an operation from doing what was asked, as a
// clause: "データベースがほかのプログラムに使われています…".
std::string ProblemText(const Status& status);
// "保存できませんでした：" and ProblemText.
std::string SaveFailedStatus(const Status& status);
// "削除できませんでした：" and ProblemText.
std::string DeleteFailedStatus(const Status& status);

// A database file at `path` that cannot serve as the collection
// (status.bad_database()): the page shown in place of the start page, which
// names the file, what SQLite said and what to do, in an order that works.
ErrorPageText BadDatabaseText(const std::string& path, const Status& status);
// The same in one status bar line.
std::string BadDatabaseStatus(const std::string& path, const Status& status);
// The start page's line: "全 N 件" for every entry (key "" or "ALL"),
// "「key」：N 件" for a search.
std::string ListStatus(long long count, std::string_view key);

// The status line while an operation waits for a lock.
inline constexpr char kWaitingText[] = "待機中…（データベースがほかのプログラムに使われています）";
// The status line of a save asked for while another waits.
inline constexpr char kStillWaitingText[] =
    "待機中…：前の保存がまだ終わっていないため、この操作は行いませんでした";
// The status line of saves given up while they waited.
inline constexpr char kGaveUpText[] =
    "保存を取りやめました：データベースがほかのプログラムに使われていたため、"
    "変更は保存されていません";
// The status line of a start page that could not be written.
inline constexpr char kPageNotWrittenText[] = "スタートページを書き込めませんでした";
// The exception report of a failure that names no cause.
inline constexpr char kUnexpectedErrorText[] = "予期しないエラーが発生しました";

// The exception report of an opener of the site (xdg-open and the like)
// that could not be started, ended with exit status `exit_status` (not 0), or
// was ended by a signal (-1): names the program and what became of it.
std::string OpenerNotStartedText(const std::string& program);
std::string OpenerFailedText(const std::string& program, int exit_status);
// The exception report when no opener of the site is installed.
std::string NoOpenerText();

// The page file at `path` could not be written (`status` of the page
// writer, pages/page_file.h): "ファイル <path> を作成できません: " and the
// system's words.
std::string PageNotWrittenText(const std::string& path, const Status& status);
// The start page at `path` could not be written: the page shown in its
// place, with why (its folder missing, no permission to write there, or
// anything else, as the system's error in `status` says) and what to do.
ErrorPageText PageNotWrittenPageText(const std::string& path, const Status& status);

// A data folder that could not be readied (`problem` not ok): one sentence
// naming the path, for the exception report.
std::string DataFolderProblemText(const DataFolderStatus& problem);

// `text` as it goes between 「 and 」: see the header comment.
std::string QuotedText(std::string_view text);

}  // namespace kelvanis
