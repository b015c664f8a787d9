#pragma once
// A plain TCP connection to a bridge on 127.0.0.1, for requests no HTTP
// client would send: unfinished, oversized, dripping or malformed ones.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace orven::test {

class RawConnection {
 public:
  // Connects; throws when nothing listens on the port.
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  RawConnection(RawConnection&& other) noexcept;

  // False once the peer no longer takes bytes.
  bool send(std::string_view bytes);
  // Sends up to `count` filler bytes; answers how many the peer took before
  // it closed the connection.
  std::uint64_t send_filler(std::uint64_t count);
  // What arrives until `marker` has arrived, the peer closes, or `wait` passes.
  std::string read_until(std::string_view marker, std::chrono::milliseconds wait);
  // Whether the peer closes the connection within `wait` (what it sends meanwhile is dropped).
  bool closed_by_peer(std::chrono::milliseconds wait);
  // Whether the peer has closed the connection already; never waits.
  bool peer_closed();
  // Whether the peer has accepted the connection and read every byte sent on
  // it so far: the kernel holds none of them on the way or unread for it.
  // Never waits.
  bool read_whole_by_peer() const;
  void close();

 private:
  int fd_ = -1;
};

// Every byte but ASCII letters and digits as "%XX": a path that survives any
// request target unchanged.
std::string percent_encode(std::string_view text);

// The start of a request with the bridge's Host header, ending in a blank line.
std::string request_head(std::string_view method, std::string_view target, int port, std::string_view more_headers);

// The status code of the first answer in `text`; 0 when it holds none.
int status_of(std::string_view text);

}  // namespace orven::test
