#include "host/page_routes.h"

#include <chrono>

namespace orven::host {
namespace {

using namespace std::chrono_literals;

// A comment line now and then shows a dead connection and keeps proxies quiet.
constexpr auto kKeepAlive = 15s;

void send(const HttpAnswer& answer, httplib::Response& res) {
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) {
    if (name != "Content-Encoding") res.set_header(name, value);
  }
  if (const std::string* encoding = answer.header("Content-Encoding")) {
    // The stored brotli stream goes out as it is; a content provider keeps
    // the server from compressing it a second time.
    res.set_header("Content-Encoding", *encoding);
    res.set_header("Vary", "Accept-Encoding");
    auto body = std::make_shared<std::string>(answer.body);
    res.set_content_provider(body->size(), answer.content_type,
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(body->data() + offset, length);
                             });
    return;
  }
  if (!answer.content_type.empty() || !answer.body.empty()) res.set_content(answer.body, answer.content_type);
}

}  // namespace

void add_page_routes(httplib::Server& server, PageRoutes& routes) {
  server.Get("/events", [&routes](const httplib::Request& req, httplib::Response& res) {
    std::string label = req.has_param("label") ? req.get_param_value("label") : "main";
    std::string client = routes.events.connect(label, routes.native_window);
    res.set_header("Cache-Control", "no-store");
    EventHub* events = &routes.events;
    res.set_chunked_content_provider(
        "text/event-stream",
        [events, client](size_t, httplib::DataSink& sink) {
          auto frame = events->next_frame(client, kKeepAlive);
          if (frame) return sink.write(frame->data(), frame->size());
          if (!events->connected(client)) {
            sink.done();
            return true;
          }
          static constexpr std::string_view kPing = ": ping\n\n";
          return sink.write(kPing.data(), kPing.size());
        },
        [events, client](bool) { events->disconnect(client); });
  });

  server.Get(R"(/asset/(.*))", [&routes](const httplib::Request& req, httplib::Response& res) {
    // The raw target keeps the path's own escapes ("%2F" inside a file name).
    std::string_view target = req.target;
    target = target.substr(0, target.find('?'));
    constexpr std::string_view kPrefix = "/asset/";
    std::string_view encoded = target.starts_with(kPrefix) ? target.substr(kPrefix.size()) : std::string_view();
    std::optional<std::string_view> range;
    if (req.has_header("Range")) range = req.get_header_value("Range");
    HttpAnswer answer = serve_local_file(routes.scope, encoded, range);
    // The ranges are answered above; the server must not cut the body again.
    const_cast<httplib::Request&>(req).ranges.clear();
    send(answer, res);
  });

  server.Get(R"(/.*)", [&routes](const httplib::Request& req, httplib::Response& res) {
    std::string_view target = req.target;
    target = target.substr(0, target.find('?'));
    HttpAnswer answer = serve_page(routes.assets, target, req.get_header_value("Accept-Encoding"), routes.policy);
    const_cast<httplib::Request&>(req).ranges.clear();
    send(answer, res);
  });
}

}  // namespace orven::host
