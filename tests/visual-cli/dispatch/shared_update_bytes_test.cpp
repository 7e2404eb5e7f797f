// The bytes of every SHARED_UPDATE group (record, POINTS, LINKS) that a fixed sequence of changes
// publishes on the small fixture graph, and of the late joiner's view after each change, compared
// with the frames stored in tests/fixtures/shared_update/. The stored frames were written by the
// publication path before it learnt to reuse the work of earlier revisions; they keep every later
// form of that path byte for byte the same. The session's generation and the measured times, which
// differ per run, are written "<generation>" and "<ms>" in the stored text.
//
// TARNEL_REGENERATE_GOLDEN=1 rewrites the stored file from what the path publishes now.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/visual-cli/dispatch/dispatch_fixture.h"
#include "visual-cli/broadcast/broadcast_channel.h"
#include "visual-cli/dispatch/dispatch.h"
#include "visual-cli/ws/shared_request.h"
#include "visual-core/protocol/frame.h"
#include "visual-core/protocol/message_type.h"
#include "visual-core/session/session.h"
#include "visual-core/shared/late_joiner_sync.h"

namespace tarnel::server {
namespace shared_update_bytes_test {
namespace {

using namespace dispatch_fixture;

// Requests as a browser sends them; slots are those the earlier steps gave out.
const std::vector<std::string_view> kSteps = {
    R"({"type":"browse-type","node_type":"Person","request_id":"b1"})",
    R"({"type":"expand","slot":2,"request_id":"e1"})",
    R"({"type":"load-nodes","handles":[{"generation":"<generation>","node_id":0}]})",
    R"({"type":"presentation","label_density":0.25,"request_id":"p1"})",
    R"({"type":"highlight","slots":[2,3],"concept":"highlighted"})",
    R"({"type":"highlight","slots":[3],"concept":"selected"})",
    R"({"type":"focus","slots":[2,4]})",
    R"({"type":"caption","caption_by":"name"})",
    R"({"type":"calculate","kind":"degree"})",
    R"({"type":"subset","predicates":[{"id":"f1","enabled":true,"predicate":{"kind":"type","node_types":["Person"]}}]})",
    R"({"type":"style","appearance":{"color_by":"type"}})",
    R"({"type":"load-nodes","handles":[{"generation":"<generation>","node_id":2}]})",
    R"({"type":"layout","kernel":"radial","seed_slot":2})",
    R"({"type":"collapse","slot":2,"request_id":"c1"})",
    R"({"type":"cypher","query":"MATCH (p:Person)-[r:WORKS_AT]->(c) RETURN p, r, c","as_graph":true})",
    R"({"type":"search","query":"o","request_id":"s1"})",
    R"({"type":"subset","predicates":[]})",
    R"({"type":"reset","request_id":"r1"})",
    R"({"type":"browse-type","node_type":"City"})",
};

std::string replaced_all(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Measured times differ per run (a calculation's "elapsed_ms", a server layout's "layout_ms"):
// their digits are written "<ms>".
std::string without_measured_times(std::string text) {
  for (const std::string_view key : {"\"elapsed_ms\":", "\"layout_ms\":"}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      at += key.size();
      std::size_t end = at;
      while (end < text.size() && text[end] != ',' && text[end] != '}') ++end;
      text.replace(at, end - at, "<ms>");
    }
  }
  return text;
}

// One frame as a line of its header words and a line of its payload: JSON as text with the
// generation replaced, a number array as hex bytes. Checks the padding on the way.
void describe_frame(std::ostringstream& out, const visual::Frame& frame,
                    const std::string& generation) {
  const visual::FrameHeader header = visual::frame_header(frame);
  const std::size_t padded = (header.payload_length + 3) / 4 * 4;
  EXPECT_EQ(frame.size(), visual::kHeaderBytes + padded);
  for (std::size_t i = visual::kHeaderBytes + header.payload_length; i < frame.size(); ++i) {
    EXPECT_EQ(frame[i], 0) << "padding byte " << i;
  }
  const std::string payload(reinterpret_cast<const char*>(frame.data()) + visual::kHeaderBytes,
                            header.payload_length);
  out << "frame version=" << header.version << " type=" << header.message_type
      << " sequence=" << header.sequence << " flags=" << header.flags
      << " offset=" << header.payload_offset;
  const auto type = static_cast<visual::MessageType>(header.message_type);
  if (type == visual::MessageType::Points || type == visual::MessageType::Links) {
    out << " length=" << header.payload_length << "\n";
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char byte : payload) {
      const auto b = static_cast<unsigned char>(byte);
      out << kHex[b >> 4] << kHex[b & 0xF];
    }
    out << "\n";
    return;
  }
  out << "\n" << without_measured_times(replaced_all(payload, generation, "<generation>")) << "\n";
}

void describe_group(std::ostringstream& out, const visual::FrameGroup& group,
                    const std::string& generation) {
  for (const visual::Frame& frame : group) describe_frame(out, frame, generation);
}

// Every step's broadcast group and the late joiner's view after it, as text.
std::string published_sequence() {
  const AppState state = small_state();
  const std::string generation = state.session->generation();
  BroadcastReceiver receiver = state.updates.subscribe();
  std::ostringstream out;
  for (const std::string_view step : kSteps) {
    out << "step " << step << "\n";
    auto request =
        deserialize_shared_request(replaced_all(std::string(step), "<generation>", generation));
    EXPECT_TRUE(request.has_value()) << step;
    if (!request) continue;
    const auto outcome =
        dispatch_wait(state, std::move(request->request), std::move(request->options));
    if (!outcome) {
      out << "refused "
          << replaced_all(api_error_display(outcome.error()), generation, "<generation>") << "\n";
    }
    for (BroadcastEvent event = receiver.try_recv(); event.kind == BroadcastEvent::Kind::Item;
         event = receiver.try_recv()) {
      out << "published\n";
      describe_group(out, *event.item, generation);
    }
    const auto sync = visual::protocol_encode_late_joiner_sync(*state.session);
    EXPECT_TRUE(sync.has_value());
    if (!sync) continue;
    out << "late joiner\n";
    describe_group(out, sync->back(), generation);
  }
  return out.str();
}

std::filesystem::path stored_path() {
  const char* root = std::getenv("TARNEL_SOURCE_DIR");
  EXPECT_NE(root, nullptr) << "TARNEL_SOURCE_DIR names the repository root";
  return std::filesystem::path(root == nullptr ? "." : root) /
         "tests/fixtures/shared_update/small_graph_sequence.txt";
}

// The first line on which two texts differ, for a readable failure.
std::string first_difference(const std::string& stored, const std::string& published) {
  std::istringstream a(stored);
  std::istringstream b(published);
  std::string left;
  std::string right;
  for (int line = 1;; ++line) {
    const bool more_left = static_cast<bool>(std::getline(a, left));
    const bool more_right = static_cast<bool>(std::getline(b, right));
    if (!more_left && !more_right) return "none";
    if (left != right || more_left != more_right) {
      return "line " + std::to_string(line) + ":\n  stored    " + left.substr(0, 400) +
             "\n  published " + right.substr(0, 400);
    }
  }
}

TEST(SharedUpdateBytes, EveryChangeAndEveryLateJoinerViewMatchesTheStoredFrames) {
  const std::string published = published_sequence();
  // The sequence published something at every step but the refused ones, and the record carries
  // the whole snapshot: a change that published nothing would make the stored file meaningless.
  EXPECT_NE(published.find("published\n"), std::string::npos);
  EXPECT_NE(published.find("\"snapshot\":{\"stamp\""), std::string::npos);
  const std::filesystem::path path = stored_path();
  if (std::getenv("TARNEL_REGENERATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << published;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path << " is missing; run with TARNEL_REGENERATE_GOLDEN=1";
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_TRUE(stored.str() == published)
      << path << " differs from what is published; first difference at "
      << first_difference(stored.str(), published);
}

// The same sequence twice in one process (two sessions) gives the same text: nothing kept between
// sessions leaks into another session's frames.
TEST(SharedUpdateBytes, TwoSessionsPublishTheSameSequence) {
  EXPECT_TRUE(published_sequence() == published_sequence());
}

}  // namespace
}  // namespace shared_update_bytes_test
}  // namespace tarnel::server
