// One open SQLite database connection, closed with the object.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;

namespace tovanu {

class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens (read-write, creating it when missing) the file at `path`; the
    // SQLite result code (SQLITE_OK on success).
    int Open(const std::filesystem::path& path);
    explicit operator bool() const { return db_ != nullptr; }
    sqlite3* get() const { return db_; }

    // Runs statements without parameters; the SQLite result code.
    int Execute(std::string_view sql);
    // The connection's last error message (UTF-8, English).
    std::string ErrorMessage() const;

private:
    sqlite3* db_ = nullptr;
};

}  // namespace tovanu
