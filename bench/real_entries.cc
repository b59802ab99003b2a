/*
 * Turns the Japanese manual pages into benchmark entries that come out the same on every run.
 * ManualPages walks the manual folder once and hands each page to ReadPage, which uses ReadGzip
 * and RoffText to strip the roff markup. AddParagraph then splits each paragraph into sentences
 * tagged with their page, and the resulting Corpus lives for the whole process. EntryMaker draws
 * from that corpus with its own fixed-seed generator: it builds a description from consecutive
 * sentences of one page, then a title, keywords and route from that description and page. It keeps
 * sets of what it has made and falls back to serial numbers to avoid repeats. MakeRealDatabase
 * feeds these entries to FillEntryTable, and StoredTextBytes measures the text a finished database
 * holds.
 */
#include "bench/real_entries.h"

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bench/bench_support.h"
#include "codec/hex.h"
#include "codec/sjis.h"
#include "store/store.h"

namespace kelvanis {
namespace {

namespace fs = std::filesystem;

constexpr char kManualPages[] = "/usr/share/man/ja";

// Hiragana and katakana blocks together, so the prolonged-sound mark and the middle dot count as
// kana too.
bool IsKana(char16_t c) { return c >= 0x3041 && c <= 0x30ff; }
bool IsKatakana(char16_t c) { return c >= 0x30a1 && c <= 0x30fe; }
bool IsKanji(char16_t c) { return c >= 0x4e00 && c <= 0x9fff; }
bool IsJapanese(char16_t c) { return IsKana(c) || IsKanji(c); }

bool HasJapanese(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), IsJapanese);
}

// The text of one line of roff source: font changes, special characters and
// escapes removed.
std::string RoffText(std::string_view line) {
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    // A lone backslash at the end of the line is kept as text, and tabs become spaces.
    if (line[i] != '\\' || i + 1 == line.size()) {
      text += line[i] == '\t' ? ' ' : line[i];
      continue;
    }
    const char next = line[++i];
    if (next == 'f' || next == 's' || next == '*') {  // \fB \f(CW \f[..] \s-1 \*(lq
      if (i + 1 < line.size() && line[i + 1] == '[') {
        // \f[..] and the like: jump to the closing bracket, or to the last character when there is
        // none, so the loop's ++i ends the scan.
        i = std::min(line.find(']', i), line.size() - 1);
      } else if (i + 1 < line.size() && line[i + 1] == '(') {
        // \f(CW: i moves from f to the second letter of the two-letter name, and the loop's ++i
        // steps past it.
        i += 3;
      } else {
        // \fB skips one character; \s-1 skips the sign and one digit.
        i += next == 's' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == '+') ? 2
                                                                                              : 1;
      }
    } else if (next == '(') {  // \(em and the like
      // Only the em and en dashes become text; any other \(xx special character is dropped.
      if (line.substr(i + 1, 2) == "em" || line.substr(i + 1, 2) == "en") text += '-';
      i += 2;
    } else if (next == '-' || next == 'e' || next == ' ' || next == '.') {
      text += next == 'e' ? '\\' : next;
    }
    // Every other escape (\& \| \^ \/ \, \c ...) stands for nothing.
  }
  // Trims leading and trailing spaces; a line of only escapes and spaces gives "".
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One sentence of a manual page, and whether it begins a paragraph.
struct Sentence {
  std::u16string text;
  int page = 0;
  bool starts_paragraph = false;
};

struct Page {
  std::string name;                   // the file's name before its section: "ls"
  std::string section;                // "1"
  std::vector<std::string> headings;  // its section headings in Japanese
};

struct Corpus {
  std::vector<Page> pages;
  std::vector<Sentence> sentences;
};

std::string ReadGzip(const fs::path& path) {
  std::string text;
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char buffer[65536];
  int got;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) text.append(buffer, got);
  gzclose(file);
  return text;
}

// Splits the paragraph `text` of page `page` into sentences after each 。.
void AddParagraph(const std::string& text, int page, Corpus& corpus) {
  const std::u16string units = Utf8ToUtf16(text);
  // Paragraphs shorter than 8 UTF-16 units or without kana or kanji (option lists, code samples)
  // are dropped.
  if (units.size() < 8 || !HasJapanese(units)) return;
  bool first = true;
  size_t from = 0;
  while (from < units.size()) {
    size_t end = units.find(u'。', from);
    // The 。 stays with its sentence; text after the last 。 becomes a final sentence of its own.
    end = end == std::u16string::npos ? units.size() : end + 1;
    std::u16string sentence = units.substr(from, end - from);
    while (!sentence.empty() && sentence.front() == u' ') sentence.erase(0, 1);
    if (!sentence.empty()) corpus.sentences.push_back({sentence, page, first});
    first = false;
    from = end;
  }
}

// Reads one manual page into the corpus: its paragraphs of Japanese text,
// its name and its headings.
void ReadPage(const fs::path& path, Corpus& corpus) {
  const std::string source = ReadGzip(path);
  if (source.empty()) return;
  Page page;
  std::string file = path.filename().string();
  // "ls.1.gz" becomes "ls.1"; the last dot then splits it into name "ls" and section "1".
  file = file.substr(0, file.size() - 3);  // ".gz"
  const size_t dot = file.rfind('.');
  page.name = file.substr(0, dot);
  page.section = dot == std::string::npos ? "" : file.substr(dot + 1);
  // The page is pushed only at the end, so this is the index it will have, and the sentences added
  // meanwhile point at it.
  const int index = static_cast<int>(corpus.pages.size());
  std::string paragraph;
  auto end_paragraph = [&] {
    AddParagraph(paragraph, index, corpus);
    paragraph.clear();
  };
  auto append = [&](const std::string& text) {
    if (text.empty()) return;
    // Source lines are joined with a space only between two ASCII ends; Japanese text wrapped over
    // lines is joined directly.
    const bool ascii_join = !paragraph.empty() &&
                            static_cast<unsigned char>(paragraph.back()) < 0x80 &&
                            static_cast<unsigned char>(text.front()) < 0x80;
    if (ascii_join) paragraph += ' ';
    paragraph += text;
  };
  size_t at = 0;
  while (at < source.size()) {
    size_t end = source.find('\n', at);
    if (end == std::string::npos) end = source.size();
    const std::string_view line(source.data() + at, end - at);
    at = end + 1;
    if (line.empty()) {
      end_paragraph();
      continue;
    }
    if (line[0] != '.' && line[0] != '\'') {
      append(RoffText(line));
      continue;
    }
    const size_t space = line.find_first_of(" \t");
    const std::string_view macro =
        line.substr(1, space == std::string_view::npos ? line.npos : space - 1);
    // The arguments of the request with escapes and quotes removed: `.SH "名前"` gives 名前.
    std::string rest = space == std::string_view::npos ? "" : RoffText(line.substr(space + 1));
    rest.erase(std::remove(rest.begin(), rest.end(), '"'), rest.end());
    // A heading ends the paragraph and is kept only if it has Japanese and fits in 30 UTF-8 bytes.
    if (macro == "SH" || macro == "SS" || macro == "Sh" || macro == "Ss") {
      end_paragraph();
      if (HasJapanese(Utf8ToUtf16(rest)) && rest.size() <= 30) page.headings.push_back(rest);
    } else if (macro == "B" || macro == "I" || macro == "BR" || macro == "IR" || macro == "RB" ||
               macro == "RI" || macro == "BI" || macro == "IB" || macro == "Nm" || macro == "Ar") {
      append(rest);
    } else if (macro != "\\\"" && macro != "ft" && macro != "ne" && macro != "in" &&
               macro != "ti" && macro != "ds" && macro != "de") {
      end_paragraph();  // .PP .TP .IP .br .sp .nf .RS and the others
    }
  }
  end_paragraph();
  // Title and Keywords take a heading with random_() % headings.size(), which needs at least one
  // heading.
  if (page.headings.empty()) page.headings.push_back("説明");
  corpus.pages.push_back(std::move(page));
}

const Corpus& ManualPages() {
  // Built on the first call only; a missing or unreadable folder stops the walk and leaves the
  // corpus empty.
  static const Corpus corpus = [] {
    Corpus pages;
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(kManualPages, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file() && it->path().extension() == ".gz") files.push_back(it->path());
    }
    // Sorted so that pages and sentences get the same indices whatever order the directory lists
    // them in.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) ReadPage(file, pages);
    return pages;
  }();
  return corpus;
}

std::string Utf8(std::u16string_view text) { return Utf16ToUtf8(text); }

// `text` cut to at most `units` UTF-16 units, not inside a pair.
std::u16string Cut(std::u16string text, size_t units) {
  if (text.size() <= units) return text;
  // A high surrogate as the last kept unit is dropped too: with units 3 and text[2] high, 2 units
  // are kept.
  if (units > 0 && text[units - 1] >= 0xd800 && text[units - 1] < 0xdc00) --units;
  return text.substr(0, units);
}

// Makes entry after entry, each distinct from every one made before.
class EntryMaker {
 public:
  // The fixed seed makes the sequence of entries depend only on the corpus and the number of Next
  // calls so far.
  explicit EntryMaker(const Corpus& corpus) : corpus_(corpus), random_(20261213) {}

  EntryTexts Next() {
    // Description must run first: it sets last_start_, whose page the other fields use.
    const std::u16string des = Description();
    const int page = corpus_.sentences[last_start_].page;
    // A braced initializer evaluates left to right, so the random draws of Title, Keywords, the
    // date and the route always happen in this order.
    return EntryTexts{Stored(Title(des, page)), Stored(Utf8(des)), Stored(Keywords(des, page)),
                      DateText(1700000000 + static_cast<std::time_t>(random_() % 94608000)),
                      random_() % 2 == 0 ? "" : Stored(Route(page))};
  }

 private:
  // The hex text the program stores for `utf8`: Shift_JIS, cut at the
  // limit at a character's end.
  static std::string Stored(const std::string& utf8) {
    const std::string sjis = Utf8ToSjis(utf8);
    // SjisPrefixLength keeps the cut off a two-byte character's middle before the bytes become
    // hex.
    return HexEncode(sjis.substr(0, SjisPrefixLength(sjis, kMaxStoredValueBytes)));
  }

  // Consecutive sentences of one page, from a random one: one line, a few
  // hundred characters, or as many as the stored limit takes.
  std::u16string Description() {
    const auto& sentences = corpus_.sentences;
    for (int attempt = 0;; ++attempt) {
      // Out of 60: 9 a line, 33 a paragraph, 17 a long one, 1 to the limit.
      const unsigned kind = random_() % 60;
      // Only a line is cut to its length afterwards; the other kinds take whole sentences until
      // the length is reached or passed.
      const size_t length = kind < 9    ? 20 + random_() % 50    // a line
                            : kind < 42 ? 60 + random_() % 140   // a paragraph
                            : kind < 59 ? 200 + random_() % 200  // a long one
                                        : 1100;                  // to the limit
      const size_t start = random_() % sentences.size();
      std::u16string text;
      for (size_t i = start; i < sentences.size() && text.size() < length; ++i) {
        // The description never crosses into the next page.
        if (sentences[i].page != sentences[start].page) break;
        if (!text.empty() && sentences[i].starts_paragraph) text += u'\n';
        text += sentences[i].text;
      }
      if (kind < 9) text = Cut(text, length);
      // After 51 tries the text is accepted anyway with a serial suffix, so the loop always ends.
      if (used_des_.insert(text).second || attempt > 50) {
        last_start_ = start;
        if (attempt > 50) text += Utf8ToUtf16(" (" + std::to_string(++serial_) + ")");
        return text;
      }
    }
  }

  // A few words: the first clause of the description with Japanese in it.
  std::string Title(const std::u16string& des, int page) {
    std::u16string clause;
    for (size_t from = 0; from < des.size();) {
      // Clauses end at 、 。 a line break, an opening parenthesis of either width or a colon; the
      // first one of 4 or more units with Japanese in it is used.
      size_t end = des.find_first_of(u"、。\n（(:", from);
      if (end == std::u16string::npos) end = des.size();
      clause = des.substr(from, end - from);
      while (!clause.empty() && clause.front() == u' ') clause.erase(0, 1);
      if (clause.size() >= 4 && HasJapanese(clause)) break;
      clause.clear();
      from = end + 1;
    }
    // Cut to 8 to 27 units.
    clause = Cut(clause, 8 + random_() % 20);
    while (!clause.empty() && clause.back() == u' ') clause.pop_back();
    // All three candidates are built before any is tried, so the heading draw happens on every
    // call. An empty clause leaves the first one empty and skipped.
    std::vector<std::string> candidates = {
        clause.empty() ? "" : Utf8(clause), corpus_.pages[page].name + " " + Utf8(clause),
        corpus_.pages[page].name + " " +
            corpus_.pages[page].headings[random_() % corpus_.pages[page].headings.size()] + " " +
            Utf8(clause)};
    for (const std::string& title : candidates) {
      if (!title.empty() && used_titles_.insert(title).second) return title;
    }
    // When all three are taken, the second one gets the shared serial number, which makes it new.
    std::string title = candidates[1] + " " + std::to_string(++serial_);
    used_titles_.insert(title);
    return title;
  }

  // The command, a heading of its page and words of the description:
  // katakana words and kanji compounds.
  std::string Keywords(const std::u16string& des, int page) {
    std::vector<std::u16string> words;
    for (size_t i = 0; i < des.size();) {
      size_t j = i;
      if (IsKatakana(des[i])) {
        while (j < des.size() && IsKatakana(des[j])) ++j;
        if (j - i >= 3) words.push_back(des.substr(i, j - i));
      } else if (IsKanji(des[i])) {
        while (j < des.size() && IsKanji(des[j]) && j - i < 4) ++j;
        if (j - i >= 2) words.push_back(des.substr(i, j - i));
      }
      // Moves on by at least one unit, for characters that start no word.
      i = std::max(j, i + 1);
    }
    const Page& from = corpus_.pages[page];
    std::string keywords = from.name;
    if (random_() % 2 == 0) keywords += " " + from.headings[random_() % from.headings.size()];
    const size_t wanted = 1 + random_() % 3;
    for (size_t k = 0; k < wanted && !words.empty(); ++k) {
      keywords += " " + Utf8(words[random_() % words.size()]);
    }
    for (size_t k = 0; !used_keywords_.insert(keywords).second; ++k) {
      // A duplicate takes up to 3 more words from the description, then serial numbers, until the
      // set accepts it.
      keywords += " " + (k < 3 && !words.empty() ? Utf8(words[random_() % words.size()])
                                                 : std::to_string(++serial_));
    }
    return keywords;
  }

  // Where the entry came from: the manual and a clause of another sentence
  // of its page.
  std::string Route(int page) {
    const Page& from = corpus_.pages[page];
    // The clause comes from any sentence of the corpus, not just this page.
    std::u16string clause = corpus_.sentences[random_() % corpus_.sentences.size()].text;
    clause = Cut(clause.substr(0, clause.find_first_of(u"、。")), 40);
    return "man " + from.section + " " + from.name + " → " + Utf8(clause);
  }

  // Refers to the corpus without owning it; ManualPages keeps the corpus alive for the process.
  const Corpus& corpus_;
  std::mt19937 random_;
  size_t last_start_ = 0;
  // One counter for description, title and keyword suffixes, so no two suffixes share a number.
  int serial_ = 0;
  std::unordered_set<std::u16string> used_des_;
  std::unordered_set<std::string> used_titles_;
  std::unordered_set<std::string> used_keywords_;
};

}  // namespace

bool MakeRealDatabase(const std::string& path, int entries) {
  const Corpus& corpus = ManualPages();
  // With no sentences nothing is created, not even the folder.
  if (corpus.sentences.empty()) return false;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);
  EntryMaker maker(corpus);
  // The generator FillEntryTable passes is ignored; the maker's own one keeps the first n entries
  // equal across collection sizes.
  FillEntryTable(path, entries, [&](std::mt19937&) { return maker.Next(); });
  return true;
}

size_t StoredTextBytes(const std::string& path) {
  sqlite3* db = nullptr;
  size_t bytes = 0;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "select title,des,keywd,rout from mcnt", -1, &select, nullptr);
    while (select && sqlite3_step(select) == SQLITE_ROW) {
      for (int i = 0; i < 4; ++i) {
        const char* hex = reinterpret_cast<const char*>(sqlite3_column_text(select, i));
        // NULL columns are skipped; each value is hex, decoded to Shift_JIS and converted to UTF-8
        // before counting.
        if (hex) bytes += SjisToUtf8(HexDecode(hex)).size();
      }
    }
    sqlite3_finalize(select);
  }
  // Runs even when the open failed, since SQLite can return a handle with an error that still has
  // to be closed.
  sqlite3_close(db);
  return bytes;
}

}  // namespace kelvanis
