#pragma once
// Window events and ordered channels: each page holds one event stream
// (server-sent events); everything sent to it arrives in the order it was
// queued. Events go to every window or to the windows of one label.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/json.h"

#include "base/result.h"

namespace orven::host {

class EventHub {
 public:
  // Frames, and bytes of them, a stream may hold unread before it is dropped as dead.
  static constexpr std::size_t kMaxQueued = 10'000;
  static constexpr std::size_t kMaxQueuedBytes = 8u << 20;

  // Opens the stream of a page in the window `label`; answers its client id.
  // The first frame is the "hello" naming the client, and whether the
  // program shows a native window (which decides how dialogs are asked).
  // When `wake_fd` is given (an eventfd the caller keeps open until it calls
  // disconnect), it is signalled whenever the stream has something new.
  std::string connect(std::string label, bool native_window, int wake_fd = -1);
  void disconnect(const std::string& client);
  // Ends every stream (the server is stopping), and every stream opened
  // later; waiting readers return at once.
  void close_all();
  bool connected(const std::string& client) const;

  // The next frame for the client, waiting up to `wait`; none on timeout or
  // once the client is gone (check `connected`).
  std::optional<std::string> next_frame(const std::string& client, std::chrono::milliseconds wait);
  // How many readers wait in next_frame now: what a caller that orders
  // threads around a waiting stream waits for.
  int readers_waiting() const;

  // Subscribes the client's page to `event`; answers the listener id.
  Result<std::uint64_t> listen(const std::string& client, const std::string& event);
  Status unlisten(const std::string& client, const std::string& event, std::uint64_t id);

  // Queues the event for every listener of it, in every window.
  Status emit(const std::string& event, const Json& payload);
  // Queues the event for the listeners of it in the windows labelled `label`.
  Status emit_to(const std::string& label, const std::string& event, const Json& payload);

  // Whether a page of the window `label` holds a stream.
  bool has_pages(const std::string& label) const;
  // Asks every page of the window `label` to close itself: a "close" frame
  // that the page bridge handles, never an event of the page.
  void close_pages(const std::string& label);

  // Sends one message on a page's ordered channel.
  Status channel_send(const std::string& client, std::uint64_t channel, const Json& message);

 private:
  struct Client {
    std::string label;
    int wake_fd = -1;
    std::deque<std::string> frames;
    std::size_t queued_bytes = 0;
    std::map<std::uint64_t, std::uint64_t> channel_next;  // channel id -> next index
    bool closed = false;
  };
  struct Listener {
    std::string client;
    std::string event;
  };

  void push(Client& c, std::string frame);
  static void wake(const Client& c);
  Status deliver(const std::string& event, const Json& payload, const std::string* label);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Client> clients_;
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t next_listener_ = 1;
  bool closing_ = false;
  int readers_waiting_ = 0;
};

// Whether `label` may name a window: text in UTF-8.
bool valid_window_label(std::string_view label);

// Whether `name` may name an event: letters, digits, "-", "/", ":" and "_".
bool valid_event_name(std::string_view name);

}  // namespace orven::host
