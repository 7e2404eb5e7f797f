// Seeded mutation fuzzing of the JSON API's body extraction (json_body.h): one POST request's
// Content-Type and body, read by the extraction with the decoder of each route under `/api/` that
// takes a JSON body, to the route's record or to its plain-text refusal. The handlers are not run.
// Bounded in time, per-input time and per-input memory (see mutation_driver.h).
//
//   api_body_fuzz [seconds=10] [seed=1] [max_seconds_per_input=5] [max_rss_mib=1024]
//
// An input is: one byte choosing the route, one byte choosing the Content-Type (one of a list, no
// header at all, or the text up to the first newline of the rest), then the body. Besides the
// sanitizers: a refusal is 415, 400 or 422 with a text, and a body that decodes decodes again to
// the same record.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/door_seeds.h"
#include "tests/fuzz/mutation_driver.h"
#include "visual-cli/api/json_body.h"
#include "visual-cli/request/mutation_options_reader.h"
#include "visual-cli/request/presentation_settings_reader.h"
#include "visual-cli/request/request_bodies.h"
#include "visual-cli/request/request_body.h"

namespace {

namespace server = tarnel::server;

[[noreturn]] void fail(const char* what, const std::string& input) {
  std::fprintf(stderr, "FAIL: api_body_fuzz: %s\ninput (%zu bytes): ", what, input.size());
  for (unsigned char c : input) std::fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

// A route's extraction: whether the body decoded (twice alike), or the refusal's status and text.
struct Extracted {
  bool decoded = false;
  unsigned status = 0;
  std::string text;
};
using Extract = std::function<Extracted(const server::HttpRequest&)>;

template <class Decode>
Extract extraction(Decode decode) {
  return [decode](const server::HttpRequest& request) {
    auto body = server::extract_json_body(request, decode);
    if (!body) return Extracted{false, body.error().status, body.error().body};
    auto again = server::extract_json_body(request, decode);
    if (!again || !(*again == *body)) return Extracted{true, 0, "decodes differently twice"};
    return Extracted{true, 0, {}};
  };
}

template <class R>
Extract record_extraction(const tarnel::engine::json::Record<R>& (*record)()) {
  return extraction([record](std::string_view text) {
    return server::deserialize_request_body_from_text(text, record());
  });
}

struct Route {
  std::string_view path;
  Extract extract;
};

// The routes of api_routes.h that read a JSON body, with the same decoders.
const std::vector<Route>& routes() {
  using namespace tarnel::server;
  static const std::vector<Route> table = {
      {"/api/load-nodes", record_extraction(load_nodes_request_record)},
      {"/api/browse-type", record_extraction(browse_type_request_record)},
      {"/api/load-entities", record_extraction(load_entities_request_record)},
      {"/api/expand", record_extraction(expand_request_record)},
      {"/api/collapse", record_extraction(slot_request_record)},
      {"/api/reset", extraction([](std::string_view text) {
         return deserialize_mutation_options_from_json(text);
       })},
      {"/api/calculate", record_extraction(calculate_request_record)},
      {"/api/node", record_extraction(slot_request_record)},
      {"/api/preview", record_extraction(slot_request_record)},
      {"/api/field-detail", record_extraction(field_detail_request_record)},
      {"/api/property-stats", record_extraction(property_stats_request_record)},
      {"/api/cypher", record_extraction(cypher_request_record)},
      {"/api/search", record_extraction(search_request_record)},
      {"/api/records", record_extraction(records_request_record)},
      {"/api/validate", extraction([](std::string_view text) {
         return deserialize_validate_request_from_text(text);
       })},
      {"/api/appearance", extraction([](std::string_view text) {
         return deserialize_appearance_body_from_text(text);
       })},
      {"/api/presentation", record_extraction(presentation_settings_record)},
      {"/api/focus", record_extraction(focus_request_record)},
      {"/api/highlight", record_extraction(highlight_request_record)},
      {"/api/caption", record_extraction(caption_request_record)},
      {"/api/layout", record_extraction(layout_request_record)},
      {"/api/subset", record_extraction(subset_request_record)},
  };
  return table;
}

// Content types by the input's second byte; past the list, none, then the input's own line.
const std::vector<std::string_view> kContentTypes = {
    "application/json",  "application/json; charset=utf-8",
    "Application/JSON",  "application/vnd.a+json",
    "text/plain",        "application/jsonx",
    "application/+json", "application/json;",
    " application/json "};
constexpr std::size_t kNoContentType = 9;
constexpr std::size_t kOwnContentType = 10;

bool check_input(const std::string& input) {
  if (input.size() < 2) return false;
  const Route& route = routes()[static_cast<unsigned char>(input[0]) % routes().size()];
  const std::size_t type = static_cast<unsigned char>(input[1]) % (kOwnContentType + 1);
  server::HttpRequest request;
  request.method = "POST";
  request.target = std::string(route.path);
  request.body = input.substr(2);
  if (type < kContentTypes.size()) {
    request.headers.push_back({"Content-Type", std::string(kContentTypes[type])});
  } else if (type == kOwnContentType) {
    const std::size_t line = request.body.find('\n');
    request.headers.push_back({"content-type", request.body.substr(0, line)});
    request.body = line == std::string::npos ? "" : request.body.substr(line + 1);
  }
  const Extracted got = route.extract(request);
  if (got.decoded) {
    if (!got.text.empty()) fail("a body decodes differently the second time", input);
    return true;
  }
  if (got.status != 415 && got.status != 400 && got.status != 422) {
    fail("a refusal with a status other than 415, 400 or 422", input);
  }
  if (got.text.empty()) fail("a refusal without a text", input);
  return false;
}

std::size_t route_index(std::string_view path) {
  for (std::size_t i = 0; i < routes().size(); ++i) {
    if (routes()[i].path == path) return i;
  }
  return routes().size();
}

// Every seed message posted to the route of its kind, and every body line of the seed file to
// every route, as JSON; a few with the other content types.
std::vector<std::string> api_seeds() {
  std::vector<std::string> seeds;
  const std::vector<std::string> bodies = fuzz::seed_lines("api_bodies.txt");
  std::size_t n = 0;
  for (const std::string& message : fuzz::seed_lines("ws_requests.txt")) {
    if (message.rfind("{\"type\":\"", 0) != 0) continue;
    const std::size_t end = message.find('"', 9);
    std::string kind = message.substr(9, end == std::string::npos ? 0 : end - 9);
    if (kind == "node-detail") kind = "node";
    const std::size_t route = route_index("/api/" + kind);
    if (route == routes().size()) continue;
    seeds.push_back(std::string{static_cast<char>(route), static_cast<char>(n++ % 4)} + message);
  }
  for (const std::string& body : bodies) {
    for (std::size_t route = 0; route < routes().size(); ++route) {
      seeds.push_back(std::string{static_cast<char>(route), 0} + body);
    }
  }
  seeds.push_back(std::string{5, static_cast<char>(kNoContentType)} + "garbage");
  seeds.push_back(std::string{3, static_cast<char>(kOwnContentType)} +
                  "application/merge-patch+json; a=b\n{\"slot\":1}");
  return seeds;
}

std::string mutate_input(std::mt19937_64& rng, const std::string& input, std::string_view splice) {
  std::string s = fuzz::mutate(rng, input, splice);
  if (rng() % 2 == 0 && s.size() > 2) {
    const auto& tokens = fuzz::ws_request_tokens();
    s.insert(2 + rng() % (s.size() - 2), tokens[rng() % tokens.size()]);
  }
  if (rng() % 8 == 0 && !s.empty()) s[0] = static_cast<char>(rng() % routes().size());
  if (s.size() > fuzz::kMaxInputBytes) s.resize(fuzz::kMaxInputBytes);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  return fuzz::run_driver("api_body_fuzz", argc, argv, api_seeds(), check_input, mutate_input);
}
