// Deleting a product that no document ever used, with everything that only
// concerned it: movements, price history, FIFO rows, units and its photo.

#include <fmt/format.h>

#include "db/audit_log.h"
#include "db/fifo.h"
#include "db/master_data.h"
#include "db/produk.h"
#include "db/produk/produk_internal.h"
#include "db/user.h"

namespace orven::db {
namespace {

constexpr std::string_view kProdukDeleteSelectProduct =
    "SELECT kode_produk, nama_produk, foto FROM data_produk WHERE id_produk = ?1";

struct UsageQuery {
  std::string_view sql;
  std::string_view label;
};
constexpr UsageQuery kUsage[] = {
    {"SELECT COUNT(*) FROM penjualan_detail WHERE id_produk = ?1", "baris penjualan"},
    {"SELECT COUNT(*) FROM pembelian_detail WHERE id_produk = ?1", "baris pembelian"},
    {"SELECT COUNT(*) FROM promo_rules WHERE id_produk = ?1", "aturan promo"},
    {"SELECT COUNT(*) FROM promo_bonuses WHERE id_produk = ?1", "bonus promo"},
};

constexpr std::string_view kDeleteHistory[] = {
    "DELETE FROM stok_masuk WHERE id_produk = ?1",
    "DELETE FROM stok_keluar WHERE id_produk = ?1",
    "DELETE FROM audit_harga_beli WHERE id_produk = ?1",
    "DELETE FROM audit_harga_jual WHERE id_produk = ?1",
};
constexpr std::string_view kDeleteProduct = "DELETE FROM data_produk WHERE id_produk = ?1";

}  // namespace

Status delete_product(Db& db, const std::filesystem::path& media_dir, std::int64_t actor_id, std::int64_t id_produk) {
  std::optional<std::string> foto;
  Status deleted = db_errors_as_failure([&]() -> Status {
    // The write lock comes first, so no sale or purchase can name the product
    // between the usage count and the deletion.
    Transaction txn(db, Transaction::Mode::Immediate);
    ORVEN_CHECK(require_admin(db, actor_id));
    std::string kode, nama;
    {
      auto q = db.query(kProdukDeleteSelectProduct);
      q.bind_all(id_produk);
      if (!q.step()) return fail(kProdukNotFound);
      kode = q.text(0);
      nama = q.text(1);
      foto = q.opt_text(2);
    }
    std::vector<UsageItem> usage;
    for (const UsageQuery& u : kUsage) usage.push_back({count_usage(db, u.sql, id_produk), u.label});
    if (std::string list = format_usage_list(usage); !list.empty()) {
      return fail(fmt::format(
          "Produk \"{}\" sudah dipakai ({}), sehingga tidak bisa dihapus. Nonaktifkan (Discontinue) agar tidak muncul "
          "di kasir.",
          nama, list));
    }
    for (std::string_view sql : kDeleteHistory) db.query(sql).bind_all(id_produk).run();
    delete_product_batches(db, id_produk);
    db.query(kDeleteProduct).bind_all(id_produk).run();
    foto = photo_no_longer_named(db, foto);
    write_audit_log(db, actor_id, "produk.delete", "data_produk", id_produk, Json{{"kode", kode}, {"nama", nama}});
    txn.commit();
    return ok();
  });
  if (!deleted) return deleted;
  // Only after the commit: a rolled-back deletion keeps its photo.
  if (foto) remove_product_photo_file(media_dir, *foto);
  return ok();
}

}  // namespace orven::db
