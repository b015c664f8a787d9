#pragma once
// Promotions: the records the promotion form sends, their validation, the save
// that matches rules and bonuses by id, the "PRM-" code generator, the form's
// product search, the list and detail reads, activation and deletion.
//
// The counter reads the promotions in force through its own command and
// applies them in the page; nothing here applies a promotion to a sale.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/store/database.h"

namespace orven::db {

inline constexpr std::string_view kPromoGone = "Promo tidak ditemukan (mungkin sudah dihapus)";

// ---- Input records ------------------------------------------------------------

struct PromoBonusInput {
  std::optional<std::int64_t> id;
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 0;
  std::int64_t bonus_qty = 0;
  std::optional<double> harga_tebus;  // none: free
  std::optional<bool> is_multiple;    // none: true
};

struct PromoRuleInput {
  std::optional<std::int64_t> id;
  std::int64_t id_produk = 0;
  std::int64_t id_satuan = 0;
  std::int64_t beli_qty = 0;
  std::optional<std::string> tipe_diskon;  // none: "none"
  std::optional<double> diskon_value;
  std::vector<PromoBonusInput> bonuses;
};

struct PromoInput {
  std::optional<std::int64_t> id;  // none: create
  std::optional<std::string> kode;
  std::string nama;
  std::string tipe;
  std::optional<std::int64_t> prioritas;
  std::optional<std::string> start_at;
  std::optional<std::string> end_at;
  std::optional<bool> is_active;  // on update none leaves the stored flag
  std::vector<PromoRuleInput> rules;
};

// Reads the `data` argument of the save; a field given twice, a value of the
// wrong JSON type or a `rules`/`bonuses` that is present but no array rejects
// the call before any work.
PromoInput read_promo_input(const Field& data);

// ---- Validation pieces ------------------------------------------------------

// None for an absent or blank value; else the date-time as
// "%Y-%m-%d %H:%M:%S" (a bare date gets the start or the end of its day, a
// minute without seconds gets :00 or :59), or the format or validity message
// with the label.
Result<std::optional<std::string>> normalize_promo_datetime(const std::optional<std::string>& value,
                                                            std::string_view label, bool is_end);

// At most 30 characters, ASCII letters, digits, '-', '_' and '.' only.
Status check_promo_code(std::string_view kode);

// The product exists (active or not) and has the unit. Throws DbError.
Status check_promo_item_product(Db& db, std::string_view label, std::int64_t id_produk, std::int64_t id_satuan);

// Whether a promotion other than exclude_id has the code, ASCII case ignored.
// Throws DbError.
bool promo_code_taken(Db& db, std::string_view kode, std::int64_t exclude_id);

// The stored code, none when the promotion is gone. Throws DbError.
std::optional<std::string> load_promo_code(Db& db, std::int64_t id);

// ---- Save and code generator ------------------------------------------------

// Validates and writes the promotion with its rules and bonuses in one
// transaction that holds the write lock from its first read; answers its id.
Result<std::int64_t> save_promo(Db& db, std::int64_t actor_id, const PromoInput& input);

// "PRM-" and one more than the largest number of the stored "PRM-" codes, at
// least six digits; reserves nothing. Throws DbError.
std::string next_promo_code(Db& db);

// ---- Product search ---------------------------------------------------------

struct SatuanPromoRow {
  std::int64_t id_satuan = 0;
  std::string nama_satuan;
  std::int64_t konversi = 1;
  std::int64_t harga_jual = 0;
};

struct ProdukPromoRow {
  std::int64_t id_produk = 0;
  std::string kode_produk;
  std::string nama_produk;
  std::vector<SatuanPromoRow> units;
};
Json to_json(const ProdukPromoRow& r);

inline constexpr int kPromoProductLimit = 20;

// At most 20 active products whose name, code or a unit's code matches, by
// name, each with all of its units. Throws DbError.
std::vector<ProdukPromoRow> search_promo_products(Db& db, std::string_view search);

// ---- List and detail ----------------------------------------------------------

struct PromoRow {
  std::int64_t id = 0;
  std::string kode;
  std::string nama;
  std::string tipe;
  std::int32_t prioritas = 1;
  std::optional<std::string> start_at;
  std::optional<std::string> end_at;
  std::int32_t is_active = 1;
  std::int32_t rules_count = 0;
  std::string created_at;
  std::string updated_at;
};
Json to_json(const PromoRow& r);

struct PromoBonusRow {
  std::int64_t id = 0;
  std::int64_t id_produk = 0;
  std::string nama_produk;
  std::int64_t id_satuan = 0;
  std::string nama_satuan;
  std::int32_t bonus_qty = 0;
  std::optional<double> harga_tebus;
  std::int32_t is_multiple = 1;
};

struct PromoRuleRow {
  std::int64_t id = 0;
  std::int64_t id_produk = 0;
  std::string nama_produk;
  std::int64_t id_satuan = 0;
  std::string nama_satuan;
  std::int32_t beli_qty = 0;
  std::string tipe_diskon;
  std::optional<double> diskon_value;
  std::vector<PromoBonusRow> bonuses;
};

struct PromoDetail {
  PromoRow header;  // rules_count is not part of the detail
  std::vector<PromoRuleRow> rules;
};
Json to_json(const PromoDetail& r);

// Every promotion whose code or name matches the trimmed search (all for a
// blank one), filtered by the flag when filter_status is exactly "1" or "0",
// by priority then name. Throws DbError.
std::vector<PromoRow> get_promos(Db& db, std::string_view search, std::string_view filter_status);

// One promotion with its rules and their bonuses; "Query returned no rows"
// for an unknown id.
Result<PromoDetail> get_promo_detail(Db& db, std::int64_t id);

// ---- Activation and deletion --------------------------------------------------

Status set_promo_active(Db& db, std::int64_t actor_id, std::int64_t id, bool active);
// Deletes the promotion with its rules and bonuses in one transaction.
Status remove_promo(Db& db, std::int64_t actor_id, std::int64_t id);

// The promotion commands.
std::span<const CommandRow> promo_commands();

}  // namespace orven::db
