/*
 * Finds where query words occur in a text and cuts the text into pieces that alternate between
 * unmarked and marked, either whole or as an excerpt. MatchRanges searches the folded text first;
 * only for words not found there does it build the MeCab reading (only when the text holds kanji)
 * and one loose form, of the reading when there is one and otherwise of the folded text. Every
 * match becomes a byte range of the source, and the ranges are then sorted and merged. Pieces
 * slices a byte window by those ranges, and MarkExcerpt chooses that window in characters with
 * StepBack and StepForward.
 */
#include "search/marks.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <tuple>
#include <utility>

#include "search/fold.h"

namespace kelvanis {
namespace {

using Range = std::pair<size_t, size_t>;

// Characters of context an excerpt shows before its first match.
constexpr size_t kContextBefore = 20;

// Adds the source range of every match of `form` in `mapped`; true when
// there was one.
bool AddMatches(const MappedText& mapped, const QueryForm& form, std::vector<Range>& ranges) {
  const std::string& text = mapped.text();
  bool found = false;
  // Searching again from at + 1 also finds matches that overlap; they are joined when the ranges
  // are merged.
  for (auto [at, length] = FindForm(text, form); at != std::string::npos;
       std::tie(at, length) = FindForm(text, form, at + 1)) {
    // The derived positions are mapped back, so each range is in bytes of the source text, even
    // when the match lies in a reading whose lengths differ.
    ranges.push_back(mapped.SourceRange(at, at + length));
    found = true;
  }
  return found;
}

// The source ranges of every match, sorted and merged. The reading and the
// loose form (MeCab's work) are made only for words the folded text lacks.
std::vector<Range> MatchRanges(std::string_view text, const std::vector<QueryWord>& words,
                               Reader& reader) {
  std::vector<Range> ranges;
  std::vector<const QueryWord*> missing;
  const MappedText folded = FoldMapped(text);
  for (const QueryWord& word : words) {
    bool found = false;
    // The call comes before `|| found` so that every form is tried, not only those up to the first
    // that matches.
    for (const QueryForm& form : word.forms) found = AddMatches(folded, form, ranges) || found;
    if (!found) missing.push_back(&word);
  }
  if (!missing.empty()) {
    std::vector<MappedText> forms;
    if (HasKanji(text)) forms.push_back(reader.ReadMapped(text));
    forms.push_back(LooseMapped(forms.empty() ? folded : forms.back()));
    for (const QueryWord* word : missing) {
      for (const QueryForm& form : word->forms) {
        for (const MappedText& mapped : forms) AddMatches(mapped, form, ranges);
      }
    }
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<Range> merged;
  for (const Range& range : ranges) {
    if (range.second <= range.first) continue;
    // `<=` also joins ranges that touch: (0,3) and (3,6) become (0,6), one marked piece.
    if (!merged.empty() && range.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, range.second);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

// The pieces of text[begin, end) with `ranges` marked.
MarkedText Pieces(std::string_view text, size_t begin, size_t end,
                  const std::vector<Range>& ranges) {
  // Starting with one empty unmarked piece, and adding a marked piece and then a new unmarked one
  // for each range, keeps the alternation and leaves an unmarked piece last.
  MarkedText pieces(1);
  size_t at = begin;
  for (const Range& range : ranges) {
    // Ranges are clipped to the window, and those wholly outside it are skipped. Because the
    // ranges are sorted and disjoint, `at` only moves forward.
    size_t from = std::max(range.first, begin);
    size_t to = std::min(range.second, end);
    if (from >= to) continue;
    pieces.back().append(text.substr(at, from - at));
    pieces.emplace_back(text.substr(from, to - from));
    pieces.emplace_back();
    at = to;
  }
  pieces.back().append(text.substr(at, end - at));
  return pieces;
}

// The byte position `count` characters before or after `at`.
size_t StepBack(std::string_view text, size_t at, size_t count) {
  // Counts code points, not bytes, and stops at the start of the text.
  int32_t i = static_cast<int32_t>(at);
  for (; count > 0 && i > 0; --count)
    U8_BACK_1(reinterpret_cast<const uint8_t*>(text.data()), 0, i);
  return static_cast<size_t>(i);
}

size_t StepForward(std::string_view text, size_t at, size_t count) {
  int32_t i = static_cast<int32_t>(at);
  const int32_t size = static_cast<int32_t>(text.size());
  for (; count > 0 && i < size; --count) U8_FWD_1(text.data(), i, size);
  return static_cast<size_t>(i);
}

}  // namespace

MarkedText MarkAll(std::string_view text, const std::vector<QueryWord>& words, Reader& reader) {
  return Pieces(text, 0, text.size(), MatchRanges(text, words, reader));
}

MarkedText MarkExcerpt(std::string_view text, const std::vector<QueryWord>& words, Reader& reader,
                       size_t length) {
  std::vector<Range> ranges = MatchRanges(text, words, reader);
  // A first match at character 30 gives an excerpt starting at character 10. With no match, the
  // excerpt starts at 0.
  size_t begin = ranges.empty() ? 0 : StepBack(text, ranges.front().first, kContextBefore);
  size_t end = StepForward(text, begin, length);
  MarkedText pieces = Pieces(text, begin, end, ranges);
  // The ellipses go into the outer unmarked pieces, so the alternation still holds.
  if (begin > 0) pieces.front().insert(0, "…");
  if (end < text.size()) pieces.back() += "…";
  return pieces;
}

}  // namespace kelvanis
