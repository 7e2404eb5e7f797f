// Grouped scans over a container whose node types are read from column stores: written without
// column sections (the loader moves the nodes' maps into columns, a key of mixed kinds into a
// mixed column) and with them (columns with gaps), opened in memory and in mapped mode. Keys of
// every kind (column texts, "name" falling back to the title, split pieces, CASEs over integers
// and floats, integers and their remainders, floats, booleans, missing keys, values of several
// kinds across types) and every aggregate (count, count(DISTINCT), sum and avg of integers and
// floats, min, max, collect) give, on each form, the rows of the general plan (no fused aggregate,
// the WHERE kept out of the pattern), sequentially and in parallel; forms holding the same data
// give the same rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "tests/engine/graph/cypher/exec/container_forms.h"

namespace tarnel::engine::cypher {
namespace scan_group_columns_forms_tests {
namespace {

using container_forms::Form;
using container_forms::on_sparse;
using container_forms::rows_of;

// Past the parallel threshold of a fully lowered scan.
constexpr std::size_t kItems = 20'000;

struct Item {
  std::optional<std::string> section;
  std::string name;
  std::optional<std::int64_t> size;
  std::optional<double> weight;  // quarters: every sum is exact
  std::optional<double> ratio;   // tenths: sums depend on their order
  std::optional<bool> flag;
  std::optional<std::int64_t> wide;  // the edges of 32 bits and of a remainder's range
  std::string title;
};

std::optional<std::int64_t> wide_value(std::size_t i) {
  constexpr std::int64_t kTwo32 = std::int64_t{1} << 32;
  const std::int64_t edges[] = {kTwo32 - 1, kTwo32,    kTwo32 - 2, -1,    -(kTwo32 - 1), -kTwo32,
                                INT64_MAX,  INT64_MIN, 5999,       -5999, 6000,          -6000};
  if (i % 16 == 12) return std::nullopt;
  if (i % 16 < 12) return edges[i % 16];
  return static_cast<std::int64_t>(i * 7919) * (i % 2 == 0 ? 1 : -1);
}

std::vector<Item> items() {
  std::vector<Item> out;
  for (std::size_t i = 0; i < kItems; ++i) {
    Item item;
    item.title = "t" + std::to_string(i % 10);
    if (i % 11 != 0) item.section = i % 13 == 1 ? std::string() : "s" + std::to_string(i % 9);
    item.name = i % 19 == 0 ? std::string()
                            : (i % 2 == 0 ? "p" : "q") + std::to_string(i % 23) + "-x" +
                                  std::to_string(i % 3);
    if (i % 7 != 3) item.size = static_cast<std::int64_t>((i * 37) % 5000) - 40;
    if (i % 5 != 2) item.weight = static_cast<double>(i % 37) * 0.25 - 3.0;
    if (i % 6 != 4) item.ratio = static_cast<double>(i % 101) * 0.1;
    if (i % 4 != 1) item.flag = i % 3 == 0;
    item.wide = wide_value(i);
    out.push_back(std::move(item));
  }
  return out;
}

std::int64_t item_code(std::size_t i) { return static_cast<std::int64_t>(i % 30); }

// A key holding integers and texts on the converted Items (a mixed column there).
Value mixed_value(std::size_t i) {
  return i % 5 == 0 ? Value::string("m" + std::to_string(i % 4))
                    : Value::int64(static_cast<std::int64_t>(i % 6));
}

// An Item's properties: every key on every node (the loader moves the maps into columns); a
// Sparse node's: the data as it is, with gaps.
std::vector<std::pair<std::string, Value>> item_props(const Item& item, std::size_t i, bool dense) {
  std::vector<std::pair<std::string, Value>> props;
  if (item.section || dense)
    props.emplace_back("section", Value::string(item.section.value_or("none")));
  if (dense || i % 17 != 0) props.emplace_back("name", Value::string(item.name));
  if (item.size || dense) props.emplace_back("size", Value::int64(item.size.value_or(-7)));
  if (item.weight || dense) props.emplace_back("weight", Value::float64(item.weight.value_or(9)));
  if (item.ratio || dense) props.emplace_back("ratio", Value::float64(item.ratio.value_or(0.7)));
  if (item.flag || dense) props.emplace_back("flag", Value::boolean(item.flag.value_or(true)));
  if (item.wide || dense) props.emplace_back("wide", Value::int64(item.wide.value_or(-7)));
  props.emplace_back("code", Value::int64(item_code(i)));
  if (dense) props.emplace_back("mix", mixed_value(i));
  return props;
}

// The forms of `all`, which the rows read while the forms are written.
std::vector<container_forms::Form> open_forms(const std::vector<Item>& all) {
  container_forms::ItemRows rows;
  for (const Item& item : all) rows.titles.push_back(item.title);
  rows.keys = {{"section", "string"}, {"name", "string"}, {"size", "int64"}, {"weight", "float64"},
               {"ratio", "float64"},  {"flag", "bool"},   {"code", "int64"}, {"wide", "int64"}};
  rows.props = [&all](std::size_t i, bool dense) { return item_props(all[i], i, dense); };
  return container_forms::open_forms(rows);
}

// Sums here are exact, so a parallel scan gives the sequential rows too.
const char* const kQueries[] = {
    "MATCH (n:Item) RETURN n.section AS s, count(*) AS c, count(n.name) AS named, count(DISTINCT "
    "n.name) AS names, sum(n.size) AS total, avg(n.size) AS mean, min(n.name) AS lo, max(n.size) "
    "AS hi ORDER BY s",
    "MATCH (n:Item) RETURN n.section AS s, sum(n.weight) AS w, avg(n.weight) AS aw, min(n.weight) "
    "AS lw, max(n.weight) AS hw, count(DISTINCT n.weight) AS dw, count(n.flag) AS cf ORDER BY s",
    "MATCH (n:Item) RETURN n.name AS m, count(*) AS c, max(n.flag) AS f ORDER BY c DESC, m",
    "MATCH (n:Item) RETURN n.name AS m, count(*) AS c, sum(n.size) AS z ORDER BY m",
    "MATCH (n:Item) RETURN split(n.name, '-')[0] AS stem, count(*) AS c, sum(n.size) AS z ORDER BY "
    "stem",
    "MATCH (n:Item) RETURN split(n.section, 's')[1] AS digit, split(n.name, '-')[-3] AS far, "
    "count(*) AS c ORDER BY digit, far",
    "MATCH (n:Item) WITH CASE WHEN n.size < 100 THEN 0 WHEN n.size < 1000 THEN 1 ELSE 2 END AS "
    "band, n.section AS section RETURN band, count(DISTINCT section) AS sections, count(*) AS c "
    "ORDER BY band",
    "MATCH (n:Item) RETURN CASE WHEN n.size > 4000 THEN 'big' WHEN n.code = 3 THEN 'three' END AS "
    "b, n.flag AS f, count(*) AS c ORDER BY b, f",
    "MATCH (n:Item) RETURN CASE WHEN n.weight < 0 THEN 'light' ELSE 'heavy' END AS b, count(*) AS "
    "c ORDER BY b",
    // CASEs of literals over text tests: names read as the title, empty and missing sections.
    "MATCH (n:Item) RETURN CASE WHEN n.name STARTS WITH 'p1' THEN 'p1' WHEN n.section ENDS WITH "
    "'4' OR n.size > 4000 THEN 'big' WHEN NOT n.name CONTAINS '-x1' THEN 'not1' END AS b, "
    "count(*) AS c, sum(n.code) AS k ORDER BY b",
    "MATCH (n) RETURN CASE WHEN n.section = '' THEN 'empty' WHEN n.section IS NULL THEN 'none' "
    "WHEN n.section < 's3' XOR n.flag THEN 'low' ELSE 'rest' END AS b, count(*) AS c ORDER BY b",
    "MATCH (n:Item) RETURN n.size AS z, count(*) AS c ORDER BY c DESC, z LIMIT 10",
    "MATCH (n:Item) RETURN n.weight AS w, n.flag AS f, count(*) AS c ORDER BY w, f LIMIT 12",
    "MATCH (n:Item) RETURN n.nothing AS x, n.section AS s, count(*) AS c, count(n.nothing) AS k, "
    "min(n.nothing) AS lo ORDER BY s",
    "MATCH (n) RETURN n.code AS code, count(*) AS c, min(n.size) AS lo ORDER BY code",
    "MATCH (n:Item) RETURN n.mix AS x, count(*) AS c, min(n.mix) AS lo, max(n.mix) AS hi ORDER BY "
    "c DESC, x LIMIT 8",
    "MATCH (n:Item) RETURN n.title AS t, n.id % 3 AS r, count(*) AS c ORDER BY t, r",
    "MATCH (n:Item) WHERE n.size < -30 RETURN n.section AS s, collect(n.name) AS names, "
    "collect(n.weight) AS ws ORDER BY s",
    "MATCH (n:Item) WITH n.section AS s, avg(n.size) AS a, count(*) AS c WHERE c > 50 RETURN s, a, "
    "c ORDER BY c DESC, s LIMIT 5",
    "MATCH (n:Item) WHERE n.section IN ['s1', 's7', '', 3, '[\"s2\"]'] RETURN n.section AS s, "
    "count(*) AS c ORDER BY s",
    "MATCH (n:Item) WHERE n.size > 2000 RETURN n.section AS s, n.flag AS f, count(DISTINCT n.size) "
    "AS d, sum(n.code) AS k ORDER BY s, f",
    "MATCH (n:Item) RETURN count(DISTINCT n.section) AS d, count(n.weight) AS w, sum(n.flag) AS "
    "sf, min(n.section) AS lo",
    "MATCH (n:Item) RETURN n.size % 97 AS r, count(*) AS c, sum(n.code) AS k ORDER BY c DESC, r "
    "LIMIT 20",
    "MATCH (n:Item) RETURN 1000 - n.size AS r, n.code * 3 AS t, count(*) AS c ORDER BY r, t LIMIT "
    "30",
    "MATCH (n:Item) RETURN n.size / -250 AS b, n.size + 9223372036854770000 AS p, count(*) AS c "
    "ORDER BY b, p",
    "MATCH (n:Item) RETURN -3 - n.size AS q, 5 * n.code AS f, count(*) AS c ORDER BY q, f",
    "MATCH (n:Item) RETURN n.mix % 4 AS x, n.weight % 2 AS w, count(*) AS c ORDER BY x, w",
    "MATCH (n) WITH n.code % 7 AS r, count(*) AS c RETURN c, count(*) AS k ORDER BY c, k",
    // Remainders at the edges of their range and of 32 bits, by negative, unit and wide divisors;
    // over every type, some nodes read from columns and some not.
    "MATCH (n:Item) RETURN n.wide % 6000 AS r, count(*) AS c ORDER BY c DESC, r LIMIT 12",
    "MATCH (n:Item) RETURN n.wide % -6000 AS r, count(*) AS c, sum(n.size) AS z, min(n.name) AS "
    "lo ORDER BY r",
    "MATCH (n:Item) RETURN n.wide % 4294967295 AS r, count(*) AS c ORDER BY c DESC, r LIMIT 20",
    "MATCH (n:Item) RETURN n.wide % 1 AS r, n.size % 1 AS s, count(*) AS c ORDER BY r, s",
    "MATCH (n) RETURN n.wide % 4294967296 AS r, count(*) AS c ORDER BY c DESC, r LIMIT 20",
    "MATCH (n) RETURN n.wide % 9973 AS r, count(*) AS c ORDER BY c DESC, r LIMIT 20",
    "MATCH (n) WITH n.wide % 6000 AS b, count(*) AS c RETURN c, count(*) AS g, min(b) AS lo, "
    "max(b) AS hi ORDER BY g DESC, c",
};

// Sums of tenths: equal only when added in the same order, compared sequentially.
const char* const kOrderedSums[] = {
    "MATCH (n:Item) RETURN n.section AS s, sum(n.ratio) AS r, avg(n.ratio) AS a ORDER BY s",
    "MATCH (n) RETURN n.flag AS f, avg(n.ratio) AS a, sum(n.ratio) AS r ORDER BY f",
};

TEST(ScanGroupColumnsForms, RowsEqualTheGeneralPlanOnEveryForm) {
  const std::vector<Form> forms = open_forms(items());
  ASSERT_EQ(forms.size(), 4u);
  for (const char* query : kQueries) {
    for (const bool sparse : {false, true}) {
      const std::string text = sparse ? on_sparse(query) : std::string(query);
      SCOPED_TRACE(text);
      const std::vector<std::string> first = rows_of(*forms.front().graph, text, true, false);
      EXPECT_FALSE(first.empty());
      for (const Form& form : forms) {
        SCOPED_TRACE(form.label);
        const std::vector<std::string> expected = rows_of(*form.graph, text, true, false);
        // The mixed key is written on the converted forms only.
        if (text.find("n.mix") == std::string::npos) {
          EXPECT_EQ(expected, first);
        }
        for (const bool parallel : {false, true}) {
          SCOPED_TRACE(parallel ? "parallel" : "sequential");
          EXPECT_EQ(rows_of(*form.graph, text, false, parallel), expected);
        }
      }
    }
  }
}

TEST(ScanGroupColumnsForms, FloatSumsAddInTheGeneralPlansOrder) {
  const std::vector<Form> forms = open_forms(items());
  ASSERT_EQ(forms.size(), 4u);
  for (const char* query : kOrderedSums) {
    for (const bool sparse : {false, true}) {
      const std::string text = sparse ? on_sparse(query) : std::string(query);
      SCOPED_TRACE(text);
      const std::vector<std::string> first = rows_of(*forms.front().graph, text, true, false);
      for (const Form& form : forms) {
        SCOPED_TRACE(form.label);
        EXPECT_EQ(rows_of(*form.graph, text, true, false), first);
        EXPECT_EQ(rows_of(*form.graph, text, false, false), first);
      }
    }
  }
}

// Counts known from the data, so the forms cannot all agree on a wrong answer: per section of
// the Sparse nodes with a section, and the nodes whose name falls back to the title.
TEST(ScanGroupColumnsForms, AnswersMatchTheData) {
  const std::vector<Item> all = items();
  std::size_t s3 = 0;
  std::size_t s3_sized = 0;
  std::int64_t s3_total = 0;
  std::size_t titled_t4 = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].section == "s3") {
      ++s3;
      if (all[i].size) {
        ++s3_sized;
        s3_total += *all[i].size;
      }
    }
    if (i % 17 == 0 && all[i].title == "t4") ++titled_t4;
  }
  ASSERT_GT(titled_t4, 0u);
  const std::vector<std::string> s3_row{"String(\"s3\") Int64(" + std::to_string(s3) + ") Int64(" +
                                        std::to_string(s3_sized) + ") Int64(" +
                                        std::to_string(s3_total) + ") "};
  for (const Form& form : open_forms(all)) {
    if (!form.sections) continue;  // the converted Sparse nodes keep their maps
    SCOPED_TRACE(form.label);
    for (const bool parallel : {false, true}) {
      const std::vector<std::string> rows =
          rows_of(*form.graph,
                  "MATCH (n:Sparse) RETURN n.section AS s, count(*) AS c, count(n.size) AS k, "
                  "sum(n.size) AS z ORDER BY s",
                  false, parallel);
      EXPECT_NE(std::find(rows.begin(), rows.end(), s3_row[0]), rows.end());
      const std::vector<std::string> names =
          rows_of(*form.graph, "MATCH (n:Sparse) RETURN n.name AS m, count(*) AS c ORDER BY m",
                  false, parallel);
      EXPECT_NE(std::find(names.begin(), names.end(),
                          "String(\"t4\") Int64(" + std::to_string(titled_t4) + ") "),
                names.end());
    }
  }
}

}  // namespace
}  // namespace scan_group_columns_forms_tests
}  // namespace tarnel::engine::cypher
