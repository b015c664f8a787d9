#pragma once
// Where the product photos live: the writers of photos, the backups that
// carry them and the reset that empties them agree on one folder.

#include <filesystem>

namespace orven::db {

// The media folder's "produk".
inline std::filesystem::path product_photo_dir(const std::filesystem::path& media_dir) { return media_dir / "produk"; }

}  // namespace orven::db
