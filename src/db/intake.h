#pragma once
// The one check that every file of rows brought into the shop passes before
// anything of it is installed or copied. The restore of a backup and the
// import of the online edition's database both run it on their private copy,
// so the same file gets the same verdict on either road. A value the
// program's readers could not read, or one past the bound its writer keeps,
// would come in as it is: every screen that reads the row would fail after,
// or the record could not be saved unchanged, or the next id would not fit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/store/database.h"

namespace orven::db {

// Which road brings the file in; only the refusal's words differ.
enum class IntakeRoad { Restore, Import };

// Every table of the program's own schema (the derived data's aside, which
// both roads make afresh) that the attached `schema` ("main" of a private
// copy, "legacy" of an import) holds, column by column where the file's
// table has the program's column (letter case aside):
// - each value as the readers read its column, after the conversion the
//   column's type applies: whole numbers where a whole number is read, at the
//   width it is read at (a real that is a whole number counts as one; a
//   fraction, a text that is no number or a blob does not); a number where a
//   real is read; text or a number where text is read (never a blob);
// - each row as its writer keeps it (db/stored_rules.h, the writers' own
//   rules): each figure within the bounds its writer names (a NULL read as
//   0, unless the writer's bound takes it as it is), else 0 to
//   9,007,199,254,740,991, the largest whole number the page holds exactly
//   (money, points, quantities, and the ids, positions and counters of
//   sqlite_sequence, so the next one has room; none below zero); each text
//   through its writer's own check (a blank value is passed where the writer's
//   rule leaves it so);
// - each rule a writer keeps across a row's columns (StoredRowRule: a
//   FIFO layer with no piece left holds no value), and with the figures of
//   its record's rows in other tables (a sale's total is what its lines ask),
//   refused at its column as past the bound;
// - each rule a writer keeps across a record's rows (StoredGroupRule: one
//   base unit per product, a unit once per product and at most ten, a
//   product and unit once per promotion's rules): the row that carries the
//   count past its bound is refused at its column, as past the bound, or as
//   "sudah dipakai" where each row of the record is a key of its own; a
//   record with none of its rows in the table (a product without units, a
//   promotion without rules, a buy-get rule without bonuses, as a file of the
//   online edition without that table brings it) is taken;
// - each code and name the writers keep unique held by one record only,
//   ASCII letter case aside: the second holder is refused;
// - each link to another record its writers keep (StoredLink): a row naming
//   a record the file's table of it does not hold (a sale's member, a sale
//   line's sale, a payment's bill) is refused at the column that names it,
//   as past the bound; a link into a table the file lacks is left to what
//   the import fills in;
// - what the rows naming one record carry together, within what that record
//   holds (StoredWithin: the pieces a sale's active returns take back within
//   those its regular lines sold, their refunds within its total, a bill's
//   active payments within what it asked): the row that carries the sum past
//   it is refused at its column, as past the bound.
// The first row that fails, by its table, its row's place in the table's
// own order (1 for the first) and its column, is refused:
//   Import:  "Gagal mengimpor tabel '{table}': baris {n} kolom '{column}'
//             {reason}. Rapikan data di sumber (mis. duplikat) lalu coba
//             lagi — tidak ada yang berubah."
//   Restore: "Gagal memulihkan tabel '{table}': baris {n} kolom '{column}'
//             {reason}. Backup ini tidak dipakai — tidak ada yang berubah."
// where the reason is "bukan bilangan bulat" (a whole number or number read
// that does not read), "bukan teks" (a blob where text is read), "di luar
// batas" (past the bound), "sudah dipakai" (a code another record holds) or
// the writer's own words (the text check's ending, "tidak boleh berisi
// karakter kontrol", "wajib diisi", where it names the value; else its whole
// message, "Nomor telepon harus 6–16 digit"). A database failure is answered
// as its text. Never throws.
Status check_intake(Db& db, std::string_view schema, IntakeRoad road);

// The import's refusal of one table, for any reason (the intake's own, or
// the engine's text when a table's copy fails).
std::string intake_import_refusal(std::string_view table, std::string_view reason);

// The tables check_intake looks at, in its order.
std::vector<std::string_view> intake_tables();
// check_intake of one of those tables alone; ok when the file lacks it. The
// first refusal of the tables in order is check_intake's. Never throws.
Status check_intake_table(Db& db, std::string_view schema, std::string_view table, IntakeRoad road);

}  // namespace orven::db
