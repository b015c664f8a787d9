/*
 * Sends named commands to the dispatcher under one user's ticket, issued in the constructor and
 * carried by each call. The single calls block until their reply and differ in how they hand back
 * its body; the group call counts replies down to zero. A refusal surfaces as std::runtime_error
 * with the command's name and the reply's body.
 */
#include "report/bridge.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "app/command_table.h"
#include "base/json_text.h"

namespace orven::bench {

// The dispatcher takes the address of tickets_, so tickets_ must stay declared, and thus built,
// before dispatcher_.
ReportBridge::ReportBridge(const db::AppHandle& app, std::int64_t user_id)
    : tickets_(app::ActorTickets::load_or_create(db::get_data_dir(app))),
      dispatcher_(std::make_unique<app::Dispatcher>(app::command_table(), CommandContext{app, {}, {}}, &tickets_)) {
  db::Db db = db::open_db_connection(app);
  ticket_ = tickets_.issue(db, user_id);
}

Json ReportBridge::call(const std::string& name, const Json& args) {
  app::Reply reply = dispatcher_->call(app::Call{name, args, ticket_});
  if (!reply.ok) throw std::runtime_error(name + ": " + reply.body.dump());
  return answer_value(std::move(reply.body));
}

std::vector<std::uint8_t> ReportBridge::call_text(const std::string& name, const Json& args) {
  app::Reply reply = dispatcher_->call(app::Call{name, args, ticket_});
  if (!reply.ok) throw std::runtime_error(name + ": " + reply.body.dump());
  std::vector<std::uint8_t> text = take_written_text(reply.body);
  if (text.empty()) throw std::runtime_error(name + ": answer not written as text");
  return text;
}

void ReportBridge::call_together(const std::vector<BridgeCall>& calls) {
  std::mutex mutex;
  std::condition_variable answered;
  std::size_t open = calls.size();
  std::string refused;
  for (const BridgeCall& c : calls) {
    bool sent = dispatcher_->dispatch(app::Call{c.name, c.args, ticket_}, [&, name = c.name](app::Reply reply) {
      std::lock_guard lock(mutex);
      if (!reply.ok && refused.empty()) refused = name + ": " + reply.body.dump();
      // Notified under the lock, so the waiter cannot return and destroy the condition variable
      // before notify_all is done.
      if (--open == 0) answered.notify_all();
    });
    if (!sent) throw std::runtime_error(c.name + ": no such command");
  }
  std::unique_lock lock(mutex);
  // With no calls, open starts at 0 and the wait ends at once.
  answered.wait(lock, [&] { return open == 0; });
  if (!refused.empty()) throw std::runtime_error(refused);
}

}  // namespace orven::bench
