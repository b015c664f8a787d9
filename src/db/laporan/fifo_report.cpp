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
#include "db/laporan/product_halves.h"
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
      // once per product, not once per line. ?3 unbound reads every product;
      // bound to 1 or 0, the products whose id is even or not, so that two
      // connections can read the two halves side by side, each product's
      // lines whole in one. Per product: its id, quantity,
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
                   "      AND {3}\n"
                   "      GROUP BY pd.id_produk) g\n"
                   "      LEFT JOIN data_produk p ON p.id_produk = g.id_produk",
                   saturating_sum_sql(line_cost_sql(false)),
                   saturating_sum_sql(fmt::format("COALESCE(pd.hpp_fifo, {})", line_cost_sql(false))),
                   saturated_sum_sql(saturated_product_sql("pd.jumlah", "COALESCE(pd.konversi_copy, 1)")),
                   product_half_sql("pd.id_produk", 3)),
       bounds},
  };
}

namespace {

// A text with room for `bytes` reserved ahead, in large pages where the
// system has them: a shop's rows are tens of MiB, and their fresh small
// pages cost more to fault in than the text cost to write.
JsonText text_in_large_pages(std::size_t bytes) {
  std::vector<std::uint8_t> buffer;
  buffer.reserve(bytes);
  platform::advise_large_pages(buffer.data(), buffer.capacity());
  return JsonText(std::move(buffer));
}

// A text for rows, sized for the rows as most are.
JsonText rows_text(std::size_t rows) {
  constexpr std::size_t kRowBytes = 200;
  return text_in_large_pages(rows * kRowBytes);
}

// The rows 0 to count written by write(text, row), in pieces side by side:
// the first on this thread, each other on a thread of its own, joined before
// this returns. A shop's 300,000 rows took a third of the report written on
// one thread; a few thousand take no more than starting a thread.
template <class Write>
std::vector<std::vector<std::uint8_t>> write_rows(std::size_t count, const Write& write) {
  constexpr std::size_t kMostPieces = 4;
  constexpr std::size_t kLeastRowsPerPiece = 4096;
  const std::size_t pieces = std::clamp<std::size_t>(count / kLeastRowsPerPiece, 1, kMostPieces);
  auto piece = [&](std::size_t k) {
    const std::size_t from = count * k / pieces;
    const std::size_t to = count * (k + 1) / pieces;
    JsonText text = rows_text(to - from);
    for (std::size_t row = from; row < to; ++row) write(text, row);
    return std::move(text).text();
  };
  std::vector<std::future<std::vector<std::uint8_t>>> others;
  for (std::size_t k = 1; k < pieces; ++k) others.push_back(std::async(std::launch::async, piece, k));
  std::vector<std::vector<std::uint8_t>> out;
  out.push_back(piece(0));
  for (auto& other : others) out.push_back(other.get());
  return out;
}

// The inventory's rows written in the order of names, and their totals: the
// part of the report that reads every product, with nothing of the period in
// it.
struct FifoInventory {
  std::vector<std::vector<std::uint8_t>> persediaan;
  std::int64_t total_nilai_fifo = 0;
  std::int64_t total_nilai_harga_beli = 0;
  std::int64_t produk_tidak_sinkron = 0;
};

FifoInventory read_inventory(FifoStock stock) {
  FifoInventory out;
  std::vector<std::uint32_t> listed;
  listed.reserve(stock.by_name.size());
  for (std::uint32_t at : stock.by_name) {
    LaporanFifoPersediaanRow& row = stock.by_id[at];
    if (row.stok_dasar == 0 && row.qty_fifo == 0) continue;
    std::int64_t stok_pos = std::max<std::int64_t>(row.stok_dasar, 0);
    row.nilai_harga_beli = rounded_value(stock.harga_per_dasar[at], stok_pos);
    row.tidak_sinkron = row.qty_fifo != stok_pos;
    out.total_nilai_fifo = saturating_add(out.total_nilai_fifo, row.nilai_fifo);
    out.total_nilai_harga_beli = saturating_add(out.total_nilai_harga_beli, row.nilai_harga_beli);
    if (row.tidak_sinkron) ++out.produk_tidak_sinkron;
    listed.push_back(at);
  }
  out.persediaan =
      write_rows(listed.size(), [&](JsonText& text, std::size_t row) { write_json(text, stock.by_id[listed[row]]); });
  return out;
}

// The period's figures that are not per product: its sales summarized under
// each method and its lines costed on estimated slices.
struct FifoPeriodTotals {
  RingkasanPenjualan snapshot;
  RingkasanPenjualan fifo;
  std::int64_t baris_estimasi = 0;
};

Result<FifoPeriodTotals> read_period_totals(Db& db, const LaporanFilter& filter, const SqlStatement& estimated) {
  FifoPeriodTotals out;
  ORVEN_TRY(out.snapshot, summarize_sales(db, filter, false));
  ORVEN_TRY(out.fifo, summarize_sales(db, filter, true));
  return db_errors_as_failure([&]() -> Result<FifoPeriodTotals> {
    Query q = db.query_uncached(estimated.sql);
    bind_values(q, estimated.values);
    out.baris_estimasi = q.single_int64();
    return out;
  });
}

// The period's rows of the statement's products: all of them, or those whose
// id is even or not (`even`), put after `rows`. Throws DbError.
void read_sold(Db& db, const SqlStatement& per_product, std::optional<bool> even,
               std::vector<LaporanFifoProdukRow>& rows) {
  Query q = db.query_uncached(per_product.sql);
  bind_values(q, per_product.values);
  if (even) q.bind(3, *even);
  while (q.step()) {
    WideInt hpp_saat_ini = read_wide_sum(q, 2);
    WideInt hpp_fifo = read_wide_sum(q, 4);
    rows.push_back({q.int64(0), q.text(6), q.text(7), q.int64(1), saturate(hpp_saat_ini), saturate(hpp_fifo),
                    saturate(hpp_fifo - hpp_saat_ini)});
  }
}

// The period's rows per product written in the answer's order: the largest
// difference first, then by name, then by id. Read on db alone, or in two
// halves side by side, the other on half_db (both on one state of the shop).
// Throws DbError.
std::vector<std::vector<std::uint8_t>> read_product_rows(Db& db, Db* half_db, const SqlStatement& per_product) {
  std::vector<LaporanFifoProdukRow> rows;
  std::vector<LaporanFifoProdukRow> odd;
  read_product_halves(db, half_db, [&](Db& on, std::optional<bool> even) {
    read_sold(on, per_product, even, even == false ? odd : rows);
  });
  rows.insert(rows.end(), std::make_move_iterator(odd.begin()), std::make_move_iterator(odd.end()));
  // |v| without overflow at the 64-bit minimum.
  auto magnitude = [](std::int64_t v) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  };
  std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    if (magnitude(a.selisih) != magnitude(b.selisih)) return magnitude(a.selisih) > magnitude(b.selisih);
    if (a.nama_produk != b.nama_produk) return a.nama_produk < b.nama_produk;
    return a.id_produk < b.id_produk;
  });
  return write_rows(rows.size(), [&](JsonText& text, std::size_t row) { write_json(text, rows[row]); });
}

// The report with its inventory and its period's totals read on the side
// connections, or after the period's rows on db when none. A failure comes
// out as it would one read after another: the totals', the rows', the
// inventory's.
Result<LaporanFifo> read_report(Db& db, const FifoSideConnections* side, std::int64_t actor_id,
                                std::string_view date_start, std::string_view date_end) {
  ORVEN_CHECK(require_admin(db, actor_id));
  LaporanFilter filter;
  filter.date_start = std::string(date_start);
  filter.date_end = std::string(date_end);
  // Checked before any thread starts, as the summary would check them first.
  ORVEN_CHECK(validate_report_dates(filter));
  const std::vector<SqlStatement> st = fifo_report_statements(date_start, date_end);
  // Beside the rows on threads of their own, or on db when they are asked
  // for. Joined before anything returns: a future of std::async waits for
  // its thread as it ends; a thread's exception comes out of get() as thrown.
  const std::launch beside = side ? std::launch::async : std::launch::deferred;
  Db& totals_db = side ? side->totals : db;
  std::future<FifoInventory> inventory = std::async(beside, [&] {
    return read_inventory(side ? read_fifo_stock(side->products, side->names, side->units) : read_fifo_stock(db));
  });
  std::future<Result<FifoPeriodTotals>> totals =
      std::async(beside, [&totals_db, &filter, &st] { return read_period_totals(totals_db, filter, st[0]); });
  return db_errors_as_failure([&]() -> Result<LaporanFifo> {
    LaporanFifo out;
    std::exception_ptr rows_failure;
    try {
      out.produk = read_product_rows(db, side ? &side->sold : nullptr, st[1]);
      out.metode_aktif = std::string(is_fifo_active(db) ? kMetodeFifo : kMetodeSnapshot);
    } catch (...) {
      rows_failure = std::current_exception();
    }
    ORVEN_TRY(FifoPeriodTotals t, totals.get());
    if (rows_failure) std::rethrow_exception(rows_failure);
    out.date_start = std::string(date_start);
    out.date_end = std::string(date_end);
    out.ringkasan.penjualan_bersih = t.fifo.penjualan_bersih;
    out.ringkasan.hpp_saat_ini = t.snapshot.hpp;
    out.ringkasan.hpp_fifo = t.fifo.hpp;
    out.ringkasan.selisih_hpp = saturate(t.fifo.exact.hpp - t.snapshot.exact.hpp);
    out.ringkasan.laba_kotor_saat_ini = t.snapshot.laba_kotor;
    out.ringkasan.laba_kotor_fifo = t.fifo.laba_kotor;
    out.ringkasan.baris_estimasi = t.baris_estimasi;
    FifoInventory stock = inventory.get();
    out.persediaan = std::move(stock.persediaan);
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

Result<LaporanFifo> fifo_cost_report(Db& db, const FifoSideConnections& side, std::int64_t actor_id,
                                     std::string_view date_start, std::string_view date_end) {
  return read_report(db, &side, actor_id, date_start, date_end);
}

// The rows' texts, written by the reads, put in whole into one buffer sized
// for the answer.
Json to_json(const LaporanFifo& r) {
  constexpr std::size_t kOwnBytes = 4096;  // the period, the summary and the totals
  std::size_t bytes = kOwnBytes;
  for (const auto* list : {&r.produk, &r.persediaan}) {
    for (const auto& piece : *list) bytes += piece.size();
  }
  JsonText out = text_in_large_pages(bytes);
  out.open('{')
      .field("date_start", r.date_start)
      .field("date_end", r.date_end)
      .field("metode_aktif", r.metode_aktif)
      .field("ringkasan", to_json(r.ringkasan))
      .key("produk")
      .open('[');
  for (const auto& piece : r.produk) out.values(piece);
  out.close(']').key("persediaan").open('[');
  for (const auto& piece : r.persediaan) out.values(piece);
  out.close(']')
      .field("total_nilai_fifo", r.total_nilai_fifo)
      .field("total_nilai_harga_beli", r.total_nilai_harga_beli)
      .field("produk_tidak_sinkron", r.produk_tidak_sinkron)
      .close('}');
  return std::move(out).answer();
}

}  // namespace orven::db
