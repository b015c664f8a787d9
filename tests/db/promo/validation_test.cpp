/*
 * Checks which promotion records a save refuses, with which message, and in what form it stores
 * those it accepts. Most tests are tables of cases: each case takes the valid record of buy_get,
 * changes it through a small function and compares the message or one selected row. Later tests
 * cover updates, where a value handed back exactly as stored is kept even if a new save would
 * write it differently. The last two test the date function by itself and the strict decoding that
 * happens before any of these checks.
 */
#include <fmt/format.h>

#include <functional>

#include "db/promo.h"
#include "db/promo/promo_fixture.h"

namespace orven::db {
namespace {

using test::kBox;
using test::kDus;
using test::kPcs;

class PromoValidation : public test::PromoTest {};

// One refused record: change spoils a valid one, and message is the complete text expected, so a
// wrong rule or bonus number in its label fails as well.
struct Refused {
  const char* what;
  std::function<void(Json&)> change;
  std::string message;
};

TEST_F(PromoValidation, EveryRefusalAnswersItsMessageWithItsLabelAndWritesNothing) {
  // A stored promotion whose code the cases collide with and update.
  saved(Json{{"kode", "PRM-X"}, {"nama", "Lama"}, {"tipe", "buy_get"}, {"rules", buy_get()["rules"]}});
  const std::int64_t kopi = kopi_;
  const std::int64_t teh = teh_;
  // Gives a reference into the record, so the cases can change its rules in place.
  auto rules = [](Json& d) -> Json& { return d["rules"]; };
  // Where a case breaks more than one rule, its message also fixes the order of the checks. The
  // 101 equal rules are duplicates of each other, yet the count is refused. A quantity of
  // 1,000,001 gets the same message as 0, as both ends of the range share one text. A date in the
  // right format that does not exist, such as 30 February, gets the short message without the hint
  // about the format.
  const std::vector<Refused> cases = {
      {"name blank", [](Json& d) { d["nama"] = " \t "; }, "Nama promo wajib diisi"},
      {"name 101", [](Json& d) { d["nama"] = std::string(101, 'n'); }, "Nama promo maksimal 100 karakter"},
      {"kind", [](Json& d) { d["tipe"] = "gratis"; }, "Tipe promo harus 'buy_get' atau 'diskon'"},
      {"priority 0", [](Json& d) { d["prioritas"] = 0; },
       "Prioritas harus antara 1 dan 999 (angka kecil = didahulukan)"},
      {"priority 1000", [](Json& d) { d["prioritas"] = 1000; },
       "Prioritas harus antara 1 dan 999 (angka kecil = didahulukan)"},
      {"start format", [](Json& d) { d["start_at"] = "2024-5-1"; },
       "Tanggal mulai tidak valid (gunakan format tanggal yang benar)"},
      {"end format", [](Json& d) { d["end_at"] = "2024-5-1"; },
       "Tanggal berakhir tidak valid (gunakan format tanggal yang benar)"},
      {"end no such day", [](Json& d) { d["end_at"] = "2024-02-30"; }, "Tanggal berakhir tidak valid"},
      {"start 25:00", [](Json& d) { d["start_at"] = "2024-05-01T25:00"; }, "Tanggal mulai tidak valid"},
      {"end before start",
       [](Json& d) {
         // The end lies one second before the start, the smallest difference the stored form can
         // express.
         d["start_at"] = "2024-05-01 08:30:00";
         d["end_at"] = "2024-05-01 08:29:59";
       },
       "Tanggal berakhir tidak boleh sebelum tanggal mulai"},
      {"update of a deleted promotion", [](Json& d) { d["id"] = 999; },
       "Promo tidak ditemukan (mungkin sudah dihapus)"},
      {"code 31", [](Json& d) { d["kode"] = std::string(31, 'K'); }, "Kode promo maksimal 30 karakter"},
      {"code with a blank", [](Json& d) { d["kode"] = "PRM 1"; },
       "Kode promo hanya boleh huruf, angka, '-', '_' atau '.' (tanpa spasi)"},
      {"code taken in other case", [](Json& d) { d["kode"] = "prm-x"; }, "Kode promo 'PRM-X' sudah dipakai promo lain"},
      {"taken code before rule problems",
       [](Json& d) {
         // The code is taken and the rules are empty; the code must be the problem reported.
         d["kode"] = "PRM-X";
         d["rules"] = Json::array();
       },
       "Kode promo 'PRM-X' sudah dipakai promo lain"},
      {"rules absent", [](Json& d) { d.erase("rules"); }, "Promo harus memiliki minimal 1 aturan"},
      {"rules empty", [](Json& d) { d["rules"] = Json::array(); }, "Promo harus memiliki minimal 1 aturan"},
      {"101 rules", [&](Json& d) { rules(d) = Json(std::vector<Json>(101, rules(d)[0])); },
       "Satu promo maksimal 100 aturan"},
      {"beli_qty above a million", [&](Json& d) { rules(d)[0]["beli_qty"] = 1'000'001; },
       "Aturan #1: jumlah beli minimal 1"},
      {"beli_qty 0", [&](Json& d) { rules(d)[0]["beli_qty"] = 0; }, "Aturan #1: jumlah beli minimal 1"},
      {"no such product", [&](Json& d) { rules(d)[0]["id_produk"] = 999; }, "Aturan #1: produk tidak ditemukan"},
      {"unit the product lacks", [&](Json& d) { rules(d)[0]["id_satuan"] = kDus; },
       "Aturan #1: satuan yang dipilih tidak tersedia pada produk 'Kopi Susu'"},
      {"same product and unit twice", [&](Json& d) { rules(d).push_back(rules(d)[0]); },
       "Aturan #2: produk dan satuan yang sama sudah dipakai aturan lain dalam promo ini"},
      {"first bad rule only",
       [&](Json& d) {
         // Both rules are bad, the second with an unknown product. Only the first is reported, as
         // the save stops at the first problem.
         rules(d)[0]["beli_qty"] = 0;
         rules(d).push_back(rule(999, kPcs, {bonus(teh, kPcs)}));
       },
       "Aturan #1: jumlah beli minimal 1"},
      {"buy-get with a discount", [&](Json& d) { rules(d)[0]["tipe_diskon"] = "persen"; },
       "Aturan #1: promo beli-gratis tidak memakai diskon"},
      {"buy-get without bonus", [&](Json& d) { rules(d)[0].erase("bonuses"); },
       "Aturan #1: promo beli-gratis wajib punya minimal 1 bonus"},
      {"21 bonuses",
       [&](Json& d) {
         // Twenty-one equal bonuses are also duplicates, but the limit of 20 is checked before the
         // single bonuses.
         Json many = Json::array();
         for (int i = 0; i < 21; ++i) many.push_back(bonus(teh, kPcs));
         rules(d)[0]["bonuses"] = many;
       },
       "Aturan #1: maksimal 20 bonus per aturan"},
      {"bonus_qty 0 in the second rule", [&](Json& d) { rules(d).push_back(rule(kopi, kBox, {bonus(teh, kPcs, 0)})); },
       "Aturan #2, bonus #1: jumlah bonus minimal 1"},
      {"bonus product missing", [&](Json& d) { rules(d)[0]["bonuses"].push_back(bonus(999, kPcs)); },
       "Aturan #1, bonus #2: produk tidak ditemukan"},
      {"bonus unit missing", [&](Json& d) { rules(d)[0]["bonuses"][0]["id_satuan"] = kBox; },
       "Aturan #1, bonus #1: satuan yang dipilih tidak tersedia pada produk 'Teh Manis'"},
      {"bonus twice", [&](Json& d) { rules(d)[0]["bonuses"].push_back(bonus(teh, kPcs, 3)); },
       "Aturan #1, bonus #2: produk dan satuan bonus yang sama sudah ada di aturan ini"},
      {"negative redemption price", [&](Json& d) { rules(d)[0]["bonuses"][0]["harga_tebus"] = -1; },
       "Aturan #1, bonus #1: harga tebus tidak boleh negatif"},
      {"discount kind none",
       [&](Json& d) {
         d["tipe"] = "diskon";
         // The whole rule is replaced, which removes the bonus; otherwise the record would have a
         // second reason to be refused.
         rules(d)[0] = diskon_rule(kopi, kPcs, "none", 10);
       },
       "Aturan #1: pilih jenis diskon (persen atau nominal)"},
      {"discount with a bonus",
       [&](Json& d) {
         // The rule from buy_get keeps its bonus and gets a valid discount, so the bonus is all
         // that is wrong.
         d["tipe"] = "diskon";
         rules(d)[0]["tipe_diskon"] = "nominal";
         rules(d)[0]["diskon_value"] = 500;
       },
       "Aturan #1: promo diskon tidak memakai bonus"},
      {"discount without value",
       [&](Json& d) {
         d["tipe"] = "diskon";
         rules(d)[0] = diskon_rule(kopi, kPcs, "nominal", 1);
         // Built with a valid value that is then removed, so the message for an absent value is
         // the same as for one not above 0.
         rules(d)[0].erase("diskon_value");
       },
       "Aturan #1: nilai diskon harus lebih dari 0"},
      {"percent above 100",
       [&](Json& d) {
         d["tipe"] = "diskon";
         // Half a percent over the limit: cutting the fraction off before the check would turn it
         // into 100 and let it pass.
         rules(d)[0] = diskon_rule(kopi, kPcs, "persen", 100.5);
       },
       "Aturan #1: diskon persen maksimal 100"},
  };
  // Taken after PRM-X is stored, so that promotion and its audit row belong to the expected state.
  const std::vector<std::string> before = promo_state();
  for (const Refused& c : cases) {
    // A new record for each case keeps the changes of one case out of the next.
    Json data = buy_get();
    c.change(data);
    EXPECT_EQ(refusal("db_save_promo", {{"actorId", test::kPromoAdmin}, {"data", data}}), c.message) << c.what;
  }
  // The record is valid here, so the refusal depends on the actor alone: a Kasir, an Admin who is
  // switched off, and an id that no user was given.
  for (std::int64_t actor : {test::kPromoKasir, test::kPromoInactiveAdmin, std::int64_t{0}}) {
    EXPECT_EQ(refusal("db_save_promo", {{"actorId", actor}, {"data", buy_get()}}), "Aksi ini hanya untuk Admin");
  }
  // One comparison at the end covers every refusal above, including those of the actors, and would
  // also show an audit row written for a refused save.
  EXPECT_EQ(promo_state(), before);
}

// One accepted record and the columns that show how it was stored. select is placed into the query
// as it stands, and row is the expected line with columns joined by a bar, NULL spelled out and
// real numbers with a decimal part.
struct Stored {
  const char* what;
  std::function<void(Json&)> change;
  std::string select;  // one row of promos (p), its first rule (r) and that rule's first bonus (b)
  std::string row;
};

TEST_F(PromoValidation, AcceptedValuesAreStoredNormalised) {
  const std::int64_t kopi = kopi_;
  const std::int64_t gula = gula_;
  // Text is trimmed and its letter case settled before storing: codes become capitals, kinds small
  // letters. Absent fields get their defaults, which are priority 1 and active. A product that is
  // switched off may still be used in a rule, and a bonus may repeat the product and unit of its
  // own rule.
  const std::vector<Stored> cases = {
      {"typed code upper-cased", [](Json& d) { d["kode"] = "  prm-7 "; }, "p.kode", "PRM-7"},
      {"bare start and end", [](Json& d) { d["start_at"] = d["end_at"] = "2024-05-01"; }, "p.start_at, p.end_at",
       "2024-05-01 00:00:00|2024-05-01 23:59:59"},
      {"the form's minutes",
       [](Json& d) {
         // The same minute is sent for start and end. The start is filled with second 00 and the
         // end with 59, so the period covers that whole minute.
         d["start_at"] = "2024-05-01T08:30";
         d["end_at"] = "2024-05-01T08:30";
       },
       "p.start_at, p.end_at", "2024-05-01 08:30:00|2024-05-01 08:30:59"},
      {"a cut of a longer text", [](Json& d) { d["start_at"] = "2024-05-01T08:30:15.250Z"; }, "p.start_at",
       "2024-05-01 08:30:15"},
      {"start equal to end", [](Json& d) { d["start_at"] = d["end_at"] = "2024-02-29 23:00:00"; },
       "p.start_at, p.end_at", "2024-02-29 23:00:00|2024-02-29 23:00:00"},
      {"blanks are no date", [](Json& d) { d["start_at"] = d["end_at"] = "   "; }, "p.start_at, p.end_at", "NULL|NULL"},
      {"priority absent", [](Json& d) { d.erase("prioritas"); }, "p.prioritas, p.is_active", "1|1"},
      {"priority 999 and off",
       [](Json& d) {
         d["prioritas"] = 999;
         d["is_active"] = false;
       },
       "p.prioritas, p.is_active", "999|0"},
      {"kind in other case", [](Json& d) { d["tipe"] = " BUY_GET "; }, "p.tipe", "buy_get"},
      {"buy-get NONE with blanks, its value dropped",
       [](Json& d) {
         // "none" is accepted in a buy-get rule in any case and with blanks. The value 5 beside it
         // means nothing there and is stored as NULL.
         d["rules"][0]["tipe_diskon"] = " NONE ";
         d["rules"][0]["diskon_value"] = 5;
       },
       "r.tipe_diskon, r.diskon_value", "none|NULL"},
      {"free bonus and multiple by default", [](Json&) {}, "b.harga_tebus, b.is_multiple", "NULL|1"},
      {"redemption price 0, once",
       [](Json& d) {
         // A price of 0 is a value of its own, stored as 0.0, and must not be turned into the NULL
         // that stands for no price given.
         d["rules"][0]["bonuses"][0]["harga_tebus"] = 0;
         d["rules"][0]["bonuses"][0]["is_multiple"] = false;
       },
       "b.harga_tebus, b.is_multiple", "0.0|0"},
      {"percent 100",
       [&](Json& d) {
         d["tipe"] = "diskon";
         // Exactly 100 is the highest percent accepted; the case with 100.5 among the refusals
         // marks the other side of the limit.
         d["rules"][0] = diskon_rule(kopi, kPcs, " Persen ", 100);
       },
       "r.tipe_diskon, r.diskon_value", "persen|100.0"},
      {"nominal 250000",
       [&](Json& d) {
         d["tipe"] = "diskon";
         // The limit of 100 applies to percents only. The amount may even exceed the price of the
         // product, which is 5000 for this unit.
         d["rules"][0] = diskon_rule(kopi, kPcs, "nominal", 250000);
       },
       "r.tipe_diskon, r.diskon_value", "nominal|250000.0"},
      {"one product in two units", [&](Json& d) { d["rules"].push_back(rule(kopi, kBox, {bonus(kopi, kPcs)})); },
       "(SELECT COUNT(*) FROM promo_rules x WHERE x.promo_id = p.id)", "2"},
      {"an inactive product", [&](Json& d) { d["rules"][0]["id_produk"] = gula; }, "r.id_produk", std::to_string(gula)},
      {"a bonus like its own rule", [&](Json& d) { d["rules"][0]["bonuses"][0] = bonus(kopi, kPcs); }, "b.id_produk",
       std::to_string(kopi)},
  };
  int n = 0;
  for (const Stored& c : cases) {
    // The running number gives every promotion a name of its own, and each case is stored beside
    // the earlier ones.
    Json data = buy_get(fmt::format("Promo {}", ++n));
    c.change(data);
    auto id = save(data);
    // Stops at the first record that is refused, since the query below needs the id from the
    // answer.
    ASSERT_TRUE(id.ok()) << c.what << ": " << id.error();
    // A discount rule has no bonus, so the bonuses are joined with LEFT JOIN; an inner join would
    // return no row for it. The order and the limit pick the first bonus of the first rule where a
    // case has several.
    EXPECT_EQ(rows(fmt::format("SELECT {} FROM promos p JOIN promo_rules r ON r.promo_id = p.id "
                               "LEFT JOIN promo_bonuses b ON b.promo_rule_id = r.id WHERE p.id = {} "
                               "ORDER BY r.id, b.id LIMIT 1",
                               c.select, id->get<std::int64_t>())),
              std::vector<std::string>{c.row})
        << c.what;
  }
}

TEST_F(PromoValidation, AnUpdateKeepsTheStoredCodeInItsOwnLetterCase) {
  std::int64_t id = saved(buy_get());
  // A code from before today's rules, with a blank and small letters.
  exec(fmt::format("UPDATE promos SET kode = 'promo lama' WHERE id = {}", id));
  // The record is built anew, with another name, so the name read back later proves that the
  // updates were really written.
  Json data = buy_get("Diubah");
  data["id"] = id;
  // Apart from outer blanks and letter case this is the stored code, so it counts as unchanged and
  // keeps its spelling. As a new code it would be refused for the blank inside.
  data["kode"] = " PROMO LAMA ";
  ASSERT_TRUE(save(data).ok());
  data["kode"] = nullptr;  // no code: the stored one
  ASSERT_TRUE(save(data).ok());
  EXPECT_EQ(rows(fmt::format("SELECT kode, nama FROM promos WHERE id = {}", id)),
            std::vector<std::string>{"promo lama|Diubah"});
  // A code that really differs is treated like any new one and stored in capitals.
  data["kode"] = "baru-1";
  ASSERT_TRUE(save(data).ok());
  EXPECT_EQ(rows(fmt::format("SELECT kode FROM promos WHERE id = {}", id)), std::vector<std::string>{"BARU-1"});
}

// What a file brought in may hold that the save would not write: times as
// the readers read them (a bare date, the online edition's form, a blank) and
// a value beside no discount. Handed back as stored, they stay; changed, they
// are stored as any input is.
struct KeptCase {
  const char* what;
  // The prefix chooses the table and is cut off before the rest goes into the UPDATE; an empty
  // text leaves the row as the save wrote it.
  std::string stored;  // SET clause of promos (p) or its rule (r), as "p: ..." or "r: ..."
  // Applied after the ids are filled in, so it edits a record that already points at the stored
  // promotion and rule.
  std::function<void(Json&)> change;
  std::string select;
  std::string row;
};

TEST_F(PromoValidation, AnUpdateKeepsWhatAFileHoldsWhenHandedBackAsStored) {
  // The cases come in contrasts. A stored bare date sent back unchanged stays bare, but changed to
  // 2 May it gets 00:00:00 like any new start. In the same way 5 beside no discount stays when 5
  // was stored, and becomes NULL when 6 is sent or when nothing was stored. quote() tells an empty
  // text, shown as two quote marks, from NULL.
  const std::vector<KeptCase> cases = {
      {"bare dates handed back", "p: start_at = '2024-05-01', end_at = '2024-05-31'",
       [](Json& d) {
         d["start_at"] = "2024-05-01";
         d["end_at"] = "2024-05-31";
       },
       "p.start_at, p.end_at", "2024-05-01|2024-05-31"},
      {"the online edition's form handed back", "p: start_at = '2024-05-01T08:30:00.000Z'",
       [](Json& d) { d["start_at"] = "2024-05-01T08:30:00.000Z"; }, "p.start_at", "2024-05-01T08:30:00.000Z"},
      {"a blank handed back", "p: end_at = ''", [](Json& d) { d["end_at"] = ""; }, "quote(p.end_at)", "''"},
      {"a bare date changed", "p: start_at = '2024-05-01'", [](Json& d) { d["start_at"] = "2024-05-02"; }, "p.start_at",
       "2024-05-02 00:00:00"},
      {"a bare end sent without one stored", "", [](Json& d) { d["end_at"] = "2024-05-31"; }, "p.end_at",
       "2024-05-31 23:59:59"},
      {"a value beside no discount handed back", "r: diskon_value = 5",
       [](Json& d) { d["rules"][0]["diskon_value"] = 5; }, "r.diskon_value", "5.0"},
      {"a value beside no discount changed", "r: diskon_value = 5", [](Json& d) { d["rules"][0]["diskon_value"] = 6; },
       "quote(r.diskon_value)", "NULL"},
      {"a value beside no discount sent without one stored", "", [](Json& d) { d["rules"][0]["diskon_value"] = 5; },
       "quote(r.diskon_value)", "NULL"},
  };
  int n = 0;
  for (const KeptCase& c : cases) {
    // Adds the name of the case to each failure below, including those raised inside saved.
    SCOPED_TRACE(c.what);
    Json data = buy_get(fmt::format("Promo {}", ++n));
    std::int64_t id = saved(data);
    // The record sent first had no rule id, so it is looked up; the promotion has one rule and
    // therefore one row here.
    std::int64_t rule_id = std::stoll(rows(fmt::format("SELECT id FROM promo_rules WHERE promo_id = {}", id)).at(0));
    // Planted by SQL after the save, because a save would have normalised the value. The three
    // characters skipped are the prefix with its blank.
    if (c.stored.starts_with("p: ")) exec(fmt::format("UPDATE promos SET {} WHERE id = {}", c.stored.substr(3), id));
    if (c.stored.starts_with("r: "))
      exec(fmt::format("UPDATE promo_rules SET {} WHERE id = {}", c.stored.substr(3), rule_id));
    data["id"] = id;
    // The rule has to be sent with its id to be matched with its stored row; otherwise it would be
    // a new rule with no earlier value to keep.
    data["rules"][0]["id"] = rule_id;
    c.change(data);
    ASSERT_TRUE(save(data).ok());
    // Joining the single rule gives exactly one row, so a rule that was added instead of updated
    // would show as a second line.
    EXPECT_EQ(rows(fmt::format("SELECT {} FROM promos p JOIN promo_rules r ON r.promo_id = p.id WHERE p.id = {}",
                               c.select, id)),
              std::vector<std::string>{c.row});
  }
}

// Calls the function directly and uses no fixture, since the result depends only on its arguments.
TEST(PromoDateTime, NormalisesTheFormsTextsAndRefusesTheRest) {
  struct Case {
    std::optional<std::string> in;
    // Decides how a missing time is filled: a bare date becomes 00:00:00 as a start and 23:59:59
    // as an end, and missing seconds become 00 or 59.
    bool is_end;
    std::string out;  // "-" for none
  };
  // Seconds that are given stay as they are, even for an end, and whatever follows them is cut off
  // without shifting the time. 2023 was no leap year, so its 29 February is refused. The hint
  // about the format comes for texts of another length than a date with or without time:
  // "2024-5-1" has 8 characters, while "2024/05/01" has the right 10 and gets the short message.
  const std::vector<Case> cases = {
      {std::nullopt, false, "-"},
      {"", true, "-"},
      {" \n", true, "-"},
      {"2024-05-01", false, "2024-05-01 00:00:00"},
      {"2024-05-01", true, "2024-05-01 23:59:59"},
      {"2024-05-01T08:30", true, "2024-05-01 08:30:59"},
      {"2024-05-01T08:30:15.250Z", true, "2024-05-01 08:30:15"},
      {" 2024-12-31 23:59:59 ", false, "2024-12-31 23:59:59"},
      {"2023-02-29", false, "X tidak valid"},
      {"2024-13-01", false, "X tidak valid"},
      {"2024-05-01 08:60", false, "X tidak valid"},
      {"2024/05/01", false, "X tidak valid"},
      {"2024-5-1", false, "X tidak valid (gunakan format tanggal yang benar)"},
      {"2024-05-01 8:30", false, "X tidak valid (gunakan format tanggal yang benar)"},
      {"besok", true, "X tidak valid (gunakan format tanggal yang benar)"},
  };
  for (const Case& c : cases) {
    auto r = normalize_promo_datetime(c.in, "X", c.is_end);
    // Folds the three outcomes into one text: the message of a refusal, the normalised time, or
    // "-" for an accepted input that holds no date.
    std::string got = !r ? r.error() : r->value_or("-");
    EXPECT_EQ(got, c.out) << c.in.value_or("(none)");
  }
}

TEST_F(PromoValidation, TheRecordIsDecodedStrictly) {
  // Any problem within the record is reported under the argument data, however deep it lies; the
  // rest of the message says what was found and expected.
  const std::string prefix = "invalid args `data` for command `db_save_promo`: ";
  auto refused = [&](const Json& data) { return refusal("db_save_promo", {{"actorId", 1}, {"data", data}}); };
  // The record itself must be an object. The next cases put a wrong type in the place of a rule
  // and then of a bonus.
  EXPECT_EQ(refused(5), prefix + "invalid type: integer `5`, expected struct PromoInput");
  Json d = buy_get();
  d["rules"][0] = "x";
  EXPECT_EQ(refused(d), prefix + "invalid type: string \"x\", expected struct PromoRuleInput");
  d = buy_get();
  d["rules"][0]["bonuses"][0] = true;
  EXPECT_EQ(refused(d), prefix + "invalid type: boolean `true`, expected struct PromoBonusInput");
  d = buy_get();
  // A null list is refused while decoding, unlike an absent one, which gets as far as the message
  // that at least one rule is needed.
  d["rules"] = nullptr;
  EXPECT_EQ(refused(d), prefix + "invalid type: null, expected a sequence");
  d = buy_get();
  d["rules"][0]["bonuses"] = nullptr;
  EXPECT_EQ(refused(d), prefix + "invalid type: null, expected a sequence");
  d = buy_get();
  // The tables store the flag as 1, but the record must send true or false; a number is not
  // converted.
  d["is_active"] = 1;
  EXPECT_EQ(refused(d), prefix + "invalid type: integer `1`, expected a boolean");
  d = buy_get();
  // An id with a fraction is refused and not rounded to a product that may exist.
  d["rules"][0]["id_produk"] = 1.5;
  EXPECT_EQ(refused(d), prefix + "invalid type: floating point `1.5`, expected i64");
  d = buy_get();
  d.erase("tipe");
  EXPECT_EQ(refused(d), prefix + "missing field `tipe`");
  // This argument stands beside data and not within it, so the message names actorId and has a
  // different form.
  EXPECT_EQ(refusal("db_save_promo", {{"data", buy_get()}}),
            "invalid args `actorId` for command `db_save_promo`: command db_save_promo missing required key actorId");
  // Null reads as absent in the other optional fields; a whole number serves as a price.
  d = buy_get();
  // A null id makes this a create, and the other nulls must not fail the decoding either.
  for (const char* key : {"id", "kode", "prioritas", "start_at", "end_at", "is_active"}) d[key] = nullptr;
  d["rules"][0]["bonuses"][0]["harga_tebus"] = 2500;
  d["rules"][0]["bonuses"][0]["is_multiple"] = nullptr;
  ASSERT_TRUE(save(d).ok());
  // There is no WHERE, so the single row also shows that none of the refused records above left a
  // bonus behind. The whole number 2500 is stored as a real.
  EXPECT_EQ(rows("SELECT harga_tebus, is_multiple FROM promo_bonuses"), std::vector<std::string>{"2500.0|1"});

  // A field given twice, at any depth, refuses the call.
  std::string rule = fmt::format(R"({{"id_produk": {0}, "id_satuan": 1, "beli_qty": 1, "beli_qty": 2,
                                      "bonuses": [{{"id_produk": {1}, "id_satuan": 1, "bonus_qty": 1}}]}})",
                                 kopi_, teh_);
  // The body is sent as text, because a JSON value built in C++ cannot hold the same key twice.
  EXPECT_EQ(refusal_of_body(
                "db_save_promo",
                fmt::format(R"({{"actorId": 1, "data": {{"nama": "A", "tipe": "buy_get", "rules": [{}]}}}})", rule)),
            prefix + "duplicate field `beli_qty`");
  // The record also lacks its rules, yet the repeated name is what gets reported, as decoding ends
  // before the rules are checked.
  EXPECT_EQ(refusal_of_body("db_save_promo", R"({"actorId": 1, "data": {"nama": "A", "nama": "B", "tipe": "diskon"}})"),
            prefix + "duplicate field `nama`");
  // Only the promotion with the null fields exists, so neither of the repeated keys led to a save.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM promos"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace orven::db
