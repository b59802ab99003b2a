/*
 * Turns text into its folded spoken reading through MeCab and maps each word of the reading back
 * to source bytes. ReadMapped first rewrites variant kanji to their usual forms and parses that
 * text. For each word it appends either the dictionary reading (when the word holds a kanji and
 * has one) or the word as written. Its source position goes through the rewrite's map, so the
 * pieces point into the original text. DictionaryIdentity joins each dictionary's details with its
 * file's size and modification time.
 */
#include "search/reading.h"

#include <mecab.h>
#include <sys/stat.h>
#include <unicode/utf8.h>

#include <stdexcept>

#include "search/fold.h"

namespace kelvanis {
namespace {

// The reading field of an IPA dictionary feature line (品詞, 品詞細分類1-3,
// 活用型, 活用形, 原形, 読み, 発音): the eighth, when the word has one.
std::string_view ReadingOf(std::string_view feature) {
  constexpr int kReadingField = 7;
  for (int field = 0; field < kReadingField; ++field) {
    size_t comma = feature.find(',');
    // A feature line with fewer fields gives no reading.
    if (comma == std::string_view::npos) return {};
    feature.remove_prefix(comma + 1);
  }
  std::string_view reading = feature.substr(0, feature.find(','));
  // "*" marks a word without a reading; the empty result makes ReadMapped keep the word as
  // written.
  return reading == "*" ? std::string_view() : reading;
}

}  // namespace

Reader::Reader() : tagger_(MeCab::createTagger("")) {
  if (!tagger_) {
    throw std::runtime_error(std::string("MeCab cannot start (is mecab-ipadic-utf8 installed?): ") +
                             MeCab::getTaggerError());
  }
}

Reader::~Reader() = default;

MappedText Reader::ReadMapped(std::string_view text) {
  // Variant kanji are read as their usual forms (𠮷野家 as 吉野家), which
  // the dictionary knows.
  const MappedText usual = UsualKanji(text);
  const std::string& parsed = usual.text();
  MappedText reading(text.size());
  const MeCab::Node* node = tagger_->parseToNode(parsed.data(), parsed.size());
  for (; node != nullptr; node = node->next) {
    if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
    size_t begin = static_cast<size_t>(node->surface - parsed.data());
    // rlength counts the white space before the word as well. One space then keeps neighbouring
    // words apart in the reading, placed where that white space began.
    size_t space = node->rlength - node->length;  // white space MeCab skipped
    if (space > 0) reading.Append(" ", usual.SourceOf(begin - space));
    std::string_view surface(node->surface, node->length);
    std::string_view spoken = ReadingOf(node->feature);
    // SourceOf turns a position in the rewritten text into one in `text`.
    reading.Append(Fold(HasKanji(surface) && !spoken.empty() ? spoken : surface),
                   usual.SourceOf(begin));
  }
  return reading;
}

std::string Reader::Read(std::string_view text) {
  if (!HasKanji(text)) return {};
  return ReadMapped(text).text();
}

std::string Reader::DictionaryIdentity() const {
  std::string identity;
  for (const MeCab::DictionaryInfo* info = tagger_->dictionary_info(); info != nullptr;
       info = info->next) {
    struct stat file {};
    const std::string name = info->filename ? info->filename : "";
    // A file that cannot be stat'ed still gives a line, with zeros for size and time.
    if (::stat(name.c_str(), &file) != 0) file = {};
    identity += name + ";" + std::to_string(info->size) + ";" + std::to_string(info->version) +
                ";" + (info->charset ? info->charset : "") + ";" + std::to_string(file.st_size) +
                ";" + std::to_string(file.st_mtim.tv_sec) + "." +
                std::to_string(file.st_mtim.tv_nsec) + "\n";
  }
  return identity;
}

bool HasKanji(std::string_view text) {
  int32_t i = 0;
  const int32_t size = static_cast<int32_t>(text.size());
  while (i < size) {
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    // Ill-formed bytes give a negative c and, like ASCII and kana, fail the first test without
    // calling IsKanji.
    if (c >= 0x3400 && IsKanji(static_cast<char32_t>(c))) return true;
  }
  return false;
}

}  // namespace kelvanis
