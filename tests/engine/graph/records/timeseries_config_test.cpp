/*
 * Decodes small JSON texts into TimeseriesConfig and TemporalConfig and checks either the whole
 * record or the exact error text. The tests run tables of named inputs, with SCOPED_TRACE naming
 * the failing row. They show the contrast between the two records: TimeseriesConfig may leave
 * fields out, while TemporalConfig needs both. A map of configs is also decoded, where a repeated
 * type is allowed although a repeated field inside one config is not.
 */
#include "engine/graph/records/timeseries_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/records/decode_outcome.h"

namespace tarnel::engine::records {
namespace timeseries_config_tests {
namespace {

using testing::message_of;

TEST(TimeseriesConfig, EveryFieldHasADefault) {
  struct Case {
    const char* name;
    const char* input;
    TimeseriesConfig expected;
  };
  // An array fills the fields by position: resolution, channels, units, bin_type. So ["1h"] sets
  // only the resolution, and the other three keep their defaults.
  const std::vector<Case> cases = {
      {"empty object", "{}", {}},
      {"empty array", "[]", {}},
      {"resolution only", R"(["1h"])", {"1h", {}, {}, std::nullopt}},
      {"null bin type", R"({"bin_type": null})", {}},
      {"unit for an unlisted channel",
       R"({"resolution": "1d", "channels": ["t", "t"], "units": {"p": "hPa"}, "bin_type": "mean",
           "extra": {"any": [true]}})",
       {"1d", {"t", "t"}, {{"p", "hPa"}}, "mean"}},
      {"full array", R"(["1d", ["a"], {"a": "m"}, "sum"])", {"1d", {"a"}, {{"a", "m"}}, "sum"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = json::decode_text<TimeseriesConfig>(c.input);
    ASSERT_TRUE(config.has_value()) << config.error().text();
    EXPECT_EQ(*config, c.expected);
  }
}

TEST(TimeseriesConfig, Refusals) {
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // There are four positions, so a fifth element is left over and refused. Null is refused for
  // resolution and channels, though bin_type accepts it as unset.
  const std::vector<Case> cases = {
      {"five elements", R"(["1d", [], {}, null, 1])", "trailing characters"},
      {"null resolution", R"({"resolution": null})", "invalid type: null, expected a string"},
      {"null channels", R"({"channels": null})", "invalid type: null, expected a sequence"},
      {"channels twice", R"({"channels": [], "channels": []})", "duplicate field `channels`"},
      {"string", R"("1d")", "invalid type: string \"1d\", expected struct TimeseriesConfig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<TimeseriesConfig>(c.input), c.expected);
  }
}

TEST(TimeseriesConfigs, LaterTypeWins) {
  json::TextSource in(R"({"Sensor": {"resolution": "1h"}, "Sensor": ["1d"]})");
  auto configs = decode_timeseries_configs(in);
  ASSERT_TRUE(configs.has_value()) << configs.error().text();
  // The size shows that the repeated key replaced its entry; the second value also uses the array
  // form.
  ASSERT_EQ(configs->size(), 1u);
  EXPECT_EQ(configs->at("Sensor").resolution, "1d");
}

TEST(TemporalConfig, BothFieldsRequired) {
  json::TextSource in(R"({"valid_to": "b", "valid_from": "a"})");
  auto config = decode_temporal_config(in);
  ASSERT_TRUE(config.has_value());
  // The input names valid_to first, yet "a" lands in valid_from: object keys are matched by name,
  // not by order.
  EXPECT_EQ(*config, (TemporalConfig{"a", "b"}));
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // The text "ok" is what message_of gives for an input that decodes. With both fields absent, the
  // error names valid_from, the first one.
  const std::vector<Case> cases = {
      {"array", R"(["a", "b"])", "ok"},
      {"no valid_to", R"({"valid_from": "a"})", "missing field `valid_to`"},
      {"neither", "{}", "missing field `valid_from`"},
      {"one element", R"(["a"])",
       "invalid length 1, expected struct TemporalConfig with 2 elements"},
      {"empty array", "[]", "invalid length 0, expected struct TemporalConfig with 2 elements"},
      {"three elements", R"(["a", "b", "c"])", "trailing characters"},
      {"number", R"({"valid_from": 1, "valid_to": "b"})",
       "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<TemporalConfig>(c.input), c.expected);
  }
}

}  // namespace
}  // namespace timeseries_config_tests
}  // namespace tarnel::engine::records
