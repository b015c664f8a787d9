// The return commands: decode, open the connection, run, answer.

#include "db/retur.h"
#include "db/store/connection.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

// Binds five named commands to the return functions of this module. Each handler first decodes its
// arguments into plain values, then hands run_task a lambda that calls the matching function on
// the connection it is given. Creating and cancelling run under kBareTextPostingTask, the three
// reads under kBareTextTask. The table at the end ties each name to its handler, and
// retur_commands hands it out.
ReturItemInput read_item(const Field& field) {
  auto r = field.record("ReturItemInput", 3, Repeated::Refuse);
  ReturItemInput item;
  item.id_produk = r["id_produk"].i64();
  item.id_satuan = r["id_satuan"].i64();
  item.jumlah = r["jumlah"].i64();
  return item;
}

// Applies no business rule: zero quantities and repeated products pass through in the order sent,
// and create_return drops or refuses them.
ReturInput read_input(const Field& data) {
  auto r = data.record("ReturInput", 4, Repeated::Refuse);
  ReturInput in;
  in.id_penjualan = r["id_penjualan"].text();
  in.actor_id = r["actor_id"].i64();
  in.alasan = r["alasan"].text();
  for (const Field& f : r["items"].list()) in.items.push_back(read_item(f));
  return in;
}

Result<Json> db_create_retur(const Args& args, const CommandContext& ctx) {
  ReturInput input = read_input(args["data"]);
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) { return create_return(db, input); });
}

Result<Json> db_batal_retur(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id_retur = args.i64("idRetur");
  std::string alasan = args.text("alasan");
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) { return cancel_return(db, actor_id, id_retur, alasan); });
}

Result<Json> db_get_kandidat_retur(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string id_penjualan = args.text("idPenjualan");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return list_return_candidates(db, actor_id, id_penjualan); });
}

Result<Json> db_get_retur_paginated(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  ReturListRequest request;
  request.date_start = args.text("dateStart");
  request.date_end = args.text("dateEnd");
  // An absent search or status stays empty instead of failing the decode, and list_returns then
  // applies no such filter.
  request.search = args.opt_text("search");
  request.status = args.opt_text("status");
  request.page = args.i64("page");
  request.limit = args.i64("limit");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return list_returns(db, actor_id, request); });
}

Result<Json> db_get_retur_detail(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id_retur = args.i64("idRetur");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return get_return_detail(db, actor_id, id_retur); });
}

// The path "/data/actor_id" has to match the argument name used in db_create_retur and the key
// read in read_input; renaming one means changing the others.
constexpr CommandRow kReturCommands[] = {
    // The return record names its acting user inside; the bridge proves it against the ticket.
    recording({"db_create_retur", db_create_retur, Access::SignedIn, Pool::Worker, "/data/actor_id"}),
    recording({"db_batal_retur", db_batal_retur}),
    reading({"db_get_kandidat_retur", db_get_kandidat_retur}),
    reading({"db_get_retur_paginated", db_get_retur_paginated}),
    reading({"db_get_retur_detail", db_get_retur_detail}),
};

}  // namespace

// The span points at a static array, so it stays valid for the whole run of the program.
std::span<const CommandRow> retur_commands() { return kReturCommands; }

}  // namespace orven::db
