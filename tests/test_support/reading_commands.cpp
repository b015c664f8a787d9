/*
 * Builds a cross product of JSON argument objects for one shop. A base object carries the shop's
 * actor, period, product and sale under several key spellings, and nested loops copy it once for
 * each combination of variant, grouping and mode. Nothing is kept between calls, so each caller
 * gets its own list.
 */
#include "test_support/reading_commands.h"

namespace orven::test {

std::vector<Json> reading_argument_sets(const ReadingShop& shop) {
  Json whole = {{"date_start", shop.date_start}, {"date_end", shop.date_end}};
  // The period must be filled in before the call: bulan and tahun are cut from date_start, so
  // 2025-02-03 gives "2025-02" and the number 2025, while an empty date makes std::stoi throw.
  Json base = {{"actorId", shop.actor_id},
               {"userId", shop.actor_id},
               {"filter", whole},
               {"userName", shop.user_name},
               {"dateStart", shop.date_start},
               {"dateEnd", shop.date_end},
               {"startDate", shop.date_start},
               {"endDate", shop.date_end},
               {"bulan", shop.date_start.substr(0, 7)},
               {"tahun", std::stoi(shop.date_start.substr(0, 4))},
               {"idProduk", shop.product},
               {"id_produk", shop.product},
               {"id", shop.product},
               {"idPenjualan", shop.sale},
               {"id_penjualan", shop.sale},
               {"search", ""},
               {"kategori", nullptr},
               {"status", nullptr},
               {"arah", nullptr},
               {"sumber", nullptr},
               {"jenis", "penjualan"},
               {"page", 1},
               {"limit", 20},
               {"sortBy", "qty"},
               {"sortDir", "desc"},
               {"bandingkan", true},
               {"sertakanKerugianStok", true},
               {"groupBy", "hari"},
               {"mode", "baris"},
               {"path", shop.export_path.string()},
               {"key", "cfg.last_backup_at"},
               {"sortField", "nama"},
               {"filterStatus", ""},
               {"perTanggal", shop.date_end},
               {"kode", "1100"},
               {"idSatuan", 1},
               {"idMember", 1},
               {"idPembelian", 1},
               {"idRetur", 1},
               {"idRef", shop.sale},
               {"promoId", 1},
               {"idSetting", 1},
               {"jumlahPoint", 1},
               {"barcode", "1"}};
  // Where two readers read one key apart: the product list sorts by its own
  // field and takes a category number, the bills take their kind.
  Json products = {{"sortField", "nama_produk"}, {"kategori", 0}, {"jenis", "piutang"}};
  std::vector<Json> sets;
  // The empty object leaves the base as it is. Two variants, five groupings and four modes give 40
  // sets.
  for (const Json& variant : {Json::object(), products}) {
    for (const char* group : {"hari", "bulan", "produk", "kategori", "kasir"}) {
      for (const char* mode : {"baris", "produk", "kategori", "hari"}) {
        // A new copy each time, since update overwrites keys and the next set must start from the
        // plain base.
        Json args = base;
        args.update(variant);
        args["groupBy"] = group;
        args["mode"] = mode;
        sets.push_back(args);
      }
    }
  }
  return sets;
}

}  // namespace orven::test
