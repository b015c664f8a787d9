// The sale commands and the voids: decode, open the posting connection, run
// the posting, answer.

#include "db/store/connection.h"
#include "db/store/task.h"
#include "db/transaksi.h"

namespace orven::db {
namespace {

CheckoutItem read_item(const Field& field) {
  auto r = field.record("CheckoutItem", 6, Repeated::Refuse);
  CheckoutItem item;
  item.id_produk = r["id_produk"].i64();
  item.id_satuan = r["id_satuan"].i64();
  item.harga_jual = r["harga_jual"].i64();
  item.jumlah = r["jumlah"].i64();
  item.subtotal = r["subtotal"].i64();
  // A line without the flag is an ordinary one: it counts in total_item and earns points.
  item.is_bonus = r["is_bonus"].opt_boolean().value_or(false);
  return item;
}

// Absent optional fields fall back to a plain cash sale: kredit false and both point figures 0.
// The member and the due date stay empty instead of getting a default, because check_payment must
// tell a missing one from a given one.
CheckoutInput read_checkout_input(const Field& data) {
  auto r = data.record("CheckoutInput", 11, Repeated::Refuse);
  CheckoutInput in;
  in.actor_id = r["actor_id"].i64();
  in.id_member = r["id_member"].opt_i64();
  // The amounts stay unrounded here; convert_sale_amounts rounds them and applies the bounds.
  in.total_harga = r["total_harga"].real();
  in.diskon = r["diskon"].real();
  in.bayar = r["bayar"].real();
  in.diterima = r["diterima"].real();
  in.kredit = r["kredit"].opt_boolean().value_or(false);
  in.jatuh_tempo = r["jatuh_tempo"].opt_text();
  in.point_digunakan = r["point_digunakan"].opt_i64().value_or(0);
  in.potongan_point = r["potongan_point"].opt_i64().value_or(0);
  in.items = read_checkout_items(r["items"]);
  return in;
}

// Decoding comes before run_task, so the task starts with a complete input. The lambda borrows
// that local by reference, which holds only while run_task finishes the task before it returns.
Result<Json> db_checkout(const Args& args, const CommandContext& ctx) {
  CheckoutInput input = read_checkout_input(args["data"]);
  // A confirmed sale must survive a power cut.
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) { return checkout(db, input); });
}

Result<Json> db_void_pembelian(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::int64_t id_pembelian = args.i64("idPembelian");
  std::string alasan = args.text("alasan");
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) { return void_purchase(db, actor_id, id_pembelian, alasan); });
}

// There is no kredit, due date or point field to read: the edit takes cash sales only and works
// with the point redemption already stored on the sale.
UpdatePenjualanInput read_update_input(const Field& data) {
  auto r = data.record("UpdatePenjualanInput", 8);
  UpdatePenjualanInput in;
  in.id_penjualan = r["id_penjualan"].text();
  in.actor_id = r["actor_id"].i64();
  in.id_member = r["id_member"].opt_i64();
  in.total_harga = r["total_harga"].real();
  in.diskon = r["diskon"].real();
  in.bayar = r["bayar"].real();
  in.diterima = r["diterima"].real();
  in.items = read_checkout_items(r["items"]);
  return in;
}

Result<Json> db_void_penjualan(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  std::string id_penjualan = args.text("idPenjualan");
  std::string alasan = args.text("alasan");
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) -> Result<Json> {
    // void_sale gives back only a status, so success is answered with an explicit JSON null.
    ORVEN_CHECK(void_sale(db, actor_id, id_penjualan, alasan));
    return Json(nullptr);
  });
}

Result<Json> db_update_penjualan(const Args& args, const CommandContext& ctx) {
  UpdatePenjualanInput input = read_update_input(args["data"]);
  return run_task(ctx, kBareTextPostingTask, [&](Db& db) { return update_sale(db, input); });
}

// The path in the checkout and edit rows must match where the decoders read the acting user, which
// is actor_id inside the data argument. Moving that field means changing both places. The two
// voids take the actor from a top-level argument instead and carry no path.
constexpr CommandRow kTransaksiCommands[] = {
    recording({"db_void_pembelian", db_void_pembelian, Access::Admin}),
    // The sale records name their acting user inside; the bridge proves it against the ticket.
    recording({"db_checkout", db_checkout, Access::SignedIn, Pool::Worker, "/data/actor_id"}),
    recording({"db_void_penjualan", db_void_penjualan}),
    recording({"db_update_penjualan", db_update_penjualan, Access::SignedIn, Pool::Worker, "/data/actor_id"}),
};

}  // namespace

// Checkout and edit both decode their lines here, so a line follows the same rules in either
// command. The order of the list is kept.
std::vector<CheckoutItem> read_checkout_items(const Field& items) {
  std::vector<CheckoutItem> out;
  for (const Field& f : items.list()) out.push_back(read_item(f));
  return out;
}

// point_didapat is 0 for a sale without a member and for one that earned nothing. The warnings are
// those the sale-line writer returned.
Json to_json(const CheckoutResult& r) {
  return Json{{"id_penjualan", r.id_penjualan}, {"point_didapat", r.point_didapat}, {"warnings", r.warnings}};
}

// The span refers to a constant table with static storage, so callers may keep it for the life of
// the program.
std::span<const CommandRow> transaksi_commands() { return kTransaksiCommands; }

}  // namespace orven::db
