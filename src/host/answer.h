#pragma once
// One HTTP request and one answer as the host's serving functions see and
// produce them, independent of the server that receives and sends them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orven::host {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of header `name` (any case) in `headers`; the first when it repeats.
const std::string* find_header(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: the path with its escapes, and the query
  std::string path;    // the target's path with its escapes decoded
  HttpHeaders headers;
  std::string body;

  const std::string* header(std::string_view name) const { return find_header(headers, name); }
  // The value of a query parameter, decoded ("+" is a space); none when absent.
  std::optional<std::string> query(std::string_view name) const;
};

// A body sent from an open file: pieces of text, each followed by a slice
// of the file. The file is read while it is sent, never whole into memory.
class FileBody {
 public:
  struct Piece {
    std::string text;  // sent before the slice
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  // Takes over `fd`, which it closes.
  explicit FileBody(int fd) : fd_(fd) {}
  ~FileBody();
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;

  int fd() const { return fd_; }
  std::vector<Piece> pieces;

  std::uint64_t size() const;
  // Copies up to `length` bytes of the body from `position` into `out`;
  // answers how many, or -1 when the file cannot be read.
  long long read(std::uint64_t position, char* out, std::size_t length) const;

 private:
  int fd_;
};

// A body of unknown length sent while the connection lasts (an event stream).
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  // The next piece, waiting as long as it takes; none ends the body. The
  // stream watches `socket` so that a client that goes away ends it at once.
  virtual std::optional<std::string> next(int socket) = 0;
};

struct HttpAnswer {
  int status = 200;
  std::string content_type;  // empty: no Content-Type header
  std::string body;
  // An answer's JSON text as its command wrote it, sent instead of `body`
  // when not empty: a report of tens of megabytes goes out without a copy.
  std::vector<std::uint8_t> written;
  HttpHeaders headers;
  std::shared_ptr<const FileBody> file;  // when set, the body instead of `body`
  std::shared_ptr<BodyStream> stream;    // when set, the body instead of `body`
  // Streams of one group (the pages of one window): at the bound of open
  // streams a new one ends the oldest of its group instead of being refused.
  std::string stream_group;

  const std::string* header(std::string_view name) const { return find_header(headers, name); }
};

// Decodes %XX escapes; none when an escape is malformed. "+" stays "+".
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace orven::host
