// Readings of Japanese text, from MeCab with the IPA dictionary.
//
// A Reader splits text into words and gives the text as it is read: each
// word that holds a kanji is replaced by its reading from the dictionary,
// every other word stays as written; the result is folded (search/fold.h),
// so 東京タワー reads とうきょうたわー. Variant kanji are read as their usual
// forms (search/fold.h). The MeCab tagger is loaded once per
// Reader and freed with it; a Reader is for one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "search/mapped_text.h"

namespace MeCab {
class Tagger;
}

namespace kelvanis {

class Reader {
 public:
  // Loads MeCab with the system's dictionary; throws std::runtime_error
  // with MeCab's message when it cannot.
  Reader();
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The folded reading of UTF-8 `text`, mapped back to it word by word.
  MappedText ReadMapped(std::string_view text);

  // The folded reading alone; empty when `text` holds no kanji, whose
  // reading is then its folded form.
  std::string Read(std::string_view text);

  // What names the dictionaries in use: each one's file, size, modification
  // time, version and character set. A different dictionary, or the same
  // one rebuilt, gives a different text.
  std::string DictionaryIdentity() const;

 private:
  std::unique_ptr<MeCab::Tagger> tagger_;
};

// True when UTF-8 `text` holds a kanji.
bool HasKanji(std::string_view text);

}  // namespace kelvanis
