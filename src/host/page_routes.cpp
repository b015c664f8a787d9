#include "host/page_routes.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

namespace orven::host {
namespace {

using namespace std::chrono_literals;

// A comment line now and then keeps proxies and idle timers quiet.
constexpr auto kKeepAlive = 15s;

// One page's event stream: frames as they are queued, a keep-alive comment
// when nothing comes, and the end as soon as the page goes away or the
// server stops.
class EventStream : public BodyStream {
 public:
  EventStream(EventHub& events, std::string label, bool native_window)
      : events_(events), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    client_ = events_.connect(std::move(label), native_window, wake_);
  }
  ~EventStream() override {
    events_.disconnect(client_);
    if (wake_ >= 0) ::close(wake_);
  }

  std::optional<std::string> next(int socket) override {
    for (;;) {
      if (auto frame = events_.next_frame(client_, 0ms)) return frame;
      if (!events_.connected(client_) || wake_ < 0) return std::nullopt;
      pollfd watch[2] = {{socket, POLLRDHUP, 0}, {wake_, POLLIN, 0}};
      int n = ::poll(watch, 2, static_cast<int>(std::chrono::milliseconds(kKeepAlive).count()));
      if (n == 0) return std::string(": ping\n\n");
      if (n < 0 && errno != EINTR) return std::nullopt;
      // The page closed its end, or the connection is being ended.
      if (watch[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return std::nullopt;
      std::uint64_t count = 0;
      if (watch[1].revents & POLLIN) (void)!::read(wake_, &count, sizeof count);
    }
  }

 private:
  EventHub& events_;
  int wake_;
  std::string client_;
};

std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

}  // namespace

void add_page_routes(Bridge& bridge, PageRoutes& routes) {
  bridge.add_route("/events", [&routes](const HttpRequest& req) {
    std::string label = req.query("label").value_or("main");
    if (!valid_window_label(label)) {
      HttpAnswer refused;
      refused.status = 400;
      refused.content_type = "application/json";
      refused.body = "\"Label jendela tidak valid\"";
      return refused;
    }
    HttpAnswer a;
    a.content_type = "text/event-stream";
    a.headers.emplace_back("Cache-Control", "no-store");
    // A stream that ends (the server stops, the page fell behind) ends its
    // connection too, so the page sees it at once and opens a new one.
    a.headers.emplace_back("Connection", "close");
    a.stream_group = label;
    a.stream = std::make_shared<EventStream>(routes.events, std::move(label), routes.native_window);
    return a;
  });

  bridge.add_route("/asset/", [&routes](const HttpRequest& req) {
    // The raw target keeps the path's own escapes ("%2F" inside a file name).
    constexpr std::string_view kPrefix = "/asset/";
    std::string_view target = path_of(req.target);
    std::string_view encoded = target.starts_with(kPrefix) ? target.substr(kPrefix.size()) : std::string_view();
    const std::string* range = req.header("Range");
    return serve_local_file(routes.scope, encoded, range ? std::optional<std::string_view>(*range) : std::nullopt);
  });

  bridge.add_route("/", [&routes](const HttpRequest& req) {
    const std::string* accept = req.header("Accept-Encoding");
    HttpAnswer a = serve_page(routes.assets, path_of(req.target), accept ? *accept : std::string(), routes.policy);
    if (a.header("Content-Encoding")) a.headers.emplace_back("Vary", "Accept-Encoding");
    return a;
  });
}

}  // namespace orven::host
