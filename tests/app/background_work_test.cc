// Work beside the event loop: answered from the event loop, one piece at a
// time in order, a failure shown and the next piece still done.
#include "app/background_work.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recording_host.h"

namespace kelvanis {
namespace {

using ::testing::ElementsAre;
using testing::RecordingHost;

// Runs the host's event loop work until none is left.
void Settle(RecordingHost& host) {
  for (int i = 0; i < 1000 && host.RunLaterWork(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kBackgroundPollMs));
  }
}

TEST(BackgroundWorkTest, AnswersEachPieceFromTheEventLoopInOrder) {
  RecordingHost host;
  BackgroundWork work(host);
  std::vector<std::string> done;
  std::atomic<int> at_work{0};
  std::atomic<bool> overlapped{false};
  // Each piece checks that no other is at work beside it.
  auto piece = [&](Status status) {
    return [&, status] {
      overlapped = overlapped || at_work.fetch_add(1) != 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      at_work.fetch_sub(1);
      return status;
    };
  };
  auto record = [&](const char* name) {
    return [&done, name](const Status& status) {
      done.push_back(std::string(name) + (status.ok() ? " ok" : " busy"));
    };
  };
  work.Run(piece(Status()), record("first"));
  work.Run([]() -> Status { throw std::runtime_error("no memory"); }, record("thrown"));
  work.Run(piece(Status::Busy("busy")), [&](const Status& status) {
    record("third")(status);
    work.Run(piece(Status()), record("added by the third"));
  });
  EXPECT_TRUE(done.empty());  // never before the event loop runs

  Settle(host);
  EXPECT_THAT(done, ElementsAre("first ok", "third busy", "added by the third ok"));
  EXPECT_THAT(host.exceptions, ElementsAre("no memory"));
  EXPECT_FALSE(overlapped);
}

TEST(BackgroundWorkTest, GoingAwayWaitsForThePieceAtWorkAndDropsTheRest) {
  RecordingHost host;
  std::atomic<bool> first_ended{false};
  std::atomic<bool> second_began{false};
  bool answered = false;
  {
    BackgroundWork work(host);
    work.Run(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          first_ended = true;
          return Status();
        },
        [&](const Status&) { answered = true; });
    work.Run(
        [&] {
          second_began = true;
          return Status();
        },
        [&](const Status&) { answered = true; });
  }
  EXPECT_TRUE(first_ended);
  Settle(host);  // pollers left behind do nothing
  EXPECT_FALSE(second_began);
  EXPECT_FALSE(answered);
  EXPECT_TRUE(host.exceptions.empty());
}

}  // namespace
}  // namespace kelvanis
