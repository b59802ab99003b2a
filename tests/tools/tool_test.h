// The fixture of the kelvanis-db tests: a real data folder, and the tool
// run as a user runs it, with its output read back.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pages/page_file.h"
#include "tests/store/test_folder.h"
#include "tests/support/hex_text.h"

namespace kelvanis {
namespace testing {

// Every byte but letters and digits as %XX, as a browser posts a form.
inline std::string FormEncode(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

}  // namespace testing

using testing::ReadFile;
using testing::TestFolder;
using testing::WriteFile;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(folder_.path() + "page"); }

  // Runs kelvanis-db --dir FOLDER args...
  Result Run(std::vector<std::string> args) {
    args.insert(args.begin(), {KELVANIS_DB, "--dir", folder_.path()});
    return RunRaw(args);
  }

  Result RunRaw(const std::vector<std::string>& args) { return Finish(Start(args)); }

  // Runs kelvanis-db --dir FOLDER args... with `input` on standard input.
  Result RunWithInput(const std::vector<std::string>& args, const std::string& input) {
    return Finish(Start(args, true, std::nullopt, input));
  }

  // Runs kelvanis-db --dir FOLDER args... on a terminal (standard input,
  // output and error a pty), as a user at a terminal does; once it asks a
  // question ("[y/N] "), types `typed` when given, as a user at the keyboard
  // does. Returns what the terminal showed, line ends as "\n".
  Result RunOnTerminal(std::vector<std::string> args,
                       const std::optional<std::string>& typed = std::nullopt) {
    args.insert(args.begin(), {KELVANIS_DB, "--dir", folder_.path()});
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    EXPECT_GE(pid, 0);
    if (pid == 0) {
      execv(argv[0], argv.data());
      _exit(127);
    }
    Result result;
    bool answered = false;
    for (;;) {
      pollfd ready{master, POLLIN, 0};
      if (poll(&ready, 1, 10000) <= 0) {
        ADD_FAILURE() << "the terminal stayed silent: " << result.out;
        break;
      }
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // EIO once the program has ended
      result.out.append(buffer, static_cast<size_t>(n));
      if (typed && !answered && result.out.find("[y/N] ") != std::string::npos) {
        answered = true;
        EXPECT_EQ(static_cast<ssize_t>(typed->size()), write(master, typed->data(), typed->size()));
      }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (size_t at; (at = result.out.find("\r\n")) != std::string::npos;) result.out.erase(at, 1);
    return result;
  }

  // A started kelvanis-db; Finish waits for it and reads what it wrote.
  struct Started {
    pid_t pid = -1;
    std::string out_path, err_path;
  };

  // Starts kelvanis-db with `args` (after --dir FOLDER when `with_dir`),
  // as the user `as_user` when given.
  // Standard input is `input`.
  Started Start(std::vector<std::string> args, bool with_dir = false,
                std::optional<uid_t> as_user = std::nullopt, const std::string& input = "") {
    if (with_dir) args.insert(args.begin(), {KELVANIS_DB, "--dir", folder_.path()});
    const std::string name = io_.path() + std::to_string(started_++);
    Started started{-1, name + ".out", name + ".err"};
    WriteFile(name + ".in", input);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    started.pid = fork();
    EXPECT_GE(started.pid, 0);
    if (started.pid == 0) {
      const int flags = O_WRONLY | O_CREAT | O_TRUNC;
      if (dup2(open((name + ".in").c_str(), O_RDONLY), 0) < 0 ||
          dup2(open(started.out_path.c_str(), flags, 0644), 1) < 0 ||
          dup2(open(started.err_path.c_str(), flags, 0644), 2) < 0 ||
          (as_user && (setgid(*as_user) != 0 || setuid(*as_user) != 0))) {
        _exit(126);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    return started;
  }

  Result Finish(const Started& started) {
    Result result;
    int status = 0;
    waitpid(started.pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(started.out_path);
    result.err = ReadFile(started.err_path);
    return result;
  }

  // An error: non-zero exit, one line on standard error holding `text`.
  void ExpectError(const Result& result, const std::string& text) {
    EXPECT_NE(0, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(text)) << result.err;
  }

  void Init() { ASSERT_EQ(0, Run({"init"}).status); }

  // The names in the page folder that are temporary page files.
  std::vector<std::string> TempPageFiles() {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder_.path() + "page")) {
      const std::string name = item.path().filename().string();
      if (name.starts_with(std::string(".home.html") + kTempMark)) names.push_back(name);
    }
    return names;
  }

  TestFolder folder_;
  TestFolder io_;
  int started_ = 0;
};

}  // namespace kelvanis
