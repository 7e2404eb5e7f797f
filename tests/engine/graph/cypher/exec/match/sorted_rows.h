#pragma once
// A query result's rows as sorted texts, for comparing two spellings of one question as
// multisets of rows.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/execute_read.h"

namespace tarnel::engine::match_test {

inline std::vector<std::string> sorted_rows(const cypher::QueryResult& result) {
  std::vector<std::string> rows;
  for (const auto& row : result.rows) {
    std::string line;
    for (const Value& v : row) line += (line.empty() ? "" : " | ") + format_value(v, "%Y-%m-%d");
    rows.push_back(line);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace tarnel::engine::match_test
