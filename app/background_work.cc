#include "app/background_work.h"

#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <utility>

namespace kelvanis {

namespace {

struct Piece {
  BackgroundWork::Work work;
  BackgroundWork::Done done;
  BackgroundWork::Wanted still_wanted;
};

// What the thread hands back: the work's Status or what it raised.
struct Outcome {
  Status status;
  std::exception_ptr error;
};

}  // namespace

// The pieces waiting and the one at work; only the event loop's thread
// touches it, the work's thread only its own piece and future.
struct BackgroundWork::Queue {
  explicit Queue(FormHost& host) : host(host) {}

  void StartNext();
  void PollLater();
  void Poll();
  // Requests the stop of the piece at work once it is no longer wanted.
  void StopUnwanted();

  FormHost& host;
  std::deque<Piece> waiting;
  std::future<Outcome> running;  // valid while a piece is at work
  Done running_done;
  Wanted running_wanted;
  std::stop_source running_stop;
  // Pollers hold it weakly: one that comes after the destructor does nothing.
  std::weak_ptr<Queue> self;
};

void BackgroundWork::Queue::StartNext() {
  if (running.valid() || waiting.empty()) return;
  Piece piece = std::move(waiting.front());
  waiting.pop_front();
  running_done = std::move(piece.done);
  running_wanted = std::move(piece.still_wanted);
  running_stop = std::stop_source();
  // A piece that stopped being wanted while it waited begins stopped.
  StopUnwanted();
  running = std::async(std::launch::async,
                       [work = std::move(piece.work), stop = running_stop.get_token()] {
                         Outcome outcome;
                         try {
                           outcome.status = work(stop);
                         } catch (...) {
                           outcome.error = std::current_exception();
                         }
                         return outcome;
                       });
  PollLater();
}

void BackgroundWork::Queue::PollLater() {
  host.RunLater(kBackgroundPollMs, [weak = self] {
    if (std::shared_ptr<Queue> queue = weak.lock()) queue->Poll();
  });
}

void BackgroundWork::Queue::StopUnwanted() {
  if (running_wanted && !running_stop.stop_requested() && !running_wanted()) {
    running_stop.request_stop();
  }
}

void BackgroundWork::Queue::Poll() {
  if (running.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    StopUnwanted();
    PollLater();
    return;
  }
  Outcome outcome = running.get();
  Done done = std::move(running_done);
  running_wanted = nullptr;
  // The next piece begins after this one's `done`, which sees its file as
  // this piece left it.
  HandleEvent(host, [&] {
    if (outcome.error) std::rethrow_exception(outcome.error);
    done(outcome.status);
  });
  // A thread that cannot be started is reported like a failed piece.
  HandleEvent(host, [&] { StartNext(); });
}

BackgroundWork::BackgroundWork(FormHost& host) : queue_(std::make_shared<Queue>(host)) {
  queue_->self = queue_;
}

BackgroundWork::~BackgroundWork() {
  queue_->waiting.clear();
  if (queue_->running.valid()) {
    queue_->running_stop.request_stop();
    queue_->running.wait();
  }
}

void BackgroundWork::Run(Work work, Done done, Wanted still_wanted) {
  queue_->waiting.push_back(Piece{std::move(work), std::move(done), std::move(still_wanted)});
  queue_->StartNext();
}

}  // namespace kelvanis
