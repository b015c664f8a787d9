// The expense records' part of the writers' rules, on the bounds their writer
// checks.

#include "db/pengeluaran.h"

#include "db/stored_rules.h"
#include "db/text_rules.h"

namespace orven::db {

void add_pengeluaran_stored_rules(StoredRules& rules) {
  rules.bounds.push_back(kBiayaNominal);
  rules.texts.push_back({"pengeluaran", "kategori", [](std::string_view text, std::string_view label) {
                           return stored_status(require_name(text, label, kBiayaKategoriMaxChars));
                         }});
  rules.texts.push_back({"pengeluaran", "deskripsi", [](std::string_view text, std::string_view label) {
                           return stored_status(require_text(text, label, kBiayaTextMaxChars));
                         }});
  rules.texts.push_back({"pengeluaran", "void_reason", [](std::string_view text, std::string_view label) {
                           return stored_status(require_text(text, label, kBiayaTextMaxChars));
                         }});
  // Who recorded or voided an expense: the account may be gone since.
  rules.links.push_back({"pengeluaran", "id_user", StoredLinkKind::Outlived});
  rules.links.push_back({"pengeluaran", "voided_by", StoredLinkKind::Outlived});
  rules.declare("pengeluaran", StoredForm::Key, {"id_pengeluaran"});
  rules.declare("pengeluaran", StoredForm::Set, {"status"}, {"aktif", "void"});
  rules.declare("pengeluaran", StoredForm::Time, {"created_at", "updated_at", "voided_at"});
  rules.declare("pengeluaran", StoredForm::Date, {"tanggal"});
}

}  // namespace orven::db
