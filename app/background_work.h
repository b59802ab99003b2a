// Work done on a thread beside the window's event loop, such as writing a
// long start page, so that the window keeps answering meanwhile.
//
// Run hands a piece of work to a thread of its own and calls `done` with its
// Status from the event loop (FormHost::RunLater) once it has finished. The
// pieces run one at a time, in the order given, so two of them never write
// the same file at once. The work must touch nothing that the event loop
// uses; what it raises is shown through FormHost::ShowException, and its
// `done` is not called.
//
// A piece may come with a condition, asked from the event loop while the
// piece waits or works: once it is false, the piece's stop is requested on
// the stop token its work was given. The work should then end soon with a
// Status that says so (kStopped, as the store does for StoreOptions::stop);
// its `done` is still called. The destructor requests the stop of the piece
// at work and waits for it; pieces not begun are dropped, and no `done` is
// called afterwards.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>

#include "app/form_host.h"
#include "store/status.h"

namespace kelvanis {

// How often the event loop looks whether the piece at work has finished.
inline constexpr int kBackgroundPollMs = 10;

class BackgroundWork {
 public:
  using Work = std::function<Status(std::stop_token stop)>;
  using Done = std::function<void(const Status&)>;
  // Whether the piece is still wanted; asked on the event loop's thread.
  using Wanted = std::function<bool()>;

  // `host` must outlive the object.
  explicit BackgroundWork(FormHost& host);
  ~BackgroundWork();
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  // Without `still_wanted` the piece is stopped only by the destructor.
  void Run(Work work, Done done, Wanted still_wanted = nullptr);

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
};

}  // namespace kelvanis
