#include "app/form1.h"

#include <unistd.h>

#include <cctype>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/file_url.h"
#include "app/launcher.h"
#include "codec/hex.h"
#include "codec/sjis.h"
#include "codec/utf8_check.h"
#include "datadir/data_folder.h"
#include "pages/error_page.h"
#include "pages/home_page.h"
#include "pages/jump_page.h"
#include "pages/page_file.h"
#include "router/status_text.h"
#include "settings/settings.h"
#include "store/connection.h"
#include "store/store.h"

namespace kelvanis {

TForm1* Form1 = nullptr;

namespace {

// The programs that open an HTML file on this desktop, in order of choice.
const char* const kPageOpeners[] = {"xdg-open", "x-www-browser", "sensible-browser"};

// Runs one event handler's work; what it raises is shown through the
// exception report and goes no further.
template <typename Work>
void HandleEvent(FormHost& host, Work work) {
  try {
    work();
  } catch (const std::exception& error) {
    host.ShowException(error.what());
  } catch (...) {
    host.ShowException("予期しないエラーが発生しました");
  }
}

// True for a URL that an outside browser can open: http:// or https://
// (in any case) followed by a host.
bool IsWebUrl(const std::string& url) {
  auto has_scheme = [&url](std::string_view scheme) {
    if (url.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return url[scheme.size()] != '/';
  };
  return has_scheme("http://") || has_scheme("https://");
}

// The local service's page about the program: what it is, where its data
// and settings live, and what home_url means.
constexpr char kInfoPageUrl[] = KELVANIS_SITE_URL "about.html";

std::string OpenerFailedText(const std::string& program, const std::string& what) {
  return "公式ホームページを開けませんでした：" + ValidUtf8(program) + " " + what +
         "。\n既定のウェブブラウザーが設定されているか確かめてください。";
}

// The start page at `path` could not be written: why, as far as the folder
// tells, and what to do.
ErrorPageText PageWriteErrorText(const std::string& path, const std::string& message) {
  namespace fs = std::filesystem;
  const std::string folder = fs::path(path).parent_path().string();
  const std::string shown_folder = ValidUtf8(folder);
  ErrorPageText text;
  text.heading = "スタートページを表示できません";
  text.detail = message;
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    text.reason = "スタートページを置くフォルダ " + shown_folder + " がありません。";
    text.advice =
        "このフォルダを作るか、プログラムのフォルダをもう一度用意してください。"
        "直したら F5 キーでもう一度読み込めます。";
  } else if (access(folder.c_str(), W_OK | X_OK) != 0) {
    text.reason = "フォルダ " + shown_folder + " に書き込む権限がありません。";
    text.advice = "このフォルダに書き込めるようにしてください（例：chmod u+w '" + shown_folder +
                  "'）。または、書き込める場所にプログラムのフォルダを置いてください。"
                  "直したら F5 キーでもう一度読み込めます。";
  } else {
    text.reason = "ファイル " + ValidUtf8(path) + " を書き込めませんでした。";
    text.advice =
        "ディスクの空き容量と、同じ名前のフォルダなどがその場所をふさいでいないかを"
        "確かめてください。直したら F5 キーでもう一度読み込めます。";
  }
  return text;
}

}  // namespace

TForm1::TForm1(Browser& browser, FormHost& host, Clock clock)
    : CppWebBrowser1(browser),
      host_(host),
      clock_(clock ? std::move(clock) : [] { return std::time(nullptr); }) {
  CppWebBrowser1.SetOnBeforeNavigate2(
      [this](const std::string& url, const std::optional<std::string>& post_data,
             const NavigationSource& source,
             bool& cancel) { CppWebBrowser1BeforeNavigate2(url, post_data, source, cancel); });
}

TForm1::~TForm1() { CppWebBrowser1.SetOnBeforeNavigate2(nullptr); }

void TForm1::FormCreate() {}

void TForm1::FormShow() {
  HandleEvent(host_, [&] {
    const DataFolder folder = LocateDataFolder(host_.ExeName());
    // Set first, so that a later menu choice works on this folder too.
    FAppDir = folder.dir;
    PrepareDataFolder(folder);  // DataFolderError: reported, no start page
    FSiteUrl = ReadSiteUrl(FAppDir);
    // The index is built (or read from its cache) beside the window from
    // now on; a search meanwhile says it is being prepared.
    search_ = std::make_unique<SearchIndex>(DatabasePath(FAppDir), ReadingCachePath(FAppDir));
    search_->PrepareInBackground();
    H1Click();
  });
}

void TForm1::FormClose() {}

void TForm1::Exit1Click() {
  HandleEvent(host_, [&] { host_.Close(); });
}

void TForm1::H1Click() {
  HandleEvent(host_, [&] {
    // Set before Navigate: the router may read it while Navigate runs.
    FHomePageUrl = FileUrl(std::filesystem::absolute(HomePagePath(FAppDir)).string());
    CppWebBrowser1.Navigate(SjisToUtf8(FHomePageUrl));
  });
}

void TForm1::N1Click() {
  HandleEvent(host_, [&] {
    const std::string page_path = FAppDir + "page/jump.html";
    if (!IsWebUrl(FSiteUrl)) {
      // An outside browser cannot open the local service: the window shows
      // the program's own page about the site's address instead.
      CppWebBrowser1.Navigate(kInfoPageUrl);
      return;
    }
    WriteJumpPage(page_path, FSiteUrl);  // FileCreateError: reported, nothing started
    for (const char* name : kPageOpeners) {
      if (std::optional<std::string> program = FindProgramOnPath(name)) {
        const bool started = host_.StartProgram({*program, page_path}, [this, name](int status) {
          if (status == 0) return;
          host_.ShowException(OpenerFailedText(
              name, status < 0
                        ? "が異常終了しました"
                        : "がエラー（終了コード " + std::to_string(status) + "）で終わりました"));
        });
        if (!started) host_.ShowException(OpenerFailedText(*program, "を起動できません"));
        return;
      }
    }
    host_.ShowException(
        "HTML ファイルを開くプログラム (xdg-open, x-www-browser, sensible-browser) "
        "が見つかりません");
  });
}

void TForm1::ShowNewEntryPage() {
  HandleEvent(host_,
              [&] { CppWebBrowser1.Navigate(SjisToUtf8(FSiteUrl) + "py/p/new.py?cmd=new"); });
}

void TForm1::ShowSearchPage() {
  HandleEvent(host_,
              [&] { CppWebBrowser1.Navigate(std::string(KELVANIS_SITE_URL) + "py/p/search.py"); });
}

void TForm1::CppWebBrowser1BeforeNavigate2(const std::string& URL,
                                           const std::optional<std::string>& PostData,
                                           const NavigationSource& Source, bool& Cancel) {
  HandleEvent(host_, [&] {
    try {
      RouteNavigation(*this, URL, PostData, Source, Cancel);
    } catch (const FileCreateError& error) {
      // Route 1 could not write the start page: rather than the old page or
      // the browser's own error, a page that says why and what to do.
      Cancel = true;
      ShowStatus("スタートページを書き込めませんでした");
      host_.ShowErrorPage(URL, ErrorPage(PageWriteErrorText(HomePagePath(FAppDir), error.what())));
    }
  });
}

int TForm1::AddEntry(const std::string& form_body) {
  int id = -1;
  const Status result = TryAddEntry(FAppDir, form_body, &id, Now(), store_options_);
  if (result.ok()) {
    ShowStatus(AddedStatus(id));
    EntryChanged(id);
  } else {
    ShowStatus(SaveFailedStatus(result));
  }
  return id;
}

int TForm1::EditEntry(const std::string& form_body) {
  const Status result = TryEditEntry(FAppDir, form_body, Now(), store_options_);
  ShowStatus(result.ok() ? EditedStatus() : SaveFailedStatus(result));
  EntryChanged(form_body);
  return 1;
}

int TForm1::DeleteEntry(const std::string& form_body) {
  std::string title;  // for the line that says what was deleted
  const Status result = TryDeleteEntry(FAppDir, form_body, store_options_, &title);
  const std::string status =
      result.ok() ? DeletedStatus(SjisToDisplayUtf8(title)) : DeleteFailedStatus(result);
  ShowStatus(status);
  FDeleteStatus = status;
  EntryChanged(form_body);
  return 1;
}

void TForm1::EntryChanged(long long id) {
  if (search_) search_->EntryChanged(id);
}

void TForm1::EntryChanged(const std::string& form_body) {
  const std::string id = ParsePostedEntry(form_body).id;
  if (IsDecimalId(id)) EntryChanged(std::stoll(id));
}

int TForm1::PostToViewer(const std::string& body) {
  return kelvanis::PostToViewer(CppWebBrowser1, FSiteUrl, body);
}

void TForm1::ShowErrorPage(const std::string& url, const std::string& html) {
  host_.ShowErrorPage(url, html);
}

void TForm1::ShowStatus(const std::string& text) {
  const std::string line =
      FDeleteStatus.empty() ? text : std::exchange(FDeleteStatus, std::string()) + "　" + text;
  const auto now = std::chrono::steady_clock::now();
  const bool repeated = line == status_text_ && now - status_at_ < kStatusRepeatQuiet;
  status_text_ = line;
  status_at_ = now;
  if (!repeated) host_.ShowStatus(line);
}

}  // namespace kelvanis
