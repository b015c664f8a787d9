// The failed-attempt throttle shared by sign-in, the own password change, the
// recovery-key renewal and the recovery-key password reset.

#include <fmt/format.h>
#include <openssl/sha.h>

#include <algorithm>

#include "db/codec/unicode_text.h"
#include "db/user.h"

namespace orven::db {

namespace {

using std::chrono::seconds;

constexpr std::uint32_t kFreeFailures = 4;
constexpr seconds kFirstLock{5};
constexpr std::uint32_t kMaxDoublings = 6;
constexpr seconds kMaxLock{300};

bool lock_running(const AttemptState& s, MonoTime now) { return s.locked_until && *s.locked_until > now; }

// Keeps the table bounded without ever lifting a running lock: keys that were
// never locked go first, then keys whose lock has lapsed. The key being
// counted keeps its entry, so a flood of invented names cannot reset it.
void evict_for_room(LoginAttempts& table, const std::string& keep, MonoTime now) {
  auto evict_if = [&](auto pred) {
    for (auto it = table.entries.begin(); it != table.entries.end();) {
      it = (it->first != keep && pred(it->second)) ? table.entries.erase(it) : std::next(it);
    }
  };
  evict_if([](const AttemptState& s) { return !s.locked_until; });
  if (table.entries.size() > kLoginAttemptsLimit) {
    evict_if([&](const AttemptState& s) { return !lock_running(s, now); });
  }
}

}  // namespace

LoginAttempts& login_attempts() {
  static LoginAttempts table;
  return table;
}

std::string login_key(std::string_view identifier) { return to_lower(trim_white_space(identifier)); }

std::string attempt_entry_key(std::string_view key) {
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(),
         reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

Status check_login_lockout(LoginAttempts& table, std::string_view key, MonoTime now) {
  std::string entry_key = attempt_entry_key(key);
  std::lock_guard lock(table.mutex);
  auto it = table.entries.find(entry_key);
  if (it == table.entries.end() || !lock_running(it->second, now)) return ok();
  auto remaining = std::chrono::duration_cast<seconds>(*it->second.locked_until - now).count() + 1;
  return fail(fmt::format("Terlalu banyak percobaan gagal. Coba lagi dalam {} detik.", remaining));
}

void record_login_failure(LoginAttempts& table, std::string_view key, MonoTime now) {
  std::string entry_key = attempt_entry_key(key);
  std::lock_guard lock(table.mutex);
  if (table.entries.size() > kLoginAttemptsLimit) evict_for_room(table, entry_key, now);
  AttemptState& state = table.entries[entry_key];
  if (state.fails < UINT32_MAX) ++state.fails;
  if (state.fails > kFreeFailures) {
    std::uint32_t doublings = std::min(state.fails - (kFreeFailures + 1), kMaxDoublings);
    seconds lock_time = std::min<seconds>(kFirstLock * (1 << doublings), kMaxLock);
    state.locked_until = now + lock_time;
  }
}

void clear_login_failures(LoginAttempts& table, std::string_view key) {
  std::string entry_key = attempt_entry_key(key);
  std::lock_guard lock(table.mutex);
  table.entries.erase(entry_key);
}

}  // namespace orven::db
