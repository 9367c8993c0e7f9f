/*
 * Runs one SQL statement through prepare, bind, step and column reads, with Reset between runs.
 * Errors are held back: the constructor keeps the prepare result and the binds keep their first
 * failure, so a caller can chain binds and check only Step. Column reads are for the row that Step
 * just returned.
 */
#include "journal/SqliteStatement.h"

#include <sqlite3.h>

#include "journal/SqliteDatabase.h"

namespace tovanu {

SqliteStatement::SqliteStatement(const SqliteDatabase& database, std::string_view sql) {
    prepared_ = database ? sqlite3_prepare_v2(database.get(), sql.data(),
                                              static_cast<int>(sql.size()), &statement_, nullptr)
                         : SQLITE_MISUSE;
    if (prepared_ != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    if (statement_ == nullptr) return *this;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may end before Step.
    const int result = sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                           SQLITE_TRANSIENT, SQLITE_UTF8);
    if (result != SQLITE_OK && bindError_ == SQLITE_OK) bindError_ = result;
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
    if (statement_ == nullptr) return *this;
    const int result = sqlite3_bind_int64(statement_, index, value);
    if (result != SQLITE_OK && bindError_ == SQLITE_OK) bindError_ = result;
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
    if (statement_ == nullptr) return *this;
    const int result = sqlite3_bind_null(statement_, index);
    if (result != SQLITE_OK && bindError_ == SQLITE_OK) bindError_ = result;
    return *this;
}

int SqliteStatement::Step() {
    // Empty or comment-only SQL prepares with SQLITE_OK but yields no statement, hence the
    // SQLITE_MISUSE case.
    if (statement_ == nullptr) return prepared_ != SQLITE_OK ? prepared_ : SQLITE_MISUSE;
    if (bindError_ != SQLITE_OK) return bindError_;
    return sqlite3_step(statement_);
}

void SqliteStatement::Reset() {
    if (statement_ == nullptr) return;
    sqlite3_reset(statement_);
    // sqlite3_reset keeps bound values; without clearing, a parameter left unbound in the next run
    // would reuse the old one.
    sqlite3_clear_bindings(statement_);
    bindError_ = SQLITE_OK;
}

std::int64_t SqliteStatement::Integer(int column) const {
    return statement_ != nullptr ? sqlite3_column_int64(statement_, column) : 0;
}

std::string SqliteStatement::Text(int column) const {
    if (statement_ == nullptr) return {};
    // Read as a blob, the stored bytes come back without text conversion; the size is asked
    // afterwards so that it fits that form. NULL and zero-length values both give "", and IsNull
    // tells them apart.
    const auto* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes != nullptr ? std::string(static_cast<const char*>(bytes), size) : std::string();
}

bool SqliteStatement::IsNull(int column) const {
    return statement_ == nullptr || sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

}  // namespace tovanu
