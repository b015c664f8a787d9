/*
 * Gives the serving code its reading side of a request and its sending side of a file. Header and
 * query lookups work on the text as received and decode escapes only as they compare or return it.
 * A FileBody presents text pieces and file slices as one continuous run of bytes, which the sender
 * reads by position, with size() giving the length that read() then has to fill. The object owns
 * its descriptor, so it must live until the last read.
 */
#include "host/answer.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orven::host {

// The pointer leads into `headers` and is good only until that list changes or goes away.
const std::string* find_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) return &v;
  }
  return nullptr;
}

std::optional<std::string> HttpRequest::query(std::string_view name) const {
  std::string_view rest = target;
  auto mark = rest.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(mark + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view item = rest.substr(0, amp);
    auto eq = item.find('=');
    std::string key(item.substr(0, eq));
    // Plus signs turn into spaces before the escapes are decoded; the other way round, an escaped
    // plus ("%2B") would end up as a space. A key with a malformed escape decodes to none, matches
    // no name and is passed over.
    std::replace(key.begin(), key.end(), '+', ' ');
    if (percent_decode(key) == name) {
      // A parameter without "=" counts as present with an empty value.
      std::string value(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1));
      std::replace(value.begin(), value.end(), '+', ' ');
      return percent_decode(value);
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

FileBody::~FileBody() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint64_t FileBody::size() const {
  std::uint64_t total = 0;
  for (const Piece& p : pieces) total += p.text.size() + p.length;
  return total;
}

// Finds the piece that holds `position`, then fills `out` across piece borders. With a text of 10
// bytes and a slice of 100, position 15 skips the text and reads from byte 5 of the slice. Past
// the end it answers 0.
long long FileBody::read(std::uint64_t position, char* out, std::size_t length) const {
  std::size_t done = 0;
  for (const Piece& p : pieces) {
    if (done == length) break;
    if (position >= p.text.size() + p.length) {
      position -= p.text.size() + p.length;
      continue;
    }
    if (position < p.text.size()) {
      std::size_t n = std::min<std::uint64_t>(p.text.size() - position, length - done);
      std::memcpy(out + done, p.text.data() + position, n);
      done += n;
      position += n;
    }
    while (done < length && position < p.text.size() + p.length) {
      std::uint64_t in_slice = position - p.text.size();
      std::size_t want = std::min<std::uint64_t>(p.length - in_slice, length - done);
      // pread takes its own offset and leaves the descriptor's alone, so reads at different
      // positions do not disturb each other.
      ssize_t n = ::pread(fd_, out + done, want, static_cast<off_t>(p.offset + in_slice));
      if (n < 0 && errno == EINTR) continue;
      // A file that shrank while it is sent cannot fill the promised length.
      if (n <= 0) return -1;
      done += static_cast<std::size_t>(n);
      position += static_cast<std::uint64_t>(n);
    }
    // The pieces that follow are taken from their first byte.
    position = 0;
  }
  return static_cast<long long>(done);
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: "%4" at the end of the text is malformed, while "%41" gives 4 *
    // 16 + 1 = 65, the letter A.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex_value(text[i + 1]);
    int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace orven::host
