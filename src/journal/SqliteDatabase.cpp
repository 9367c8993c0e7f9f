/*
 * Owns a single connection handle, null until Open succeeds. Opening again or move-assigning
 * closes the old handle first, a move leaves its source null so that one object does the closing,
 * and Execute answers SQLITE_MISUSE while no handle is held.
 */
#include "journal/SqliteDatabase.h"

#include <sqlite3.h>

#include <utility>

namespace tovanu {

SqliteDatabase::~SqliteDatabase() {
    // Statements are owned by objects that end before the database does.
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        if (db_ != nullptr) sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

int SqliteDatabase::Open(const std::filesystem::path& path) {
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    sqlite3* db = nullptr;
    const int result =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (result != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, so it is closed here; db_
        // stays null.
        sqlite3_close_v2(db);
        return result;
    }
    sqlite3_extended_result_codes(db, 1);
    db_ = db;
    return SQLITE_OK;
}

int SqliteDatabase::Execute(std::string_view sql) {
    if (db_ == nullptr) return SQLITE_MISUSE;
    // sqlite3_exec needs a terminating NUL, which a view does not promise.
    const std::string text(sql);
    return sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
}

std::string SqliteDatabase::ErrorMessage() const {
    return db_ != nullptr ? sqlite3_errmsg(db_) : "no database";
}

}  // namespace tovanu
