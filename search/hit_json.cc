/*
 * Builds JSON by string concatenation. HitJson writes the id, each search field's text, the
 * matched fields turned from bits into names, rank, score and the marked pieces of each field.
 * ResultJson wraps the hits with the count and the optional flags. Every string value goes through
 * JsonString for quoting.
 */
#include "search/hit_json.h"

#include "codec/json_string.h"
#include "codec/utf8_check.h"

namespace kelvanis {

std::string HitJson(const SearchHit& hit) {
  std::string json = "{\"id\":" + std::to_string(hit.id);
  for (int field = 0; field < kSearchFieldCount; ++field) {
    json += ",\"" + std::string(kSearchFieldNames[field]) + "\":" + JsonString(hit.text[field]);
    // edate is not a search field; it is placed right after the keywords field, so its position
    // follows kKeywdField in the field order.
    if (field == kKeywdField) json += ",\"edate\":" + JsonString(hit.edate);
  }
  json += ",\"matched\":[";
  const char* comma = "";
  for (int field = 0; field < kSearchFieldCount; ++field) {
    // Bit n of hit.matched stands for field n; for example, matched 0b101 lists fields 0 and 2.
    if (hit.matched & (1u << field)) {
      json += comma + JsonString(kSearchFieldNames[field]);
      comma = ",";
    }
  }
  json += "],\"rank\":" + std::to_string(hit.rank) + ",\"score\":" + std::to_string(hit.score) +
          ",\"marked\":{";
  for (int field = 0; field < kSearchFieldCount; ++field) {
    if (field > 0) json += ',';
    json += JsonString(kSearchFieldNames[field]) + ":[";
    for (size_t i = 0; i < hit.marked[field].size(); ++i) {
      if (i > 0) json += ',';
      json += JsonString(hit.marked[field][i]);
    }
    json += ']';
  }
  json += "}}";
  return json;
}

std::string ResultJson(const SearchResult& result) {
  std::string json = "{\"count\":" + std::to_string(result.count) + ",\"results\":[";
  for (size_t i = 0; i < result.hits.size(); ++i) {
    if (i > 0) json += ',';
    json += HitJson(result.hits[i]);
  }
  json += ']';
  // stale, error and pending are written only when set, so a missing key means the flag is false
  // or there is no error.
  if (result.stale) json += ",\"stale\":true";
  // The error may name a path of any bytes.
  if (!result.status.ok()) {
    json += ",\"error\":" + JsonString(ValidUtf8(result.status.message()));
  }
  if (result.pending) json += ",\"pending\":true";
  json += '}';
  return json;
}

}  // namespace kelvanis
