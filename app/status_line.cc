/*
 * Feeds status text to the host's status line. It pairs a held text with the next one and mutes an
 * identical line repeated within kStatusRepeatQuiet. It clears the line when a later page other
 * than the start page is shown with no status since.
 */
#include "app/status_line.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "codec/form.h"
#include "router/status_text.h"
#include "texts/fill.h"

namespace kelvanis {

void StatusLine::Show(const std::string& text) {
  // The waiting line keeps the line in front for the line after it.
  const bool waiting = text == kWaitingText;
  // With a held text "A", showing "B" yields kTwoStatuses filled with A and B and releases A;
  // showing kWaitingText instead keeps A held for the next line.
  const std::string line =
      in_front_.empty()
          ? text
          : Fill(kTwoStatuses,
                 {{"first", waiting ? in_front_ : std::exchange(in_front_, std::string())},
                  {"second", text}});
  const auto now = std::chrono::steady_clock::now();
  const bool repeated = line == shown_ && now - shown_at_ < kStatusRepeatQuiet;
  shown_ = line;
  shown_at_ = now;
  since_page_ = true;
  if (!repeated) host_.ShowStatus(line);
}

void StatusLine::ShowInFront(const std::string& text) {
  Show(text);
  in_front_ = text;
}

void StatusLine::PageShown(const std::string& url, const std::string& start_page_url) {
  const bool fresh = std::exchange(since_page_, false);
  if (fresh || shown_.empty()) return;
  auto without_query = [](std::string_view text) {
    return DecodeFormText(text.substr(0, std::min(text.find('?'), text.find('#'))));
  };
  if (without_query(url) == without_query(start_page_url)) return;
  shown_.clear();
  host_.ShowStatus("");
}

}  // namespace kelvanis
