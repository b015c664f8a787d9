// The report commands: each decodes its arguments, then runs on a connection
// of its own; the export runs on the blocking pool.

#include "db/laporan.h"
#include "db/store/own_files.h"
#include "db/store/task.h"
#include "platform/memory.h"

namespace orven::db {
namespace {

// Connects command names to the report and expense functions. A handler copies its arguments into
// locals, then passes run_task a lambda that calls the database function and whose result becomes
// the JSON answer. The lambdas capture those locals by reference, so the task has to finish before
// the handler returns. Role and value checks for expenses are left to the database functions, and
// the table at the end decides which handlers are offered and whether each is marked as reading or
// recording.
Result<Json> db_laporan_penjualan(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  LaporanFilter filter = read_laporan_filter(args["filter"]);
  std::string group_by = args.text("groupBy");
  std::int64_t page = args.i64("page");
  std::int64_t limit = args.i64("limit");
  // Optional: the screen asks for its chart's recap in the same call.
  std::optional<std::string> chart_by = args.opt_text("chartBy");
  return hand_back_after_large_answer(
      run_task(ctx, {}, [&](Db& db) { return sales_report(db, actor_id, filter, group_by, page, limit, chart_by); }));
}

Result<Json> db_laporan_penjualan_detail(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  LaporanFilter filter = read_laporan_filter(args["filter"]);
  std::string mode = args.text("mode");
  std::string sort_by = args.text("sortBy");
  std::string sort_dir = args.text("sortDir");
  std::int64_t page = args.i64("page");
  std::int64_t limit = args.i64("limit");
  // Mode and sort are passed on as plain text; nothing here restricts them to known values.
  return hand_back_after_large_answer(run_task(ctx, {}, [&](Db& db) {
    return sales_detail_report(db, actor_id, filter, mode, sort_by, sort_dir, page, limit);
  }));
}

Result<Json> db_laporan_laba_kotor(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  LaporanFilter filter = read_laporan_filter(args["filter"]);
  std::string group_by = args.text("groupBy");
  bool bandingkan = args.boolean("bandingkan");
  return hand_back_after_large_answer(
      run_task(ctx, {}, [&](Db& db) { return gross_profit_report(db, actor_id, filter, group_by, bandingkan); }));
}

Result<Json> db_laporan_laba_rugi(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  LaporanFilter filter = read_laporan_filter(args["filter"]);
  bool sertakan = args.boolean("sertakanKerugianStok");
  bool bandingkan = args.boolean("bandingkan");
  // Unlike the sales and gross profit handlers, this one returns its answer without the
  // large-answer wrapper.
  return run_task(ctx, {}, [&](Db& db) { return profit_loss_report(db, actor_id, filter, sertakan, bandingkan); });
}

// Shared by create and update, so both take the same four fields. It only decodes; limits and
// trimming are applied later by validate_expense_input.
BiayaInput read_biaya_input(const Field& data) {
  // The 4 matches the number of fields read below; keep the two in step when a field is added.
  auto r = data.record("BiayaInput", 4);
  BiayaInput in;
  in.tanggal = r["tanggal"].text();
  in.kategori = r["kategori"].text();
  in.keterangan = r["keterangan"].text();
  in.jumlah = r["jumlah"].i64();
  return in;
}

Result<Json> db_get_biaya_paginated(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  // Filled by position: start date, end date, category, status. Neighbouring values have the same
  // type, so swapping two would still compile.
  BiayaFilter filter{args.text("dateStart"), args.text("dateEnd"), args.opt_text("kategori"), args.opt_text("status")};
  std::int64_t page = args.i64("page");
  std::int64_t limit = args.i64("limit");
  return run_task(ctx, {}, [&](Db& db) { return list_expenses(db, actor_id, filter, page, limit); });
}

Result<Json> db_get_kategori_biaya(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  return run_task(ctx, {}, [&](Db& db) { return list_expense_categories(db, actor_id); });
}

// Expenses are money postings: their connection writes through to the disk.
Result<Json> db_create_biaya(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  BiayaInput input = read_biaya_input(args["data"]);
  return run_task(ctx, kPostingTask, [&](Db& db) { return create_expense(db, actor_id, input); });
}

Result<Json> db_update_biaya(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  // The whole record is required, because the update rewrites all four values; an edit of one
  // field must send the other three unchanged.
  BiayaInput input = read_biaya_input(args["data"]);
  return run_task(ctx, kPostingTask, [&](Db& db) { return update_expense(db, actor_id, id, input); });
}

Result<Json> db_void_biaya(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id = args.i64("id");
  // The reason is a required argument; its content is checked in void_expense before any lock is
  // taken.
  std::string alasan = args.text("alasan");
  return run_task(ctx, kPostingTask, [&](Db& db) { return void_expense(db, actor_id, id, alasan); });
}

Result<Json> db_laporan_fifo(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string date_start = args.text("dateStart");
  std::string date_end = args.text("dateEnd");
  return hand_back_after_large_answer(
      run_task_beside(ctx, kFifoSideConnections, [&](Db& db, std::span<Db> side) -> Result<Json> {
        // With no side connections the report runs on the main one alone. Otherwise exactly five
        // are indexed, so a non-empty span must hold at least five; changing kFifoSideConnections
        // means changing this list too.
        ORVEN_TRY(LaporanFifo r, side.empty() ? fifo_cost_report(db, actor_id, date_start, date_end)
                                              : fifo_cost_report(db, {side[0], side[1], side[2], side[3], side[4]},
                                                                 actor_id, date_start, date_end));
        return to_json(r);
      }));
}

Result<Json> db_export_laporan_csv(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  ExportLaporanRequest request;
  request.jenis = args.text("jenis");
  request.filter = read_laporan_filter(args["filter"]);
  // Optional, unlike the other arguments, so a request without a mode still decodes.
  request.mode = args.opt_text("mode");
  request.sertakan_kerugian_stok = args.boolean("sertakanKerugianStok");
  request.path = args.file_path("path");
  // Taken from the application context rather than from the arguments, so the caller cannot choose
  // these folders.
  request.own_folders = get_own_folders(ctx.app);
  // Declared before the task runs, so its destructor fires after the task has ended and released
  // its own data, on failure as well as on success.
  platform::HandBackFreeMemoryAtEnd hand_back;
  return run_task(ctx, {}, [&](Db& db) -> Result<Json> {
    ORVEN_TRY(ExportLaporanResult r, export_laporan(db, actor_id, request));
    // The answer carries just the path and the row count; the exported rows themselves are not
    // sent back.
    return Json{{"path", r.path}, {"rows", r.rows}};
  });
}

// A new handler needs a row here to be handed out. The three expense writers are the recording
// ones. The export row spells out its access level because the pool is given by position after it.
constexpr CommandRow kLaporanCommands[] = {
    reading({"db_laporan_penjualan", db_laporan_penjualan}),
    reading({"db_laporan_penjualan_detail", db_laporan_penjualan_detail}),
    reading({"db_laporan_laba_kotor", db_laporan_laba_kotor}),
    reading({"db_laporan_laba_rugi", db_laporan_laba_rugi}),
    reading({"db_laporan_fifo", db_laporan_fifo}),
    reading({"db_get_biaya_paginated", db_get_biaya_paginated}),
    reading({"db_get_kategori_biaya", db_get_kategori_biaya}),
    recording({"db_create_biaya", db_create_biaya}),
    recording({"db_update_biaya", db_update_biaya}),
    recording({"db_void_biaya", db_void_biaya}),
    reading({"db_export_laporan_csv", db_export_laporan_csv, Access::SignedIn, Pool::Blocking}),
};

}  // namespace

// The span points at a constant array with static storage, so it stays valid for the life of the
// program.
std::span<const CommandRow> laporan_commands() { return kLaporanCommands; }

}  // namespace orven::db
