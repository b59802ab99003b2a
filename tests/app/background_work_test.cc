// Work beside the event loop: answered from the event loop, one piece at a
// time in order, a failure shown and the next piece still done, a piece no
// longer wanted asked to stop.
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
    return [&, status](std::stop_token) {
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
  work.Run([](std::stop_token) -> Status { throw std::runtime_error("no memory"); },
           record("thrown"));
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

// Works until its stop is requested, or gives up waiting for that after a
// while: kStopped when it was stopped, ok when it was not. `began` is set
// when it starts.
BackgroundWork::Work UntilStopped(std::atomic<bool>& began) {
  return [&began](std::stop_token stop) {
    began = true;
    for (int i = 0; i < 5000 && !stop.stop_requested(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return stop.stop_requested() ? Status::Stopped("stopped") : Status();
  };
}

// A piece is asked to stop once its condition turns false, also when that
// happened while it waited for its turn; a piece still wanted is left to
// finish, and every piece is answered.
TEST(BackgroundWorkTest, APieceNoLongerWantedIsAskedToStop) {
  RecordingHost host;
  BackgroundWork work(host);
  std::vector<std::string> done;
  auto record = [&done](const char* name) {
    return [&done, name](const Status& status) {
      done.push_back(std::string(name) + " " + CodeName(status.code()));
    };
  };
  std::atomic<bool> first_began{false}, second_began{false}, third_began{false};
  bool first_wanted = true;
  bool second_wanted = true;
  work.Run(UntilStopped(first_began), record("first"), [&] { return first_wanted; });
  work.Run(UntilStopped(second_began), record("second"), [&] { return second_wanted; });
  // Wanted throughout: it sees no stop.
  work.Run(
      [&](std::stop_token stop) {
        third_began = true;
        return stop.stop_requested() ? Status::Stopped("stopped") : Status();
      },
      record("third"), [] { return true; });

  while (!first_began) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(host.RunLaterWork());  // still wanted: goes on
  EXPECT_FALSE(second_began);
  first_wanted = false;
  second_wanted = false;  // before its turn
  Settle(host);
  EXPECT_THAT(done, ElementsAre("first stopped", "second stopped", "third ok"));
  EXPECT_TRUE(host.exceptions.empty());
}

TEST(BackgroundWorkTest, GoingAwayStopsThePieceAtWorkWaitsForItAndDropsTheRest) {
  RecordingHost host;
  std::atomic<bool> first_began{false};
  std::atomic<bool> first_ended{false};
  std::atomic<bool> second_began{false};
  bool answered = false;
  {
    BackgroundWork work(host);
    work.Run(
        [&](std::stop_token stop) {
          const Status status = UntilStopped(first_began)(stop);
          first_ended = status.stopped();
          return status;
        },
        [&](const Status&) { answered = true; });
    work.Run(
        [&](std::stop_token) {
          second_began = true;
          return Status();
        },
        [&](const Status&) { answered = true; });
    while (!first_began) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(first_ended);
  Settle(host);  // pollers left behind do nothing
  EXPECT_FALSE(second_began);
  EXPECT_FALSE(answered);
  EXPECT_TRUE(host.exceptions.empty());
}

}  // namespace
}  // namespace kelvanis
