// A FormHost for tests: records what the window asks of its desktop.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/form_host.h"

namespace kelvanis::testing {

class RecordingHost : public FormHost {
 public:
  explicit RecordingHost(std::string exe_name = "") : exe_name_(std::move(exe_name)) {}

  std::string ExeName() override { return exe_name_; }
  void Close() override { ++close_count; }
  void ShowException(const std::string& message) override { exceptions.push_back(message); }
  void ShowStatus(const std::string& text) override { statuses.push_back(text); }
  // Records the request and its exit callback (for the test to call) and
  // answers start_result.
  bool StartProgram(const std::vector<std::string>& argv,
                    std::function<void(int exit_status)> on_exit) override;
  void ShowErrorPage(const std::string& url, const std::string& html) override {
    error_pages.push_back({url, html});
  }

  // Keeps `work` for RunLaterWork.
  void RunLater(int ms, std::function<void()> work) override {
    later.push_back({ms, std::move(work)});
  }
  // Runs the work kept so far (not what it keeps in turn); false when
  // there was none.
  bool RunLaterWork() {
    std::vector<Later> due = std::exchange(later, {});
    for (Later& item : due) item.work();
    return !due.empty();
  }

  void set_exe_name(std::string exe_name) { exe_name_ = std::move(exe_name); }

  struct ErrorPage {
    std::string url;
    std::string html;
  };

  struct Later {
    int ms;
    std::function<void()> work;
  };

  int close_count = 0;
  std::vector<Later> later;
  std::vector<std::string> exceptions;
  std::vector<std::string> statuses;
  std::vector<std::vector<std::string>> started;
  std::vector<std::function<void(int)>> exit_callbacks;  // one per started program
  std::vector<ErrorPage> error_pages;
  bool start_result = true;  // what StartProgram answers

 private:
  std::string exe_name_;
};

}  // namespace kelvanis::testing
