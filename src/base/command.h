#pragma once
// One row of the constant command table, and what a command receives besides
// its arguments. Modules contribute their rows, e.g.
//
//   Result<Json> db_count_products(const Args& args, const CommandContext& ctx);
//   constexpr CommandRow kRows[] = {{"db_count_products", db_count_products}};
//   std::span<const CommandRow> produk_commands() { return kRows; }

#include <functional>
#include <span>
#include <string_view>

#include "base/app_handle.h"
#include "base/args.h"
#include "base/json.h"
#include "base/result.h"
#include "base/windows.h"

namespace orven {

// Who may call a command at the bridge. Public: nobody needs to be signed in.
// SignedIn: a valid acting-user ticket of an active user. Admin: the same, of
// an active Admin.
enum class Access { Public, SignedIn, Admin };

// Where a command runs: the worker pool, the pool for long blocking work, or
// on the thread that received the call.
enum class Pool { Worker, Blocking, Inline };

// What a command does with the shop's data. One that only reads answers from
// one state of the shop: its frame (db/store/task.h) holds one read
// transaction around its whole work, in which a write is refused. One that
// reads and then writes takes the writers' road.
enum class Effect { Writes, Reads };

// What the host offers to commands; tests leave the hooks empty.
struct CommandContext {
  AppHandle app;
  // Re-executes the program; does not return when it succeeds.
  std::function<Status()> restart;
  // Sends an event to the page's windows (name, payload).
  std::function<void(std::string_view, const Json&)> emit;
  // The program's windows; none where nothing shows a page (tests).
  Windows* windows = nullptr;
  // The running command's, as its row marks it (set by run_command).
  Effect effect = Effect::Writes;
};

// Decodes its arguments first (an ArgError thrown from Args rejects the call
// before any work), then answers a value or one message text. Exceptions are
// turned into a rejection carrying their text.
using CommandHandler = Result<Json> (*)(const Args& args, const CommandContext& ctx);

struct CommandRow {
  std::string_view name;
  CommandHandler handler;
  Access access = Access::SignedIn;
  Pool pool = Pool::Worker;
  // JSON pointer to the argument that names the acting user ("/actorId", or
  // "/data/actor_id" where a record carries it); a value other than 0 must
  // match the caller's ticket.
  std::string_view actor_key = "/actorId";
  // JSON pointer to a user id in the answer (e.g. "/id"); when set, a success
  // carries a fresh acting-user ticket for that user.
  std::string_view ticket_for = {};
  // A success carries a fresh ticket for the acting user: for a command that
  // ends the account's tickets (its own password change) but not the caller's
  // session.
  bool renews_actor_ticket = false;
  Effect effect = Effect::Writes;
};

// The row of a command that only reads the shop's data, marked where the
// table lists it: reading({"db_get_users", db_get_users}).
constexpr CommandRow reading(CommandRow row) {
  row.effect = Effect::Reads;
  return row;
}

}  // namespace orven
