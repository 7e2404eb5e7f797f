/*
 * Holds the function catalog to its public promises and to the behaviour of the dispatcher. The
 * first tests walk the whole table to check grouping, counts and unique names, and a further one
 * compares chosen entries word for word. The last test turns the names and aliases into calls and
 * evaluates them through a query fixture, so that catalog and dispatcher cannot drift apart for
 * numeric and aggregate functions. Adding or removing a function means updating the counts written
 * here.
 */
#include "engine/graph/cypher/exec/functions/function_catalog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher {
namespace function_catalog_tests {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char can hold.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Matches the main name exactly, case included, and ignores aliases: "toUpper" is found, "toupper"
// and "toUpperCase" are not. The pointer refers to an entry of the catalog, so the catalog's
// storage has to outlive its use.
const FunctionInfo* find(std::string_view name) {
  for (const FunctionInfo& info : function_catalog()) {
    if (info.name == name) return &info;
  }
  return nullptr;
}

// Collapses the table into runs of neighbouring entries with the same category, then compares the
// runs with the expected list. That one comparison covers the order of the categories, the size of
// each and that none is split.
TEST(FunctionCatalog, GroupsItsEntriesByCategoryInTheFixedOrder) {
  // The counts are of main names without aliases and add up to 126, the size checked at the end. A
  // new function changes its category's count and that total.
  const std::vector<std::pair<std::string, std::size_t>> expected{
      {"string", 18},  {"numeric", 24},    {"temporal", 12}, {"graph", 14},   {"collection", 7},
      {"spatial", 16}, {"timeseries", 10}, {"vector", 3},    {"utility", 10}, {"aggregate", 12}};
  std::vector<std::pair<std::string, std::size_t>> runs;
  for (const FunctionInfo& info : function_catalog()) {
    // A run starts when the category differs from the one before. Entries ordered string, numeric,
    // string would give three runs and fail, where a count per category would hide the split.
    if (runs.empty() || runs.back().first != info.category) runs.emplace_back(info.category, 0);
    ++runs.back().second;
  }
  EXPECT_EQ(runs, expected);
  EXPECT_EQ(function_catalog().size(), 126u);
}

// Names and aliases go into one set in lower case, so an alias may not repeat another function's
// name, nor differ from it by case alone. Names in the table may still be mixed case, such as
// toUpper.
TEST(FunctionCatalog, NamesEveryFunctionOnceInLowerCase) {
  std::set<std::string> seen;
  for (const FunctionInfo& info : function_catalog()) {
    SCOPED_TRACE(std::string(info.name));
    EXPECT_TRUE(seen.insert(lower(info.name)).second);
    for (std::string_view alias : info.aliases) EXPECT_TRUE(seen.insert(lower(alias)).second);
    // The signature repeats the name in its exact case. The bracket ends the comparison at the
    // full name: without it, date would also accept a signature that begins with date_diff.
    EXPECT_TRUE(info.signature.starts_with(std::string(info.name) + "("));
    EXPECT_FALSE(info.description.empty());
  }
  // The 126 main names and 17 aliases make 143 distinct entries. A new alias changes the second
  // number even when no function is added.
  EXPECT_EQ(seen.size(), 126u + 17u);
}

TEST(FunctionCatalog, HoldsTheSignaturesAndDescriptionsUsersSee) {
  // A null description means that the description is not compared for that entry, as with round,
  // startNode and avg; aliases and signature are compared for every row.
  struct Case {
    const char* name;
    std::vector<std::string_view> aliases;
    const char* signature;
    const char* description;
  };
  const std::vector<Case> cases{
      {"toUpper",
       {"toUpperCase"},
       "toUpper(input :: STRING) :: STRING?",
       "Uppercase a string; null for any non-string input"},
      {"toLower",
       {"toLowerCase"},
       "toLower(input :: STRING) :: STRING?",
       "Lowercase a string; null for any non-string input"},
      {"toInteger",
       {"toInt"},
       "toInteger(input :: ANY) :: INTEGER?",
       "Coerce to an integer (strings parsed, booleans 1/0); null when impossible"},
      {"abs",
       {},
       "abs(value :: NUMBER) :: NUMBER?",
       "Absolute value; keeps the integer type for integer input"},
      {"round", {}, "round(value :: NUMBER, precision :: INTEGER?) :: FLOAT?", nullptr},
      {"floor", {}, "floor(value :: NUMBER) :: FLOAT?", "Round down to the nearest whole number"},
      {"haversin",
       {},
       "haversin(value :: NUMBER) :: FLOAT?",
       "Half the versed sine, (1 - cos(x)) / 2 \u2014 the great-circle term"},
      {"date",
       {},
       "date(input :: STRING) :: DATE?",
       "Parse a date; an unparseable string is null, not an error"},
      {"datetime",
       {},
       "datetime(input :: STRING?) :: DATETIME",
       "Now, or a parsed ISO-8601 datetime normalised to UTC"},
      {"date_diff",
       {"datediff"},
       "date_diff(a :: DATE | DATETIME, b :: DATE | DATETIME) :: INTEGER?",
       "Whole days between two dates or datetimes (a - b)"},
      {"localtime",
       {},
       "localtime(input :: STRING?) :: STRING",
       "Local time of day as HH:MM:SS \u2014 there is no time-of-day value type"},
      {"time",
       {},
       "time(input :: STRING?) :: STRING",
       "Local time of day as HH:MM:SS; Tarnel has no zoned time type"},
      {"elementId",
       {},
       "elementId(entity :: NODE | RELATIONSHIP) :: STRING?",
       "Neo4j 5 element identity: an opaque string keyed off the graph slot"},
      {"id",
       {},
       "id(entity :: NODE | RELATIONSHIP) :: ANY?",
       "Logical node identity (the id property) or stable relationship identity"},
      {"shortest_path_length",
       {},
       "shortest_path_length(a :: NODE, b :: NODE) :: INTEGER?",
       "Undirected BFS hop count between two bound nodes; null when disconnected"},
      {"degree",
       {},
       "degree(node :: NODE) :: INTEGER?",
       "Edge count in both directions (a self-loop counts twice)"},
      {"labels",
       {},
       "labels(node :: NODE) :: LIST<STRING>?",
       "A node's labels, primary type first then secondaries"},
      {"keys",
       {},
       "keys(entity :: NODE | RELATIONSHIP | MAP) :: LIST<STRING>?",
       "Sorted property keys of a node, relationship or map"},
      {"startNode", {"start_node"}, "startNode(rel :: RELATIONSHIP) :: NODE?", nullptr},
      {"point",
       {},
       "point(latitude :: FLOAT, longitude :: FLOAT) :: POINT",
       "A geographic point from positional latitude and longitude"},
      {"ts_count",
       {},
       "ts_count(channel :: PROPERTY, start :: STRING?, end :: STRING?) :: INTEGER",
       "Count of finite observations over an optional date range"},
      {"embedding_norm",
       {},
       "embedding_norm(node :: NODE, property :: STRING) :: FLOAT?",
       "L2 norm of a node's stored embedding (Poincare depth proxy)"},
      {"text_bm25",
       {},
       "text_bm25(node :: NODE, property :: STRING, query :: STRING) :: FLOAT?",
       "BM25 relevance of a node's indexed text against a query; null when the node has no "
       "document"},
      {"score_fuse",
       {},
       "score_fuse(score1 :: FLOAT?, score2 :: FLOAT?, \u2026 [, weights :: LIST<FLOAT>]) :: "
       "FLOAT?",
       "Weighted mean of several retrieval scores; absent lanes (null/NaN/inf) drop out, all "
       "absent is null"},
      {"text_score",
       {},
       "text_score(node :: NODE, property :: STRING, query :: STRING | LIST<FLOAT> [, metric :: "
       "STRING] [, options :: MAP]) :: FLOAT?",
       "Similarity of a node's embedding to an embedded query string; requires set_embedder()"},
      {"randomUUID", {}, "randomUUID() :: STRING", "A random RFC-4122 version-4 UUID string"},
      {"rand", {"random"}, "rand() :: FLOAT", "A random float in [0, 1)"},
      {"valid_at",
       {},
       "valid_at(entity :: NODE | RELATIONSHIP, date :: ANY, fromField :: STRING, toField :: "
       "STRING) :: BOOLEAN",
       "Whether an entity's validity interval covers a date; null bounds are open"},
      {"parse_json",
       {"from_json"},
       "parse_json(text :: STRING?) :: ANY?",
       "Parse a JSON string into structured values; bad input is null, not an error"},
      {"avg", {"mean", "average"}, "avg(value :: NUMBER) :: FLOAT?", nullptr},
      {"collect",
       {},
       "collect(value :: ANY) :: LIST<ANY>",
       "Gather values into a list, skipping nulls"},
      {"stdev", {"std"}, "stdev(value :: NUMBER) :: FLOAT?", "Sample standard deviation"},
      {"variance", {"var_samp"}, "variance(value :: NUMBER) :: FLOAT?", "Sample variance"},
      {"percentile_disc",
       {},
       "percentile_disc(value :: NUMBER, percentile :: FLOAT) :: ANY?",
       "Nearest-observed percentile of numeric values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FunctionInfo* info = find(c.name);
    // An ASSERT ends the whole test when a name is missing, since the lines below dereference the
    // pointer; later rows are then not checked.
    ASSERT_NE(info, nullptr);
    // Copied into a vector so that both sides have the same type. The order counts: avg must list
    // mean before average.
    EXPECT_EQ(std::vector<std::string_view>(info->aliases.begin(), info->aliases.end()), c.aliases);
    EXPECT_EQ(info->signature, c.signature);
    if (c.description != nullptr) {
      EXPECT_EQ(info->description, c.description);
    }
  }
}

// Every numeric name and alias is answered by the dispatcher itself, and exactly nine aggregate
// names are refused with the aggregate text.
TEST(FunctionCatalog, NumericAndAggregateNamesRouteAsTheDispatcherClaimsThem) {
  const query_test::QueryFixture f;
  for (const FunctionInfo& info : function_catalog()) {
    // Lower case is needed because the name is also put into the expected error below, and the
    // dispatcher reports names in lower case.
    std::vector<std::string> names{lower(info.name)};
    for (std::string_view alias : info.aliases) names.push_back(lower(alias));
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      // Two arguments are passed whatever the function takes. For a numeric name a value or an
      // argument error is equally good, because either shows that the name was recognised; the
      // check rules out just the unknown-function error. Names of the other categories are
      // evaluated too, but their outcome is not checked.
      const std::string outcome = f.eval(name + "(1, 2)");
      if (info.category == "numeric") {
        EXPECT_FALSE(outcome.starts_with("error: Unknown function")) << outcome;
      } else if (info.category == "aggregate") {
        // The set mixes main names and aliases, and being an aggregate in the catalog is not
        // enough to be in it. For example mean is claimed but average is not, so average(1, 2)
        // must give "error: Unknown function: average".
        const bool claimed = std::set<std::string>{"sum",   "avg",   "min",  "max",    "std",
                                                   "count", "stdev", "mean", "collect"}
                                 .contains(name);
        EXPECT_EQ(outcome, claimed ? "error: Aggregate function '" + name +
                                         "' cannot be used outside of RETURN/WITH"
                                   : "error: Unknown function: " + name);
      }
    }
  }
}

}  // namespace
}  // namespace function_catalog_tests
}  // namespace tarnel::engine::cypher
