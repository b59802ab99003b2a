#include "app/form1.h"

#include <exception>
#include <filesystem>
#include <vector>

#include "app/file_url.h"
#include "app/launcher.h"
#include "codec/sjis.h"
#include "datadir/data_folder.h"
#include "pages/jump_page.h"
#include "pages/page_file.h"
#include "settings/settings.h"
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

// Names a store operation that failed, `what` saying which, in the status
// bar; nothing when it succeeded.
void ReportStoreResult(FormHost& host, const StoreResult& result, const std::string& what) {
  switch (result.status) {
    case StoreStatus::kOk:
      return;
    case StoreStatus::kBusy:
      host.ShowStatus(what +
                      "。データベースがほかのプログラムに使われています。しばらくしてから、"
                      "もう一度お試しください。");
      return;
    case StoreStatus::kNotFound:
      host.ShowStatus(what + "。このエントリはありません。");
      return;
    case StoreStatus::kFailed:
      host.ShowStatus(what + " (" + result.message + ")");
      return;
  }
}

}  // namespace

TForm1::TForm1(Browser& browser, FormHost& host) : CppWebBrowser1(browser), host_(host) {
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
    search_ = std::make_unique<SearchIndex>(DatabasePath(FAppDir));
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
    WriteJumpPage(page_path, FSiteUrl);  // FileCreateError: reported, nothing started
    for (const char* name : kPageOpeners) {
      if (std::optional<std::string> program = FindProgramOnPath(name)) {
        host_.StartProgram({*program, page_path});  // a failed start is not reported
        return;
      }
    }
    host_.ShowException(
        "HTML ファイルを開くプログラム (xdg-open, x-www-browser, sensible-browser) "
        "が見つかりません");
  });
}

void TForm1::ShowSearchPage() {
  HandleEvent(host_, [&] { CppWebBrowser1.Navigate(SjisToUtf8(FSiteUrl) + "py/p/search.py"); });
}

void TForm1::CppWebBrowser1BeforeNavigate2(const std::string& URL,
                                           const std::optional<std::string>& PostData,
                                           const NavigationSource& Source, bool& Cancel) {
  HandleEvent(host_, [&] { RouteNavigation(*this, URL, PostData, Source, Cancel); });
}

int TForm1::AddEntry(const std::string& form_body) {
  int id = -1;
  ReportStoreResult(host_, TryAddEntry(FAppDir, form_body, &id), "エントリを保存できませんでした");
  if (id >= 0) EntryChanged(id);
  return id;
}

int TForm1::EditEntry(const std::string& form_body) {
  ReportStoreResult(host_, TryEditEntry(FAppDir, form_body), "変更を保存できませんでした");
  EntryChanged(form_body);
  return 1;
}

int TForm1::DeleteEntry(const std::string& form_body) {
  ReportStoreResult(host_, TryDeleteEntry(FAppDir, form_body), "エントリを削除できませんでした");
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

void TForm1::ShowStatus(const std::string& text) {
  const auto now = std::chrono::steady_clock::now();
  const bool repeated = text == status_text_ && now - status_at_ < kStatusRepeatQuiet;
  status_text_ = text;
  status_at_ = now;
  if (!repeated) host_.ShowStatus(text);
}

}  // namespace kelvanis
