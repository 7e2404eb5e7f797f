/*
 * Reads package index text and reduces it to stanzas. The parser collects the fields of one stanza
 * until a blank line or the end of the text, then hands them to a filter that picks the known
 * fields and drops unnamed or repeated packages. Relation fields are cut down to bare names on the
 * way, while the maintainer field stays as written until it is split separately. The machine
 * reader returns raw text and runs the parser only to decide whether its first source is usable.
 */
#include "tools/package_graph/package_index.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace tarnel::tools {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Zero stands for anything but plain digits that fit: "120" gives 120, while "120 kB", "-5" and a
// number too large for 64 bits give 0. The first character is checked because from_chars would
// accept a minus sign.
std::int64_t whole_number(std::string_view text) {
  std::int64_t v = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

// One stanza's fields as (name, value) in order.
using Fields = std::vector<std::pair<std::string_view, std::string>>;

// When a field occurs twice in a stanza, the later value replaces the earlier one, and an empty
// last Package value leaves the stanza unnamed.
void keep_stanza(const Fields& fields, std::unordered_set<std::string>& seen,
                 std::vector<PackageStanza>& out) {
  PackageStanza p;
  bool named = false;
  for (const auto& [name, value] : fields) {
    if (same_name(name, "Package")) {
      p.name = value;
      named = !value.empty();
    } else if (same_name(name, "Version")) {
      p.version = value;
    } else if (same_name(name, "Section")) {
      p.section = value;
    } else if (same_name(name, "Priority")) {
      p.priority = value;
    } else if (same_name(name, "Architecture")) {
      p.architecture = value;
    } else if (same_name(name, "Maintainer")) {
      p.maintainer = value;
    } else if (same_name(name, "Installed-Size")) {
      p.installed_size = whole_number(value);
    } else if (same_name(name, "Depends")) {
      p.depends = first_alternatives(value);
    } else if (same_name(name, "Pre-Depends")) {
      p.pre_depends = first_alternatives(value);
    } else if (same_name(name, "Recommends")) {
      p.recommends = first_alternatives(value);
    }
  }
  // The name is recorded only for a named stanza, and insert copies it before the stanza is moved
  // out.
  if (named && seen.insert(p.name).second) out.push_back(std::move(p));
}

}  // namespace

std::vector<PackageStanza> parse_package_index(std::string_view text) {
  std::vector<PackageStanza> out;
  std::unordered_set<std::string> seen;
  // The field names are views into `text`; only the values are copied, because continuation lines
  // extend them.
  Fields fields;
  std::size_t pos = 0;
  // Position equal to the size is still a round: text ending in a newline yields one last empty
  // line, which closes the stanza. `pos` then passes the size and the loop ends.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (trim(line).empty()) {
      if (!fields.empty()) keep_stanza(fields, seen, out);
      fields.clear();
      continue;
    }
    if (is_blank(line.front())) {
      if (!fields.empty()) {
        std::string& value = fields.back().second;
        // A value that starts on the next line gets no leading space: "Depends:" followed by "
        // libc6" gives "libc6".
        if (!value.empty()) value += ' ';
        value += trim(line);
      }
      continue;
    }
    // Only the first colon splits, so "Version: 1:2.3" keeps the value "1:2.3".
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    fields.emplace_back(trim(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  // Keeps the last stanza when the text ends without a newline.
  if (!fields.empty()) keep_stanza(fields, seen, out);
  return out;
}

std::vector<std::string> first_alternatives(std::string_view field) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos <= field.size()) {
    std::size_t comma = field.find(',', pos);
    if (comma == std::string_view::npos) comma = field.size();
    std::string_view group = field.substr(pos, comma - pos);
    pos = comma + 1;
    // Trimming comes before the search for a stop character, otherwise a leading space would cut
    // the name to nothing. "libc6:any (>= 2.3) | musl, zlib1g" gives "libc6" and "zlib1g".
    group = trim(group.substr(0, group.find('|')));
    const std::size_t stop = group.find_first_of(" \t([<:");
    const std::string name(group.substr(0, stop));
    if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) {
      out.push_back(name);
    }
  }
  return out;
}

MaintainerName split_maintainer(std::string_view field) {
  field = trim(field);
  const std::size_t open = field.find('<');
  // Without a '<' this is npos too, so the one test below covers both a missing '<' and a missing
  // '>'. "A <B>" splits into name "A" and address "b".
  const std::size_t close = open == std::string_view::npos ? open : field.find('>', open);
  MaintainerName m;
  std::string_view email = field;
  if (close != std::string_view::npos) {
    m.name = trim(field.substr(0, open));
    email = trim(field.substr(open + 1, close - open - 1));
  } else {
    m.name = field;
  }
  m.email.reserve(email.size());
  for (const char c : email) m.email.push_back(lower(c));
  return m;
}

PackageIndexText read_machine_package_index() {
  PackageIndexText index;
  if (FILE* pipe = popen("apt-cache dumpavail 2>/dev/null", "r")) {
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) index.text.append(buffer, n);
    pclose(pipe);
  }
  // A failed popen and a command that prints no named package both leave this list empty and lead
  // to the status file.
  if (!parse_package_index(index.text).empty()) {
    index.source = "apt-cache dumpavail";
    return index;
  }
  index.source = "/var/lib/dpkg/status";
  // A file that can't be opened reads as empty text, while `source` still names it.
  std::ifstream status(index.source, std::ios::binary);
  index.text.assign(std::istreambuf_iterator<char>(status), std::istreambuf_iterator<char>());
  return index;
}

}  // namespace tarnel::tools
