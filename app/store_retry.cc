/*
 * Runs store operations and, when one finds the database busy, keeps retrying it from the event
 * loop. Run tries once at once; Wait wraps a plain attempt as a LaterAttempt; WaitLater records a
 * Waiting in waiting_, shows kWaitingText and hands it to TryLater. Each scheduled retry holds
 * only a weak_ptr, so once waiting_ drops the entry (through GiveUpSaves, completion or a throw),
 * no later retry runs and its done is never called.
 */
#include "app/store_retry.h"

#include <algorithm>
#include <utility>

#include "router/status_text.h"

namespace kelvanis {

// One operation waiting for a lock.
struct StoreRetry::Waiting {
  bool save;
  LaterAttempt attempt;
  Done done;
  std::chrono::steady_clock::time_point until;
};

void StoreRetry::Run(bool save, Attempt attempt, Done done) {
  const Status first = attempt();
  if (first.busy() && Waits()) {
    Wait(save, std::move(attempt), std::move(done));
  } else {
    done(first);
  }
}

void StoreRetry::Wait(bool save, Attempt attempt, Done done) {
  if (!Waits()) {
    done(attempt());
    return;
  }
  WaitLater(
      save, [attempt = std::move(attempt)](const Done& result) { result(attempt()); },
      std::move(done));
}

void StoreRetry::WaitLater(bool save, LaterAttempt attempt, Done done) {
  if (!Waits()) {
    attempt(std::move(done));
    return;
  }
  // The deadline is fixed once, here. A lock_wait_ of 3000 ms allows about 20 retries 150 ms
  // apart, not 3000 ms per retry.
  auto waiting = std::make_shared<Waiting>(Waiting{save, std::move(attempt), std::move(done),
                                                   std::chrono::steady_clock::now() + lock_wait_});
  waiting_.push_back(waiting);
  status_.Show(kWaitingText);
  TryLater(waiting);
}

void StoreRetry::TryLater(const std::shared_ptr<Waiting>& waiting) {
  // A weak pointer, because waiting_ holds the only strong one. Erasing the entry is what cancels
  // it.
  host_.RunLater(kStoreRetryMs, [this, weak = std::weak_ptr<Waiting>(waiting)] {
    std::shared_ptr<Waiting> waiting = weak.lock();
    if (!waiting) return;  // given up
    HandleEvent(host_, [&] {
      // Its Status may come later; by then the user may have given it up.
      auto report = [this, weak](const Status& status) {
        std::shared_ptr<Waiting> waiting = weak.lock();
        if (!waiting) return;
        // The next attempt is scheduled only from this report, so attempts never overlap.
        if (status.busy() && std::chrono::steady_clock::now() < waiting->until) {
          TryLater(waiting);
          return;
        }
        // Removed before done runs, so code in done no longer sees this operation as waiting.
        std::erase(waiting_, waiting);
        waiting->done(status);
      };
      try {
        waiting->attempt(report);
      } catch (...) {
        std::erase(waiting_, waiting);
        throw;
      }
    });
  });
}

bool StoreRetry::SaveWaiting() const {
  return std::any_of(waiting_.begin(), waiting_.end(),
                     [](const std::shared_ptr<Waiting>& waiting) { return waiting->save; });
}

bool StoreRetry::GiveUpSaves() {
  return std::erase_if(waiting_,
                       [](const std::shared_ptr<Waiting>& waiting) { return waiting->save; }) > 0;
}

}  // namespace kelvanis
