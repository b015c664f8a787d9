#include "host/bridge.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include <fmt/format.h>

#include "app/json_body.h"

namespace orven::host {
namespace {

constexpr std::array<std::string_view, 12> kPluginAcl = {
    "plugin:app|version",   "plugin:dialog|open",      "plugin:dialog|save",     "plugin:event|emit",
    "plugin:event|emit_to", "plugin:event|listen",     "plugin:event|unlisten",  "plugin:process|restart",
    "plugin:updater|check", "plugin:updater|download", "plugin:updater|install", "plugin:updater|download_and_install",
};

constexpr std::string_view kPluginPrefix = "plugin:";
// Enough request threads for long-lived event streams beside the command calls.
constexpr std::size_t kRequestThreads = 64;

bool same_secret(std::string_view given, std::string_view secret) {
  return given.size() == secret.size() && CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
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

// Text read from the database may hold bytes that are not UTF-8; they go out
// as U+FFFD rather than failing the answer.
std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void refuse(httplib::Response& response, int status, std::string_view text) {
  response.status = status;
  response.set_content(json_text(Json(std::string(text))), "application/json");
}

void answer(httplib::Response& response, bool ok, const Json& body) {
  response.status = ok ? 200 : 400;
  response.set_header("Cache-Control", "no-store");
  response.set_content(json_text(body), "application/json");
}

// SO_REUSEADDR lets a restarted program take its port back at once; no
// SO_REUSEPORT, so a second instance cannot listen beside the first. The
// socket is closed when the program re-executes itself.
void bridge_socket_options(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  fcntl(sock, F_SETFD, fcntl(sock, F_GETFD) | FD_CLOEXEC);
}

}  // namespace

std::span<const std::string_view> plugin_acl() { return kPluginAcl; }

bool plugin_allowed(std::string_view name) {
  return std::find(kPluginAcl.begin(), kPluginAcl.end(), name) != kPluginAcl.end();
}

std::string make_launch_secret() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("Gagal membuat rahasia peluncuran: generator acak gagal");
  }
  std::string hex;
  for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

Bridge::Bridge(std::string secret) : secret_(std::move(secret)), server_(std::make_unique<httplib::Server>()) {
  server_->new_task_queue = [] { return new httplib::ThreadPool(kRequestThreads); };
  server_->set_socket_options(bridge_socket_options);
  server_->set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) { return gate(request, response); });
  server_->Post(R"(/ipc/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
    handle_ipc(request, response);
  });
}

Bridge::~Bridge() { stop(); }

Status Bridge::bind(int port) {
  if (!server_->bind_to_port("127.0.0.1", port)) {
    return fail(fmt::format(
        "Port {} di 127.0.0.1 sudah dipakai. Kemungkinan ORVEN POS Offline sudah berjalan; tutup program itu atau "
        "pakai --port lain.",
        port));
  }
  port_ = port;
  return ok();
}

void Bridge::listen() { server_->listen_after_bind(); }

void Bridge::stop() {
  if (server_) server_->stop();
}

std::string Bridge::origin() const { return fmt::format("http://127.0.0.1:{}", port_); }

std::string Bridge::launch_url() const { return fmt::format("{}/launch/{}", origin(), secret_); }

void Bridge::add_plugin_command(std::string name, PluginHandler handler) {
  plugins_[std::move(name)] = std::move(handler);
}

httplib::Server::HandlerResponse Bridge::gate(const httplib::Request& request, httplib::Response& response) const {
  using httplib::Server;
  // The Host must be our own loopback address, so a foreign name that
  // resolves to 127.0.0.1 cannot reach the bridge.
  if (request.get_header_value("Host") != fmt::format("127.0.0.1:{}", port_)) {
    refuse(response, 403, "Host tidak diizinkan");
    return Server::HandlerResponse::Handled;
  }
  if (request.has_header("Origin") && request.get_header_value("Origin") != origin()) {
    refuse(response, 403, "Origin tidak diizinkan");
    return Server::HandlerResponse::Handled;
  }
  constexpr std::string_view kLaunch = "/launch/";
  if (request.path.starts_with(kLaunch)) {
    if (request.method != "GET" || !same_secret(std::string_view(request.path).substr(kLaunch.size()), secret_)) {
      refuse(response, 403, "Akses ditolak");
      return Server::HandlerResponse::Handled;
    }
    response.set_header("Set-Cookie", fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", kTokenCookie, secret_));
    response.set_header("Cache-Control", "no-store");
    response.set_redirect("/", 303);
    return Server::HandlerResponse::Handled;
  }
  bool has_secret = request.has_header(kTokenHeader) && same_secret(request.get_header_value(kTokenHeader), secret_);
  if (!has_secret) {
    for (std::size_t i = 0, n = request.get_header_value_count("Cookie"); i < n && !has_secret; ++i) {
      std::string header = request.get_header_value("Cookie", i);
      auto value = cookie_value(header, kTokenCookie);
      has_secret = value && same_secret(*value, secret_);
    }
  }
  if (!has_secret) {
    refuse(response, 403, "Akses ditolak");
    return Server::HandlerResponse::Handled;
  }
  return Server::HandlerResponse::Unhandled;
}

void Bridge::handle_ipc(const httplib::Request& request, httplib::Response& response) {
  std::string name = request.matches[1];
  // A body that is not an object of named arguments is a raw payload: every
  // argument read of it is refused.
  std::optional<Json> args;
  app::RepeatedKeys repeated;
  if (request.body.empty()) {
    args = Json::object();
  } else if (request.get_header_value("Content-Type").starts_with("application/json")) {
    app::ParsedBody parsed = app::parse_json_body(request.body);
    if (parsed.refusal) {
      answer(response, false, Json(invalid_args_text(parsed.refusal->key, name, parsed.refusal->reason)));
      return;
    }
    if (parsed.value.is_object()) {
      args = std::move(parsed.value);
      repeated = std::move(parsed.repeated);
    }
  }
  if (name.starts_with(kPluginPrefix)) {
    answer_plugin(name, request, response);
    return;
  }
  if (!dispatcher_) {
    answer(response, false, Json(app::not_found_text(name)));
    return;
  }
  app::Call call{name, std::move(args), std::nullopt, std::move(repeated)};
  if (request.has_header(kActorHeader)) call.actor_ticket = request.get_header_value(kActorHeader);
  app::Reply reply = dispatcher_->call(std::move(call));
  if (reply.actor_ticket) response.set_header(kActorTicketHeader, *reply.actor_ticket);
  answer(response, reply.ok, reply.body);
}

void Bridge::answer_plugin(const std::string& name, const httplib::Request& request, httplib::Response& response) {
  if (!plugin_allowed(name)) {
    answer(response, false, Json(fmt::format("Command {} not allowed by ACL", name)));
    return;
  }
  auto it = plugins_.find(name);
  if (it == plugins_.end()) {
    answer(response, false, Json(app::not_found_text(name)));
    return;
  }
  Json args = Json::object();
  if (!request.body.empty()) {
    app::ParsedBody parsed = app::parse_json_body(request.body);
    if (parsed.refusal) {
      answer(response, false, Json(invalid_args_text(parsed.refusal->key, name, parsed.refusal->reason)));
      return;
    }
    if (!parsed.value.is_discarded()) args = std::move(parsed.value);
  }
  try {
    Result<Json> result = it->second(args, request);
    answer(response, result.ok(), result.ok() ? result.value() : Json(result.error()));
  } catch (const std::exception& e) {
    answer(response, false, Json(e.what()));
  }
}

}  // namespace orven::host
