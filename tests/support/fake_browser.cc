/*
 * Plays each navigation through the BeforeNavigate2 handler and keeps its record, in start order,
 * in navigations_. Run saves the outer raise's index and deferral before raising, so a nested
 * navigation restores them on return. DeferDecision gives the handler a Decision that writes its
 * answer into the record later, unless Clear has run since, as clears_ counts.
 */
#include "tests/support/fake_browser.h"

#include <utility>

namespace kelvanis::testing {

bool FakeBrowser::Run(Navigation navigation) {
  // The record is kept by index: nested navigations grow the vector.
  const size_t index = navigations_.size();
  navigations_.push_back(navigation);
  const size_t outer = std::exchange(raising_, index);
  const bool outer_deferred = std::exchange(deferred_, false);
  // Navigations the handler starts run to their end in here, each taking a later index and a lower
  // finished number than this one.
  const bool cancelled = RaiseBeforeNavigate2(navigation.url, navigation.body, navigation.source);
  const bool deferred = std::exchange(deferred_, outer_deferred);
  raising_ = outer;
  navigations_[index].finished = finished_++;
  // A deferred handler's return value is ignored and cancelled comes only from the Decision; if
  // the Decision already answered inside the handler, waiting is cleared here.
  if (deferred) {
    navigations_[index].waiting = navigations_[index].waiting && !navigations_[index].cancelled;
    return navigations_[index].cancelled;
  }
  navigations_[index].cancelled = cancelled;
  return cancelled;
}

Browser::Decision FakeBrowser::DeferDecision() {
  // At most one Decision per raise, and none outside a raise (raising_ starts at the largest
  // size_t) or after Clear emptied the records.
  if (raising_ >= navigations_.size() || deferred_) return nullptr;
  deferred_ = true;
  const size_t index = raising_;
  navigations_[index].waiting = true;
  // Clear() may forget the record before the answer comes.
  auto replaced = [this, index] {
    for (size_t later = index + 1; later < navigations_.size(); ++later) {
      const Navigation& navigation = navigations_[later];
      if (navigation.finished >= 0 && !navigation.cancelled) return true;
    }
    return false;
  };
  return Decision(
      [this, index, serial = clears_, replaced](bool cancel) {
        if (serial != clears_ || index >= navigations_.size()) return;
        navigations_[index].waiting = false;
        // For example, navigation 0 deferred, then navigation 1 returned uncancelled: answering
        // false for 0 still sets its cancelled, since 1 replaced it.
        navigations_[index].cancelled = cancel || replaced();
      },
      [this, serial = clears_, replaced] { return serial == clears_ && replaced(); });
}

void FakeBrowser::Navigate(const std::string& url) {
  Run(Navigation{url, std::nullopt, "", kProgram, false});
}

void FakeBrowser::Navigate(const std::string& url, int /*flags*/, int /*target_frame_name*/,
                           const std::string& post_data, const std::string& headers) {
  Run(Navigation{url, post_data, headers, kProgram, false});
}

bool FakeBrowser::UserNavigate(const std::string& url, const std::optional<std::string>& body,
                               const NavigationSource& source) {
  return Run(Navigation{url, body, "", source, true});
}

std::vector<Navigation> FakeBrowser::ProgramNavigations() const {
  std::vector<Navigation> result;
  for (const Navigation& navigation : navigations_) {
    if (!navigation.by_user) result.push_back(navigation);
  }
  return result;
}

std::string FakeBrowser::ShownUrl() const {
  // A later navigation replaces an earlier one.
  for (auto it = navigations_.rbegin(); it != navigations_.rend(); ++it) {
    if (!it->cancelled && !it->waiting) return it->url;
  }
  return std::string();
}

}  // namespace kelvanis::testing
