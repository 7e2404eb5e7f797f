// The readers of a CALL's configuration map: numbers, counts, flags and connection type lists, with
// their fallbacks for absent keys and values of other kinds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/procedures/procedure_params.h"

namespace tarnel::engine::cypher {
namespace procedure_params_tests {
namespace {

// Builds a map with one entry. The tests use an empty PropMap for an absent key, which keeps
// "absent" apart from a key that holds null.
PropMap with(std::string_view key, Value value) {
  PropMap params;
  prop_map_set(params, key, std::move(value));
  return params;
}

TEST(ProcedureParams, CountsFromIntegersAndFloats) {
  struct Case {
    const char* name;
    std::optional<Value> value;
    std::uint64_t expected;
  };
  // Floats and integers convert differently. A float is truncated and clamped, so -3.0 gives 0 and
  // 1e30 gives 2^64 - 1. An integer keeps its bits, so -1 also becomes 2^64 - 1, the opposite end
  // from a negative float. The clamp must come before the cast, since casting an out-of-range
  // double to an integer is undefined in C++.
  const Case cases[] = {
      {"float truncates", Value::float64(10.9), 10},
      {"negative float", Value::float64(-3.0), 0},
      {"negative integer by its bits", Value::int64(-1), 18446744073709551615ull},
      {"NaN", Value::float64(std::nan("")), 0},
      {"beyond 64 bits", Value::float64(1e30), 18446744073709551615ull},
      {"integer", Value::int64(7), 7},
      {"text falls back", Value::string("5"), 100},
      {"absent falls back", std::nullopt, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PropMap params = c.value ? with("max_iterations", *c.value) : PropMap();
    // No converted value in the table equals the fallback 100, so a result of 100 can only mean
    // that the fallback was taken.
    EXPECT_EQ(param_usize(params, "max_iterations", 100), c.expected);
  }
}

TEST(ProcedureParams, FlagsAreSetOnlyByTheBooleanTrue) {
  struct Case {
    const char* name;
    std::optional<Value> value;
    bool expected;
  };
  // There is no truthiness here: the text true and the integer 1 leave the flag unset, without an
  // error.
  const Case cases[] = {
      {"true", Value::boolean(true), true},
      {"false", Value::boolean(false), false},
      {"the text true", Value::string("true"), false},
      {"the integer 1", Value::int64(1), false},
      {"null", Value::null(), false},
      {"absent", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PropMap params = c.value ? with("include_tests", *c.value) : PropMap();
    EXPECT_EQ(param_flag(params, "include_tests"), c.expected);
  }
  // The key differs only in its capital I, so the entry is not found and the flag reads as unset.
  EXPECT_FALSE(param_flag(with("Include_tests", Value::boolean(true)), "include_tests"));
}

TEST(ProcedureParams, RealsFromIntegersAndFloats) {
  struct Case {
    const char* name;
    std::optional<Value> value;
    double expected;
  };
  const Case cases[] = {
      {"integer", Value::int64(2), 2.0},
      {"float", Value::float64(0.25), 0.25},
      {"text falls back", Value::string("2"), 0.5},
      {"null falls back", Value::null(), 0.5},
      {"absent falls back", std::nullopt, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PropMap params = c.value ? with("eps", *c.value) : PropMap();
    // Exact comparison is sound because 2.0, 0.25 and 0.5 have exact binary forms.
    EXPECT_EQ(param_f64(params, "eps", 0.5), c.expected);
  }
  // Keys match by exact bytes.
  EXPECT_EQ(param_f64(with("Eps", Value::int64(2)), "eps", 0.5), 0.5);
}

TEST(ProcedureParams, ConnectionTypesFromTextsAndLists) {
  using Names = std::optional<std::vector<std::string>>;
  // The expected optional separates "no list given" (nullopt) from "a list with no names" (an
  // empty vector); merging the two would hide a difference the reader makes.
  struct Case {
    const char* name;
    std::optional<Value> value;
    Names expected;
  };
  // The two kinds of list differ when no name is left: the text "[1, 2]" gives an empty vector,
  // but a list value holding only 3 gives nullopt. Text counts as a list only if it starts with
  // the bracket, so " [A]" stays one name, blank included. An unclosed bracket gives nullopt and
  // is not taken as a name.
  const Case cases[] = {
      {"one name", Value::string("KNOWS"), std::vector<std::string>{"KNOWS"}},
      {"list-shaped text", Value::string("[KNOWS, 'LIKES']"),
       std::vector<std::string>{"KNOWS", "LIKES"}},
      {"list-shaped text of numbers", Value::string("[1, 2]"), std::vector<std::string>{}},
      {"empty list text", Value::string("[]"), std::nullopt},
      {"unclosed list text", Value::string("[KNOWS"), std::nullopt},
      {"empty text", Value::string(""), std::vector<std::string>{""}},
      {"text with a leading blank is one name", Value::string(" [A]"),
       std::vector<std::string>{" [A]"}},
      {"list keeps its texts", Value::list({Value::string("KNOWS"), Value::int64(3)}),
       std::vector<std::string>{"KNOWS"}},
      {"list without texts", Value::list({Value::int64(3)}), std::nullopt},
      {"integer", Value::int64(3), std::nullopt},
      {"absent", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PropMap params = c.value ? with("connection_types", *c.value) : PropMap();
    EXPECT_EQ(param_connection_types(params), c.expected);
  }
}

}  // namespace
}  // namespace procedure_params_tests
}  // namespace tarnel::engine::cypher
