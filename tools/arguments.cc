/*
 * Turns argv into an Arguments record in one pass, sorting each word into the command, a
 * positional argument, a flag, a single-valued option or a repeatable one by the name tables
 * below. Expect then checks that record against what one command accepts, so ParseArguments runs
 * first. Every error leaves through Fail as a ToolError.
 */
#include "tools/arguments.h"

#include <algorithm>

namespace kelvanis {

namespace {

// The options with a value and the flags, of every command.
const char* const kValueOptions[] = {"--dir",   "--key",      "--com",   "--format",
                                     "--limit", "--title",    "--desc",  "--keywords",
                                     "--route", "--encoding", "--output"};
const char* const kListOptions[] = {"--add-keyword", "--remove-keyword"};
const char* const kFlags[] = {"--json", "--excel", "--update", "--new-ids",
                              "--yes",  "--force", "--help",   "--version"};

bool IsOneOf(const std::string& name, const auto& names) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

const char kSeeHelp[] = " (kelvanis-db --help lists the commands)";

void Fail(const std::string& where, const std::string& cause) {
  throw ToolError{where.empty() ? cause : where + ": " + cause};
}

std::string Arguments::Value(const std::string& name) const {
  auto it = values.find(name);
  return it == values.end() ? std::string() : it->second;
}

Arguments ParseArguments(int argc, char** argv) {
  Arguments args;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Any word not starting with '-', a lone "-", an empty word, and every word after "--" is an
    // argument; the first is the command, so "--dir D list x" gives command "list" and positional
    // {"x"}.
    if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
      if (args.command.empty()) {
        args.command = arg;
      } else {
        args.positional.push_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "-h") arg = "--help";
    if (arg == "-o") arg = "--output";
    std::string value;
    const size_t equals = arg.find('=');
    // Only a "--" word is split at the first '=': "--key=a=b" gives "--key" and "a=b", while
    // "-o=f" stays whole and is refused as unknown.
    const bool inline_value = arg.compare(0, 2, "--") == 0 && equals != std::string::npos;
    if (inline_value) {
      value = arg.substr(equals + 1);
      arg.erase(equals);
    }
    // A flag written with "=value", such as "--json=1", matches no branch and is refused as
    // unknown; a flag given twice is simply kept once.
    if (IsOneOf(arg, kFlags) && !inline_value) {
      args.flags.insert(arg);
    } else if (IsOneOf(arg, kListOptions)) {
      if (!inline_value) {
        if (i + 1 >= argc) Fail("", "option " + arg + " needs a value" + kSeeHelp);
        // The next word is taken even if it starts with '-', so "--title -x" sets the title to
        // "-x".
        value = argv[++i];
      }
      args.lists[arg].push_back(value);
    } else if (IsOneOf(arg, kValueOptions)) {
      if (!inline_value) {
        if (i + 1 >= argc) Fail("", "option " + arg + " needs a value" + kSeeHelp);
        value = argv[++i];
      }
      if (args.values.count(arg) > 0) Fail("", "option " + arg + " given twice");
      args.values[arg] = value;
    } else {
      Fail("", "unknown option " + arg + kSeeHelp);
    }
  }
  // --dir leaves `values` for `dir`, with a trailing '/' added so file names can be appended;
  // Expect therefore never checks it against a command.
  if (args.values.count("--dir") > 0) {
    args.dir = args.values["--dir"];
    args.values.erase("--dir");
    if (args.dir.empty()) Fail("", std::string("--dir needs a folder") + kSeeHelp);
    if (args.dir.back() != '/') args.dir += '/';
  }
  return args;
}

void Expect(const Arguments& args, size_t min, size_t max,
            const std::vector<std::string>& allowed) {
  // A name in `allowed` is accepted whichever of the three kinds it was parsed as.
  for (const auto& [name, value] : args.values) {
    if (!IsOneOf(name, allowed)) Fail("", "option " + name + " does not apply to " + args.command);
  }
  for (const std::string& name : args.flags) {
    if (!IsOneOf(name, allowed)) Fail("", "option " + name + " does not apply to " + args.command);
  }
  for (const auto& [name, given] : args.lists) {
    if (!IsOneOf(name, allowed)) Fail("", "option " + name + " does not apply to " + args.command);
  }
  if (args.positional.size() < min || args.positional.size() > max) {
    Fail("", "wrong number of arguments for " + args.command + " (kelvanis-db " + args.command +
                 " --help)");
  }
}

}  // namespace kelvanis
