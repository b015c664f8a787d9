/*
 * Answers page requests from a table of brotli-compressed files. serve_page turns the request path
 * into a key, tries fallback keys when no file has it, then unpacks either the whole file or just
 * enough of its start to tell the content type. HTML answers also get a security policy with the
 * table's script hashes spliced in. No state is kept between calls: the functions work on their
 * arguments and the table, whose files must be sorted by key.
 */
#include "host/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "base/log.h"

namespace orven::host {
namespace {

constexpr std::string_view kAssetsLog = "pos_desktop_lib::host::assets";
constexpr std::string_view kEntryDocument = "/index.html";
// Enough leading bytes for every signature the content type looks at.
constexpr std::size_t kSniffBytes = 512;

const EmbeddedAsset* find(const AssetTable& table, std::string_view key) {
  // Binary search: a table out of byte order would make existing keys look missing.
  auto it = std::lower_bound(table.files.begin(), table.files.end(), key,
                             [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  if (it == table.files.end() || it->key != key) return nullptr;
  return &*it;
}

// Decompresses the stream, stopping once `limit` bytes are out.
std::optional<std::string> decompress(const EmbeddedAsset& asset, std::size_t limit) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  // The compressed size is the first guess at the output size. The floor of 64 keeps the doubling
  // below from starting at zero; a limit of 512 caps a 10000-byte asset's buffer at 512.
  out.resize(std::min(std::max<std::size_t>(asset.size, 64), limit));
  std::size_t available_in = asset.size;
  const uint8_t* next_in = asset.data;
  std::size_t written = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && written < limit) {
    if (written == out.size()) out.resize(std::min(out.size() * 2, limit));
    std::size_t available_out = out.size() - written;
    auto* next_out = reinterpret_cast<uint8_t*>(out.data() + written);
    // The decoder advances next_in and lowers available_in itself, so each round resumes where the
    // last one stopped; only the output window is set anew.
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    written = out.size() - available_out;
  }
  BrotliDecoderDestroyInstance(state);
  // Running out of input before the limit means a truncated stream. Stopping at the limit with
  // output still pending is fine, as the caller asked for a prefix.
  if (result == BROTLI_DECODER_RESULT_ERROR || (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && written < limit))
    return std::nullopt;
  out.resize(written);
  return out;
}

bool starts_with_bytes(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The HTML signatures of the web's content sniffing: a known tag after
// leading blanks, case-insensitive, followed by a blank or ">".
bool looks_like_html(std::string_view head) {
  static constexpr std::array<std::string_view, 17> kTags = {
      "<!doctype html", "<html",  "<head", "<script", "<iframe", "<h1", "<div", "<font", "<table", "<a",
      "<style",         "<title", "<b",    "<body",   "<br",     "<p",  "<!--"};
  std::size_t i = 0;
  while (i < head.size() &&
         (head[i] == ' ' || head[i] == '\t' || head[i] == '\n' || head[i] == '\r' || head[i] == '\f'))
    ++i;
  std::string_view rest = head.substr(i);
  for (std::string_view tag : kTags) {
    // A tag needs one more byte after it, read below as `after`.
    if (rest.size() <= tag.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < tag.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(rest[k])) == static_cast<unsigned char>(tag[k]);
    if (!same) continue;
    char after = rest[tag.size()];
    // The byte after the tag keeps short tags from matching longer names: "<body>" fails "<b"
    // because "o" follows, then matches "<body".
    if (tag == "<!--" || after == ' ' || after == '>') return true;
  }
  return false;
}

std::optional<std::string_view> sniff_binary(std::string_view head) {
  if (starts_with_bytes(head, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with_bytes(head, "\xFF\xD8\xFF")) return "image/jpeg";
  if (head.size() >= 12 && starts_with_bytes(head, "RIFF") && head.substr(8, 4) == "WEBP") return "image/webp";
  // The explicit length is needed: a plain literal would end at its leading zero byte, and the
  // empty prefix would match every file.
  if (starts_with_bytes(head, std::string_view("\x00\x00\x01\x00", 4))) return "image/vnd.microsoft.icon";
  if (starts_with_bytes(head, "wOFF")) return "font/woff";
  if (starts_with_bytes(head, "wOF2")) return "font/woff2";
  return std::nullopt;
}

std::string script_src_with(std::string_view base, const std::string& extra) {
  constexpr std::string_view kDirective = "script-src 'self'";
  std::string policy(base);
  auto at = policy.find(kDirective);
  // A base without the directive comes back unchanged, so the hashes are dropped.
  if (at == std::string::npos) return policy;
  policy.insert(at + kDirective.size(), extra);
  return policy;
}

}  // namespace

std::optional<std::string> asset_get(const AssetTable& table, std::string_view key) {
  const EmbeddedAsset* asset = find(table, key);
  if (!asset) return std::nullopt;
  // The largest size_t serves as "no limit". A damaged stream gives none, just as an unknown key
  // does.
  return decompress(*asset, static_cast<std::size_t>(-1));
}

std::string policy_for_page(const AssetTable& table, std::string_view key, std::string_view base) {
  std::string extra;
  // Each hash brings its own leading space, so the list can be inserted directly behind 'self'.
  for (std::string_view h : table.global_script_hashes) (extra += ' ') += h;
  for (const PageScriptHashes& page : table.page_script_hashes) {
    if (page.key != key) continue;
    for (std::string_view h : page.hashes) (extra += ' ') += h;
  }
  return script_src_with(base, extra);
}

std::string page_content_type(std::string_view request_path, std::string_view head) {
  // An SVG may open with "<!--", which the HTML check would claim, so its extension decides alone.
  if (!ends_with(request_path, ".svg")) {
    if (looks_like_html(head)) return "text/html";
    if (auto t = sniff_binary(head)) return std::string(*t);
  }
  auto slash = request_path.rfind('/');
  // Only the last path segment is searched for a dot: "/v1.2/app" has no extension.
  std::string_view name = slash == std::string_view::npos ? request_path : request_path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string_view ext = name.substr(dot);
  if (ext == ".js") return "text/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".html") return "text/html";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".ico") return "image/vnd.microsoft.icon";
  if (ext == ".json") return "application/json";
  return "text/html";
}

HttpAnswer serve_page(const AssetTable& table, std::string_view request_path, std::string_view accept_encoding,
                      std::string_view policy) {
  std::string path(request_path);
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (auto decoded = percent_decode(path)) path = std::move(*decoded);
  // The slash goes after decoding and comes back in the key, so "/kasir/" becomes "/kasir" and "/"
  // becomes "/index.html".
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  std::string key = "/" + (path.empty() ? std::string("index.html") : path);

  const EmbeddedAsset* asset = find(table, key);
  // The candidates are built once, before key is reassigned, so they don't pile up: "/kasir" tries
  // "/kasir.html", "/kasir/index.html", then "/index.html". A 404 remains only if the entry
  // document is missing too.
  for (const std::string& fallback : {key + ".html", key + "/index.html", std::string(kEntryDocument)}) {
    if (asset) break;
    log::write(log::Level::Debug, kAssetsLog, "asset " + key + " not found; falling back to " + fallback);
    key = fallback;
    asset = find(table, key);
  }

  HttpAnswer answer;
  if (!asset) {
    answer.status = 404;
    return answer;
  }
  bool send_compressed = accept_encoding.find("br") != std::string_view::npos;
  // Sniffing needs plain bytes, so a prefix is unpacked even when the stored stream is sent.
  auto bytes = decompress(*asset, send_compressed ? kSniffBytes : static_cast<std::size_t>(-1));
  if (!bytes) {
    log::error(kAssetsLog, "embedded asset {} is damaged", key);
    answer.status = 500;
    return answer;
  }
  answer.content_type = page_content_type("/" + path, std::string_view(*bytes).substr(0, kSniffBytes));
  // key now names the file actually found, so a fallback page gets its own hashes.
  if (ends_with(key, ".html"))
    answer.headers.emplace_back("Content-Security-Policy", policy_for_page(table, key, policy));
  if (send_compressed) {
    answer.body.assign(reinterpret_cast<const char*>(asset->data), asset->size);
    answer.headers.emplace_back("Content-Encoding", "br");
  } else {
    // Moving is possible only here, after the content type has been read from these bytes.
    answer.body = std::move(*bytes);
  }
  return answer;
}

}  // namespace orven::host
