/*
 * Fills a generated shop's sales history with direct inserts, working out stock, FIFO costs,
 * purchases, voids and returns in memory. After the opening stock is committed, the sales are
 * walked in date order; each sale first buys what is short, then takes its units from the oldest
 * layers. Sales and stock movements are inserted as they happen, while layers and final stock wait
 * for the last transaction because later sales and returns still change them. A throw midway
 * therefore leaves the earlier batches in the database without their layers.
 */
#include "bench_support/posted_sales.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <stdexcept>

#include "db/fifo.h"

namespace orven::bench {
namespace {

using db::Db;

// The amount paid at once, ?11, fills both bayar and diterima.
constexpr std::string_view kPostedInsertSale =
    "INSERT INTO penjualan (id_penjualan, id_member, total_item, total_harga, diskon, bayar, diterima, id_user, "
    "point_digunakan, potongan_point, kredit, jatuh_tempo, status, is_synced, voided_at, void_reason, voided_by, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 0, ?11, ?11, ?5, 0, 0, ?12, ?13, ?6, 0, ?7, ?8, ?9, ?10, ?10)";
constexpr std::string_view kPostedInsertLine =
    "INSERT INTO penjualan_detail (id_penjualan_detail, id_penjualan, id_produk, id_satuan, harga_jual, jumlah, "
    "subtotal, konversi_copy, harga_beli_copy, hpp_estimasi, hpp_fifo, is_bonus, diskon, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 0, ?10, ?11, 0, ?12, ?12)";
constexpr std::string_view kPostedInsertMasuk =
    "INSERT INTO stok_masuk (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?6)";
constexpr std::string_view kPostedInsertKeluar =
    "INSERT INTO stok_keluar (id_produk, id_satuan, qty, sumber, no_referensi, tanggal, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?6)";
constexpr std::string_view kPostedInsertSlice =
    "INSERT INTO stok_batch_keluar (id, id_batch, id_penjualan_detail, id_penjualan, id_produk, jumlah, "
    "jumlah_kembali, hpp_subtotal, estimasi, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9)";
// id_satuan is fixed to 1 since layers count base units, whatever unit the goods are sold in.
constexpr std::string_view kPostedInsertLayer =
    "INSERT INTO stok_batch_fifo (id, id_produk, id_satuan, id_pembelian_detail, tanggal_masuk, jumlah_awal, "
    "jumlah_sisa, nilai_awal, nilai_sisa, sumber, keterangan, created_at, updated_at) "
    "VALUES (?1, ?2, 1, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?4, ?4)";
constexpr std::string_view kPostedInsertReturn =
    "INSERT INTO retur_penjualan (id_retur, no_retur, id_penjualan, total_refund, total_hpp, total_hpp_fifo, alasan, "
    "id_user, status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'Barang rusak', ?7, 'selesai', ?8, ?8)";
// A return here is of one sold unit, so the price ?4 is also the subtotal.
constexpr std::string_view kPostedInsertReturnLine =
    "INSERT INTO retur_penjualan_detail (id_retur, id_produk, id_satuan, jumlah, harga_jual, subtotal, "
    "konversi_copy, harga_beli_copy, hpp_fifo) VALUES (?1, ?2, ?3, 1, ?4, ?4, ?5, ?6, ?7)";
constexpr std::string_view kPostedInsertReturnRow =
    "INSERT INTO stok_batch_retur (id_retur, id_keluar, id_batch, jumlah, nilai) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr std::string_view kPostedInsertPurchase =
    "INSERT INTO pembelian (id_pembelian, id_supplier, total_item, total_harga, no_faktur, diskon, bayar, status, "
    "is_synced, created_at, updated_at) VALUES (?1, 1, 0, 0, ?2, 0, 0, 'selesai', 0, ?3, ?3)";
constexpr std::string_view kPostedPurchaseTotals =
    "UPDATE pembelian SET total_item = ?2, total_harga = ?3, bayar = ?4, jatuh_tempo = ?5 WHERE id_pembelian = ?1";
// Purchases are made in base units, hence the fixed unit 1 and the conversion 1.0.
constexpr std::string_view kPostedInsertPurchaseLine =
    "INSERT INTO pembelian_detail (id_pembelian_detail, id_pembelian, id_produk, nama_produk_copy, nama_satuan_copy, "
    "konversi_copy, harga_copy, harga_jual_copy, id_satuan, harga_beli, jumlah, subtotal, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, 'PCS', 1.0, ?5, ?6, 1, ?7, ?8, ?9, ?10, ?10)";
constexpr std::string_view kPostedSetStock = "UPDATE data_produk SET stok_dasar = ?1 WHERE id_produk = ?2";

// Rows go out in transactions of about this many sales.
constexpr int kPostedSalesPerCommit = 50'000;

// Which sales and purchases are on credit is drawn from a stream of its own,
// so the rest of the shop is the same with or without them.
constexpr std::uint64_t kCreditStream = 0xd1b5'4a32'd192'ed03;
// One member sale in this many is on credit (a few a week), and one day's
// purchase in this many is on the supplier's terms.
constexpr std::uint64_t kCreditSaleOdds = 300;
constexpr std::uint64_t kCreditPurchaseOdds = 3;
constexpr std::array<int, 3> kCreditSaleTerms = {7, 14, 30};
constexpr int kSupplierTermDays = 30;

// What a sale or a purchase leaves to pay later: the part paid at once and the due date.
struct Terms {
  std::int64_t bayar = 0;
  std::optional<std::string> jatuh_tempo;
};

// A FIFO layer as it will be stored; its id is its place in the list + 1.
struct Layer {
  // The awal fields keep what the layer started with; the sisa fields are what is left, and go
  // down with sales and up with returns.
  std::int64_t id_produk = 0;
  std::optional<std::int64_t> id_pembelian_detail;
  std::string tanggal;
  bool opening = false;
  std::int64_t jumlah_awal = 0, jumlah_sisa = 0, nilai_awal = 0, nilai_sisa = 0;
};

// qty is in base units and must equal the sum of jumlah_sisa over the layers, or consume runs out
// of layers before the line is filled.
struct ProductStock {
  std::int64_t qty = 0;
  std::vector<std::int32_t> layers;  // indexes into the layer list, oldest first
};

// The part of one sale line taken from one layer: jumlah base units costing nilai, of which
// kembali have come back through a return. layer is an index, one less than the stored id.
struct Slice {
  std::int64_t id = 0;
  std::int32_t layer = 0;
  std::int64_t jumlah = 0, kembali = 0, nilai = 0;
};

// jumlah counts sold units and qty() base units: 2 of a unit with konversi 12 take 24 from stock.
// Without a snapshot, the line is stored with no copied buying price.
struct Line {
  std::int64_t id = 0;
  std::size_t product = 0;  // index into the shop's products
  ShopUnit unit;
  std::int64_t harga = 0, jumlah = 0;
  bool bonus = false, snapshot = true;
  std::int64_t qty() const { return jumlah * unit.konversi; }
  std::vector<Slice> slices;
};

// "YYYY-MM-DD" of day `day` counted from January 1st of `year`.
std::string day_text(int year, int day) {
  // mktime normalises a day outside January, so year 2024 with day 59 becomes January 60th and
  // then 2024-02-29, and day -1 gives December 31st of the year before. Starting from noon keeps a
  // one-hour clock change from moving the date.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mday = 1 + day;
  tm.tm_hour = 12;
  std::mktime(&tm);
  return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Turns "2025-03-09" into "20250309" for document numbers; the input must have that fixed layout.
std::string compact(const std::string& date) { return date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2); }

class PostedSalesWriter {
 public:
  // The plan, the random stream and the products are held by reference and must outlive the
  // writer. The credit stream is seeded from the plan's seed, so it repeats with the shop.
  PostedSalesWriter(Db& db, const ShopPlan& plan, std::mt19937_64& rng, const std::vector<ShopProduct>& products)
      : db_(db),
        plan_(plan),
        rng_(rng),
        credit_rng_(plan.seed ^ kCreditStream),
        products_(products),
        stock_(products.size()) {}

  void run() {
    db::Transaction txn(db_, db::Transaction::Mode::Immediate);
    db_.exec(
        "INSERT INTO supplier (id_supplier, nama, alamat, telepon) VALUES (1, 'Supplier Utama', 'Pasar', "
        "'0812345678')");
    write_opening_stock();
    txn.commit();
    const int first_year = 2026 - plan_.sales_years;
    // Each year counts as 365 days, so a span with a leap year ends a day earlier: two years from
    // 2024-01-01 end on 2025-12-30.
    const int days = 365 * plan_.sales_years;
    int day = -1, running = 0, batch_start = 0;
    std::optional<db::Transaction> batch;
    for (int s = 0; s < plan_.sales; ++s) {
      // Spreads the sales evenly over the days. With 300,000 sales in 365 days, sale 1,000 falls
      // on 1,000 * 365 / 300,000 = day 1. The product is taken in 64 bits because many sales over
      // several years would overflow an int.
      int today = static_cast<int>(static_cast<std::int64_t>(s) * days / plan_.sales);
      if (today != day) {
        // Closes the previous day's purchase. This has to come before day_ moves on, since the due
        // date is counted from it; on the first sale there is nothing to close.
        write_purchase();
        // Commits fall between days, so a day's purchase is whole in one.
        if (!batch || s - batch_start >= kPostedSalesPerCommit) {
          // The old transaction must be committed before begin() replaces it. As the size is
          // checked only when the day changes, a batch can run past the limit by the rest of a
          // day.
          if (batch) batch->commit();
          begin(batch);
          batch_start = s;
        }
        date_ = day_text(first_year, today);
        return_date_ = day_text(first_year, today + 2);
        first_year_ = first_year;
        day_ = today;
      }
      // day still holds the previous sale's day here, so the invoice number starts again at 1 with
      // the first sale of each day.
      running = today == day ? running + 1 : 1;
      day = today;
      write_sale(fmt::format("INV-{}-{:04}", compact(date_), running));
    }
    // A plan without sales never entered the loop and has no open transaction yet.
    if (!batch) begin(batch);
    // The loop closes a purchase only when a later day begins, so the last day's is closed here.
    write_purchase();
    write_layers_and_stock();
    batch->commit();
  }

 private:
  // Each call advances the shared stream, so adding, dropping or reordering a draw changes all the
  // data generated after it.
  std::uint64_t pick(std::uint64_t n) { return rng_() % n; }
  std::uint64_t credit_pick(std::uint64_t n) { return credit_rng_() % n; }

  // A member's sale on credit, as the checkout takes one: a down payment
  // below the total (often none) and a due date a week to a month on.
  Terms sale_terms(std::optional<std::int64_t> member, std::int64_t total, bool voided, bool returned) {
    // Sales that cannot be on credit are paid in full and draw nothing. A total below 1 is among
    // them, as a credit sale must leave at least 1 to pay.
    if (!plan_.back_office || !member || voided || returned || total < 1) return {total, std::nullopt};
    if (credit_pick(kCreditSaleOdds) != 0) return {total, std::nullopt};
    std::int64_t uang_muka = 0;
    // Two credit sales in three have a down payment of 10 to 50 %, rounded down to whole
    // thousands: 25 % of 87,500 is 21,875 and becomes 21,000.
    if (credit_pick(3) != 0) uang_muka = total * static_cast<std::int64_t>(10 + credit_pick(41)) / 100 / 1'000 * 1'000;
    int term = kCreditSaleTerms[credit_pick(kCreditSaleTerms.size())];
    return {std::min(uang_muka, total - 1), day_text(first_year_, day_ + term)};
  }

  // A day's purchase on the supplier's terms: mostly nothing paid at once,
  // sometimes a part, the rest due a month on.
  Terms purchase_terms(std::int64_t total) {
    if (!plan_.back_office || credit_pick(kCreditPurchaseOdds) != 0) return {total, std::nullopt};
    std::int64_t paid = 0;
    // One credit purchase in four is paid in part, 30 to 50 % rounded down to whole ten thousands:
    // 40 % of 1,234,000 is 493,600 and becomes 490,000.
    if (credit_pick(4) == 0) paid = total * static_cast<std::int64_t>(30 + credit_pick(21)) / 100 / 10'000 * 10'000;
    return {std::min(paid, total - 1), day_text(first_year_, day_ + kSupplierTermDays)};
  }

  void begin(std::optional<db::Transaction>& batch) { batch.emplace(db_, db::Transaction::Mode::Immediate); }

  // Layers are only appended, so an index stays valid for the whole run. A reference into the list
  // does not survive this call.
  std::int32_t add_layer(Layer layer) {
    layers_.push_back(std::move(layer));
    return static_cast<std::int32_t>(layers_.size() - 1);
  }

  void write_opening_stock() {
    // December 31st before the first sales year, so opening layers are older than every purchased
    // one.
    const std::string at = day_text(2026 - plan_.sales_years, -1) + " 08:00:00";
    for (std::size_t i = 0; i < products_.size(); ++i) {
      const ShopProduct& p = products_[i];
      if (p.opening_stock < 1) continue;
      auto id = static_cast<std::int64_t>(i + 1);
      db_.query(kPostedInsertMasuk).bind_all(id, 1, p.opening_stock, db::kSumberStokAwal, p.kode, at).run();
      std::int64_t value = db::UnitPrice{p.units[0].harga_beli, 1}.value_of(p.opening_stock);
      stock_[i].qty = p.opening_stock;
      stock_[i].layers.push_back(
          add_layer({id, std::nullopt, at, true, p.opening_stock, p.opening_stock, value, value}));
    }
  }

  // Today's purchase gets a line that brings the product `short_by` above its stock and more.
  void restock(std::size_t product, std::int64_t short_by) {
    const ShopProduct& p = products_[product];
    // Buys 24 to 143 units beyond the shortage. If 7 are missing and the draw is 50, 81 are
    // bought, and 74 remain after the sale.
    std::int64_t qty = short_by + 24 + static_cast<std::int64_t>(pick(120));
    std::int64_t subtotal = qty * p.units[0].harga_beli;
    std::int64_t id_detail = next_purchase_line_++;
    // Sales start at 08:00, so goods bought at 07:00 are in stock before the day's first sale.
    const std::string at = date_ + " 07:00:00";
    // The day's purchase document comes with its first line; its totals when the day is done.
    if (purchase_lines_++ == 0) db_.query(kPostedInsertPurchase).bind_all(next_purchase_, purchase_number(), at).run();
    purchase_total_ += subtotal;
    auto id = static_cast<std::int64_t>(product + 1);
    db_.query(kPostedInsertPurchaseLine)
        .bind_all(id_detail, next_purchase_, id, p.nama, static_cast<double>(p.units[0].harga_beli),
                  p.units[0].harga_jual, p.units[0].harga_beli, qty, subtotal, at)
        .run();
    db_.query(kPostedInsertMasuk).bind_all(id, 1, qty, db::kSumberPembelian, purchase_number(), at).run();
    stock_[product].qty += qty;
    // Restocking follows the calendar, so appending keeps the product's layers oldest first, the
    // order consume relies on.
    stock_[product].layers.push_back(add_layer({id, id_detail, at, false, qty, qty, subtotal, subtotal}));
  }

  std::string purchase_number() const { return "PBL-" + compact(date_); }

  // The day's purchase totals, once its lines are known.
  void write_purchase() {
    // A day on which nothing ran short has no purchase document, and next_purchase_ then keeps its
    // value, so the ids have no gaps.
    if (purchase_lines_ == 0) return;
    Terms terms = purchase_terms(purchase_total_);
    db_.query(kPostedPurchaseTotals)
        .bind_all(next_purchase_, purchase_lines_, purchase_total_, terms.bayar, terms.jatuh_tempo)
        .run();
    ++next_purchase_;
    purchase_lines_ = 0;
    purchase_total_ = 0;
  }

  // Oldest open layers first; whoever empties a layer takes all of its value.
  void consume(Line& line) {
    // Needs restock_for to have covered the whole sale first. It changes the layers and the stock
    // together and records one slice for each layer touched.
    ProductStock& stock = stock_[line.product];
    std::int64_t rest = line.qty();
    for (std::int32_t index : stock.layers) {
      Layer& layer = layers_[static_cast<std::size_t>(index)];
      if (rest < 1) break;
      // Emptied layers stay in the list because a return can fill them again, so they are skipped
      // here rather than removed.
      if (layer.jumlah_sisa < 1) continue;
      std::int64_t t = std::min(layer.jumlah_sisa, rest);
      // Taking the remainder keeps rounding from leaving value in an empty layer: if the first of
      // 3 units worth 1,000 took 333, the last 2 take 667.
      std::int64_t value =
          t == layer.jumlah_sisa ? layer.nilai_sisa : db::prorata_share(layer.nilai_sisa, t, layer.jumlah_sisa);
      layer.jumlah_sisa -= t;
      layer.nilai_sisa -= value;
      line.slices.push_back({next_slice_++, index, t, 0, value});
      rest -= t;
    }
    if (rest > 0) throw std::logic_error("generated stock ran short of its layers");
    stock.qty -= line.qty();
  }

  std::vector<Line> pick_lines() {
    // One to five lines, each drawn on its own, so a product can appear on several of them.
    std::vector<Line> lines(1 + pick(5));
    for (Line& l : lines) {
      l.product = pick(products_.size());
      const ShopProduct& p = products_[l.product];
      l.jumlah = 1 + static_cast<std::int64_t>(pick(5));
      l.unit = p.units[0];
      if (plan_.varied_sales) {
        // The draw comes before the unit_count test, so a product with a single unit uses up as
        // many random numbers as any other.
        if (pick(8) == 0 && p.unit_count > 1) l.unit = p.units[1];
        l.bonus = pick(20) == 0;
        l.snapshot = pick(10) != 0;
      }
      l.harga = l.bonus ? 0 : l.unit.harga_jual;
    }
    return lines;
  }

  // The checkout refuses a sale beyond the stock, so what runs short is bought first.
  void restock_for(const std::vector<Line>& lines) {
    // Demand is summed per product because two lines may sell the same one: with 5 in stock, lines
    // of 3 and 4 each fit alone but together are short by 2. The map's sorted order keeps purchase
    // lines and random draws repeatable.
    std::map<std::size_t, std::int64_t> demand;
    for (const Line& l : lines) demand[l.product] += l.qty();
    for (const auto& [product, qty] : demand) {
      if (stock_[product].qty < qty) restock(product, qty - stock_[product].qty);
    }
  }

  void write_sale(const std::string& id) {
    std::string at = fmt::format("{} {:02}:{:02}:00", date_, 8 + pick(12), pick(60));
    std::vector<Line> lines = pick_lines();
    std::int64_t user = 1;
    std::optional<std::int64_t> member;
    if (plan_.varied_sales) {
      user = 1 + static_cast<std::int64_t>(pick(3));
      if (pick(4) == 0) member = 1 + static_cast<std::int64_t>(pick(500));
    }
    bool voided = pick(50) == 0;
    // The draw is made only for varied sales that are not voided, and returnable is asked only
    // once the draw has hit.
    bool returned = plan_.varied_sales && !voided && pick(40) == 0 && returnable(lines);
    restock_for(lines);

    std::int64_t total = 0, items = 0;
    for (Line& l : lines) {
      l.id = next_line_++;
      total += l.harga * l.jumlah;
      // Bonus lines are left out of total_item, though they still take stock and carry a cost.
      items += l.bonus ? 0 : 1;
      // A void gives every slice back to its layer, as if none had been taken.
      if (!voided) consume(l);
    }
    Terms terms = sale_terms(member, total, voided, returned);
    db_.query(kPostedInsertSale)
        .bind_all(id, member, items, total, user, voided ? "void" : "selesai",
                  voided ? std::optional(at) : std::nullopt,
                  voided ? std::optional<std::string>("Salah input") : std::nullopt,
                  voided ? std::optional<std::int64_t>(1) : std::nullopt, at, terms.bayar,
                  terms.jatuh_tempo.has_value(), terms.jatuh_tempo)
        .run();
    // Must come before the lines are written: write_return raises kembali in the first line's
    // slices, and write_line stores it as jumlah_kembali.
    if (returned) write_return(id, lines.front());
    for (const Line& l : lines) write_line(id, at, l, voided);
    // write_line has recorded goods going out for a voided sale too, so an equal entry brings them
    // back in and the movements cancel out.
    if (voided) {
      for (const Line& l : lines) {
        db_.query(kPostedInsertMasuk)
            .bind_all(static_cast<std::int64_t>(l.product + 1), l.unit.id_satuan, l.qty(), "void_penjualan", id, at)
            .run();
      }
    }
  }

  void write_line(const std::string& id, const std::string& at, const Line& l, bool voided) {
    auto id_produk = static_cast<std::int64_t>(l.product + 1);
    std::int64_t hpp = 0;
    // The line's FIFO cost is the sum of its slices. A voided line has no slices and stores NULL
    // rather than 0.
    for (const Slice& s : l.slices) hpp += s.nilai;
    db_.query(kPostedInsertLine)
        .bind_all(l.id, id, id_produk, l.unit.id_satuan, l.harga, l.jumlah, l.harga * l.jumlah, l.unit.konversi,
                  l.snapshot ? std::optional(l.unit.harga_beli) : std::nullopt,
                  voided ? std::nullopt : std::optional(hpp), l.bonus, at)
        .run();
    for (const Slice& s : l.slices) {
      db_.query(kPostedInsertSlice)
          .bind_all(s.id, static_cast<std::int64_t>(s.layer + 1), l.id, id, id_produk, s.jumlah, s.kembali, s.nilai, at)
          .run();
    }
    db_.query(kPostedInsertKeluar).bind_all(id_produk, l.unit.id_satuan, l.qty(), "penjualan", id, at).run();
  }

  // One unit of the first line can go back when it is the sale's only paid
  // line of that product and unit.
  static bool returnable(const std::vector<Line>& lines) {
    const Line& first = lines.front();
    if (first.bonus) return false;
    // Bonus lines do not count as rivals, nor does the same product sold in another unit.
    return std::none_of(lines.begin() + 1, lines.end(), [&](const Line& l) {
      return !l.bonus && l.product == first.product && l.unit.id_satuan == first.unit.id_satuan;
    });
  }

  // One unit back two days later, into the layers its slices came from, latest slice first.
  void write_return(const std::string& id_penjualan, Line& line) {
    std::int64_t id_retur = next_return_++;
    // Return numbers count up per return date, so the first one on 2025-03-09 is
    // RTR-20250309-0001.
    std::string no_retur = fmt::format("RTR-{}-{:04}", compact(return_date_), ++returns_per_day_[return_date_]);
    std::string at = return_date_ + " 10:00:00";
    auto id_produk = static_cast<std::int64_t>(line.product + 1);
    // One sold unit in base units. The line sold at least one, so its slices can take all of it
    // back.
    std::int64_t qty = line.unit.konversi;
    std::int64_t placed = 0, placed_value = 0;
    std::vector<std::array<std::int64_t, 4>> rows;  // slice id, layer id, jumlah, nilai
    for (auto it = line.slices.rbegin(); it != line.slices.rend() && placed < qty; ++it) {
      // With slices of 20 and 4 and a unit of 12, the later slice gives back its 4 and the earlier
      // one the other 8. Each part is valued as its share of what that slice cost.
      std::int64_t t = std::min(it->jumlah - it->kembali, qty - placed);
      std::int64_t value = db::prorata_share(it->nilai, t, it->jumlah);
      Layer& layer = layers_[static_cast<std::size_t>(it->layer)];
      layer.jumlah_sisa += t;
      layer.nilai_sisa += value;
      it->kembali += t;
      rows.push_back({it->id, it->layer + 1, t, value});
      placed += t;
      placed_value += value;
    }
    // Without a copied buying price on the sale line, the return's buying cost is stored as 0.
    std::int64_t harga_beli = line.snapshot ? line.unit.harga_beli : 0;
    std::int64_t hpp_fifo = placed_value + db::unplaced_return_cost(qty, placed, 1, harga_beli);
    db_.query(kPostedInsertReturn)
        .bind_all(id_retur, no_retur, id_penjualan, line.harga, harga_beli, hpp_fifo, std::int64_t{1}, at)
        .run();
    db_.query(kPostedInsertReturnLine)
        .bind_all(id_retur, id_produk, line.unit.id_satuan, line.harga, line.unit.konversi, harga_beli, hpp_fifo)
        .run();
    for (const auto& r : rows) db_.query(kPostedInsertReturnRow).bind_all(id_retur, r[0], r[1], r[2], r[3]).run();
    db_.query(kPostedInsertMasuk).bind_all(id_produk, line.unit.id_satuan, qty, "retur_penjualan", no_retur, at).run();
    // Stock goes up by what the layers regained, so the two stay equal for the next consume.
    stock_[line.product].qty += qty;
  }

  void write_layers_and_stock() {
    for (std::size_t i = 0; i < layers_.size(); ++i) {
      const Layer& l = layers_[i];
      // The id is the list position plus 1, the same number the slices and return rows already
      // refer to, so the list must never be reordered.
      db_.query(kPostedInsertLayer)
          .bind_all(static_cast<std::int64_t>(i + 1), l.id_produk, l.id_pembelian_detail, l.tanggal, l.jumlah_awal,
                    l.jumlah_sisa, l.nilai_awal, l.nilai_sisa, l.opening ? db::kSumberStokAwal : db::kSumberPembelian,
                    l.opening ? std::optional<std::string>("Stok awal") : std::nullopt)
          .run();
    }
    for (std::size_t i = 0; i < stock_.size(); ++i) {
      // Skipping unchanged products relies on data_produk already holding their opening stock.
      if (stock_[i].qty == products_[i].opening_stock) continue;
      db_.query(kPostedSetStock).bind_all(stock_[i].qty, static_cast<std::int64_t>(i + 1)).run();
    }
  }

  Db& db_;
  const ShopPlan& plan_;
  std::mt19937_64& rng_;
  std::mt19937_64 credit_rng_;
  const std::vector<ShopProduct>& products_;
  std::vector<ProductStock> stock_;
  std::vector<Layer> layers_;
  std::string date_, return_date_;
  // day_ counts from January 1st of first_year_ and may pass the end of that year; day_text
  // carries it over.
  int first_year_ = 0, day_ = 0;
  std::map<std::string, int> returns_per_day_;
  // Line count and value of the current day's purchase, both reset once its totals are written.
  std::int64_t purchase_lines_ = 0, purchase_total_ = 0;
  // Ids are handed out here, not by the database, so rows can refer to each other before they are
  // inserted. They start at 1, which requires the tables to hold no such rows yet.
  std::int64_t next_purchase_ = 1, next_purchase_line_ = 1, next_line_ = 1, next_slice_ = 1, next_return_ = 1;
};

}  // namespace

// The date of day 0 in run(): 2025-01-01 for one year, 2023-01-01 for three. Both must derive the
// first year in the same way.
std::string posted_sales_start(int years) { return day_text(2026 - years, 0); }

// The product at index i must already be stored with id i + 1. Supplier 1 must not exist yet, as
// run() inserts it. Varied sales also refer to users 1 to 3 and members 1 to 500.
void write_posted_sales(Db& db, const ShopPlan& plan, std::mt19937_64& rng, const std::vector<ShopProduct>& products) {
  PostedSalesWriter(db, plan, rng, products).run();
}

}  // namespace orven::bench
