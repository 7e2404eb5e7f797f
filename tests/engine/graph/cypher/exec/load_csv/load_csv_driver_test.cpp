// LOAD CSV through the read entry over real files: the source checks, the import policies, the
// rows of records, batching and its limits, the accumulated-result budget and PROFILE; the
// whole-input reasons of the clauses that follow LOAD CSV; the refusal inside a CALL { } body.

#include "engine/graph/cypher/exec/load_csv/load_csv_driver.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace load_csv_driver_tests {
namespace {

namespace fs = std::filesystem;
using run_test::error_text;
using run_test::parse;
using run_test::result_text;

// The full refusal, shared by the test of the disabled policy and the one of the nested executor
// at the end, so both must give the same words.
constexpr char kDisabledText[] =
    "LOAD CSV is not enabled for this connection. Reading local files is a capability the caller "
    "must be granted: it is on by default for in-process use (Python API, embedding library and "
    "the CLI) and off by default for remote callers, so a Bolt client cannot read arbitrary "
    "server files. Start tarnel-bolt-server with `--allow-csv-import <DIR>` to allow imports from "
    "a specific directory, or load the file client-side and pass the rows in as a parameter.";

// "1\n2\n...count\n".
std::string numbered_records(std::size_t count) {
  // Each record has one field, its own number counted from 1, so r[0] tells a test which record a
  // row came from.
  std::string out;
  for (std::size_t i = 1; i <= count; ++i) fmt::format_to(std::back_inserter(out), "{}\n", i);
  return out;
}

// GoogleTest builds a new object of this class for each test, so a changed policy or budget does
// not carry over to the next one. CSV files and the graph have separate directories.
class LoadCsvQuery : public ::testing::Test {
 protected:
  // Every file may be read unless a test sets another policy, so a refusal under this default
  // comes from the source or the query.
  LoadCsvQuery() : graph_(scan_test::make_graph(scan_test::Backend::Memory, graph_dir_)) {
    options.csv_import = CsvImportPolicy::unrestricted();
  }

  // The result text, or "error: " and the message.
  std::string run(const std::string& query) {
    auto result = execute_read(*graph_, query, options);
    if (!result) return "error: " + error_text(result.error());
    return result_text(*result);
  }

  // For tests that need the result itself, its rows or its profile, where run() would give only
  // text.
  const DirGraph& graph() const { return *graph_; }

  // Returns the full path, ready to be spliced into a query. Writing the same name again replaces
  // the content, and a path taken earlier stays good; the million-row test depends on that. Names
  // may contain folders, as in "imp/y.csv".
  std::string file(const std::string& name, std::string_view bytes) {
    return files.write(name, bytes).string();
  }

  fixtures::FixtureDir files;
  ExecuteOptions options;

 private:
  // Must stay declared before graph_, whose initialiser uses it, and which is then destroyed
  // first.
  fixtures::FixtureDir graph_dir_;
  std::unique_ptr<DirGraph> graph_;
};

TEST_F(LoadCsvQuery, RefusesSourcesThatAreNoLocalPath) {
  struct Case {
    const char* name;
    std::string source;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"an integer", "42", "LOAD CSV FROM expects a string path or file:// URL, got Int64"},
      {"a list", "['a.csv']", "LOAD CSV FROM expects a string path or file:// URL, got List"},
      {"null", "null", "LOAD CSV FROM evaluated to null \u2014 check the parameter you passed"},
      {"another scheme", "'s3:data.csv'",
       "LOAD CSV does not support the `s3:` URL scheme: s3:data.csv. Supported sources are "
       "`file://` URLs and plain local filesystem paths."},
      {"a scheme with signs", "'svn+ssh:x.csv'",
       "LOAD CSV does not support the `svn+ssh:` URL scheme: svn+ssh:x.csv. Supported sources are "
       "`file://` URLs and plain local filesystem paths."},
      {"an upper-case web URL", "'HTTPS://example.org/x.csv'",
       "LOAD CSV cannot read over HTTP(S): HTTPS://example.org/x.csv. The tarnel engine is "
       "deliberately network-free \u2014 it carries no HTTP client, so there is nothing to fetch "
       "with. Download the file first and load it with `LOAD CSV FROM "
       "'file:///path/to/file.csv'`, or fetch and parse it in your own code (for example pandas "
       "`read_csv(url)`) and pass the rows in as a parameter."},
      {"a plain web URL", "'http://x'",
       "LOAD CSV cannot read over HTTP(S): http://x. The tarnel engine is deliberately "
       "network-free \u2014 it carries no HTTP client, so there is nothing to fetch with. Download "
       "the file first and load it with `LOAD CSV FROM 'file:///path/to/file.csv'`, or fetch and "
       "parse it in your own code (for example pandas `read_csv(url)`) and pass the rows in as a "
       "parameter."},
      {"a host-qualified file URL", "'File://server/x.csv'",
       "LOAD CSV does not support host-qualified file URLs: File://server/x.csv. Use a local path "
       "\u2014 `file:///absolute/path.csv` (three slashes) or a plain relative path."},
      {"an empty file URL", "'file://'",
       "LOAD CSV does not support host-qualified file URLs: file://. Use a local path \u2014 "
       "`file:///absolute/path.csv` (three slashes) or a plain relative path."},
      {"an empty path", "''", "LOAD CSV FROM was given an empty path"},
      {"a missing file", "'/nonexistent/tarnel/x.csv'",
       "LOAD CSV cannot open /nonexistent/tarnel/x.csv: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run("LOAD CSV FROM " + c.source + " AS row RETURN row"), "error: " + c.expected);
  }
}

TEST_F(LoadCsvQuery, RefusesEveryFileWhenDisabled) {
  // A space or word lost where the pieces of the literal join would change this length. Comparing
  // the message with the constant alone would not show it if both had the same slip.
  EXPECT_EQ(std::string_view(kDisabledText).size(), 450u);
  // The file exists and can be read, so the refusal can only come from the policy.
  const std::string path = file("a.csv", "1\n");
  options.csv_import = CsvImportPolicy::disabled();
  EXPECT_EQ(run("LOAD CSV FROM '" + path + "' AS row RETURN row"),
            std::string("error: ") + kDisabledText);
}

TEST_F(LoadCsvQuery, TurnsRecordsIntoRows) {
  // The records after the header cover the ways a record can fit three columns: full, with empty
  // fields ("Bob,,"), too short ("Cy") and too long ("Di,4,Rome,x").
  const std::string headed = file("h.csv", "name,age,city\nAda,36,Paris\nBob,,\nCy\nDi,4,Rome,x\n");
  const std::string plain = file("p.csv", "a,,c\n\"x,y\"\n");
  const std::string semis = file("s.csv", "a;b\n");
  struct Case {
    const char* name;
    std::string query;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"with headers: empty and missing fields are null, extra fields dropped",
       "LOAD CSV WITH HEADERS FROM '" + headed +
           "' AS r RETURN r.name AS n, r.age AS a, r.city AS c",
       "n, a, c: [String(\"Ada\"), String(\"36\"), String(\"Paris\")] [String(\"Bob\"), Null, "
       "Null] [String(\"Cy\"), Null, Null] [String(\"Di\"), String(\"4\"), String(\"Rome\")]"},
      {"the map holds the header names only",
       "LOAD CSV WITH HEADERS FROM '" + headed + "' AS r WITH r SKIP 3 RETURN r AS v",
       "v: [Map(PropMap([(\"age\", String(\"4\")), (\"city\", String(\"Rome\")), (\"name\", "
       "String(\"Di\"))]))]"},
      {"without headers: a list of the fields", "LOAD CSV FROM '" + plain + "' AS r RETURN r AS v",
       "v: [List([String(\"a\"), Null, String(\"c\")])] [List([String(\"x,y\")])]"},
      {"a file URL with three slashes",
       "LOAD CSV FROM 'file://" + plain + "' AS r RETURN r[0] AS v",
       "v: [String(\"a\")] [String(\"x,y\")]"},
      {"an upper-case file URL", "LOAD CSV FROM 'FILE://" + plain + "' AS r RETURN r[2] AS v",
       "v: [String(\"c\")] [Null]"},
      {"a field terminator", "LOAD CSV FROM '" + semis + "' AS r FIELDTERMINATOR ';' RETURN r AS v",
       "v: [List([String(\"a\"), String(\"b\")])]"},
      {"following clauses act on the rows",
       "LOAD CSV WITH HEADERS FROM '" + headed +
           "' AS r WITH r WHERE r.age IS NOT NULL MATCH (p:Person {name: r.name}) RETURN p.age AS "
           "a",
       "a: [Int64(36)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.query), c.expected);
  }
}

// With no data records the clauses after the load are not run at all, so even count(*) gives no
// row with 0. The bare ":" is the text of a result with no columns and no rows. A header line
// alone counts as no records; with WITH HEADERS a file without even that line is an error.
TEST_F(LoadCsvQuery, AnEmptyFileRunsNothingAfterIt) {
  const std::string empty = file("e.csv", "");
  const std::string header_only = file("h.csv", "a,b\n");
  EXPECT_EQ(run("LOAD CSV FROM '" + empty + "' AS r RETURN count(*) AS n"), ":");
  EXPECT_EQ(run("LOAD CSV WITH HEADERS FROM '" + header_only + "' AS r RETURN count(*) AS n"), ":");
  EXPECT_EQ(
      run("LOAD CSV WITH HEADERS FROM '" + empty + "' AS r RETURN r"),
      "error: LOAD CSV WITH HEADERS was given an empty file: " + fs::canonical(empty).string());
}

TEST_F(LoadCsvQuery, ConcatenatesBatchesAndNumbersRowsAcrossThem) {
  struct Case {
    const char* name;
    std::size_t records;
    std::string tail;
  };
  // A batch is 1000 records. The sizes put the end of the file right on a batch boundary, one
  // record past it and in the middle of the third batch, where a record could be lost or read
  // twice.
  const std::vector<Case> cases{
      {"exactly one batch", 1000, "WITH r RETURN r[0] AS v"},
      {"a batch and one record", 1001, "WITH r RETURN r[0] AS v"},
      {"two and a half batches", 2500, "RETURN r[0] AS v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file("n.csv", numbered_records(c.records));
    auto result = execute_read(graph(), "LOAD CSV FROM '" + path + "' AS r " + c.tail, options);
    ASSERT_TRUE(result.has_value()) << error_text(result.error());
    ASSERT_EQ(result->rows.size(), c.records);
    // Row i must hold record i + 1, which shows that the batches are joined in file order with
    // nothing missing or repeated. ASSERT stops at the first difference instead of reporting
    // thousands.
    for (std::size_t i = 0; i < c.records; ++i) {
      ASSERT_EQ(debug_string(result->rows[i][0]), fmt::format("String(\"{}\")", i + 1));
    }
  }
  // A bad record in the third batch is numbered among all data records.
  std::string bytes = "h\n" + numbered_records(2100) + "\xff\n";
  const std::string bad = file("bad.csv", bytes);
  // The rows of the two finished batches are not returned: the query as a whole ends in the error.
  EXPECT_EQ(run("LOAD CSV WITH HEADERS FROM '" + bad + "' AS r RETURN r"),
            "error: LOAD CSV failed reading " + fs::canonical(bad).string() +
                " at row 2101: field 1 is not valid UTF-8 (invalid byte at offset 0)");
}

TEST_F(LoadCsvQuery, KeepsAnImportDirectoryClosed) {
  const std::string outside = file("x.csv", "out\n");
  // The fixture needs one file per kind of path: "y.csv" inside, a folder really named "C:", and
  // "imp2", whose name begins with "imp" but which lies beside it. A check that compared path
  // texts only, without regard to folder ends, would let "imp2" through.
  file("imp/y.csv", "in\n");
  file("imp/C:/data/x.csv", "drive\n");
  file("imp2/x.csv", "sibling\n");
  // Messages show resolved paths, so the expected texts are built from canonical ones; otherwise a
  // temporary directory reached through a symbolic link would make them differ.
  const fs::path imp = fs::canonical(files.path() / "imp");
  fs::create_symlink(outside, imp / "link.csv");
  const std::string canonical_outside = fs::canonical(outside).string();
  const std::string sibling = fs::canonical(files.path() / "imp2/x.csv").string();
  // The message names the file that the source resolves to, not the source as written: "link.csv"
  // is reported as the path of its target.
  const auto restricted = [&](const std::string& file_path) {
    return fmt::format(
        "error: LOAD CSV is restricted to {} on this server, and {} resolves outside it. Move the "
        "file into the import directory.",
        imp.string(), file_path);
  };
  struct Case {
    const char* name;
    std::string source;
    std::string expected;
  };
  // Relative sources are taken from the import directory, not from the working directory. What
  // counts is where the path ends up: "C:/data/../../y.csv" climbs two folders and lands on
  // imp/y.csv, so it is read, while "../x.csv" climbs out and is refused. A single letter before
  // the colon is not taken for a URL scheme, unlike "s3:" above.
  const std::vector<Case> cases{
      {"a relative path inside", "y.csv", "v: [String(\"in\")]"},
      {"an absolute path inside", (imp / "y.csv").string(), "v: [String(\"in\")]"},
      {"a path through a folder and back", "C:/data/../../y.csv", "v: [String(\"in\")]"},
      {"a drive-letter path is a relative path", "C:/data/x.csv", "v: [String(\"drive\")]"},
      {"a file URL inside", "file://" + (imp / "y.csv").string(), "v: [String(\"in\")]"},
      {"a relative path leading out", "../x.csv", restricted(canonical_outside)},
      {"a symbolic link leading out", "link.csv", restricted(canonical_outside)},
      {"a sibling folder sharing the prefix", sibling, restricted(sibling)},
      {"a missing file", "none.csv",
       "error: LOAD CSV cannot open " + (imp / "none.csv").string() +
           ": No such file or directory (os error 2)"},
  };
  options.csv_import = CsvImportPolicy::in_directory(files.path() / "imp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run("LOAD CSV FROM '" + c.source + "' AS r RETURN r[0] AS v"), c.expected);
  }
  // A policy can be made for a directory that does not exist; the error appears when a query loads
  // a file, and it names the directory, not the file.
  options.csv_import = CsvImportPolicy::in_directory(files.path() / "gone");
  EXPECT_EQ(run("LOAD CSV FROM 'y.csv' AS r RETURN r"),
            "error: the configured LOAD CSV import directory " + (files.path() / "gone").string() +
                " is not readable: No such file or directory (os error 2)");
}

TEST_F(LoadCsvQuery, HoldsAtMostAMillionRowsForAWholeInputQuery) {
  // The limit is inclusive: 1,000,000 records are counted and one more is refused. Both files use
  // the same name, so path stays valid after the second write.
  const std::string path = file("big.csv", numbered_records(1'000'000));
  EXPECT_EQ(run("LOAD CSV FROM '" + path + "' AS r RETURN count(*) AS n"), "n: [Int64(1000000)]");
  file("big.csv", numbered_records(1'000'001));
  // The reason inside the message, "RETURN aggregates over the whole result", is one of those
  // load_csv_whole_input_reason gives for such a clause, as tested further down.
  EXPECT_EQ(run("LOAD CSV FROM '" + path + "' AS r RETURN count(*) AS n"),
            "error: LOAD CSV cannot stream this query because RETURN aggregates over the whole "
            "result, so every row must be held in memory at once \u2014 and " +
                fs::canonical(path).string() +
                " has more than 1000000 rows. Restructure the query so the clauses after LOAD CSV "
                "act on one row at a time (CREATE / MERGE / SET / DELETE ingest streams at any "
                "file size), or aggregate the file outside the query.");
  // Row by row, the same file streams through.
  EXPECT_EQ(run("LOAD CSV FROM '" + path + "' AS r WITH r WHERE r[0] = '1000001' RETURN r[0] AS v"),
            "v: [String(\"1000001\")]");
}

// The 2000 records make two batches of 1000, and each alone is under the budget of 1500. The query
// fails only because the rows gathered from all batches are charged together.
TEST_F(LoadCsvQuery, ChargesTheAccumulatedResultToTheBudget) {
  const std::string path = file("n.csv", numbered_records(2000));
  options.max_work_units = 1500;
  EXPECT_EQ(run("LOAD CSV FROM '" + path + "' AS r RETURN r"),
            "error: Query produced 2000 rows while executing LOAD CSV accumulated result, "
            "exceeding the max_work_units budget of 1500. Add a LIMIT clause or raise "
            "max_work_units.");
  // A budget equal to the row count is enough, here for a query that must hold the whole input.
  options.max_work_units = 2000;
  EXPECT_EQ(run("LOAD CSV FROM '" + path + "' AS r RETURN count(*) AS n"), "n: [Int64(2000)]");
}

// The 2500 records run as three batches, of 1000, 1000 and 500, yet each clause has one entry with
// its counts added up. UNWIND gives two rows per record, hence 5000. The load has no rows coming
// in, so it starts from 0.
TEST_F(LoadCsvQuery, ProfilesTheLoadFirstAndSumsTheBatches) {
  const std::string path = file("n.csv", numbered_records(2500));
  auto result = execute_read(
      graph(), "PROFILE LOAD CSV FROM '" + path + "' AS r UNWIND [1, 2] AS u RETURN r, u", options);
  ASSERT_TRUE(result.has_value()) << error_text(result.error());
  ASSERT_TRUE(result->profile.has_value());
  std::vector<std::string> entries;
  for (const ProfileEntry& e : *result->profile) {
    entries.push_back(fmt::format("{} {}->{}", e.label, e.rows_in, e.rows_out));
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"LoadCsv 0->2500", "Unwind 2500->5000",
                                               "Return 5000->5000"}));
}

// An empty result means that the clauses may run batch by batch; otherwise the text says why they
// can't. Where several reasons hold, the expected one shows which is checked first: DISTINCT
// before the aggregate, and SKIP before LIMIT.
TEST(LoadCsvWholeInputReason, NamesTheFirstClauseThatNeedsEveryRow) {
  // Clause 0 is the load itself, so the clauses under test begin at index 1.
  const auto clauses_of = [](const std::string& tail) {
    return parse("LOAD CSV FROM 'f.csv' AS r " + tail).clauses;
  };
  // Puts a clause straight after the load, for cases assembled by hand instead of parsed from one
  // query text, such as a second load, a schema command or a fused clause.
  const auto with = [&](std::string tail, Clause extra) {
    std::vector<Clause> clauses = clauses_of(tail);
    clauses.insert(clauses.begin() + 1, std::move(extra));
    return clauses;
  };
  CypherQuery having = parse("LOAD CSV FROM 'f.csv' AS r RETURN r");
  const CypherQuery filtered = parse("MATCH (n) WHERE n.x = 1 RETURN n");
  // Relies on the parser giving the WHERE a clause of its own at index 1, and the check below
  // stops the test if that changes. Only its predicate is wanted, to be set as the HAVING of the
  // RETURN.
  const auto* where = filtered.clauses[1].as<Clause::Where>();
  ASSERT_NE(where, nullptr);
  having.clauses[1].as<Clause::Return>()->clause.having = where->clause.predicate;
  struct Case {
    const char* name;
    std::vector<Clause> clauses;
    std::optional<std::string> expected;
  };
  // The aggregate is found inside a larger expression too, as in 1 + sum(...). The procedure name
  // matches in any case and with or without the "tarnel." prefix, while db.labels is no obstacle.
  // MATCH, WHERE, UNWIND and a plain WITH act on one row at a time and give no reason.
  const std::vector<Case> cases{
      {"row by row",
       clauses_of("MATCH (n) WHERE n.name = r[0] UNWIND [1, 2] AS u WITH n, u RETURN n"),
       std::nullopt},
      {"return distinct before its aggregate", clauses_of("RETURN DISTINCT count(*) AS c"),
       "RETURN DISTINCT dedupes across the whole result"},
      {"having", having.clauses, "HAVING filters post-aggregation"},
      {"an aggregate inside an item", clauses_of("RETURN 1 + sum(toInteger(r[0])) AS s"),
       "RETURN aggregates over the whole result"},
      {"with distinct", clauses_of("WITH DISTINCT r RETURN r"),
       "WITH DISTINCT dedupes across the whole result"},
      {"with an aggregate", clauses_of("WITH collect(r) AS rs RETURN rs"),
       "WITH aggregates over the whole result"},
      {"order by", clauses_of("RETURN r ORDER BY r"), "ORDER BY sorts the whole result"},
      {"skip before limit", clauses_of("WITH r SKIP 1 LIMIT 2 RETURN r"),
       "SKIP counts across the whole result"},
      {"limit", clauses_of("RETURN r LIMIT 2"), "LIMIT counts across the whole result"},
      {"union", clauses_of("RETURN r UNION RETURN 1 AS r"), "UNION combines whole result sets"},
      {"a second load", with("RETURN r", parse("LOAD CSV FROM 'g.csv' AS s RETURN s").clauses[0]),
       "LOAD CSV cannot appear twice"},
      {"cluster, any case", with("RETURN r", Clause::Call{CallClause{"Tarnel.CLUSTER", {}, {}}}),
       "cluster() consumes the whole incoming row cohort"},
      {"bare cluster", with("RETURN r", Clause::Call{CallClause{"cluster", {}, {}}}),
       "cluster() consumes the whole incoming row cohort"},
      {"another procedure", with("RETURN r", Clause::Call{CallClause{"db.labels", {}, {}}}),
       std::nullopt},
      {"a schema command", with("RETURN r", parse("SHOW INDEXES").clauses[0]),
       "schema DDL is a standalone statement"},
      {"a subquery", clauses_of("CALL { RETURN 1 AS x } RETURN r, x"),
       "a CALL { } subquery crosses the LOAD CSV batch boundary"},
      {"a fused clause", with("RETURN r", Clause::FusedCountAll{"n"}),
       "FusedCountAll is not batchable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load_csv_whole_input_reason(c.clauses), c.expected);
  }
}

// The parser keeps LOAD CSV out of CALL { } bodies; a body built by hand still gets the nested
// executor's policy, which is always Disabled.
TEST(LoadCsvInSubquery, IsRefusedByTheNestedPolicy) {
  fixtures::FixtureDir dir;
  const std::string path = dir.write("a.csv", "1\n").string();
  run_test::RunFixture fixture;
  // The outer executor may read any file, so a refusal shows that the nested one does not take
  // over its policy.
  fixture.executor().csv_import = CsvImportPolicy::unrestricted();
  // The body is first parsed as a plain RETURN of a column named row, so the outer RETURN row is
  // valid and stays so once the body is swapped for the load, which yields the same name.
  CypherQuery query = parse("CALL { RETURN 1 AS row } RETURN row");
  auto* call = query.clauses[0].as<Clause::CallSubquery>();
  ASSERT_NE(call, nullptr);
  call->body->clauses = parse("LOAD CSV FROM '" + path + "' AS row RETURN row").clauses;
  auto result = run_query(fixture.executor(), query, std::nullopt);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(error_text(result.error()), kDisabledText);
  // The same clauses at the top level read the file.
  auto top = run_query(fixture.executor(), parse("LOAD CSV FROM '" + path + "' AS row RETURN row"),
                       std::nullopt);
  // Same file, same executor, no subquery: the load succeeds, so neither the path nor the outer
  // policy caused the refusal above.
  ASSERT_TRUE(top.has_value()) << error_text(top.error());
  EXPECT_EQ(result_text(*top), "row: [List([String(\"1\")])]");
}

}  // namespace
}  // namespace load_csv_driver_tests
}  // namespace tarnel::engine::cypher
