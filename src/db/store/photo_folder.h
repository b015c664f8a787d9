#pragma once
// Where the product photos live: the writers of photos, the backups that
// carry them and the reset that empties them agree on one folder; and the
// kinds of image the photo and logo writers take.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orven::db {

// The media folder's "produk".
inline std::filesystem::path product_photo_dir(const std::filesystem::path& media_dir) { return media_dir / "produk"; }

// "jpg", "png" or "webp" from the file's first 12 bytes, or a message.
inline Result<std::string> detect_image_format(std::string_view bytes) {
  auto starts_with = [&](std::string_view sig, std::size_t at = 0) { return bytes.substr(at, sig.size()) == sig; };
  if (starts_with("\xFF\xD8\xFF")) return std::string("jpg");
  if (starts_with("\x89PNG\r\n\x1a\n")) return std::string("png");
  if (bytes.size() >= 12 && starts_with("RIFF") && starts_with("WEBP", 8)) return std::string("webp");
  return fail("Format gambar tidak didukung. Gunakan JPG, PNG, atau WEBP.");
}

}  // namespace orven::db
