// The readers of kelvanis-db's import files, on their own: what each accepts
// and the cause each gives for what it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/bookmarks.h"
#include "tools/csv.h"
#include "tools/entry_check.h"
#include "tools/json.h"

namespace kelvanis {
namespace {

// A parsed object in one line of text: name=s:text or name=n:text per
// member, in name order.
std::string Members(const std::map<std::string, JsonValue>& members) {
  // Members builds the comparison string: std::map visits members in name order, so expected
  // strings list them sorted whatever their order in the line, e.g. {"n":..,"m":..,"k":..} prints
  // k, then m, then n.
  std::string out;
  for (const auto& [name, value] : members) {
    // No space goes before the first member, so an empty object gives "" and two members give
    // "a=s:x b=n:12".
    out += (out.empty() ? "" : " ") + name + "=" + (value.is_string ? "s:" : "n:") + value.text;
  }
  return out;
}

TEST(JsonReaderTest, AcceptedObjects) {
  const struct {
    std::string line;
    std::string members;
  } cases[] = {
      {"{}", ""},
      {" \t{ \"a\" : \"x\" , \"b\":12 }\r\n", "a=s:x b=n:12"},
      {R"({"n":-0.5e+3,"m":7E2,"k":0})", "k=n:0 m=n:7E2 n=n:-0.5e+3"},
      {R"({"s":"q\"b\\s\/n\nr\rt\tb\bf\f"})", "s=s:q\"b\\s/n\nr\rt\tb\bf\f"},
      {R"({"u":"\u3042\u00e9\u0041"})",
       "u=s:\xE3\x81\x82\xC3\xA9"
       "A"},
      {R"({"p":"\ud83d\ude00"})", "p=s:\xF0\x9F\x98\x80"},
      // Bytes other than quotes, backslashes and controls are taken as they
      // are; the caller checks UTF-8.
      {"{\"r\":\"\xE3\x81\x82\xFF\"}", "r=s:\xE3\x81\x82\xFF"},
  };
  // ASSERT stops the test at the first refused line, and the reader's error is streamed so the
  // failure shows its cause.
  for (const auto& c : cases) {
    std::map<std::string, JsonValue> members;
    std::string error;
    ASSERT_TRUE(ParseFlatObject(c.line, &members, &error)) << c.line << ": " << error;
    EXPECT_EQ(c.members, Members(members)) << c.line;
  }
}

// Errors must match exactly; faults inside a value carry the member's name, and the last case
// shows it is the failing member, not the first; a high surrogate followed by anything but a low
// one counts as lone.
TEST(JsonReaderTest, RefusedObjectsNameTheCause) {
  const struct {
    std::string line;
    std::string error;
  } cases[] = {
      {"", "expected '{'"},
      {"[1]", "expected '{'"},
      {"{\"a\" 1}", "expected ':' after \"a\""},
      {"{\"a\":1 \"b\":2}", "expected ',' or '}'"},
      {"{\"a\":1,}", "expected '\"'"},
      {"{\"a\":1,\"a\":2}", "member \"a\" twice"},
      {"{\"a\":1} x", "text after the object"},
      {"{\"a\":true}", "member \"a\": expected a string or a number"},
      {"{\"a\":1.}", "member \"a\": malformed number"},
      {"{\"a\":1e}", "member \"a\": malformed number"},
      {"{\"a\":\"x", "member \"a\": unterminated string"},
      {"{\"a\":\"x\\", "member \"a\": unterminated string"},
      {"{\"a\":\"x\ty\"}", "member \"a\": control character in a string"},
      {"{\"a\":\"\\x\"}", "member \"a\": bad escape in a string"},
      {"{\"a\":\"\\u12\"}", "member \"a\": bad \\u escape"},
      {"{\"a\":\"\\u12", "member \"a\": short \\u escape"},
      {"{\"a\":\"\\ude00\"}", "member \"a\": lone surrogate in a string"},
      {"{\"a\":\"\\ud83dx\"}", "member \"a\": lone surrogate in a string"},
      {"{\"a\":\"\\ud83d\\u0041\"}", "member \"a\": lone surrogate in a string"},
      {"{\"b\":1,\"title\":null}", "member \"title\": expected a string or a number"},
  };
  for (const auto& c : cases) {
    std::map<std::string, JsonValue> members;
    std::string error;
    // On refusal only the error text is checked, not what was put into members.
    EXPECT_FALSE(ParseFlatObject(c.line, &members, &error)) << c.line;
    EXPECT_EQ(c.error, error) << c.line;
  }
}

// Records as "line:field|field;line:field|..."
std::string Records(const std::vector<CsvRow>& rows) {
  // Each record shows the line on which it starts, then its fields joined by "|", so ",," gives
  // "1:||" (three empty fields).
  std::string out;
  for (const CsvRow& row : rows) {
    if (!out.empty()) out += ";";
    out += std::to_string(row.line) + ":";
    for (size_t i = 0; i < row.fields.size(); ++i) out += (i > 0 ? "|" : "") + row.fields[i];
  }
  return out;
}

TEST(CsvReaderTest, AcceptedRecords) {
  const struct {
    std::string text;
    std::string records;
  } cases[] = {
      {"", ""},
      {"a,b\r\nc,d\r\n", "1:a|b;2:c|d"},
      {"a,b\nc,d", "1:a|b;2:c|d"},  // LF ends, no end after the last record
      {",,\r\n", "1:||"},
      {"\"a,b\",\"say \"\"hi\"\"\",\"\"\r\n", "1:a,b|say \"hi\"|"},
      // A quoted line break stays in its field and counts as a line.
      {"\"x\r\ny\",z\r\nnext\r\n", "1:x\r\ny|z;3:next"},
      // One empty line ends the text; one before it is an empty record.
      {"a\r\n\r\n", "1:a"},
      {"a\n\n", "1:a"},
      {"a\r\n\r\n\r\n", "1:a;2:"},
  };
  for (const auto& c : cases) {
    std::vector<CsvRow> rows;
    std::string error;
    // line is checked only in the refusal test; here success is what matters.
    int line = 0;
    ASSERT_TRUE(ParseCsv(c.text, &rows, &error, &line)) << c.text << ": " << error;
    EXPECT_EQ(c.records, Records(rows)) << c.text;
  }
}

TEST(CsvReaderTest, RefusedTextNamesTheCauseAndItsLine) {
  const struct {
    std::string text;
    std::string error;
    int line;
  } cases[] = {
      {"a\r\n\"open\r\nstill\r\n", "unterminated quoted field", 2},
      {"\"a\"b\r\n", "text after a quoted field", 1},
      {"a\r\n\"x\ny\"z\r\n", "text after a quoted field", 3},
      {"a\rb\r\n", "CR without LF", 1},
      {"a\r\nb\r", "CR without LF", 2},
      {"a\r\nb\"c\r\n", "quote inside an unquoted field", 2},
  };
  for (const auto& c : cases) {
    std::vector<CsvRow> rows;
    std::string error;
    int line = 0;
    EXPECT_FALSE(ParseCsv(c.text, &rows, &error, &line)) << c.text;
    EXPECT_EQ(c.error, error) << c.text;
    EXPECT_EQ(c.line, line) << c.text;
  }
}

// CsvRecord quotes fields holding a comma, quote, CR or LF, doubles inner quotes, leaves plain and
// empty fields bare, and ends each record with CRLF.
TEST(CsvReaderTest, WrittenRecordsReadBack) {
  const std::vector<std::vector<std::string>> records = {
      {"1", "plain", "with,comma", "with \"quote\"", "line\r\nbreak", ""},
      {"2", "\n", "\r", "\"", ",", "あ"},
  };
  std::string text;
  for (const auto& fields : records) text += CsvRecord(fields);
  EXPECT_EQ("1,plain,\"with,comma\",\"with \"\"quote\"\"\",\"line\r\nbreak\",\r\n",
            CsvRecord(records[0]));
  std::vector<CsvRow> rows;
  std::string error;
  int line = 0;
  ASSERT_TRUE(ParseCsv(text, &rows, &error, &line)) << error;
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(records[0], rows[0].fields);
  EXPECT_EQ(records[1], rows[1].fields);
  EXPECT_EQ(3, rows[1].line);
}

// The cases show any run of non-digits such as "/", "-", "T", "." or 年月日時分秒 separating a
// four-digit year and one- or two-digit fields; missing seconds become 00, surrounding spaces are
// dropped, and the calendar is checked (2023/02/29 is refused).
TEST(ImportCheckTest, DatesWithAnySeparatorsTakeTheStoredForm) {
  const struct {
    std::string text;
    std::string date;  // "-" for refused
  } cases[] = {
      {"2024/01/07 14:05:09", "2024/01/07 14:05:09"},
      {"2024/1/7 14:05", "2024/01/07 14:05:00"},
      {" 2024-01-07T14:05:09 ", "2024/01/07 14:05:09"},
      {"2024.1.7 4:5:6", "2024/01/07 04:05:06"},
      {"2024年1月7日 14時05分09秒", "2024/01/07 14:05:09"},
      {"2024/02/29 00:00", "2024/02/29 00:00:00"},
      {"", ""},
      {"2023/02/29 00:00", "-"},
      {"2024/13/01 00:00", "-"},
      {"2024/01/01 24:00", "-"},
      {"2024/01/01", "-"},
      {"24/01/01 00:00", "-"},
      {"2024/01/01 00:00:00:00", "-"},
      {"2024/001/01 00:00", "-"},
      {"2024/01/01;;x", "-"},
      {"2024/01/01 00:00;;", "-"},
      {"2024/01/01\n00:00", "-"},
      {"yesterday", "-"},
      {"2024/01/01 00:00 ", "2024/01/01 00:00:00"},
      {"2024/01/01 00:00:", "-"},
  };
  for (const auto& c : cases) {
    // date starts as "unchanged" so an accepted text must have written it; the empty case shows
    // empty text is accepted and writes "".
    std::string date = "unchanged";
    const bool read = NormalizeDate(c.text, &date);
    EXPECT_EQ(c.date != "-", read) << c.text;
    if (read) {
      EXPECT_EQ(c.date, date) << c.text;
    }
  }
}

// id is long long, so 99999999999 fits the type yet is refused by range, as is 2147483647; signs,
// decimals, spaces and empty text are refused.
TEST(ImportCheckTest, IdsFromOneToOneBelowTheLargest32BitNumber) {
  long long id = 0;
  EXPECT_TRUE(ParseImportedId("1", &id));
  EXPECT_TRUE(ParseImportedId("2147483646", &id));
  EXPECT_EQ(2147483646, id);
  for (const char* bad : {"0", "-5", "2147483647", "99999999999", "", "+1", "1.0", " 1"}) {
    EXPECT_FALSE(ParseImportedId(bad, &id)) << bad;
  }
}

// What a spreadsheet would run gets an apostrophe; every value comes back.
TEST(CsvCellTest, GuardedCellsComeBackExactly) {
  // The cases show a run of apostrophes before =, +, -, @, tab or CR gains one more apostrophe in
  // both modes, so UnguardCell can strip exactly one without knowing the mode; "'plain" and "'"
  // are left alone.
  const struct {
    std::string value;
    std::string excel;  // GuardCell(value, true)
    std::string plain;  // GuardCell(value, false)
  } cases[] = {
      {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")", "=HYPERLINK(\"x\")"},
      {"+81", "'+81", "+81"},
      {"-5", "'-5", "-5"},
      {"@sum", "'@sum", "@sum"},
      {"\tx", "'\tx", "\tx"},
      {"\rx", "'\rx", "\rx"},
      {"'=x", "''=x", "''=x"},
      {"''-x", "'''-x", "'''-x"},
      {"'plain", "'plain", "'plain"},
      {"a=b", "a=b", "a=b"},
      {"", "", ""},
      {"'", "'", "'"},
  };
  // Every value must come back from both guarded forms.
  for (const auto& c : cases) {
    EXPECT_EQ(c.excel, GuardCell(c.value, true)) << c.value;
    EXPECT_EQ(c.plain, GuardCell(c.value, false)) << c.value;
    EXPECT_EQ(c.value, UnguardCell(c.excel)) << c.value;
    EXPECT_EQ(c.value, UnguardCell(c.plain)) << c.value;
  }
}

// Named, decimal and hex (x or X) references decode to UTF-8, and 0, a surrogate or anything past
// 10FFFF gives U+FFFD; "&#0000065;" is ten characters from & to ; and decodes, while the
// eleven-character "&#00000065;" and "&abcdefghi;" stay as they are, as do unknown names and a
// reference with no semicolon.
TEST(BookmarkReaderTest, EntitiesAreDecoded) {
  const struct {
    std::string text;
    std::string decoded;
  } cases[] = {
      {"A &amp; B &lt;x&gt; &quot;q&quot; &apos;s&#39;", "A & B <x> \"q\" 's'"},
      {"&#x1F35C;&#12354;&#X41;", "🍜あA"},
      {"&nbsp;", "\xC2\xA0"},
      {"&unknown; & &#xZZ; &#;", "&unknown; & &#xZZ; &#;"},
      {"&#0; &#xD800; &#x110000;", "\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"},
      {"&amp;amp;", "&amp;"},
      // A reference ends within ten characters of its "&".
      {"&&&&amp;&", "&&&&&"},
      {"&#0000065; &#00000065; &abcdefghi;", "A &#00000065; &abcdefghi;"},
      {"&amp", "&amp"},
  };
  // Decoding runs once, so "&amp;amp;" yields "&amp;" and not "&".
  for (const auto& c : cases) EXPECT_EQ(c.decoded, DecodeEntities(c.text)) << c.text;
}

}  // namespace
}  // namespace kelvanis
