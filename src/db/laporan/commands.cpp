// The report commands: each decodes its arguments, then runs on a connection
// of its own; the export runs on the blocking pool.

#include "db/laporan.h"
#include "db/own_folders.h"
#include "db/task.h"
#include "platform/memory.h"

namespace orven::db {
namespace {

Result<Json> db_laporan_penjualan(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  LaporanFilter filter = read_laporan_filter(args["filter"]);
  std::string group_by = args.text("groupBy");
  std::int64_t page = args.i64("page");
  std::int64_t limit = args.i64("limit");
  platform::HandBackFreeMemoryAtEnd hand_back;
  return run_db_task(ctx, [&](Db& db) -> Result<Json> {
    ORVEN_TRY(LaporanPenjualan r, sales_report(db, actor_id, filter, group_by, page, limit));
    return to_json(r);
  });
}

Result<Json> db_laporan_fifo(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string date_start = args.text("dateStart");
  std::string date_end = args.text("dateEnd");
  platform::HandBackFreeMemoryAtEnd hand_back;
  return run_db_task(ctx, [&](Db& db) -> Result<Json> {
    ORVEN_TRY(LaporanFifo r, fifo_cost_report(db, actor_id, date_start, date_end));
    return to_json(r);
  });
}

Result<Json> db_export_laporan_csv(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  ExportLaporanRequest request;
  request.jenis = args.text("jenis");
  request.filter = read_laporan_filter(args["filter"]);
  request.mode = args.opt_text("mode");
  request.sertakan_kerugian_stok = args.boolean("sertakanKerugianStok");
  request.path = args.file_path("path");
  request.own_folders = get_own_folders(ctx.app);
  platform::HandBackFreeMemoryAtEnd hand_back;
  return run_db_task(ctx, [&](Db& db) -> Result<Json> {
    ORVEN_TRY(ExportLaporanResult r, export_laporan(db, actor_id, request));
    return Json{{"path", r.path}, {"rows", r.rows}};
  });
}

constexpr CommandRow kLaporanCommands[] = {
    {"db_laporan_penjualan", db_laporan_penjualan},
    {"db_laporan_fifo", db_laporan_fifo},
    {"db_export_laporan_csv", db_export_laporan_csv, Access::SignedIn, Pool::Blocking},
};

}  // namespace

std::span<const CommandRow> laporan_commands() { return kLaporanCommands; }

}  // namespace orven::db
