#include "router/status_text.h"

#include <cerrno>
#include <cstring>

#include "codec/utf8_check.h"

namespace kelvanis {

namespace {}  // namespace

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

std::string ProblemText(const Status& status) {
  switch (status.code()) {
    case Status::Code::kOk:
      return std::string();
    case Status::Code::kNoDatabase:
      return "データベース kelvanis.db がありません";
    case Status::Code::kBusy:
      return "データベースがほかのプログラムに使われています。しばらくしてから、もう一度お試しくだ"
             "さい";
    case Status::Code::kNotWritable:
      return "データベースに書き込めません（読み取り専用、または空き容量不足）";
    case Status::Code::kNotFound:
      return "この番号の項目はありません";
    case Status::Code::kInvalidId:
      return "項目の番号が正しくありません";
    case Status::Code::kDamaged:
      return "データベース kelvanis.db が壊れています";
    case Status::Code::kUnreadable:
      return "データベース kelvanis.db を読み取れません";
    case Status::Code::kFailed:
      break;
  }
  return "データベースの処理に失敗しました（" + ValidUtf8(status.message()) + "）";
}

std::string SaveFailedStatus(const Status& status) {
  return "保存できませんでした：" + ProblemText(status);
}

std::string DeleteFailedStatus(const Status& status) {
  return "削除できませんでした：" + ProblemText(status);
}

namespace {

// What to do about a bad database file, step by step.
std::string BadDatabaseAdvice(const std::string& shown_path, const Status& status) {
  const std::string first =
      status.code() == Status::Code::kUnreadable
          ? "ファイルの権限が原因なら、読み書きできるようにすれば（例：chmod u+rw '" + shown_path +
                "'）、F5 キーでそのまま表示できます。ディスクの問題なら、次の順に進めてください。\n"
          : std::string();
  return first +
         "1. このプログラムを閉じてください。\n"
         "2. ファイル " +
         shown_path +
         " を別の名前に変えるか、別の場所へ移してください（中身を調べたり、取り出したりできる"
         "ように、消さずに残してください）。\n"
         "3. kelvanis-db init で空のデータベースを作ってください。\n"
         "4. バックアップがあれば kelvanis-db import でそれを読み込んでください。\n"
         "5. プログラムをもう一度起動してください。";
}

std::string BadDatabaseReason(const std::string& shown_path, const Status& status) {
  switch (status.code()) {
    case Status::Code::kDamaged:
      return "データベース " + shown_path +
             " が壊れているか、Kelvanis のデータベースではありません。"
             "一覧が空に見えたり欠けたりしないよう、表示も書き込みもしていません。";
    case Status::Code::kUnreadable:
      return "データベース " + shown_path +
             " を読み取れません。ファイルの権限か、ディスクに問題があるかもしれません。"
             "一覧が空に見えたり欠けたりしないよう、表示も書き込みもしていません。";
    default:
      return "データベース " + shown_path + " から項目を読み込めませんでした。";
  }
}

}  // namespace

ErrorPageText BadDatabaseText(const std::string& path, const Status& status) {
  const std::string shown_path = ValidUtf8(path);
  ErrorPageText text;
  text.heading = "データベースを使えません";
  text.reason = BadDatabaseReason(shown_path, status);
  text.advice = BadDatabaseAdvice(shown_path, status);
  text.detail = status.message();
  return text;
}

std::string BadDatabaseStatus(const std::string& path, const Status& status) {
  return ProblemText(status) + "（" + ValidUtf8(status.message()) + "）：プログラムを閉じ、" +
         ValidUtf8(path) +
         " を別の場所へ移し、kelvanis-db init のあと kelvanis-db import でバックアップを"
         "読み込んでください";
}

std::string OpenerNotStartedText(const std::string& program) {
  return "公式ホームページを開けませんでした：" + ValidUtf8(program) +
         " を起動できません。\n既定のウェブブラウザーが設定されているか確かめてください。";
}

std::string OpenerFailedText(const std::string& program, int exit_status) {
  const std::string what =
      exit_status < 0 ? "が異常終了しました"
                      : "がエラー（終了コード " + std::to_string(exit_status) + "）で終わりました";
  return "公式ホームページを開けませんでした：" + ValidUtf8(program) + " " + what +
         "。\n既定のウェブブラウザーが設定されているか確かめてください。";
}

std::string NoOpenerText() {
  return "HTML ファイルを開くプログラム (xdg-open, x-www-browser, sensible-browser) "
         "が見つかりません";
}

namespace {

// The system's words for what went wrong with a file.
std::string SystemWords(const Status& status) {
  return status.error_number() != 0 ? std::strerror(status.error_number()) : status.message();
}

// The folder part of `path`, without its last "/".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

std::string PageNotWrittenText(const std::string& path, const Status& status) {
  return "ファイル " + path + " を作成できません: " + SystemWords(status);
}

ErrorPageText PageNotWrittenPageText(const std::string& path, const Status& status) {
  const std::string shown_folder = ValidUtf8(FolderOf(path));
  ErrorPageText text;
  text.heading = "スタートページを表示できません";
  text.detail = PageNotWrittenText(path, status);
  switch (status.error_number()) {
    case ENOENT:
    case ENOTDIR:
      text.reason = "スタートページを置くフォルダ " + shown_folder + " がありません。";
      text.advice =
          "このフォルダを作るか、プログラムのフォルダをもう一度用意してください。"
          "直したら F5 キーでもう一度読み込めます。";
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      text.reason = "フォルダ " + shown_folder + " に書き込む権限がありません。";
      text.advice = "このフォルダに書き込めるようにしてください（例：chmod u+w '" + shown_folder +
                    "'）。または、書き込める場所にプログラムのフォルダを置いてください。"
                    "直したら F5 キーでもう一度読み込めます。";
      break;
    default:
      text.reason = "ファイル " + ValidUtf8(path) + " を書き込めませんでした。";
      text.advice =
          "ディスクの空き容量と、同じ名前のフォルダなどがその場所をふさいでいないかを"
          "確かめてください。直したら F5 キーでもう一度読み込めます。";
      break;
  }
  return text;
}

std::string DataFolderProblemText(const DataFolderStatus& problem) {
  const std::string& path = problem.path;
  switch (problem.step) {
    case DataFolderStep::kNone:
      break;
    case DataFolderStep::kHome:
      return "ホームフォルダが分かりません (HOME が設定されていません)";
    case DataFolderStep::kMakeFolder:
      return "データフォルダ " + path + " を作成できません (" + problem.cause + ")";
    case DataFolderStep::kInstalledFiles:
      return "インストールされたファイル " + path + " (kelvanis.ini と page/) が見つかりません";
    case DataFolderStep::kCreateDatabase:
      return "データベース " + path + " を作成できません (" + problem.cause + ")";
    case DataFolderStep::kWrite:
      return "データフォルダの " + path + " に書き込めません (" + problem.cause + ")";
  }
  return "データフォルダを用意できません (" + problem.status.message() + ")";
}

std::string ListStatus(long long count, std::string_view key) {
  const std::string number = std::to_string(count) + " 件";
  if (key.empty() || key == "ALL") return "全 " + number;
  return "「" + QuotedText(key) + "」：" + number;
}

}  // namespace kelvanis
