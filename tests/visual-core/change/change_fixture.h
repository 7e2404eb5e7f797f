/*
 * Builds a graph container in memory, opens it and wraps it in a session that tests can drive
 * without a server. A request passes through submit, which sees the session as const and computes
 * a CompletedChange, and then through commit, which moves that change into the session. Views are
 * handed out as clones, so one taken before a commit can be compared with one taken after it.
 */
#pragma once
// Sessions and helpers shared by the change tests: a small graph of people and a city, and the
// clone-compute-commit steps a server takes.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/change/completed_change.h"
#include "visual-core/change/session_commit.h"
#include "visual-core/change/shared_submission.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"

namespace tarnel::visual::change_fixture {

// Failures here use EXPECT, since the fatal ASSERT macros of gtest need a function that returns
// void.
inline std::shared_ptr<Session> open_container(const fixtures::ContainerDescription& g,
                                               std::uint64_t timeout_secs = 60) {
  auto graph = engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(graph.has_value()) << (graph ? "" : graph.error().message);
  auto session = session_from_graph(*graph, "people", timeout_secs);
  EXPECT_TRUE(session.has_value());
  return *session;
}

// Nodes 0 "ann" (30), 1 "bob" (41), 3 "cid" (25) of type Person with an age, 2 "oslo" of type
// City; relations 0: 0 -> 2 and 1: 1 -> 2 LIVES_IN, 2: 0 -> 1 KNOWS. cid has no relation.
inline fixtures::ContainerDescription people_graph() {
  using engine::Value;
  fixtures::ContainerDescription g;
  const auto person = [](std::int64_t id, std::string title, std::int64_t age) {
    return fixtures::ContainerNode{
        Value::int64(id), Value::string(std::move(title)), "Person", {{"age", Value::int64(age)}}};
  };
  // Nodes are pushed in id order, so position and id are the same number; the edges below and the
  // handles in the tests use these numbers.
  g.nodes.push_back(person(0, "ann", 30));
  g.nodes.push_back(person(1, "bob", 41));
  g.nodes.push_back(fixtures::ContainerNode{Value::int64(2), Value::string("oslo"), "City", {}});
  g.nodes.push_back(person(3, "cid", 25));
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "LIVES_IN", {}});
  g.edges.push_back(fixtures::ContainerEdge{1, 2, "LIVES_IN", {}});
  g.edges.push_back(fixtures::ContainerEdge{0, 1, "KNOWS", {}});
  return g;
}

inline std::shared_ptr<Session> open_people(std::uint64_t timeout_secs = 60) {
  return open_container(people_graph(), timeout_secs);
}

// Takes the graph's node number, not a view slot, and ties it to the generation of this session.
inline NodeHandle handle_of(const Session& session, std::uint32_t node) {
  return NodeHandle{session.generation(), node};
}

// Without options the request carries neither an expected stamp nor a request id.
inline SharedRequest shared(Request::Kind kind, MutationOptions options = {}) {
  return SharedRequest{Request{std::move(kind)}, std::move(options)};
}

// The live view stays as it was until the result is committed, so a test can inspect a change
// without applying it.
inline CompletedChange submit(const Session& session, SharedRequest request) {
  auto change = session_submit_shared_request(session, request);
  EXPECT_TRUE(change.has_value()) << (change ? "" : core_error_display(change.error()));
  return change ? std::move(*change) : CompletedChange{};
}

// An accepted request returns "(completed)", so the caller's comparison with the refusal text
// fails visibly too.
inline std::string submit_refusal(const Session& session, SharedRequest request) {
  auto change = session_submit_shared_request(session, request);
  EXPECT_FALSE(change.has_value());
  return change ? std::string("(completed)") : core_error_display(change.error());
}

inline PublishedChange commit(Session& session, CompletedChange change) {
  auto published = session_commit_view(session, std::move(change));
  EXPECT_TRUE(published.has_value()) << (published ? "" : core_error_display(published.error()));
  return published ? std::move(*published) : PublishedChange{};
}

// Submits and commits.
inline PublishedChange run(Session& session, Request::Kind kind) {
  return commit(session, submit(session, shared(std::move(kind))));
}

// ann and bob loaded, at revision 1.
inline std::shared_ptr<Session> ann_and_bob_loaded() {
  auto session = open_people();
  // One request loads both nodes, so the revision moves once, from 0 to 1.
  run(*session, LoadNodesRequest{{handle_of(*session, 0), handle_of(*session, 1)}});
  return session;
}

// Installs `edit` of the live view as the next revision, as a test's own change.
template <class Edit>
void install(Session& session, Edit edit) {
  CompletedChange change;
  // The stamp and the clone come from two separate reads and must describe the same view, so
  // nothing may commit in between.
  change.base = session_current_stamp(session).value();
  change.view = session_clone_view(session).value();
  change.view.revision += 1;
  // The edit runs after the revision is raised, so it already sees the next revision.
  edit(change.view);
  commit(session, std::move(change));
}

inline SharedView live_view(const Session& session) { return session_clone_view(session).value(); }

// Maps a node number to its slot in the view. The 0 for a missing node is filler; the failed
// expectation is what reports it.
inline std::uint32_t node_slot(const SharedView& view, std::uint32_t node) {
  const auto it = view.slots.node_slots.find(node);
  EXPECT_NE(it, view.slots.node_slots.end());
  return it != view.slots.node_slots.end() ? it->second : 0;
}

inline std::uint32_t type_slot(const SharedView& view, const std::string& name) {
  const auto it = view.slots.type_slots.find(name);
  EXPECT_NE(it, view.slots.type_slots.end());
  return it != view.slots.type_slots.end() ? it->second : 0;
}

// Expects a slot of the view, as node_slot gives, and leaves the other fields at their defaults.
inline ExpandRequest expand_of(std::uint32_t slot) {
  ExpandRequest request;
  request.slot = slot;
  return request;
}

}  // namespace tarnel::visual::change_fixture
