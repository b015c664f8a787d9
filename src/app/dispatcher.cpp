/*
 * Takes a call from its name to its reply. dispatch() finds the row and either runs it at once or
 * posts it to one of two pools; run() then checks access, executes the command and adds a fresh
 * ticket where the row asks for one. Exceptions from these steps become a rejection in run().
 * call() is the waiting form, built on dispatch() and a promise.
 */
#include "app/dispatcher.h"

#include <chrono>
#include <future>

#include "base/log.h"
#include "db/store/connection.h"
#include "db/store/task.h"
#include "db/user.h"

namespace orven::app {
namespace {

constexpr std::string_view kDispatcherLog = log::kAppTarget;
// Compared with the time spent in run(), so waiting in a pool's queue does not count.
constexpr auto kSlowCommand = std::chrono::milliseconds(2000);

Reply rejection(std::string message) { return Reply{false, Json(std::move(message)), std::nullopt}; }

// Not 0, so check_access treats the call as naming an actor and wants a matching ticket even on a
// public row.
constexpr std::int64_t kUnprovable = -1;

// The acting user id as sent at the row's pointer, when it is an integer;
// other kinds are left to decoding. A record sent as a sequence of values
// hides the field, so its acting user cannot be proven.
std::optional<std::int64_t> acting_user(const CommandRow& row, const Json& args) {
  const Json* node = &args;
  std::string_view pointer = row.actor_key;
  // For "/data/user_id" the first round steps into "data" and leaves "/user_id", the second steps
  // into "user_id" and leaves nothing. An empty actor_key skips the loop.
  while (!pointer.empty()) {
    pointer.remove_prefix(1);  // the '/' before each token
    std::string_view token = pointer.substr(0, pointer.find('/'));
    pointer.remove_prefix(token.size());
    if (node->is_array()) return kUnprovable;
    if (!node->is_object()) return std::nullopt;
    auto it = node->find(token);
    if (it == node->end()) return std::nullopt;
    node = &*it;
  }
  // Read as a signed number such a value would wrap: 18446744073709551615 would become -1, an id
  // the caller never sent.
  if (node->is_number_unsigned() && node->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    return kUnprovable;
  }
  if (node->is_number_integer()) return node->get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

std::string not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

Status check_access(const CommandRow& row, const Json& args, const std::optional<std::string>& ticket,
                    const ActorTickets* tickets, const AppHandle& app) {
  std::optional<std::int64_t> actor = acting_user(row, args);
  bool names_actor = actor && *actor != 0;
  if (!names_actor && row.access == Access::Public) return ok();

  // The ticket is checked against its account's current value in pos.db, on
  // this thread's kept connection: the one the command takes next.
  std::optional<db::Db> db;
  // Stays empty without a ticket or without a ticket store; once it holds a user, db is open too,
  // which the dereferences below rely on.
  std::optional<std::int64_t> ticket_user;
  if (ticket && tickets) {
    db = db::open_db_connection(app);
    ticket_user = tickets->verify(*db, *ticket);
  }

  // An empty ticket_user differs from every named actor, so a call that names one without a ticket
  // is refused here as well.
  if (names_actor && ticket_user != actor) return fail(kSessionInvalid);
  if (row.access == Access::Public) return ok();

  // An admin row called with no ticket at all gets the admin-only text; a ticket that did not
  // verify gets the login text.
  if (!ticket_user) return fail(row.access == Access::Admin && !ticket ? db::kAdminOnly : kSessionInvalid);
  if (row.access == Access::Admin) return db::require_admin(*db, *ticket_user);
  if (!db::is_active_user(*db, *ticket_user)) return fail(kSessionInvalid);
  return ok();
}

// The pools are the last members, so they are destroyed first: their threads are joined while the
// table, context and tickets that run() reads still exist.
Dispatcher::Dispatcher(std::span<const CommandRow> table, CommandContext context, const ActorTickets* tickets,
                       Pools pools)
    : table_(table),
      context_(std::move(context)),
      tickets_(tickets),
      blocking_(pools.blocking),
      workers_(pools.workers) {}

const CommandRow* Dispatcher::find(std::string_view name) const {
  for (const CommandRow& row : table_) {
    if (row.name.size() == name.size() && row.name == name) return &row;
  }
  return nullptr;
}

Status Dispatcher::check_tier(Access access, const std::optional<std::string>& ticket) const {
  // A stand-alone row without name, handler or actor_key: with empty arguments no acting user is
  // found, so only the tier decides. check_access does not touch the handler.
  const CommandRow row{"", nullptr, access};
  return check_access(row, Json::object(), ticket, tickets_, context_.app);
}

Reply Dispatcher::run(const CommandRow& row, Call& call) const {
  auto started = std::chrono::steady_clock::now();
  Reply reply;
  try {
    const Json none;
    if (auto access = check_access(row, call.args ? *call.args : none, call.actor_ticket, tickets_, context_.app);
        !access) {
      return rejection(access.error());
    }
    // Proven by check_access when the row renews the caller's ticket.
    std::optional<std::int64_t> actor = call.args ? acting_user(row, *call.args) : std::nullopt;
    // Moves the arguments out of the call, which is why the access check and acting_user read them
    // first.
    Args args =
        call.args ? Args(call.name, std::move(*call.args), std::move(call.repeated)) : Args::bytes_payload(call.name);
    Result<Json> answer = db::run_command(row, args, context_);
    if (!answer) return rejection(answer.error());
    reply = Reply{true, std::move(answer).value(), std::nullopt};
    std::optional<std::int64_t> ticket_user;
    // The pointer is looked up in the answer, not in the arguments; when it leads to no integer,
    // no ticket is issued.
    if (!row.ticket_for.empty()) {
      auto pointer = Json::json_pointer(std::string(row.ticket_for));
      if (reply.body.contains(pointer) && reply.body[pointer].is_number_integer())
        ticket_user = reply.body[pointer].get<std::int64_t>();
    } else if (row.renews_actor_ticket && actor && *actor > 0) {
      // Above 0 leaves out both "no acting user" and kUnprovable.
      ticket_user = actor;
    }
    if (ticket_user && tickets_) {
      db::Db db = db::open_db_connection(context_.app);
      reply.actor_ticket = tickets_->issue(db, *ticket_user);
    }
  } catch (const std::exception& e) {
    // ArgError from a failed argument read arrives here, its text already complete.
    reply = rejection(e.what());
  } catch (...) {
    reply = rejection("Terjadi kesalahan tak terduga");
  }
  // Reached after an answer or an exception; the rejections returned above skip the timing.
  auto took = std::chrono::steady_clock::now() - started;
  if (took > kSlowCommand) {
    log::warn(kDispatcherLog, "Perintah {} lambat: {} ms", row.name,
              std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
  }
  return reply;
}

bool Dispatcher::dispatch(Call call, std::function<void(Reply)> done) {
  const CommandRow* row = find(call.name);
  if (!row) return false;
  if (row->pool == Pool::Inline) {
    // Here done runs before dispatch() returns, on the caller's own thread.
    done(run(*row, call));
    return true;
  }
  ThreadPool& pool = row->pool == Pool::Blocking ? blocking_ : workers_;
  // The job owns the call and done but only points to the row and this Dispatcher. It is mutable
  // because run() moves the arguments out.
  pool.post([this, row, call = std::move(call), done = std::move(done)]() mutable { done(run(*row, call)); });
  return true;
}

Reply Dispatcher::call(Call call) {
  std::string name = call.name;
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto promise = std::make_shared<std::promise<Reply>>();
  auto reply = promise->get_future();
  if (!dispatch(std::move(call), [promise](Reply r) { promise->set_value(std::move(r)); })) {
    return rejection(not_found_text(name));
  }
  // Blocks the calling thread, so a command must not wait here for another one on its own pool:
  // with every thread waiting, none is left to answer.
  return reply.get();
}

}  // namespace orven::app
