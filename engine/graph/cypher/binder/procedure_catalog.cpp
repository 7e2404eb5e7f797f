/*
 * Holds a table of procedures with their names, aliases, descriptions and result columns, and
 * answers lookups in it. The table is built on first use and kept until the program ends, so the
 * span from procedure_catalog and the pointers from find_procedure refer to the same lasting
 * storage. Lookups ignore ASCII case, and procedure_is_mutating goes through find_procedure so
 * that an alias is judged as the entry it stands for. Nothing here runs a procedure; the table
 * only describes them.
 */
#include "engine/graph/cypher/binder/procedure_catalog.h"

#include <array>
#include <string>

#include <fmt/format.h>

namespace tarnel::engine::cypher {
namespace {

// Compares byte by byte after folding A to Z, with no locale involved. Bytes outside that range
// must be identical, so an accented letter in UTF-8 does not match its other case. Two empty views
// are equal.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  // Folding never changes the length, so unequal sizes settle the answer. The test also keeps b[i]
  // in range below, where i is bounded by a.size() alone. For example, db.label with 8 bytes is
  // told apart from db.labels with 9 before any byte is read.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // In ASCII an upper-case letter lies 32 below its lower-case form: 'T' is 84 and becomes 116,
    // which is 't'. The range test keeps apart other characters that also differ by 32, such as
    // '[' at 91 and '{' at 123. The sum is an int, hence the cast, and the largest result, 122 for
    // 'Z', fits a signed char too.
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The builder's program name stands in the middle of the text.
const std::string& rev_diff_description() {
  // This text passes through fmt, where doubled braces stand for single ones: {{node_type}} comes
  // out as {node_type}, and the lone {} takes kCodeGraphBuilderProgram. The other descriptions in
  // the table are plain literals that never meet fmt and so write their braces once. Moving a text
  // from one form to the other means changing its braces.
  static const std::string text = fmt::format(
      "Multi-rev code graphs: added/removed/changed code entities between two revs {{from, to}}. "
      "Reads revs/rev_fp list props (stamped by a multi-rev code-graph build, e.g. {} --revs). "
      "Optional {{node_type}} scoping.",
      kCodeGraphBuilderProgram);
  return text;
}

// The table is a function-local static, so the first call builds it, and the language makes other
// threads wait until that is done. It is const and never resized afterwards, which is what keeps
// the addresses of its entries stable for the callers that hold them.
const std::vector<ProcedureInfo>& catalog() {
  // This line runs on every call, but the view is used only when the table is built. The string
  // behind it is complete before the table is, and statics are destroyed in reverse order of
  // completion, so the text outlives the rev_diff entry made from it.
  const std::string_view kRevDiffDescription = rev_diff_description();
  // An entry gives its name, aliases, description and result columns, in that order; {} in second
  // place means no aliases, as for pagerank. Adjacent literals join with nothing between them, so
  // a space at a break has to stand inside one of the pieces. Lookup takes the first match and
  // ignores case, so a new name or alias must differ from the present ones by more than case.
  // Limits and defaults quoted in the texts, such as the 20k-node cap, are words only: the table
  // does not apply them.
  static const std::vector<ProcedureInfo> entries = {
      {"pagerank", {}, "Compute PageRank centrality for all nodes", {"node", "score"}},
      {"betweenness",
       {"betweenness_centrality"},
       "Compute betweenness centrality for all nodes",
       {"node", "score"}},
      {"degree",
       {"degree_centrality"},
       "Compute degree centrality for all nodes",
       {"node", "score"}},
      {"closeness",
       {"closeness_centrality"},
       "Compute closeness centrality for all nodes",
       {"node", "score"}},
      {"louvain",
       {"louvain_communities"},
       "Detect communities using multilevel Louvain (hierarchical). YIELD optional 'level' for the "
       "community hierarchy. Params: {resolution, weight_property, connection_types}",
       {"node", "community", "level"}},
      {"leiden",
       {"leiden_communities"},
       "Detect communities using Leiden (multilevel, well-connected communities). YIELD optional "
       "'level' for the hierarchy. Params: {resolution, weight_property, connection_types}",
       {"node", "community", "level"}},
      {"label_propagation",
       {},
       "Detect communities using label propagation",
       {"node", "community"}},
      {"connected_components",
       {"weakly_connected_components"},
       "Find weakly connected components. Optional {node_type, relationship} scoping to a "
       "subgraph.",
       {"node", "component"}},
      {"k_core",
       {"coreness"},
       "k-core decomposition (coreness per node). Optional {node_type, relationship} scoping. "
       "Filter WHERE coreness >= k for the k-core.",
       {"node", "coreness"}},
      {"ready_set",
       {"dependency_frontier"},
       "Dependency frontier: nodes whose {edge} prerequisites all satisfy the `done` predicate "
       "\u2014 the next actionable work items. Params: {node_type, edge, done}",
       {"node", "dependency_count"}},
      {"clustering_coefficient",
       {"local_clustering_coefficient"},
       "Local clustering coefficient per node (how interconnected its neighbours are). Optional "
       "{node_type, relationship} scoping.",
       {"node", "coefficient"}},
      {"triangle_count",
       {"transitivity"},
       "Global triangle count + transitivity (global clustering coefficient) for the whole graph. "
       "Single aggregate row. Optional {node_type, relationship} scoping. (Alias: transitivity.)",
       {"triangles", "transitivity"}},
      {"eccentricity",
       {},
       "Per-node eccentricity (longest shortest path to any node in its component). All-pairs BFS, "
       "capped at 20k scoped nodes \u2014 narrow with {node_type, relationship}.",
       {"node", "eccentricity"}},
      {"diameter",
       {},
       "Graph diameter (max eccentricity). Single aggregate row. Same all-pairs cost + 20k-node "
       "cap as eccentricity.",
       {"diameter"}},
      {"cluster",
       {},
       "Cluster nodes by spatial location or numeric properties (DBSCAN/K-means). Reads from "
       "preceding MATCH.",
       {"node", "cluster"}},
      {"orphan_node",
       {},
       "Rule: nodes of {type} with zero matching edges (default: any edge, both directions). "
       "Optional: link_type='X' restricts to that connection type; direction='in'|'out'|'both'.",
       {"node"}},
      {"self_loop", {}, "Rule: nodes of {type} with a self-loop via {edge}", {"node"}},
      {"cycle_2step",
       {},
       "Rule: a-{edge}->b-{edge}->a pairs where both nodes are of {type}",
       {"node_a", "node_b"}},
      {"missing_required_edge",
       {},
       "Rule: nodes of {type} with no outgoing edge of {edge} (direction-validated); no-arg form "
       "checks every ontology declaration",
       {"node", "rule"}},
      {"missing_inbound_edge",
       {},
       "Rule: nodes of {type} with no incoming edge of {edge} (direction-validated)",
       {"node"}},
      {"duplicate_title",
       {},
       "Rule: nodes of {type} whose title is shared with another node of the same type",
       {"node"}},
      {"duplicate_id",
       {},
       "Rule: nodes of {type} whose id is shared with another node of the same type",
       {"node"}},
      {"null_property",
       {},
       "Rule: nodes of {type} where {property} is missing, null, or empty",
       {"node"}},
      {"outline",
       {},
       "Projection: BFS spanning tree from node id {root} and optional {root_type} along {edge} "
       "\u2014 typed ids plus result-local identity tokens (render with tarnel.outline)",
       {"node", "depth", "parent_id", "node_type", "node_id_type", "parent_type", "parent_id_type",
        "node_token", "parent_token"}},
      {"inverse_violation",
       {},
       "Rule: (a)-[rel_a]->(b) without a matching (b)-[rel_b]->(a); no-arg form checks every "
       "ontology declaration",
       {"a", "b", "rule"}},
      {"transitivity_violation",
       {},
       "Rule: (a)->(b)->(c) chains under {rel} where the direct (a)->(c) edge is absent; no-arg "
       "form checks every ontology declaration",
       {"a", "b", "c", "rule"}},
      {"cardinality_violation",
       {},
       "Rule: nodes of {type} whose outgoing-{edge} count is outside [min, max]; no-arg form "
       "checks every ontology declaration",
       {"node", "count", "rule"}},
      {"type_domain_violation",
       {},
       "Rule: edges of {edge} whose source node is not of {expected_source} type; no-arg form "
       "checks every ontology declaration (a declared class widens to its descendants)",
       {"source", "target", "rule"}},
      {"type_range_violation",
       {},
       "Rule: edges of {edge} whose target node is not of {expected_target} type; no-arg form "
       "checks every ontology declaration (a declared class widens to its descendants)",
       {"source", "target", "rule"}},
      {"table.upsert",
       {},
       "Atomic keyed row upsert into a list-of-maps property: replaces the first row whose {key} "
       "cell matches row[key], else appends. Engine-side read-modify-write.",
       {"action", "rows"}},
      {"table.delete",
       {},
       "Atomic keyed row delete from a list-of-maps property: removes every row whose {key} cell "
       "equals {value}. Engine-side read-modify-write.",
       {"removed", "rows"}},
      {"ontology_audit",
       {},
       "Scorecard: one row per declared node/edge ontology check, identified by entity_kind plus "
       "rule (violations, exempted, total, pct, declared severity). `exempted` counts rows an "
       "`exempt` declaration excuses; violations + exempted = everything flagged. {by: "
       "'domain_class'} PARTITIONS each rule into one row per violating domain-side class (they "
       "sum back to the rule's violations). {by: 'property'} is a CENSUS of the "
       "required_properties/property_types rules: one row per declared property, including those "
       "nothing fails, and an entity missing several counts under each \u2014 so these rows sum to "
       "at least the aggregate, never back to it. One axis at a time; the unasked-for column is "
       "Null, as both are without the parameter",
       {"entity_kind", "rule", "severity", "violations", "exempted", "total", "pct", "domain_class",
        "property"}},
      {"node_property_violation",
       {},
       "Class property violations, including declared descendants by primary type. One row per "
       "node per declaring class/check; properties lists every failed property. No parameters; "
       "node is a composable node binding.",
       {"class", "check", "node", "property", "properties"}},
      {"edge_property_violation",
       {},
       "Rule: edges flagged by a declaration's required_properties (property absent/null) or "
       "property_types (present value of the wrong type) \u2014 the row listing behind those two "
       "ontology_audit counts. No-arg only; one row per flagged edge, `properties` listing every "
       "declared property it fails and `property` the first of them, `exempt` marking rows an "
       "`exempt` declaration excuses",
       {"relationship", "check", "source", "target", "property", "properties", "exempt"}},
      {"parallel_edges",
       {},
       "Rule: (a, b) pairs connected by more than one edge of {edge}",
       {"a", "b", "count"}},
      {"tn_knn",
       {},
       "Spatial: k nearest nodes of {target_type} to ({lat}, {lon})",
       {"node", "distance_m"}},
      {"affected_tests",
       {},
       "Code graphs: test files reachable from changed files via inbound IMPORTS edges. Params: "
       "{files, max_depth}",
       {"test_file", "depth"}},
      {"rev_diff",
       {},
       kRevDiffDescription,
       {"bucket", "type", "qualified_name", "name", "file", "line"}},
      {"dead_code",
       {},
       "Functions with no inbound use edge (CALLS / REFERENCES_FN / HANDLES / IMPLEMENTED_BY / "
       "DECORATES); excludes tests, dunder and main (pass exclude_public to also drop "
       "pub/exported, include_tests to keep tests)",
       {"node"}},
      {"refresh_stats",
       {},
       "Recompute the label-pair edge-count cache; one row per (src_type, edge_type, tgt_type) "
       "with its fresh count. Diagnostic for what the planner thinks the schema looks like.",
       {"src_type", "edge_type", "tgt_type", "count"}},
      {"list_procedures",
       {},
       "List all available procedures",
       {"name", "description", "yield_columns"}},
      {"db.labels", {}, "All node-type names ('labels') in the graph, sorted", {"label"}},
      {"db.relationshipTypes",
       {},
       "All connection-type names ('relationship types') in the graph, sorted",
       {"relationshipType"}},
      {"db.indexes",
       {},
       "All indexes in the graph (equality, composite, range, text, vector), sorted by name",
       {"name", "type", "entityType", "labelsOrTypes", "properties", "state", "stale", "delta",
        "unembedded"}},
      {"db.constraints",
       {},
       "All declared constraints (UNIQUENESS, NODE_KEY, NODE_PROPERTY_EXISTENCE, "
       "NODE_PROPERTY_TYPE, RELATIONSHIP_PROPERTY_EXISTENCE, RELATIONSHIP_PROPERTY_TYPE), sorted "
       "by name",
       {"name", "type", "entityType", "labelsOrTypes", "properties", "propertyType"}},
      {"db.propertyKeys",
       {},
       "All property keys declared in the graph (node + relationship), sorted",
       {"propertyKey"}},
      {"db.schema",
       {},
       "One row per node type with its sorted property-name list",
       {"nodeType", "properties"}},
      {"db.schema.visualization",
       {},
       "Schema graph for visualization: one row with virtual nodes (one per label; properties "
       "name/indexes/constraints) and virtual relationships (one per observed "
       "source-label/type/target-label combination). What Neo4j Browser's schema tab renders.",
       {"nodes", "relationships"}},
      {"db.schema.nodeTypeProperties",
       {},
       "Typed node schema: one row per (label, property) with propertyTypes and mandatory \u2014 "
       "the shape Neo4j clients load their data model from. A property-less label emits one row "
       "with null propertyName.",
       {"nodeType", "nodeLabels", "propertyName", "propertyTypes", "mandatory"}},
      {"db.schema.relTypeProperties",
       {},
       "Typed relationship schema: one row per (type, property) with propertyTypes and mandatory. "
       "A property-less type emits one row with null propertyName.",
       {"relType", "propertyName", "propertyTypes", "mandatory"}},
      {"apoc.meta.nodeTypeProperties",
       {},
       "APOC-compatibility shim over db.schema.nodeTypeProperties: same typed node schema under "
       "APOC's column set (adds totalObservations/propertyObservations). One of exactly two apoc.* "
       "names Tarnel answers; schema clients (G.V()) call the APOC pair first.",
       {"nodeType", "nodeLabels", "propertyName", "propertyTypes", "mandatory",
        "propertyObservations", "totalObservations"}},
      {"apoc.meta.relTypeProperties",
       {},
       "APOC-compatibility shim over db.schema.relTypeProperties, adding the endpoint columns "
       "(sourceNodeLabels/targetNodeLabels) the db.schema contract lacks - one row per observed "
       "(source, type, target) pairing. This is what schema-graph clients draw their edges from.",
       {"relType", "sourceNodeLabels", "targetNodeLabels", "propertyName", "propertyTypes",
        "mandatory", "propertyObservations", "totalObservations"}},
      {"db.graph_stats",
       {},
       "Per-graph summary: node, edge, label, and relationship-type counts. Single row.",
       {"node_count", "edge_count", "label_count", "relationship_type_count"}},
      {"db.property_stats",
       {},
       "Per-(label, property) statistics: value, null, and distinct counts. Params: {node_type, "
       "property}",
       {"value_count", "null_count", "distinct_count"}},
      {"db.property_uniqueness",
       {},
       "Uniqueness pre-flight for a (label, property): is it unique, and how many violations. "
       "Params: {node_type, property}",
       {"is_unique", "violation_count", "distinct_count"}},
      {"db.cdc.enable",
       {},
       "Start change data capture on this graph, or reconfigure a running log in place. Params: "
       "{capacity} (events retained, default 65536), {enrichment} ('off' = after-image only, the "
       "default, or 'full'). Every omitted key takes its default. Refused in storage='disk'.",
       {"enabled", "epoch", "capacity", "enrichment", "cursor"}},
      {"db.cdc.disable",
       {},
       "Stop change data capture and discard the log. Idempotent; 'wasEnabled' reports whether it "
       "was running.",
       {"enabled", "wasEnabled"}},
      {"db.cdc.status",
       {},
       "How change data capture is configured on this graph, and how much it is holding. Answers "
       "with 'enabled: false' and null columns when capture is off, rather than failing.",
       {"enabled", "epoch", "capacity", "enrichment", "buffered", "earliest", "current"}},
      {"db.cdc.current",
       {},
       "Cursor addressing the newest published change \u2014 the position to start from to see "
       "only future changes",
       {"id"}},
      {"db.cdc.earliest",
       {},
       "Cursor addressing the oldest change still retained \u2014 the position to resync from "
       "after a cursor expires",
       {"id"}},
      {"db.cdc.query",
       {},
       "Changes published after a cursor, oldest first. Params: {from} (cursor from "
       "db.cdc.current/earliest; defaults to everything retained), {selectors} (list of filter "
       "maps, matching any one of them is enough; keys "
       "elementType/operation/nodeType/relationshipType/srcType/tgtType/nodeId/srcId/tgtId/labels/"
       "changesTo), {maxRows} (row cap, applied after filtering).",
       {"id", "seq", "operation", "elementType", "nodeType", "nodeId", "relationshipType",
        "srcType", "srcId", "tgtType", "tgtId", "state"}},
  };
  return entries;
}

}  // namespace

// The span views the table without copying it, in the order written above. Aliases are not entries
// of their own, so a caller that wants to list them has to read them from the entries.
std::span<const ProcedureInfo> procedure_catalog() { return catalog(); }

// Gives a pointer into the static table, which the caller does not own and may keep, or null for
// an unknown name. A name and its alias lead to the same address: degree and DEGREE_CENTRALITY
// both give the degree entry. After a lookup, use entry->name rather than the spelling that was
// passed in.
const ProcedureInfo* find_procedure(std::string_view name) {
  // The scan follows table order and tries an entry's own name before its aliases. An alias of an
  // earlier entry would therefore win over an equal name further down.
  for (const ProcedureInfo& entry : catalog()) {
    if (ascii_equal_ignoring_case(entry.name, name)) return &entry;
    // TRANSITIVITY differs from the name triangle_count but equals its alias, so the
    // triangle_count entry is returned. The later transitivity_violation is a longer name and is
    // not a candidate, since prefixes do not match.
    for (std::string_view alias : entry.aliases) {
      if (ascii_equal_ignoring_case(alias, name)) return &entry;
    }
  }
  // An empty name ends here too, because no name or alias in the table is empty.
  return nullptr;
}

// False covers two cases, a known procedure that is not listed as mutating and a name that is not
// in the table. A caller that must tell them apart has to ask find_procedure.
bool procedure_is_mutating(std::string_view name) {
  // These are main names, not aliases, because the loop below compares entry->name. Nothing links
  // this list to the table: a new procedure that changes data counts as non-mutating until it is
  // added here, and a renamed one has to be renamed in both places. A fifth name needs a larger
  // array size to compile, while a size that is too large leaves empty views, which match no
  // entry.
  static constexpr std::array<std::string_view, 4> kMutating = {"table.upsert", "table.delete",
                                                                "db.cdc.enable", "db.cdc.disable"};
  // Resolving first means that an alias later given to one of the four would be recognised without
  // a change here. Table.Upsert finds the table.upsert entry, whose name equals the first in the
  // list, so the answer is true.
  const ProcedureInfo* entry = find_procedure(name);
  if (entry == nullptr) return false;
  for (std::string_view mutating : kMutating) {
    if (ascii_equal_ignoring_case(entry->name, mutating)) return true;
  }
  // Reached by a known procedure such as pagerank, whose name differs from all four.
  return false;
}

}  // namespace tarnel::engine::cypher
