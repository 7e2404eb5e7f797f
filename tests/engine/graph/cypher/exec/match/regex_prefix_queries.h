#pragma once
// Whole-text regular expressions over the Item and Other nodes of the column scan tests, whose
// literal prefix (when they have one) narrows the scan before the expression runs: alternations
// and optional groups after the prefix, a quantifier that leaves only part of the leading text
// required, an escaped metacharacter, inline flags, a top-level alternative, the empty pattern,
// non-ASCII prefixes, names that read as the title, sections that are missing or empty, a
// property that is an integer on Items and a text on Others, and an equality on the same name.

namespace tarnel::engine::cypher::regex_prefix_queries {

inline const char* const kQueries[] = {
    "MATCH (n:Item) WHERE n.name =~ 'p(1|2|\xC3\xBC)(-.*)?' RETURN n.name AS m, count(*) AS c "
    "ORDER BY m",
    "MATCH (n:Item) WHERE n.name =~ 'p(2|3|5)(-.*)?' RETURN n.name AS m ORDER BY m DESC LIMIT 4",
    "MATCH (n:Item) WHERE n.name =~ 'q1*-x[01]' RETURN n.name AS m, count(*) AS c ORDER BY m",
    "MATCH (n:Item) WHERE n.name =~ 'q1\\\\-x[0-2]' RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.name =~ '(?i)P\xC3\xBC-[0-3]' RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.name =~ 't7|q2-x1' RETURN n.name AS m, count(*) AS c ORDER BY m",
    "MATCH (n:Item) WHERE n.name =~ 't[0-9]' RETURN count(*) AS c, min(n.name) AS m",
    "MATCH (n:Item) WHERE n.name =~ '' RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.name =~ '\xE6\x97\xA5\xE6\x9C\xAC-[12]' RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.section =~ 's(1|3)?' RETURN n.section AS s, count(*) AS c ORDER BY s",
    "MATCH (n) WHERE n.code =~ '1.*' RETURN n.code AS code, count(*) AS c ORDER BY code",
    "MATCH (n:Item) WHERE n.name =~ 'p.*' AND n.name = 'p4-x1' RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.size > 100 AND n.name =~ 'q(1|2)-.*' RETURN count(*) AS c",
};

}  // namespace tarnel::engine::cypher::regex_prefix_queries
