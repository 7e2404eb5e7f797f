/*
 * Keeps saved views in one JSON file and runs each find, list or delete as a complete operation
 * under the catalog's lock. An operation opens the directory and takes the lock, reads and
 * validates the whole catalog, then works on that private copy; a delete also validates, encodes
 * and replaces the file before the lock goes. Failures travel up as ViewStoreError values, either
 * a fixed or formatted message or a wrapped system error. The lower-level read and write functions
 * take no lock themselves.
 */
#include "visual-cli/views/catalog_store.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "engine/base/json/size_limited_buffer.h"
#include "engine/base/quoted_name.h"
#include "engine/base/read_file.h"
#include "engine/base/white_space.h"
#include "visual-cli/views/catalog_codec.h"
#include "visual-cli/views/flushed_replace.h"

namespace tarnel::server {

namespace {

constexpr std::string_view kCatalogReadTooLarge =
    "saved-view catalog exceeds 40 MiB; existing work was not overwritten";

std::unexpected<ViewStoreError> catalog_refusal(std::string text) {
  return std::unexpected(ViewStoreError::message(std::move(text)));
}

std::unexpected<ViewStoreError> catalog_io(const engine::IoError& error) {
  return std::unexpected(ViewStoreError::io(error));
}

// A C0 control, DEL, or a C1 control (U+0080 to U+009F, encoded C2 80 to C2 9F).
bool has_control_character(std::string_view name) {
  // The scan goes byte by byte over UTF-8. A byte from 80 to 9F counts only straight after C2:
  // U+0085 (C2 85) is refused, while U+00C5 (C3 85) and U+00A0 (C2 A0) pass.
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// At most `kCatalogMaxBytes` + 1 bytes of the open file, so a file that grew after it was
// measured is still caught.
ViewStoreResult<std::string> read_capped(int fd) {
  std::string bytes;
  constexpr std::size_t kCap = kCatalogMaxBytes + 1;
  constexpr std::size_t kChunk = 1 << 16;
  while (bytes.size() < kCap) {
    const std::size_t at = bytes.size();
    // Grows the string first so that read can fill it in place. The 40 MiB limit is exactly 640
    // chunks of 65,536 bytes, so after 640 full reads the last request is for the single extra
    // byte: end of file there means the file fits, a byte means it is too large.
    bytes.resize(std::min(kCap, at + kChunk));
    const ssize_t got = ::read(fd, bytes.data() + at, bytes.size() - at);
    if (got < 0) {
      // Drops the unfilled tail before a retry or a return, so an interrupted read resumes at the
      // same offset and leaves no zero bytes in the text.
      bytes.resize(at);
      if (errno == EINTR) continue;
      return catalog_io(engine::IoError::from_errno(errno));
    }
    // A read may return fewer bytes than asked for; only what arrived is kept, and a count of zero
    // is the end of the file.
    bytes.resize(at + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  return bytes;
}

// `dir` and its missing parents (mode 0777 less the umask): 0, or the system's errno: a file where
// the directory belongs is "File exists", a file where a parent belongs "Not a directory".
int make_views_dir(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0777) == 0) return 0;
  int err = errno;
  const std::filesystem::path parent = dir.parent_path();
  // Recurses only when a parent is missing. With just "/a" present, "/a/b/c" fails with ENOENT,
  // the call for "/a/b" succeeds, and the second mkdir makes "c". The empty parent of a relative
  // name and the root, which is its own parent, end the recursion.
  if (err == ENOENT && !parent.empty() && parent != dir) {
    if (const int made = make_views_dir(parent); made != 0) return made;
    if (::mkdir(dir.c_str(), 0777) == 0) return 0;
    err = errno;
  }
  std::error_code ignored;
  // EEXIST is success when a directory is there, whether it stood before or another process made
  // it between the two calls.
  if (err == EEXIST && std::filesystem::is_directory(dir, ignored)) return 0;
  return err;
}

// A find or a list: the directory made when it can be; one that is missing and cannot be made
// (a read-only file system, a folder of someone else's) holds an empty catalog.
ViewStoreResult<CatalogLock> catalog_open_for_reading(
    const std::optional<std::filesystem::path>& dir) {
  if (!dir) return catalog_refusal(std::string(kNoViewsDirMessage));
  const int made = make_views_dir(*dir);
  // These three errors are let through because the directory may still be readable;
  // catalog_read_lock then decides whether a lock can be had. catalog_open_locked makes no such
  // exception, since a change needs a writable folder.
  if (made != 0 && made != EROFS && made != EACCES && made != EPERM) {
    return catalog_io(engine::IoError::from_errno(made));
  }
  return catalog_read_lock(*dir);
}

}  // namespace

ViewStoreResult<void> check_view_name(std::string_view name) {
  // The length is in bytes, not characters: 64 two-byte letters fit, 65 make 130 bytes and are
  // refused.
  if (name.size() > kMaxViewNameBytes || engine::trim_white_space(name).empty() ||
      has_control_character(name)) {
    return catalog_refusal(std::string(kViewNameMessage));
  }
  return {};
}

std::string saved_view_missing_message(std::string_view name) {
  return fmt::format("saved view {} does not exist", engine::quoted_name(name));
}

ViewStoreResult<CatalogLock> catalog_open_locked(const std::optional<std::filesystem::path>& dir) {
  if (!dir) return catalog_refusal(std::string(kNoViewsDirMessage));
  if (const int made = make_views_dir(*dir); made != 0) {
    return catalog_io(engine::IoError::from_errno(made));
  }
  return catalog_lock(*dir);
}

ViewStoreResult<Catalog> catalog_read(const std::filesystem::path& dir) {
  auto file = engine::open_regular_file(dir / kCatalogFileName);
  if (!file) {
    // Only a missing file counts as empty. Another open failure is returned as an error, so a
    // later write cannot replace a catalog that merely could not be read.
    if (file.error().kind == engine::IoErrorKind::NotFound) return Catalog{};
    return catalog_io(file.error());
  }
  if (file->size() > kCatalogMaxBytes) return catalog_refusal(std::string(kCatalogReadTooLarge));
  auto bytes = read_capped(file->fd());
  if (!bytes) return std::unexpected(std::move(bytes).error());
  // Repeats the size check on the bytes really read, because the file may have grown since it was
  // measured.
  if (bytes->size() > kCatalogMaxBytes) return catalog_refusal(std::string(kCatalogReadTooLarge));
  auto catalog = deserialize_catalog_from_json(*bytes);
  if (!catalog) {
    return catalog_refusal(
        fmt::format("saved-view catalog is unreadable; existing work was not overwritten: {}",
                    catalog.error().text()));
  }
  if (auto valid = catalog_validate(*catalog); !valid) return std::unexpected(valid.error());
  return std::move(*catalog);
}

ViewStoreResult<void> catalog_validate(const Catalog& catalog) {
  if (catalog.format_version != kCatalogFormatVersion) {
    return catalog_refusal(
        fmt::format("unsupported saved-view catalog version {}; supported version is {}",
                    catalog.format_version, kCatalogFormatVersion));
  }
  if (catalog.views.size() > kMaxCatalogViews) {
    return catalog_refusal(fmt::format("saved-view catalog exceeds {} views", kMaxCatalogViews));
  }
  for (auto view = catalog.views.begin(); view != catalog.views.end(); ++view) {
    if (auto named = check_view_name(view->name); !named) return named;
    const auto same_name = [&](const SavedView& earlier) { return earlier.name == view->name; };
    // Compares with the earlier views only, so a view never matches itself. The count check above
    // keeps this to at most 190 comparisons for 20 views.
    if (std::any_of(catalog.views.begin(), view, same_name)) {
      return catalog_refusal("saved-view catalog has duplicate names");
    }
    // Encodes the view just to measure it; the text is dropped.
    if (!encode_saved_view_capped(*view)) {
      return catalog_refusal(std::string(kSavedViewTooLargeMessage));
    }
  }
  return {};
}

ViewStoreResult<std::string> catalog_encode(const Catalog& catalog) {
  // The whole text needs its own cap: 20 views of nearly 4 MiB each pass validation, yet together
  // approach 80 MiB.
  engine::json::SizeLimitedBuffer buffer(kCatalogMaxBytes);
  if (!write_catalog_json_limited(catalog, buffer)) {
    return catalog_refusal("saved-view catalog exceeds 40 MiB");
  }
  return std::move(buffer).take();
}

ViewStoreResult<void> catalog_write(const std::filesystem::path& dir, std::string_view bytes) {
  if (auto replaced = flushed_replace(dir / kCatalogFileName, dir / kCatalogStagingFileName, bytes);
      !replaced) {
    return catalog_io(replaced.error());
  }
  return {};
}

ViewStoreResult<SavedView> catalog_find(const std::optional<std::filesystem::path>& dir,
                                        std::string_view name) {
  // The name is checked before the directory is touched, so a bad name creates nothing and waits
  // for no lock.
  if (auto named = check_view_name(name); !named) return std::unexpected(named.error());
  // The lock must stay a named local: it is held until the function returns, which covers the read
  // below. Its success also proves that `dir` has a value, so `*dir` is valid.
  auto lock = catalog_open_for_reading(dir);
  if (!lock) return std::unexpected(std::move(lock).error());
  auto catalog = catalog_read(*dir);
  if (!catalog) return std::unexpected(std::move(catalog).error());
  for (SavedView& view : catalog->views) {
    if (view.name == name) return std::move(view);
  }
  return catalog_refusal(saved_view_missing_message(name));
}

ViewStoreResult<std::vector<SavedViewListing>> catalog_list(
    const std::optional<std::filesystem::path>& dir) {
  auto lock = catalog_open_for_reading(dir);
  if (!lock) return std::unexpected(std::move(lock).error());
  auto catalog = catalog_read(*dir);
  if (!catalog) return std::unexpected(std::move(catalog).error());
  std::vector<SavedViewListing> listing;
  listing.reserve(catalog->views.size());
  for (SavedView& view : catalog->views) {
    // Moves each name out of the private copy, which is dropped on return; the bookmarks are left
    // behind.
    listing.push_back({std::move(view.name), view.saved_at});
  }
  return listing;
}

ViewStoreResult<void> catalog_delete(const std::optional<std::filesystem::path>& dir,
                                     std::string_view name) {
  if (auto named = check_view_name(name); !named) return named;
  auto lock = catalog_open_locked(dir);
  if (!lock) return std::unexpected(std::move(lock).error());
  auto catalog = catalog_read(*dir);
  if (!catalog) return std::unexpected(std::move(catalog).error());
  auto& views = catalog->views;
  const auto found =
      std::find_if(views.begin(), views.end(), [&](const SavedView& v) { return v.name == name; });
  // Returns before anything is encoded, so a missing name leaves the file untouched.
  if (found == views.end()) return catalog_refusal(saved_view_missing_message(name));
  views.erase(found);
  if (auto valid = catalog_validate(*catalog); !valid) return valid;
  auto bytes = catalog_encode(*catalog);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  // Still under the lock taken above, so no other process holding it can change the catalog
  // between the read and this replacement.
  return catalog_write(*dir, *bytes);
}

}  // namespace tarnel::server
