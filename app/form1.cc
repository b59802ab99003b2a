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
#include "app/launcher.h"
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

void TForm1::PageShown(const std::string& url) {
  HandleEvent(host_, [&] {
    const bool fresh = std::exchange(status_since_page_, false);
    if (fresh || status_text_.empty()) return;
    auto without_query = [](std::string_view text) {
      return DecodeFormText(text.substr(0, std::min(text.find('?'), text.find('#'))));
    };
    if (without_query(url) == without_query(SjisToUtf8(FHomePageUrl))) return;
    status_text_.clear();
    host_.ShowStatus("");
  });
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
  ShowStatus("スタートページを書き込めませんでした");
  host_.ShowErrorPage(url, ErrorPage(PageWriteErrorText(HomePagePath(FAppDir), message)));
}

// One store operation waiting for a lock.
struct TForm1::StoreWait {
  bool save;  // an add, edit or delete
  std::function<Status()> attempt;
  std::function<void(const Status&)> done;
  std::chrono::steady_clock::time_point until;
};

void TForm1::WaitForStore(std::function<Status()> attempt,
                          std::function<void(const Status&)> done) {
  WaitForStore(false, std::move(attempt), std::move(done));
}

void TForm1::WaitForStore(bool save, std::function<Status()> attempt,
                          std::function<void(const Status&)> done) {
  if (!WaitsForStore()) {
    done(attempt());
    return;
  }
  auto wait = std::make_shared<StoreWait>(StoreWait{save, std::move(attempt), std::move(done),
                                                    std::chrono::steady_clock::now() + lock_wait_});
  waits_.push_back(wait);
  ShowStatus(kWaitingText);
  RetryStore(wait);
}

void TForm1::RetryStore(const std::shared_ptr<StoreWait>& wait) {
  host_.RunLater(kStoreRetryMs, [this, weak = std::weak_ptr<StoreWait>(wait)] {
    std::shared_ptr<StoreWait> wait = weak.lock();
    if (!wait) return;  // given up
    HandleEvent(host_, [&] {
      Status status;
      try {
        status = wait->attempt();
      } catch (...) {
        std::erase(waits_, wait);
        throw;
      }
      if (status.busy() && std::chrono::steady_clock::now() < wait->until) {
        RetryStore(wait);
        return;
      }
      std::erase(waits_, wait);
      wait->done(status);
    });
  });
}

bool TForm1::RefuseWhileASaveWaits() {
  // A second click on the same form must not store it twice once the lock
  // goes.
  if (!SaveWaiting()) return false;
  ShowStatus(kStillWaitingText);
  return true;
}

bool TForm1::SaveWaiting() const {
  return std::any_of(waits_.begin(), waits_.end(),
                     [](const std::shared_ptr<StoreWait>& wait) { return wait->save; });
}

void TForm1::GiveUpWaitingSaves() {
  if (!SaveWaiting()) return;
  std::erase_if(waits_, [](const std::shared_ptr<StoreWait>& wait) { return wait->save; });
  ShowStatus(kGaveUpText);
  // Kept in front of the next line (the page the user goes to), as a
  // delete's line is.
  FDeleteStatus = kGaveUpText;
}

void TForm1::AddEntry(const std::string& form_body, std::function<void(int id)> then) {
  if (RefuseWhileASaveWaits()) return;
  auto id = std::make_shared<int>(-1);
  const std::time_t now = Now();
  auto attempt = [this, form_body, id, now] {
    return TryAddEntry(FAppDir, form_body, id.get(), now, store_options_);
  };
  auto done = [this, id, then = std::move(then)](const Status& result) {
    if (result.ok()) {
      ShowStatus(AddedStatus(*id));
      EntryChanged(*id);
    } else {
      *id = -1;
      ShowStatus(SaveFailedStatus(result));
    }
    then(*id);
  };
  const Status first = attempt();
  if (first.busy()) {
    WaitForStore(true, attempt, done);
  } else {
    done(first);
  }
}

void TForm1::EditEntry(const std::string& form_body, std::function<void()> then) {
  if (RefuseWhileASaveWaits()) return;
  const std::time_t now = Now();
  auto attempt = [this, form_body, now] {
    return TryEditEntry(FAppDir, form_body, now, store_options_);
  };
  auto done = [this, form_body, then = std::move(then)](const Status& result) {
    ShowStatus(result.ok() ? EditedStatus() : SaveFailedStatus(result));
    EntryChanged(form_body);
    then();
  };
  const Status first = attempt();
  if (first.busy()) {
    WaitForStore(true, attempt, done);
  } else {
    done(first);
  }
}

void TForm1::DeleteEntry(const std::string& form_body, std::function<void()> then) {
  if (RefuseWhileASaveWaits()) return;
  auto title = std::make_shared<std::string>();  // for the line that says what was deleted
  auto attempt = [this, form_body, title] {
    return TryDeleteEntry(FAppDir, form_body, store_options_, title.get());
  };
  auto done = [this, form_body, title, then = std::move(then)](const Status& result) {
    const std::string status =
        result.ok() ? DeletedStatus(SjisToDisplayUtf8(*title)) : DeleteFailedStatus(result);
    ShowStatus(status);
    FDeleteStatus = status;
    EntryChanged(form_body);
    then();
  };
  const Status first = attempt();
  if (first.busy()) {
    WaitForStore(true, attempt, done);
  } else {
    done(first);
  }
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
  // The waiting line keeps the delete's line for the line after it.
  const bool waiting = text == kWaitingText;
  const std::string line =
      FDeleteStatus.empty()
          ? text
          : (waiting ? FDeleteStatus : std::exchange(FDeleteStatus, std::string())) + "　" + text;
  const auto now = std::chrono::steady_clock::now();
  const bool repeated = line == status_text_ && now - status_at_ < kStatusRepeatQuiet;
  status_text_ = line;
  status_at_ = now;
  status_since_page_ = true;
  if (!repeated) host_.ShowStatus(line);
}

}  // namespace kelvanis
