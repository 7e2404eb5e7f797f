#pragma once
// The Debian package index as read by the package graph builder: control-file stanzas (paragraphs
// of "Field: value" lines separated by blank lines, continuation lines starting with a space or a
// tab) reduced to the fields the graph keeps.
//
// Field names match without regard to ASCII case; values are trimmed of surrounding blanks, and a
// continuation line joins its field's value after one space. A stanza without a Package field is
// skipped, and so is every stanza after the first one of a name.
//
// Relation fields (Depends, Pre-Depends, Recommends) keep the first alternative of each
// comma-separated group, without its version constraint, architecture list, build profiles or
// ":arch" qualifier; each name once per field, in the order written.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::tools {

struct PackageStanza {
  std::string name;
  std::string version;  // empty when absent, like the three below
  std::string section;
  std::string priority;
  std::string architecture;
  std::string maintainer;           // the field as written: "Name <address>"
  std::int64_t installed_size = 0;  // KiB; 0 when absent or not a whole number
  std::vector<std::string> depends;
  std::vector<std::string> pre_depends;
  std::vector<std::string> recommends;
};

// The packages of an index text in index order, one per name.
[[nodiscard]] std::vector<PackageStanza> parse_package_index(std::string_view text);

// The names of a relation field's first alternatives, each once, in order.
[[nodiscard]] std::vector<std::string> first_alternatives(std::string_view field);

// A maintainer field split into its display name and its lower-cased address. A field without
// "<...>" is its own name and address.
struct MaintainerName {
  std::string name;
  std::string email;
};
[[nodiscard]] MaintainerName split_maintainer(std::string_view field);

// Where the index text came from, and the text.
struct PackageIndexText {
  std::string source;
  std::string text;
};

// The machine's package index: the output of `apt-cache dumpavail`, or `/var/lib/dpkg/status`
// when that names no package (the package lists are empty). Empty text when neither can be read.
[[nodiscard]] PackageIndexText read_machine_package_index();

}  // namespace tarnel::tools
