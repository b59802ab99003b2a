// kelvanis-db for people: fields given as typed, partial edits, several ids
// at once, one vocabulary, help, and readable output on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tools/tool_test.h"

namespace kelvanis {
namespace {

using testing::Hex;

// The stored hex of the four texts of entry `id`, joined with "|".
std::string StoredTexts(TestFolder& folder, int id) {
  // Takes the first row only, so the caller must pass an id that exists; Exec joins a row's
  // columns with "|", which is where the separators in the expected strings come from.
  return folder.Exec("select title, des, keywd, rout from mcnt where id=" + std::to_string(id))[0];
}

// Each case adds one entry to an empty collection, so the n-th case should get id n, which the
// loop tracks with its own counter and checks against add's output.
TEST_F(ToolTest, FieldsAreStoredAsTyped) {
  Init();
  // The expected stored text ends one byte short of the 1024-byte limit: the cut drops the whole
  // last character rather than part of it, and the note counts that one dropped character.
  const std::string long_title = std::string(1021, 'a') + "漢字";  // 1025 bytes
  const struct {
    std::vector<std::string> args;
    // Fed to the child as standard input; a field option given "-" reads its value from here, as
    // the case with "--desc -" does, dropping the trailing empty lines.
    std::string input;   // standard input
    // Compared as stored hex, so an empty field shows as nothing between two separators.
    std::string stored;  // title|des|keywd|rout, hex
    // Compared exactly, so an empty string means add wrote nothing at all to standard error.
    std::string note;    // on standard error
  } cases[] = {
      {{"--title", "A&B商店"}, "", Hex("A&B\x8f\xa4\x93\x58") + "|||", ""},
      {{"--title", "C++入門", "--desc", "100%の理解"},
       "",
       Hex("C++\x93\xfc\x96\xe5") + "|" + Hex("100%\x82\xcc\x97\x9d\x89\xf0") + "||",
       ""},
      {{"--keywords", "a=b&c", "--route", "x%2By"},
       "",
       "||" + Hex("a=b&c") + "|" + Hex("x%2By"),
       ""},
      // Line breaks as a browser posts them; an empty field stays empty.
      {{"--title", "t", "--desc", "one\ntwo\r\nthree\rfour", "--route", ""},
       "",
       Hex("t") + "|" + Hex("one\r\ntwo\r\nthree\r\nfour") + "||",
       ""},
      {{"--title", "t", "--desc", "-"},
       "first\nsecond\n\n",
       Hex("t") + "|" + Hex("first\r\nsecond") + "||",
       ""},
      {{"--title", long_title},
       "",
       Hex(std::string(1021, 'a') + "\x8a\xbf") + "|||",
       "kelvanis-db: title cut to 1024 bytes: 1 character dropped\n"},
  };
  // Counts the entries added so far, which is also the id each new one must get.
  int id = 0;
  for (const auto& c : cases) {
    // args[1] is the first option's value; substr keeps the trace readable for the long title.
    SCOPED_TRACE(c.args[1].substr(0, 20));
    std::vector<std::string> args = {"add"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Every case goes through RunWithInput, even those that read nothing from standard input.
    const Result added = RunWithInput(args, c.input);
    ASSERT_EQ(0, added.status) << added.err;
    // add prints only the new id and a newline on standard output.
    EXPECT_EQ(std::to_string(++id) + "\n", added.out);
    EXPECT_EQ(c.note, added.err);
    EXPECT_EQ(c.stored, StoredTexts(folder_, id));
  }

  // Standard input can feed only one field, so naming "-" for two is refused.
  ExpectError(RunWithInput({"add", "--title", "-", "--desc", "-"}, "x"),
              "only one field can be read from standard input");
  ExpectError(Run({"add", "--title", "\x82\xa0"}), "--title is not valid UTF-8");
  // A positional FORM and the field options cannot be mixed in one add.
  ExpectError(Run({"add", "title=x", "--title", "y"}), "either a FORM or the field options");
}

// The forms that scripts pass keep working; a form whose value an
// unescaped "&" or "%" would cut is refused with a hint.
TEST_F(ToolTest, FormArgumentsKeepWorkingAndRefuseCutValues) {
  Init();
  // Only the cases with an empty error store an entry; they become ids 1 and 2 in case order,
  // checked after the loop.
  const struct {
    std::string form;
    std::string error;  // "" when stored
  } cases[] = {
      {"title=A&B商店", "form part \"B商店\" has no \"=\""},
      {"title=x&desc=100%の理解", "\"%\" at byte 17 of the form starts no escape"},
      {"title=50%", "\"%\" at byte 9"},
      {"title=%E3%81%82&desc=&keywd=a+b&rout=", ""},
      // Fields that a form copied from a browser carries.
      {"cmd=new&bkey=x&title=t&", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    const Result added = Run({"add", c.form});
    if (c.error.empty()) {
      EXPECT_EQ(0, added.status) << added.err;
    } else {
      ExpectError(added, c.error);
      // Every refusal also names --title, the option that takes such a value without form
      // escaping.
      EXPECT_NE(std::string::npos, added.err.find("--title")) << added.err;
    }
  }
  // Only the two forms without an error stored rows, compared here as hex per column.
  EXPECT_EQ((std::vector<std::string>{"1|82a0||612062|", "2|74|||"}),
            folder_.Exec("select id, title, des, keywd, rout from mcnt order by id"));
  // edit and delete also take the id inside a form; this edit sets only the title.
  EXPECT_EQ(0, Run({"edit", "id=2&title=new"}).status);
  EXPECT_EQ("6e6577|||", StoredTexts(folder_, 2));
  EXPECT_EQ(0, Run({"delete", "id=2"}).status);
  // A value cut by an unescaped "&" is refused in edit's form as in add's.
  ExpectError(Run({"edit", "id=1&title=A&B"}), "form part \"B\" has no \"=\"");
}

// An edit by id changes the fields given and the date; the other fields
// keep their bytes, even bytes that no writer of today would store.
TEST_F(ToolTest, PartialEditKeepsTheOtherFieldsBytes) {
  Init();
  // Written straight into the table, not through add, with an old edate that the edit must
  // replace.
  folder_.Exec("insert into mcnt values (7, '82a0', '41FF', '616263', '2001/02/03 04:05:06', '')");
  const Result edited = Run({"edit", "7", "--keywords", "新しい", "--route", "r"});
  EXPECT_EQ(0, edited.status) << edited.err;
  // It prints the entry as show does.
  EXPECT_EQ(Run({"show", "7"}).out, edited.out);
  const auto row = folder_.Exec("select title, des, keywd, rout, edate from mcnt");
  ASSERT_EQ(1u, row.size());
  // The row must start with the untouched title and des, then the new keywords and route; the date
  // after them is only checked below not to be the old one.
  EXPECT_EQ(0u, row[0].find("82a0|41FF|" + Hex("\x90\x56\x82\xb5\x82\xa2") + "|72|")) << row[0];
  EXPECT_EQ(std::string::npos, row[0].find("2001/02/03")) << row[0];

  // An empty --desc clears that field only; the keywords and route set by the edit above stay.
  EXPECT_EQ(0, Run({"edit", "7", "--desc", ""}).status);
  EXPECT_EQ("82a0||" + Hex("\x90\x56\x82\xb5\x82\xa2") + "|72", StoredTexts(folder_, 7));

  ExpectError(Run({"edit", "7"}), "edit needs at least one of --title");
  ExpectError(Run({"edit", "8", "--title", "x"}), "no entry with id 8");
  ExpectError(Run({"edit", "x", "--title", "x"}), "\"x\" is not an entry id");
  // None of the three refused edits added or removed a row.
  EXPECT_EQ(1u, folder_.Exec("select * from mcnt").size());
}

TEST_F(ToolTest, DeleteSeveralIdsAllOrNone) {
  Init();
  for (const char* title : {"one", "A&B商店", "three"}) Run({"add", "--title", title});
  const auto before = folder_.Exec("select * from mcnt order by id");
  // A missing id anywhere in the list stops the whole delete, even when other ids exist.
  ExpectError(Run({"delete", "1", "9", "3"}), "no entry with id 9; nothing deleted");
  // Naming an id twice is refused too, reported as no entry with that id.
  ExpectError(Run({"delete", "1", "1"}), "no entry with id 1; nothing deleted");
  ExpectError(Run({"delete", "1", "x"}), "\"x\" is not an entry id");
  EXPECT_EQ(before, folder_.Exec("select * from mcnt order by id"));

  const Result deleted = Run({"delete", "3", "2"});
  EXPECT_EQ(0, deleted.status) << deleted.err;
  // Deleted entries are printed as id, tab and title, in the order the ids were given rather than
  // by id.
  EXPECT_EQ("3\tthree\n2\tA&B商店\n", deleted.out);
  EXPECT_EQ((std::vector<std::string>{"1"}), folder_.Exec("select id from mcnt"));
}

// JSON is named by the table's columns in every command; readable text on
// a terminal, JSON with --json or into a pipe.
TEST_F(ToolTest, OneVocabularyReadableOnATerminal) {
  Init();
  Run({"add", "--title", "東京駅", "--desc", "first line\nsecond", "--keywords", "駅 東京"});
  Run({"add", "--title", "二つ目"});
  // A fixed date makes the expected JSON and summaries exact; entry 2 keeps the date add gave it,
  // read back on the next lines.
  folder_.Exec("update mcnt set edate='2020/01/02 03:04:05' where id=1");
  const std::string date = "2020/01/02 03:04:05";
  const std::string date2 = folder_.Exec("select edate from mcnt where id=2")[0];
  // The description's newline is stored as CR LF, so JSON shows it as an escaped \r\n.
  const std::string json1 =
      "{\"id\":1,\"title\":\"東京駅\",\"des\":\"first line\\r\\nsecond\","
      "\"keywd\":\"駅 東京\",\"edate\":\"" +
      date + "\",\"rout\":\"\"}\n";

  // Into a pipe JSON is the default; on a terminal --json asks for it.
  EXPECT_EQ(json1, Run({"show", "1"}).out);
  EXPECT_EQ(json1, RunOnTerminal({"show", "1", "--json"}).out);
  EXPECT_EQ(json1, Run({"list", "--key", "東京"}).out);
  // search appends a "matched" array naming the columns that matched; size() - 2 drops json1's
  // closing brace and newline so the array can follow.
  EXPECT_EQ(
      0u, Run({"search", "toukyou"})
              .out.find(json1.substr(0, json1.size() - 2) + ",\"matched\":[\"title\",\"keywd\"]"));
  // list goes by id downward, so with --limit 1 only entry 2 is printed, on one line.
  const std::string first = Run({"list", "--limit", "1"}).out;
  EXPECT_EQ(0u, first.find("{\"id\":2,"));
  EXPECT_EQ(1, std::count(first.begin(), first.end(), '\n'));

  // The terminal summary shows id and title, then the date and bracketed keywords, then only the
  // description's first line with an ellipsis.
  const std::string summary1 = "1  東京駅\n    " + date + "  [駅 東京]\n    first line…\n";
  EXPECT_EQ(summary1, RunOnTerminal({"list", "--key", "東京"}).out);
  EXPECT_EQ(summary1, RunOnTerminal({"search", "toukyou"}).out);
  const Result listed = RunOnTerminal({"list"});
  EXPECT_EQ(0, listed.status);
  EXPECT_EQ("2  二つ目\n    " + date2 + "\n" + summary1, listed.out);
  EXPECT_EQ("2  二つ目\n    " + date2 + "\n", RunOnTerminal({"list", "--limit", "1"}).out);
  // show on a terminal prints one labelled line per field and the description indented line by
  // line.
  EXPECT_EQ("id:          1\ntitle:       東京駅\ndate:        " + date +
                "\nkeywords:    駅 東京\nroute:       \ndescription:\n  first line\n  second\n",
            RunOnTerminal({"show", "1"}).out);
  ExpectError(Run({"show", "5"}), "no entry with id 5");

  // Readers take "desc", as forms and older output name it, for "des".
  const std::string line =
      "{\"id\":9,\"title\":\"t\",\"desc\":\"d\",\"keywd\":\"\",\"edate\":\"\",\"rout\":\"\"}\n";
  WriteFile(io_.path() + "desc.jsonl", line);
  EXPECT_EQ(0, Run({"import", io_.path() + "desc.jsonl"}).status);
  EXPECT_EQ((std::vector<std::string>{"74|64"}),
            folder_.Exec("select title, des from mcnt where id=9"));
  // Adding des before the closing brace gives a line with both names, which the reader refuses.
  WriteFile(io_.path() + "both.jsonl", line.substr(0, line.size() - 2) + ",\"des\":\"e\"}\n");
  ExpectError(Run({"import", io_.path() + "both.jsonl"}),
              "both.jsonl:1: both \"des\" and \"desc\"");
}

TEST_F(ToolTest, HelpForEachCommandAndTheVersion) {
  const Result version = RunRaw({KELVANIS_DB, "--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_EQ(0u, version.out.find("kelvanis-db "));
  const std::string help = RunRaw({KELVANIS_DB, "--help"}).out;
  const std::string manual = ReadFile(KELVANIS_DB_MANUAL);
  // Each command must be in the top-level help, have its own help with a usage line and an
  // example, give the same text through help COMMAND, and appear in the manual page.
  for (const char* command :
       {"init", "add", "edit", "delete", "show", "list", "search", "render", "export", "import"}) {
    SCOPED_TRACE(command);
    EXPECT_NE(std::string::npos, help.find(std::string("  kelvanis-db ") + command));
    const Result own = RunRaw({KELVANIS_DB, command, "--help"});
    EXPECT_EQ(0, own.status);
    EXPECT_EQ(0u, own.out.find(std::string("usage: kelvanis-db [--dir DIR] ") + command));
    EXPECT_NE(std::string::npos, own.out.find("\nexample:\n  kelvanis-db ")) << own.out;
    EXPECT_EQ(own.out, RunRaw({KELVANIS_DB, "help", command}).out);
    // The manual page names the command and shows it in an example.
    EXPECT_NE(std::string::npos, manual.find(std::string(".B ") + command + "\n")) << command;
    EXPECT_NE(std::string::npos, manual.find(std::string("\nkelvanis-db ") + command)) << command;
  }
  // Each option is in its command's help and in the manual page (where
  // "-" is written "\-").
  const std::vector<std::pair<std::string, std::vector<std::string>>> options = {
      {"edit", {"--add-keyword", "--remove-keyword", "--json"}},
      {"delete", {"--yes", "--json"}},
      {"import", {"--update", "--new-ids", "--encoding", "--format"}},
      {"export", {"--format", "jsonl|csv|html", "--excel"}},
  };
  for (const auto& [command, names] : options) {
    const std::string own = RunRaw({KELVANIS_DB, command, "--help"}).out;
    for (const std::string& name : names) {
      EXPECT_NE(std::string::npos, own.find(name)) << command << " " << name;
      std::string escaped;
      for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      // The format values appear in the manual as a .BR line with spaced bars, so that whole line
      // is searched for instead of the escaped name.
      if (name.find('|') != std::string::npos) escaped = ".BR jsonl | csv | html ]";
      EXPECT_NE(std::string::npos, manual.find(escaped)) << command << " " << escaped;
    }
  }
}

}  // namespace
}  // namespace kelvanis

namespace kelvanis {
namespace {

// The words bash offers for the command line `line` (the last word being
// completed), with the package's completion loaded alone and, where it is
// installed, after bash-completion.
std::string Completions(const std::string& line, bool with_bash_completion) {
  // Sets what bash sets before calling a completion function: the whole line as COMP_LINE with the
  // cursor at its end, its words in COMP_WORDS, plus an empty word when the line ends in a space
  // so a new word is completed; then it prints COMPREPLY with a space after each word.
  const std::string script =
      std::string(with_bash_completion ? "source /usr/share/bash-completion/bash_completion; "
                                       : "") +
      "source " KELVANIS_DB_COMPLETION
      "; COMP_LINE=\"$1\"; COMP_POINT=${#1}; "
      "read -ra COMP_WORDS <<< \"$1\"; [[ $1 == *' ' ]] && COMP_WORDS+=(''); "
      "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _kelvanis_db; printf '%s ' \"${COMPREPLY[@]}\"";
  // The child writes into this file, which is read back and removed once the child has ended.
  const std::string out_path = std::filesystem::temp_directory_path() / "kelvanis-completion";
  const pid_t pid = fork();
  // In the child, standard output is pointed at that file before bash starts, so printf writes
  // there.
  if (pid == 0) {
    const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    // The "bash" after the script becomes $0, so the line being completed arrives as $1.
    execl("/bin/bash", "bash", "-c", script.c_str(), "bash", line.c_str(), nullptr);
    // Reached only if execl fails; 127 is the code a shell uses for a command it cannot run.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::string out = testing::ReadFile(out_path);
  std::filesystem::remove(out_path);
  return out;
}

TEST(CompletionTest, CommandsOptionsValuesAndFiles) {
  testing::TestFolder folder;
  // An empty backup.csv gives file completion one known match for a path ending in "b".
  testing::WriteFile(folder.path() + "backup.csv", "");
  const struct {
    std::string line;
    std::string offered;
  } cases[] = {
      {"kelvanis-db ",
       "init add edit delete show list search render export import backup backups restore salvage "
       "help "},
      {"kelvanis-db restore --", "--force --help "},
      {"kelvanis-db im", "import "},
      {"kelvanis-db --dir /tmp li", "list "},
      {"kelvanis-db -", "--dir --help --version "},
      {"kelvanis-db add --", "--title --desc --keywords --route --help "},
      {"kelvanis-db add --title x --k", "--keywords "},
      {"kelvanis-db import --format ", "jsonl csv html "},
      {"kelvanis-db export --format ", "jsonl csv html "},
      {"kelvanis-db edit 3 --",
       "--title --desc --keywords --add-keyword --remove-keyword --route "
       "--json --help "},
      {"kelvanis-db edit 3 --add-keyword x --r", "--remove-keyword --route "},
      {"kelvanis-db delete 3 -", "--yes --json --help "},
      {"kelvanis-db import --", "--format --encoding --update --new-ids --help "},
      {"kelvanis-db import --encoding c", "cp932 "},
      {"kelvanis-db import " + folder.path() + "b", folder.path() + "backup.csv "},
      {"kelvanis-db export -o " + folder.path() + "b", folder.path() + "backup.csv "},
      {"kelvanis-db help e", "edit export "},
      {"kelvanis-db restore " + folder.path() + "b", folder.path() + "backup.csv "},
  };
  // Each case runs first with only the package's script loaded, then after bash-completion where
  // that file exists, and must offer the same words both times.
  for (bool with_bash_completion : {false, true}) {
    if (with_bash_completion &&
        !std::filesystem::exists("/usr/share/bash-completion/bash_completion")) {
      continue;
    }
    for (const auto& c : cases) {
      EXPECT_EQ(c.offered, Completions(c.line, with_bash_completion))
          << c.line << (with_bash_completion ? " (with bash-completion)" : "");
    }
  }
}

}  // namespace
}  // namespace kelvanis
