/*
 * Checks how load settings are read from two environment variables and how storage modes are read
 * from a graph's metadata. Pure parsers take an optional text and return a value plus an optional
 * warning; read_load_env feeds them the environment and prints the warnings to stderr. A bad
 * variable never stops a load, it only falls back to the default, whereas an unknown storage mode
 * in the metadata is an error. The warning texts are shared between the parser tests and the
 * environment tests, so both must see the same wording.
 */
#include "engine/graph/io/load_options.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "engine/graph/records/file_metadata.h"

namespace tarnel::engine {
namespace load_options_tests {
namespace {

constexpr char kDeferWarning2[] =
    "tarnel: ignoring TARNEL_DEFER_INDEX_REBUILD=\"2\" \u2014 expected one of 1/true/yes/on or "
    "0/false/no/off; loading with indexes built";

// Empty and blank texts count as unset and give no warning. Trimming also removes the no-break
// space U+00A0 and the ideographic space U+3000, not just ASCII blanks. The warning shows the text
// after trimming and lower-casing, with quotes escaped.
TEST(ParseDeferIndexRebuild, ReadsWordsCaseInsensitivelyAfterTrimming) {
  struct Case {
    const char* name;
    std::optional<std::string_view> raw;
    bool expected;
    std::optional<std::string> warning;
  };
  const Case cases[] = {
      {"unset", std::nullopt, false, {}},
      {"on with blanks", "  On\t", true, {}},
      {"upper-case true", "TRUE", true, {}},
      {"one", "1", true, {}},
      {"yes", "yes", true, {}},
      {"off", "OFF", false, {}},
      {"zero", "0", false, {}},
      {"no-break spaces trimmed", "\u00a0yes\u3000", true, {}},
      {"empty", "", false, {}},
      {"all blank", "   ", false, {}},
      {"two warns", "2", false, kDeferWarning2},
      {"lower-cased and escaped in the warning", " Ma\"Ybe ", false,
       "tarnel: ignoring TARNEL_DEFER_INDEX_REBUILD=\"ma\\\"ybe\" \u2014 expected one of "
       "1/true/yes/on or 0/false/no/off; loading with indexes built"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parse_defer_index_rebuild(c.raw);
    EXPECT_EQ(got.value, c.expected);
    EXPECT_EQ(got.warning, c.warning);
  }
}

// The caller passes the value with its quotes already around it.
std::string ceiling_warning(std::string_view shown) {
  return "tarnel: ignoring TARNEL_MAX_LOAD_MB=" + std::string(shown) +
         " \u2014 expected a whole number of megabytes; loading with NO memory ceiling";
}

// An unset value means no ceiling, while "0" is a real ceiling of zero bytes. Megabytes become
// bytes by a shift of 20, so "+512" gives 512 × 1,048,576 = 536,870,912. Unlike the index setting,
// the warning keeps the letter case of the input.
TEST(ParseMaxLoadMb, ShiftsMegabytesAndWarnsOnAnythingElse) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    std::optional<std::string_view> raw;
    std::optional<std::uint64_t> expected;
    std::optional<std::string> warning;
  };
  const Case cases[] = {
      {"unset", std::nullopt, std::nullopt, {}},
      {"blank", "  ", std::nullopt, {}},
      {"plus sign", "+512", 536'870'912, {}},
      {"zero", "0", 0, {}},
      {"trimmed", " 1 ", 1 << 20, {}},
      {"largest shiftable", "17592186044415", 17'592'186'044'415ull << 20, {}},
      {"saturates above 2^44 - 1", "17592186044416", kMax, {}},
      {"u64 max saturates", "18446744073709551615", kMax, {}},
      {"negative", "-1", std::nullopt, ceiling_warning("\"-1\"")},
      {"fraction", "1.5", std::nullopt, ceiling_warning("\"1.5\"")},
      {"exponent", "1e3", std::nullopt, ceiling_warning("\"1e3\"")},
      {"lone plus", "+", std::nullopt, ceiling_warning("\"+\"")},
      {"overflow", "18446744073709551616", std::nullopt,
       ceiling_warning("\"18446744073709551616\"")},
      {"case kept", " 12MB ", std::nullopt, ceiling_warning("\"12MB\"")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parse_max_load_mb(c.raw);
    EXPECT_EQ(got.value, c.expected);
    EXPECT_EQ(got.warning, c.warning);
  }
}

TEST(MegabytesToBytes, SaturatesAboveTheShiftableRange) {
  EXPECT_EQ(megabytes_to_bytes(0), 0u);
  EXPECT_EQ(megabytes_to_bytes(3), 3u << 20);
  EXPECT_EQ(megabytes_to_bytes((1ull << 44) - 1), ((1ull << 44) - 1) << 20);
  EXPECT_EQ(megabytes_to_bytes(1ull << 44), std::numeric_limits<std::uint64_t>::max());
}

// The environment belongs to the whole process, so variables set by one test would leak into later
// ones. TearDown clears both, even when an assertion ended the test early.
class ReadLoadEnv : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv(kMaxLoadMbVar);
    unsetenv(kDeferIndexRebuildVar);
  }
};

TEST_F(ReadLoadEnv, TakesDefaultsFromTheEnvironmentEachCall) {
  // The shell that runs the tests may have set these, so they are cleared before the defaults are
  // checked.
  unsetenv(kMaxLoadMbVar);
  unsetenv(kDeferIndexRebuildVar);
  ::testing::internal::CaptureStderr();
  LoadOptions none = read_load_env();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(none.max_load_bytes);
  EXPECT_FALSE(none.defer_index_rebuild);
  EXPECT_FALSE(none.storage_mode);

  // Changing the variables between two reads in one process shows that the first result is not
  // cached. The last argument, 1, lets setenv overwrite an existing value.
  setenv(kMaxLoadMbVar, "+512", 1);
  setenv(kDeferIndexRebuildVar, " On ", 1);
  LoadOptions set = read_load_env();
  EXPECT_EQ(set.max_load_bytes, 536'870'912u);
  EXPECT_TRUE(set.defer_index_rebuild);
  // Neither variable carries a storage mode, so it stays unset here as well.
  EXPECT_FALSE(set.storage_mode);
}

TEST_F(ReadLoadEnv, WritesOneWarningLinePerUnparsableVariable) {
  setenv(kMaxLoadMbVar, "1.5", 1);
  setenv(kDeferIndexRebuildVar, "2", 1);
  ::testing::internal::CaptureStderr();
  LoadOptions options = read_load_env();
  // The index warning comes first although the ceiling was set first: the output order is that of
  // read_load_env. Each warning ends in its own newline.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            fmt::format("{}\n{}\n", kDeferWarning2, ceiling_warning("\"1.5\"")));
  EXPECT_FALSE(options.max_load_bytes);
  EXPECT_FALSE(options.defer_index_rebuild);
}

// The bytes 0xff and 0xfe cannot occur in UTF-8. Such a value is treated as unset and gives no
// warning, unlike readable text that fails to parse.
TEST_F(ReadLoadEnv, IgnoresValuesThatAreNotUtf8) {
  setenv(kMaxLoadMbVar, "\xff", 1);
  setenv(kDeferIndexRebuildVar, "\xfe", 1);
  ::testing::internal::CaptureStderr();
  LoadOptions options = read_load_env();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(options.max_load_bytes);
  EXPECT_FALSE(options.defer_index_rebuild);
}

TEST(FileStorageMode, ReadsTheRecordedModeAndRefusesUnknownTexts) {
  records::FileMetadata metadata;
  // Metadata that records no mode means Memory, the same as the text "default".
  EXPECT_EQ(file_storage_mode(metadata), StorageMode::Memory);
  // std::pair deduces const char* for each literal whatever its length, so the four pairs share
  // one type and can form a single list.
  for (auto [text, mode] :
       {std::pair{"default", StorageMode::Memory}, std::pair{"memory", StorageMode::Memory},
        std::pair{"mapped", StorageMode::Mapped}, std::pair{"disk", StorageMode::Disk}}) {
    SCOPED_TRACE(text);
    metadata.storage_mode = text;
    EXPECT_EQ(file_storage_mode(metadata), mode);
  }
  // Matching is case-sensitive here, unlike the words accepted from the environment.
  metadata.storage_mode = "MAPPED";
  auto refused = file_storage_mode(metadata);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(refused.error().message,
            "graph metadata records storage mode 'MAPPED', which this build does not recognise "
            "(known modes: 'memory', 'mapped', 'disk'). The graph was probably written by a newer "
            "tarnel \u2014 upgrade tarnel, or rebuild the graph from its source.");
}

// The two refusals take different ends of the conversion: disk_directory_refusal names the target
// mode, disk_in_place_refusal the mode the graph has now. Swapping the arguments would still
// compile and give a misleading message.
TEST(StorageModeTexts, NameEachModeInTheRefusals) {
  EXPECT_EQ(storage_mode_name(StorageMode::Memory), "memory");
  EXPECT_EQ(storage_mode_name(StorageMode::Mapped), "mapped");
  EXPECT_EQ(storage_mode_name(StorageMode::Disk), "disk");
  EXPECT_EQ(disk_directory_refusal(StorageMode::Mapped),
            "this graph is a disk-mode directory, which cannot be converted to 'mapped': the "
            "directory *is* the graph (CSR + mmap), not a payload a portable backend could adopt. "
            "Open a `.trn` file rather than a disk-graph directory, or export the data and "
            "rebuild it in the mode you want.");
  EXPECT_EQ(disk_in_place_refusal(StorageMode::Memory),
            "a 'memory' graph cannot be converted to disk mode in place: a disk graph is a "
            "directory, not a file. Call `enable_disk_mode()` on the opened graph and save it to "
            "a directory path, or create the directory graph directly.");
}

}  // namespace
}  // namespace load_options_tests
}  // namespace tarnel::engine
