/*
 * Records each start request and its exit callback at matching positions, and answers whatever
 * start_result holds.
 */
#include "tests/support/recording_host.h"

namespace kelvanis::testing {

bool RecordingHost::StartProgram(const std::vector<std::string>& argv,
                                 std::function<void(int exit_status)> on_exit) {
  started.push_back(argv);
  exit_callbacks.push_back(std::move(on_exit));
  return start_result;
}

}  // namespace kelvanis::testing
