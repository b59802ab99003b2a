#include "app/form1.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/file_url.h"
#include "app/site_opener.h"
#include "codec/form.h"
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

namespace {

// The local service's page about the program: what it is, where its data
// and settings live, and what home_url means.
constexpr char kInfoPageUrl[] = KELVANIS_SITE_URL "about.html";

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
      clock_(clock ? std::move(clock) : [] { return std::time(nullptr); }),
      status_(host),
      retry_(host, status_),
      actions_(retry_, status_, [this](long long id) {
        if (search_) search_->EntryChanged(id);
      }) {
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
    // A query under a lock is answered from the index as it is.
    search_->SetBusyTimeout(store_options_.busy_timeout_ms);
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
    if (!IsWebUrl(FSiteUrl)) {
      // An outside browser cannot open the local service: the window shows
      // the program's own page about the site's address instead.
      CppWebBrowser1.Navigate(kInfoPageUrl);
      return;
    }
    OpenSite(host_, FAppDir + "page/jump.html", FSiteUrl);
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

void TForm1::PageShown(const std::string& url) {
  HandleEvent(host_, [&] { status_.PageShown(url, SjisToUtf8(FHomePageUrl)); });
}

void TForm1::CppWebBrowser1BeforeNavigate2(const std::string& URL,
                                           const std::optional<std::string>& PostData,
                                           const NavigationSource& Source, bool& Cancel) {
  HandleEvent(host_, [&] {
    try {
      RouteNavigation(*this, URL, PostData, Source, Cancel);
    } catch (const FileCreateError& error) {
      Cancel = true;
      ShowPageWriteError(URL, error.what());
    }
  });
}

void TForm1::ShowPageWriteError(const std::string& url, const std::string& message) {
  // Route 1 could not write the start page: rather than the old page or the
  // browser's own error, a page that says why and what to do.
  ShowStatus(kPageNotWrittenText);
  host_.ShowErrorPage(url, ErrorPage(PageWriteErrorText(HomePagePath(FAppDir), message)));
}

void TForm1::WaitForStore(std::function<Status()> attempt,
                          std::function<void(const Status&)> done) {
  retry_.Wait(false, std::move(attempt), std::move(done));
}

void TForm1::GiveUpWaitingSaves() { actions_.GiveUpWaitingSaves(); }

void TForm1::AddEntry(const std::string& form_body, std::function<void(int id)> then) {
  actions_.Add(Target(), form_body, std::move(then));
}

void TForm1::EditEntry(const std::string& form_body, std::function<void()> then) {
  actions_.Edit(Target(), form_body, std::move(then));
}

void TForm1::DeleteEntry(const std::string& form_body, std::function<void()> then) {
  actions_.Delete(Target(), form_body, std::move(then));
}

int TForm1::PostToViewer(const std::string& body) {
  return kelvanis::PostToViewer(CppWebBrowser1, FSiteUrl, body);
}

void TForm1::ShowErrorPage(const std::string& url, const std::string& html) {
  host_.ShowErrorPage(url, html);
}

}  // namespace kelvanis
