#pragma once
// The loopback HTTP bridge between the page and the core. Every request
// passes one security gate: the Host must be the bridge's own address, an
// Origin must be the bridge's own origin, and the launch secret must come as
// the cookie (set by opening the launch address) or as X-Orven-Token. Then
// "POST /ipc/<name>" goes to the dispatcher, or to the host's "plugin:"
// commands under their permission list; other routes are added by the page
// delivery through server().

#include <httplib.h>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "app/result.h"

namespace orven::host {

inline constexpr int kDefaultPort = 17417;
inline constexpr const char* kTokenHeader = "X-Orven-Token";
inline constexpr const char* kActorHeader = "X-Orven-Actor";
inline constexpr const char* kActorTicketHeader = "X-Orven-Actor-Ticket";
inline constexpr const char* kTokenCookie = "orven_token";

// The framework's own commands the page may call; every other "plugin:" name
// is refused with "Command {} not allowed by ACL".
std::span<const std::string_view> plugin_acl();
bool plugin_allowed(std::string_view name);

// A host command: the decoded JSON body and the request it came with.
using PluginHandler = std::function<Result<Json>(const Json& args, const httplib::Request& request)>;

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
  // Serves on this thread until stop().
  void listen();
  void stop();

  int port() const { return port_; }
  const std::string& secret() const { return secret_; }
  // "http://127.0.0.1:<port>/launch/<secret>"
  std::string launch_url() const;
  // "http://127.0.0.1:<port>", the only origin the bridge accepts.
  std::string origin() const;

  // For routes of the page delivery; they run after the security gate.
  httplib::Server& server() { return *server_; }
  // Registers a "plugin:" command (replacing an earlier handler of the name).
  void add_plugin_command(std::string name, PluginHandler handler);

 private:
  httplib::Server::HandlerResponse gate(const httplib::Request& request, httplib::Response& response) const;
  void handle_ipc(const httplib::Request& request, httplib::Response& response);
  void answer_plugin(const std::string& name, const httplib::Request& request, httplib::Response& response);

  std::string secret_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  app::Dispatcher* dispatcher_ = nullptr;
  std::map<std::string, PluginHandler, std::less<>> plugins_;
};

}  // namespace orven::host
