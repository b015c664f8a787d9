// The credit commands: decode, open the connection, run the operation, answer.

#include "db/kredit.h"
#include "db/store/connection.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

// The arguments are copied into locals before run_task, and the lambda borrows them by reference,
// so they must live until it returns.
Result<Json> db_get_tagihan(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  TagihanRequest request;
  request.jenis = args.text("jenis");
  // A missing search becomes the empty text, while a missing status stays nullopt, so list_bills
  // can tell it from a given one.
  request.search = args.opt_text("search").value_or("");
  request.status = args.opt_text("status");
  request.page = args.i64("page");
  request.limit = args.i64("limit");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return list_bills(db, actor_id, request); });
}

Result<Json> db_get_tagihan_detail(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string jenis = args.text("jenis");
  std::string id_ref = args.text("idRef");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return list_bill_payments(db, actor_id, jenis, id_ref); });
}

Result<Json> db_bayar_tagihan(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string jenis = args.text("jenis");
  std::string id_ref = args.text("idRef");
  std::int64_t jumlah = args.i64("jumlah");
  // pay_bill takes today's date when this is missing or blank; a typed "2025-2-1" is stored as
  // "2025-02-01".
  auto tanggal = args.opt_text("tanggal");
  auto catatan = args.opt_text("catatan");
  // pay_bill checks the amount against its fixed range, then against the bill's remainder inside
  // the transaction; the answer is the new payment's id.
  return run_task(ctx, kBareTextPostingTask,
                  [&](Db& db) { return pay_bill(db, actor_id, jenis, id_ref, jumlah, tanggal, catatan); });
}

Result<Json> db_batal_bayar_tagihan(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  std::string alasan = args.text("alasan");
  // cancel_bill_payment yields only a Status, so success answers with an empty Json.
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) -> Result<Json> {
    ORVEN_CHECK(cancel_bill_payment(db, actor_id, id, alasan));
    return Json();
  });
}

// Both changes check the actor again: pay_bill and cancel_bill_payment start with require_admin.
constexpr CommandRow kKreditCommands[] = {
    reading({"db_get_tagihan", db_get_tagihan, Access::Admin}),
    reading({"db_get_tagihan_detail", db_get_tagihan_detail, Access::Admin}),
    recording({"db_bayar_tagihan", db_bayar_tagihan, Access::Admin}),
    recording({"db_batal_bayar_tagihan", db_batal_bayar_tagihan, Access::Admin}),
};

}  // namespace

std::span<const CommandRow> kredit_commands() { return kKreditCommands; }

}  // namespace orven::db
