/*
 * Checks how a bookmark's source, either durable with a file fingerprint or session-only with a
 * generation and reason, is read from and written to JSON. Small builders make the expected
 * sources, and a table pairs JSON texts with either a source or the exact error message.
 * Fingerprints and their kinds are also read directly from buffered content, without the enclosing
 * source. The writing test compares the compact text and then reads the same value tree back, so
 * reader and writer are held to one format.
 */
#include "visual-cli/views/bookmark_source_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"
#include "engine/base/json/writer.h"
#include "tests/visual-cli/views/stored_document_cases.h"

namespace tarnel::server {
namespace bookmark_source_codec_tests {
namespace {

namespace json = engine::json;
using visual::BookmarkSource;
using visual::SourceFingerprint;
using visual::SourceKind;

using stored_document_cases::tree;

// Apart from the kind, the fields equal those in kFingerprint, so both must change together or the
// accepted cases stop matching.
BookmarkSource durable(SourceKind kind) {
  return BookmarkSource{BookmarkSource::Durable{SourceFingerprint{"/g.tvg", kind, "0.17.7", "ff"}}};
}
BookmarkSource session_only(std::string generation, std::string reason) {
  return BookmarkSource{BookmarkSource::SessionOnly{std::move(generation), std::move(reason)}};
}

// A durable source whose fingerprint is the JSON text `fingerprint`.
std::string durable_with(const std::string& fingerprint) {
  // The text is pasted in unchecked, which lets cases put null, an array or a malformed object
  // where the fingerprint belongs.
  return R"({"kind":"durable","source":)" + fingerprint + "}";
}
const std::string kFingerprint =
    R"({"canonical_path":"/g.tvg","kind":"file-sha256","engine_version":"0.17.7","fingerprint":"ff"})";

// Sources and fingerprints are accepted as objects with keys in any order or as arrays in field
// order. In a source array the first element is the kind, so ["session-only","g","r"] means
// generation "g" and reason "r". A fingerprint array has no such tag: its four elements are path,
// kind, engine version and fingerprint. A fingerprint's kind may be a plain string or a map with
// one key.
TEST(BookmarkSourceCodec, ReadsASource) {
  // The third member is the expected source or the full error text. Lengths in errors leave out
  // the source's tag: ["session-only","g"] has length 1 and ["durable"] has length 0, whereas a
  // fingerprint array of three strings has length 3. With several keys missing, the first in field
  // order is named, so {"fingerprint":"f"} complains about `canonical_path`. The wording of the
  // expected names also depends on their number: one stands alone, two are joined by "or", four
  // follow "one of".
  const reader_cases::ReaderCase<BookmarkSource> cases[] = {
      {"session-only, kind in the middle",
       R"({"reason":"r","kind":"session-only","generation":"g"})", session_only("g", "r")},
      {"session-only array", R"(["session-only","g","r"])", session_only("g", "r")},
      {"durable", durable_with(kFingerprint), durable(SourceKind::File)},
      {"durable array, fingerprint array",
       R"(["durable",["/g.tvg","published-generation","0.17.7","ff"]])",
       durable(SourceKind::PublishedGeneration)},
      {"kind as a map with null",
       durable_with(
           R"({"canonical_path":"/g.tvg","kind":{"published-generation":null},"engine_version":"0.17.7","fingerprint":"ff"})"),
       durable(SourceKind::PublishedGeneration)},
      // The fingerprint is read as buffered content, which also takes an empty object.
      {"kind as a map with an empty object",
       durable_with(
           R"({"canonical_path":"/g.tvg","kind":{"file-sha256":{}},"engine_version":"0.17.7","fingerprint":"ff"})"),
       durable(SourceKind::File)},
      {"null", "null", "invalid type: null, expected internally tagged enum BookmarkSource"},
      {"a string", R"("durable")",
       "invalid type: string \"durable\", expected internally tagged enum BookmarkSource"},
      {"no kind", R"({"generation":"g","reason":"r"})", "missing field `kind`"},
      {"empty array", "[]", "missing field `kind`"},
      {"kind not a string", R"({"kind":true})",
       "invalid type: boolean `true`, expected variant identifier"},
      {"unknown kind", R"({"kind":"session"})",
       "unknown variant `session`, expected `durable` or `session-only`"},
      {"session-only without fields", R"({"kind":"session-only"})", "missing field `generation`"},
      {"session-only without reason", R"({"kind":"session-only","generation":"g"})",
       "missing field `reason`"},
      {"durable without source", R"({"kind":"durable"})", "missing field `source`"},
      {"extra key on durable", R"({"kind":"durable","note":1,"source":)" + kFingerprint + "}",
       "unknown field `note`, expected `source`"},
      {"extra key on session-only",
       R"({"kind":"session-only","generation":"g","reason":"r","x":0})",
       "unknown field `x`, expected `generation` or `reason`"},
      {"short session-only array", R"(["session-only","g"])",
       "invalid length 1, expected struct variant BookmarkSource::SessionOnly with 2 elements"},
      {"long session-only array", R"(["session-only","g","r","s"])",
       "invalid length 3, expected 2 elements in sequence"},
      {"short durable array", R"(["durable"])",
       "invalid length 0, expected struct variant BookmarkSource::Durable with 1 element"},
      {"long durable array", R"(["durable",)" + kFingerprint + ",1]",
       "invalid length 2, expected 1 element in sequence"},
      {"generation a number", R"({"kind":"session-only","generation":1,"reason":"r"})",
       "invalid type: integer `1`, expected a string"},
      {"fingerprint null", durable_with("null"),
       "invalid type: null, expected struct SourceFingerprint"},
      {"fingerprint kind durable",
       durable_with(
           R"({"canonical_path":"p","kind":"durable","engine_version":"v","fingerprint":"f"})"),
       "unknown variant `durable`, expected `file-sha256` or `published-generation`"},
      {"fingerprint kind with two keys",
       durable_with(
           R"({"canonical_path":"p","kind":{"file-sha256":null,"published-generation":null},"engine_version":"v","fingerprint":"f"})"),
       "invalid value: map, expected map with a single key"},
      {"fingerprint kind with a value",
       durable_with(
           R"({"canonical_path":"p","kind":{"file-sha256":1},"engine_version":"v","fingerprint":"f"})"),
       "invalid type: integer `1`, expected unit"},
      {"fingerprint kind a number",
       durable_with(R"({"canonical_path":"p","kind":0,"engine_version":"v","fingerprint":"f"})"),
       "invalid type: integer `0`, expected string or map"},
      {"fingerprint extra key",
       durable_with(
           R"({"canonical_path":"p","kind":"file-sha256","engine_version":"v","fingerprint":"f","a":0})"),
       "unknown field `a`, expected one of `canonical_path`, `kind`, `engine_version`, "
       "`fingerprint`"},
      {"fingerprint keys missing", durable_with(R"({"fingerprint":"f"})"),
       "missing field `canonical_path`"},
      {"fingerprint path a number",
       durable_with(
           R"({"canonical_path":1,"kind":"file-sha256","engine_version":"v","fingerprint":"f"})"),
       "invalid type: integer `1`, expected a string"},
      {"short fingerprint array", durable_with(R"(["p","file-sha256","v"])"),
       "invalid length 3, expected struct SourceFingerprint with 4 elements"},
      {"five-string fingerprint", durable_with(R"(["p","file-sha256","v","f","x"])"),
       "invalid length 5, expected 4 elements in sequence"},
  };
  // The function under test takes a value tree instead of text, which is why none of the messages
  // above ends in a line and column.
  stored_document_cases::expect_tree_cases<BookmarkSource>(cases,
                                                           deserialize_bookmark_source_from_value);
}

// Calls the two inner readers on their own, so a failure here points at the fingerprint or its
// kind and not at the handling of the source around it.
TEST(BookmarkSourceCodec, ReadsFingerprintsAndKindsFromBufferedContent) {
  auto content = json::parse_content(kFingerprint);
  ASSERT_TRUE(content.has_value());
  auto fingerprint = deserialize_source_fingerprint_from_content(*content);
  ASSERT_TRUE(fingerprint.has_value()) << fingerprint.error().text();
  // The extra parentheses keep the macro from taking the commas inside the braces as argument
  // separators.
  EXPECT_EQ(*fingerprint, (SourceFingerprint{"/g.tvg", SourceKind::File, "0.17.7", "ff"}));

  auto twice = json::parse_content(
      R"({"canonical_path":"a","canonical_path":"b","kind":"file-sha256","engine_version":"v","fingerprint":"f"})");
  // Parsing has to succeed with the repeated key, because buffered content keeps both entries. The
  // refusal then comes from the fingerprint reader, even though every required field is present.
  ASSERT_TRUE(twice.has_value());
  auto refused = deserialize_source_fingerprint_from_content(*twice);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "duplicate field `canonical_path`");

  // One kind in each accepted spelling: a bare string, and a one-key map whose value is empty.
  const std::pair<std::string, SourceKind> kinds[] = {
      {R"("file-sha256")", SourceKind::File},
      {R"({"published-generation":{}})", SourceKind::PublishedGeneration},
  };
  for (const auto& [text, kind] : kinds) {
    auto kind_content = json::parse_content(text);
    ASSERT_TRUE(kind_content.has_value());
    auto read = deserialize_fingerprint_kind_from_content(*kind_content);
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(*read, kind);
  }
}

// Keys come out sorted, not in field order: "generation" precedes "kind" and "reason", and inside
// the fingerprint "kind" comes last. The expected texts must follow that order.
TEST(BookmarkSourceCodec, WritesSourcesThatReadBack) {
  struct WriteCase {
    std::string name;
    BookmarkSource source;
    std::string text;
  };
  // The last check of this test refers to the published-generation row as cases[2], so rows may be
  // added after it but not before it.
  const WriteCase cases[] = {
      {"session-only", session_only("123-456-7", "in-memory graph has no verified file provenance"),
       R"({"generation":"123-456-7","kind":"session-only","reason":"in-memory graph has no verified file provenance"})"},
      {"file", durable(SourceKind::File),
       R"({"kind":"durable","source":{"canonical_path":"/g.tvg","engine_version":"0.17.7","fingerprint":"ff","kind":"file-sha256"}})"},
      {"published generation", durable(SourceKind::PublishedGeneration),
       R"({"kind":"durable","source":{"canonical_path":"/g.tvg","engine_version":"0.17.7","fingerprint":"ff","kind":"published-generation"}})"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const json::Value written = serialize_bookmark_source_to_value(c.source);
    EXPECT_EQ(json::to_json_text(written), c.text);
    // Reads the tree just written, not the expected text, so the writer's own output must be
    // acceptable to the reader.
    auto back = deserialize_bookmark_source_from_value(written);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, c.source);
  }
  // A kind read as a one-key map is written back as its name.
  auto read = deserialize_bookmark_source_from_value(tree(durable_with(
      R"({"canonical_path":"/g.tvg","kind":{"published-generation":null},"engine_version":"0.17.7","fingerprint":"ff"})")));
  ASSERT_TRUE(read.has_value()) << read.error().text();
  // Only the meaning of the kind survives reading, not its spelling: the map form yields the same
  // text as the row built from the enum.
  EXPECT_EQ(json::to_json_text(serialize_bookmark_source_to_value(*read)), cases[2].text);
}

}  // namespace
}  // namespace bookmark_source_codec_tests
}  // namespace tarnel::server
