// The entry table as the program folder ships it: mcnt with six columns in
// this order. Titles, descriptions, keywords and routes hold hex text of
// their Shift_JIS bytes; edate holds the local time "yyyy/mm/dd hh:nn:ss".
// Every statement, the companion tool, the tests and the benchmarks take
// the table from here.
#pragma once

#include <string_view>

namespace kelvanis {

// The column names in their order.
inline constexpr const char* kEntryColumnNames[] = {"id", "title", "des", "keywd", "edate", "rout"};

// The column names joined with commas, as statements and the CSV header
// list them.
inline constexpr char kEntryColumns[] = "id,title,des,keywd,edate,rout";

// Creates the empty table.
inline constexpr char kCreateEntryTable[] =
    "create table mcnt (id integer primary key, title text, des text, keywd text, edate text, "
    "rout text)";

static_assert(
    [] {
      std::string_view joined = kEntryColumns;
      for (std::string_view name : kEntryColumnNames) {
        if (joined.substr(0, name.size()) != name) return false;
        joined.remove_prefix(name.size());
        if (!joined.empty()) {
          if (joined.front() != ',') return false;
          joined.remove_prefix(1);
        }
      }
      return joined.empty();
    }(),
    "kEntryColumns lists kEntryColumnNames");

}  // namespace kelvanis
