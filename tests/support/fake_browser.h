// A browser for tests: records every navigation and raises BeforeNavigate2
// synchronously for each, so a navigation started inside the handler
// re-enters it before the outer call returns, as the real control may.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "browser/browser.h"

namespace kelvanis::testing {

// The user's click on a page of the local service, in the top-level page.
inline const NavigationSource kUserClick{true, true, "kelvanis://site/py/p/new.py", false};
// What the browser tells of a navigation the program started (Navigate).
inline const NavigationSource kProgram{false, false, "", false, false, true};
// A page's own script or a frame's own load, without the user's gesture.
inline const NavigationSource kPageScript{false, false, "http://evil.test/page.html", false, false};

struct Navigation {
  std::string url;
  std::optional<std::string> body;  // none for a plain navigation
  std::string headers;
  NavigationSource source;
  bool by_user = false;    // played by the test, not started through Navigate
  bool cancelled = false;  // set when the handler returned
  int finished = -1;       // order in which the handlers returned, from 0
  bool waiting = false;    // the handler kept the decision and has not answered yet
};

class FakeBrowser : public Browser {
 public:
  void Navigate(const std::string& url) override;
  void Navigate(const std::string& url, int flags, int target_frame_name,
                const std::string& post_data, const std::string& headers) override;

  // Plays a navigation a page started (by default the user's click: a
  // link, a form): raises BeforeNavigate2 and returns whether the handler
  // cancelled it.
  // Keeps the navigation being raised waiting; its record says waiting
  // until the Decision is called, which sets cancelled: as asked, or true
  // when it was replaced: a later navigation went on or waits meanwhile
  // (was not cancelled).
  Decision DeferDecision() override;

  // The window's part, which no test of the toolkit-free code needs: the
  // history stays, no script runs (`done` is never called), no page shows.
  void GoBack() override {}
  void GoForward() override {}
  void Reload() override {}
  std::string CurrentUrl() const override { return ShownUrl(); }
  void RunScript(const std::string& /*script*/, ScriptDone /*done*/) override {}
  void ShowErrorPage(const std::string& /*url*/, const std::string& /*html*/) override {}

  bool UserNavigate(const std::string& url, const std::optional<std::string>& body = std::nullopt,
                    const NavigationSource& source = kUserClick);

  // Every navigation so far, in the order they were started.
  const std::vector<Navigation>& navigations() const { return navigations_; }
  // The navigations started through Navigate, in order.
  std::vector<Navigation> ProgramNavigations() const;
  // The URL of the last started navigation that was neither cancelled nor
  // still waiting ("" when none): what the browser shows.
  std::string ShownUrl() const;
  void Clear() {
    navigations_.clear();
    finished_ = 0;
    ++clears_;
  }

 private:
  bool Run(Navigation navigation);

  std::vector<Navigation> navigations_;
  int finished_ = 0;
  // The record of the navigation being raised, and whether it was deferred.
  size_t raising_ = static_cast<size_t>(-1);
  bool deferred_ = false;
  int clears_ = 0;
};

}  // namespace kelvanis::testing
