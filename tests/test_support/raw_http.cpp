/*
 * Talks to a loopback port over one blocking TCP socket, with helpers that build request text and
 * read a status code. The reading methods share the socket's input: bytes that closed_by_peer or
 * peer_closed takes are gone for a later read_until. Waits are bounded by poll, while sends block
 * until the kernel takes the bytes or the connection fails.
 */
#include "test_support/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

namespace orven::test {

RawConnection::RawConnection(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // A constructor that throws runs no destructor, so the descriptor is closed here.
    close();
    throw std::runtime_error("cannot connect to the bridge");
  }
}

RawConnection::~RawConnection() { close(); }

// The source is left at -1, so its destructor does not close the descriptor that now belongs here.
RawConnection::RawConnection(RawConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

void RawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising
    // SIGPIPE, which would end the test process. A send may take only part of the bytes, hence the
    // loop.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::uint64_t RawConnection::send_filler(std::uint64_t count) {
  const std::string chunk(1 << 20, 'a');
  std::uint64_t sent = 0;
  while (sent < count) {
    // The last piece is cut to what remains: a count of 1,500,000 asks for 1,048,576 bytes and,
    // once those are taken, 451,424.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), count - sent));
    ssize_t n = ::send(fd_, chunk.data(), want, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<std::uint64_t>(n);
  }
  return sent;
}

std::string RawConnection::read_until(std::string_view marker, std::chrono::milliseconds wait) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + wait;
  // The whole text so far is searched, so a marker split across two reads is still found. The
  // result may run past the marker, or lack it after a timeout or close.
  while (got.find(marker) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

bool RawConnection::closed_by_peer(std::chrono::milliseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Measured against a fixed end, so a peer that keeps dripping bytes cannot stretch the wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // Zero is an orderly close and a negative result a failed connection; both count as closed.
    if (n <= 0) return true;
  }
}

bool RawConnection::peer_closed() {
  for (;;) {
    pollfd p{fd_, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    // POLLRDHUP also reports a peer that has only shut down its sending side, even while its last
    // bytes are unread.
    if (p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) return true;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return true;
    // These three codes mean only that nothing could be read just now, so the connection still
    // counts as open.
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  }
}

namespace {

// A socket address as the kernel's TCP table writes it: the address as one
// number in this machine's byte order and the port, both in hexadecimal.
std::string tcp_table_address(const sockaddr_in& a) {
  return fmt::format("{:08X}:{:04X}", a.sin_addr.s_addr, ntohs(a.sin_port));
}

}  // namespace

// Both ends of a loopback connection are in the same kernel table, so one pass finds this socket's
// row and the peer's, which has the addresses swapped. A row that is not found leaves its flag
// false.
bool RawConnection::read_whole_by_peer() const {
  sockaddr_in mine{};
  sockaddr_in peer{};
  socklen_t mine_size = sizeof mine;
  socklen_t peer_size = sizeof peer;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&mine), &mine_size) != 0 ||
      ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0)
    return false;
  const std::string here = tcp_table_address(mine);
  const std::string there = tcp_table_address(peer);
  // Ours acknowledged (nothing left to send), and the peer's socket accepted
  // (it has an inode) with nothing left to read.
  bool acknowledged = false;
  bool read = false;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    unsigned long inode = 0;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state != "01" || queues.size() != 17) continue;  // established; "tx:rx"
    // Eight digits, a colon and eight digits: "00000000:0000001A" is 0 bytes unsent and 26 unread.
    const unsigned long unsent = std::stoul(queues.substr(0, 8), nullptr, 16);
    const unsigned long unread = std::stoul(queues.substr(9), nullptr, 16);
    if (local == here && remote == there) acknowledged = unsent == 0;
    if (local == there && remote == here) read = unread == 0 && inode != 0;
  }
  return acknowledged && read;
}

std::string percent_encode(std::string_view text) {
  std::string out;
  // Unsigned, because isalnum is undefined for negative values; a slash becomes "%2F" and the byte
  // C3 "%C3".
  for (unsigned char ch : text) {
    if (std::isalnum(ch))
      out += static_cast<char>(ch);
    else
      out += fmt::format("%{:02X}", ch);
  }
  return out;
}

std::string request_head(std::string_view method, std::string_view target, int port, std::string_view more_headers) {
  std::string head;
  head.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: 127.0.0.1:");
  head.append(std::to_string(port)).append("\r\n").append(more_headers).append("\r\n");
  return head;
}

int status_of(std::string_view text) {
  constexpr std::string_view kStart = "HTTP/1.1 ";
  // At least 12 characters are needed, 9 of prefix and 3 of code: "HTTP/1.1 404 Not Found" gives
  // 404.
  if (!text.starts_with(kStart) || text.size() < kStart.size() + 3) return 0;
  return std::stoi(std::string(text.substr(kStart.size(), 3)));
}

}  // namespace orven::test
