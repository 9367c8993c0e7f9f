/*
 * Keeps the shipment journal in one SQLite file: gift orders, tracking numbers, consignment posts
 * and the automatic rounds. Open hands out a journal once the file has the current schema, or else
 * a notice saying why not. A journal's writes go through InTransaction. A gift order or a post is
 * entered first as unsettled (BeginPlacement, ClaimPlacement, BeginPost, ClaimPost) and settled by
 * a later call (ConfirmPlacement, EndPost), so a run cut in between leaves a trace. The claims
 * look and insert under one write lock, which lets several processes share the file. Failed writes
 * leave their reason in lastError_.
 */
#include "journal/ShipmentJournal.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <limits>
#include <system_error>

#include "data/Charset.h"
#include "data/YuanAmount.h"
#include "journal/SqliteStatement.h"

namespace tovanu {

namespace fs = std::filesystem;

namespace {

// Version 1. In gift_order, state 0 is an order whose result is unknown and 1 a placed one; the
// partial index covers just the unknown rows. A consignment with a NULL outcome has begun and not
// ended. A file past version 0 does not run this step again, so a change to a table needs a new
// step at the end of kMigrations, not an edit here.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE placement_attempt(
    id INTEGER PRIMARY KEY,
    sent_at INTEGER NOT NULL
);
CREATE TABLE gift_order(
    id INTEGER PRIMARY KEY,
    attempt_id INTEGER NOT NULL REFERENCES placement_attempt(id) ON DELETE CASCADE,
    trade_id TEXT NOT NULL,
    recipient TEXT NOT NULL,
    name TEXT NOT NULL,
    phone TEXT NOT NULL,
    gift TEXT NOT NULL,
    sender TEXT NOT NULL,
    unit_price TEXT NOT NULL,
    state INTEGER NOT NULL,
    member_order_no TEXT NOT NULL DEFAULT ''
);
CREATE INDEX gift_order_trade ON gift_order(trade_id);
CREATE INDEX gift_order_attempt ON gift_order(attempt_id);
CREATE INDEX gift_order_unknown ON gift_order(state) WHERE state = 0;
CREATE INDEX placement_attempt_sent ON placement_attempt(sent_at);
CREATE INDEX gift_order_recipient ON gift_order(phone, name);
CREATE TABLE tracking(
    trade_id TEXT PRIMARY KEY,
    courier TEXT NOT NULL,
    mail_no TEXT NOT NULL,
    seen_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE consignment(
    id INTEGER PRIMARY KEY,
    trade_id TEXT NOT NULL,
    courier TEXT NOT NULL,
    mail_no TEXT NOT NULL,
    posted INTEGER NOT NULL,
    started_at INTEGER NOT NULL,
    outcome INTEGER,
    detail TEXT NOT NULL DEFAULT '',
    ended_at INTEGER
);
CREATE INDEX consignment_trade ON consignment(trade_id, id);
CREATE INDEX consignment_started ON consignment(started_at);
)sql";

// Version 2: the rounds of the automatic consignment.
constexpr std::string_view kSyncRounds = R"sql(
CREATE TABLE sync_round(
    id INTEGER PRIMARY KEY,
    started_at INTEGER NOT NULL,
    ended_at INTEGER NOT NULL,
    shipped INTEGER NOT NULL,
    failed INTEGER NOT NULL,
    note TEXT NOT NULL DEFAULT ''
);
)sql";

// Version 3: the shop of every entry, so that several shops can share one
// file, and 全自动's rounds, decisions, dismissed orders and events.
constexpr std::string_view kAutoRounds = R"sql(
ALTER TABLE gift_order ADD COLUMN shop TEXT NOT NULL DEFAULT '';
ALTER TABLE consignment ADD COLUMN shop TEXT NOT NULL DEFAULT '';
ALTER TABLE sync_round ADD COLUMN shop TEXT NOT NULL DEFAULT '';
CREATE TABLE auto_round(
    id INTEGER PRIMARY KEY,
    started_at INTEGER NOT NULL,
    ended_at INTEGER NOT NULL,
    shop TEXT NOT NULL DEFAULT '',
    new_orders INTEGER NOT NULL,
    ordered INTEGER NOT NULL,
    amount_fen INTEGER NOT NULL,
    unknown INTEGER NOT NULL,
    held INTEGER NOT NULL,
    note TEXT NOT NULL DEFAULT '',
    gift_seen INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX auto_round_started ON auto_round(started_at);
CREATE TABLE auto_decision(
    id INTEGER PRIMARY KEY,
    round_id INTEGER NOT NULL REFERENCES auto_round(id) ON DELETE CASCADE,
    trade_id TEXT NOT NULL,
    line TEXT NOT NULL,
    verdict INTEGER NOT NULL,
    reason TEXT NOT NULL DEFAULT '',
    shop TEXT NOT NULL DEFAULT ''
);
CREATE INDEX auto_decision_round ON auto_decision(round_id);
CREATE INDEX auto_decision_trade ON auto_decision(trade_id, id);
CREATE TABLE dismissed_order(
    trade_id TEXT PRIMARY KEY,
    at INTEGER NOT NULL,
    shop TEXT NOT NULL DEFAULT ''
) WITHOUT ROWID;
CREATE TABLE auto_event(
    id INTEGER PRIMARY KEY,
    at INTEGER NOT NULL,
    shop TEXT NOT NULL DEFAULT '',
    kind TEXT NOT NULL,
    text TEXT NOT NULL DEFAULT ''
);
CREATE INDEX auto_event_at ON auto_event(at);
)sql";

// The schema steps: entry i brings a file from version i to i + 1.
constexpr std::string_view kMigrations[] = {kSchema, kSyncRounds, kAutoRounds};
// OpenAndMigrate indexes kMigrations with every version below kSchemaVersion, so a constant raised
// without its step would read past the array. Three steps go with version 3.
static_assert(std::size(kMigrations) == ShipmentJournal::kSchemaVersion);

// `systemError`: the errno of SQLite's last failed system call. A write the
// disk had no room for may come back as an I/O error (the shared-memory file
// or the log grown, a sync): it is a full disk all the same.
std::string Reason(int code, int systemError = 0) {
    // SQLite's extended codes keep the primary code in the low byte: SQLITE_IOERR_WRITE is 778,
    // and 778 & 0xFF is 10, SQLITE_IOERR. Comparing the whole number would miss such variants.
    if ((code & 0xFF) == SQLITE_IOERR && (systemError == ENOSPC || systemError == EDQUOT))
        code = SQLITE_FULL;
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return charset::Gbk("文件被其他程序占用");
        case SQLITE_FULL:
            return charset::Gbk("磁盘已满");
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return charset::Gbk("没有写入权限");
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return charset::Gbk("文件已损坏");
        case SQLITE_IOERR:
            return charset::Gbk("读写出错");
        default:
            // Shows the whole code, extended part included, because the low byte alone would lose
            // the detail.
            return charset::Gbk("错误代码 ") + std::to_string(code);
    }
}

// Without an open connection there is no errno to ask for, and 0 leaves Reason to judge by the
// SQLite code alone.
int SystemError(const SqliteDatabase& db) {
    return db ? sqlite3_system_errno(db.get()) : 0;
}

// Wraps a reason into the full sentence Open returns when it hands out no journal: without one,
// neither ordering nor shipping goes ahead.
std::string Unavailable(const std::string& reason) {
    return charset::Gbk("发货记录无法使用（") + reason +
           charset::Gbk("），下单和发货前无法记录，将不会执行。");
}

// The two codes that let Open rename the file and begin a new one. Adding a passing condition such
// as SQLITE_BUSY here would push a good journal aside.
bool Damaged(int code) {
    return (code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB;
}

// Local time as in "20240501-080503": 15 characters and the terminator, well within the 32 bytes.
std::string TimeSuffix() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Creates the file owner-only unless it exists; a link in its place is
// refused. errno-style error, 0 on success.
int CreatePrivate(const fs::path& file) {
    // O_NOFOLLOW makes the call fail with ELOOP when the last part of the path is a symbolic link,
    // and Open has a text of its own for that. The mode 0600 applies when the file is created; an
    // existing file keeps its contents and its permissions.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// Moves a damaged file (and its write-ahead log) aside; the new name.
fs::path MoveAside(const fs::path& file) {
    const fs::path broken = file.string() + ".broken-" + TimeSuffix();
    std::error_code error;
    fs::rename(file, broken, error);
    // The log takes the new name plus "-wal", where SQLite looks for it beside the renamed file;
    // left behind, it would lie next to the fresh database. The "-shm" file is just an index
    // SQLite can rebuild from the log, so it is deleted.
    fs::rename(file.string() + "-wal", broken.string() + "-wal", error);
    fs::remove(file.string() + "-shm", error);
    // Errors above are not reported here: if the damaged file could not be moved, Open's second
    // try meets the damage again and gives up with a notice.
    return broken;
}

// The file's schema version; a negative SQLite code when it cannot be read.
int SchemaVersion(const SqliteDatabase& db) {
    SqliteStatement version(db, "PRAGMA user_version");
    const int step = version.Step();
    if (step != SQLITE_ROW) return -(step == SQLITE_DONE ? SQLITE_CORRUPT : step);
    return static_cast<int>(version.Integer(0));
}

// Opens `file` and brings it to the current schema; SQLite code.
int OpenAndMigrate(const fs::path& file, SqliteDatabase& db, int& version) {
    int code = db.Open(file);
    if (code != SQLITE_OK) return code;
    // Waits up to 2000 ms for another program's lock before giving SQLITE_BUSY. It is set before
    // the first query, because from there on each statement can meet a lock.
    sqlite3_busy_timeout(db.get(), 2000);
    version = SchemaVersion(db);
    if (version < 0) return -version;
    {
        SqliteStatement wal(db, "PRAGMA journal_mode=WAL");
        code = wal.Step();
        if (code != SQLITE_ROW) return code;
        if (wal.Text(0) != "wal") return SQLITE_CANTOPEN;
    }
    // A page cache of 256 KiB instead of SQLite's 2 MB: the file is read
    // all day by the background rounds, and the cache would grow with it
    // to its cap; the system's file cache serves the pages it lets go.
    if ((code = db.Execute("PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL; "
                           "PRAGMA cache_size=-256;")) != SQLITE_OK) {
        return code;
    }
    // A file from a newer program is left as it is and reported as SQLITE_OK; the caller has to
    // compare `version` with kSchemaVersion, as Open does.
    if (version > ShipmentJournal::kSchemaVersion) return SQLITE_OK;
    if (version == ShipmentJournal::kSchemaVersion) {
        // Touch the schema now, so a damaged page shows at once.
        SqliteStatement check(db, "SELECT count(*) FROM sqlite_schema");
        code = check.Step();
        return code == SQLITE_ROW ? SQLITE_OK : code;
    }
    // IMMEDIATE takes the write lock at once. With a plain BEGIN, two programs could both read the
    // old version and both set out to create the same tables.
    if ((code = db.Execute("BEGIN IMMEDIATE")) != SQLITE_OK) return code;
    // Another program may have brought the file up to date while this one
    // waited for the lock: read the version again under it.
    version = SchemaVersion(db);
    // Nothing was written yet, so the rollback just gives the lock back. `version` keeps the
    // number read under the lock, which lets Open still refuse a file that became newer meanwhile.
    if (version < 0 || version >= ShipmentJournal::kSchemaVersion) {
        db.Execute("ROLLBACK");
        return version < 0 ? -version : SQLITE_OK;
    }
    // A new file at version 0 runs all three steps, one at version 2 just kAutoRounds. They share
    // one transaction with the version number below, so a failure at any step leaves the file at
    // the version it had.
    for (int step = version; step < ShipmentJournal::kSchemaVersion; ++step) {
        if ((code = db.Execute(kMigrations[step])) != SQLITE_OK) {
            db.Execute("ROLLBACK");
            return code;
        }
    }
    // The number lives in the database header and is written by the same commit as the tables;
    // neither can reach the disk without the other.
    code = db.Execute("PRAGMA user_version=" + std::to_string(ShipmentJournal::kSchemaVersion));
    if (code == SQLITE_OK) code = db.Execute("COMMIT");
    // A COMMIT that fails can leave the transaction open, so it is rolled back as a failed step
    // is.
    if (code != SQLITE_OK) {
        db.Execute("ROLLBACK");
        return code;
    }
    version = ShipmentJournal::kSchemaVersion;
    return SQLITE_OK;
}

// Reads by position, so the numbers must follow the column order of kGiftOrderColumns. A state
// other than 1 reads as unknown, so an order is taken for placed on an exact match and not
// otherwise.
GiftOrderEntry ReadGiftOrder(const SqliteStatement& row) {
    GiftOrderEntry entry;
    entry.id = row.Integer(0);
    entry.attemptId = row.Integer(1);
    entry.tradeId = row.Text(2);
    entry.recipient = row.Text(3);
    entry.name = row.Text(4);
    entry.phone = row.Text(5);
    entry.gift = row.Text(6);
    entry.sender = row.Text(7);
    entry.unitPrice = row.Text(8);
    entry.state = row.Integer(9) == 1 ? GiftOrderState::kPlaced : GiftOrderState::kUnknown;
    entry.memberOrderNo = row.Text(10);
    entry.sentAt = row.Integer(11);
    return entry;
}

// The shared head of the gift order queries. It ends in a space so that a WHERE clause can be
// appended, and the clause may use both aliases: g for the order, a for its attempt, which holds
// the sending time.
constexpr std::string_view kGiftOrderColumns =
    "SELECT g.id, g.attempt_id, g.trade_id, g.recipient, g.name, g.phone, g.gift, g.sender, "
    "g.unit_price, g.state, g.member_order_no, a.sent_at "
    "FROM gift_order g JOIN placement_attempt a ON a.id = g.attempt_id ";

}  // namespace

// Gives either a journal, with a notice if a damaged file was replaced on the way, or no journal
// and a notice with the reason. The steps are: create the file privately, open and migrate it, and
// on damage move it aside and go round once more.
ShipmentJournal::Opening ShipmentJournal::Open(const fs::path& file) {
    Opening opening;
    std::error_code error;
    // The error is left unread: if the directory is missing after this, CreatePrivate fails and
    // its errno supplies the notice.
    fs::create_directories(file.parent_path(), error);
    std::string notice;
    for (int tries = 0; tries < 2; ++tries) {
        // Runs before SQLite sees the path, so a new file is owner-only from the start and does
        // not get SQLite's default mode. SQLite accepts the empty file as a new database and gives
        // the log files the permissions of the main file.
        if (const int failure = CreatePrivate(file); failure != 0) {
            const std::string reason = failure == ENOSPC ? Reason(SQLITE_FULL)
                                       : failure == ELOOP ? charset::Gbk("文件位置被链接占用")
                                                          : Reason(SQLITE_CANTOPEN);
            opening.notice = Unavailable(reason);
            return opening;
        }
        SqliteDatabase db;
        int version = 0;
        const int code = OpenAndMigrate(file, db, version);
        // Checked ahead of the success branch, because OpenAndMigrate returns SQLITE_OK for a
        // newer file too. Writing to a schema this program does not know could break the newer
        // one's data.
        if (code == SQLITE_OK && version > kSchemaVersion) {
            opening.notice = Unavailable(charset::Gbk("由更新版本的程序建立"));
            return opening;
        }
        if (code == SQLITE_OK) {
            opening.journal.reset(new ShipmentJournal(std::move(db)));
            // Empty unless the first try moved a damaged file away, in which case the seller
            // learns the name it was saved under.
            opening.notice = std::move(notice);
            return opening;
        }
        // A busy, full or unreadable file stays where it is, since its contents may be intact.
        // Damage on the second try means the fresh start did not help, and another rename would
        // not either.
        if (!Damaged(code) || tries > 0) {
            opening.notice = Unavailable(Reason(code, SystemError(db)));
            return opening;
        }
        // Lets go of the connection before the rename, so that SQLite is not still working on the
        // file and its log while their names change.
        db = SqliteDatabase();
        const fs::path broken = MoveAside(file);
        notice = charset::Gbk("发货记录文件已损坏，已改名保存为 ") + broken.filename().string() +
                 charset::Gbk("，并新建了发货记录。");
    }
    return opening;
}

ShipmentJournal::ShipmentJournal(SqliteDatabase database) : db_(std::move(database)) {}

// The statements end before the connection does.
ShipmentJournal::~ShipmentJournal() {
    for (auto& statement : statements_)
        statement.reset();
}

// One use of a prepared statement: reset when the use ends.
class ShipmentJournal::StatementUse {
public:
    // Guards one use of a cached statement. Keep the object alive while the statement's columns
    // are being read, because its end resets the statement.
    explicit StatementUse(SqliteStatement& statement) : statement_(statement) {}
    // A SELECT left standing on a row would keep its read snapshot open, and the write-ahead log
    // could not be fully folded back into the database.
    ~StatementUse() { statement_.Reset(); }
    // A copy would reset the statement while the first guard still used it. Prepared can return a
    // guard by value all the same, since C++17 builds the result in place.
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    SqliteStatement* operator->() const { return &statement_; }
    SqliteStatement& operator*() const { return statement_; }

private:
    SqliteStatement& statement_;
};

// Compiles a statement at its first use and keeps it in the slot `which`. The text is ignored
// while the slot holds a usable statement, so one slot must go with one SQL text. Two guards on
// one slot must not overlap: they would share bindings and position.
ShipmentJournal::StatementUse ShipmentJournal::Prepared(Statement which,
                                                        std::string_view sql) const {
    std::unique_ptr<SqliteStatement>& statement = statements_[which];
    // A slot whose statement tests false is built anew, so a failed preparation does not stick for
    // the life of the journal.
    if (!statement || !*statement) statement = std::make_unique<SqliteStatement>(db_, sql);
    return StatementUse(*statement);
}

// Returns false so that a bool method can end with `return Fail(code)`. Nothing here clears
// lastError_ after a success, so the text means something just after a call that reported failure.
bool ShipmentJournal::Fail(int code) const {
    lastError_ =
        charset::Gbk("发货记录无法写入（") + Reason(code, SystemError(db_)) + charset::Gbk("）");
    return false;
}

namespace {

// SQLITE_OK when a write statement ran to its end.
int Done(SqliteStatement& statement) {
    // A write without a result row ends at its first step, with SQLITE_DONE. Mapping that to
    // SQLITE_OK lets callers treat every other code as a failure.
    const int code = statement.Step();
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

}  // namespace

// Runs `work` under the write lock and commits if it returns SQLITE_OK; any other code undoes all
// of it. `work` must not call a method that uses InTransaction itself, because SQLite does not
// nest BEGIN. That is why InsertPlacement, InsertPost, FindShipped and FindUnsettledPost return
// plain codes and leave the transaction to their callers.
template <typename Work>
bool ShipmentJournal::InTransaction(Work&& work) {
    // IMMEDIATE fails here, before `work` has read anything, if another process holds the lock
    // beyond the timeout. The claims depend on it: what they read stays true until their commit.
    int code = Done(*Prepared(kBegin, "BEGIN IMMEDIATE"));
    if (code != SQLITE_OK) return Fail(code);
    code = work();
    if (code == SQLITE_OK) code = Done(*Prepared(kCommit, "COMMIT"));
    if (code != SQLITE_OK) {
        // Also covers a failed COMMIT. The result is ignored because SQLite may already have
        // rolled back by itself, after a full disk for example, and then there is nothing left to
        // undo.
        db_.Execute("ROLLBACK");
        return Fail(code);
    }
    return true;
}

// Must run inside a transaction, or a failure midway would leave part of a batch. The attempt goes
// in first because the orders refer to it, and each order starts with state 0, unknown, until its
// result is recorded.
int ShipmentJournal::InsertPlacement(const std::vector<GiftOrderEntry>& rows, std::int64_t at,
                                     std::int64_t& attempt) {
    SqliteStatement insertAttempt(db_, "INSERT INTO placement_attempt(sent_at) VALUES (?1)");
    insertAttempt.Bind(1, at);
    if (const int code = Done(insertAttempt); code != SQLITE_OK) return code;
    // Read before the orders are inserted, as each of those inserts changes the last row id.
    attempt = sqlite3_last_insert_rowid(db_.get());
    SqliteStatement insert(
        db_,
        "INSERT INTO gift_order(attempt_id, trade_id, recipient, name, phone, gift, sender, "
        "unit_price, state, shop) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9)");
    for (const GiftOrderEntry& row : rows) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset. On the
        // first pass the reset has no effect.
        insert.Reset();
        insert.Bind(1, attempt)
            .Bind(2, row.tradeId)
            .Bind(3, row.recipient)
            .Bind(4, row.name)
            .Bind(5, row.phone)
            .Bind(6, row.gift)
            .Bind(7, row.sender)
            .Bind(8, row.unitPrice)
            .Bind(9, shop_);
        if (const int code = Done(insert); code != SQLITE_OK) return code;
    }
    return SQLITE_OK;
}

// Enters the batch as unknown without looking for other runs' entries; ClaimPlacement is the
// variant that does. The id returned is the one ConfirmPlacement and CancelPlacement take. On
// nullopt nothing was kept.
std::optional<std::int64_t> ShipmentJournal::BeginPlacement(const std::vector<GiftOrderEntry>& rows,
                                                            std::int64_t at) {
    std::int64_t attempt = 0;
    if (!InTransaction([&] { return InsertPlacement(rows, at, attempt); })) return std::nullopt;
    return attempt;
}

// Enters the batch unless a gift order for one of its rows has appeared since the caller last
// looked. Entries up to `seenUpTo` are taken as known: with 40, an entry with id 40 is passed over
// and one with id 41 blocks the claim. A single taken row blocks the whole batch.
PlacementClaim ShipmentJournal::ClaimPlacement(const std::vector<GiftOrderEntry>& rows,
                                               std::int64_t at, std::int64_t seenUpTo) {
    PlacementClaim claim;
    bool taken = false;
    const bool written = InTransaction([&] {
        // Under the write lock: no other run can add an entry until commit.
        SqliteStatement byOrder(db_, "SELECT 1 FROM gift_order WHERE trade_id = ?1 AND id > ?2");
        SqliteStatement byPerson(
            db_, "SELECT 1 FROM gift_order WHERE phone = ?1 AND name = ?2 AND id > ?3");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A row without an order number, a typed recipient, is matched by phone and name
            // together. Matching it by its empty trade_id would hit every other typed recipient.
            SqliteStatement& select = rows[i].tradeId.empty() ? byPerson : byOrder;
            select.Reset();
            if (rows[i].tradeId.empty()) {
                byPerson.Bind(1, rows[i].phone).Bind(2, rows[i].name).Bind(3, seenUpTo);
            } else {
                byOrder.Bind(1, rows[i].tradeId).Bind(2, seenUpTo);
            }
            const int code = select.Step();
            if (code == SQLITE_ROW) {
                taken = true;
                // The index of the first taken row, so the caller can tell which one stood in the
                // way.
                claim.row = i;
                return SQLITE_OK;  // nothing written: the commit is empty
            }
            if (code != SQLITE_DONE) return code;
        }
        return InsertPlacement(rows, at, claim.attemptId);
    });
    // Failure is asked first: `taken` may already be set when the commit fails, and an unreliable
    // answer must not pass as one read from the journal.
    claim.result = !written ? PlacementClaim::Result::kFailed
                   : taken  ? PlacementClaim::Result::kTaken
                            : PlacementClaim::Result::kClaimed;
    return claim;
}

// Gives 0 for an empty table and also after a failure. Used as `seenUpTo`, 0 makes every existing
// entry count as newer, so a failed read leads to more refusals and not to more orders.
std::int64_t ShipmentJournal::LastGiftOrderId() const {
    SqliteStatement select(db_, "SELECT coalesce(max(id), 0) FROM gift_order");
    const int code = select.Step();
    if (code != SQLITE_ROW) {
        Fail(code);
        return 0;
    }
    return select.Integer(0);
}

// Marks every order of the attempt placed at once. An id that matches nothing changes no row and
// still returns true.
bool ShipmentJournal::ConfirmPlacement(std::int64_t attemptId) {
    return InTransaction([&] {
        SqliteStatement update(db_, "UPDATE gift_order SET state = 1 WHERE attempt_id = ?1");
        update.Bind(1, attemptId);
        return Done(update);
    });
}

bool ShipmentJournal::CancelPlacement(std::int64_t attemptId) {
    return InTransaction([&] {
        // The gift orders go with their attempt through ON DELETE CASCADE, which SQLite obeys just
        // on connections with foreign_keys on; OpenAndMigrate sets it at each opening.
        SqliteStatement remove(db_, "DELETE FROM placement_attempt WHERE id = ?1");
        remove.Bind(1, attemptId);
        return Done(remove);
    });
}

std::vector<GiftOrderEntry> ShipmentJournal::UnknownPlacements() const {
    std::vector<GiftOrderEntry> entries;
    // The 0 is written out and not bound: SQLite uses a partial index when the query plainly
    // implies the index's own condition, here state = 0.
    SqliteStatement select(db_, std::string(kGiftOrderColumns) + "WHERE g.state = 0 ORDER BY g.id");
    int code;
    while ((code = select.Step()) == SQLITE_ROW)
        entries.push_back(ReadGiftOrder(select));
    // The loop ends on SQLITE_DONE or on an error. After an error the rows read so far are
    // returned and the reason is in lastError_.
    if (code != SQLITE_DONE) Fail(code);
    return entries;
}

// Settles one gift order, not its whole attempt. One that was placed gets its member order number;
// one that was not is removed, and no longer stands in the way of a new claim.
bool ShipmentJournal::SettlePlacement(std::int64_t id, bool placed,
                                      std::string_view memberOrderNo) {
    return InTransaction([&] {
        if (!placed) {
            // The state condition protects orders already confirmed: a late "not placed" for one
            // of them deletes nothing.
            SqliteStatement remove(db_, "DELETE FROM gift_order WHERE id = ?1 AND state = 0");
            remove.Bind(1, id);
            return Done(remove);
        }
        SqliteStatement update(
            db_, "UPDATE gift_order SET state = 1, member_order_no = ?2 WHERE id = ?1");
        update.Bind(1, id).Bind(2, memberOrderNo);
        return Done(update);
    });
}

std::optional<GiftOrderEntry> ShipmentJournal::LatestGiftOrder(std::string_view tradeId) const {
    // Static, so the text is put together once and not on each call; Prepared needs it just when
    // the slot is filled.
    static const std::string sql =
        std::string(kGiftOrderColumns) + "WHERE g.trade_id = ?1 ORDER BY g.id DESC LIMIT 1";
    const StatementUse select = Prepared(kLatestGiftOrder, sql);
    select->Bind(1, tradeId);
    const int code = select->Step();
    if (code == SQLITE_ROW) return ReadGiftOrder(*select);
    if (code != SQLITE_DONE) Fail(code);
    return std::nullopt;
}

std::optional<GiftOrderEntry> ShipmentJournal::LatestGiftOrderTo(std::string_view name,
                                                                 std::string_view phone,
                                                                 std::int64_t since) const {
    // Equality on phone and name matches the columns of the gift_order_recipient index. `since` is
    // inclusive: an order sent in that very second counts.
    SqliteStatement select(db_, std::string(kGiftOrderColumns) +
                                    "WHERE g.phone = ?1 AND g.name = ?2 AND a.sent_at >= ?3 "
                                    "ORDER BY g.id DESC LIMIT 1");
    select.Bind(1, phone).Bind(2, name).Bind(3, since);
    const int code = select.Step();
    if (code == SQLITE_ROW) return ReadGiftOrder(select);
    if (code != SQLITE_DONE) Fail(code);
    return std::nullopt;
}

bool ShipmentJournal::HasPlacedGiftOrder(std::string_view tradeId) const {
    // "+state" keeps SQLite on the order-number index: nearly every row is placed.
    const StatementUse select = Prepared(
        kHasPlacedGiftOrder, "SELECT 1 FROM gift_order WHERE trade_id = ?1 AND +state = 1 LIMIT 1");
    select->Bind(1, tradeId);
    return select->Step() == SQLITE_ROW;
}

// Looks for the earliest gift order whose marketplace order has no shipped, checked or
// no-longer-awaiting entry. A refused, unknown or unfinished attempt leaves it open, because a
// NULL outcome does not satisfy IN. Typed recipients have no order to ship and are left out.
std::optional<std::int64_t> ShipmentJournal::OldestUnshippedSince(std::int64_t since) const {
    SqliteStatement select(db_,
                           "SELECT min(a.sent_at) FROM gift_order g JOIN placement_attempt a "
                           "ON a.id = g.attempt_id WHERE a.sent_at >= ?1 AND g.trade_id <> '' "
                           "AND NOT EXISTS (SELECT 1 FROM consignment c WHERE c.trade_id = "
                           "g.trade_id AND c.outcome IN (?2, ?3, ?4))");
    select.Bind(1, since)
        .Bind(2, static_cast<std::int64_t>(JournalOutcome::kShipped))
        .Bind(3, static_cast<std::int64_t>(JournalOutcome::kShippedChecked))
        .Bind(4, static_cast<std::int64_t>(JournalOutcome::kNotAwaiting));
    const int code = select.Step();
    // An aggregate returns one row even when nothing matches, so a missing row is an error.
    if (code != SQLITE_ROW) {
        Fail(code);
        return std::nullopt;
    }
    // min() over no rows is NULL: nothing is open. Reading it as an integer would give 0, a date
    // in 1970.
    if (select.IsNull(0)) return std::nullopt;
    return select.Integer(0);
}

// Adds the gift orders sent in [from, to) to `summary`: how many were placed, how many are
// unknown, and what they cost. Orders of unknown result count towards the cost too, as they may
// have gone through. It adds to what is there, so callers pass a fresh summary.
bool ShipmentJournal::TallyGiftOrders(std::int64_t from, std::int64_t to,
                                      AutoDaySummary& summary) const {
    SqliteStatement select(
        db_,
        "SELECT g.unit_price, g.state FROM gift_order g JOIN placement_attempt a "
        "ON a.id = g.attempt_id WHERE a.sent_at >= ?1 AND a.sent_at < ?2 "
        "AND g.state IN (?3, ?4)");
    select.Bind(1, from)
        .Bind(2, to)
        .Bind(3, static_cast<std::int64_t>(GiftOrderState::kUnknown))
        .Bind(4, static_cast<std::int64_t>(GiftOrderState::kPlaced));
    int code;
    while ((code = select.Step()) == SQLITE_ROW) {
        ++(select.Integer(1) == static_cast<std::int64_t>(GiftOrderState::kPlaced)
               ? summary.ordered
               : summary.unknown);
        // After the first unreadable price the sum is given up, but the loop goes on so that both
        // counts stay complete.
        if (!summary.spentError.empty()) continue;
        const std::string price = select.Text(0);
        const std::optional<std::int64_t> fen = FenFromYuanText(price);
        // The builtin stores the wrapped result even when it reports an overflow, so spent is set
        // back to 0 below. With prices of 350 and 420 fen the sum becomes 770.
        if (!fen || __builtin_add_overflow(summary.spent, *fen, &summary.spent)) {
            summary.spentError =
                charset::Gbk("发货记录中的礼品单价无法识别（") + price + charset::Gbk("）");
            summary.spent = 0;
        }
    }
    // Fail records the reason and returns false, so the expression is true just when every row was
    // read.
    return code == SQLITE_DONE || Fail(code);
}

std::optional<std::int64_t> ShipmentJournal::SpentSince(std::int64_t since) const {
    AutoDaySummary summary;
    if (!TallyGiftOrders(since, std::numeric_limits<std::int64_t>::max(), summary)) {
        return std::nullopt;
    }
    if (!summary.spentError.empty()) {
        // A price that could not be read makes the whole call fail. Returning the sum would tell
        // the caller that less was spent than really was.
        lastError_ = summary.spentError;
        return std::nullopt;
    }
    return summary.spent;
}

bool ShipmentJournal::RecordRound(std::int64_t startedAt, std::int64_t endedAt, int shipped,
                                  int failed, std::string_view note) {
    return InTransaction([&] {
        SqliteStatement insert(db_,
                               "INSERT INTO sync_round(started_at, ended_at, shipped, failed, "
                               "note, shop) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        insert.Bind(1, startedAt)
            .Bind(2, endedAt)
            .Bind(3, static_cast<std::int64_t>(shipped))
            .Bind(4, static_cast<std::int64_t>(failed))
            .Bind(5, note)
            .Bind(6, shop_);
        return Done(insert);
    });
}

bool ShipmentJournal::RecordTracking(std::string_view tradeId, std::string_view courier,
                                     std::string_view mailNo, std::int64_t at) {
    // One entry takes the same path as a batch, so the rule for repeated orders stands in one
    // place.
    return RecordTrackings({{std::string(tradeId), std::string(courier), std::string(mailNo)}}, at);
}

bool ShipmentJournal::RecordTrackings(const std::vector<TrackingEntry>& entries, std::int64_t at) {
    return InTransaction([&] {
        // trade_id is the primary key, so OR IGNORE keeps the first number recorded for an order.
        // A later entry with another number changes nothing and is not an error.
        SqliteStatement insert(
            db_,
            "INSERT OR IGNORE INTO tracking(trade_id, courier, mail_no, seen_at) "
            "VALUES (?1, ?2, ?3, ?4)");
        for (const TrackingEntry& entry : entries) {
            insert.Reset();
            insert.Bind(1, entry.tradeId).Bind(2, entry.courier).Bind(3, entry.mailNo).Bind(4, at);
            if (const int code = Done(insert); code != SQLITE_OK) return code;
        }
        return SQLITE_OK;
    });
}

// Writes a row with posted = 1 and no outcome, the mark of a post under way. EndPost fills in the
// rest; if it is not reached, FindUnsettledPost still finds the row. Runs inside the caller's
// transaction.
int ShipmentJournal::InsertPost(std::string_view tradeId, std::string_view courier,
                                std::string_view mailNo, std::int64_t at, std::int64_t& id) {
    const StatementUse insert =
        Prepared(kBeginPost,
                 "INSERT INTO consignment(trade_id, courier, mail_no, posted, started_at, shop) "
                 "VALUES (?1, ?2, ?3, 1, ?4, ?5)");
    insert->Bind(1, tradeId).Bind(2, courier).Bind(3, mailNo).Bind(4, at).Bind(5, shop_);
    const int code = Done(*insert);
    // After a failed insert this is the id of some earlier row, so `id` counts only together with
    // SQLITE_OK.
    id = sqlite3_last_insert_rowid(db_.get());
    return code;
}

// Enters a post without asking whether the order has shipped or is in flight. ClaimPost makes
// those checks under the same lock as the insert.
std::optional<std::int64_t> ShipmentJournal::BeginPost(std::string_view tradeId,
                                                       std::string_view courier,
                                                       std::string_view mailNo, std::int64_t at) {
    std::int64_t id = 0;
    if (!InTransaction([&] { return InsertPost(tradeId, courier, mailNo, at, id); })) {
        return std::nullopt;
    }
    return id;
}

// Grants a post for an order unless it has shipped or an earlier post may still be landing. With
// landsWithin 600 and a post begun at 1000, a claim at 1599 is refused as in flight (599 < 600)
// and one at 1600 goes through. If the clock was set back the difference is negative, and the
// claim is refused as well.
PostClaim ShipmentJournal::ClaimPost(std::string_view tradeId, std::string_view courier,
                                     std::string_view mailNo, std::int64_t at,
                                     std::int64_t landsWithin) {
    PostClaim claim;
    claim.result = PostClaim::Result::kClaimed;
    const bool written = InTransaction([&] {
        // Read under the write lock, so no other run posts in between.
        bool shipped = false;
        if (const int code = FindShipped(tradeId, shipped); code != SQLITE_OK) return code;
        if (shipped) {
            claim.result = PostClaim::Result::kShipped;
            // The refusals return SQLITE_OK as well: an empty transaction is committed and
            // claim.result tells the difference.
            return SQLITE_OK;
        }
        std::optional<std::int64_t> sentAt;
        if (const int code = FindUnsettledPost(tradeId, sentAt); code != SQLITE_OK) return code;
        if (sentAt && at - *sentAt < landsWithin) {
            claim.result = PostClaim::Result::kInFlight;
            claim.sentAt = *sentAt;
            return SQLITE_OK;
        }
        return InsertPost(tradeId, courier, mailNo, at, claim.id);
    });
    // Overrides whatever the lambda had set. Without a commit there is no entry on disk, and the
    // caller must not post on the strength of one.
    if (!written) claim.result = PostClaim::Result::kFailed;
    return claim;
}

// Completes the row begun by BeginPost or ClaimPost. kUnknown leaves the post unsettled for
// FindUnsettledPost, while kShipped and kShippedChecked settle it and any earlier post of the
// order.
bool ShipmentJournal::EndPost(std::int64_t id, JournalOutcome outcome, std::string_view detail,
                              std::int64_t at) {
    return InTransaction([&] {
        const StatementUse update = Prepared(
            kEndPost,
            "UPDATE consignment SET outcome = ?2, detail = ?3, ended_at = ?4 WHERE id = ?1");
        update->Bind(1, id).Bind(2, static_cast<std::int64_t>(outcome)).Bind(3, detail).Bind(4, at);
        return Done(*update);
    });
}

// Enters an attempt that ended without a post, with `at` as both its start and its end. Having
// posted = 0, it does not count as a post in flight, but a shipped outcome recorded this way still
// counts for FindShipped and settles earlier posts.
bool ShipmentJournal::RecordUnsent(std::string_view tradeId, std::string_view courier,
                                   std::string_view mailNo, JournalOutcome outcome,
                                   std::string_view detail, std::int64_t at) {
    return InTransaction([&] {
        const StatementUse insert = Prepared(kRecordUnsent,
                                             "INSERT INTO consignment(trade_id, courier, mail_no, "
                                             "posted, started_at, outcome, detail, ended_at, "
                                             "shop) VALUES (?1, ?2, ?3, 0, ?4, ?5, ?6, ?4, ?7)");
        insert->Bind(1, tradeId)
            .Bind(2, courier)
            .Bind(3, mailNo)
            .Bind(4, at)
            .Bind(5, static_cast<std::int64_t>(outcome))
            .Bind(6, detail)
            .Bind(7, shop_);
        return Done(*insert);
    });
}

std::optional<ConsignmentEntry> ShipmentJournal::LastConsignment(std::string_view tradeId) const {
    const StatementUse select =
        Prepared(kLastConsignment,
                 "SELECT id, trade_id, courier, mail_no, posted, started_at, "
                 "outcome, detail, ended_at FROM consignment WHERE trade_id = "
                 "?1 ORDER BY id DESC LIMIT 1");
    select->Bind(1, tradeId);
    const int code = select->Step();
    if (code != SQLITE_ROW) {
        // SQLITE_DONE means the order has no attempt yet, which is no error. The caller gets
        // nullopt in both cases.
        if (code != SQLITE_DONE) Fail(code);
        return std::nullopt;
    }
    ConsignmentEntry entry;
    entry.id = select->Integer(0);
    entry.tradeId = select->Text(1);
    entry.courier = select->Text(2);
    entry.mailNo = select->Text(3);
    entry.posted = select->Integer(4) != 0;
    entry.startedAt = select->Integer(5);
    // A NULL outcome must stay unset: it marks an attempt that never ended, and reading it as 0
    // would turn it into one of the outcomes.
    if (!select->IsNull(6)) entry.outcome = static_cast<JournalOutcome>(select->Integer(6));
    entry.detail = select->Text(7);
    entry.endedAt = select->IsNull(8) ? 0 : select->Integer(8);
    return entry;
}

int ShipmentJournal::FindUnsettledPost(std::string_view tradeId,
                                       std::optional<std::int64_t>& sentAt) const {
    // The latest post of ours, and nothing settled it since.
    const StatementUse select = Prepared(
        kUnsettledPost,
        "SELECT started_at FROM consignment WHERE trade_id = ?1 AND posted = 1 "
        "AND (outcome IS NULL OR outcome = ?2) AND id > coalesce((SELECT max(id) FROM consignment "
        "WHERE trade_id = ?1 AND outcome IN (?3, ?4)), 0) ORDER BY id DESC LIMIT 1");
    select->Bind(1, tradeId)
        .Bind(2, static_cast<std::int64_t>(JournalOutcome::kUnknown))
        .Bind(3, static_cast<std::int64_t>(JournalOutcome::kShipped))
        .Bind(4, static_cast<std::int64_t>(JournalOutcome::kShippedChecked));
    sentAt.reset();
    const int code = select->Step();
    if (code == SQLITE_ROW) sentAt = select->Integer(0);
    // Finding no row is a valid answer, with `sentAt` left empty. An error code goes to the caller
    // unrecorded, as InTransaction or UnsettledPostSentAt calls Fail.
    return code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code;
}

// One shipped row is enough, whatever came after it: a later refusal does not make the order
// unshipped again. The posted column plays no part.
int ShipmentJournal::FindShipped(std::string_view tradeId, bool& shipped) const {
    const StatementUse select =
        Prepared(kIsShipped,
                 "SELECT 1 FROM consignment WHERE trade_id = ?1 AND outcome IN (?2, ?3) LIMIT 1");
    select->Bind(1, tradeId)
        .Bind(2, static_cast<std::int64_t>(JournalOutcome::kShipped))
        .Bind(3, static_cast<std::int64_t>(JournalOutcome::kShippedChecked));
    const int code = select->Step();
    shipped = code == SQLITE_ROW;
    return code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code;
}

std::optional<std::int64_t> ShipmentJournal::UnsettledPostSentAt(std::string_view tradeId) const {
    std::optional<std::int64_t> sentAt;
    // A failed read gives nullopt, the same as no such post, and leaves its reason in lastError_.
    // ClaimPost uses FindUnsettledPost directly because it has to stop on an error.
    if (const int code = FindUnsettledPost(tradeId, sentAt); code != SQLITE_OK) Fail(code);
    return sentAt;
}

bool ShipmentJournal::HasUnsettledPost(std::string_view tradeId) const {
    return UnsettledPostSentAt(tradeId).has_value();
}

bool ShipmentJournal::IsShipped(std::string_view tradeId) const {
    bool shipped = false;
    if (const int code = FindShipped(tradeId, shipped); code != SQLITE_OK) Fail(code);
    return shipped;
}

// Stores a round and its decisions together or not at all. giftSeenUpTo goes into gift_seen, the
// mark against which OpenHeldOrders later judges whether an order was placed after the round. The
// decisions are inserted in the order given, so their ids keep that order.
std::optional<std::int64_t> ShipmentJournal::RecordAutoRound(
    const AutoRoundEntry& round, const std::vector<AutoDecisionEntry>& decisions) {
    std::int64_t id = 0;
    const bool written = InTransaction([&] {
        SqliteStatement insertRound(
            db_,
            "INSERT INTO auto_round(started_at, ended_at, shop, new_orders, ordered, amount_fen, "
            "unknown, held, note, gift_seen) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        insertRound.Bind(1, round.startedAt)
            .Bind(2, round.endedAt)
            .Bind(3, shop_)
            .Bind(4, static_cast<std::int64_t>(round.newOrders))
            .Bind(5, static_cast<std::int64_t>(round.ordered))
            .Bind(6, round.amount)
            .Bind(7, static_cast<std::int64_t>(round.unknown))
            .Bind(8, static_cast<std::int64_t>(round.held))
            .Bind(9, round.note)
            .Bind(10, round.giftSeenUpTo);
        if (const int code = Done(insertRound); code != SQLITE_OK) return code;
        // Taken before the decisions are inserted, which change the last row id and need this one
        // as their round_id.
        id = sqlite3_last_insert_rowid(db_.get());
        SqliteStatement insert(db_,
                               "INSERT INTO auto_decision(round_id, trade_id, line, verdict, "
                               "reason, shop) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        for (const AutoDecisionEntry& decision : decisions) {
            insert.Reset();
            insert.Bind(1, id)
                .Bind(2, decision.tradeId)
                .Bind(3, decision.line)
                .Bind(4, static_cast<std::int64_t>(decision.verdict))
                .Bind(5, decision.reason)
                .Bind(6, shop_);
            if (const int code = Done(insert); code != SQLITE_OK) return code;
        }
        return SQLITE_OK;
    });
    if (!written) return std::nullopt;
    return id;
}

namespace {

// The decisions (d, of round r) that hold their order still: the order's
// latest decision held it, the seller did not dismiss it, and no gift order
// entry for it is newer than those the round had seen. ?3 is the held verdict.
constexpr const char* kOpenHeld = R"sql(
  FROM auto_decision d JOIN auto_round r ON r.id = d.round_id
 WHERE d.id = (SELECT max(id) FROM auto_decision WHERE trade_id = d.trade_id)
   AND d.trade_id <> '' AND d.verdict = ?3
   AND NOT EXISTS (SELECT 1 FROM dismissed_order x WHERE x.trade_id = d.trade_id)
   AND NOT EXISTS (SELECT 1 FROM gift_order g WHERE g.trade_id = d.trade_id AND g.id > r.gift_seen)
)sql";

}  // namespace

// Lists the orders still waiting for the seller, the latest decision first. If the round had seen
// gift orders up to 40, an entry 41 for the order takes it off the list, while entry 40 does not,
// as the round decided in spite of it. A later decision with another verdict takes it off too.
std::optional<std::vector<HeldOrderEntry>> ShipmentJournal::OpenHeldOrders() const {
    SqliteStatement select(db_, std::string("SELECT d.trade_id, d.line, d.reason, d.shop, r.id, "
                                            "r.started_at") +
                                    kOpenHeld + " ORDER BY d.id DESC");
    // Only ?3 is bound, since ?1 and ?2 do not occur in this query. The number is fixed by
    // kOpenHeld, which AutoSummary combines with a range in the first two.
    select.Bind(3, static_cast<std::int64_t>(AutoVerdict::kHeld));
    std::vector<HeldOrderEntry> held;
    int code;
    while ((code = select.Step()) == SQLITE_ROW) {
        HeldOrderEntry& entry = held.emplace_back();
        entry.tradeId = select.Text(0);
        entry.line = select.Text(1);
        entry.reason = select.Text(2);
        entry.shop = select.Text(3);
        entry.roundId = select.Integer(4);
        entry.at = select.Integer(5);
    }
    // Nullopt and not a shorter list: held orders cut off by an error would otherwise look as if
    // they had been dealt with.
    if (code != SQLITE_DONE) {
        Fail(code);
        return std::nullopt;
    }
    return held;
}

// Takes the order off OpenHeldOrders, and keeps it off when a later round holds it again.
// Dismissing it twice keeps the first time and shop and still succeeds.
bool ShipmentJournal::DismissOrder(std::string_view tradeId, std::int64_t at) {
    return InTransaction([&] {
        SqliteStatement insert(
            db_, "INSERT OR IGNORE INTO dismissed_order(trade_id, at, shop) VALUES (?1, ?2, ?3)");
        insert.Bind(1, tradeId).Bind(2, at).Bind(3, shop_);
        return Done(insert);
    });
}

std::optional<std::set<std::string>> ShipmentJournal::DismissedOrders() const {
    SqliteStatement select(db_, "SELECT trade_id FROM dismissed_order");
    std::set<std::string> orders;
    int code;
    while ((code = select.Step()) == SQLITE_ROW)
        orders.insert(select.Text(0));
    // An empty set means nothing was dismissed, nullopt that the journal could not tell; a caller
    // has to keep the two apart.
    if (code != SQLITE_DONE) {
        Fail(code);
        return std::nullopt;
    }
    return orders;
}

bool ShipmentJournal::RecordAutoEvent(std::int64_t at, std::string_view kind,
                                      std::string_view text) {
    return InTransaction([&] {
        SqliteStatement insert(
            db_, "INSERT INTO auto_event(at, shop, kind, text) VALUES (?1, ?2, ?3, ?4)");
        insert.Bind(1, at).Bind(2, shop_).Bind(3, kind).Bind(4, text);
        return Done(insert);
    });
}

// Returns the events of [from, to) in the order they were recorded, which can differ from the
// order of their times if the clock was changed.
std::optional<std::vector<AutoEventEntry>> ShipmentJournal::AutoEvents(std::int64_t from,
                                                                       std::int64_t to) const {
    SqliteStatement select(db_,
                           "SELECT id, at, shop, kind, text FROM auto_event "
                           "WHERE at >= ?1 AND at < ?2 ORDER BY id");
    select.Bind(1, from).Bind(2, to);
    std::vector<AutoEventEntry> events;
    int code;
    while ((code = select.Step()) == SQLITE_ROW) {
        AutoEventEntry& entry = events.emplace_back();
        entry.id = select.Integer(0);
        entry.at = select.Integer(1);
        entry.shop = select.Text(2);
        entry.kind = select.Text(3);
        entry.text = select.Text(4);
    }
    if (code != SQLITE_DONE) {
        Fail(code);
        return std::nullopt;
    }
    return events;
}

// Gathers the figures for [from, to) from rounds, decisions and gift orders; a failed query gives
// nullopt, not a half-filled summary. New orders are counted by order number: one order decided in
// two rounds and two lines without a number make 1 + 2 = 3. nullif turns the empty number into
// NULL, which count(DISTINCT) skips, and the filtered count adds those lines back.
std::optional<AutoDaySummary> ShipmentJournal::AutoSummary(std::int64_t from,
                                                           std::int64_t to) const {
    AutoDaySummary summary;
    {
        SqliteStatement rounds(
            db_, "SELECT count(*) FROM auto_round WHERE started_at >= ?1 AND started_at < ?2");
        rounds.Bind(1, from).Bind(2, to);
        const int code = rounds.Step();
        if (code != SQLITE_ROW) {
            Fail(code);
            return std::nullopt;
        }
        summary.rounds = static_cast<int>(rounds.Integer(0));
    }
    // ?1 and ?2 are the range, ?3 the held verdict.
    const auto count = [&](const std::string& sql, bool withVerdict, int& into) {
        SqliteStatement select(db_, sql);
        select.Bind(1, from).Bind(2, to);
        // The flag is there because the query for new orders has no ?3, and SQLite rejects a
        // binding for a parameter the statement does not have.
        if (withVerdict) select.Bind(3, static_cast<std::int64_t>(AutoVerdict::kHeld));
        const int code = select.Step();
        if (code != SQLITE_ROW) {
            Fail(code);
            return false;
        }
        into = static_cast<int>(select.Integer(0));
        return true;
    };
    // An order imported in several rounds counts once; a line without an
    // order number counts each time.
    if (!count("SELECT count(DISTINCT nullif(d.trade_id, '')) + count(*) FILTER (WHERE "
               "d.trade_id = '') FROM auto_decision d JOIN auto_round r ON r.id = d.round_id "
               "WHERE r.started_at >= ?1 AND r.started_at < ?2",
               false, summary.newOrders))
        return std::nullopt;
    // Held: the orders still waiting for the seller that a round of the
    // range held last (one held in the morning and ordered later is not).
    if (!count(std::string("SELECT count(*)") + kOpenHeld +
                   " AND r.started_at >= ?1 AND r.started_at < ?2",
               true, summary.held))
        return std::nullopt;
    // Fills in ordered, unknown and spent. An unreadable price does not fail the summary: it comes
    // back with spentError set and spent at 0, so spentError has to be looked at before the sum is
    // shown.
    if (!TallyGiftOrders(from, to, summary)) return std::nullopt;
    return summary;
}

}  // namespace tovanu
