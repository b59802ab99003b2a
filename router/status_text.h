// The lines the window's status bar shows: what an operation did, or how
// many entries the start page lists. Each is one short UTF-8 line; texts
// taken from entries or keys are cleaned (ValidUtf8, control characters as
// spaces) and cut to kMaxQuotedChars characters with "…", so a line never
// breaks or grows past the bar.
#pragma once

#include <string>
#include <string_view>

namespace kelvanis {

// Why a store operation did not do what was asked.
enum class StoreProblem {
  kNoDatabase,  // kelvanis.db is missing
  kBusy,        // another program holds the database past the busy timeout
  kNotWritten,  // the database could not be opened or changed
  kNoEntry,     // no entry has the posted number
  kBadId,       // the posted number is not a decimal integer
};

inline constexpr size_t kMaxQuotedChars = 40;

// The shown name of an untitled entry.
inline constexpr char kUntitled[] = "（無題）";

// "登録しました（番号 N）".
std::string AddedStatus(long long id);
// "更新しました".
std::string EditedStatus();
// "削除しました：「title」"; an empty title is shown as kUntitled.
std::string DeletedStatus(std::string_view title);
// "保存できませんでした：" and the problem.
std::string SaveFailedStatus(StoreProblem problem);
// "削除できませんでした：" and the problem.
std::string DeleteFailedStatus(StoreProblem problem);
// The start page's line: "全 N 件" for every entry (key "" or "ALL"),
// "「key」：N 件" for a search.
std::string ListStatus(long long count, std::string_view key);

// `text` as it goes between 「 and 」: see the header comment.
std::string QuotedText(std::string_view text);

}  // namespace kelvanis
