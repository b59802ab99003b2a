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
  void Poll();

  FormHost& host;
  std::deque<Piece> waiting;
  std::future<Outcome> running;  // valid while a piece is at work
  Done running_done;
  // Pollers hold it weakly: one that comes after the destructor does nothing.
  std::weak_ptr<Queue> self;
};

void BackgroundWork::Queue::StartNext() {
  if (running.valid() || waiting.empty()) return;
  Piece piece = std::move(waiting.front());
  waiting.pop_front();
  running_done = std::move(piece.done);
  running = std::async(std::launch::async, [work = std::move(piece.work)] {
    Outcome outcome;
    try {
      outcome.status = work();
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  });
  host.RunLater(kBackgroundPollMs, [weak = self] {
    if (std::shared_ptr<Queue> queue = weak.lock()) queue->Poll();
  });
}

void BackgroundWork::Queue::Poll() {
  if (running.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    host.RunLater(kBackgroundPollMs, [weak = self] {
      if (std::shared_ptr<Queue> queue = weak.lock()) queue->Poll();
    });
    return;
  }
  Outcome outcome = running.get();
  Done done = std::move(running_done);
  // The next piece begins after this one's `done`, which sees its file as
  // this piece left it.
  HandleEvent(host, [&] {
    if (outcome.error) std::rethrow_exception(outcome.error);
    done(outcome.status);
  });
  StartNext();
}

BackgroundWork::BackgroundWork(FormHost& host) : queue_(std::make_shared<Queue>(host)) {
  queue_->self = queue_;
}

BackgroundWork::~BackgroundWork() {
  queue_->waiting.clear();
  if (queue_->running.valid()) queue_->running.wait();
}

void BackgroundWork::Run(Work work, Done done) {
  queue_->waiting.push_back(Piece{std::move(work), std::move(done)});
  queue_->StartNext();
}

}  // namespace kelvanis
