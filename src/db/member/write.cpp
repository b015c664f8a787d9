// Members: create, edit and delete, with their member codes.

#include <fmt/format.h>

#include <array>

#include "db/audit_log.h"
#include "db/codec/unicode_text.h"
#include "db/master_data.h"
#include "db/member.h"
#include "db/stored_rules.h"
#include "db/text_rules.h"
#include "db/user.h"

namespace orven::db {
namespace {

// Creates, updates and deletes members, and declares the rules their stored columns are judged by.
// The three writes share one path: the Admin check, then the checks on the input or on the
// member's use, then a single statement on the member table, then an audit entry. A failed check
// ends the operation before the row is touched, and a database error comes back as a failure
// through db_errors_as_failure.
constexpr std::size_t kMemberNameMaxChars = 100;
constexpr std::size_t kMemberAlamatMaxChars = 255;
constexpr std::string_view kMemberAuditTable = "member";
constexpr const char* kMasterWriteMemberMemberNotFound = "Member tidak ditemukan";

// The code stays nullable, unlike the name, because update_member treats a member without a code
// differently.
constexpr std::string_view kSelectStored = "SELECT kode_member, COALESCE(nama, '') FROM member WHERE id_member = ?1";
constexpr std::string_view kMemberInsert =
    "INSERT INTO member (kode_member, nama, alamat, telepon, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, datetime('now','localtime'), datetime('now','localtime'))";
constexpr std::string_view kMemberUpdate =
    "UPDATE member SET kode_member = ?1, nama = ?2, alamat = ?3, telepon = ?4, "
    "updated_at = datetime('now','localtime') WHERE id_member = ?5";
constexpr std::string_view kMemberDelete = "DELETE FROM member WHERE id_member = ?1";
constexpr std::string_view kCountSales = "SELECT COUNT(*) FROM penjualan WHERE id_member = ?1";
constexpr std::string_view kCountPointLog = "SELECT COUNT(*) FROM point_log WHERE id_member = ?1";

struct Stored {
  std::optional<std::string> kode;
  std::string nama;  // empty when NULL
};

Result<Stored> get_stored(Db& db, std::int64_t id) {
  auto q = db.query(kSelectStored);
  q.bind_all(id);
  if (!q.step()) return fail(kMasterWriteMemberMemberNotFound);
  return Stored{q.opt_text(0), q.text(1)};
}

// The typed code trimmed; none when absent or blank.
std::optional<std::string_view> typed_code(const MemberInput& input) {
  // The view answered points into input's own string, so input must outlive it.
  if (!input.kode_member) return std::nullopt;
  std::string_view code = trim_white_space(*input.kode_member);
  if (code.empty()) return std::nullopt;
  return code;
}

// Name, address and telephone checked and normalised, in the order of the
// messages; a typed code holding a control character is refused.
Result<MemberInput> checked_fields(const MemberInput& input) {
  // kode_member stays empty in the result: the callers settle the code themselves, from input.
  MemberInput out;
  ORVEN_TRY(out.nama, require_name(input.nama, "Nama member", kMemberNameMaxChars));
  // Judges the code as typed, before trimming. This also covers a code that update_member keeps
  // unchanged, which never reaches validate_member_code.
  if (typed_code(input)) ORVEN_CHECK(check_code_chars(*input.kode_member, "Kode member"));
  ORVEN_TRY(out.alamat, optional_text(input.alamat, "Alamat", kMemberAlamatMaxChars));
  ORVEN_TRY(out.telepon, normalize_phone(input.telepon));
  return out;
}

Status refuse_taken_code(Db& db, const std::string& code, std::int64_t exclude_id) {
  if (member_code_taken(db, code, exclude_id))
    return fail(fmt::format("Kode member \"{}\" sudah dipakai member lain", code));
  return ok();
}

}  // namespace

Result<std::int64_t> create_member(Db& db, std::int64_t actor_id, const MemberInput& input) {
  return db_errors_as_failure([&]() -> Result<std::int64_t> {
    ORVEN_CHECK(require_admin(db, actor_id));
    ORVEN_TRY(MemberInput m, checked_fields(input));
    std::string kode;
    if (auto typed = typed_code(input)) {
      ORVEN_TRY(kode, validate_member_code(*typed));
    } else {
      kode = generate_member_code(db);
    }
    // Generated codes pass the same test as typed ones; the excluded id is 0 because the new
    // member has no id yet.
    ORVEN_CHECK(refuse_taken_code(db, kode, 0));
    db.query(kMemberInsert).bind_all(kode, m.nama, m.alamat, m.telepon).run();
    // Must be read before the audit entry is written, since another insert on this connection
    // would change it.
    std::int64_t id = db.last_insert_id();
    write_audit_log(db, actor_id, "member.create", kMemberAuditTable, id, Json{{"kode", kode}, {"nama", m.nama}});
    return id;
  });
}

Status update_member(Db& db, std::int64_t actor_id, std::int64_t id, const MemberInput& input) {
  return db_errors_as_failure([&]() -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    // Comes before the field checks, so an unknown id is answered as not found whatever the input
    // holds. The old code and name are also needed for the audit entry.
    ORVEN_TRY(Stored stored, get_stored(db, id));
    ORVEN_TRY(MemberInput m, checked_fields(input));
    std::string kode;
    if (auto typed = typed_code(input)) {
      // A stored code sent back unchanged is kept as it is, even an older one
      // the typed-code rule would refuse today.
      if (stored.kode && *typed == *stored.kode) {
        kode = *stored.kode;
      } else {
        // Only a changed code has to meet today's rule: a stored "A1" sent back as " A1 " is kept
        // above, while changing it to "A2" fails here on the three-character minimum.
        ORVEN_TRY(kode, validate_member_code(*typed));
      }
    } else if (stored.kode) {
      // A blank code field means no change; it does not clear the code.
      kode = *stored.kode;
    } else {
      // Reached only by a member stored with a NULL code, who gets a number on the first edit that
      // types none.
      kode = generate_member_code(db);
    }
    // The member's own id is excluded, or keeping its code would be refused as a duplicate.
    ORVEN_CHECK(refuse_taken_code(db, kode, id));
    db.query(kMemberUpdate).bind_all(kode, m.nama, m.alamat, m.telepon, id).run();
    write_audit_log(
        db, actor_id, "member.update", kMemberAuditTable, id,
        Json{{"kode_lama", json_or_null(stored.kode)}, {"kode", kode}, {"nama_lama", stored.nama}, {"nama", m.nama}});
    return ok();
  });
}

Status delete_member(Db& db, std::int64_t actor_id, std::int64_t id) {
  return db_errors_as_failure([&]() -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    // Read while the row still exists: the refusal names the member, and the audit entry records
    // the code and name after the row is gone.
    ORVEN_TRY(Stored stored, get_stored(db, id));
    // Voided sales and every ledger row count: the history keeps naming the member.
    const std::array<UsageItem, 2> items = {{
        {count_usage(db, kCountSales, id), "transaksi penjualan"},
        {count_usage(db, kCountPointLog, id), "catatan point"},
    }};
    // Zero counts are left out of the text, so an empty one means the member is unused. With 3
    // sales and no point entries it reads "3 transaksi penjualan", and the delete is refused.
    if (std::string usage = format_usage_list(items); !usage.empty()) {
      return fail(fmt::format("Member \"{}\" sudah punya {}, sehingga tidak bisa dihapus.", stored.nama, usage));
    }
    db.query(kMemberDelete).bind_all(id).run();
    write_audit_log(db, actor_id, "member.delete", kMemberAuditTable, id,
                    Json{{"kode", json_or_null(stored.kode)}, {"nama", stored.nama}});
    return ok();
  });
}

// The rules call the same checks and length limits as the writes above, so a limit changed there
// applies to stored rows too.
void add_member_stored_rules(StoredRules& rules) {
  rules.texts.push_back({"member", "kode_member", [](std::string_view text, std::string_view label) {
                           // A stored code is kept as it is on every edit: only its characters are judged.
                           return check_code_chars(text, label);
                         }});
  // A name is required: a blank one is checked too, as the writer refuses it.
  rules.texts.push_back({"member", "nama",
                         [](std::string_view text, std::string_view label) {
                           return stored_status(require_name(text, label, kMemberNameMaxChars));
                         },
                         false});
  rules.texts.push_back({"member", "alamat", [](std::string_view text, std::string_view label) {
                           return stored_status(optional_text(std::string(text), label, kMemberAlamatMaxChars));
                         }});
  rules.texts.push_back({"member", "telepon", [](std::string_view text, std::string_view) {
                           return stored_status(normalize_phone(std::string(text)));
                         }});
  rules.codes.push_back({{{"member", "kode_member", "id_member"}}});
  rules.declare("member", StoredForm::Key, {"id_member"});
  rules.declare("member", StoredForm::Time, {"created_at", "updated_at"});
  // The member's point totals the ledger keeps.
  rules.declare("member", StoredForm::Figure, {"total_point", "total_point_earned", "total_point_used"});
}

}  // namespace orven::db
