/*
 * Holds the prose an agent reads to choose and use the tools: one description per tool, then a
 * longer text about the whole set. The catalogue takes the address of each description and copies
 * its view into the tool's entry. The texts are string literals, so those views stay valid for the
 * life of the process. They are raw strings, so line breaks, quotes and backticks inside them are
 * part of what is sent, and rewrapping a line changes the text. Limits and names quoted in them
 * are not linked to the code that applies them, so the two have to be changed together.
 */
#include "visual-cli/mcp/tool_descriptions.h"

namespace tarnel::server {
// clang-format off
const std::string_view kViewStateDescription =
    R"__(What is on the shared screen right now: the slot space, the type nodes and their drill-in state, instance counts by type, tombstones, and what the response bound did to the last change. Read this before acting and after anything surprising — another party may have moved the view. `layout_kernel` says who owns the arrangement: `simulation` means the viewer's GPU does and this server cannot know where anything is; any other value is a static layout it computed, under which relative position is describable. `geometry_caveat` spells out whichever applies — read it rather than assuming.)__";
// Other texts lean on this tool by name: `highlight` sends the agent here for hits that are not
// loaded, and `run_saved_query` explains itself as this tool with stored text. A rename has to
// reach them too.
const std::string_view kShowCypherDescription =
    R"__(Run read-only Cypher and put the resulting nodes and relationships INTO the shared view, where the human can see them. Bounded in core: a result past the row ceiling comes back truncated and says so. This is a display verb — if you want to read a table, ask the graph's own MCP server.)__";
// The bounds are plain words, so they have to follow any change to the real limits. Source fields
// and `field_refs` share one allowance: 30 names in `fields` leave room for 2 references.
const std::string_view kRecordsDescription =
    R"__(Inspect typed fields for generation-scoped source node handles without changing the shared view. At most 500 rows, 32 fields, 5000 handles and 2 MiB per answer; default page size is 100. Missing, null, unavailable and truncated cells are explicit. Use returned next_offset to page. Handles are source identities, never renderer slots or Cypher id values. fields names source properties only; additive field_refs accepts canonical property/derived references discovered from view_state.calculations. Source fields precede field_refs and share the 32-field bound. Values outside a frozen calculation input are unavailable.)__";
// Offsets have two units, and mixing them up breaks paging. Text counts UTF-8 bytes, so `é` moves
// the offset by 2 although it is one character; lists and maps count items.
const std::string_view kFieldDetailDescription =
    R"__(Read a bounded source field or nested value by node handle. Text pages use UTF-8 byte offsets; list/map pages use item offsets. The response preserves typed cells and explicit null, missing and unavailable states. At most 256 KiB per answer, 32 KiB text per page, 128 collection items and path depth 8. This is a private read and changes no shared state.)__";
// This is one of the places an agent gets handles from. The handles it returns are the input that
// `records` and `load_nodes` describe, so the three texts have to use the word in the same sense.
const std::string_view kBrowseTypeDescription =
    R"__(Load a bounded set of source nodes of one type into the shared view, including disconnected nodes. Does not require choosing a relationship. Returns exact session handles for record inspection and loading; reports the core bound and broadcasts the same slice to all attached browsers.)__";
// Keeps three identities apart: the source handle, the Cypher id value and the renderer slot. A
// slot can be renumbered by a compaction, as the `collapse` text explains, so it cannot stand in
// for a handle.
const std::string_view kLoadNodesDescription =
    R"__(Load exact generation-scoped source node handles into the shared view. A handle never uses a Cypher id-field value or a renderer slot, so duplicate keys and slot compaction cannot redirect a selected row. Stale generation handles are refused. Core bounds apply and all browsers receive the change.)__";
// Edge IDs matter because endpoints do not identify a relationship: with two parallel relations
// from A to B, both have the same pair of ends and just the ID tells them apart.
const std::string_view kLoadEntitiesDescription =
    R"__(Load exact source node and relationship references returned by a query row. Relationships retain their source edge IDs, including parallel relations and self-loops; scalar values are never interpreted as identities. Stale handles or mismatched edge endpoints refuse without changing the view. This shared mutation accepts expected revision stamps and broadcasts one bounded update.)__";
// What is loaded depends on the kind of slot. `collapse` describes its removal with the same two
// cases, type slot and instance slot, so a change to one text usually needs a matching change in
// the other.
const std::string_view kExpandDescription =
    R"__(Load a slot's neighbours into the shared view. A type slot loads instances of that type; an instance slot loads what it is connected to. Bounded in core — `limit` is a request, not a guarantee, and the answer reports what was cut. Naming a `relationship` is the cheap case; walking every type is the expensive one.)__";
// The promise about slot numbers has one exception, and the text has to carry both halves. After
// slot 7 is removed, slot 8 is still 8, unless the answer reports a compaction; then held numbers
// have to be read again.
const std::string_view kCollapseDescription =
    R"__(Remove a slot's expansion from the shared view. A type slot removes every instance of that type; an instance slot removes itself. The slot numbers that were in use are not reissued, so anything you were holding stays valid — unless the answer carries a compaction, which renumbers everything and is reported.)__";
// `slots` and `search` are alternatives. The two `concept` values are quoted literally, so they
// have to match what the argument type of this tool accepts.
const std::string_view kHighlightDescription =
    R"__(Make things stand out on the human's screen. Either name `slots`, or give a `search` string and let the server find them — search hits that are already loaded are marked, and the ones that are not are counted back to you so you know what to `show_cypher` first. `concept` picks the channel: `highlighted` for a set of results, `selected` for the one thing you are talking about.)__";
// The empty list has a meaning of its own, the whole view. Without that sentence an agent could
// take it for a call that does nothing.
const std::string_view kFocusDescription =
    R"__(Zoom the human's camera to frame these slots — the honest way to say 'look at this', because you cannot see their screen and they can. An empty list frames the whole view, which is what you want after a collapse. Changes nothing about what is loaded.)__";
// What happens to a channel that is left out depends on the rest of the call. `color_field` alone
// clears size, and adding presentation does not change that; presentation alone keeps both
// channels; a call with neither clears both.
const std::string_view kSetAppearanceDescription =
    R"__(Set shared colour/size source or calculated field channels and optional presentation settings. Use canonical color_field/size_field property or derived references; legacy color_by/size_by always name source properties. Contradictory canonical and legacy inputs refuse atomically. Without presentation, omitted/null channels clear to structural defaults. Presentation-only preserves both channels. When any channel is supplied, omitted channels clear. Explicit channel fields plus presentation change atomically; explicit null clears a channel. Presentation defaults are applied to omitted presentation fields; density/opacity0–1 and finite numeric size range are bounded in core.)__";
// The counting rule, worked through: with two relations from A to B and a self-loop on B, B has in
// 3, out 1 and total 4, and A has out 2. Both nodes are in one weak component.
const std::string_view kCalculateDescription =
    R"__(Calculate degree or weak components over the exact visible retained relation multiset. Degree exposes in/out/total; parallel relations count separately and a self-loop adds one in, one out, two total. Weak components ignore direction and include isolates. Results are frozen namespaced derived fields for records, appearance and filters; applying a filter never recursively recalculates them. Omit calculation_id for a new result, or name a matching existing result to recompute explicitly on the current view. At most eight results are retained; source properties are unchanged. Pass expected from view_state to refuse a changed input; one acknowledged update reaches every viewer.)__";
// The list replaces the previous one, so adding a filter means sending the old ones again. After a
// type and a range predicate, a call with just the type drops the range.
const std::string_view kSetSubsetDescription =
    R"__(Replace the enabled predicate list over already loaded instances and relationships. Predicates combine by conjunction; empty predicates clear the filters. Type, category, exact numeric range, missing/null, relation type and explicit hide-isolated predicates are supported. Source search is unchanged. Pass expected generation/revision to refuse overwriting a peer's later state; the returned subset counts are authoritative.)__";
// Null is a real value here: it returns captions to the source titles. It does not mean that the
// caption should be left as it is.
const std::string_view kSetCaptionDescription =
    R"__(Set the shared caption property for loaded instance nodes, or clear it with null to use their source titles. The choice is acknowledged with a revision and restored when another browser connects. Source data is unchanged; expected generation/revision prevents replacing a later peer choice.)__";
// The kernel names are literal argument values. What `simulation` means for positions is also told
// in the `view_state` text and in the instructions, so these three have to agree.
const std::string_view kSetLayoutDescription =
    R"__(Re-arrange the shared view with a layout computed HERE, and hold it still. This is the one tool that changes what you can know: under a static kernel the viewer's simulation is off and dragging is disabled, so the arrangement on their screen is the one this server sent, and relative position ('the ring around X', 'the island on the left') becomes safe to describe. `auto` reads the structure and picks; `radial` needs a `seed_slot` to centre on; `islands` groups communities; `force` is a held-still force pass; `geo` puts every node with coordinates where it actually is (unplaceable nodes go to a labelled tray); `simulation` hands the layout back to their GPU and takes that knowledge away again. Check `kernel_chosen` in the answer — a kernel with nothing to work with falls back and says so. Changes nothing about what is loaded.)__";
// The tool has no keys beyond the shared options, so the text spends its words on the consequence
// and points to `collapse`. The instructions give the same advice.
const std::string_view kResetViewDescription =
    R"__(Collapse everything back to the entry screen — the type-level meta-graph the session opened with. Destructive to the human's place in the graph, so prefer `collapse` on what you added. The type nodes stay; only instances are removed.)__";
// Describes a two-step exchange. The first call omits `preview_digest` and gets a preview with a
// digest; the second repeats the settings with that digest. An explicit scope also needs stamps,
// so `view_state` comes before both.
const std::string_view kRenderDescription =
    R"__(Draw a deterministic server image, never a browser screenshot. Omitted scope preserves legacy target behavior: live-view includes loaded content and schema context, including hidden nodes; meta/cypher draw a private scene. Explicit visible or loaded-induced scope requires expected and subset_revision from view_state. No preview_digest returns an image preview with digest; supplying the digest validates the exact settings before final output. Read scope/counts/folding/label/geometry notes; positions differ from the browser camera and simulation.)__";
// The default scope is the wide one. With 100 nodes loaded and 40 hidden by filters, an omitted
// scope covers 100 and `visible` covers 60. Unlike `render`, the first step returns metadata and
// not the content itself.
const std::string_view kExportViewDescription =
    R"__(Export graph text as GraphML, GEXF, CSV or D3 JSON. Omitted scope preserves legacy loaded nodes and induced source relations, including hidden or previously unretained relations. Explicit visible scope keeps the exact visible retained relation multiset; loaded-induced explicitly requests the wider relation scope. Explicit scope requires expected and subset_revision. No preview_digest returns preview metadata only; supplying it validates unchanged scope/settings before returning final text. include_identity optionally maps export-local file IDs to session-scoped source handles under2MiB. Read format fidelity notes; file IDs are not durable source keys.)__";
// Meant to be called before `run_saved_query`, because the names it returns are that tool's input.
// It takes no arguments, so the text describes just the answer.
const std::string_view kListSavedQueriesDescription =
    R"__(The Cypher this user has SAVED for this graph, plus the queries recently run from the panel. Read it before writing a query of your own: a saved query is what the person you are working with already decided was worth keeping, and it will use their names for things. Returns names and query text; run one with `run_saved_query`.)__";
// States its bounds by reference to `show_cypher`, so a change to that tool's limits applies here
// as well. A run also joins the recent queries, which `list_saved_queries` then returns.
const std::string_view kRunSavedQueryDescription =
    R"__(Run one of this user's saved queries by name and put its nodes and relationships INTO the shared view — `show_cypher` with the text taken from the store instead of from you, so it executes by exactly the same path and is bounded in core exactly the same way. `list_saved_queries` has the names. The run is added to the user's recent list, because they are watching it happen.)__";
// The eligibility shown is provisional: durable storage is verified at the save itself, so a
// listing that looks favourable does not settle the outcome of `save_view`.
const std::string_view kListViewsDescription =
    R"__(List bounded saved-view names in the global durable catalog and this session's temporary catalog, their separate quotas, and current save eligibility. Durable eligibility is verified on save.)__";
// What is stored is the captured revision, not the latest one. If revision 12 is captured and a
// peer moves the view to 13 during the write, 12 is saved and the live view still counts as
// changed.
const std::string_view kSaveViewDescription =
    R"__(Save this exact exploration without replaying Cypher. Source identity decides durable or session-only storage. Names have explicit replace intent; no quota evicts another view. A peer change during IO can save the captured revision while leaving the live view dirty.)__";
// Uses the same argument type as `delete_view`, so both tools advertise one schema and the
// difference in effect is told by these two texts alone.
const std::string_view kRestoreViewDescription =
    R"__(Restore an exact named exploration from durable or session storage after source identity and bounds validation. Pass expected to refuse newer shared revisions. Unsupported or changed sources leave the current view intact.)__";
// Separates the saved copy from the live view: deleting the name removes no graph content from the
// screen, just the marker that tied the view to that save.
const std::string_view kDeleteViewDescription =
    R"__(Delete one explicitly named saved view from durable or session storage. Other names and the current graph contents are preserved; the matching saved marker is cleared.)__";
// The companion of `restore_history`, which needs a checkpoint that still exists. The oldest
// available one and the eviction count show how far back a restore can reach.
const std::string_view kViewHistoryDescription =
    R"__(Read bounded recovery checkpoints for this shared session, including the oldest available checkpoint and eviction count. Recovery history is separate from named saved views.)__";
// A restore goes forward and does not rewind: the old content arrives as a new change. A stamp
// read before the restore should therefore be read again before the next guarded call.
const std::string_view kRestoreHistoryDescription =
    R"__(Restore a recovery checkpoint as a new shared change, without rerunning its query. Pass expected from view_state; stale or evicted checkpoints refuse without changing the current view.)__";

// Covers the rules that span several tools: working in small steps, passing `expected`, and when
// positions may be described. It repeats points from single descriptions, such as the export scope
// and the display role of `show_cypher`, so an edit to one of those has to be checked against this
// text. Tool names appear as plain words that nothing compares with the spec list. The blank lines
// and dashes are part of the text.
const std::string_view kMcpInstructions =
    R"__(You are attached to a RUNNING tarnel-visual window: an interactive graph view that a human being is looking at right now, in their browser. These tools move that view and inspect its records. Shared view changes are immediately visible to them.

Treat it as a shared workspace, not a scratchpad:
- Narrate what you are doing before you do it, so the change on screen is expected rather than startling.
- Prefer small, reversible steps. `expand` then `collapse` beats `reset_view`, which discards whatever the human had drilled into.
- Shared changes are ordered and acknowledged. Pass `expected` from `view_state` to refuse overwriting a newer revision. A revision conflict changes nothing; re-read the view before deciding what to do next. Legacy calls without an expected stamp remain supported; stale prepared work always refuses.

What you can and cannot know:
- `view_state` is exact about CONTENT — slots, types, counts, tombstones, and what the response bound last truncated. It is the same truth the page's own debug hook reports.
- GEOMETRY depends on `view_state.layout_kernel`, and you can change which answer applies. While it says `simulation` — the default — the layout runs on the viewer's GPU and the server never receives the final positions: never tell the user where something is on their screen, and use `focus` and `highlight` to point at things instead, because those move THEIR view. Call `set_layout` with a static kernel and the arrangement becomes this server's own: their simulation stops, dragging is disabled, and relative position is then safe to describe. Read the `geometry_caveat` that comes back rather than remembering which mode you are in.
- `render` is a separate deterministic server pass. Its legacy live-view target includes loaded content and schema context, including hidden nodes. Explicit `scope: visible` captures the visible retained instance subset. Both recompute geometry with their own folding and labels; neither is a browser screenshot.

Scope: this server steers a picture. It is not the place to mine the graph. Bulk querying, schema exploration and result tables belong to the graph's own MCP server (tarnel-mcp-server); `show_cypher` here exists to put a result ON SCREEN, not to read it back. `records` inspects bounded fields for exact source handles returned by `browse_type`, `load_nodes`, or `show_cypher`. These handles expire with the session generation; they are not source id-field values.

The one thing here that is not about the screen: `list_saved_queries` and `run_saved_query` read the queries THIS USER saved for THIS graph. Start there before writing Cypher of your own — a saved query is what the person you are working with already decided was worth keeping, and running one shows them a result they will recognise.

`export_view` defaults to loaded instance nodes and all source relations between them, including content hidden by filters. Explicit `scope: visible` previews and exports exactly the visible retained instance subset. It refuses empty instance scope, so load what you want first. Read the `notes` it returns before telling the user what they have — the notes describe format fidelity limits.

Every response is bounded in core and says so. A truncated answer is reported as truncated in `view_state.last_slice` and drawn into the banner of any render; if you see one, the honest report is the bound, not the subset.)__";
// clang-format on

}  // namespace tarnel::server
