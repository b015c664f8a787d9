#include "host/bridge.h"

#include <fcntl.h>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include <fmt/format.h>

#include "base/json_body.h"
#include "base/json_text.h"

namespace orven::host {
namespace {

using Clock = std::chrono::steady_clock;

// Every dialog that reads or writes a chosen file is on an Admin screen, so
// only an Admin may look through the folders.
constexpr std::array<PluginPermission, 13> kPluginAcl = {{
    {"plugin:app|version"},
    {"plugin:dialog|open"},
    {"plugin:dialog|save"},
    {"plugin:dialog|list_folder", Access::Admin},
    {"plugin:event|emit"},
    {"plugin:event|emit_to"},
    {"plugin:event|listen"},
    {"plugin:event|unlisten"},
    {"plugin:process|restart"},
    {"plugin:updater|check"},
    {"plugin:updater|download"},
    {"plugin:updater|install"},
    {"plugin:updater|download_and_install"},
}};

const PluginPermission* find_permission(std::string_view name) {
  auto it = std::find_if(kPluginAcl.begin(), kPluginAcl.end(), [&](const auto& p) { return p.name == name; });
  return it == kPluginAcl.end() ? nullptr : &*it;
}

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kIpcPrefix = "/ipc/";
constexpr std::string_view kLaunchPrefix = "/launch/";
// How long a stop waits for the answers in flight before it ends their connections.
constexpr auto kDrainLimit = std::chrono::seconds(30);
// How often the deadlines of arriving requests are looked at.
constexpr auto kDeadlineTick = std::chrono::milliseconds(200);
constexpr std::size_t kStreamBlock = 16 * 1024;

bool same_secret(std::string_view given, std::string_view secret) {
  return given.size() == secret.size() && CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The value of one cookie in a Cookie header.
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto end = header.find(';');
    std::string_view part = header.substr(0, end);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() > name.size() && part.starts_with(name) && part[name.size()] == '=') {
      return part.substr(name.size() + 1);
    }
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return std::nullopt;
}

HttpAnswer refusal(int status, std::string_view text) {
  HttpAnswer a;
  a.status = status;
  a.content_type = "application/json";
  a.body = answer_text(Json(std::string(text)));
  return a;
}

HttpAnswer answer(bool ok, Json body) {
  HttpAnswer a;
  a.status = ok ? 200 : 400;
  a.headers.emplace_back("Cache-Control", "no-store");
  a.content_type = "application/json";
  a.written = take_written_text(body);
  if (a.written.empty()) a.body = answer_text(body);
  return a;
}

std::size_t header_count(const HttpHeaders& headers, std::string_view name) {
  return static_cast<std::size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return same_name(h.first, name); }));
}

// Bytes the connection has received so far, as the system counts them: the
// bridge's server reads them at once, so only this tells that a request has
// begun to arrive.
std::uint64_t bytes_received(int socket) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
  return info.tcpi_bytes_received;
}

std::optional<std::uint64_t> parse_length(std::string_view text) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

}  // namespace

// One TCP connection: when its current request began to arrive, and a
// descriptor of its socket by which a request that takes too long is cut.
struct Bridge::Connection {
  int watch_fd = -1;
  Clock::time_point since = Clock::now();       // opened, or its last request ended
  std::uint64_t received_before = 0;            // bytes received up to `since`
  std::optional<Clock::time_point> first_byte;  // of the request arriving, as first seen
  bool head_arrived = false;                    // the request's line and headers are in
  bool busy = false;                            // a whole request arrived; its answer is being made or sent
  bool cut = false;
  bool trusted = false;  // a request of it carried the secret
  std::string target;    // the raw target of the request arriving
};

// One request, from its headers to the end of its answer.
struct Bridge::Request {
  Connection* connection = nullptr;
  HttpRequest request;
  std::uint64_t body_bytes = 0;  // of the bridge's budget of bodies at once
  bool answered = false;
  bool in_flight = false;
};

namespace {

void cut_connection(Bridge::Connection& c) {
  if (c.watch_fd >= 0) ::shutdown(c.watch_fd, SHUT_RDWR);
  c.cut = true;
}

}  // namespace

// The server's callbacks, with access to the bridge's state.
struct BridgeCallbacks {
  static void on_connection(void* cls, MHD_Connection* connection, void** socket_context,
                            MHD_ConnectionNotificationCode code) {
    auto* bridge = static_cast<Bridge*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* c = new Bridge::Connection;
      if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
        c->watch_fd = fcntl(info->connect_fd, F_DUPFD_CLOEXEC, 3);
      *socket_context = c;
      std::lock_guard lock(bridge->mu_);
      bridge->connections_.push_back(c);
      bridge->keep_untrusted_budget();
      return;
    }
    auto* c = static_cast<Bridge::Connection*>(*socket_context);
    if (!c) return;
    {
      std::lock_guard lock(bridge->mu_);
      std::erase(bridge->connections_, c);
      for (auto& s : bridge->streams_) {
        if (s.connection == c) s.connection = nullptr;
      }
    }
    if (c->watch_fd >= 0) ::close(c->watch_fd);
    delete c;
    *socket_context = nullptr;
  }

  static Bridge::Connection* connection_of(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Bridge::Connection*>(info->socket_context) : nullptr;
  }

  // Keeps the target as it was sent: the server decodes the path it hands on.
  static void* on_uri(void*, const char* uri, MHD_Connection* connection) {
    if (Bridge::Connection* c = connection_of(connection)) c->target = uri;
    return nullptr;
  }

  static void on_completed(void* cls, MHD_Connection*, void** request_context, MHD_RequestTerminationCode) {
    auto* bridge = static_cast<Bridge*>(cls);
    auto* r = static_cast<Bridge::Request*>(*request_context);
    if (!r) return;
    {
      std::lock_guard lock(bridge->mu_);
      if (r->in_flight) --bridge->in_flight_;
      bridge->body_bytes_ -= r->body_bytes;
      if (Bridge::Connection* c = r->connection) {
        c->busy = false;
        c->head_arrived = false;
        c->first_byte.reset();
        c->since = Clock::now();
        if (c->watch_fd >= 0) c->received_before = bytes_received(c->watch_fd);
      }
    }
    bridge->cv_.notify_all();
    delete r;
    *request_context = nullptr;
  }

  static MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                               const char* version, const char* upload_data, std::size_t* upload_size,
                               void** request_context) {
    // Nothing may unwind through the server's own frames: a failure ends the connection.
    try {
      return handle(cls, connection, url, method, version, upload_data, upload_size, request_context);
    } catch (const std::exception&) {
      return MHD_NO;
    }
  }

  static MHD_Result handle(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                           const char* upload_data, std::size_t* upload_size, void** request_context) {
    auto* bridge = static_cast<Bridge*>(cls);
    auto* r = static_cast<Bridge::Request*>(*request_context);
    if (!r) {
      // The headers have arrived.
      {
        std::lock_guard lock(bridge->mu_);
        if (bridge->stopping_) return MHD_NO;
      }
      r = new Bridge::Request;
      *request_context = r;
      r->connection = connection_of(connection);
      HttpRequest& req = r->request;
      req.method = method;
      req.target = r->connection && !r->connection->target.empty() ? std::move(r->connection->target) : url;
      std::string_view raw_path = std::string_view(req.target).substr(0, req.target.find('?'));
      req.path = percent_decode(raw_path).value_or(std::string(raw_path));
      MHD_get_connection_values_n(
          connection, MHD_HEADER_KIND,
          [](void* headers, MHD_ValueKind, const char* key, std::size_t key_size, const char* value,
             std::size_t value_size) {
            static_cast<HttpHeaders*>(headers)->emplace_back(std::string(key, key_size),
                                                             value ? std::string(value, value_size) : std::string());
            return MHD_YES;
          },
          &req.headers);
      const bool secret = bridge->carries_secret(req);
      {
        std::lock_guard lock(bridge->mu_);
        if (r->connection) {
          r->connection->head_arrived = true;
          r->connection->trusted = r->connection->trusted || secret;
        }
      }
      std::optional<HttpAnswer> early = bridge->admit(req);
      if (early) return send(bridge, connection, r, std::move(*early));
      // Bodies take their room of the shared budget before they are read: a
      // stated length whole, one of no stated length as much as it may grow.
      const std::string* length = req.header("Content-Length");
      std::uint64_t room = length ? *parse_length(*length) : req.header("Transfer-Encoding") ? kMaxRequestBody : 0;
      {
        std::lock_guard lock(bridge->mu_);
        if (bridge->body_bytes_ + room > kMaxBodiesAtOnce) {
          return send(bridge, connection, r, refusal(503, "Terlalu banyak isi permintaan yang sedang dibaca"));
        }
        bridge->body_bytes_ += room;
        r->body_bytes = room;
      }
      if (length) req.body.reserve(room);
      return MHD_YES;
    }
    if (r->answered) {
      // Whatever still arrives of a refused request is dropped with its connection.
      *upload_size = 0;
      return MHD_YES;
    }
    if (*upload_size != 0) {
      // A body without a stated length may grow only to the same bound.
      if (r->request.body.size() + *upload_size > kMaxRequestBody) return MHD_NO;
      r->request.body.append(upload_data, *upload_size);
      *upload_size = 0;
      return MHD_YES;
    }
    // The whole request has arrived.
    {
      std::lock_guard lock(bridge->mu_);
      r->in_flight = true;
      ++bridge->in_flight_;
      if (r->connection) r->connection->busy = true;
    }
    HttpAnswer a;
    try {
      a = bridge->route(r->request);
    } catch (const std::exception& e) {
      a = refusal(500, e.what());
    }
    // The time the answer took to make is not idle time of the connection.
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, static_cast<unsigned>(kIdleTimeout.count()));
    return send(bridge, connection, r, std::move(a));
  }

  struct StreamState {
    Bridge* bridge;
    std::uint64_t id;
    std::shared_ptr<BodyStream> stream;
    int socket;
    std::string pending;
    std::size_t offset = 0;
  };

  static ssize_t read_stream(void* cls, std::uint64_t, char* out, std::size_t max) {
    auto* s = static_cast<StreamState*>(cls);
    while (s->offset == s->pending.size()) {
      std::optional<std::string> piece = s->stream->next(s->socket);
      if (!piece) return MHD_CONTENT_READER_END_OF_STREAM;
      s->pending = std::move(*piece);
      s->offset = 0;
    }
    std::size_t n = std::min(max, s->pending.size() - s->offset);
    std::copy_n(s->pending.data() + s->offset, n, out);
    s->offset += n;
    return static_cast<ssize_t>(n);
  }

  static void end_stream(void* cls) {
    auto* s = static_cast<StreamState*>(cls);
    Bridge* bridge = s->bridge;
    const std::uint64_t id = s->id;
    delete s;  // ends the stream before it is no longer counted
    std::lock_guard lock(bridge->mu_);
    std::erase_if(bridge->streams_, [id](const Bridge::OpenStream& open) { return open.id == id; });
  }

  static ssize_t read_file(void* cls, std::uint64_t position, char* out, std::size_t max) {
    const auto* file = static_cast<std::shared_ptr<const FileBody>*>(cls);
    long long n = (*file)->read(position, out, max);
    return n < 0 ? MHD_CONTENT_READER_END_WITH_ERROR : static_cast<ssize_t>(n);
  }

  static MHD_Response* body_response(Bridge* bridge, MHD_Connection* connection, HttpAnswer& a) {
    if (a.stream) {
      std::uint64_t id = 0;
      {
        std::lock_guard lock(bridge->mu_);
        auto& streams = bridge->streams_;
        if (streams.size() >= kMaxStreams) {
          // A page that reloads or reopens its window before its old stream
          // ends takes the place of its own oldest stream.
          auto oldest = std::find_if(streams.begin(), streams.end(), [&](const Bridge::OpenStream& s) {
            return !a.stream_group.empty() && s.group == a.stream_group;
          });
          if (oldest == streams.end()) {
            a = refusal(503, "Terlalu banyak aliran peristiwa yang terbuka");
            return body_response(bridge, connection, a);
          }
          if (oldest->connection) cut_connection(*oldest->connection);
          streams.erase(oldest);
        }
        id = ++bridge->next_stream_id_;
        streams.push_back({id, a.stream_group, connection_of(connection)});
      }
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      auto* state = new StreamState{bridge, id, std::move(a.stream), info ? info->connect_fd : -1, {}, 0};
      MHD_Response* response =
          MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, read_stream, state, end_stream);
      if (!response) end_stream(state);
      return response;
    }
    if (a.file) {
      const FileBody& file = *a.file;
      if (file.pieces.size() == 1 && file.pieces.front().text.empty() && file.pieces.front().length > 0) {
        // One slice of the file: sent by the system straight from the descriptor.
        int fd = fcntl(file.fd(), F_DUPFD_CLOEXEC, 3);
        if (fd < 0) return nullptr;
        MHD_Response* response =
            MHD_create_response_from_fd_at_offset64(file.pieces.front().length, fd, file.pieces.front().offset);
        if (!response) ::close(fd);
        return response;
      }
      auto* holder = new std::shared_ptr<const FileBody>(std::move(a.file));
      MHD_Response* response = MHD_create_response_from_callback(
          (*holder)->size(), kStreamBlock, read_file, holder,
          [](void* cls) { delete static_cast<std::shared_ptr<const FileBody>*>(cls); });
      if (!response) delete holder;
      return response;
    }
    if (!a.written.empty()) return buffer_response(std::move(a.written));
    return buffer_response(std::move(a.body));
  }

  // The bytes sent from where they are, kept until the response is done with them.
  template <class Bytes>
  static MHD_Response* buffer_response(Bytes&& bytes) {
    auto* body = new std::decay_t<Bytes>(std::move(bytes));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), [](void* cls) { delete static_cast<std::decay_t<Bytes>*>(cls); }, body);
    if (!response) delete body;
    return response;
  }

  static MHD_Result send(Bridge* bridge, MHD_Connection* connection, Bridge::Request* r, HttpAnswer a) {
    r->answered = true;
    if (a.stream && r->in_flight) {
      // An event stream lasts as long as its page: a stop ends it rather than waits for it.
      std::lock_guard lock(bridge->mu_);
      r->in_flight = false;
      --bridge->in_flight_;
    }
    MHD_Response* response = body_response(bridge, connection, a);
    if (!response) return MHD_NO;
    for (const auto& [name, value] : a.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    if (!a.content_type.empty())
      MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, a.content_type.c_str());
    MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(a.status), response);
    MHD_destroy_response(response);
    return queued;
  }
};

std::span<const PluginPermission> plugin_acl() { return kPluginAcl; }

bool plugin_allowed(std::string_view name) { return find_permission(name) != nullptr; }

std::string make_launch_secret() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("Gagal membuat rahasia peluncuran: generator acak gagal");
  }
  std::string hex;
  for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

Bridge::Bridge(std::string secret) : secret_(std::move(secret)) {}

Bridge::~Bridge() {
  stop();
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return daemon_ == nullptr; });
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

Status Bridge::bind(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(fmt::format("Tidak dapat membuka soket jembatan: {}", std::strerror(errno)));
  // SO_REUSEADDR lets a restarted program take its port back at once; no
  // SO_REUSEPORT, so a second instance cannot listen beside the first.
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    return fail(fmt::format(
        "Port {} di 127.0.0.1 sudah dipakai. Kemungkinan ORVEN POS Offline sudah berjalan; tutup program itu atau "
        "pakai --port lain.",
        port));
  }
  listen_fd_ = fd;
  port_ = port;
  return ok();
}

void Bridge::listen() {
  std::unique_lock lock(mu_);
  if (stopping_ || listen_fd_ < 0 || daemon_) return;
  daemon_ =
      MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC, 0,
                       nullptr, nullptr, &BridgeCallbacks::on_request, this,                        //
                       MHD_OPTION_LISTEN_SOCKET, listen_fd_,                                        //
                       MHD_OPTION_CONNECTION_MEMORY_LIMIT, kMaxRequestHead,                         //
                       MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,                                //
                       MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(kIdleTimeout.count()),  //
                       MHD_OPTION_NOTIFY_CONNECTION, &BridgeCallbacks::on_connection, this,         //
                       MHD_OPTION_NOTIFY_COMPLETED, &BridgeCallbacks::on_completed, this,           //
                       MHD_OPTION_URI_LOG_CALLBACK, &BridgeCallbacks::on_uri, this,                 //
                       MHD_OPTION_END);
  if (!daemon_) throw std::runtime_error("Jembatan tidak dapat dimulai");
  cv_.notify_all();

  while (!stopping_) {
    cv_.wait_for(lock, kDeadlineTick);
    cut_late_requests();
  }

  // No new connections: the socket stops listening at once, so a client is
  // refused rather than left waiting; it is closed once the server is done
  // with it. The answers in flight finish.
  if (MHD_quiesce_daemon(daemon_) >= 0) ::shutdown(listen_fd_, SHUT_RD);
  cv_.wait_for(lock, kDrainLimit, [this] { return in_flight_ == 0; });
  for (Connection* c : connections_) {
    if (c->watch_fd >= 0) ::shutdown(c->watch_fd, SHUT_RDWR);
  }
  MHD_Daemon* daemon = daemon_;
  lock.unlock();
  MHD_stop_daemon(daemon);
  lock.lock();
  daemon_ = nullptr;
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
  cv_.notify_all();
}

void Bridge::cut_late_requests() {
  // A request must arrive whole in time, its head sooner (both from when it
  // began); a connection idle as long since its last answer goes too.
  const auto now = Clock::now();
  for (Connection* c : connections_) {
    if (c->busy || c->cut || c->watch_fd < 0) continue;
    bool late = now - c->since > kRequestDeadline;
    if (!late && !c->head_arrived) {
      if (!c->first_byte && bytes_received(c->watch_fd) > c->received_before) c->first_byte = now;
      late = c->first_byte && now - *c->first_byte > kHeadDeadline;
    }
    if (late) cut_connection(*c);
  }
}

void Bridge::keep_untrusted_budget() {
  // Oldest first: a connection that has had the longest to show the secret
  // and has not goes before a newcomer, which may be the page.
  std::size_t untrusted = static_cast<std::size_t>(std::count_if(
      connections_.begin(), connections_.end(), [](const Connection* c) { return !c->trusted && !c->cut; }));
  for (Connection* c : connections_) {
    if (untrusted <= kMaxUntrusted) break;
    if (c->trusted || c->cut) continue;
    cut_connection(*c);
    --untrusted;
  }
}

void Bridge::stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
}

bool Bridge::running() const {
  std::lock_guard lock(mu_);
  return daemon_ != nullptr;
}

std::string Bridge::origin() const { return fmt::format("http://127.0.0.1:{}", port_); }

std::string Bridge::launch_url() const { return fmt::format("{}/launch/{}", origin(), secret_); }

void Bridge::add_route(std::string pattern, RouteHandler handler) {
  routes_.emplace_back(std::move(pattern), std::move(handler));
}

void Bridge::add_plugin_command(std::string name, PluginHandler handler) {
  plugins_[std::move(name)] = std::move(handler);
}

std::optional<HttpAnswer> Bridge::admit(const HttpRequest& request) const {
  // A second Host, length or coding, or a length beside a coding, would let
  // two readers see two different requests.
  if (header_count(request.headers, "Host") > 1 || header_count(request.headers, "Content-Length") > 1 ||
      header_count(request.headers, "Transfer-Encoding") > 1)
    return refusal(400, "Permintaan tidak sah");
  if (const std::string* coding = request.header("Transfer-Encoding")) {
    if (request.header("Content-Length")) return refusal(400, "Permintaan tidak sah");
    if (!same_name(*coding, "chunked")) return refusal(501, "Transfer-Encoding tidak didukung");
  }
  if (auto refused = gate(request)) return refused;
  if (const std::string* length = request.header("Content-Length")) {
    auto size = parse_length(*length);
    if (!size) return refusal(400, "Permintaan tidak sah");
    if (*size > kMaxRequestBody) return refusal(413, "Isi permintaan terlalu besar");
  }
  return std::nullopt;
}

std::optional<HttpAnswer> Bridge::gate(const HttpRequest& request) const {
  // The Host must be our own loopback address, so a foreign name that
  // resolves to 127.0.0.1 cannot reach the bridge.
  const std::string* host = request.header("Host");
  if (!host || *host != fmt::format("127.0.0.1:{}", port_)) return refusal(403, "Host tidak diizinkan");
  if (const std::string* origin_header = request.header("Origin"); origin_header && *origin_header != origin())
    return refusal(403, "Origin tidak diizinkan");
  if (request.path.starts_with(kLaunchPrefix)) {
    if (request.method != "GET" || !same_secret(std::string_view(request.path).substr(kLaunchPrefix.size()), secret_))
      return refusal(403, "Akses ditolak");
    HttpAnswer a;
    a.status = 303;
    a.headers.emplace_back("Set-Cookie",
                           fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", kTokenCookie, secret_));
    a.headers.emplace_back("Cache-Control", "no-store");
    a.headers.emplace_back("Location", "/");
    return a;
  }
  if (!carries_secret(request)) return refusal(403, "Akses ditolak");
  return std::nullopt;
}

bool Bridge::carries_secret(const HttpRequest& request) const {
  const std::string* token = request.header(kTokenHeader);
  if (token && same_secret(*token, secret_)) return true;
  for (const auto& [name, value] : request.headers) {
    if (!same_name(name, "Cookie")) continue;
    auto cookie = cookie_value(value, kTokenCookie);
    if (cookie && same_secret(*cookie, secret_)) return true;
  }
  return request.path.starts_with(kLaunchPrefix) &&
         same_secret(std::string_view(request.path).substr(kLaunchPrefix.size()), secret_);
}

HttpAnswer Bridge::route(const HttpRequest& request) {
  if (request.method == "POST" && request.path.starts_with(kIpcPrefix)) return handle_ipc(request);
  if (request.method == "GET" || request.method == "HEAD") {
    for (const auto& [pattern, handler] : routes_) {
      bool matches = pattern.ends_with('/') ? request.path.starts_with(pattern) : request.path == pattern;
      if (matches) return handler(request);
    }
  }
  HttpAnswer none;
  none.status = 404;
  return none;
}

HttpAnswer Bridge::handle_ipc(const HttpRequest& request) {
  std::string name = request.path.substr(kIpcPrefix.size());
  if (name.starts_with(kPluginPrefix)) return answer_plugin(name, request);
  // A body that is not an object of named arguments is a raw payload: every
  // argument read of it is refused.
  std::optional<Json> args;
  app::RepeatedKeys repeated;
  const std::string* type = request.header("Content-Type");
  if (request.body.empty()) {
    args = Json::object();
  } else if (type && type->starts_with("application/json")) {
    app::ParsedBody parsed = app::parse_json_body(request.body);
    if (parsed.refusal)
      return answer(false, Json(invalid_args_text(parsed.refusal->key, name, parsed.refusal->reason)));
    if (parsed.value.is_object()) {
      args = std::move(parsed.value);
      repeated = std::move(parsed.repeated);
    }
  }
  if (!dispatcher_) return answer(false, Json(app::not_found_text(name)));
  app::Call call{name, std::move(args), std::nullopt, std::move(repeated)};
  if (const std::string* ticket = request.header(kActorHeader)) call.actor_ticket = *ticket;
  app::Reply reply = dispatcher_->call(std::move(call));
  HttpAnswer a = answer(reply.ok, std::move(reply.body));
  if (reply.actor_ticket) a.headers.emplace_back(kActorTicketHeader, *reply.actor_ticket);
  return a;
}

HttpAnswer Bridge::answer_plugin(const std::string& name, const HttpRequest& request) {
  const PluginPermission* permission = find_permission(name);
  if (!permission) return answer(false, Json(fmt::format("Command {} not allowed by ACL", name)));
  auto it = plugins_.find(name);
  if (it == plugins_.end()) return answer(false, Json(app::not_found_text(name)));
  if (permission->access != Access::Public) {
    // Without a dispatcher no user can be proven.
    if (!dispatcher_) return answer(false, Json(app::kSessionInvalid));
    std::optional<std::string> ticket;
    if (const std::string* sent = request.header(kActorHeader)) ticket = *sent;
    try {
      if (Status allowed = dispatcher_->check_tier(permission->access, ticket); !allowed)
        return answer(false, Json(allowed.error()));
    } catch (const std::exception& e) {
      return answer(false, Json(e.what()));
    }
  }
  Json args = Json::object();
  if (!request.body.empty()) {
    app::ParsedBody parsed = app::parse_json_body(request.body);
    if (parsed.refusal)
      return answer(false, Json(invalid_args_text(parsed.refusal->key, name, parsed.refusal->reason)));
    if (!parsed.value.is_discarded()) args = std::move(parsed.value);
  }
  try {
    Result<Json> result = it->second(args, request);
    return answer(result.ok(), result.ok() ? result.value() : Json(result.error()));
  } catch (const std::exception& e) {
    return answer(false, Json(e.what()));
  }
}

}  // namespace orven::host
