#pragma once
// Local files shown by the page (product photos, the shop logo) through
// "/asset/<full path percent-encoded>", inside the configured scope only.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "host/answer.h"

namespace orven::host {

// The folders below which local files may be served.
struct AssetScope {
  std::vector<std::filesystem::path> roots;
};

// The configured scope on this machine: the data folder's "media" and the
// user's Pictures, Downloads, Desktop and Documents folders.
AssetScope asset_scope_for(const std::filesystem::path& data_dir);

// Whether `path` lies below one of the roots once both are made canonical
// (symlinks and ".." resolved), compared by whole path components.
bool in_scope(const AssetScope& scope, const std::filesystem::path& path);

// Answers one request: 403 outside the scope or when the system refuses,
// 404 for a missing file, 206 for a satisfiable "Range", else 200.
HttpAnswer serve_local_file(const AssetScope& scope, std::string_view encoded_path,
                            std::optional<std::string_view> range_header);

// The content type of a local file: an image type by its leading bytes or
// extension, else "application/octet-stream"; never a type a browser runs.
std::string local_content_type(const std::filesystem::path& path, std::string_view head);

}  // namespace orven::host
