// Drives the durable saved-view catalog from a process of its own, for the cross-process suite
// tests/python/test_view_catalog_store.py (another process holding the lock, two processes
// saving at once, a writer killed mid-write, a user without a home). The views directory comes
// from the environment as for a server (views_dir.h).
//
//   catalog_probe list             prints "NAME SAVED_AT" for each view in stored order
//   catalog_probe delete NAME      deletes the view NAME
//   catalog_probe save PREFIX N    adds the views PREFIX0 .. PREFIX{N-1}, each in a locked
//                                  read-change-validate-encode-write of its own, printing i once
//                                  view i is written
//   catalog_probe churn            rewrites the whole catalog without end: 5 views of 1 MiB
//                                  each, all with saved_at G, G being one above the first view's
//                                  saved_at (1 on an empty catalog); prints G once it is written
//
// A failure prints "io: TEXT" or "message: TEXT" on standard error and exits with 1.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/json/value_tree.h"
#include "visual-cli/views/catalog_store.h"
#include "visual-cli/views/views_dir.h"

namespace {

namespace server = tarnel::server;

int probe_failure(const server::ViewStoreError& error) {
  const char* kind = error.kind == server::ViewStoreError::Kind::Io ? "io" : "message";
  std::fprintf(stderr, "%s: %s\n", kind, error.text.c_str());
  return 1;
}

// One locked change: lock, read, change, validate, encode, write, release.
template <class Change>
server::ViewStoreResult<void> probe_change(const std::optional<std::filesystem::path>& dir,
                                           Change change) {
  auto lock = server::catalog_open_locked(dir);
  if (!lock) return std::unexpected(lock.error());
  auto catalog = server::catalog_read(*dir);
  if (!catalog) return std::unexpected(catalog.error());
  change(*catalog);
  if (auto valid = server::catalog_validate(*catalog); !valid) return valid;
  auto bytes = server::catalog_encode(*catalog);
  if (!bytes) return std::unexpected(bytes.error());
  return server::catalog_write(*dir, *bytes);
}

server::SavedView probe_view(std::string name, std::uint64_t saved_at, std::string pad) {
  tarnel::engine::json::Object bookmark;
  bookmark.insert("pad", tarnel::engine::json::Value(std::move(pad)));
  return {std::move(name), saved_at, tarnel::engine::json::Value(std::move(bookmark))};
}

int probe_list(const std::optional<std::filesystem::path>& dir) {
  auto listing = server::catalog_list(dir);
  if (!listing) return probe_failure(listing.error());
  for (const auto& entry : *listing) {
    std::printf("%s %llu\n", entry.name.c_str(), static_cast<unsigned long long>(entry.saved_at));
  }
  return 0;
}

int probe_save(const std::optional<std::filesystem::path>& dir, const std::string& prefix,
               unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    auto saved = probe_change(dir, [&](server::Catalog& catalog) {
      catalog.views.push_back(probe_view(prefix + std::to_string(i), i, prefix));
    });
    if (!saved) return probe_failure(saved.error());
    std::printf("%u\n", i);
    std::fflush(stdout);
  }
  return 0;
}

int probe_churn(const std::optional<std::filesystem::path>& dir) {
  const std::string pad(1u << 20, 'x');
  for (;;) {
    std::uint64_t generation = 0;
    auto written = probe_change(dir, [&](server::Catalog& catalog) {
      generation = catalog.views.empty() ? 1 : catalog.views.front().saved_at + 1;
      catalog.views.clear();
      for (unsigned i = 0; i < 5; ++i) {
        catalog.views.push_back(probe_view("churn" + std::to_string(i), generation, pad));
      }
    });
    if (!written) return probe_failure(written.error());
    std::printf("%llu\n", static_cast<unsigned long long>(generation));
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const auto dir = server::views_dir();
  if (mode == "list" && argc == 2) return probe_list(dir);
  if (mode == "delete" && argc == 3) {
    auto deleted = server::catalog_delete(dir, argv[2]);
    return deleted ? 0 : probe_failure(deleted.error());
  }
  if (mode == "save" && argc == 4) {
    return probe_save(dir, argv[2], static_cast<unsigned>(std::stoul(argv[3])));
  }
  if (mode == "churn" && argc == 2) return probe_churn(dir);
  std::fprintf(stderr, "usage: catalog_probe list | delete NAME | save PREFIX N | churn\n");
  return 2;
}
