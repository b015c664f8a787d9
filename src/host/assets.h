#pragma once
// The web page carried inside the executable: every file of the page build,
// brotli-compressed, with the script hashes the security policy needs, and
// the rules by which a page path is answered.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/answer.h"

namespace orven::host {

struct EmbeddedAsset {
  std::string_view key;  // "/index.html", "/assets/index-1a2b3c4d.js"
  const unsigned char* data;
  std::size_t size;
};

struct PageScriptHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

// The files sorted by key, the hashes of every script module in ascending
// order, and the hashes of each page's inline scripts.
struct AssetTable {
  std::span<const EmbeddedAsset> files;
  std::span<const std::string_view> global_script_hashes;
  std::span<const PageScriptHashes> page_script_hashes;
};

// The table generated from the page build when the program was built.
const AssetTable& embedded_assets();

// The uncompressed bytes of the file under `key`, or none when no file has it.
std::optional<std::string> asset_get(const AssetTable& table, std::string_view key);

// The policy of a page: `base` with the global and then the page's own script
// hashes appended to its script-src directive.
std::string policy_for_page(const AssetTable& table, std::string_view key, std::string_view base);

// The content type of a page file: from its leading bytes where they tell,
// else from the requested path's extension.
std::string page_content_type(std::string_view request_path, std::string_view head);

// Answers a request of the page's own origin: the file, else the path with
// ".html", with "/index.html", else the entry document. Pages carry `policy`
// extended by their hashes. With "br" accepted, the stored stream is sent as is.
HttpAnswer serve_page(const AssetTable& table, std::string_view request_path, std::string_view accept_encoding,
                      std::string_view policy);

}  // namespace orven::host
