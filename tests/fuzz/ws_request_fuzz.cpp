// Seeded mutation fuzzing of the WebSocket request reader (deserialize_shared_request): one text
// message as the socket hands it over, through the envelope ("type", "request_id", "expected") and
// the kind's body to the core request record, or to its error. Bounded in time, per-input time and
// per-input memory (see mutation_driver.h).
//
//   ws_request_fuzz [seconds=10] [seed=1] [max_seconds_per_input=5] [max_rss_mib=1024]
//
// Besides the sanitizers, every refusal must carry a message and the position the reader promises
// (" at line L column C"), and every accepted message must decode again to the same record. The
// same text also goes, as a whole document, to the readers of the pieces a body holds (a field
// reference, a typed value, subset filters and a predicate, view references, a revision stamp, a
// node handle, a render request), which the seeds from their own tests reach directly.

#include <cstdio>
#include <cstdlib>

#include "engine/base/json/text_source.h"
#include "tests/fuzz/door_seeds.h"
#include "tests/fuzz/mutation_driver.h"
#include "visual-cli/request/field_ref_reader.h"
#include "visual-cli/request/node_handle_reader.h"
#include "visual-cli/request/render_request_reader.h"
#include "visual-cli/request/revision_stamp_reader.h"
#include "visual-cli/request/subset_filter_reader.h"
#include "visual-cli/request/typed_value_reader.h"
#include "visual-cli/request/view_reference_reader.h"
#include "visual-cli/ws/shared_request.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& input) {
  std::fprintf(stderr, "FAIL: ws_request_fuzz: %s\ninput (%zu bytes): ", what, input.size());
  for (unsigned char c : input) std::fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

std::string mutate_message(std::mt19937_64& rng, const std::string& input,
                           std::string_view splice) {
  std::string s = fuzz::mutate(rng, input, splice);
  if (rng() % 2 == 0) {
    const auto& tokens = fuzz::ws_request_tokens();
    const std::size_t at = s.empty() ? 0 : rng() % s.size();
    s.insert(at, tokens[rng() % tokens.size()]);
  }
  if (s.size() > fuzz::kMaxInputBytes) s.resize(fuzz::kMaxInputBytes);
  return s;
}

namespace json = tarnel::engine::json;

// `read` over the whole text: its value or its error, which must carry a message.
template <class Read>
void check_piece(const std::string& input, Read read) {
  json::TextSource source(input);
  auto value = read(source);
  if (value) {
    if (auto end = source.end_document(); !end && end.error().message.empty()) {
      fail("a refusal after a piece without a message", input);
    }
  } else if (source.fix(value.error()).message.empty()) {
    fail("a piece's refusal without a message", input);
  }
}

void check_pieces(const std::string& input) {
  namespace server = tarnel::server;
  check_piece(input, [](json::Source& s) { return server::read_field_ref(s); });
  check_piece(input, [](json::Source& s) { return server::read_typed_value(s); });
  check_piece(input, [](json::Source& s) { return server::read_subset_filters(s); });
  check_piece(input, [](json::Source& s) { return server::read_subset_predicate(s); });
  check_piece(input, [](json::Source& s) { return server::read_view_reference_list(s); });
  check_piece(input, [](json::Source& s) { return server::read_revision_stamp(s); });
  check_piece(input, [](json::Source& s) { return server::read_node_handle(s); });
  if (auto render = server::deserialize_render_request_from_json(input);
      !render && render.error().message.empty()) {
    fail("a render refusal without a message", input);
  }
}

bool check_message(const std::string& input) {
  check_pieces(input);
  auto request = tarnel::server::deserialize_shared_request(input);
  if (!request) {
    const auto& error = request.error();
    if (error.message.empty()) fail("a refusal without a message", input);
    if (!error.has_position()) fail("a refusal without a position", input);
    return false;
  }
  auto again = tarnel::server::deserialize_shared_request(input);
  if (!again || !(*again == *request)) {
    fail("an accepted message decodes differently a second time", input);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return fuzz::run_driver("ws_request_fuzz", argc, argv, fuzz::seed_lines("ws_requests.txt"),
                          check_message, mutate_message);
}
