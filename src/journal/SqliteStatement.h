// One prepared SQLite statement, finalized with the object. Outside text
// only ever enters through the Bind calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace tovanu {

class SqliteDatabase;

class SqliteStatement {
public:
    SqliteStatement(const SqliteDatabase& database, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // SQLITE_OK when the statement was prepared.
    int PrepareResult() const { return prepared_; }
    explicit operator bool() const { return statement_ != nullptr; }

    // Parameters are numbered from 1. Text is bound as bytes (GBK here).
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& Bind(int index, std::int64_t value);
    SqliteStatement& BindNull(int index);
    // SQLITE_ROW, SQLITE_DONE or an error code; an earlier bind failure wins.
    int Step();
    // Ready for another run with new parameters.
    void Reset();

    std::int64_t Integer(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3_stmt* statement_ = nullptr;
    int prepared_ = 0;
    int bindError_ = 0;
};

}  // namespace tovanu
