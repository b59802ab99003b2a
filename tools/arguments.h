// The command line of kelvanis-db: global options, one command, its options
// and its other arguments.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kelvanis {

// Thrown for every failure of the tool; main prints it as one line.
struct ToolError {
  std::string message;
};

[[noreturn]] void Fail(const std::string& where, const std::string& cause);

// " (kelvanis-db --help lists the commands)"
extern const char kSeeHelp[];

struct Arguments {
  std::string dir;      // --dir, ending in "/"; "" when not given
  std::string command;  // "" when none was given
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;              // options with a value, by name
  std::map<std::string, std::vector<std::string>> lists;  // repeatable ones, in order
  std::set<std::string> flags;                            // options without one

  bool Has(const std::string& name) const {
    return flags.count(name) > 0 || values.count(name) > 0 || lists.count(name) > 0;
  }
  // The value of `name`, "" when not given.
  std::string Value(const std::string& name) const;
};

// Splits argv. Options may come before or after the command, as "--name
// VALUE" or "--name=VALUE" ("-o FILE" for the output file); "--" ends the
// options. An unknown option, or one without its value, is an error, and so
// is an option given twice, but for --add-keyword and --remove-keyword,
// which gather their values in `lists`.
Arguments ParseArguments(int argc, char** argv);

// Fails unless every option given is in `allowed` and the number of other
// arguments is from `min` to `max`.
void Expect(const Arguments& args, size_t min, size_t max, const std::vector<std::string>& allowed);

}  // namespace kelvanis
