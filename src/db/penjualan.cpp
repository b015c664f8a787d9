// The sale lines' and return lines' part of the writers' rules, on the bounds
// their writers check and the records they name.

#include "db/penjualan.h"

#include <fmt/format.h>

#include <string>

namespace orven::db {
namespace {

// A return line's own return, read as "r" beside the line "c".
constexpr std::string_view kReturnOfLine = "SELECT 1 FROM {s}.retur_penjualan r WHERE r.id_retur = c.id_retur";

}  // namespace

// Each rule keeps the text it views for the life of the process.
const StoredRowRule& sale_line_subtotal_of_price() {
  static const std::string holds = fmt::format("subtotal = {}", saturated_product_sql("harga_jual", "jumlah"));
  static const StoredRowRule rule{"penjualan_detail", "subtotal", {"harga_jual", "jumlah", "subtotal"}, holds, true};
  return rule;
}

const StoredRowRule& sale_line_cost_within_money() {
  static const std::string holds = fmt::format(
      "{} BETWEEN -{} AND {}", saturated_product_sql("COALESCE(harga_beli_copy, 0)", "jumlah"), kMaxRupiah, kMaxRupiah);
  static const StoredRowRule rule{"penjualan_detail", "harga_beli_copy", {"harga_beli_copy", "jumlah"}, holds};
  return rule;
}

const StoredRowRule& sale_total_of_lines() {
  static const std::string holds = fmt::format("total_harga = {}", kSaleTotalAskedSql);
  static const StoredRowRule rule{
      "penjualan",
      "total_harga",
      {"id_penjualan", "total_harga", "potongan_point"},
      holds,
      false,
      {{"lines",
        fmt::format("SELECT {} FROM {{s}}.penjualan_detail d WHERE d.id_penjualan = c.id_penjualan",
                    saturated_sum_sql("d.subtotal")),
        {{"penjualan_detail", "id_penjualan"}, {"penjualan_detail", "subtotal"}}}},
      // A file from before points were redeemed holds no discount of them.
      {{"potongan_point", "0"}}};
  return rule;
}

const StoredRowRule& sale_paid_as_its_kind() {
  static const StoredRowRule rule{
      "penjualan",
      "bayar",
      {"total_harga", "bayar", "kredit"},
      "CASE WHEN kredit = 1 THEN COALESCE(bayar, 0) < total_harga ELSE COALESCE(bayar, 0) >= total_harga END"};
  return rule;
}

void add_penjualan_stored_rules(StoredRules& rules) {
  for (const StoredBound& bound :
       {kSaleLineJumlah, kSaleLineHarga, kSaleLineSubtotal, kSaleLineKonversi, kSaleTotalHarga, kSaleDiskon, kSaleBayar,
        kSaleDiterima, kSalePointDigunakan, kSalePotonganPoint})
    rules.bounds.push_back(bound);
  for (const StoredRowRule& row :
       {sale_line_subtotal_of_price(), sale_line_cost_within_money(), sale_total_of_lines(), sale_paid_as_its_kind()})
    rules.rows.push_back(row);
  // A sale's number is one the number writer gives, so the next is too; the
  // rules are gathered once per process and keep the text they view.
  static const std::string kSaleNumberWithin = day_number_within_sql(kSaleNumbers, "id_penjualan");
  rules.rows.push_back({"penjualan", "id_penjualan", {"id_penjualan"}, kSaleNumberWithin});
  rules.links.push_back(kSaleMember);
  // The cashier who made a sale keeps it: an account with sales is not deleted.
  rules.links.push_back({"penjualan", "id_user", StoredLinkKind::Exists, "users", "id"});
  // Who voided a sale: the account may be gone since.
  rules.links.push_back({"penjualan", "voided_by", StoredLinkKind::Outlived});
  // A line names its sale, its product and its unit: a product or unit that
  // a sale line names is not deleted.
  rules.links.push_back({"penjualan_detail", "id_penjualan", StoredLinkKind::Exists, "penjualan", "id_penjualan"});
  rules.links.push_back({"penjualan_detail", "id_produk", StoredLinkKind::Exists, "data_produk", "id_produk"});
  rules.links.push_back({"penjualan_detail", "id_satuan", StoredLinkKind::Exists, "data_satuan", "id_satuan"});
  // The online edition's devices and their own numbering of the rows.
  for (std::string_view table : {"penjualan", "penjualan_detail"}) {
    rules.links.push_back({table, "device_id", StoredLinkKind::Outside});
    rules.links.push_back({table, "local_id", StoredLinkKind::Outside});
  }
  // A sale is done or voided, as the readers tell them apart ('void'
  // exactly); on credit or not; its times as the engine writes them, its due
  // date a date.
  rules.declare("penjualan", StoredForm::Key, {"id_penjualan"});
  rules.declare("penjualan", StoredForm::Figure, {"total_item", "point_didapat"});
  rules.declare("penjualan", StoredForm::Flag, {"is_synced", "kredit"});
  rules.declare("penjualan", StoredForm::Set, {"status"}, {"selesai", "void"});
  rules.declare("penjualan", StoredForm::Time, {"synced_at", "created_at", "updated_at", "voided_at"});
  rules.declare("penjualan", StoredForm::Date, {"jatuh_tempo"});
  rules.declare("penjualan", StoredForm::Free, {"void_reason"});
  rules.declare("penjualan_detail", StoredForm::Key, {"id_penjualan_detail"});
  rules.declare("penjualan_detail", StoredForm::Figure, {"diskon", "harga_beli_copy", "hpp_estimasi", "hpp_fifo"});
  rules.declare("penjualan_detail", StoredForm::Flag, {"is_synced", "is_bonus"});
  rules.declare("penjualan_detail", StoredForm::Time, {"created_at", "updated_at", "synced_at"});
}

void add_retur_stored_rules(StoredRules& rules) {
  rules.bounds.push_back(kReturLineJumlah);
  static const std::string kReturnNumberWithin = day_number_within_sql(kReturnNumbers, "no_retur");
  rules.rows.push_back({"retur_penjualan", "no_retur", {"no_retur"}, kReturnNumberWithin});
  rules.links.push_back({"retur_penjualan", "id_penjualan", StoredLinkKind::Exists, "penjualan", "id_penjualan"});
  rules.links.push_back({"retur_penjualan", "id_user", StoredLinkKind::Outlived});
  rules.links.push_back({"retur_penjualan", "batal_by", StoredLinkKind::Outlived});
  rules.links.push_back({"retur_penjualan_detail", "id_retur", StoredLinkKind::Exists, "retur_penjualan", "id_retur"});
  rules.links.push_back({"retur_penjualan_detail", "id_satuan", StoredLinkKind::Exists, "data_satuan", "id_satuan"});
  // An active return's line takes back a product the sale sold in that unit
  // on a regular line; a cancelled one's sale may have been edited since.
  const std::vector<StoredColumn> returnable = {
      {"retur_penjualan", "id_retur"},         {"retur_penjualan", "id_penjualan"},
      {"retur_penjualan", "status"},           {"retur_penjualan_detail", "id_retur"},
      {"retur_penjualan_detail", "id_produk"}, {"retur_penjualan_detail", "id_satuan"},
      {"penjualan_detail", "id_penjualan"},    {"penjualan_detail", "id_satuan"},
      {"penjualan_detail", "is_bonus"},        {"penjualan_detail", "jumlah"}};
  rules.links.push_back(
      {"retur_penjualan_detail", "id_produk", StoredLinkKind::Exists, "penjualan_detail", "id_produk",
       fmt::format(fmt::runtime(kReturnableLinesSql), fmt::arg("line", "p"),
                   fmt::arg("sale", "(SELECT r.id_penjualan FROM {s}.retur_penjualan r WHERE r.id_retur = c.id_retur)"),
                   fmt::arg("produk", "c.id_produk"), fmt::arg("satuan", "c.id_satuan")),
       "",
       fmt::format("EXISTS ({} AND {})", kReturnOfLine,
                   fmt::format(fmt::runtime(kActiveReturnSql), fmt::arg("r", "r"))),
       returnable});
  // The pieces the active returns of a sale's product in one unit take back
  // stay within those its regular lines sold, as each return's check of its
  // lines keeps them.
  rules.withins.push_back(
      {"retur_penjualan_detail", "jumlah", "JOIN {s}.retur_penjualan r ON r.id_retur = c.id_retur",
       fmt::format(fmt::runtime(kActiveReturnSql), fmt::arg("r", "r")), "r.id_penjualan, c.id_produk, c.id_satuan",
       "c.jumlah",
       fmt::format(
           "(SELECT TOTAL(pd.jumlah) FROM {{s}}.penjualan_detail pd WHERE {})",
           fmt::format(fmt::runtime(kReturnableLinesSql), fmt::arg("line", "pd"), fmt::arg("sale", "r.id_penjualan"),
                       fmt::arg("produk", "c.id_produk"), fmt::arg("satuan", "c.id_satuan"))),
       returnable});
  // The refunds of a sale's active returns stay within the sale's total, as
  // the return's ceiling keeps them; a voided sale has none active.
  rules.withins.push_back({"retur_penjualan",
                           "total_refund",
                           "",
                           fmt::format(fmt::runtime(kActiveReturnSql), fmt::arg("r", "c")),
                           "c.id_penjualan",
                           "c.total_refund",
                           "(SELECT p.total_harga FROM {s}.penjualan p WHERE p.id_penjualan = c.id_penjualan AND "
                           "p.status IS NOT 'void')",
                           {{"retur_penjualan", "status"},
                            {"retur_penjualan", "id_penjualan"},
                            {"penjualan", "id_penjualan"},
                            {"penjualan", "total_harga"},
                            {"penjualan", "status"}}});
  rules.declare("retur_penjualan", StoredForm::Key, {"id_retur"});
  rules.declare("retur_penjualan", StoredForm::Free, {"no_retur", "alasan", "batal_reason"});
  rules.declare("retur_penjualan", StoredForm::Figure, {"total_refund", "total_hpp", "total_hpp_fifo"});
  rules.declare("retur_penjualan", StoredForm::Set, {"status"}, {"selesai", "batal"});
  rules.declare("retur_penjualan", StoredForm::Time, {"batal_at", "created_at", "updated_at"});
  rules.declare("retur_penjualan_detail", StoredForm::Key, {"id"});
  rules.declare("retur_penjualan_detail", StoredForm::Figure,
                {"harga_jual", "subtotal", "konversi_copy", "harga_beli_copy", "hpp_fifo"});
}

}  // namespace orven::db
