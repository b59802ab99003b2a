// Work done on a thread beside the window's event loop, such as writing a
// long start page, so that the window keeps answering meanwhile.
//
// Run hands a piece of work to a thread of its own and calls `done` with its
// Status from the event loop (FormHost::RunLater) once it has finished. The
// pieces run one at a time, in the order given, so two of them never write
// the same file at once. The work must touch nothing that the event loop
// uses; what it raises is shown through FormHost::ShowException, and its
// `done` is not called. The destructor waits for the piece at work; pieces
// not begun are dropped, and no `done` is called afterwards.
#pragma once

#include <functional>
#include <memory>

#include "app/form_host.h"
#include "store/status.h"

namespace kelvanis {

// How often the event loop looks whether the piece at work has finished.
inline constexpr int kBackgroundPollMs = 10;

class BackgroundWork {
 public:
  using Work = std::function<Status()>;
  using Done = std::function<void(const Status&)>;

  // `host` must outlive the object.
  explicit BackgroundWork(FormHost& host);
  ~BackgroundWork();
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  void Run(Work work, Done done);

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
};

}  // namespace kelvanis
