/*
 * Copies the parsed stanzas into package nodes, then walks them twice more. The first walk gives
 * each distinct section and maintainer an index; the second emits the edges, which need the final
 * node counts to compute slots. The index vectors carry each package's result from one walk to the
 * other, and relation names are resolved through a map from name to package slot.
 */
#include "tools/package_graph/package_graph_model.h"

#include <unordered_map>

namespace tarnel::tools {
namespace {

std::optional<std::string> present(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// The position of `key` in `order`, appending it when new.
template <typename Make>
std::uint32_t place(std::unordered_map<std::string, std::uint32_t>& positions,
                    const std::string& key, Make&& make) {
  // The size is read before the insertion, so the first key gets 0 and the next new one 1. `make`
  // must append exactly one item to the matching vector, or positions and vector indexes drift
  // apart.
  const auto [it, inserted] =
      positions.try_emplace(key, static_cast<std::uint32_t>(positions.size()));
  if (inserted) make();
  return it->second;
}

}  // namespace

PackageGraphModel build_package_graph_model(std::vector<PackageStanza> packages,
                                            std::optional<std::size_t> limit) {
  // Cut before the name map is built, so a relation to a dropped package finds no slot and adds no
  // edge.
  if (limit && packages.size() > *limit) packages.resize(*limit);
  PackageGraphModel g;
  std::unordered_map<std::string, std::uint32_t> package_slot;
  g.packages.reserve(packages.size());
  for (std::uint32_t i = 0; i < packages.size(); ++i) {
    const PackageStanza& p = packages[i];
    package_slot.emplace(p.name, i);
    g.packages.push_back({p.name, present(p.version), present(p.section), present(p.priority),
                          present(p.architecture), p.installed_size});
  }

  // Maintainers and sections are numbered first, so their slots follow every package.
  std::unordered_map<std::string, std::uint32_t> maintainer_of;
  std::unordered_map<std::string, std::uint32_t> section_of;
  std::vector<std::optional<std::uint32_t>> maintainer_index(packages.size());
  std::vector<std::optional<std::uint32_t>> section_index(packages.size());
  for (std::size_t i = 0; i < packages.size(); ++i) {
    const PackageStanza& p = packages[i];
    if (!p.section.empty()) {
      section_index[i] = place(section_of, p.section, [&] { g.sections.push_back(p.section); });
    }
    if (!p.maintainer.empty()) {
      MaintainerName m = split_maintainer(p.maintainer);
      maintainer_index[i] = place(maintainer_of, m.email, [&] {
        g.maintainers.push_back({m.name, m.email});
      });
    }
  }

  for (std::uint32_t i = 0; i < packages.size(); ++i) {
    const PackageStanza& p = packages[i];
    // A section's slot counts all maintainers, so it is right only once the loop above has ended:
    // with 3 packages and 2 maintainers, section 0 is slot 5.
    if (section_index[i])
      g.edges.push_back({i, g.section_slot(*section_index[i]), "IN_SECTION", {}});
    if (maintainer_index[i]) {
      g.edges.push_back({i, g.maintainer_slot(*maintainer_index[i]), "MAINTAINED_BY", {}});
    }
    const auto relate = [&](const std::vector<std::string>& names, const char* type,
                            const char* kind) {
      for (const std::string& name : names) {
        // A name listed under both Depends and Recommends gives two edges, since each field is
        // resolved on its own.
        if (const auto it = package_slot.find(name); it != package_slot.end()) {
          g.edges.push_back({i, it->second, type, kind});
        }
      }
    };
    relate(p.depends, "DEPENDS_ON", "Depends");
    relate(p.pre_depends, "DEPENDS_ON", "Pre-Depends");
    relate(p.recommends, "RECOMMENDS", "");
  }
  return g;
}

}  // namespace tarnel::tools
