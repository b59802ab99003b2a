#include "router/status_text.h"

#include "codec/utf8_check.h"

namespace kelvanis {

namespace {

std::string ProblemText(StoreProblem problem) {
  switch (problem) {
    case StoreProblem::kNoDatabase:
      return "データベース kelvanis.db がありません";
    case StoreProblem::kBusy:
      return "データベースがほかのプログラムに使われています。しばらくしてから、もう一度お試しくだ"
             "さい";
    case StoreProblem::kNotWritten:
      return "データベースに書き込めません（読み取り専用、または空き容量不足）";
    case StoreProblem::kNoEntry:
      return "この番号の項目はありません";
    case StoreProblem::kBadId:
      return "項目の番号が正しくありません";
  }
  return std::string();
}

}  // namespace

std::string QuotedText(std::string_view text) {
  const std::string valid = ValidUtf8(text);
  std::string quoted;
  size_t chars = 0;
  for (size_t i = 0; i < valid.size();) {
    const size_t size = ReadUtf8Sequence(std::string_view(valid).substr(i)).size;
    if (chars == kMaxQuotedChars) return quoted + "…";
    const unsigned char byte = static_cast<unsigned char>(valid[i]);
    if (byte < 0x20 || byte == 0x7F) {
      quoted += ' ';
    } else {
      quoted.append(valid, i, size);
    }
    ++chars;
    i += size;
  }
  return quoted;
}

std::string AddedStatus(long long id) { return "登録しました（番号 " + std::to_string(id) + "）"; }

std::string EditedStatus() { return "更新しました"; }

std::string DeletedStatus(std::string_view title) {
  return "削除しました：「" + (title.empty() ? std::string(kUntitled) : QuotedText(title)) + "」";
}

std::string SaveFailedStatus(StoreProblem problem) {
  return "保存できませんでした：" + ProblemText(problem);
}

std::string DeleteFailedStatus(StoreProblem problem) {
  return "削除できませんでした：" + ProblemText(problem);
}

std::string ListStatus(long long count, std::string_view key) {
  const std::string number = std::to_string(count) + " 件";
  if (key.empty() || key == "ALL") return "全 " + number;
  return "「" + QuotedText(key) + "」：" + number;
}

}  // namespace kelvanis
