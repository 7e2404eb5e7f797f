// The change-log reads through the read entry: status with capture off and on, the cursors of
// db.cdc.current and db.cdc.earliest, db.cdc.query from a cursor with selectors and a row cap,
// and every refusal of their parameters and cursors.

#include "engine/graph/cypher/procedures/cdc_reads.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cdc/cdc_log.h"
#include "engine/graph/cypher/procedures/cdc_cursor.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace cdc_reads_tests {
namespace {

using procedure_test::people_graph;
using procedure_test::run;

// Builds the event by hand, without touching a graph, so the ids and names need not match any
// stored node. Only an operation other than Create gets a before image, whose title and name are
// both "old": an update of Person 1 to "Anna" thus reads as old → Anna.
ChangeEvent node_change(CdcOperation operation, std::string type, std::int64_t id,
                        std::string name) {
  ChangeEvent change;
  change.operation = operation;
  change.element = CdcElement::Node;
  change.node_type = type;
  change.node_id = Value::int64(id);
  // The three parts are the title, the labels and the properties. Title and name property hold the
  // same text, so a query can check either one, and the single label equals the node type, which
  // lets the labels selector be tested with the same events as nodeType.
  CdcNodeImage after{Value::string(name), {type}, {{"name", Value::string(name)}}};
  if (operation != CdcOperation::Create) {
    change.node_before =
        CdcNodeImage{Value::string("old"), {type}, {{"name", Value::string("old")}}};
  }
  // The after image is set for a Delete too. QueryRows still expects state.after to be null for
  // the deleted node, so a reader of these events must go by the operation and not by the presence
  // of this image.
  change.node_after = std::move(after);
  return change;
}

// No before image is set for any operation, so state.before reads as null. The one property is
// `since`, which is why a changesTo filter on `name` passes over this event.
ChangeEvent works_at(CdcOperation operation, std::int64_t src, std::int64_t tgt) {
  ChangeEvent change;
  change.operation = operation;
  change.element = CdcElement::Relationship;
  change.relationship_type = "WORKS_AT";
  change.src_type = "Person";
  change.src_id = Value::int64(src);
  change.tgt_type = "Company";
  change.tgt_id = Value::int64(tgt);
  change.relationship_after = CdcProperties{{"since", Value::int64(2020)}};
  return change;
}

// A log of epoch 1 holding, in order: seq 1 create Person 1, 2 create Company 3, 3 relationship
// WORKS_AT 1→3, 4 update Person 1, 5 delete Person 2.
std::shared_ptr<CdcLog> five_changes(DirGraph& graph, std::uint64_t capacity = 16,
                                     CdcEnrichment enrichment = CdcEnrichment::Full) {
  // The epoch of 1 must stay equal to the one in cursor() below; otherwise the cursors built there
  // would be refused as belonging to another log. The default capacity of 16 keeps all five
  // changes, while a smaller one drops the oldest: 4 keeps seq 2 to 5, and 2 keeps seq 4 and 5.
  auto log = std::make_shared<CdcLog>(1, capacity, enrichment);
  cdc_publish(*log, node_change(CdcOperation::Create, "Person", 1, "Ann"));
  cdc_publish(*log, node_change(CdcOperation::Create, "Company", 3, "Acme"));
  cdc_publish(*log, works_at(CdcOperation::Create, 1, 3));
  cdc_publish(*log, node_change(CdcOperation::Update, "Person", 1, "Anna"));
  cdc_publish(*log, node_change(CdcOperation::Delete, "Person", 2, "Bob"));
  // The graph and the caller share one log, so a test may go on publishing through the returned
  // pointer and the graph's reads will see it.
  graph.cdc_log = log;
  return log;
}

// A cursor names the last change already consumed, not the next one to read: cursor(2) on the full
// log continues with seq 3. Tests needing another epoch call format_cdc_cursor themselves.
std::string cursor(std::uint64_t seq) { return format_cdc_cursor(1, seq); }

// No log is attached to the graph here. Status must still answer with a row, while asking for a
// cursor is an error, since there is no position to name.
TEST(CdcReads, CaptureOff) {
  const auto graph = people_graph();
  struct Case {
    const char* name;
    std::string query;
    std::string expected;
  };
  // The expected text is the column names, a colon, then one bracketed list per row, or "error: "
  // and the message. A result without rows therefore ends at the colon, as in the last case: the
  // MATCH finds nothing, the call is never made, and its error for disabled capture does not
  // appear.
  const Case cases[] = {
      {"status answers with enabled false and nulls", "CALL db.cdc.status()",
       "enabled, epoch, capacity, enrichment, buffered, earliest, current: "
       "[false, NULL, NULL, NULL, NULL, NULL, NULL]"},
      {"current names itself", "CALL db.cdc.current() YIELD id RETURN id",
       "error: db.cdc.current: change data capture is not enabled on this graph. Start it with "
       "CALL db.cdc.enable() \u2014 the log is opt-in runtime state, so nothing was recorded "
       "before it was enabled."},
      {"unknown parameter of status", "CALL db.cdc.status({x: 1})",
       "error: db.cdc.status: unknown parameter 'x'. Accepted: (none \u2014 this procedure takes "
       "no parameters)."},
      {"no incoming row, no call", "MATCH (n:Nobody) CALL db.cdc.current() YIELD id RETURN id",
       "id:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(*graph, c.query), c.expected);
  }
}

TEST(CdcReads, StatusAndCursorsOfALiveLog) {
  const auto graph = people_graph();
  five_changes(*graph, 4, CdcEnrichment::Off);
  // Capacity 4: the first change was dropped when the fifth came.
  EXPECT_EQ(run(*graph, "CALL db.cdc.status()"),
            "enabled, epoch, capacity, enrichment, buffered, earliest, current: "
            "[true, 1, 4, \"off\", 4, 2, 5]");
  // The size is fixed because both numbers are padded to 16 hexadecimal digits: 4 for "cdc:", 16
  // for the epoch, 1 for the colon and 16 for the sequence number make 37.
  EXPECT_EQ(run(*graph, "CALL db.cdc.current() YIELD id AS c RETURN c, size(c)"),
            fmt::format("c, size(c): [\"{}\", 37]", cursor(5)));
  // Status reports 2 as the earliest retained change, yet the earliest cursor holds 1. It has to
  // sit one before the oldest change, because reading starts after the cursor; a cursor of 2 would
  // skip change 2.
  EXPECT_EQ(run(*graph, "CALL db.cdc.earliest()"), fmt::format("id: [\"{}\"]", cursor(1)));
}

// With nothing buffered there is no oldest change to step back from, so both cursors must fall
// back to the last number given out. A consumer that takes either one then misses nothing
// published later.
TEST(CdcReads, EmptyRingCursorsMeetAndReadWhatComesNext) {
  const auto graph = people_graph();
  auto log = std::make_shared<CdcLog>(0x2a, 8, CdcEnrichment::Full);
  // Makes the log look as if changes 1 to 6 had come and gone. The last number given out is then 7
  // - 1 = 6, and the publish further down receives 7.
  log->next_seq = 7;
  graph->cdc_log = log;
  const std::string at = format_cdc_cursor(0x2a, 6);
  // Pins the written form itself: lower-case hexadecimal, so epoch 0x2a ends in "2a". The checks
  // that follow compare against this same string.
  EXPECT_EQ(at, "cdc:000000000000002a:0000000000000006");
  EXPECT_EQ(run(*graph, "CALL db.cdc.current()"), fmt::format("id: [\"{}\"]", at));
  EXPECT_EQ(run(*graph, "CALL db.cdc.earliest()"), fmt::format("id: [\"{}\"]", at));
  cdc_publish(*log, node_change(CdcOperation::Create, "Person", 9, "Cy"));
  EXPECT_EQ(run(*graph, fmt::format("CALL db.cdc.query({{from: '{}'}}) YIELD seq, nodeId "
                                    "RETURN seq, nodeId",
                                    at)),
            "seq, nodeId: [7, 9]");
}

// Runs against a log that keeps all five changes with full enrichment, so each expected list of
// seq values can be worked out from the events in five_changes.
TEST(CdcReads, QueryRows) {
  const auto graph = people_graph();
  five_changes(*graph);
  struct Case {
    const char* name;
    std::string query;
    std::string expected;
  };
  // Keys within one selector map must all hold, while separate maps are alternatives. Label Person
  // with nodeId 1 gives 1 and 4, leaving out 5 because its id is 2; delete or Company gives 2 and
  // 5, in log order and not in the order of the maps. The upper-case cursor parses as epoch 10 and
  // change 10, and the epoch is refused first although change 10 is also beyond the log.
  const Case cases[] = {
      {"everything retained, in order",
       "CALL db.cdc.query() YIELD seq, operation, elementType RETURN seq, operation, elementType",
       "seq, operation, elementType: [1, \"create\", \"node\"] [2, \"create\", \"node\"] "
       "[3, \"create\", \"relationship\"] [4, \"update\", \"node\"] [5, \"delete\", \"node\"]"},
      {"node and relationship columns",
       "CALL db.cdc.query({maxRows: 3}) YIELD seq, nodeType, nodeId, relationshipType, srcType, "
       "srcId, tgtType, tgtId RETURN seq, nodeType, nodeId, relationshipType, srcType, srcId, "
       "tgtType, tgtId",
       "seq, nodeType, nodeId, relationshipType, srcType, srcId, tgtType, tgtId: "
       "[1, \"Person\", 1, NULL, NULL, NULL, NULL, NULL] "
       "[2, \"Company\", 3, NULL, NULL, NULL, NULL, NULL] "
       "[3, NULL, NULL, \"WORKS_AT\", \"Person\", 1, \"Company\", 3]"},
      {"from a cursor, capped",
       fmt::format("CALL db.cdc.query({{from: '{}', maxRows: 2}}) YIELD seq RETURN seq", cursor(2)),
       "seq: [3] [4]"},
      {"upper-case hexadecimal reads back",
       "CALL db.cdc.query({from: 'cdc:000000000000000A:000000000000000A'}) YIELD seq RETURN seq",
       "error: db.cdc.query: this cursor belongs to change-stream epoch 10, and this graph is "
       "serving epoch 1. The log is in-process runtime state, so a new epoch means a different "
       "log: capture was restarted, the graph was loaded from a file, or this is an independent "
       "copy. Resync with db.cdc.earliest() \u2014 the changes the old cursor addressed are not "
       "in this log."},
      {"any selector matches",
       "CALL db.cdc.query({selectors: [{operation: 'delete'}, {nodeType: 'Company'}]}) "
       "YIELD seq RETURN seq",
       "seq: [2] [5]"},
      {"a node key never matches a relationship",
       "CALL db.cdc.query({selectors: [{nodeType: 'Person', relationshipType: 'WORKS_AT'}]}) "
       "YIELD seq RETURN seq",
       "seq:"},
      {"relationship keys and ids",
       "CALL db.cdc.query({selectors: [{elementType: 'relationship', srcId: 1, tgtType: "
       "'Company'}]}) YIELD seq RETURN seq",
       "seq: [3]"},
      {"labels and node ids",
       "CALL db.cdc.query({selectors: [{labels: ['Person'], nodeId: 1}]}) YIELD seq RETURN seq",
       "seq: [1] [4]"},
      {"changes to a property",
       "CALL db.cdc.query({selectors: [{changesTo: ['name']}]}) YIELD seq RETURN seq",
       "seq: [1] [2] [4] [5]"},
      {"state images; a delete has no after image",
       "CALL db.cdc.query({from: '" + cursor(3) +
           "'}) YIELD state RETURN state.before.title, state.after.properties.name, "
           "state.after IS NULL",
       "state.before.title, state.after.properties.name, state.after IS NULL: "
       "[\"old\", \"Anna\", false] [\"old\", NULL, true]"},
      {"a relationship image holds its properties",
       "CALL db.cdc.query({selectors: [{relationshipType: 'WORKS_AT'}]}) YIELD state "
       "RETURN state.after.properties.since, state.before",
       "state.after.properties.since, state.before: [2020, NULL]"},
      {"id continues after its change", "CALL db.cdc.query({maxRows: 1}) YIELD id RETURN id",
       fmt::format("id: [\"{}\"]", cursor(1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one graph and log, so a read that consumed or altered buffered changes would
    // make later cases fail.
    EXPECT_EQ(run(*graph, c.query), c.expected);
  }
}

TEST(CdcReads, RefusedParametersAndSelectors) {
  const auto graph = people_graph();
  five_changes(*graph);
  struct Case {
    const char* name;
    std::string arguments;
    std::string expected;
  };
  // The message lists the accepted keys in this exact order, so a new selector key has to be added
  // here at the matching place.
  const std::string keys =
      "elementType, operation, nodeType, relationshipType, srcType, tgtType, nodeId, srcId, "
      "tgtId, labels, changesTo";
  // The messages are compared in full, including how a refused value is printed. The first case
  // also fixes the order of reporting: `zeta` is named and `alpha` is not, because it was written
  // first. In the last case one wrong entry refuses the whole list, even though 'Person' before it
  // is valid.
  const Case cases[] = {
      {"unknown parameters in written order", "{zeta: 1, from: null, alpha: 2}",
       "db.cdc.query: unknown parameter 'zeta'. Accepted: from, selectors, maxRows."},
      {"maxRows zero", "{maxRows: 0}",
       "db.cdc.query: 'maxRows' must be a positive integer number of rows, got Int64(0)."},
      {"maxRows a float", "{maxRows: 1.5}",
       "db.cdc.query: 'maxRows' must be a positive integer number of rows, got Float64(1.5)."},
      {"from not a string", "{from: 42}",
       "db.cdc.query: 'from' must be a cursor string from db.cdc.current() or db.cdc.earliest(), "
       "got Int64(42)."},
      {"a short cursor", "{from: 'cdc:1:2'}",
       "db.cdc.query: 'cdc:1:2' is not a change-stream cursor. A cursor is the opaque string "
       "db.cdc.current() or db.cdc.earliest() returns \u2014 pass one of those back unmodified "
       "rather than building one."},
      {"a cursor beyond the log", fmt::format("{{from: '{}'}}", cursor(9)),
       "db.cdc.query: this cursor addresses change 9, and this log has published only up to "
       "change 5. A cursor is the opaque string db.cdc.current() or db.cdc.earliest() returns, "
       "and neither can name a change that does not exist \u2014 so this one was built, edited, "
       "or carried over from somewhere else. Pass back a cursor this log gave you."},
      {"selectors not a list", "{selectors: {operation: 'delete'}}",
       "db.cdc.query: 'selectors' must be a list of maps, got "
       "Map(PropMap([(\"operation\", String(\"delete\"))])). Each map is one filter and an event "
       "matches if *any* of them "
       "matches it, so [{operation: 'delete'}, {nodeType: 'Person'}] reads every delete plus "
       "every change to a Person."},
      {"an entry not a map", "{selectors: [5]}",
       "db.cdc.query: every entry in 'selectors' must be a map of constraints, got Int64(5)."},
      {"an empty selector", "{selectors: [{}]}",
       "db.cdc.query: an empty selector map constrains nothing, so it would match every change "
       "while looking like a filter \u2014 which is what a selector built from an empty set of "
       "conditions produces. Omit 'selectors' entirely to read everything."},
      {"an unknown selector key", "{selectors: [{colour: 'red'}]}",
       "db.cdc.query: unknown selector key 'colour'. Accepted: " + keys + "."},
      {"a type key not a string", "{selectors: [{nodeType: 1}]}",
       "db.cdc.query: selector key 'nodeType' must be a string, got Int64(1)."},
      {"an id key given a list", "{selectors: [{nodeId: [1, 2]}]}",
       "db.cdc.query: selector key 'nodeId' must be a single id value, got List([Int64(1), "
       "Int64(2)])."},
      {"element type in another case", "{selectors: [{elementType: 'Node'}]}",
       "db.cdc.query: 'elementType' must be 'node' or 'relationship', got 'Node'. These are the "
       "values the elementType column reports."},
      {"single-letter operation", "{selectors: [{operation: 'c'}]}",
       "db.cdc.query: 'operation' must be 'create', 'update' or 'delete', got 'c'. These are the "
       "values the operation column reports \u2014 Tarnel does not use Neo4j's single-letter "
       "'c'/'u'/'d' spelling on either side."},
      {"labels not a list", "{selectors: [{labels: 'Person'}]}",
       "db.cdc.query: selector key 'labels' must be a list of strings, got String(\"Person\")."},
      {"labels empty", "{selectors: [{labels: []}]}",
       "db.cdc.query: selector key 'labels' was given an empty list, which constrains nothing. "
       "Drop the key instead."},
      {"a label not a string", "{selectors: [{labels: ['Person', 3]}]}",
       "db.cdc.query: selector key 'labels' must be a string, got Int64(3)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The arguments go in as a value and not as part of the format string, so the table can write
    // its braces singly. Only the entry that builds its own text with fmt::format has to double
    // them.
    EXPECT_EQ(run(*graph, fmt::format("CALL db.cdc.query({}) YIELD seq RETURN seq", c.arguments)),
              "error: " + c.expected);
  }
}

// The same query on a log with full enrichment returns seq 1, 2, 4 and 5 in QueryRows. Here it
// must be refused outright rather than answered with rows that the filter could not really judge.
TEST(CdcReads, ChangesToNeedsBeforeImages) {
  const auto graph = people_graph();
  // The capacity is the default value, spelled out only because the enrichment comes after it.
  five_changes(*graph, 16, CdcEnrichment::Off);
  EXPECT_EQ(run(*graph,
                "CALL db.cdc.query({selectors: [{changesTo: ['name']}]}) YIELD seq "
                "RETURN seq"),
            "error: db.cdc.query: the 'changesTo' selector compares an event's before- and "
            "after-images, and this log captures no before-image (enrichment is 'off'). Every "
            "listed property would read as newly set, so the filter would match changes it was "
            "not asked for. Restart capture with CALL db.cdc.enable({enrichment: 'full'}) \u2014 "
            "it keeps the epoch, so live cursors survive \u2014 and changes committed after that "
            "carry both halves.");
}

TEST(CdcReads, TooOldCursorNamesTheGap) {
  const auto graph = people_graph();
  five_changes(*graph, 2);
  // Capacity 2 leaves changes 4 and 5. Cursor 2 asks for 3, which is gone, so the read must fail
  // and not silently begin at 4.
  EXPECT_EQ(
      run(*graph, fmt::format("CALL db.cdc.query({{from: '{}'}}) YIELD seq RETURN seq", cursor(2))),
      "error: db.cdc.query: this cursor is too old \u2014 it asks for change 3 but the "
      "oldest change still retained is 4. The log is a bounded ring, so a consumer that "
      "falls further behind than its capacity loses the gap for good. Resync with "
      "db.cdc.earliest() and accept the gap, or raise the retention with CALL "
      "db.cdc.enable({capacity: <larger>}).");
  // The boundary case: change 3 itself has been dropped, but the cursor only needs the one after
  // it, and 4 is still the oldest retained.
  EXPECT_EQ(
      run(*graph, fmt::format("CALL db.cdc.query({{from: '{}'}}) YIELD seq RETURN seq", cursor(3))),
      "seq: [4] [5]");
}

// A cursor from the epoch recorded in the hand-off gets a more exact refusal than one from an
// unknown epoch: it tells the consumer how many changes were lost. The upper-case case in
// QueryRows shows the general message, given when no hand-off is set.
TEST(CdcReads, CursorOfAnEarlierEpochExplainsTheHandOff) {
  const std::string base =
      "db.cdc.query: this cursor belongs to change-stream epoch 7, and this graph is serving "
      "epoch 1. The log is in-process runtime state, so a new epoch means a different log: "
      "capture was restarted, the graph was loaded from a file, or this is an independent copy. "
      "That epoch ended at change 10, recorded when this graph was last saved.";
  // This and each non-empty note begin with a space, so the parts join correctly when the note is
  // empty.
  const std::string tail =
      " Resync with db.cdc.earliest() to read what this log holds, or db.cdc.current() to take "
      "only what happens next.";
  struct Case {
    std::uint64_t seq;
    std::string note;
  };
  // The loss is the recorded end minus the cursor: 10 - 7 = 3, and 10 - 9 = 1, which takes the
  // singular "change". At 10 nothing was missed. A cursor of 12 lies past the recorded end, so no
  // count makes sense and the note is left out.
  const Case cases[] = {
      {7,
       " You had consumed up to change 7, so 3 changes published before the save were never "
       "delivered \u2014 and are not recoverable, because the log is not persisted."},
      {9,
       " You had consumed up to change 9, so 1 change published before the save were never "
       "delivered \u2014 and are not recoverable, because the log is not persisted."},
      {10, " You were caught up at that point, so nothing published before the save was missed."},
      {12, ""},
  };
  const auto graph = people_graph();
  five_changes(*graph);
  // Epoch 7, ended at change 10. The live log keeps epoch 1 and has published only five changes,
  // so these cursors must be judged by epoch before their numbers are held against that log.
  graph->cdc_handoff = CdcHandoff{7, 10};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seq);
    EXPECT_EQ(run(*graph, fmt::format("CALL db.cdc.query({{from: '{}'}}) YIELD seq RETURN seq",
                                      format_cdc_cursor(7, c.seq))),
              "error: " + base + c.note + tail);
  }
}

}  // namespace
}  // namespace cdc_reads_tests
}  // namespace tarnel::engine::cypher
