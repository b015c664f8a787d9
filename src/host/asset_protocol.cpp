/*
 * Serves local files to the pages as HTTP answers, whole or in byte ranges, from a limited set of
 * folders. asset_scope_for lists the folders that are open and those that are private, and
 * in_scope judges a path by where it really leads after links are resolved. serve_local_file
 * decodes the path, checks the scope, opens the file through the door and only then reads its
 * first bytes to name its type. The answer carries no file content itself: it holds a FileBody
 * whose pieces describe what is to be sent.
 */
#include "host/asset_protocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <random>

#include <fmt/format.h>

#include "base/log.h"
#include "db/store/connection.h"
#include "db/store/front_door.h"
#include "db/store/own_files.h"
#include "platform/known_folders.h"

namespace orven::host {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAssetProtocolLog = "pos_desktop_lib::host::asset_protocol";
// A local file may be shown as an image, never run: no scripts, no plugins, its own origin.
constexpr std::string_view kLocalFilePolicy =
    "default-src 'none'; img-src 'self' data:; style-src 'unsafe-inline'; sandbox";

// Both ends belong to the range, so its length is last - first + 1: 0 to 99 is 100 bytes.
struct ByteRange {
  std::uint64_t first;
  std::uint64_t last;  // inclusive
};

// Takes the whole text or nothing: "12x", a sign or a number beyond 64 bits gives none, as does an
// empty text.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Parses "bytes=a-b, c-, -n" against the file size. Answers none for a header
// that is not a byte-range set, asks for more than kMaxRanges ranges or for
// more bytes than the file holds (the whole file is sent), an empty list when
// no range can be satisfied. Overlapping ranges are merged.
std::optional<std::vector<ByteRange>> parse_ranges(std::string_view header, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return std::nullopt;
  header.remove_prefix(kUnit.size());
  std::vector<ByteRange> ranges;
  std::size_t items = 0;
  std::uint64_t total = 0;
  while (true) {
    // Counts the items as written, including those that turn out to lie beyond the end of the
    // file.
    if (++items > kMaxRanges) return std::nullopt;
    auto comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    auto dash = item.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto first = parse_number(item.substr(0, dash));
    auto last = parse_number(item.substr(dash + 1));
    if (!first && !last) return std::nullopt;
    std::optional<ByteRange> range;
    // The suffix "-500" of a 2000-byte file is 1500 to 1999; one longer than the file is cut to
    // the whole of it.
    if (!first) {
      // A suffix: the last n bytes.
      if (*last > 0 && size > 0) range = ByteRange{size - std::min(*last, size), size - 1};
    } else {
      if (last && *last < *first) return std::nullopt;
      // The end is cut to the file: "900-2000" of 1000 bytes becomes 900 to 999. A range that
      // starts at or past the end is left out, and when that happens to all of them the list stays
      // empty.
      if (*first < size) range = ByteRange{*first, std::min(last.value_or(size - 1), size - 1)};
    }
    if (range) {
      total += range->last - range->first + 1;
      // Counted before merging, so repeats add up: "0-99,0-99" of a 100-byte file asks for 200
      // bytes and gets the whole file once. Testing after each range also keeps the sum from
      // growing past twice the size.
      if (total > size) return std::nullopt;
      ranges.push_back(*range);
    }
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  // Sorting works on a copy, because ranges that do not overlap are answered in the order they
  // were asked for.
  std::vector<ByteRange> sorted = ranges;
  std::sort(sorted.begin(), sorted.end(), [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
  bool overlap = false;
  // In sorted order an overlap always shows between neighbours. Ranges that merely touch, such as
  // 0-4 and 5-9, do not count as overlapping.
  for (std::size_t i = 1; i < sorted.size(); ++i) overlap = overlap || sorted[i].first <= sorted[i - 1].last;
  if (!overlap) return ranges;
  std::vector<ByteRange> merged;
  for (const ByteRange& r : sorted) {
    if (!merged.empty() && r.first <= merged.back().last)
      merged.back().last = std::max(merged.back().last, r.last);
    else
      merged.push_back(r);
  }
  return merged;
}

// Also the base of the successful answers: serve_local_file starts from refused(200), so the type
// and policy headers go out with file contents too.
HttpAnswer refused(int status) {
  HttpAnswer a;
  a.status = status;
  a.headers.emplace_back("X-Content-Type-Options", "nosniff");
  a.headers.emplace_back("Content-Security-Policy", std::string(kLocalFilePolicy));
  return a;
}

// Compares whole components, so "/a/bc" is not below "/a/b" as it would be by text prefix. Both
// paths must be canonical already. The root itself is not below the root.
bool below(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    // A trailing separator leaves an empty last component on the root.
    if (r->empty() && std::next(r) == root.end()) break;
    if (p == path.end() || *r != *p) return false;
  }
  return p != path.end();
}

// A fresh random boundary for each answer makes it very unlikely that the file's own bytes contain
// it.
std::string boundary() {
  std::random_device rd;
  return fmt::format("orven{:016x}{:08x}", (static_cast<std::uint64_t>(rd()) << 32) | rd(), rd());
}

// The part of `path` below `root`, when it lies below it.
std::optional<fs::path> below_part(const fs::path& root, const fs::path& path) {
  if (!below(root, path)) return std::nullopt;
  return path.lexically_relative(root);
}

// Looks at folders as well as the file name, but only at the part under the root: a root that
// itself lies in a dot folder still works.
bool hidden(const fs::path& relative) {
  for (const fs::path& part : relative) {
    if (part.native().starts_with('.')) return true;
  }
  return false;
}

// weakly_canonical also accepts a path whose last parts do not exist, so a folder not created yet
// keeps its place in the list.
std::vector<fs::path> canonical_all(const std::vector<fs::path>& paths) {
  std::vector<fs::path> out;
  for (const fs::path& p : paths) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    if (!ec) out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

AssetScope asset_scope_for(const AppHandle& app) {
  const fs::path data_dir = db::get_data_dir(app);
  const fs::path logs_dir = db::get_logs_dir(app);
  AssetScope scope;
  scope.app = app;
  // This root lies inside data_dir, which is private below. in_scope lets the two meet: the
  // narrower root opens its own part and nothing beside it.
  scope.roots.push_back(data_dir / "media");
  for (auto which : {platform::UserDir::Pictures, platform::UserDir::Downloads, platform::UserDir::Desktop,
                     platform::UserDir::Documents}) {
    if (auto dir = platform::user_dir(which)) scope.roots.push_back(*dir);
  }
  scope.private_dirs.push_back(data_dir);
  // An empty path has no components, so below() would find any non-empty path to be under it.
  if (!logs_dir.empty()) scope.private_dirs.push_back(logs_dir);
  return scope;
}

// Resolves links first, so a link in an open folder that leads elsewhere is judged by its target.
// The folders are resolved on each call as well, to be compared in the same form.
bool in_scope(const AssetScope& scope, const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const std::vector<fs::path> private_dirs = canonical_all(scope.private_dirs);
  for (const fs::path& root : canonical_all(scope.roots)) {
    auto relative = below_part(root, canonical);
    // A miss here is not final, since another root may still admit the path.
    if (!relative || hidden(*relative)) continue;
    // The program's own files, wherever the user folders are: only a root
    // inside the private folder (its "media") opens a part of it.
    bool refused = std::any_of(private_dirs.begin(), private_dirs.end(),
                               [&](const fs::path& own) { return below(own, canonical) && !below(own, root); });
    // If the data folder lay inside Documents, its database would be refused under the Documents
    // root, as that root is not inside the private folder. A picture in "media" would be refused
    // there too, then admitted by the media root.
    if (!refused) return true;
  }
  return false;
}

// The first bytes decide before the extension does, so a PNG named "photo.jpg" is sent as
// image/png. A head shorter than a signature simply does not match it.
std::string local_content_type(const fs::path& path, std::string_view head) {
  auto starts = [&](std::string_view sig) { return head.substr(0, sig.size()) == sig; };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  // RIFF is a container shared by other formats; the four bytes after the length field, at offset
  // 8, tell WebP from the rest.
  if (head.size() >= 12 && starts("RIFF") && head.substr(8, 4) == "WEBP") return "image/webp";
  if (starts("BM")) return "image/bmp";
  // The length is given because the signature begins with a zero byte. Taken as a plain literal it
  // would end there, become empty and match any file.
  if (starts(std::string_view("\x00\x00\x01\x00", 4))) return "image/vnd.microsoft.icon";
  std::string ext = path.extension().string();
  // The unsigned char parameter matters: tolower is undefined for the negative values a plain char
  // can hold.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kImages = {{
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".bmp", "image/bmp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".avif", "image/avif"},
      {".svg", "image/svg+xml"},
  }};
  for (const auto& [e, type] : kImages) {
    if (ext == e) return std::string(type);
  }
  // Unknown files get a neutral type, and the nosniff header keeps the browser from guessing
  // another.
  return "application/octet-stream";
}

HttpAnswer serve_local_file(const AssetScope& scope, std::string_view encoded_path,
                            std::optional<std::string_view> range_header) {
  auto decoded = percent_decode(encoded_path);
  // A zero byte is refused because system calls end a path there and would open a different file
  // from the one checked.
  if (!decoded || decoded->empty() || decoded->find('\0') != std::string::npos) return refused(403);
  fs::path path(*decoded);
  // A relative path would depend on the program's working directory, so it is refused before the
  // scope is looked at.
  if (!path.is_absolute() || !in_scope(scope, path)) {
    log::error(kAssetProtocolLog, "asset protocol not configured to allow the path: {}", *decoded);
    return refused(403);
  }
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(path, ec);
  if (ec) return refused(403);

  // The canonical path was checked; the door follows no link again, refuses
  // the program's own files by device and inode before anything reads them,
  // and never waits (a named pipe would wait for a writer).
  db::DoorAnswer door = db::pass_door(db::Road::Asset, db::OwnFiles(scope.app), AT_FDCWD, canonical);
  if (!door.file) {
    // A missing file and something that is not a regular file look the same to the page; other
    // refusals say 403.
    switch (door.failure.refusal) {
      case db::DoorRefusal::Missing:
      case db::DoorRefusal::NotRegular:
        return refused(404);
      default:
        return refused(403);
    }
  }
  // FileBody takes over the descriptor here, so it is closed on each return below, or once the
  // answer that holds it is gone.
  auto file = std::make_shared<FileBody>(door.file->release());
  // Ranges and lengths are worked out from this one size. If the file shrinks later,
  // FileBody::read fails instead of sending less than promised.
  const std::uint64_t size = door.file->size();
  char head[16];
  // 16 bytes are enough for the longest signature test, which needs 12. An empty file gives 0 and
  // is typed by its extension.
  ssize_t got = ::pread(file->fd(), head, sizeof head, 0);
  if (got < 0) return refused(403);

  HttpAnswer answer = refused(200);
  answer.headers.emplace_back("Accept-Ranges", "bytes");
  const std::string type = local_content_type(canonical, std::string_view(head, static_cast<std::size_t>(got)));
  // None means the whole file, whether the header is absent or parse_ranges turned it down.
  // Overlapping ranges may have merged into one, which then goes out as a plain single range.
  auto ranges = range_header ? parse_ranges(*range_header, size) : std::nullopt;
  // A valid header with nothing to send is answered with 416 and the real size, from which the
  // client can ask again.
  if (ranges && ranges->empty()) {
    answer.status = 416;
    answer.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
    return answer;
  }
  if (!ranges) {
    answer.content_type = type;
    file->pieces.push_back({{}, 0, size});
  } else if (ranges->size() == 1) {
    const ByteRange& r = ranges->front();
    answer.status = 206;
    answer.content_type = type;
    answer.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", r.first, r.last, size));
    // For "bytes=0-99" of a 1000-byte file the header reads "bytes 0-99/1000" and the piece has
    // length 100.
    file->pieces.push_back({{}, r.first, r.last - r.first + 1});
  } else {
    answer.status = 206;
    const std::string b = boundary();
    answer.content_type = "multipart/byteranges; boundary=" + b;
    std::string before;
    for (const ByteRange& r : *ranges) {
      before += fmt::format("--{}\r\nContent-Type: {}\r\nContent-Range: bytes {}-{}/{}\r\n\r\n", b, type, r.first,
                            r.last, size);
      file->pieces.push_back({std::move(before), r.first, r.last - r.first + 1});
      // The line break that ends a slice is sent with the text of the piece after it. The
      // assignment also gives `before` a definite value again after the move.
      before = "\r\n";
    }
    // The closing boundary is a piece with text only. Its length of 0 means no file bytes follow,
    // while size() still counts the text.
    file->pieces.push_back({before + fmt::format("--{}--\r\n", b), 0, 0});
  }
  answer.file = std::move(file);
  return answer;
}

}  // namespace orven::host
