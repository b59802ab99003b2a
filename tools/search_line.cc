/*
 * Builds one JSON line for a search hit by taking the entry's own JSON from EntryJson, dropping
 * its closing brace and appending the matched columns, rank, score and marked pieces. ShownFromHit
 * supplies the entry fields for both this line and the readable listing.
 */
#include "tools/search_line.h"

#include "codec/json_string.h"

namespace kelvanis {

namespace {

// The table's column name of each search field.
constexpr const char* kColumnOf[kSearchFieldCount] = {"title", "des", "keywd", "rout"};
// The column names are indexed by field number, so this keeps their order tied to the field
// constants.
static_assert(kTitleField == 0 && kDescField == 1 && kKeywdField == 2 && kRoutField == 3);

}  // namespace

ShownEntry ShownFromHit(const SearchHit& hit) {
  return ShownEntry{std::to_string(hit.id),
                    hit.text[kTitleField],
                    hit.text[kDescField],
                    hit.text[kKeywdField],
                    hit.edate,
                    hit.text[kRoutField]};
}

std::string SearchLine(const SearchHit& hit) {
  std::string json = EntryJson(ShownFromHit(hit));
  json.pop_back();  // the closing brace
  json += ",\"matched\":[";
  const char* comma = "";
  for (int field = 0; field < kSearchFieldCount; ++field) {
    // Bit `field` of `matched` selects a column; for example, 0b0101 lists "title" and "rout".
    if (hit.matched & (1u << field)) {
      json += comma + JsonString(kColumnOf[field]);
      comma = ",";
    }
  }
  json += "],\"rank\":" + std::to_string(hit.rank) + ",\"score\":" + std::to_string(hit.score) +
          ",\"marked\":{";
  // Unlike "matched", every column gets a "marked" array, even when it is empty.
  for (int field = 0; field < kSearchFieldCount; ++field) {
    if (field > 0) json += ',';
    json += JsonString(kColumnOf[field]) + ":[";
    for (size_t i = 0; i < hit.marked[field].size(); ++i) {
      if (i > 0) json += ',';
      json += JsonString(hit.marked[field][i]);
    }
    json += ']';
  }
  return json + "}}";
}

}  // namespace kelvanis
