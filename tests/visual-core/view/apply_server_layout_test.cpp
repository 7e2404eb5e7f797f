/*
 * Runs apply_server_layout over small sessions built in memory and checks which kernel answers,
 * how many slots it reports and where the points land. The points form one flat float array with
 * two entries a slot, x at 2 * slot and y right after, and a NaN pair marks a slot without a
 * position. open_fixture writes a container, opens it as a session and loads its nodes and
 * relations; run then asks for a layout, and placed_pairs and bits_of make its points comparable.
 * Other tests collapse slots in a copied view, call server_layout_points by hand, or send the
 * request as a session action that stores the layout in the view.
 */
#include "visual-core/view/apply_server_layout.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/actions/session_action.h"
#include "visual-core/render/scene_from_view.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"
#include "visual-core/view/load_into_view.h"

namespace tarnel::visual {
namespace apply_server_layout_tests {
namespace {

using engine::Value;

// The identity is given no store, so the answer has to come from the slot table and the request
// alone. The expected meta sets no seed slot although the request names slot 1: this kernel does
// not report one.
TEST(ApplyServerLayout, ASimulationRequestAnswersAtOnce) {
  SlotTable table;
  ASSERT_TRUE(slot_for_type(table, "T").has_value());
  for (std::uint32_t node = 0; node < 4; ++node) {
    ASSERT_TRUE(slot_for_node(table, node, "T", "t").has_value());
  }
  const std::uint32_t collapsed[] = {2};
  // Slots are numbered in order of creation: the type takes 0 and nodes 0 to 3 take 1 to 4, so
  // this collapses node 1.
  tombstone_slots(table, collapsed);
  SessionIdentity identity;
  identity.generation = "1-2-3";
  const Session session(std::move(identity), shared_view_new(std::move(table)));

  LayoutRequest request;
  request.kernel = LayoutKernel::Simulation;
  request.seed_slot = 1;
  const auto layout = apply_server_layout(session, request);
  ASSERT_TRUE(layout.has_value());
  LayoutMeta expected;
  expected.kernel_requested = LayoutKernel::Simulation;
  expected.kernel_chosen = LayoutKernel::Simulation;
  // One type slot plus four node slots. The collapsed slot still counts, so this is the extent of
  // the table, not the number of live slots.
  expected.slot_count = 5;
  EXPECT_EQ(layout->meta, expected);
  EXPECT_TRUE(layout->points.empty());
}

// With `items` 20: two cliques of ten "Item" nodes (0-9 and 10-19) joined by one link 9 -> 10.
// Then `placed` "Place" nodes over southern Norway, whose type declares a latitude and a
// longitude. Every node and relation is loaded into the view; the type slots come first.
std::shared_ptr<Session> open_fixture(std::uint32_t items, std::uint32_t placed) {
  fixtures::ContainerDescription g;
  for (std::uint32_t i = 0; i < items; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(i), Value::string("item " + std::to_string(i)), "Item", {}});
  }
  for (std::uint32_t i = 0; i < placed; ++i) {
    // The remainders by 5 and 6 repeat together only after 30 steps, so up to 30 places get
    // distinct coordinates, with latitude 58 to 62 and longitude 5 to 10. Place 7 lies at 60, 6.
    const double lat = 58 + (i % 5);
    const double lon = 5 + (i % 6);
    // Ids start at 100 to stay clear of the item ids. The node index used for loading is the
    // position in g.nodes instead, so place 0 is node `items`, not node 100.
    g.nodes.push_back(
        fixtures::ContainerNode{Value::int64(100 + i),
                                Value::string("place " + std::to_string(i)),
                                "Place",
                                {{"lat", Value::float64(lat)}, {"lon", Value::float64(lon)}}});
  }
  std::vector<LoadRelation> relations;
  const auto link = [&](std::uint32_t a, std::uint32_t b) {
    // The relation index is read from g.edges before the edge is appended, so these two pushes
    // must keep their order. Swapped, the first link would be numbered 1 instead of 0 and each
    // relation would point at the edge after its own.
    relations.push_back(
        LoadRelation{static_cast<std::uint32_t>(g.edges.size()), a, b, std::string("LINK")});
    g.edges.push_back(fixtures::ContainerEdge{a, b, "LINK", {}});
  };
  // Each round links ten nodes pairwise, which makes 45 links. `items` must therefore be a
  // multiple of ten: with 15, the second round would link nodes 15 to 19, which are not items.
  // With 0 no round runs.
  for (std::uint32_t base = 0; base < items; base += 10) {
    for (std::uint32_t a = base; a < base + 10; ++a) {
      for (std::uint32_t b = a + 1; b < base + 10; ++b) link(a, b);
    }
  }
  // The bridge gives nodes 9 and 10 ten links each, against nine for the other items. The radial
  // test relies on this when it expects a default centre.
  if (items == 20) link(9, 10);
  // This is a raw member of the metadata JSON, key included. It names the properties in the order
  // latitude, longitude, and is written even when the graph has no "Place" node.
  g.extra_metadata.push_back(R"("spatial_configs":{"Place":{"location":["lat","lon"]}})");
  const std::string bytes = fixtures::write_container(g);
  auto opened = session_open_bytes(fixtures::byte_span(bytes), "layout.trn", std::nullopt, 30);
  EXPECT_TRUE(opened.has_value());
  // EXPECT_TRUE records the failure but does not leave the function, so the null return is what
  // stops the caller at its ASSERT_NE.
  if (!opened) return nullptr;
  std::vector<std::uint32_t> nodes;
  for (std::uint32_t i = 0; i < items + placed; ++i) nodes.push_back(i);
  const auto n = static_cast<std::uint32_t>(nodes.size());
  const auto loaded =
      session_load_into_view(**opened, MutationKind::Query, nodes, relations, {n, n, false}, 0);
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : core_error_display(loaded.error()));
  return *opened;
}

// Goes through the view's own map because type slots come first, which makes a node's slot differ
// from its index. A node that was not loaded makes at() throw.
std::uint32_t slot_of_node(const Session& session, std::uint32_t node) {
  auto view = session_clone_view(session);
  EXPECT_TRUE(view.has_value());
  return view->slots.node_slots.at(node);
}

// A failed layout is reported here and replaced by an empty ServerLayout, so callers can compare
// fields without unwrapping a result first.
ServerLayout run(const Session& session, LayoutKernel kernel,
                 std::optional<std::uint32_t> seed_slot = std::nullopt) {
  const auto layout = apply_server_layout(session, LayoutRequest{kernel, seed_slot});
  EXPECT_TRUE(layout.has_value()) << (layout ? "" : core_error_display(layout.error()));
  return layout ? *layout : ServerLayout{};
}

// Counts the slots that have a position and checks on the way that x and y are either both numbers
// or both NaN. For {0, 0, NaN, NaN, 4, 5} it returns 2.
std::uint32_t placed_pairs(const std::vector<float>& points) {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    EXPECT_EQ(std::isnan(points[i]), std::isnan(points[i + 1])) << "slot " << i / 2;
    if (!std::isnan(points[i])) ++count;
  }
  return count;
}

// NaN never equals itself, so comparing the float vectors directly would fail at the first slot
// without a position. Comparing bit patterns avoids that and also tells 0.0 from -0.0.
std::vector<std::uint32_t> bits_of(const std::vector<float>& points) {
  std::vector<std::uint32_t> bits;
  for (float p : points) bits.push_back(std::bit_cast<std::uint32_t>(p));
  return bits;
}

// In the mixed view 30 of 50 nodes have coordinates. Auto passes over the map there and takes
// islands, while an explicit geo request is still honoured and has to place the 20 items without
// coordinates as well.
TEST(ApplyServerLayout, EveryKernelRunsAndIsNamed) {
  const auto islands_view = open_fixture(20, 0);
  const auto map_view = open_fixture(0, 30);
  const auto mixed_view = open_fixture(20, 30);
  ASSERT_NE(islands_view, nullptr);
  ASSERT_NE(map_view, nullptr);
  ASSERT_NE(mixed_view, nullptr);
  struct Case {
    const char* name;
    // Only a reference is held, so the three shared pointers above must outlive the table.
    const Session& session;
    LayoutKernel requested;
    LayoutKernel chosen;
  };
  const Case cases[] = {
      {"radial", *islands_view, LayoutKernel::Radial, LayoutKernel::Radial},
      {"islands", *islands_view, LayoutKernel::Islands, LayoutKernel::Islands},
      {"force", *islands_view, LayoutKernel::Force, LayoutKernel::Force},
      {"geo", *map_view, LayoutKernel::Geo, LayoutKernel::Geo},
      {"auto over two communities", *islands_view, LayoutKernel::Auto, LayoutKernel::Islands},
      {"auto over a map", *map_view, LayoutKernel::Auto, LayoutKernel::Geo},
      {"geo with a tray", *mixed_view, LayoutKernel::Geo, LayoutKernel::Geo},
      {"auto with too few coordinates", *mixed_view, LayoutKernel::Auto, LayoutKernel::Islands},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ServerLayout layout = run(c.session, c.requested);
    const auto scene = scene_from_view(c.session);
    ASSERT_TRUE(scene.has_value());
    // The slot count and the live count are checked against two separate sources: the view's next
    // free slot number and the nodes of the scene built from the same view.
    const auto slots = session_clone_view(c.session)->slots.next_slot;
    EXPECT_EQ(layout.meta.kernel_requested, c.requested);
    EXPECT_EQ(layout.meta.kernel_chosen, c.chosen);
    EXPECT_EQ(layout.meta.slot_count, slots);
    EXPECT_EQ(layout.points.size(), 2u * slots);
    EXPECT_EQ(layout.meta.live_count, scene->nodes.size());
    EXPECT_EQ(placed_pairs(layout.points), layout.meta.live_count);
    EXPECT_TRUE(std::isfinite(layout.meta.layout_ms) && layout.meta.layout_ms >= 0);
    // Every placed slot lies on the 2000 x 1250 frame around the origin.
    for (std::size_t i = 0; i < layout.points.size(); i += 2) {
      // A NaN fails this comparison too, so the loop also demands a position for each slot. That
      // holds because nothing was collapsed in these views.
      EXPECT_LE(std::abs(layout.points[i]), 1000.0f);
      EXPECT_LE(std::abs(layout.points[i + 1]), 625.0f);
    }
    EXPECT_EQ(layout.meta.seed_slot.has_value(), c.chosen == LayoutKernel::Radial);
    // Same view, same bits.
    EXPECT_EQ(bits_of(run(c.session, c.requested).points), bits_of(layout.points));
  }
}

TEST(ApplyServerLayout, RadialCentresOnTheSeedSlot) {
  const auto session = open_fixture(20, 0);
  ASSERT_NE(session, nullptr);
  // Node 14 sits in the second clique with nine links, so it would not be the default centre. A
  // seed that was ignored would show up as a different slot.
  const std::uint32_t seed = slot_of_node(*session, 14);
  const ServerLayout seeded = run(*session, LayoutKernel::Radial, seed);
  EXPECT_EQ(seeded.meta.kernel_chosen, LayoutKernel::Radial);
  EXPECT_EQ(seeded.meta.seed_slot, seed);
  // Without a seed the rings centre on the node of highest degree (9, linked to ten others).
  EXPECT_EQ(run(*session, LayoutKernel::Radial).meta.seed_slot, slot_of_node(*session, 9));
  // A seed slot outside the scene is not used.
  EXPECT_EQ(run(*session, LayoutKernel::Radial, 999).meta.seed_slot, slot_of_node(*session, 9));
  // Only the radial kernel reads the seed.
  const ServerLayout forced = run(*session, LayoutKernel::Force, seed);
  // The seed leaves no trace in the meta, and the points match an unseeded run bit for bit.
  EXPECT_EQ(forced.meta.kernel_chosen, LayoutKernel::Force);
  EXPECT_EQ(forced.meta.seed_slot, std::nullopt);
  EXPECT_EQ(bits_of(forced.points), bits_of(run(*session, LayoutKernel::Force).points));
}

TEST(ApplyServerLayout, TombstonedSlotsStayNaN) {
  const auto live = open_fixture(20, 0);
  ASSERT_NE(live, nullptr);
  // The collapse is done on a copy of the view, which then becomes the view of a second session.
  auto view = session_clone_view(*live);
  ASSERT_TRUE(view.has_value());
  const std::uint32_t collapsed[] = {3, 5};
  ASSERT_EQ(tombstone_slots(view->slots, collapsed).size(), 2u);
  const auto session = session_with_view(*live, std::move(*view));
  const ServerLayout layout = run(*session, LayoutKernel::Force);
  ASSERT_EQ(layout.points.size(), 2u * layout.meta.slot_count);
  for (std::size_t entry = 0; entry < layout.points.size(); ++entry) {
    SCOPED_TRACE(entry);
    // Slot 3 owns entries 6 and 7, slot 5 owns entries 10 and 11.
    const bool tombstone = entry == 6 || entry == 7 || entry == 10 || entry == 11;
    EXPECT_EQ(std::isnan(layout.points[entry]), tombstone);
  }
  // Only the two collapsed slots are missing from the live count, so type slots are laid out like
  // node slots.
  EXPECT_EQ(layout.meta.live_count, layout.meta.slot_count - 2);
  EXPECT_EQ(placed_pairs(layout.points), layout.meta.live_count);
}

TEST(ApplyServerLayout, AKernelRefusalIsARequestError) {
  const auto session = open_fixture(20, 0);
  ASSERT_NE(session, nullptr);
  const auto refused = apply_server_layout(*session, LayoutRequest{LayoutKernel::Geo, 3});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), CoreErrorKind::Request);
  // rfind with start 0 can match only at the beginning, which makes this a prefix check; the rest
  // of the message is left open.
  EXPECT_EQ(core_error_display(refused.error()).rfind("nothing in this view has a coordinate", 0),
            0u);
}

TEST(ServerLayoutPoints, MovesTheCanvasCentreToTheOrigin) {
  const std::vector<LayoutPoint> positions = {{1000, 625}, {0, 1250.5}, {5, 5}};
  const std::vector<std::uint32_t> slots = {2, 0, 7};
  // positions[i] belongs to slots[i], so the first point lands in entries 4 and 5 and the second
  // in 0 and 1. Slots 1 and 3 are named by no position and must come back as NaN.
  const SlotPoints placed = server_layout_points(positions, slots, 4);
  ASSERT_EQ(placed.points.size(), 8u);
  EXPECT_EQ(placed.points[4], 0.0f);
  EXPECT_EQ(placed.points[5], 0.0f);
  EXPECT_EQ(placed.points[0], -1000.0f);
  // 1250.5 - 625 gives 625.5, half a unit past the frame: the points are shifted, not clamped.
  EXPECT_EQ(placed.points[1], 625.5f);
  for (std::size_t entry : {2u, 3u, 6u, 7u}) EXPECT_TRUE(std::isnan(placed.points[entry]));
  // Slot 7 is past the slot count: no position.
  EXPECT_EQ(placed.live_count, 2u);
}

TEST(ApplyServerLayout, TheLayoutActionKeepsStaticPositions) {
  const auto islands_view = open_fixture(20, 0);
  const auto map_view = open_fixture(0, 30);
  ASSERT_NE(islands_view, nullptr);
  ASSERT_NE(map_view, nullptr);
  const std::pair<const Session*, LayoutKernel> cases[] = {
      {islands_view.get(), LayoutKernel::Radial}, {islands_view.get(), LayoutKernel::Islands},
      {islands_view.get(), LayoutKernel::Force},  {map_view.get(), LayoutKernel::Geo},
      {map_view.get(), LayoutKernel::Auto},
  };
  for (const auto& [base, kernel] : cases) {
    SCOPED_TRACE(layout_kernel_name(kernel));
    // Each case starts from a fresh copy of the view, so a layout stored by an earlier case cannot
    // satisfy the checks.
    auto view = session_clone_view(*base);
    ASSERT_TRUE(view.has_value());
    auto session = session_with_view(*base, std::move(*view));
    const auto outcome =
        session_apply_action(*session, Request{LayoutRequest{kernel, std::nullopt}});
    ASSERT_TRUE(outcome.has_value()) << core_error_display(outcome.error());
    const auto* layout = outcome->as<ServerLayout>();
    ASSERT_NE(layout, nullptr);
    auto guard = session_read_lock(*session);
    ASSERT_TRUE(guard.has_value());
    // The view keeps the kernel that ran, not the one requested. In the last case the request says
    // Auto, and the view must hold whatever Auto resolved to.
    EXPECT_EQ(guard->view().layout_kernel, layout->meta.kernel_chosen);
    ASSERT_TRUE(guard->view().layout.has_value());
    EXPECT_EQ(guard->view().layout->meta, layout->meta);
    EXPECT_EQ(bits_of(guard->view().layout->points), bits_of(layout->points));
    EXPECT_EQ(layout->meta.live_count, placed_pairs(layout->points));
  }
}

}  // namespace
}  // namespace apply_server_layout_tests
}  // namespace tarnel::visual
