// The window's status line: what the last action did, one UTF-8 line at a
// time, shown through FormHost::ShowStatus.
//
// - A line kept in front (ShowInFront: a delete's, or saves given up) is put
//   before the next line shown and then goes; kWaitingText keeps it for the
//   line after that.
// - The same line again within kStatusRepeatQuiet of the last time it was
//   asked for is not shown again, so a burst of attempts is reported once.
// - Showing a page other than the start page clears a line from before that
//   page's navigation (such as the start page's count of entries); a line
//   that its navigation brought (what a save did) stays.
#pragma once

#include <chrono>
#include <string>

#include "app/form_host.h"

namespace kelvanis {

inline constexpr std::chrono::seconds kStatusRepeatQuiet{5};

class StatusLine {
 public:
  // `host` must outlive the line.
  explicit StatusLine(FormHost& host) : host_(host) {}

  void Show(const std::string& text);
  // Shows `text` and keeps it in front of the next line.
  void ShowInFront(const std::string& text);

  // The browser shows the page at `url` now; `start_page_url` is the start
  // page's URL (both UTF-8, compared without query and fragment, decoded).
  void PageShown(const std::string& url, const std::string& start_page_url);

 private:
  FormHost& host_;
  std::string in_front_;  // kept in front of the next line
  std::string shown_;     // the line last asked for, and when
  std::chrono::steady_clock::time_point shown_at_;
  bool since_page_ = false;  // a line was shown since the last page was shown
};

}  // namespace kelvanis
