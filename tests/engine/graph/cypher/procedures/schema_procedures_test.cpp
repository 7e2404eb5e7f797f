// The schema procedures through the read entry: the name listings, the index and constraint
// listings, the graph summary, the schema rows and the schema graph, the typed property schema and
// the property statistics with their messages and stop tests.

#include "engine/graph/cypher/procedures/schema_procedures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/procedures/property_schema.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace schema_procedures_tests {
namespace {

using procedure_test::rows_of;
using Texts = std::vector<std::string>;

// Builds a node whose second field is its id written as text, so tests need to give only the id,
// the type and any properties. The properties are taken by value and moved into the node.
fixtures::ContainerNode node(std::int64_t id, const char* type,
                             std::vector<std::pair<std::string, Value>> properties = {}) {
  return fixtures::ContainerNode{Value::int64(id), Value::string(std::to_string(id)), type,
                                 std::move(properties)};
}

// Writes the description to container bytes and loads them again, so the tests work on a graph
// that went through the real loader. A failed load is reported with EXPECT_TRUE, because the
// ASSERT macros cannot be used in a function that returns a value. The result is then null, and
// callers must check it before use.
std::shared_ptr<DirGraph> open(const fixtures::ContainerDescription& description) {
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(description)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

// Persons 0 and 1 work at Company 2; node 3 of type "a" links to node 4 of type "B". WORKS_AT is
// recorded with the sources Person and B; the type "a" records only a Null-typed property.
std::shared_ptr<DirGraph> schema_graph() {
  fixtures::ContainerDescription g;
  g.nodes.push_back(node(1, "Person", {{"name", Value::string("Ann")}}));
  g.nodes.push_back(node(2, "Person", {{"name", Value::string("Bob")}}));
  g.nodes.push_back(node(3, "Company"));
  g.nodes.push_back(node(4, "a"));
  g.nodes.push_back(node(5, "B"));
  // The edge ends are positions in g.nodes, not node ids: {0, 2} joins the nodes with ids 1 and 3.
  // Inserting a node earlier in the list would shift every edge.
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "WORKS_AT", {}});
  g.edges.push_back(fixtures::ContainerEdge{1, 2, "WORKS_AT", {}});
  g.edges.push_back(fixtures::ContainerEdge{3, 4, "LINKS", {}});
  // The recorded types are written by hand and differ from the data on purpose. Company records a
  // name that its node lacks, WORKS_AT lists the source B although both of its edges start at a
  // Person, and LINKS has an edge but no recorded endpoints. The expected rows below show which
  // procedures read the records and which count nodes or edges.
  g.extra_metadata = {
      R"("node_type_metadata":{"Person":{"name":"String","age":"Int64","score":"Float64",)"
      R"("span":"Duration"},"Company":{"name":"String"},"a":{"ghost":"Null"},"B":{}})",
      R"("connection_type_metadata":{"WORKS_AT":{"source_types":["Person","B"],)"
      R"("target_types":["Company"],"property_types":{"since":"Int64","role":"String",)"
      R"("gone":"Null"}},"LINKS":{}})",
      R"("property_index_keys":[["Person","name"]])",
      R"("composite_index_keys":[["Person",["name","age"]]])",  // kept as (age, name)
  };
  auto graph = open(g);
  // The declarations below are written through the pointer, so a graph that failed to load has to
  // leave here.
  if (!graph) return graph;
  using records::ConstraintEntity;
  using records::ConstraintKind;
  // These constraints are put straight into the opened graph instead of its metadata. That makes
  // it possible to declare p_type without any entry in the property type table.
  auto& declarations = graph->declarations;
  declarations.named_constraints["p_unique"] = {
      ConstraintKind::Unique, ConstraintEntity::Node, "Person", {"name"}};
  // A declared type the constraint table does not hold (a List, say) has no type text.
  declarations.named_constraints["p_type"] = {
      ConstraintKind::PropertyType, ConstraintEntity::Node, "Person", {"age"}};
  declarations.named_constraints["q_type"] = {
      ConstraintKind::PropertyType, ConstraintEntity::Relationship, "WORKS_AT", {"since"}};
  // This entry gives q_type its "INTEGER" in the constraint listing. p_type has no such entry and
  // is listed with NULL.
  declarations.rel_ddl_property_type_constraints["WORKS_AT"]["since"] =
      records::PropertyTypeCode::Integer;
  return graph;
}

using Case = procedure_test::QueryCase;
using procedure_test::run_cases;

TEST(SchemaProcedures, ListNamesInByteOrder) {
  const auto graph = schema_graph();
  ASSERT_NE(graph, nullptr);
  // Byte order puts upper case before lower case, so the label "a" comes after "Person". "name" is
  // recorded for both Person and Company but is listed once among the property keys. The summary
  // row reads 5 nodes, 3 edges, 4 labels and 2 relationship types. The properties of db.schema()
  // come from the records, so "ghost" appears although no node holds it.
  const Case cases[] = {
      {"labels: upper case first",
       "CALL db.labels() YIELD label RETURN label",
       {"\"B\"", "\"Company\"", "\"Person\"", "\"a\""}},
      {"the name matches without case",
       "CALL DB.LABELS() YIELD label AS l RETURN l",
       {"\"B\"", "\"Company\"", "\"Person\"", "\"a\""}},
      {"one column under two aliases",
       "CALL db.labels() YIELD label AS x, label AS y RETURN x, y LIMIT 1",
       {"\"B\" | \"B\""}},
      {"relationship types",
       "CALL db.relationshipTypes() YIELD relationshipType RETURN *",
       {"\"LINKS\"", "\"WORKS_AT\""}},
      {"property keys of node and connection types, Null-typed ones included",
       "CALL db.propertyKeys() YIELD propertyKey RETURN propertyKey",
       {"\"age\"", "\"ghost\"", "\"gone\"", "\"name\"", "\"role\"", "\"score\"", "\"since\"",
        "\"span\""}},
      {"graph summary",
       "CALL db.graph_stats() YIELD node_count, edge_count, label_count, relationship_type_count "
       "RETURN node_count, edge_count, label_count, relationship_type_count",
       {"5 | 3 | 4 | 2"}},
      {"schema: every recorded property, sorted",
       "CALL db.schema() YIELD nodeType, properties RETURN nodeType, properties",
       {"\"B\" | []", "\"Company\" | [\"name\"]",
        "\"Person\" | [\"age\", \"name\", \"score\", \"span\"]", "\"a\" | [\"ghost\"]"}},
  };
  run_cases(*graph, cases);
}

TEST(SchemaProcedures, ListIndexesAndConstraints) {
  const auto graph = schema_graph();
  ASSERT_NE(graph, nullptr);
  // The equality index and the composite index have the same type text and differ only in name and
  // properties. The composite was declared as (name, age) and is named by its sorted keys.
  // Constraints are ordered by name across nodes and relationships, so q_type comes last.
  const Case cases[] = {
      {"equality and composite indexes are both PROPERTY indexes; composite keys are sorted",
       "CALL db.indexes() YIELD name, type, entityType, labelsOrTypes, properties, stale "
       "RETURN name, type, entityType, labelsOrTypes, properties, stale",
       {"\"Person.(age,name)\" | \"PROPERTY\" | \"NODE\" | [\"Person\"] | [\"age\", \"name\"] | "
        "NULL",
        "\"Person.name\" | \"PROPERTY\" | \"NODE\" | [\"Person\"] | [\"name\"] | NULL"}},
      {"constraints by name with their kinds and declared types",
       "CALL db.constraints() YIELD name, type, entityType, labelsOrTypes, propertyType "
       "RETURN name, type, entityType, labelsOrTypes, propertyType",
       {"\"p_type\" | \"NODE_PROPERTY_TYPE\" | \"NODE\" | [\"Person\"] | NULL",
        "\"p_unique\" | \"UNIQUENESS\" | \"NODE\" | [\"Person\"] | NULL",
        "\"q_type\" | \"RELATIONSHIP_PROPERTY_TYPE\" | \"RELATIONSHIP\" | [\"WORKS_AT\"] | "
        "\"INTEGER\""}},
  };
  run_cases(*graph, cases);
}

TEST(SchemaProcedures, SchemaGraphJoinsEverySourceWithEveryTarget) {
  const auto graph = schema_graph();
  ASSERT_NE(graph, nullptr);
  // Virtual nodes are numbered in label order: B is 0, Company 1, Person 2 and a 3. Relationships
  // pair each recorded source with each recorded target, so WORKS_AT gives 0 to 1 for B and 2 to 1
  // for Person, even though no B node has such an edge. LINKS records no endpoints and therefore
  // draws nothing, although the graph holds a LINKS edge.
  const Case cases[] = {
      {"one virtual node per label, with its indexes and constraints",
       "CALL db.schema.visualization() YIELD nodes UNWIND nodes AS n "
       "RETURN labels(n), n.name, n.indexes, n.constraints",
       {"[\"B\"] | \"B\" | [] | []", "[\"Company\"] | \"Company\" | [] | []",
        "[\"Person\"] | \"Person\" | [\"Person.(age,name)\", \"Person.name\"] | "
        "[\"p_type\", \"p_unique\"]",
        "[\"a\"] | \"a\" | [] | []"}},
      {"sources B and Person to the target Company",
       "CALL db.schema.visualization() YIELD relationships AS rels UNWIND rels AS r "
       "RETURN r",
       {"[:WORKS_AT {id: 0, start: 0, end: 1}]", "[:WORKS_AT {id: 1, start: 2, end: 1}]"}},
  };
  run_cases(*graph, cases);
}

TEST(SchemaProcedures, TypedPropertySchema) {
  const auto graph = schema_graph();
  ASSERT_NE(graph, nullptr);
  // Type names are translated, Int64 to Long and Float64 to Double. A type left without properties
  // still gets one row with NULL as its property: B records none, and the only one of "a" is
  // Null-typed. Company reports 1 | 1 for a name its node does not hold, so propertyObservations
  // repeats the node count rather than counting values. For WORKS_AT the shim gives 2 sources x 1
  // target x 2 properties = 4 rows, each with the type's full edge count of 2, not a count for the
  // pair.
  const Case cases[] = {
      {"node types: Null-typed properties are left out",
       "CALL db.schema.nodeTypeProperties() YIELD nodeType, nodeLabels, propertyName, "
       "propertyTypes, mandatory RETURN nodeType, nodeLabels, propertyName, propertyTypes, "
       "mandatory",
       {"\":`B`\" | [\"B\"] | NULL | NULL | false",
        "\":`Company`\" | [\"Company\"] | \"name\" | [\"String\"] | false",
        "\":`Person`\" | [\"Person\"] | \"age\" | [\"Long\"] | false",
        "\":`Person`\" | [\"Person\"] | \"name\" | [\"String\"] | false",
        "\":`Person`\" | [\"Person\"] | \"score\" | [\"Double\"] | false",
        "\":`Person`\" | [\"Person\"] | \"span\" | [\"Duration\"] | false",
        "\":`a`\" | [\"a\"] | NULL | NULL | false"}},
      {"observations count the type's nodes",
       "CALL apoc.meta.nodeTypeProperties() YIELD nodeType, propertyName, totalObservations, "
       "propertyObservations WHERE nodeType IN [':`Company`', ':`a`'] "
       "RETURN propertyName, totalObservations, propertyObservations",
       {"\"name\" | 1 | 1", "NULL | 1 | 0"}},
      {"relationship types without endpoints",
       "CALL db.schema.relTypeProperties() YIELD relType, propertyName, propertyTypes "
       "RETURN relType, propertyName, propertyTypes",
       {"\":`LINKS`\" | NULL | NULL", "\":`WORKS_AT`\" | \"role\" | [\"String\"]",
        "\":`WORKS_AT`\" | \"since\" | [\"Long\"]"}},
      {"the shim repeats the properties for every endpoint pair, source-major",
       "CALL apoc.meta.relTypeProperties() YIELD relType, sourceNodeLabels, targetNodeLabels, "
       "propertyName, totalObservations RETURN relType, sourceNodeLabels, targetNodeLabels, "
       "propertyName, totalObservations",
       {"\":`LINKS`\" | [] | [] | NULL | 1",
        "\":`WORKS_AT`\" | [\"B\"] | [\"Company\"] | \"role\" | 2",
        "\":`WORKS_AT`\" | [\"B\"] | [\"Company\"] | \"since\" | 2",
        "\":`WORKS_AT`\" | [\"Person\"] | [\"Company\"] | \"role\" | 2",
        "\":`WORKS_AT`\" | [\"Person\"] | [\"Company\"] | \"since\" | 2"}},
  };
  run_cases(*graph, cases);
}

// Calls the helper directly, with property names that the caller chooses, to reach cases that the
// recorded metadata alone does not produce.
TEST(SchemaProcedures, ConnectionPropertyWithoutRecordReadsAsAny) {
  const auto graph = schema_graph();
  ASSERT_NE(graph, nullptr);
  const std::vector<std::string> names = {"since", "gone", "weight"};
  // The three names take three paths: "since" returns its recorded type untranslated, "gone" is
  // dropped because it is recorded as Null, and "weight" has no record and reads as Any. The
  // result keeps the order of the names passed in.
  const auto types = rel_type_property_types(*graph, "WORKS_AT", names);
  const std::vector<std::pair<std::string, std::string>> expected = {{"since", "Int64"},
                                                                     {"weight", "Any"}};
  EXPECT_EQ(types, expected);
  // An unknown relationship type has no records, so nothing marks "gone" as Null. It stays in the
  // result and reads as Any, which is why all three names come back here and only two above.
  const auto unknown = rel_type_property_types(*graph, "NONE", names);
  ASSERT_EQ(unknown.size(), 3u);
  EXPECT_EQ(unknown[1].second, "Any");
}

TEST(SchemaProcedures, EmptyGraph) {
  const auto graph = open(fixtures::ContainerDescription{});
  ASSERT_NE(graph, nullptr);
  // An empty expected list means no rows at all. The listings return none, while the summary and
  // the schema graph return exactly one row even when there is nothing to describe, so a caller
  // can read their columns without testing for a missing row.
  const Case cases[] = {
      {"labels", "CALL db.labels() YIELD label RETURN label", {}},
      {"relationship types", "CALL db.relationshipTypes() YIELD relationshipType RETURN *", {}},
      {"property keys", "CALL db.propertyKeys() YIELD propertyKey RETURN propertyKey", {}},
      {"indexes", "CALL db.indexes() YIELD name RETURN name", {}},
      {"constraints", "CALL db.constraints() YIELD name RETURN name", {}},
      {"schema", "CALL db.schema() YIELD nodeType RETURN nodeType", {}},
      {"summary of zeros",
       "CALL db.graph_stats() YIELD node_count, edge_count, label_count, relationship_type_count "
       "RETURN node_count, edge_count, label_count, relationship_type_count",
       {"0 | 0 | 0 | 0"}},
      {"one schema-graph row of two empty lists",
       "CALL db.schema.visualization() YIELD nodes, relationships RETURN nodes, relationships",
       {"[] | []"}},
  };
  run_cases(*graph, cases);
}

// Things 0-2 hold "a", 3 the integer 1, 4 the float 1.0, 5 nothing.
std::shared_ptr<DirGraph> statistics_graph() {
  fixtures::ContainerDescription g;
  // The integer 1 and the float 1.0 are both present to show that distinct counting keeps them
  // apart.
  const Value values[] = {Value::string("a"), Value::string("a"), Value::string("a"),
                          Value::int64(1), Value::float64(1.0)};
  // The id keeps counting through both types, so no id repeats and the uniqueness check on 'id'
  // has nothing to report.
  std::int64_t id = 10;
  for (const Value& v : values) g.nodes.push_back(node(id++, "Thing", {{"v", v}}));
  // This Thing has no "v", which supplies the single null in the statistics.
  g.nodes.push_back(node(id++, "Thing"));
  for (int i = 0; i < 3; ++i) g.nodes.push_back(node(id++, "Same", {{"v", Value::string("a")}}));
  return open(g);
}

TEST(PropertyStatistics, CountValuesNullsAndDistinctValues) {
  const auto graph = statistics_graph();
  ASSERT_NE(graph, nullptr);
  // value_count and null_count add up to the nodes of the type: 5 + 1 = 6 for "v" and 0 + 6 for
  // "zzz". The distinct values of "v" are "a", 1 and 1.0, so 3. For Same, three equal texts leave
  // one distinct value and 3 - 1 = 2 violations. A property without values is reported as not
  // unique although it has 0 violations, so is_unique cannot be derived from violation_count
  // alone. With empty parameters both are missing, and the message names node_type because it is
  // checked first.
  const Case cases[] = {
      {"1 and 1.0 are two values",
       "CALL db.property_stats({node_type: 'Thing', property: 'v'}) "
       "YIELD value_count, null_count, distinct_count "
       "RETURN value_count, null_count, distinct_count",
       {"5 | 1 | 3"}},
      {"a repeated text is one distinct value",
       "CALL db.property_uniqueness({node_type: 'Same', property: 'v'}) "
       "YIELD is_unique, violation_count, distinct_count "
       "RETURN is_unique, violation_count, distinct_count",
       {"false | 2 | 1"}},
      {"unique values",
       "CALL db.property_uniqueness({node_type: 'Thing', property: 'id'}) "
       "YIELD is_unique, violation_count RETURN is_unique, violation_count",
       {"true | 0"}},
      {"no node carries the property",
       "CALL db.property_stats({node_type: 'Thing', property: 'zzz'}) "
       "YIELD value_count, null_count, distinct_count "
       "RETURN value_count, null_count, distinct_count",
       {"0 | 6 | 0"}},
      {"and so nothing is unique",
       "CALL db.property_uniqueness({node_type: 'Thing', property: 'zzz'}) "
       "YIELD is_unique, violation_count RETURN is_unique, violation_count",
       {"false | 0"}},
      {"an unknown type counts nothing",
       "CALL db.property_stats({node_type: 'Nope', property: 'v'}) "
       "YIELD value_count, null_count, distinct_count "
       "RETURN value_count, null_count, distinct_count",
       {"0 | 0 | 0"}},
      {"node_type is checked first",
       "CALL db.property_stats({}) YIELD value_count RETURN value_count",
       {"error: db.property_stats() requires a `node_type` string param"}},
      {"a list is no node type",
       "CALL db.property_uniqueness({node_type: ['Thing'], property: 'v'}) YIELD is_unique "
       "RETURN is_unique",
       {"error: db.property_uniqueness() requires a `node_type` string param"}},
      {"then the property",
       "CALL db.property_uniqueness({node_type: 'Thing', property: 3}) YIELD is_unique "
       "RETURN is_unique",
       {"error: db.property_uniqueness() requires a `property` string param"}},
  };
  run_cases(*graph, cases);
}

// The scan's own stop test, at its first node (the dispatcher's test is skipped here).
TEST(PropertyStatistics, ScanStopsOnTheDeadlineAndTheCancelFlag) {
  const auto graph = statistics_graph();
  ASSERT_NE(graph, nullptr);
  const QueryParams query_params;
  // The parameters are valid, so neither of the parameter errors can hide the stop message.
  PropMap params;
  prop_map_set(params, "node_type", Value::string("Thing"));
  prop_map_set(params, "property", Value::string("v"));
  const std::vector<YieldItem> yield = {YieldItem{"value_count", std::nullopt}};
  // Calls the procedure without the query path and folds both outcomes into one string: "rows" on
  // success, otherwise the error's message.
  const auto message = [&](const CypherExecutor& executor) {
    auto rows = run_schema_procedure(executor, "db.property_stats", params, yield);
    return rows ? std::string("rows") : procedure_test::message_of(rows.error());
  };

  // The deadline already lies one second in the past, so the first test of the clock fails and the
  // result does not depend on how fast the scan runs.
  auto late = new_cypher_executor(*graph, query_params,
                                  Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1)));
  EXPECT_EQ(message(*late), kQueryTimeoutText);

  // There is no deadline here, so the message can come only from the flag. The executor is given a
  // flag first, and it is raised before the scan starts.
  auto cancelled = new_cypher_executor(*graph, query_params, Deadline::none());
  cancelled->cancel = CancelFlag();
  cancelled->cancel->cancel();
  EXPECT_EQ(message(*cancelled), kQueryCancelled);

  // The same call with neither a deadline nor a flag succeeds, which shows that the two errors
  // above come from the stop tests and not from the arguments.
  auto free_run = new_cypher_executor(*graph, query_params, Deadline::none());
  EXPECT_EQ(message(*free_run), "rows");
}

TEST(SchemaProcedures, AnUnroutedNameIsAnInternalError) {
  const auto graph = schema_graph();
  ASSERT_NE(graph, nullptr);
  const QueryParams query_params;
  auto executor = new_cypher_executor(*graph, query_params, Deadline::none());
  // The name is passed directly to the schema dispatcher, as a wrong route would do. It must
  // answer with an error value that carries the name, so the caller gets a failed query even
  // though the text speaks of unreachable code.
  auto rows = run_schema_procedure(*executor, "db.nothing", PropMap{}, {});
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(procedure_test::message_of(rows.error()),
            "internal error: entered unreachable code: non-schema procedure routed to schema "
            "dispatcher: db.nothing");
}

}  // namespace
}  // namespace schema_procedures_tests
}  // namespace tarnel::engine::cypher
