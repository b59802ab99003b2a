/*
 * Opens a web address outside the program in two steps. It first writes a redirect page to disk,
 * then hands that file to the first desktop opener found on PATH, started through the host. Each
 * failure along the way ends in one dialog.
 */
#include "app/site_opener.h"

#include <optional>

#include "app/launcher.h"
#include "pages/jump_page.h"
#include "router/status_text.h"

namespace kelvanis {

namespace {

// The programs that open an HTML file on this desktop, in order of choice.
const char* const kPageOpeners[] = {"xdg-open", "x-www-browser", "sensible-browser"};

}  // namespace

void OpenInDesktopBrowser(FormHost& host, const std::string& page_path, const std::string& url,
                          const char* what) {
  if (const Status written = WriteJumpPage(page_path, url); !written.ok()) {
    host.ShowException(PageNotWrittenText(page_path, written));
    return;
  }
  // Only the first opener found is tried: a failed start or a nonzero exit is reported, not
  // retried with the next name.
  for (const char* name : kPageOpeners) {
    if (std::optional<std::string> program = FindProgramOnPath(name)) {
      const bool started =
          host.StartProgram({*program, page_path}, [&host, name, what](int exit_status) {
            if (exit_status != 0) host.ShowException(OpenerFailedText(what, name, exit_status));
          });
      if (!started) host.ShowException(OpenerNotStartedText(what, *program));
      return;
    }
  }
  host.ShowException(NoOpenerText());
}

void OpenSite(FormHost& host, const std::string& page_path, const std::string& site_url) {
  OpenInDesktopBrowser(host, page_path, site_url, kOfficialSiteName);
}

}  // namespace kelvanis
