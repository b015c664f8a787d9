// The accounting commands: each decodes its arguments, then runs its
// statement on a connection of its own; the statements hand the memory of
// their large reads back when they end.

#include "db/akuntansi.h"
#include "db/store/task.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr std::int64_t kLedgerPageRows = 100;

Result<Json> db_akuntansi_akun(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  // The return type is spelled out because the body returns both a Failure, through ORVEN_CHECK,
  // and a Json, which deduction would not reconcile.
  return run_task(ctx, {}, [&](Db& db) -> Result<Json> {
    // The chart is constant, so the connection serves only to check the actor here; the other
    // commands pass actor_id into their statement instead.
    ORVEN_CHECK(require_admin(db, actor_id));
    Json out = Json::array();
    for (const Akun& a : DAFTAR_AKUN) out.push_back(to_json(a));
    return out;
  });
}

Result<Json> db_akuntansi_jurnal(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string start = args.text("dateStart");
  std::string end = args.text("dateEnd");
  // A missing search becomes empty text, so get_journal_page receives the same value for both.
  std::string search = args.opt_text("search").value_or("");
  std::int64_t page = args.i64("page");
  std::int64_t limit = args.i64("limit");
  // The lambda borrows the locals above by reference, which holds because run_task hands back its
  // result before this function ends.
  return hand_back_after_large_answer(
      run_task(ctx, {}, [&](Db& db) { return get_journal_page(db, actor_id, start, end, search, page, limit); }));
}

// Without "page" and "limit" the whole ledger; with either, that page of its
// rows (page 1, 100 rows where one is missing) and their count.
Result<Json> db_akuntansi_buku_besar(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string kode = args.text("kode");
  std::string start = args.text("dateStart");
  std::string end = args.text("dateEnd");
  std::optional<std::int64_t> page = args.opt_i64("page");
  std::optional<std::int64_t> limit = args.opt_i64("limit");
  std::optional<ReportPaging> paging;
  // With limit 25 alone this asks for page 1 of 25 rows, with page 3 alone for page 3 of 100. With
  // neither, paging stays empty, which get_account_ledger takes as the whole ledger.
  if (page || limit) paging = report_paging(page.value_or(1), limit.value_or(kLedgerPageRows));
  return hand_back_after_large_answer(
      run_task(ctx, {}, [&](Db& db) { return get_account_ledger(db, actor_id, kode, start, end, paging); }));
}

// Takes one date, not a period: the balances sum all history up to that day.
Result<Json> db_akuntansi_neraca_saldo(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string date = args.text("perTanggal");
  return hand_back_after_large_answer(run_task(ctx, {}, [&](Db& db) { return get_trial_balance(db, actor_id, date); }));
}

// Needs both ends of a period, since income and expenses are summed from the start date on, not
// from the beginning of history.
Result<Json> db_akuntansi_laba_rugi(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string start = args.text("dateStart");
  std::string end = args.text("dateEnd");
  return hand_back_after_large_answer(
      run_task(ctx, {}, [&](Db& db) { return get_account_profit_loss(db, actor_id, start, end); }));
}

Result<Json> db_akuntansi_neraca(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string date = args.text("perTanggal");
  return hand_back_after_large_answer(run_task(ctx, {}, [&](Db& db) { return get_balance_sheet(db, actor_id, date); }));
}

constexpr CommandRow kAkuntansiCommands[] = {
    reading({"db_akuntansi_akun", db_akuntansi_akun}),
    reading({"db_akuntansi_jurnal", db_akuntansi_jurnal}),
    reading({"db_akuntansi_buku_besar", db_akuntansi_buku_besar}),
    reading({"db_akuntansi_neraca_saldo", db_akuntansi_neraca_saldo}),
    reading({"db_akuntansi_laba_rugi", db_akuntansi_laba_rugi}),
    reading({"db_akuntansi_neraca", db_akuntansi_neraca}),
};

}  // namespace

// The span points at a constant array that lives as long as the program, so a caller may keep it.
std::span<const CommandRow> akuntansi_commands() { return kAkuntansiCommands; }

}  // namespace orven::db
