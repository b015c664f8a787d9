// The commands of the cost method and the FIFO maintenance screens.

#include "db/audit_log.h"
#include "db/fifo.h"
#include "db/store/connection.h"
#include "db/store/metadata.h"
#include "db/store/planner_statistics.h"
#include "db/store/task.h"
#include "db/user.h"
#include "platform/memory.h"

namespace orven::db {
namespace {

// Each command reads its arguments first, then does its work inside run_task, which hands it the
// connection, and answers Json or the first error. The two commands that rewrite cost layers run
// as posting tasks and open a transaction, so an early error return leaves before the commit.
// Every command except the one that reads the method requires an admin, two of them through
// set_cost_method and list_fifo_layers.
constexpr std::string_view kUnknownMethod = "Metode HPP tidak dikenal";

template <class Row>
Json to_json_list(const std::vector<Row>& rows) {
  // Starting from an array makes an empty result come out as [] rather than null.
  Json list = Json::array();
  for (const auto& r : rows) list.push_back(to_json(r));
  return list;
}

Result<Json> db_get_metode_hpp(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) -> Result<Json> { return Json(is_fifo_active(db) ? kMetodeFifo : kMetodeSnapshot); });
}

Result<Json> db_set_metode_hpp(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string metode = args.text("metode");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(set_cost_method(db, actor_id, metode));
    return Json();
  });
}

Result<Json> db_fifo_periksa(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  // Declared outside the task, so it is destroyed after run_task returns, when the rows gathered
  // by the check are already freed.
  platform::HandBackFreeMemoryAtEnd hand_back;
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(require_admin(db, actor_id));
    return to_json_list(check_fifo_consistency(db));
  });
}

Result<Json> db_fifo_selaraskan(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  platform::HandBackFreeMemoryAtEnd hand_back;
  // Rewrites the cost layers, and with them the cost of sold goods: the
  // posting connection, whose turn also keeps the sales waiting in order
  // while it runs rather than in SQLite's busy handler.
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(require_admin(db, actor_id));
    // It counts, then writes: the write lock comes first, so no other writer slips in between.
    Transaction txn(db, Transaction::Mode::Immediate);
    // Counted before the layers are reconciled, because the answer is how many products were found
    // off, not how many were visited: 3 off among 500 answers 3.
    auto n = static_cast<std::int64_t>(check_fifo_consistency(db).size());
    ORVEN_TRY(auto visited, reconcile_all_products(db));
    (void)visited;
    // Written before the commit, so the audit row and the layer changes stand or fall together.
    write_audit_log(db, actor_id, "fifo.selaraskan", "stok_batch_fifo", 0, Json{{"produk", n}});
    txn.commit();
    return Json(n);
  });
}

Result<Json> db_fifo_layers(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id_produk = args.i64("idProduk");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    ORVEN_TRY(auto rows, list_fifo_layers(db, actor_id, id_produk));
    return to_json_list(rows);
  });
}

Result<Json> db_fifo_bangun_ulang(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  platform::HandBackFreeMemoryAtEnd hand_back;
  // As db_fifo_selaraskan: the cost layers, on the posting connection.
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(require_admin(db, actor_id));
    Transaction txn(db, Transaction::Mode::Deferred);
    // On an error this returns with txn uncommitted, the rollback that rebuild_fifo leaves to its
    // caller.
    ORVEN_TRY(FifoRebuildCounts counts, rebuild_fifo(db));
    write_audit_log(db, actor_id, "fifo.bangun_ulang", "stok_batch_fifo", 0, Json{{"batch", counts.batch}});
    txn.commit();
    // Comes after the commit, so the statistics are no part of the rebuild's transaction.
    refresh_planner_statistics(db);
    return to_json(counts);
  });
}

// The entries wrapped in reading() are the ones whose bodies only read; the bare ones write.
constexpr CommandRow kFifoCommands[] = {
    reading({"db_get_metode_hpp", db_get_metode_hpp}), {"db_set_metode_hpp", db_set_metode_hpp},
    reading({"db_fifo_periksa", db_fifo_periksa}),     {"db_fifo_selaraskan", db_fifo_selaraskan},
    reading({"db_fifo_layers", db_fifo_layers}),       {"db_fifo_bangun_ulang", db_fifo_bangun_ulang},
};

}  // namespace

Status set_cost_method(Db& db, std::int64_t actor_id, std::string_view metode) {
  ORVEN_CHECK(require_admin(db, actor_id));
  // The match is exact, so "FIFO" in capitals is refused before anything is written.
  if (metode != kMetodeFifo && metode != kMetodeSnapshot) return fail(std::string(kUnknownMethod));
  write_metadata(db, kMetodeHppKey, metode);
  write_audit_log(db, actor_id, "fifo.metode", "sync_metadata", 0, Json{{"metode", std::string(metode)}});
  return ok();
}

Result<std::vector<FifoLayerRow>> list_fifo_layers(Db& db, std::int64_t actor_id, std::int64_t id_produk) {
  ORVEN_CHECK(require_admin(db, actor_id));
  return read_open_layers(db, id_produk);
}

// The span points into a constant array with static storage, so it stays valid for the whole run.
std::span<const CommandRow> fifo_commands() { return kFifoCommands; }

}  // namespace orven::db
