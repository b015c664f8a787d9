#pragma once
// The report's way into the program: the command dispatcher with the
// Admin's signed-in ticket, the path every call of the page takes after the
// HTTP layer.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/actor_ticket.h"
#include "app/dispatcher.h"
#include "db/store/connection.h"

namespace orven::bench {

struct BridgeCall {
  std::string name;
  Json args;
};

class ReportBridge {
 public:
  ReportBridge(const db::AppHandle& app, std::int64_t user_id);

  // One call, waited for; a refusal is thrown with its text so that a figure
  // is never taken of a failing call.
  Json call(const std::string& name, const Json& args);
  // One call, its answer's text taken as the bridge takes it to send: for an
  // answer written once as text and never read back into a document by the
  // program.
  std::vector<std::uint8_t> call_text(const std::string& name, const Json& args);
  // The calls sent at once, as a page's Promise.all sends them; answers when
  // every one has answered.
  void call_together(const std::vector<BridgeCall>& calls);

 private:
  app::ActorTickets tickets_;
  std::unique_ptr<app::Dispatcher> dispatcher_;
  std::string ticket_;
};

}  // namespace orven::bench
