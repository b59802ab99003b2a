// Store operations that find the database locked by another program, tried
// again from the event loop so that the window never blocks.
//
// The window's connections wait only kWindowBusyTimeoutMs for a lock in one
// attempt. An operation that finds the database busy is tried again from the
// event loop (FormHost::RunLater) every kStoreRetryMs until it is not busy or
// the lock wait (kBusyTimeoutMs by default) is over; meanwhile the status line
// says kWaitingText. A save (an add, edit or delete) given up by the user
// (GiveUpSaves) is never tried again and its `done` is never called. What an
// attempt raises is shown through FormHost::ShowException.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/form_host.h"
#include "app/status_line.h"
#include "store/connection.h"

namespace kelvanis {

// The window's connections wait this long for a lock in one attempt.
inline constexpr int kWindowBusyTimeoutMs = 50;
// Time between two attempts of an operation that waits for a lock.
inline constexpr int kStoreRetryMs = 150;

class StoreRetry {
 public:
  using Attempt = std::function<Status()>;
  using Done = std::function<void(const Status&)>;
  // An attempt that reports its Status later, from the event loop (one run
  // beside it): it calls `result` once.
  using LaterAttempt = std::function<void(Done result)>;

  // `host` and `status` must outlive the retry.
  StoreRetry(FormHost& host, StatusLine& status) : host_(host), status_(status) {}

  // How long an operation is tried again; zero reports the lock at once.
  void SetLockWait(std::chrono::milliseconds wait) { lock_wait_ = wait; }
  bool Waits() const { return lock_wait_.count() > 0; }

  // Runs `attempt` and calls `done` with its Status, now or, when it was
  // busy, once the waiting is over.
  void Run(bool save, Attempt attempt, Done done);
  // `attempt` has just found the database busy: waits as Run does, the
  // first try again from the event loop. `done` at once with a new attempt's
  // Status when !Waits().
  void Wait(bool save, Attempt attempt, Done done);
  // The same for an attempt that reports later; no attempt starts before
  // the one before it has reported.
  void WaitLater(bool save, LaterAttempt attempt, Done done);

  // True while a save waits.
  bool SaveWaiting() const;
  // Drops every save that waits; false when there was none.
  bool GiveUpSaves();

 private:
  struct Waiting;
  void TryLater(const std::shared_ptr<Waiting>& waiting);

  FormHost& host_;
  StatusLine& status_;
  std::chrono::milliseconds lock_wait_{kBusyTimeoutMs};
  std::vector<std::shared_ptr<Waiting>> waiting_;
};

}  // namespace kelvanis
