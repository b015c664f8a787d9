#include "host/folder_listing.h"

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "db/codec/unicode_text.h"
#include "platform/known_folders.h"

namespace orven::host {
namespace {

namespace fs = std::filesystem;

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

// Without ".", ".." or a trailing separator, as the dialog shows it.
fs::path shown_form(const fs::path& folder) {
  fs::path p = folder.lexically_normal();
  if (!p.has_filename() && p != p.root_path()) p = p.parent_path();
  return p;
}

// A name the page can send back unchanged: the answer carries text as UTF-8.
bool page_can_name(const std::string& name) {
  try {
    (void)Json(name).dump(-1, ' ', false, Json::error_handler_t::strict);
    return true;
  } catch (const Json::exception&) {
    return false;
  }
}

std::string extension_of(const std::string& name) {
  auto dot = name.rfind('.');
  // A name that starts with its only dot is hidden and never gets here.
  return dot == std::string::npos || dot == 0 ? std::string() : db::to_lower(name.substr(dot + 1));
}

struct KindFilter {
  bool every_file = true;
  std::vector<std::string> extensions;  // lower case

  explicit KindFilter(const FolderWanted& wanted) {
    for (const std::string& e : wanted.extensions) {
      if (e == "*") return;
      extensions.push_back(db::to_lower(e));
    }
    every_file = extensions.empty();
  }

  bool keeps(const std::string& name) const {
    if (every_file) return true;
    return std::find(extensions.begin(), extensions.end(), extension_of(name)) != extensions.end();
  }
};

// The entry's real path, as far as the own-folder check needs it: only a
// link can lead out of the folder being listed.
std::optional<fs::path> real_path_of(const fs::directory_entry& entry, const fs::path& real_folder) {
  std::error_code ec;
  if (!entry.is_symlink(ec)) return real_folder / entry.path().filename();
  fs::path real = fs::canonical(entry.path(), ec);
  if (ec) return std::nullopt;
  return real;
}

// An entry with the key it is shown in order by: folders first, then by
// name regardless of case.
struct Sortable {
  std::string key;
  FolderEntry entry;

  bool operator<(const Sortable& other) const {
    if (entry.folder != other.entry.folder) return entry.folder;
    return key != other.key ? key < other.key : entry.name < other.entry.name;
  }
};

}  // namespace

fs::path start_folder() {
  if (auto documents = platform::user_dir(platform::UserDir::Documents); documents && is_folder(*documents))
    return shown_form(*documents);
  if (auto home = platform::home_dir(); home && is_folder(*home)) return shown_form(*home);
  return "/";
}

std::string unreadable_folder_text(const fs::path& folder, std::error_code ec) {
  if (ec == std::errc::no_such_file_or_directory) return fmt::format("Folder {} tidak ditemukan", folder.string());
  if (ec == std::errc::not_a_directory) return fmt::format("{} bukan folder", folder.string());
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
    return fmt::format("Folder {} tidak dapat dibuka: akses ditolak", folder.string());
  return fmt::format("Folder {} tidak dapat dibuka: {}", folder.string(), ec.message());
}

Result<FolderListing> list_folder(const FolderWanted& wanted, const OwnFolders& own) {
  FolderListing listing;
  listing.path = shown_form(wanted.folder.empty() ? start_folder() : wanted.folder);
  if (listing.path != listing.path.root_path()) listing.parent = listing.path.parent_path();

  std::error_code ec;
  fs::path real_folder = fs::canonical(listing.path, ec);
  if (ec) return fail(unreadable_folder_text(listing.path, ec));
  const std::vector<fs::path> own_real = real_own_folders(own);
  if (inside_any(real_folder, own_real)) return fail("Folder data aplikasi tidak dapat dibuka");

  fs::directory_iterator it(listing.path, ec);
  if (ec) return fail(unreadable_folder_text(listing.path, ec));
  const KindFilter kinds(wanted);
  std::vector<Sortable> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::string name = entry.path().filename().string();
    if (name.starts_with('.') || !page_can_name(name)) continue;
    std::error_code kind_ec;
    // Links are followed, as the user means what they lead to.
    fs::file_status status = entry.status(kind_ec);
    bool folder = fs::is_directory(status);
    if (kind_ec || (!folder && !fs::is_regular_file(status))) continue;
    if (!folder && (wanted.folders_only || !kinds.keeps(name))) continue;
    auto real = real_path_of(entry, real_folder);
    if (!real || inside_any(*real, own_real)) continue;
    std::string key = db::to_lower(name);
    found.push_back(Sortable{std::move(key), FolderEntry{std::move(name), folder}});
  }
  // A failed step ends the loop with the error kept.
  if (ec) return fail(unreadable_folder_text(listing.path, ec));

  std::sort(found.begin(), found.end());
  listing.truncated = found.size() > kMaxListedEntries;
  if (listing.truncated) found.resize(kMaxListedEntries);
  listing.entries.reserve(found.size());
  for (Sortable& s : found) listing.entries.push_back(std::move(s.entry));
  return listing;
}

Json listing_json(const FolderListing& listing) {
  Json entries = Json::array();
  for (const FolderEntry& e : listing.entries) entries.push_back(Json{{"name", e.name}, {"folder", e.folder}});
  return Json{{"path", listing.path.string()},
              {"parent", listing.parent ? Json(listing.parent->string()) : Json(nullptr)},
              {"entries", std::move(entries)},
              {"truncated", listing.truncated}};
}

}  // namespace orven::host
