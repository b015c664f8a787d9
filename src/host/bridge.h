#pragma once
// The loopback HTTP bridge between the page and the core. Every request
// passes one security gate: the Host must be the bridge's own address, an
// Origin must be the bridge's own origin, and the launch secret must come as
// the cookie (set by opening the launch address) or as X-Orven-Token. Then
// "POST /ipc/<name>" goes to the dispatcher, or to the host's "plugin:"
// commands under their permission list; other routes are added by the page
// delivery through add_route().
//
// What a request may cost is bounded before the gate: request line and
// headers, the body (never read for a request the gate refuses), the bodies
// held at once, the time a request may take to arrive, and the number of
// connections. Each connection has a thread of its own, so a long command or
// an event stream never holds up another page's call.
//
// The page always gets a connection: those that have not carried the secret
// share a budget below the cap (when it is full the oldest of them is cut
// for the newcomer), and at the bound of event streams a page's new stream
// replaces the oldest of its window.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.h"
#include "base/result.h"
#include "host/answer.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace orven::host {

inline constexpr int kDefaultPort = 17417;
inline constexpr const char* kTokenHeader = "X-Orven-Token";
inline constexpr const char* kActorHeader = "X-Orven-Actor";
inline constexpr const char* kActorTicketHeader = "X-Orven-Actor-Ticket";
inline constexpr const char* kTokenCookie = "orven_token";

// The bounds of one request.
inline constexpr std::size_t kMaxRequestHead = 64 * 1024;        // request line and headers
inline constexpr std::uint64_t kMaxRequestBody = 64ull << 20;    // body
inline constexpr std::uint64_t kMaxBodiesAtOnce = 256ull << 20;  // bodies being read or parsed, together
inline constexpr unsigned kMaxConnections = 256;                 // open at once
inline constexpr unsigned kMaxUntrusted = 128;                   // open without having carried the secret
inline constexpr unsigned kMaxStreams = 64;                      // event streams open at once
inline constexpr std::chrono::seconds kHeadDeadline{2};          // from a request's first byte to its blank line
inline constexpr std::chrono::seconds kRequestDeadline{10};      // to receive a whole request
inline constexpr std::chrono::seconds kIdleTimeout{60};          // without any traffic

// A host command the page may call, and who may call it: the tiers of the
// command table, checked the same way.
struct PluginPermission {
  std::string_view name;
  Access access = Access::Public;
};

// The framework's own commands the page may call, and the folder listing of
// the page's own file dialog; every other "plugin:" name is refused with
// "Command {} not allowed by ACL".
std::span<const PluginPermission> plugin_acl();
bool plugin_allowed(std::string_view name);

// A host command: the decoded JSON body and the request it came with.
using PluginHandler = std::function<Result<Json>(const Json& args, const HttpRequest& request)>;
// A route of the page delivery.
using RouteHandler = std::function<HttpAnswer(const HttpRequest& request)>;

// A fresh launch secret: 32 random bytes as hex.
std::string make_launch_secret();

class Bridge {
 public:
  explicit Bridge(std::string secret);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Takes 127.0.0.1:port; answers a clear message when the port is taken.
  Status bind(int port);
  // The dispatcher for "/ipc/"; set before listen().
  void set_dispatcher(app::Dispatcher* dispatcher) { dispatcher_ = dispatcher; }
  // Serves until stop(), which may come from any thread (and before listen()).
  void listen();
  // Stops taking connections, lets the answers in flight finish and ends
  // every connection; listen() then returns.
  void stop();
  bool running() const;

  int port() const { return port_; }
  const std::string& secret() const { return secret_; }
  // "http://127.0.0.1:<port>/launch/<secret>"
  std::string launch_url() const;
  // "http://127.0.0.1:<port>", the only origin the bridge accepts.
  std::string origin() const;

  // A route of the page delivery for GET (and HEAD) requests, after the
  // security gate: `pattern` ending in "/" matches every path below it,
  // otherwise the path itself. The first matching route answers. Set before listen().
  void add_route(std::string pattern, RouteHandler handler);
  // Registers a "plugin:" command (replacing an earlier handler of the name).
  void add_plugin_command(std::string name, PluginHandler handler);

  struct Connection;
  struct Request;

 private:
  friend struct BridgeCallbacks;

  // Refuses a request on its headers alone: malformed, refused by the gate,
  // or with a body over the bound. Its body is then never read.
  std::optional<HttpAnswer> admit(const HttpRequest& request) const;
  std::optional<HttpAnswer> gate(const HttpRequest& request) const;
  bool carries_secret(const HttpRequest& request) const;
  // Cuts the oldest connections that never carried the secret while they
  // are more than their budget. Called with mu_ held.
  void keep_untrusted_budget();
  // Cuts every connection whose request is late. Called with mu_ held.
  void cut_late_requests();
  HttpAnswer route(const HttpRequest& request);
  HttpAnswer handle_ipc(const HttpRequest& request);
  HttpAnswer answer_plugin(const std::string& name, const HttpRequest& request);

  std::string secret_;
  int port_ = 0;
  int listen_fd_ = -1;
  app::Dispatcher* dispatcher_ = nullptr;
  std::map<std::string, PluginHandler, std::less<>> plugins_;
  std::vector<std::pair<std::string, RouteHandler>> routes_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  MHD_Daemon* daemon_ = nullptr;
  bool stopping_ = false;
  bool stopped_ = false;
  std::size_t in_flight_ = 0;     // answers being made or sent, event streams aside
  std::uint64_t body_bytes_ = 0;  // of the bodies being read or parsed
  struct OpenStream {
    std::uint64_t id;
    std::string group;
    Connection* connection;  // null once it closed
  };
  std::vector<OpenStream> streams_;  // oldest first
  std::uint64_t next_stream_id_ = 0;
  std::vector<Connection*> connections_;  // oldest first
};

}  // namespace orven::host
