#pragma once
// The search box: nodes whose chosen property contains, or starts with, a piece of text, within one
// node type or all of them. The search writes a small read-only Cypher query, passes the text only
// as the parameter $needle (lowercased with full Unicode case mapping, as the property is in the
// query), runs it through `query_engine_run` and labels each returned node with the matched value.
// Property and type names are spliced into the query text, so both must be plain identifiers.
//
// Asks the engine for one row more than the hit limit (the request's limit below 200, else 200),
// so a search with more matches reports a total of exactly hit limit + 1.
//
// Thread safety: reads a shared graph; any thread may call it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "visual-core/model/core_error.h"
#include "visual-core/model/request.h"
#include "visual-core/model/search_mode.h"
#include "visual-core/model/search_record.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/view_reference.h"
#include "visual-core/session/session.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::visual {

inline constexpr std::size_t kSearchTextBytes = 4096;
inline constexpr std::uint32_t kSearchHitLimit = 200;
inline constexpr std::size_t kSearchLabelCharacters = 256;
inline constexpr std::size_t kSearchHitTypeBytes = 256;
inline constexpr std::size_t kPlainIdentifierBytes = 256;

inline constexpr std::string_view kSearchTextReason = "search text exceeds 4096 bytes";
inline constexpr std::string_view kSearchHitTypeReason = "search hit type exceeds 256 byte bound";
inline constexpr std::string_view kSearchValueUnavailable = "value unavailable";

// None when `name` is 1 to 256 bytes of ASCII letters, digits and underscores that does not start
// with a digit; else "{kind} '{name}' is not a plain identifier (letters, digits and underscore
// only)".
[[nodiscard]] std::optional<std::string> plain_identifier_check(std::string_view kind,
                                                                std::string_view name);

// Runs the search. Refusals of the request are the Request kind, engine failures the Query kind.
[[nodiscard]] std::expected<SearchResponse, CoreError> query_search(const engine::DirGraph& graph,
                                                                    const SearchRequest& request,
                                                                    QueryTimeout timeout);

}  // namespace tarnel::visual
