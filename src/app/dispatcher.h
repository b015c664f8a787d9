#pragma once
// The one boundary between a call and the command table: finds the row by
// its exact name, checks the caller's access, runs the command on its pool
// and answers every call (a value, or one message text).

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/actor_ticket.h"
#include "app/thread_pool.h"
#include "base/command.h"

namespace orven::app {

inline constexpr const char* kSessionInvalid = "Sesi login tidak valid. Silakan login ulang.";

struct Call {
  std::string name;
  std::optional<Json> args;                 // none: the body was raw bytes
  std::optional<std::string> actor_ticket;  // the page's X-Orven-Actor
  RepeatedKeys repeated = {};               // keys the body gave twice
};

struct Reply {
  bool ok = false;
  Json body;                                // the answer, or the message as a JSON string
  std::optional<std::string> actor_ticket;  // a fresh ticket for X-Orven-Actor-Ticket
};

// "Command {} not found", the name as sent.
std::string not_found_text(std::string_view name);

class Dispatcher {
 public:
  struct Pools {
    std::size_t workers = 16;
    std::size_t blocking = 8;
  };

  // tickets may be null: then only public calls without an acting user pass.
  Dispatcher(std::span<const CommandRow> table, CommandContext context, const ActorTickets* tickets, Pools pools);
  Dispatcher(std::span<const CommandRow> table, CommandContext context, const ActorTickets* tickets)
      : Dispatcher(table, std::move(context), tickets, Pools{}) {}

  const CommandRow* find(std::string_view name) const;

  // The tier check of the table for a call that is not in it (a host
  // command), on the calling thread; answers the refusal text.
  Status check_tier(Access access, const std::optional<std::string>& ticket) const;

  // False when the name matches no command (done is never called then).
  // Otherwise done receives the reply exactly once, on the command's pool,
  // except after a restart that succeeded.
  bool dispatch(Call call, std::function<void(Reply)> done);

  // dispatch() and wait; an unknown name is answered with not_found_text().
  Reply call(Call call);

 private:
  Reply run(const CommandRow& row, Call& call) const;

  std::span<const CommandRow> table_;
  CommandContext context_;
  const ActorTickets* tickets_;
  ThreadPool blocking_;
  ThreadPool workers_;
};

// The bridge's access rule for one call: a non-zero acting user must match
// the ticket, and the row's tier must be met. Answers the refusal text.
Status check_access(const CommandRow& row, const Json& args, const std::optional<std::string>& ticket,
                    const ActorTickets* tickets, const AppHandle& app);

}  // namespace orven::app
