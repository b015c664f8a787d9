-- v003_users_username.sql
-- Sign-in by user name, and a store for secrets kept apart from the key-value
-- table that the page can write.

ALTER TABLE users ADD COLUMN username TEXT;

-- Unique without regard to case; any number of users may have no user name.
CREATE UNIQUE INDEX IF NOT EXISTS idx_users_username ON users(username COLLATE NOCASE)
WHERE username IS NOT NULL;

CREATE TABLE IF NOT EXISTS app_secret (
  key TEXT NOT NULL PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at TEXT
);
