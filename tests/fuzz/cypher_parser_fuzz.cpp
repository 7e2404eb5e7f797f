// Seeded mutation fuzzing of the Cypher parser (tokenize_and_parse), bounded in time, per-input
// time and per-input memory (see mutation_driver.h).
//
//   cypher_parser_fuzz [seconds=10] [seed=1] [max_seconds_per_input=5] [max_rss_mib=1024]

#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/mutation_driver.h"

namespace {

const char* const kTokens[] = {
    "(",  ")",  "[",       "]",        "{",       "}",      "-[",      "]->",    "<-",
    "*",  "..", " MATCH ", " RETURN ", " WHERE ", " WITH ", " UNION ", " CALL ", "'",
    "\"", "`",  "$p",      "//",       "/*",      "0x",     "1e999",   ":",      ","};

std::string mutate_query(std::mt19937_64& rng, const std::string& input, std::string_view splice) {
  std::string s = fuzz::mutate(rng, input, splice);
  if (rng() % 2 == 0) {
    const std::size_t at = s.empty() ? 0 : rng() % s.size();
    s.insert(at, kTokens[rng() % (sizeof kTokens / sizeof kTokens[0])]);
  }
  if (rng() % 64 == 0) {
    // Deep nesting: the parser must refuse it without exhausting the stack.
    const std::size_t depth = 1 + rng() % 20000;
    s = "RETURN " + std::string(depth, '(') + "1" + std::string(depth, ')');
  }
  if (s.size() > fuzz::kMaxInputBytes) s.resize(fuzz::kMaxInputBytes);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  return fuzz::run_driver(
      "cypher_parser_fuzz", argc, argv, fuzz::cypher_seeds(),
      [](const std::string& input) {
        return tarnel::engine::cypher::tokenize_and_parse(input).has_value();
      },
      mutate_query);
}
