// The window's words for what happened: the lines its status bar shows
// (what an operation did, or how many entries the start page lists), and
// the one place where a Status (store/status.h) becomes words, taken from
// the catalogue (texts/texts.h, which also holds the lines that take no
// value). Each line is UTF-8; texts taken from entries or keys are cleaned
// (ValidUtf8, control characters as spaces) and cut to kMaxQuotedChars
// characters with "…", so a line never breaks or grows past the bar.
#pragma once

#include <string>
#include <string_view>

#include "datadir/data_folder.h"
#include "pages/error_page.h"
#include "store/status.h"
#include "texts/texts.h"

namespace kelvanis {

inline constexpr size_t kMaxQuotedChars = 40;

// kAddedStatus with the new entry's id.
std::string AddedStatus(long long id);
// kEditedStatus.
std::string EditedStatus();
// kDeletedStatus with the entry's title; an empty title is shown as kUntitled.
std::string DeletedStatus(std::string_view title);
// Why `status` (not ok) kept an operation from doing what was asked, as a
// clause (kDatabaseBusyText and its like).
std::string ProblemText(const Status& status);
// kSaveFailedStatus with ProblemText.
std::string SaveFailedStatus(const Status& status);
// kDeleteFailedStatus with ProblemText.
std::string DeleteFailedStatus(const Status& status);

// A database file at `path` that cannot serve as the collection
// (status.bad_database(); the page: BadDatabaseText, pages/error_page.h) in
// one status bar line.
std::string BadDatabaseStatus(const std::string& path, const Status& status);
// The start page's line: kAllListedStatus for every entry (key "" or
// "ALL"), kFoundStatus for a search.
std::string ListStatus(long long count, std::string_view key);

// The exception report of an opener of the site (xdg-open and the like)
// that could not be started, ended with exit status `exit_status` (not 0), or
// was ended by a signal (-1): names the program and what became of it.
std::string OpenerNotStartedText(const char* what, const std::string& program);
std::string OpenerFailedText(const char* what, const std::string& program, int exit_status);
// The exception report when no opener of the site is installed.
std::string NoOpenerText();

// The page file at `path` could not be written (`status` of the page
// writer, pages/page_file.h): kFileNotCreatedText with the system's words.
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
