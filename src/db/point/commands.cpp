// The point commands: decode, open the connection, call the service, answer.
// A command that moves points or reward stock takes the posting connection,
// so that what it answers survives a power cut.

#include "db/point/point_internal.h"
#include "db/store/connection.h"
#include "db/store/task.h"

namespace orven::db {
namespace {

// The nine keys named here match the count given to record, so a setting added to PointSettingRow
// needs both a read here and a higher count. The row's id is not read and keeps its default of 1;
// save_point_setting writes row 1 whatever it holds. No range is checked at this stage: the rupiah
// limits are the service's.
PointSettingRow read_setting_input(const Args& args) {
  auto r = args["data"].record("PointSettingInput", 9, Repeated::Refuse);
  PointSettingRow s;
  s.is_active = r["is_active"].i64();
  s.nominal_per_point = r["nominal_per_point"].i64();
  s.allow_diskon = r["allow_diskon"].i64();
  s.nilai_per_point = r["nilai_per_point"].i64();
  s.min_redeem_diskon = r["min_redeem_diskon"].i64();
  s.allow_hadiah = r["allow_hadiah"].i64();
  s.min_redeem_hadiah = r["min_redeem_hadiah"].i64();
  s.expired_hari = r["expired_hari"].i64();
  s.point_saat_diskon = r["point_saat_diskon"].i64();
  return s;
}

// An absent id stays empty and makes save_point_hadiah insert a reward; a given id makes it update
// that one, and fail if no row has it. The name goes on as sent, and so does a stok of -1, which
// stands for no limit.
PointHadiahInput read_hadiah_input(const Args& args) {
  auto r = args["data"].record("PointHadiahInput", 7);
  PointHadiahInput in;
  in.id = r["id"].opt_i64();
  in.nama_hadiah = r["nama_hadiah"].text();
  in.deskripsi = r["deskripsi"].opt_text();
  in.foto = r["foto"].opt_text();
  in.harga_point = r["harga_point"].i64();
  in.stok = r["stok"].i64();
  in.is_active = r["is_active"].i64();
  return in;
}

// A missing settings row is an error here, not a row of defaults: the failure of
// load_point_setting is passed on as it is.
Result<Json> db_get_point_setting(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask, [&](Db& db) { return load_point_setting(db); });
}

Result<Json> db_save_point_setting(const Args& args, const CommandContext& ctx) {
  // Decoded outside the lambda, so the arguments are read before the task has a connection. The
  // lambda borrows this local by reference, which holds because its answer is needed before the
  // command returns.
  PointSettingRow input = read_setting_input(args);
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    // A refused value leaves the lambda here with the service's text, so the empty answer below
    // means the settings were written.
    ORVEN_CHECK(save_point_setting(db, input));
    return Json();
  });
}

Result<Json> db_get_point_info_member(const Args& args, const CommandContext& ctx) {
  std::int64_t id_member = args.i64("idMember");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return get_point_info_member(db, id_member); });
}

Result<Json> db_preview_point_diskon(const Args& args, const CommandContext& ctx) {
  std::int64_t id_member = args.i64("idMember");
  std::int64_t jumlah_point = args.i64("jumlahPoint");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return preview_point_diskon(db, id_member, jumlah_point); });
}

// The answer is the ledger's replay for today, not the cached total_point, so it leaves out
// expired credits that the clean-up has not yet written off.
Result<Json> db_get_saldo_point_aktif(const Args& args, const CommandContext& ctx) {
  std::int64_t id_member = args.i64("idMember");
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) -> Result<Json> { return Json(active_point_balance(db, id_member)); });
}

Result<Json> db_get_point_stat_member(const Args& args, const CommandContext& ctx) {
  std::int64_t id_member = args.i64("idMember");
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) -> Result<Json> { return to_json(get_point_stat_member(db, id_member)); });
}

Result<Json> db_get_point_riwayat(const Args& args, const CommandContext& ctx) {
  std::int64_t id_member = args.i64("idMember");
  // Passed on unchecked; how a page number out of range is treated is decided in
  // get_point_riwayat.
  std::int64_t page = args.i64("page");
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) -> Result<Json> { return to_json(get_point_riwayat(db, id_member, page)); });
}

// The answer counts write-off rows, not expired credits: with two expired credits whose unspent
// rests are 30 and 0, one row is written and the answer is 1. A second run finds the first credit
// written off and answers 0.
Result<Json> db_clean_expired_point(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) -> Result<Json> { return Json(clean_expired_points(db)); });
}

Result<Json> db_get_point_hadiah_list(const Args& args, const CommandContext& ctx) {
  // Without a member the list is judged against a balance of 0, so a reward of 50 points shows 50
  // missing. With a balance of 30 it shows 20 missing.
  std::optional<std::int64_t> id_member = args.opt_i64("idMember");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    // Started as an array so that a catalogue without active rewards answers an empty list, not an
    // empty value. Appending keeps the service's order, cheapest first.
    Json list = Json::array();
    for (const PointHadiahRow& row : get_point_hadiah_list(db, id_member)) list.push_back(to_json(row));
    return list;
  });
}

Result<Json> db_save_point_hadiah(const Args& args, const CommandContext& ctx) {
  PointHadiahInput input = read_hadiah_input(args);
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) { return save_point_hadiah(db, input); });
}

Result<Json> db_delete_point_hadiah(const Args& args, const CommandContext& ctx) {
  std::int64_t id = args.i64("id");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    // An id that no reward has deletes nothing and still answers success, so a repeated delete is
    // harmless to the caller.
    delete_point_hadiah(db, id);
    return Json();
  });
}

// A shortage is an answer, not an error: too few points or no stock comes back with sukses false,
// and the caller must look at it. With 30 points against a price of 50, saldo_sesudah is 30; when
// stock has run out it is 0, whatever the member holds. A reward that is gone or inactive fails
// the command instead.
Result<Json> db_tukar_point_hadiah(const Args& args, const CommandContext& ctx) {
  std::int64_t id_member = args.i64("idMember");
  std::int64_t id_hadiah = args.i64("idHadiah");
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) { return tukar_point_hadiah(db, id_member, id_hadiah); });
}

// Whether the sale has been credited before is not looked at here; that rule rests with
// tambah_point_penjualan.
Result<Json> db_tambah_point_penjualan(const Args& args, const CommandContext& ctx) {
  std::string id_penjualan = args.text("idPenjualan");
  std::int64_t id_member = args.i64("idMember");
  std::int64_t total_dasar = args.i64("totalDasar");
  bool ada_diskon = args.boolean("adaDiskon");
  return run_task(ctx, kBareTextPostingTask,
                  [&](Db& db) { return tambah_point_penjualan(db, id_penjualan, id_member, total_dasar, ada_diskon); });
}

Result<Json> db_redeem_point_diskon(const Args& args, const CommandContext& ctx) {
  std::string id_penjualan = args.text("idPenjualan");
  std::int64_t id_member = args.i64("idMember");
  std::int64_t jumlah_point = args.i64("jumlahPoint");
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) -> Result<Json> {
    // The service answers a bare status, so a refusal must be returned here or it would be lost
    // behind the empty answer.
    ORVEN_CHECK(redeem_point_diskon(db, id_penjualan, id_member, jumlah_point));
    return Json();
  });
}

// Takes no member, since the sale's number alone selects the credits to undo. The service returns
// nothing, so a failure can leave the lambda only as an exception.
Result<Json> db_rollback_point_penjualan(const Args& args, const CommandContext& ctx) {
  std::string id_penjualan = args.text("idPenjualan");
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) -> Result<Json> {
    rollback_point_penjualan(db, id_penjualan);
    return Json();
  });
}

// What the counter's screens call is open to every signed-in user; the rest
// only the administrator's screens reach.
constexpr CommandRow kPointCommands[] = {
    reading({"db_get_point_setting", db_get_point_setting, Access::Admin}),
    {"db_save_point_setting", db_save_point_setting, Access::Admin},
    reading({"db_get_point_info_member", db_get_point_info_member, Access::SignedIn}),
    reading({"db_preview_point_diskon", db_preview_point_diskon, Access::SignedIn}),
    reading({"db_get_saldo_point_aktif", db_get_saldo_point_aktif, Access::Admin}),
    reading({"db_get_point_stat_member", db_get_point_stat_member, Access::Admin}),
    reading({"db_get_point_riwayat", db_get_point_riwayat, Access::Admin}),
    {"db_clean_expired_point", db_clean_expired_point, Access::SignedIn},
    reading({"db_get_point_hadiah_list", db_get_point_hadiah_list, Access::SignedIn}),
    {"db_save_point_hadiah", db_save_point_hadiah, Access::Admin},
    {"db_delete_point_hadiah", db_delete_point_hadiah, Access::Admin},
    recording({"db_tukar_point_hadiah", db_tukar_point_hadiah, Access::SignedIn}),
    {"db_tambah_point_penjualan", db_tambah_point_penjualan, Access::Admin},
    {"db_redeem_point_diskon", db_redeem_point_diskon, Access::Admin},
    {"db_rollback_point_penjualan", db_rollback_point_penjualan, Access::Admin},
};

}  // namespace

// The span views a constant array that lives as long as the program, so callers may keep it; its
// length follows the table.
std::span<const CommandRow> point_commands() { return kPointCommands; }

}  // namespace orven::db
