#pragma once
// Applying the caller's property value codecs to a parsed query and to its result.
//
// Before a query is checked and planned, the literals it compares with, or writes to, a property
// that has a codec are decoded in place: equality and IN conditions of node patterns, equality,
// inequality and IN tests of WHERE predicates (either side), and the literal values CREATE, MERGE
// and SET write. The walk enters CALL { } bodies and the right-hand queries of UNION. Ordering
// comparisons, expressions other than bare literals and relationship properties are left alone.
// A value the codec cannot decode stays as it was.
//
// After the run, the result columns that are plain reads of such a property (n.id, whatever its
// alias) are encoded back, by the codec list built from the last top-level RETURN before the
// optimiser fuses it into another clause.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/binder/property_codec.h"

namespace tarnel::engine::cypher {

// Codecs by property name; borrowed from the caller's list.
using CodecMap = std::unordered_map<std::string, const PropertyCodec*>;

// The codecs of `codecs` by property name; of two codecs for one name the later wins.
[[nodiscard]] CodecMap codec_map_of(const std::vector<PropertyCodec>& codecs);

// Decodes the literals of every clause, CALL { } bodies and UNION parts included.
void decode_query_literals(std::vector<Clause>& clauses, const CodecMap& codecs);
// The predicate part of the walk.
void decode_predicate_literals(Predicate& predicate, const CodecMap& codecs);
// The property lists of the node elements of CREATE or MERGE patterns.
void decode_pattern_properties(std::vector<CreateElement>& elements, const CodecMap& codecs);

// One entry per item of the last top-level RETURN: a copy of the codec of the item's property
// when the item is a plain property read, else none. Empty without a RETURN.
using OutputCodecs = std::vector<std::optional<PropertyCodec>>;
[[nodiscard]] OutputCodecs output_codecs_of(const std::vector<Clause>& clauses,
                                            const CodecMap& codecs);

// Encodes, in every row, each cell whose column has a codec, where the codec gives a text.
void encode_result_rows(const OutputCodecs& codecs, std::vector<std::vector<Value>>& rows);

}  // namespace tarnel::engine::cypher
