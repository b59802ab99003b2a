// ParseCsv, the reader of kelvanis-db's CSV imports, on any text: a refusal
// names its cause and a line of the text, and accepted records written back
// with CsvRecord parse to the same fields on the same lines. (A last record
// of one empty field is written as the empty line the reader skips, so
// such texts stop before the second parse.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "tools/csv.h"

using kelvanis::CsvRecord;
using kelvanis::CsvRow;
using kelvanis::ParseCsv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<CsvRow> rows;
  std::string error;
  int error_line = 0;
  if (!ParseCsv(text, &rows, &error, &error_line)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(error_line >= 1);
    return 0;
  }
  if (!rows.empty() && rows.back().fields == std::vector<std::string>{""}) return 0;

  std::string written;
  for (const CsvRow& row : rows) written += CsvRecord(row.fields);
  std::vector<CsvRow> again;
  FUZZ_CHECK(ParseCsv(written, &again, &error, &error_line));
  FUZZ_CHECK(again.size() == rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    FUZZ_CHECK(again[i].fields == rows[i].fields);
    FUZZ_CHECK(again[i].line == rows[i].line);
  }
  return 0;
}
