// The FIFO cost report's inventory: every product's stock beside its open
// layers and its smallest unit's buying price, in the order of names.
//
// Three tables and the layers' kept totals are each read once in the order
// they are stored and joined here: a lookup per product (its layers' totals
// or its smallest unit by a seek, its place in the name order by a sort of
// whole rows) cost most of the report at 300,000 products. The name order is
// the name index's own, read from the index alone. On connections that read
// one state, the products and the names with the units are read side by
// side.

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <future>
#include <limits>
#include <optional>

#include "db/derived/fifo_open_totals.h"
#include "db/laporan.h"
#include "db/laporan/product_halves.h"
#include "db/store/money.h"
#include "platform/large_pages.h"

namespace orven::db {

namespace {

const std::string kFifoStockUnitsText = fmt::format(
    "SELECT ps.id_produk, ps.konversi, COALESCE(CAST(COALESCE(ps.harga_beli,0) AS INTEGER) * 1.0 / "
    "COALESCE(ps.konversi,1), 0)\n"
    "      FROM data_produk_satuan ps NOT INDEXED\n"
    "      WHERE {} ORDER BY ps.id",
    product_half_sql("ps.id_produk", 1));
const std::string kFifoStockOpenTotalsText =
    fmt::format("SELECT t.id_produk, {}, {} FROM sisa_fifo_produk t ORDER BY t.id_produk", fifo_open_quantity_sql(),
                fifo_open_value_sql());

// A unit's conversion as SQLite orders it: NULL, then numbers by value, then
// text and blobs by their bytes (the column has no collation of its own).
// Kept small, a product's one: the bytes of a text or blob stand apart.
struct SortKey {
  std::int8_t rank = -1;  // -1: no unit yet
  bool is_integer = false;
  std::int64_t integer = 0;
  double real = 0;
  std::size_t bytes = 0;  // a text's or blob's place among the bytes kept
};

SortKey sort_key(sqlite3_value* v, std::vector<std::string>& kept_bytes) {
  SortKey k;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      k.rank = 0;
      break;
    case SQLITE_INTEGER:
      k.rank = 1;
      k.is_integer = true;
      k.integer = sqlite3_value_int64(v);
      break;
    case SQLITE_FLOAT:
      k.rank = 1;
      k.real = sqlite3_value_double(v);
      break;
    default: {
      k.rank = sqlite3_value_type(v) == SQLITE_TEXT ? 2 : 3;
      const auto* data = static_cast<const char*>(k.rank == 2 ? static_cast<const void*>(sqlite3_value_text(v))
                                                              : sqlite3_value_blob(v));
      k.bytes = kept_bytes.size();
      kept_bytes.emplace_back(data != nullptr ? std::string(data, static_cast<std::size_t>(sqlite3_value_bytes(v)))
                                              : std::string());
    }
  }
  return k;
}

// A 64-bit integer against a double compared exactly, as SQLite does where
// its long double holds every 64-bit integer.
int compare_numbers(const SortKey& a, const SortKey& b) {
  if (a.is_integer && b.is_integer) return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
  long double x = a.is_integer ? static_cast<long double>(a.integer) : a.real;
  long double y = b.is_integer ? static_cast<long double>(b.integer) : b.real;
  return x < y ? -1 : x > y ? 1 : 0;
}

bool sorts_before(const SortKey& a, const SortKey& b, const std::vector<std::string>& kept_bytes) {
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.rank == 0) return false;
  if (a.rank == 1) return compare_numbers(a, b) < 0;
  return kept_bytes[a.bytes] < kept_bytes[b.bytes];
}

// The column's text as SQLite holds it until the next step; any other
// storage class fails as Query::text fails it.
std::string_view text_of(const Query& q, int col) {
  if (q.storage_class(col) != SQLITE_TEXT) return q.text(col);  // throws its type error
  sqlite3_value* v = q.value(col);
  return {reinterpret_cast<const char*>(sqlite3_value_text(v)), static_cast<std::size_t>(sqlite3_value_bytes(v))};
}

// The four columns of a product the products' statement and the reference
// statements share, the texts kept in texts.
LaporanFifoPersediaanRow read_product_columns(const Query& q, platform::KeptTexts& texts) {
  LaporanFifoPersediaanRow row;
  row.id_produk = q.int64(0);
  row.kode_produk = texts.keep(text_of(q, 1));
  row.nama_produk = texts.keep(text_of(q, 2));
  row.stok_dasar = q.int64(3);
  return row;
}

// The open layers' two totals at columns col and col + 1.
void read_open_totals(const Query& q, int col, LaporanFifoPersediaanRow& row) {
  row.qty_fifo = q.int64(col);
  row.nilai_fifo = read_saturating_total(q, col + 1);
}

FifoStockRow stock_row(const LaporanFifoPersediaanRow& r, double harga_per_dasar) {
  return {
      r.id_produk,    std::string(r.kode_produk), std::string(r.nama_produk), r.stok_dasar, r.qty_fifo, r.nilai_fifo,
      harga_per_dasar};
}

// The place of id among the ids (sorted), from the place tried first.
std::optional<std::size_t> place_of(const platform::LargeVector<std::int64_t>& ids, std::int64_t id,
                                    std::size_t tried) {
  // Read in the ids' order mostly: the same place, the next, or the one
  // after it when every other product is read.
  for (std::size_t at = tried; at < ids.size() && at <= tried + 2; ++at) {
    if (ids[at] == id) return at;
  }
  auto found = std::lower_bound(ids.begin(), ids.end(), id);
  if (found == ids.end() || *found != id) return std::nullopt;
  return static_cast<std::size_t>(found - ids.begin());
}

// Gives each product (at its place among ids, sorted) its open layers'
// totals, kept per product; a product without them has none, and totals of
// a product no longer there are passed over.
void add_open_totals(Db& db, const platform::LargeVector<std::int64_t>& ids,
                     platform::LargeVector<LaporanFifoPersediaanRow>& by_id) {
  std::size_t at = 0;
  Query q = db.query_uncached(kFifoStockOpenTotals);
  while (q.step()) {
    std::optional<std::size_t> place = place_of(ids, q.int64(0), at);
    if (!place) continue;
    at = *place;
    read_open_totals(q, 1, by_id[at]);
  }
}

// Gives each product (at its place among ids, sorted) its smallest unit's
// buying price per base unit: the smallest conversion, ties to the lowest unit id,
// which the units' rowid order brings first. A unit of no product is passed
// over. Every product, or those whose id is even or not (`even`): the two
// halves touch apart places of harga_per_dasar, and may be read side by side.
void add_smallest_units(Db& db, const platform::LargeVector<std::int64_t>& ids, std::optional<bool> even,
                        platform::LargeVector<double>& harga_per_dasar) {
  platform::LargeVector<SortKey> smallest(ids.size());
  std::vector<std::string> kept_bytes;
  std::size_t at = 0;
  Query q = db.query_uncached(kFifoStockUnits);
  if (even) q.bind(1, *even);
  while (q.step()) {
    // Only a whole number names a product's id.
    if (q.storage_class(0) != SQLITE_INTEGER) continue;
    std::optional<std::size_t> place = place_of(ids, q.int64(0), at);
    if (!place) continue;
    at = *place;
    SortKey konversi = sort_key(q.value(1), kept_bytes);
    if (smallest[at].rank >= 0 && !sorts_before(konversi, smallest[at], kept_bytes)) continue;
    smallest[at] = konversi;
    harga_per_dasar[at] = q.real(2);
  }
}

}  // namespace

const std::string_view kFifoStockProducts =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, COALESCE(p.stok_dasar,0) FROM data_produk p ORDER BY "
    "p.id_produk";
const std::string_view kFifoStockOpenTotals = kFifoStockOpenTotalsText;
const std::string_view kFifoStockUnits = kFifoStockUnitsText;
const std::string_view kFifoStockNameOrder = "SELECT id_produk FROM data_produk ORDER BY nama_produk, id_produk";

namespace {

// The products by id, each with its open layers' totals.
struct ProductsById {
  platform::LargeVector<LaporanFifoPersediaanRow> by_id;
  platform::KeptTexts texts;
  platform::LargeVector<std::int64_t> ids;
};

ProductsById read_products(Db& db) {
  ProductsById out;
  auto count = static_cast<std::size_t>(db.query("SELECT COUNT(*) FROM data_produk").single_int64());
  out.by_id.reserve(count);
  out.ids.reserve(count);
  {
    Query q = db.query_uncached(kFifoStockProducts);
    while (q.step()) {
      out.by_id.push_back(read_product_columns(q, out.texts));
      out.ids.push_back(out.by_id.back().id_produk);
    }
  }
  add_open_totals(db, out.ids, out.by_id);
  return out;
}

// The ids of the name index by id, each with its place in the name order and
// its product's smallest unit's buying price per base unit. The name index
// holds every product's id, so the units are matched without the products.
struct NamedPrices {
  platform::LargeVector<std::pair<std::int64_t, std::uint32_t>> places;  // (id, place), by id
  platform::LargeVector<double> harga_per_dasar;                         // beside places
};

NamedPrices read_named_prices(Db& db, Db* half_db) {
  NamedPrices out;
  {
    Query q = db.query_uncached(kFifoStockNameOrder);
    while (q.step()) out.places.emplace_back(q.int64(0), static_cast<std::uint32_t>(out.places.size()));
  }
  // Matched with the products and units by a sort of (id, place) pairs: a
  // search per name, or rows moved into their places, missed the cache at
  // each step among 300,000 rows.
  std::sort(out.places.begin(), out.places.end());
  platform::LargeVector<std::int64_t> ids;
  ids.reserve(out.places.size());
  for (auto [id, place] : out.places) ids.push_back(id);
  out.harga_per_dasar.assign(ids.size(), 0.0);
  read_product_halves(
      db, half_db, [&](Db& on, std::optional<bool> even) { add_smallest_units(on, ids, even, out.harga_per_dasar); });
  return out;
}

// The two halves read on one state of the shop, joined by id. A name index
// that names no product (a damaged file) leaves that place out rather than
// reading past the rows.
FifoStock join(ProductsById products, const NamedPrices& named) {
  FifoStock out;
  out.by_id = std::move(products.by_id);
  out.texts = std::move(products.texts);
  out.harga_per_dasar.assign(out.by_id.size(), 0.0);
  constexpr std::uint32_t kNoProduct = std::numeric_limits<std::uint32_t>::max();
  out.by_name.assign(named.places.size(), kNoProduct);
  const auto& ids = products.ids;
  std::size_t row = 0;
  for (std::size_t k = 0; k < named.places.size(); ++k) {
    auto [id, place] = named.places[k];
    while (row < ids.size() && ids[row] < id) ++row;
    if (row == ids.size() || ids[row] != id) continue;
    out.by_name[place] = static_cast<std::uint32_t>(row);
    out.harga_per_dasar[row] = named.harga_per_dasar[k];
  }
  std::erase(out.by_name, kNoProduct);
  return out;
}

}  // namespace

FifoStock read_fifo_stock(Db& db) {
  // The reads see one state of the shop, as one statement did.
  Savepoint snapshot(db);
  ProductsById products = read_products(db);
  NamedPrices named = read_named_prices(db, nullptr);
  snapshot.release();
  return join(std::move(products), named);
}

FifoStock read_fifo_stock(Db& products_db, Db& names_db, Db& units_db) {
  // Joined before anything returns: a future of std::async waits for its
  // thread as it ends.
  std::future<NamedPrices> named =
      std::async(std::launch::async, [&] { return read_named_prices(names_db, &units_db); });
  ProductsById products = read_products(products_db);
  return join(std::move(products), named.get());
}

std::vector<FifoStockRow> FifoStock::rows() const {
  std::vector<FifoStockRow> rows;
  for (std::uint32_t at : by_name) rows.push_back(stock_row(by_id[at], harga_per_dasar[at]));
  return rows;
}

std::vector<FifoStockRow> read_fifo_stock_statement(Db& db, std::string_view sql) {
  std::vector<FifoStockRow> rows;
  platform::KeptTexts texts;
  Query q = db.query_uncached(sql);
  while (q.step()) {
    LaporanFifoPersediaanRow row = read_product_columns(q, texts);
    read_open_totals(q, 4, row);
    rows.push_back(stock_row(row, q.real(6)));
  }
  return rows;
}

}  // namespace orven::db
