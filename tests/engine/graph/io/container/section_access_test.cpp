/*
 * Checks how a cursor cuts a container into consecutive named sections, testing bounds and CRC32
 * digests on the way. A successful cut returns a slice and moves the offset to its end, so
 * sections must be asked for in stored order; a refused cut leaves the offset alone. The name
 * passed with a cut picks the digest to compare and appears in the error text. A second cursor can
 * adopt slices cut earlier, and the last test passes a checked slice on to the zstd decoder.
 */
#include "engine/graph/io/container/section_access.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/base/codec/bounded_zstd.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine {
namespace section_access_tests {
namespace {

using fixtures::byte_span;

// A container body: 13 header bytes, then the sections "alpha" (5 bytes) and "beta" (3 bytes).
const std::string kFile = std::string(13, 'h') + "alpha" + "beta";

TEST(SliceCheckedSection, WalksSectionsInOrder) {
  SectionCursor cursor(byte_span(kFile), 13);
  auto alpha = cursor.slice_checked_section(5, "topology");
  ASSERT_TRUE(alpha) << alpha.error().message;
  EXPECT_EQ(std::string(alpha->begin(), alpha->end()), "alpha");
  EXPECT_EQ(cursor.offset(), 18u);
  auto beta = cursor.slice_checked_section(4, "columns:Person");
  ASSERT_TRUE(beta) << beta.error().message;
  EXPECT_EQ(std::string(beta->begin(), beta->end()), "beta");
  // A section of size 0 at the very end of the container is an empty slice.
  auto empty = cursor.slice_checked_section(0, "embeddings");
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(cursor.offset(), kFile.size());
}

// One cursor runs ahead and cuts the slices; a second then steps over them without cutting again.
// Adoption needs the slice to start at the cursor's offset, in the same buffer, and to have the
// size asked for.
TEST(AdoptCheckedSection, MovesPastOnlyTheNextSliceOfTheSameBytes) {
  SectionCursor ahead(byte_span(kFile), 13);
  auto alpha = ahead.slice_checked_section(5, "topology");
  ASSERT_TRUE(alpha) << alpha.error().message;
  auto beta = ahead.slice_checked_section(4, "columns:Person");
  ASSERT_TRUE(beta) << beta.error().message;

  SectionCursor cursor(byte_span(kFile), 13);
  EXPECT_FALSE(cursor.adopt_checked_section(*beta, 4));   // not the next bytes
  EXPECT_FALSE(cursor.adopt_checked_section(*alpha, 4));  // not the size asked for
  const std::string copy = kFile;
  // Same content at the same offset, but in another string: a slice is matched by where it lies in
  // memory, not by comparing bytes.
  EXPECT_FALSE(cursor.adopt_checked_section(byte_span(copy).subspan(13, 5), 5));  // other bytes
  EXPECT_EQ(cursor.offset(), 13u);
  EXPECT_TRUE(cursor.adopt_checked_section(*alpha, 5));
  EXPECT_EQ(cursor.offset(), 18u);
  // This slice was refused above at offset 13; it fits now that the cursor stands at 18.
  EXPECT_TRUE(cursor.adopt_checked_section(*beta, 4));
  EXPECT_EQ(cursor.offset(), kFile.size());
}

TEST(SliceCheckedSection, RefusesBadBoundsWithoutMoving) {
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::uint64_t size;
    std::string expected;
  };
  // With wrapping 64-bit addition the first case would end at 7 (13 + 2^64 - 6), inside the
  // 22-byte file, so the sum itself has to be checked. The second ends at 23, one too far. The
  // third asks for nothing, yet its start at 100 already lies outside.
  const Case cases[] = {
      {"offset plus size wraps", 13, std::numeric_limits<std::uint64_t>::max() - 5,
       "topology section offset overflow"},
      {"one byte past the end", 13, 10,
       "file is truncated \u2014 topology section needs 10 bytes at offset 13"},
      {"offset past the end", 100, 0,
       "file is truncated \u2014 topology section needs 0 bytes at offset 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SectionCursor cursor(byte_span(kFile), c.offset);
    auto slice = cursor.slice_checked_section(c.size, "topology");
    ASSERT_FALSE(slice);
    EXPECT_EQ(slice.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(slice.error().message, c.expected);
    EXPECT_EQ(cursor.offset(), c.offset);
  }
}

TEST(SliceCheckedSection, ChecksOnlyTheDigestOfTheSameName) {
  const std::uint32_t alpha_crc = fixtures::crc32_of("alpha");
  struct Case {
    const char* name;
    SectionDigests digests;
    std::string expected;  // empty when both sections are read
  };
  // Names are compared whole: "columns:Persons" does not stand for "columns:Person", though one
  // begins with the other. The last case records 42, printed as 0x0000002a, and gives no digest
  // for "topology", so the first section passes unchecked and the second fails.
  const Case cases[] = {
      {"no digests", {}, ""},
      {"matching digests",
       {{"topology", alpha_crc}, {"columns:Person", fixtures::crc32_of("beta")}},
       ""},
      {"digest under an unknown name is never consulted", {{"columns:Place", 42}}, ""},
      {"digest of the other type's columns",
       {{"columns:Persons", 42}, {"topology", alpha_crc}},
       ""},
      {"mismatch on the second section",
       {{"columns:Person", 42}},
       "the 'columns:Person' section of this .trn file is corrupt \u2014 it does not match the "
       "CRC32 digest recorded when the file was written (recorded 0x0000002a, computed "
       "0x8f910463). Restore the file from a backup or rebuild the graph from its source."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SectionCursor cursor(byte_span(kFile), 13, c.digests);
    auto alpha = cursor.slice_checked_section(5, "topology");
    // The digest for "topology" is either absent or right in each case, so the first cut must
    // succeed.
    ASSERT_TRUE(alpha) << alpha.error().message;
    auto beta = cursor.slice_checked_section(4, "columns:Person");
    if (c.expected.empty()) {
      EXPECT_TRUE(beta) << beta.error().message;
    } else {
      ASSERT_FALSE(beta);
      EXPECT_EQ(beta.error().message, c.expected);
      EXPECT_EQ(cursor.offset(), 18u);
    }
  }
}

TEST(SliceCheckedSection, OneFlippedBitFailsTheDigest) {
  // The digest was recorded over "alph`", one bit away from the stored "alpha".
  SectionCursor cursor(byte_span(kFile), 13, {{"topology", fixtures::crc32_of("alph`")}});
  auto slice = cursor.slice_checked_section(5, "topology");
  ASSERT_FALSE(slice);
  EXPECT_EQ(slice.error().kind, IoErrorKind::InvalidData);
  // The recorded value is the CRC32 of "alph`", the computed one that of "alpha"; the message must
  // not swap them.
  EXPECT_EQ(slice.error().message,
            "the 'topology' section of this .trn file is corrupt \u2014 it does not match the "
            "CRC32 digest recorded when the file was written (recorded 0xa7e709fc, computed "
            "0xd0e0396a). Restore the file from a backup or rebuild the graph from its source.");
  EXPECT_EQ(cursor.offset(), 13u);
}

// The recorded 42 is wrong for "alpha", so a digest check made first would report corruption. The
// bounds error has to win, since a digest cannot be computed over bytes the file does not hold.
TEST(SliceCheckedSection, BoundsAreCheckedBeforeTheDigest) {
  SectionCursor cursor(byte_span(kFile), 13, {{"topology", 42}});
  // 13 plus the largest 64-bit value wraps to 12, which lies inside the file.
  auto wrapped =
      cursor.slice_checked_section(std::numeric_limits<std::uint64_t>::max(), "topology");
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().message, "topology section offset overflow");
  auto truncated = cursor.slice_checked_section(100, "topology");
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.error().message,
            "file is truncated \u2014 topology section needs 100 bytes at offset 13");
}

TEST(SliceSection, ChecksTheBoundsAndLeavesTheDigestToTheCaller) {
  SectionCursor cursor(byte_span(kFile), 13, {{"topology", fixtures::crc32_of("alph`")}});
  EXPECT_EQ(cursor.recorded_digest("topology"), fixtures::crc32_of("alph`"));
  // A name with no record gives nullopt rather than a number, so a caller can tell "not recorded"
  // from any CRC32 value.
  EXPECT_EQ(cursor.recorded_digest("columns:Person"), std::nullopt);
  auto truncated = cursor.slice_section(100, "topology");
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.error().message,
            "file is truncated \u2014 topology section needs 100 bytes at offset 13");
  EXPECT_EQ(cursor.offset(), 13u);
  // The digest does not match "alpha", but it is not this cut's to check.
  auto alpha = cursor.slice_section(5, "topology");
  // slice_checked_section refuses the same bytes under this digest; here the caller has to compare
  // against recorded_digest itself.
  ASSERT_TRUE(alpha) << alpha.error().message;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(alpha->data()), alpha->size()), "alpha");
  EXPECT_EQ(cursor.offset(), 18u);
  EXPECT_EQ(SectionCursor(byte_span(kFile), 13).recorded_digest("topology"), std::nullopt);
}

TEST(SectionAccess, DecompressesACheckedSection) {
  // The usual road: cut the section, then decompress it within the output limit.
  const std::string compressed = fixtures::zstd_compress("topology payload");
  const std::string file = std::string(13, 'h') + compressed;
  // The digest covers the compressed bytes as stored, so it is checked before decompression
  // begins.
  SectionCursor cursor(byte_span(file), 13, {{"topology", fixtures::crc32_of(compressed)}});
  auto slice = cursor.slice_checked_section(compressed.size(), "topology");
  ASSERT_TRUE(slice) << slice.error().message;
  auto out = codec::decode_zstd_section(*slice);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->buffer.view(), "topology payload");
}

}  // namespace
}  // namespace section_access_tests
}  // namespace tarnel::engine
