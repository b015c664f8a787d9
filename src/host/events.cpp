/*
 * Keeps a queue of ready-made event-stream frames per client, which senders fill and the client's
 * reader empties from the front. Senders find their receivers and push under mu_, then notify cv_
 * after releasing it; a wake_fd is signalled as well. A client marked closed takes no more frames
 * or listeners but stays in the map until disconnect erases it together with its listeners.
 * connect comes first, since the id it returns is the key for reading, listening and channels.
 */
#include "host/events.h"

#include <openssl/rand.h>
#include <unistd.h>

#include <cctype>

#include <deque>

#include <fmt/format.h>

#include "base/counted_wait.h"

namespace orven::host {
namespace {

std::string random_id() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  std::string id;
  for (unsigned char b : bytes) id += fmt::format("{:02x}", b);
  return id;
}

std::string data_frame(const Json& message) {
  // The compact dump escapes line breaks inside strings, so the message stays on one data line and
  // the blank line ends the frame. Invalid UTF-8 is replaced instead of throwing in the middle of
  // a delivery.
  return "data: " + message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
}

Failure invalid_event_name() {
  return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
}

Failure not_connected() { return fail("The event stream of this page is not connected"); }

}  // namespace

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  // Unsigned, because isalnum is undefined for the negative values a plain char can take.
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

bool valid_window_label(std::string_view label) {
  // The strict dump is the test itself: unlike the frames' dump, it throws on invalid UTF-8.
  try {
    (void)Json(std::string(label)).dump();
    return true;
  } catch (const Json::exception&) {
    return false;
  }
}

std::string EventHub::connect(std::string label, bool native_window, int wake_fd) {
  std::string id = random_id();
  Json hello = {{"client", id}, {"label", label}, {"native", native_window}};
  std::string frame = "event: hello\ndata: " + hello.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
  std::lock_guard lock(mu_);
  Client& c = clients_[id];
  c.label = std::move(label);
  c.wake_fd = wake_fd;
  // A stream opened while the server stops ends at once.
  c.closed = closing_;
  // No notify is needed, since nobody can wait on this id before it is returned. While closing_ is
  // set, push drops the hello.
  push(c, std::move(frame));
  return id;
}

void EventHub::disconnect(const std::string& client) {
  {
    std::lock_guard lock(mu_);
    clients_.erase(client);
    std::erase_if(listeners_, [&](const auto& l) { return l.second.client == client; });
  }
  // A reader still waiting for this client wakes, no longer finds it and returns none.
  cv_.notify_all();
}

void EventHub::close_all() {
  {
    std::lock_guard lock(mu_);
    closing_ = true;
    for (auto& [id, c] : clients_) {
      c.closed = true;
      wake(c);
    }
  }
  cv_.notify_all();
}

bool EventHub::connected(const std::string& client) const {
  std::lock_guard lock(mu_);
  auto it = clients_.find(client);
  return it != clients_.end() && !it->second.closed;
}

std::optional<std::string> EventHub::next_frame(const std::string& client, std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  auto ready = [&] {
    auto it = clients_.find(client);
    return it == clients_.end() || it->second.closed || !it->second.frames.empty();
  };
  wait_counted(cv_, lock, readers_waiting_, std::chrono::steady_clock::now() + wait, ready);
  // Looked up afresh, because the wait releases mu_ and disconnect may have erased the client
  // meanwhile. Closed is checked before the queue, so frames left at close_all are not handed out.
  auto it = clients_.find(client);
  if (it == clients_.end() || it->second.closed || it->second.frames.empty()) return std::nullopt;
  std::string frame = std::move(it->second.frames.front());
  it->second.frames.pop_front();
  it->second.queued_bytes -= frame.size();
  return frame;
}

int EventHub::readers_waiting() const {
  std::lock_guard lock(mu_);
  return readers_waiting_;
}

Result<std::uint64_t> EventHub::listen(const std::string& client, const std::string& event) {
  if (!valid_event_name(event)) return invalid_event_name();
  std::lock_guard lock(mu_);
  auto it = clients_.find(client);
  if (it == clients_.end() || it->second.closed) return not_connected();
  std::uint64_t id = next_listener_++;
  listeners_[id] = Listener{client, event};
  return id;
}

Status EventHub::unlisten(const std::string& client, const std::string& event, std::uint64_t id) {
  if (!valid_event_name(event)) return invalid_event_name();
  std::lock_guard lock(mu_);
  auto it = listeners_.find(id);
  // Only the page that made the subscription may end it; an unknown id is already gone.
  if (it != listeners_.end() && it->second.client == client && it->second.event == event) listeners_.erase(it);
  return ok();
}

void EventHub::wake(const Client& c) {
  if (c.wake_fd < 0) return;
  // An eventfd adds up its eight-byte writes, so one signal may stand for several frames.
  const std::uint64_t one = 1;
  (void)!::write(c.wake_fd, &one, sizeof one);
}

void EventHub::push(Client& c, std::string frame) {
  if (c.closed) return;
  // With 8,388,000 bytes queued, a frame of 608 bytes just fits and one of 609 closes the stream.
  // A single frame above the byte bound closes even an empty one.
  if (c.frames.size() >= kMaxQueued || c.queued_bytes + frame.size() > kMaxQueuedBytes) {
    // A page that stopped reading would otherwise hold memory without end.
    c.closed = true;
    c.frames.clear();
    c.queued_bytes = 0;
    wake(c);
    return;
  }
  c.queued_bytes += frame.size();
  c.frames.push_back(std::move(frame));
  wake(c);
}

Status EventHub::deliver(const std::string& event, const Json& payload, const std::string* label) {
  if (!valid_event_name(event)) return invalid_event_name();
  {
    std::lock_guard lock(mu_);
    // Goes by listener, not by page: a page subscribed twice to the event gets two frames, each
    // with its own listener id.
    for (const auto& [id, l] : listeners_) {
      if (l.event != event) continue;
      auto c = clients_.find(l.client);
      if (c == clients_.end() || (label && c->second.label != *label)) continue;
      push(c->second, data_frame({{"kind", "event"}, {"event", event}, {"id", id}, {"payload", payload}}));
    }
  }
  cv_.notify_all();
  return ok();
}

Status EventHub::emit(const std::string& event, const Json& payload) { return deliver(event, payload, nullptr); }

Status EventHub::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  return deliver(event, payload, &label);
}

bool EventHub::has_pages(const std::string& label) const {
  std::lock_guard lock(mu_);
  for (const auto& [id, c] : clients_) {
    if (c.label == label && !c.closed) return true;
  }
  return false;
}

void EventHub::close_pages(const std::string& label) {
  {
    std::lock_guard lock(mu_);
    for (auto& [id, c] : clients_) {
      // Queued behind earlier frames, which the page therefore receives first; the stream itself
      // stays open here.
      if (c.label == label) push(c, "event: close\ndata: {}\n\n");
    }
  }
  cv_.notify_all();
}

Status EventHub::channel_send(const std::string& client, std::uint64_t channel, const Json& message) {
  {
    std::lock_guard lock(mu_);
    auto it = clients_.find(client);
    if (it == clients_.end() || it->second.closed) return not_connected();
    // A channel's first use creates its counter at zero, so its messages carry 0, 1, 2. Numbering
    // and queueing share one hold of mu_, which keeps index order and queue order the same when
    // several threads send.
    std::uint64_t index = it->second.channel_next[channel]++;
    push(it->second, data_frame({{"kind", "channel"}, {"channel", channel}, {"index", index}, {"message", message}}));
  }
  cv_.notify_all();
  return ok();
}

}  // namespace orven::host
