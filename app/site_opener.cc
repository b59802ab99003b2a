#include "app/site_opener.h"

#include <cctype>
#include <optional>
#include <string_view>

#include "app/launcher.h"
#include "pages/jump_page.h"
#include "router/status_text.h"

namespace kelvanis {

namespace {

// The programs that open an HTML file on this desktop, in order of choice.
const char* const kPageOpeners[] = {"xdg-open", "x-www-browser", "sensible-browser"};

}  // namespace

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

void OpenSite(FormHost& host, const std::string& page_path, const std::string& site_url) {
  if (const Status written = WriteJumpPage(page_path, site_url); !written.ok()) {
    host.ShowException(PageNotWrittenText(page_path, written));
    return;
  }
  for (const char* name : kPageOpeners) {
    if (std::optional<std::string> program = FindProgramOnPath(name)) {
      const bool started = host.StartProgram({*program, page_path}, [&host, name](int exit_status) {
        if (exit_status != 0) host.ShowException(OpenerFailedText(name, exit_status));
      });
      if (!started) host.ShowException(OpenerNotStartedText(*program));
      return;
    }
  }
  host.ShowException(NoOpenerText());
}

}  // namespace kelvanis
