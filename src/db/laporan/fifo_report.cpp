// The FIFO cost report: the period's cost of goods under both methods side by
// side, per product and in total, and today's layers against the stock.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>

#include "db/codec/unicode_text.h"
#include "db/laporan.h"
#include "db/store/money.h"
#include "db/user.h"
#include "platform/large_pages.h"

namespace orven::db {

namespace {

// price × quantity rounded half away from zero, saturated to 64 bits.
std::int64_t rounded_value(double price, std::int64_t qty) {
  double v = std::round(price * static_cast<double>(qty));
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

}  // namespace

std::vector<SqlStatement> fifo_report_statements(std::string_view date_start, std::string_view date_end) {
  std::vector<SqlValue> bounds = whole_days(date_start, date_end);
  return {
      {"SELECT COUNT(DISTINCT k.id_penjualan_detail) FROM penjualan pj\n"
       "      CROSS JOIN stok_batch_keluar k ON k.id_penjualan = pj.id_penjualan\n"
       "      WHERE k.estimasi = 1 AND pj.status != 'void' AND pj.created_at >= ?1 AND pj.created_at <= ?2",
       bounds},
      // The month's lines are grouped first and each product's row is read
      // once per product, not once per line. Per product: its id, quantity,
      // the cost at the buying price and the FIFO cost (each in the two
      // columns of an exact sum), code and name. In no set order: the report
      // orders the rows itself, and a second sort here cost a fifth of the
      // statement.
      {fmt::format("SELECT g.*, COALESCE(p.kode_produk,'-'), COALESCE(p.nama_produk,'Produk dihapus') FROM (\n"
                   "      SELECT pd.id_produk AS id_produk, {2},\n"
                   "      {0}, {1}\n"
                   "      FROM penjualan pj\n"
                   "      CROSS JOIN penjualan_detail pd ON pj.id_penjualan = pd.id_penjualan\n"
                   "      WHERE pj.status != 'void' AND pj.created_at >= ?1 AND pj.created_at <= ?2\n"
                   "      GROUP BY pd.id_produk) g\n"
                   "      LEFT JOIN data_produk p ON p.id_produk = g.id_produk",
                   saturating_sum_sql(line_cost_sql(false)),
                   saturating_sum_sql(fmt::format("COALESCE(pd.hpp_fifo, {})", line_cost_sql(false))),
                   saturated_sum_sql("pd.jumlah * COALESCE(pd.konversi_copy, 1)")),
       bounds},
  };
}

namespace {

// The inventory's rows in the order of names and their totals: the part of
// the report that reads every product, with nothing of the period in it.
struct FifoInventory {
  platform::LargeVector<LaporanFifoPersediaanRow> persediaan;
  platform::KeptTexts persediaan_texts;
  std::vector<std::uint32_t> persediaan_urut;
  std::int64_t total_nilai_fifo = 0;
  std::int64_t total_nilai_harga_beli = 0;
  std::int64_t produk_tidak_sinkron = 0;
};

FifoInventory read_inventory(Db& db) {
  FifoInventory out;
  FifoStock stock = read_fifo_stock(db);
  for (std::uint32_t at : stock.by_name) {
    LaporanFifoPersediaanRow& row = stock.by_id[at];
    if (row.stok_dasar == 0 && row.qty_fifo == 0) continue;
    std::int64_t stok_pos = std::max<std::int64_t>(row.stok_dasar, 0);
    row.nilai_harga_beli = rounded_value(stock.harga_per_dasar[at], stok_pos);
    row.tidak_sinkron = row.qty_fifo != stok_pos;
    out.total_nilai_fifo = saturating_add(out.total_nilai_fifo, row.nilai_fifo);
    out.total_nilai_harga_beli = saturating_add(out.total_nilai_harga_beli, row.nilai_harga_beli);
    if (row.tidak_sinkron) ++out.produk_tidak_sinkron;
    out.persediaan_urut.push_back(at);
  }
  out.persediaan = std::move(stock.by_id);
  out.persediaan_texts = std::move(stock.texts);
  return out;
}

// The report with its inventory read on inventory_db, on a thread of its own
// while the period's lines are read on db, or after them on db when none.
Result<LaporanFifo> read_report(Db& db, Db* inventory_db, std::int64_t actor_id, std::string_view date_start,
                                std::string_view date_end) {
  ORVEN_CHECK(require_admin(db, actor_id));
  // Joined before anything returns: the future of std::async waits for its
  // thread as it ends.
  std::future<FifoInventory> inventory;
  if (inventory_db)
    inventory = std::async(std::launch::async, [inventory_db] { return read_inventory(*inventory_db); });
  LaporanFilter filter;
  filter.date_start = std::string(date_start);
  filter.date_end = std::string(date_end);
  ORVEN_TRY(RingkasanPenjualan snapshot, summarize_sales(db, filter, false));
  ORVEN_TRY(RingkasanPenjualan fifo, summarize_sales(db, filter, true));
  return db_errors_as_failure([&]() -> Result<LaporanFifo> {
    LaporanFifo out;
    out.date_start = std::string(date_start);
    out.date_end = std::string(date_end);
    std::vector<SqlStatement> st = fifo_report_statements(date_start, date_end);
    {
      Query q = db.query_uncached(st[0].sql);
      bind_values(q, st[0].values);
      out.ringkasan.baris_estimasi = q.single_int64();
    }
    {
      Query q = db.query_uncached(st[1].sql);
      bind_values(q, st[1].values);
      while (q.step()) {
        WideInt hpp_saat_ini = read_wide_sum(q, 2);
        WideInt hpp_fifo = read_wide_sum(q, 4);
        LaporanFifoProdukRow row{q.int64(0),
                                 q.text(6),
                                 q.text(7),
                                 q.int64(1),
                                 saturate(hpp_saat_ini),
                                 saturate(hpp_fifo),
                                 saturate(hpp_fifo - hpp_saat_ini)};
        out.produk.push_back(std::move(row));
      }
      // |v| without overflow at the 64-bit minimum.
      auto magnitude = [](std::int64_t v) {
        return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
      };
      // The largest difference first, then by name, then by id.
      std::sort(out.produk.begin(), out.produk.end(), [&](const auto& a, const auto& b) {
        if (magnitude(a.selisih) != magnitude(b.selisih)) return magnitude(a.selisih) > magnitude(b.selisih);
        if (a.nama_produk != b.nama_produk) return a.nama_produk < b.nama_produk;
        return a.id_produk < b.id_produk;
      });
    }
    out.metode_aktif = std::string(is_fifo_active(db) ? kMetodeFifo : kMetodeSnapshot);
    out.ringkasan.penjualan_bersih = fifo.penjualan_bersih;
    out.ringkasan.hpp_saat_ini = snapshot.hpp;
    out.ringkasan.hpp_fifo = fifo.hpp;
    out.ringkasan.selisih_hpp = saturate(fifo.exact.hpp - snapshot.exact.hpp);
    out.ringkasan.laba_kotor_saat_ini = snapshot.laba_kotor;
    out.ringkasan.laba_kotor_fifo = fifo.laba_kotor;
    // A failure of the inventory's read comes out of get() as it was thrown.
    FifoInventory stock = inventory.valid() ? inventory.get() : read_inventory(db);
    out.persediaan = std::move(stock.persediaan);
    out.persediaan_texts = std::move(stock.persediaan_texts);
    out.persediaan_urut = std::move(stock.persediaan_urut);
    out.total_nilai_fifo = stock.total_nilai_fifo;
    out.total_nilai_harga_beli = stock.total_nilai_harga_beli;
    out.produk_tidak_sinkron = stock.produk_tidak_sinkron;
    return out;
  });
}

}  // namespace

Result<LaporanFifo> fifo_cost_report(Db& db, std::int64_t actor_id, std::string_view date_start,
                                     std::string_view date_end) {
  return read_report(db, nullptr, actor_id, date_start, date_end);
}

Result<LaporanFifo> fifo_cost_report(Db& db, Db& inventory_db, std::int64_t actor_id, std::string_view date_start,
                                     std::string_view date_end) {
  return read_report(db, &inventory_db, actor_id, date_start, date_end);
}

namespace {

void write_produk(JsonText& out, const std::vector<LaporanFifoProdukRow>& rows) {
  out.key("produk").open('[');
  for (const LaporanFifoProdukRow& row : rows) write_json(out, row);
  out.close(']');
}

void write_persediaan(JsonText& out, const LaporanFifo& r) {
  out.key("persediaan").open('[');
  for (std::uint32_t at : r.persediaan_urut) write_json(out, r.persediaan[at]);
  out.close(']');
}

}  // namespace

// Written as text in one buffer, sized for the rows as most are, in large
// pages where the system has them: a shop's answer is tens of MiB, and its
// fresh small pages cost more to fault in than the text cost to write.
Json to_json(const LaporanFifo& r) {
  constexpr std::size_t kRowBytes = 200;
  std::vector<std::uint8_t> buffer;
  buffer.reserve((r.produk.size() + r.persediaan_urut.size() + 8) * kRowBytes);
  platform::advise_large_pages(buffer.data(), buffer.capacity());
  JsonText out(std::move(buffer));
  out.open('{')
      .field("date_start", r.date_start)
      .field("date_end", r.date_end)
      .field("metode_aktif", r.metode_aktif)
      .field("ringkasan", to_json(r.ringkasan));
  write_produk(out, r.produk);
  write_persediaan(out, r);
  out.field("total_nilai_fifo", r.total_nilai_fifo)
      .field("total_nilai_harga_beli", r.total_nilai_harga_beli)
      .field("produk_tidak_sinkron", r.produk_tidak_sinkron)
      .close('}');
  return std::move(out).answer();
}

}  // namespace orven::db
