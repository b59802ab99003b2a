#include "search/romaji.h"

#include <algorithm>
#include <array>
#include <map>

namespace kelvanis {
namespace {

// Every romaji spelling and its hiragana. Made from the romaji tables the
// input methods publish: mozc's (the MS-IME compatible table it ships) and
// the default rom-kana rules of libkkc (Debian's libkkc-common,
// rules/default/rom-kana); where they differ, mozc's reading is kept (tha
// てゃ, not てぁ). Kunrei and Nihon-shiki forms (si, ti, tu, hu, zi, sya,
// tya, di, du, dya) are in both. Doubled consonants, "n" and Hepburn's own
// spellings are read around the table, in Romaji::Readings.
constexpr Romaji::Spelling kTable[] = {
    {"a", "あ"},     {"i", "い"},     {"u", "う"},     {"e", "え"},     {"o", "お"},
    {"ka", "か"},    {"ki", "き"},    {"ku", "く"},    {"ke", "け"},    {"ko", "こ"},
    {"kya", "きゃ"}, {"kyi", "きぃ"}, {"kyu", "きゅ"}, {"kye", "きぇ"}, {"kyo", "きょ"},
    {"kwa", "くぁ"}, {"kwi", "くぃ"}, {"kwu", "くぅ"}, {"kwe", "くぇ"}, {"kwo", "くぉ"},
    {"qa", "くぁ"},  {"qi", "くぃ"},  {"qu", "く"},    {"qe", "くぇ"},  {"qo", "くぉ"},
    {"qya", "くゃ"}, {"qyu", "くゅ"}, {"qyo", "くょ"}, {"ca", "か"},    {"ci", "し"},
    {"cu", "く"},    {"ce", "せ"},    {"co", "こ"},    {"ga", "が"},    {"gi", "ぎ"},
    {"gu", "ぐ"},    {"ge", "げ"},    {"go", "ご"},    {"gya", "ぎゃ"}, {"gyi", "ぎぃ"},
    {"gyu", "ぎゅ"}, {"gye", "ぎぇ"}, {"gyo", "ぎょ"}, {"gwa", "ぐぁ"}, {"gwi", "ぐぃ"},
    {"gwu", "ぐぅ"}, {"gwe", "ぐぇ"}, {"gwo", "ぐぉ"}, {"sa", "さ"},    {"si", "し"},
    {"su", "す"},    {"se", "せ"},    {"so", "そ"},    {"shi", "し"},   {"sha", "しゃ"},
    {"shu", "しゅ"}, {"she", "しぇ"}, {"sho", "しょ"}, {"sya", "しゃ"}, {"syi", "しぃ"},
    {"syu", "しゅ"}, {"sye", "しぇ"}, {"syo", "しょ"}, {"swa", "すぁ"}, {"swi", "すぃ"},
    {"swu", "すぅ"}, {"swe", "すぇ"}, {"swo", "すぉ"}, {"za", "ざ"},    {"zi", "じ"},
    {"zu", "ず"},    {"ze", "ぜ"},    {"zo", "ぞ"},    {"zya", "じゃ"}, {"zyi", "じぃ"},
    {"zyu", "じゅ"}, {"zye", "じぇ"}, {"zyo", "じょ"}, {"ja", "じゃ"},  {"ji", "じ"},
    {"ju", "じゅ"},  {"je", "じぇ"},  {"jo", "じょ"},  {"jya", "じゃ"}, {"jyi", "じぃ"},
    {"jyu", "じゅ"}, {"jye", "じぇ"}, {"jyo", "じょ"}, {"ta", "た"},    {"ti", "ち"},
    {"tu", "つ"},    {"te", "て"},    {"to", "と"},    {"tsu", "つ"},   {"tsa", "つぁ"},
    {"tsi", "つぃ"}, {"tse", "つぇ"}, {"tso", "つぉ"}, {"tya", "ちゃ"}, {"tyi", "ちぃ"},
    {"tyu", "ちゅ"}, {"tye", "ちぇ"}, {"tyo", "ちょ"}, {"tha", "てゃ"}, {"thi", "てぃ"},
    {"thu", "てゅ"}, {"the", "てぇ"}, {"tho", "てょ"}, {"twa", "とぁ"}, {"twi", "とぃ"},
    {"twu", "とぅ"}, {"twe", "とぇ"}, {"two", "とぉ"}, {"chi", "ち"},   {"cha", "ちゃ"},
    {"chu", "ちゅ"}, {"che", "ちぇ"}, {"cho", "ちょ"}, {"cya", "ちゃ"}, {"cyi", "ちぃ"},
    {"cyu", "ちゅ"}, {"cye", "ちぇ"}, {"cyo", "ちょ"}, {"da", "だ"},    {"di", "ぢ"},
    {"du", "づ"},    {"de", "で"},    {"do", "ど"},    {"dya", "ぢゃ"}, {"dyi", "ぢぃ"},
    {"dyu", "ぢゅ"}, {"dye", "ぢぇ"}, {"dyo", "ぢょ"}, {"dha", "でゃ"}, {"dhi", "でぃ"},
    {"dhu", "でゅ"}, {"dhe", "でぇ"}, {"dho", "でょ"}, {"dwa", "どぁ"}, {"dwi", "どぃ"},
    {"dwu", "どぅ"}, {"dwe", "どぇ"}, {"dwo", "どぉ"}, {"na", "な"},    {"ni", "に"},
    {"nu", "ぬ"},    {"ne", "ね"},    {"no", "の"},    {"nya", "にゃ"}, {"nyi", "にぃ"},
    {"nyu", "にゅ"}, {"nye", "にぇ"}, {"nyo", "にょ"}, {"nn", "ん"},    {"n'", "ん"},
    {"xn", "ん"},    {"ha", "は"},    {"hi", "ひ"},    {"hu", "ふ"},    {"he", "へ"},
    {"ho", "ほ"},    {"hya", "ひゃ"}, {"hyi", "ひぃ"}, {"hyu", "ひゅ"}, {"hye", "ひぇ"},
    {"hyo", "ひょ"}, {"fa", "ふぁ"},  {"fi", "ふぃ"},  {"fu", "ふ"},    {"fe", "ふぇ"},
    {"fo", "ふぉ"},  {"fya", "ふゃ"}, {"fyi", "ふぃ"}, {"fyu", "ふゅ"}, {"fye", "ふぇ"},
    {"fyo", "ふょ"}, {"fwa", "ふぁ"}, {"fwi", "ふぃ"}, {"fwu", "ふぅ"}, {"fwe", "ふぇ"},
    {"fwo", "ふぉ"}, {"ba", "ば"},    {"bi", "び"},    {"bu", "ぶ"},    {"be", "べ"},
    {"bo", "ぼ"},    {"bya", "びゃ"}, {"byi", "びぃ"}, {"byu", "びゅ"}, {"bye", "びぇ"},
    {"byo", "びょ"}, {"pa", "ぱ"},    {"pi", "ぴ"},    {"pu", "ぷ"},    {"pe", "ぺ"},
    {"po", "ぽ"},    {"pya", "ぴゃ"}, {"pyi", "ぴぃ"}, {"pyu", "ぴゅ"}, {"pye", "ぴぇ"},
    {"pyo", "ぴょ"}, {"ma", "ま"},    {"mi", "み"},    {"mu", "む"},    {"me", "め"},
    {"mo", "も"},    {"mya", "みゃ"}, {"myi", "みぃ"}, {"myu", "みゅ"}, {"mye", "みぇ"},
    {"myo", "みょ"}, {"ya", "や"},    {"yi", "い"},    {"yu", "ゆ"},    {"ye", "いぇ"},
    {"yo", "よ"},    {"ra", "ら"},    {"ri", "り"},    {"ru", "る"},    {"re", "れ"},
    {"ro", "ろ"},    {"rya", "りゃ"}, {"ryi", "りぃ"}, {"ryu", "りゅ"}, {"rye", "りぇ"},
    {"ryo", "りょ"}, {"wa", "わ"},    {"wi", "うぃ"},  {"wu", "う"},    {"we", "うぇ"},
    {"wo", "を"},    {"wha", "うぁ"}, {"whi", "うぃ"}, {"whu", "う"},   {"whe", "うぇ"},
    {"who", "うぉ"}, {"wyi", "ゐ"},   {"wye", "ゑ"},   {"va", "ゔぁ"},  {"vi", "ゔぃ"},
    {"vu", "ゔ"},    {"ve", "ゔぇ"},  {"vo", "ゔぉ"},  {"vya", "ゔゃ"}, {"vyi", "ゔぃ"},
    {"vyu", "ゔゅ"}, {"vye", "ゔぇ"}, {"vyo", "ゔょ"}, {"xa", "ぁ"},    {"xi", "ぃ"},
    {"xu", "ぅ"},    {"xe", "ぇ"},    {"xo", "ぉ"},    {"la", "ぁ"},    {"li", "ぃ"},
    {"lu", "ぅ"},    {"le", "ぇ"},    {"lo", "ぉ"},    {"xyi", "ぃ"},   {"xye", "ぇ"},
    {"lyi", "ぃ"},   {"lye", "ぇ"},   {"xya", "ゃ"},   {"xyu", "ゅ"},   {"xyo", "ょ"},
    {"lya", "ゃ"},   {"lyu", "ゅ"},   {"lyo", "ょ"},   {"xtu", "っ"},   {"xtsu", "っ"},
    {"ltu", "っ"},   {"ltsu", "っ"},  {"xwa", "ゎ"},   {"lwa", "ゎ"},   {"xka", "ゕ"},
    {"xke", "ゖ"},   {"lka", "ゕ"},   {"lke", "ゖ"},   {"-", "ー"},
};

// Spellings that loanwords written the English way read otherwise than an
// input method does ("tiketto" for チケット, "dizuni-" for ディズニー).
constexpr Romaji::Spelling kLoanwordReadings[] = {
    {"ti", "てぃ"}, {"di", "でぃ"}, {"tu", "とぅ"}, {"du", "どぅ"}};

constexpr size_t kLongestSpelling = 4;
constexpr size_t kMostReadings = 8;

// Long vowels with a macron, as Hepburn writes them, and their vowels.
constexpr Romaji::Spelling kLongVowels[] = {
    {"ā", "a"}, {"ī", "i"}, {"ū", "u"}, {"ē", "e"}, {"ō", "o"}};

const std::map<std::string_view, std::string_view>& TableMap() {
  static const std::map<std::string_view, std::string_view> map = [] {
    std::map<std::string_view, std::string_view> m;
    for (const Romaji::Spelling& s : kTable) m.emplace(s.romaji, s.kana);
    return m;
  }();
  return map;
}

bool IsVowel(char c) { return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o'; }

bool IsConsonant(char c) { return c >= 'a' && c <= 'z' && !IsVowel(c); }

// True when `letters` begin some spelling of the table without being one.
bool StartsSpelling(std::string_view letters) {
  const auto& map = TableMap();
  auto it = map.upper_bound(letters);
  return it != map.end() && it->first.starts_with(letters);
}

struct ReadingWalk {
  std::string_view word;
  bool pending_allowed;
  std::vector<RomajiReading> readings;

  void Add(std::string kana, std::string pending) {
    if (readings.size() >= kMostReadings) return;
    for (const RomajiReading& r : readings) {
      if (r.kana == kana && r.pending == pending) return;
    }
    readings.push_back({std::move(kana), std::move(pending)});
  }

  // Reads word[at...] after `kana`, adding each complete reading.
  void From(size_t at, const std::string& kana) {
    if (readings.size() >= kMostReadings) return;
    if (at == word.size()) return Add(kana, "");
    const std::string_view rest = word.substr(at);
    const char c = rest[0];
    const char next = rest.size() > 1 ? rest[1] : '\0';
    if (c == '\'') return From(at + 1, kana);  // a stray separator
    if (c == 'n') {
      if (next == '\0') {
        // A word that ends in "n": ん, or, while it is typed, also な行.
        return pending_allowed ? Add(kana, "n") : Add(kana + "ん", "");
      }
      if (next == '\'') return From(at + 2, kana + "ん");
      if (next == 'n') {
        // An input method reads "nn" as ん; Hepburn reads the first n as ん
        // and the second with what follows ("onna" おんな).
        From(at + 2, kana + "ん");
        const char after = rest.size() > 2 ? rest[2] : '\0';
        if (IsVowel(after) || after == 'y') From(at + 1, kana + "ん");
        return;
      }
      if (!IsVowel(next) && next != 'y') return From(at + 1, kana + "ん");
    }
    if (IsConsonant(c) && next == c) return From(at + 1, kana + "っ");
    if (c == 't' && next == 'c' && (rest.size() == 2 || rest[2] == 'h')) {
      return From(at + 1, kana + "っ");  // Hepburn's "matcha"
    }
    if (c == 'm' && (next == 'b' || next == 'p')) return From(at + 1, kana + "ん");  // "shimbun"
    const auto& map = TableMap();
    for (size_t length = std::min(kLongestSpelling, rest.size()); length > 0; --length) {
      auto it = map.find(rest.substr(0, length));
      if (it == map.end()) continue;
      From(at + length, kana + std::string(it->second));
      for (const Romaji::Spelling& loan : kLoanwordReadings) {
        if (loan.romaji == it->first) From(at + length, kana + std::string(loan.kana));
      }
      // Hepburn written without its apostrophe: "henkanyou" is へんかんよう
      // as well as an input method's へんかにょう.
      if (c == 'n' && next == 'y' && (at == 0 || word[at - 1] != 'n')) From(at + 1, kana + "ん");
      return;
    }
    // Letters that only begin a kana: the syllable being typed.
    if (pending_allowed && StartsSpelling(rest)) Add(kana, std::string(rest));
  }
};

}  // namespace

std::vector<RomajiReading> Romaji::Readings(std::string_view word, bool pending_allowed) const {
  bool has_letter = false;
  for (size_t i = 0; i < word.size();) {
    const char c = word[i];
    if ((c >= 'a' && c <= 'z') || c == '-' || c == '\'') {
      has_letter = has_letter || c >= 'a';
      ++i;
      continue;
    }
    auto vowel =
        std::find_if(std::begin(kLongVowels), std::end(kLongVowels),
                     [&](const Spelling& v) { return word.substr(i).starts_with(v.romaji); });
    if (vowel == std::end(kLongVowels)) return {};
    has_letter = true;
    i += vowel->romaji.size();
  }
  if (!has_letter) return {};
  // A long vowel with a macron is the vowel and "-" (ー).
  std::string letters;
  for (size_t i = 0; i < word.size();) {
    auto vowel =
        std::find_if(std::begin(kLongVowels), std::end(kLongVowels),
                     [&](const Spelling& v) { return word.substr(i).starts_with(v.romaji); });
    if (vowel == std::end(kLongVowels)) {
      letters += word[i++];
    } else {
      (letters += vowel->kana) += '-';
      i += vowel->romaji.size();
    }
  }
  ReadingWalk walk{letters, pending_allowed, {}};
  walk.From(0, "");
  return std::move(walk.readings);
}

std::string Romaji::Hiragana(std::string_view word) const {
  std::vector<RomajiReading> readings = Readings(word, false);
  return readings.empty() ? std::string() : readings.front().kana;
}

std::vector<std::string> Romaji::Continuations(std::string_view pending) {
  std::vector<std::string> kana;
  if (pending.empty()) return kana;
  for (auto it = TableMap().upper_bound(pending);
       it != TableMap().end() && it->first.starts_with(pending); ++it) {
    kana.emplace_back(it->second);
  }
  if (pending.size() == 1 && IsConsonant(pending[0]) && pending[0] != 'n') kana.push_back("っ");
  std::sort(kana.begin(), kana.end());
  kana.erase(std::unique(kana.begin(), kana.end()), kana.end());
  // A kana that another one begins adds nothing: し covers しゃ.
  std::vector<std::string> minimal;
  for (const std::string& k : kana) {
    if (minimal.empty() || !std::string_view(k).starts_with(minimal.back())) minimal.push_back(k);
  }
  return minimal;
}

const std::vector<Romaji::Spelling>& Romaji::Table() {
  static const std::vector<Spelling> table(std::begin(kTable), std::end(kTable));
  return table;
}

}  // namespace kelvanis
