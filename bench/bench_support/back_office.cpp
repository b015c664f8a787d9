#include "bench_support/back_office.h"

#include <stdexcept>

#include "bench_support/shop_bills.h"
#include "bench_support/shop_points.h"
#include "bench_support/shop_promos.h"
#include "db/setting.h"

namespace orven::bench {
namespace {

// The shop's own row of the settings screen, as the owner fills it in.
void write_shop_settings(db::Db& db) {
  db::SettingPayload shop;
  shop.nama_perusahaan = "Toko Sumber Rejeki";
  shop.alamat = "Jl. Kaliurang Km 7 No. 12, Sleman, Yogyakarta";
  shop.telepon = "0274 881234";
  // No logo or member card picked yet: the form sends them empty.
  shop.path_logo = "";
  shop.path_kartu_member = "";
  shop.lebar_kertas = "80mm";
  shop.tipe_nota = "thermal";
  shop.format_struk = "2baris";
  auto id = db::create_setting(db, shop);
  if (!id) throw std::runtime_error(id.error());
}

}  // namespace

void write_back_office(db::Db& db, int years, std::int64_t products, std::uint64_t seed, std::int64_t admin) {
  write_shop_settings(db);
  write_shop_promos(db, years, products, seed, admin);
  write_bill_payments(db, seed, admin);
  write_point_history(db, seed);
}

}  // namespace orven::bench
