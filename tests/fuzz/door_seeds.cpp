/*
 * Supplies the raw material for door fuzzing: whole messages read from seed files and JSON
 * fragments that a mutator can insert. The seed path is built from the compile-time directory
 * TARNEL_FUZZ_SEED_DIR, so it does not depend on the directory the run starts in.
 */
#include "tests/fuzz/door_seeds.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace fuzz {

std::vector<std::string> seed_lines(std::string_view name) {
  const std::string path = std::string(TARNEL_FUZZ_SEED_DIR) + "/" + std::string(name);
  // Binary mode keeps each byte of the file as it is; only the '\n' that ends a line is removed.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "FAIL: the seed file %s cannot be read\n", path.c_str());
    std::exit(1);
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // The move leaves `line` unspecified but usable, since getline clears it before the next read.
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

// Built on the first call and then shared by reference. Most member fragments end in a comma, so
// one inserted just after the `{` of a non-empty object can leave valid JSON: `{"a":1}` becomes
// `{"limit":null,"a":1}`.
const std::vector<std::string>& ws_request_tokens() {
  static const std::vector<std::string> tokens = {
      R"("type":"calculate",)",
      R"("type":"load-entities",)",
      R"("type":"field-detail",)",
      R"("type":"reset",)",
      R"("type":"subset",)",
      R"("type":"appearance",)",
      R"("type":"presentation",)",
      R"("type":"style",)",
      R"("type":"caption",)",
      R"("type":"focus",)",
      R"("type":"highlight",)",
      R"("type":"cypher",)",
      R"("type":"records",)",
      R"("type":"browse-type",)",
      R"("type":"load-nodes",)",
      R"("type":"preview",)",
      R"("type":"expand",)",
      R"("type":"collapse",)",
      R"("type":"node-detail",)",
      R"("type":"search",)",
      R"("type":"property-stats",)",
      R"("type":"layout",)",
      R"("type":21,)",
      R"("type":22,)",
      R"("type":-1,)",
      R"("expected":{"generation":"g","revision":"1"},)",
      R"("expected":["g","18446744073709551616"],)",
      R"("request_id":"r",)",
      R"("slot":4294967295,)",
      R"("slot":4294967296,)",
      R"("slots":[0,1,2],)",
      R"("handles":[{"id":1}],)",
      R"("predicates":[],)",
      R"("field_refs":[{"field":"name"}],)",
      R"("path":[0,"a"],)",
      R"("limit":null,)",
      R"("appearance":{},)",
      R"("presentation":[],)",
      R"("query":"RETURN 1",)",
      R"("params":{"p":1},)",
      "[",
      "]",
      "{",
      "}",
      ",",
      ":",
      "\"",
      "\\u",
      "\\ud800",
      "null",
      "true",
      "-0",
      "1e400",
      "0.5",
      "18446744073709551615",
      "\xc3\xa9",
      "\xff",
      std::string(130, '['),
      std::string(130, '{')};
  return tokens;
}

}  // namespace fuzz
