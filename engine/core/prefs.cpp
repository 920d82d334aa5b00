/*
 * Keeps integer and string settings by key in an SQLite table and carries on when the file cannot
 * be used. A set or delete first enters a pending map, then Flush writes all that is pending in
 * one transaction, so a failed write loses nothing while the program runs. Reads ask the pending
 * map before the database. When the file cannot be opened, a memory copy answers the reads and
 * later flushes try the file again. The Prefs functions at the end pass calls on to the engine's
 * store.
 */
#include "engine/core/prefs.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace wt {

namespace fs = std::filesystem;

namespace {
// kind says which field counts; the other stays 0 or empty. The same codes are stored in the
// table's kind column.
struct Value {
    int kind;  // 0 int, 1 string
    int ival;
    std::string sval;
};

struct OpenResult {
    int code = SQLITE_OK;  // primary result code of the step that failed
    std::string message;
    bool ok() const { return code == SQLITE_OK; }
};
}  // namespace

// The connection with its statements and the unsaved changes. The statements belong to db, so they
// are prepared, swapped and closed together with it.
struct PrefsStore::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* getInt = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* has = nullptr;
    sqlite3_stmt* del = nullptr;

    // Changes the file does not hold yet (nullopt: deleted), newest state per key.
    std::map<std::string, std::optional<Value>, std::less<>> pending;
    bool pendingDeleteAll = false;  // everything not in `pending` reads as absent
    bool failing = false;           // said once per stretch of failures
    bool fallbackSaid = false;

    // Statements are finalized first because sqlite3_close refuses a connection that still has
    // some. The pointers are cleared, so closing again, as the destructor may, does nothing.
    void Close() {
        for (sqlite3_stmt* s : {getInt, get, put, has, del})
            if (s) sqlite3_finalize(s);
        getInt = get = put = has = del = nullptr;
        if (db) sqlite3_close(db);
        db = nullptr;
    }
    ~Impl() { Close(); }

    // Code and message both come from the connection, so they are read before Close. `what` is
    // used only when there is no connection to ask.
    OpenResult Fail(const char* what) {
        OpenResult r;
        // The low byte of an extended code is the primary one: SQLITE_CORRUPT_VTAB is 267, and 267
        // & 0xff = 11 is SQLITE_CORRUPT, which IsCorrupt recognizes.
        r.code = db ? (sqlite3_extended_errcode(db) & 0xff) : SQLITE_CANTOPEN;
        // A step that failed must not come back as ok(), even if the connection reports no error.
        if (r.code == SQLITE_OK) r.code = SQLITE_ERROR;
        r.message = db ? sqlite3_errmsg(db) : what;
        Close();
        return r;
    }

    // Opens and checks the store.
    OpenResult Open(const std::string& path, int busyMs) {
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
        // A failed open usually still leaves a handle in db, which holds the error and has to be
        // closed; Fail does both.
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) return Fail("cannot open");
        sqlite3_extended_result_codes(db, 1);
        // How long a step waits for a lock held by another connection before it gives up with
        // SQLITE_BUSY.
        sqlite3_busy_timeout(db, busyMs);
        // A file SQLite can only read is not a store the game can keep progress in.
        if (sqlite3_db_readonly(db, "main") == 1) {
            Close();
            return {SQLITE_READONLY, "the file is read-only"};
        }
        const char* setup =
            "PRAGMA journal_mode=WAL;"
            // WAL + NORMAL: every set is its own commit and survives the game being killed;
            // only a power cut can drop the last commits, and it never corrupts the file.
            // FULL would fsync each set (~150 us here) for little gain in a game.
            "PRAGMA synchronous=NORMAL;";
        if (path != ":memory:" && sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK)
            return Fail("setup failed");
        if (!Prepare()) return Fail("setup failed");
        // Reading every row proves the file is a usable store, not just a valid header.
        if (sqlite3_exec(db, "SELECT count(*), max(length(sval)) FROM prefs WHERE kind IN (0,1);", nullptr,
                         nullptr, nullptr) != SQLITE_OK)
            return Fail("unreadable");
        return {};
    }

    // Stops at the first failure; the statements prepared until then are finalized by the Close
    // that the callers run.
    bool Prepare() {
        if (sqlite3_exec(db,
                         "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL,"
                         " ival INTEGER, sval TEXT, kind INTEGER NOT NULL) WITHOUT ROWID;",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        auto prep = [&](const char* sql, sqlite3_stmt** s) {
            // The flag tells SQLite that these statements are kept and reused for a long time.
            return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, s, nullptr) == SQLITE_OK;
        };
        // The put statement replaces the whole row: a key holding the integer 5 and then set to
        // "a" ends with kind 1, sval "a" and a NULL ival.
        return prep("SELECT ival FROM prefs WHERE key=?1 AND kind=0", &getInt) &&
               prep("SELECT kind, ival, sval FROM prefs WHERE key=?1", &get) &&
               prep("INSERT INTO prefs(key, ival, sval, kind) VALUES(?1, ?2, ?3, ?4)"
                    " ON CONFLICT(key) DO UPDATE SET ival=excluded.ival, sval=excluded.sval,"
                    " kind=excluded.kind", &put) &&
               prep("SELECT 1 FROM prefs WHERE key=?1", &has) && prep("DELETE FROM prefs WHERE key=?1", &del);
    }

    // A memory store holding a copy of what the file still lets us read (empty if not even that).
    void OpenMemoryCopy(const std::string& path) {
        Close();
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        struct stat st {};
        // Only a regular file is read; with anything else at the path, or nothing, the memory
        // store starts empty.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            // immutable=1: read the bytes as they are, without locks or a shared-memory file.
            std::string uri = "file:";
            // In a URI '?' starts the parameters, '#' the fragment and '%' an escape, so these are
            // written in hex: "a?b" becomes "a%3Fb".
            for (char c : path) {
                if (c == '%' || c == '?' || c == '#') {
                    // Room for '%', two hex digits and the closing zero.
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                    uri += hex;
                } else {
                    uri += c;
                }
            }
            uri += "?mode=ro&immutable=1";
            sqlite3* src = nullptr;
            if (sqlite3_open_v2(uri.c_str(), &src, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK)
                if (sqlite3_backup* b = sqlite3_backup_init(db, "main", src, "main")) {
                    // -1 copies all pages in one step. The result is not needed, since the check
                    // further down tests the copy itself.
                    sqlite3_backup_step(b, -1);
                    sqlite3_backup_finish(b);
                }
            // A handle can exist even when the open failed, and closing null does nothing.
            sqlite3_close(src);
        }
        // A copy too damaged to use fails here, and the store starts again as an empty memory
        // database.
        if (!Prepare() || sqlite3_exec(db, "SELECT count(*) FROM prefs;", nullptr, nullptr, nullptr) != SQLITE_OK) {
            Close();
            Open(":memory:", 0);
        }
    }

    // The stored row of a key: pending changes first, then the database.
    std::optional<Value> Lookup(std::string_view key) const {
        // An entry holding nullopt is a delete not yet saved, so the key reads as absent even
        // though its row is still in the database.
        if (auto it = pending.find(key); it != pending.end()) return it->second;
        if (pendingDeleteAll || !get) return std::nullopt;
        sqlite3_bind_text(get, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        std::optional<Value> r;
        if (sqlite3_step(get) == SQLITE_ROW) {
            Value v{sqlite3_column_int(get, 0), sqlite3_column_int(get, 1), {}};
            // Integer rows have NULL here, which leaves sval empty.
            if (auto* t = reinterpret_cast<const char*>(sqlite3_column_text(get, 2))) v.sval = t;
            r = std::move(v);
        }
        // Ends the read, so the statement holds no lock and can be bound to the next key.
        sqlite3_reset(get);
        return r;
    }

    // Writes every pending change in one transaction; on failure nothing is written and the
    // changes stay pending.
    bool Write(std::string& err) {
        if (!db || !put || !del) {
            err = "no store";
            return false;
        }
        auto fail = [&] {
            // Copied before ROLLBACK, which would replace the connection's message.
            err = sqlite3_errmsg(db);
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
            return false;
        };
        // Takes the write lock at the start, so waiting for another writer happens before anything
        // is changed and a failure here needs no rollback.
        if (sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) {
            err = sqlite3_errmsg(db);
            return false;
        }
        // Must run before the pending entries so that keys set after DeleteAll survive: DeleteAll,
        // then SetInt("a", 1), leaves just "a" in the table.
        if (pendingDeleteAll && sqlite3_exec(db, "DELETE FROM prefs;", nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail();
        for (auto& [k, v] : pending) {
            sqlite3_stmt* s = v ? put : del;
            sqlite3_bind_text(s, 1, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
            if (v) {
                if (v->kind == 0) {
                    sqlite3_bind_int(s, 2, v->ival);
                    sqlite3_bind_null(s, 3);
                } else {
                    sqlite3_bind_null(s, 2);
                    sqlite3_bind_text(s, 3, v->sval.data(), static_cast<int>(v->sval.size()), SQLITE_TRANSIENT);
                }
                sqlite3_bind_int(s, 4, v->kind);
            }
            int rc = sqlite3_step(s);
            // Done before rc is tested, so a failed statement is reset as well and can be used by
            // a later attempt.
            sqlite3_reset(s);
            if (rc != SQLITE_DONE) return fail();
        }
        if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
        // Cleared only once COMMIT has succeeded; until then a rollback could still undo the rows.
        pending.clear();
        pendingDeleteAll = false;
        return true;
    }
};

namespace {
// Expects primary codes, as Fail delivers them.
bool IsCorrupt(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }
}  // namespace

PrefsStore::PrefsStore(const std::string& path) : impl_(std::make_unique<Impl>()), path_(path) {
    // Memory is the chosen store here, not a fallback for a file, so the file checks are skipped.
    if (path == ":memory:") {
        OpenResult r = impl_->Open(path, 0);
        if (!r.ok()) Log::Error("in-memory preferences failed: " + r.message);
        return;
    }
    TryFile(true);
}

// Opens the file as the store. At start a corrupt file is moved aside; any other failure leaves
// the file as it is and the store on memory.
bool PrefsStore::TryFile(bool first) {
    std::error_code ec;
    fs::file_status st = fs::status(path_, ec);
    bool present = fs::exists(st);
    // For a folder, pipe or device the later attempts leave here at once, and the memory store
    // stays in use.
    if (present && !fs::is_regular_file(st)) {
        if (first) {
            impl_->OpenMemoryCopy(path_);
            memoryFallback_ = true;
            Log::Warn("preferences " + path_ +
                      " is not a regular file; progress is kept in memory for this run and nothing at that path "
                      "is touched");
        }
        return false;
    }
    // The attempt uses a connection of its own, so the current store stays usable if it fails; the
    // destructor closes whatever trial still holds.
    Impl trial;
    // Startup may wait half a second for a lock. Later attempts happen inside a set or delete and
    // do not wait.
    OpenResult r = trial.Open(path_, first ? 500 : 0);
    // Only damage leads to a move. A locked or read-only file may hold good data and stays where
    // it is.
    if (!r.ok() && first && present && IsCorrupt(r.code)) {
        std::string aside;
        // Looks for the first free number: if ".corrupt-1" exists, ".corrupt-2" is taken.
        for (int n = 1; n < 1000; ++n) {
            aside = path_ + ".corrupt-" + std::to_string(n);
            if (!fs::exists(aside, ec)) break;
        }
        fs::rename(path_, aside, ec);
        if (ec) {
            Log::Warn("preferences " + path_ + " is damaged (" + r.message + ") and cannot be moved aside (" +
                      ec.message() + ")");
        } else {
            Log::Warn("preferences " + path_ + " is damaged (" + r.message + "); moved aside to " + aside +
                      " and starting fresh");
            // These side files belong to the database just moved; left here, SQLite could take
            // them for those of the new file with the same name.
            for (const char* suffix : {"-wal", "-shm"}) fs::remove(path_ + suffix, ec);
            recoveredFrom_ = aside;
            // The name is free now, so this creates an empty database.
            r = trial.Open(path_, 500);
        }
    }
    if (!r.ok()) {
        if (first) {
            impl_->OpenMemoryCopy(path_);
            memoryFallback_ = true;
            Log::Warn("preferences " + path_ + " cannot be opened for writing (" + r.message +
                      "); progress is kept in memory and the file is tried again at the next changes");
        }
        return false;
    }
    // Hand the working connection over, keeping what is pending.
    impl_->Close();
    // After Close the handles in impl_ are null, so each swap moves one over and leaves trial
    // nothing to close. The pending changes are not swapped; the Flush that asked for the file
    // writes them next.
    std::swap(impl_->db, trial.db);
    std::swap(impl_->getInt, trial.getInt);
    std::swap(impl_->get, trial.get);
    std::swap(impl_->put, trial.put);
    std::swap(impl_->has, trial.has);
    std::swap(impl_->del, trial.del);
    if (!first) {
        // A later attempt opened the connection with no waiting, so it now gets the same wait as
        // one opened at start.
        sqlite3_busy_timeout(impl_->db, 500);
        Log::Info("preferences " + path_ + " can be written again");
    }
    memoryFallback_ = false;
    return true;
}

// Tries once more to save what is pending. If the store is on memory, Flush first tries to open
// the file again.
PrefsStore::~PrefsStore() {
    // The last chance for pending changes: wait longer for a lock another process holds.
    if (impl_ && impl_->db && !memoryFallback_) sqlite3_busy_timeout(impl_->db, 5000);
    if (impl_ && (!impl_->pending.empty() || impl_->pendingDeleteAll) && !Flush())
        Log::Error("preferences: changes to " + std::to_string(impl_->pending.size()) + " keys could not be saved to " + path_);
}

// DeleteAll counts as one change however many keys it removes; followed by sets of two keys, the
// unsaved total is 3.
size_t PrefsStore::unsavedChanges() const {
    return impl_->pending.size() + (impl_->pendingDeleteAll ? 1 : 0);
}

// True means nothing is left unsaved. On the memory fallback the file has to be opened first;
// writing to the memory copy would clear the pending map and the changes would never reach the
// file.
bool PrefsStore::Flush() {
    if (impl_->pending.empty() && !impl_->pendingDeleteAll) return true;
    if (memoryFallback_ && !TryFile(false)) return false;
    std::string err;
    if (impl_->Write(err)) {
        if (impl_->failing) Log::Info("preferences saved again to " + path_);
        impl_->failing = false;
        return true;
    }
    if (!impl_->failing)
        Log::Warn("preferences cannot be saved to " + path_ + " (" + err +
                  "); changes are kept in memory and saved when writing works again");
    impl_->failing = true;
    return false;
}

// Types are not converted: a key holding the string "7" gives def here, not 7.
int PrefsStore::GetInt(std::string_view key, int def) const {
    auto v = impl_->Lookup(key);
    return v && v->kind == 0 ? v->ival : def;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view def) const {
    auto v = impl_->Lookup(key);
    return v && v->kind == 1 ? v->sval : std::string(def);
}

// The value is pending before Flush runs, so GetInt returns it even if saving fails. Setting the
// key again before it is saved replaces the entry.
void PrefsStore::SetInt(std::string_view key, int value) {
    impl_->pending.insert_or_assign(std::string(key), Value{0, value, {}});
    Flush();
}

void PrefsStore::SetString(std::string_view key, std::string_view value) {
    impl_->pending.insert_or_assign(std::string(key), Value{1, 0, std::string(value)});
    Flush();
}

bool PrefsStore::HasKey(std::string_view key) const { return impl_->Lookup(key).has_value(); }

// Recorded as nullopt instead of just dropping the entry, since a row in the file has to be
// deleted as well.
void PrefsStore::DeleteKey(std::string_view key) {
    impl_->pending.insert_or_assign(std::string(key), std::nullopt);
    Flush();
}

// Earlier pending changes are dropped because the delete covers them; keys set afterwards are
// added to the map again.
void PrefsStore::DeleteAll() {
    impl_->pending.clear();
    impl_->pendingDeleteAll = true;
    Flush();
}

// The prefix keeps the types apart: the integer 5 gives "int:5" and the string "5" gives
// "string:5".
std::optional<std::string> PrefsStore::Describe(std::string_view key) const {
    auto v = impl_->Lookup(key);
    if (!v) return std::nullopt;
    if (v->kind == 0) return "int:" + std::to_string(v->ival);
    return "string:" + v->sval;
}

// Joins the keys of the database and the pending map; the set sorts them and removes doubles, and
// Describe drops pending deletes. With a and b stored, b deleted and c added but unsaved, the
// result holds a and c.
std::vector<std::pair<std::string, std::string>> PrefsStore::All() const {
    std::set<std::string> keys;
    if (impl_->db && !impl_->pendingDeleteAll) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(impl_->db, "SELECT key FROM prefs", -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                if (auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) keys.insert(t);
        sqlite3_finalize(s);
    }
    for (auto& [k, v] : impl_->pending) keys.insert(k);
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& k : keys)
        if (auto d = Describe(k)) out.emplace_back(k, *d);
    return out;
}

namespace Prefs {
// These functions act on the store of the engine that Engine::Get() returns, so callers need no
// PrefsStore of their own.
int GetInt(std::string_view key, int def) { return Engine::Get().prefs().GetInt(key, def); }
std::string GetString(std::string_view key, std::string_view def) {
    return Engine::Get().prefs().GetString(key, def);
}
void SetInt(std::string_view key, int value) { Engine::Get().prefs().SetInt(key, value); }
void SetString(std::string_view key, std::string_view value) {
    Engine::Get().prefs().SetString(key, value);
}
bool HasKey(std::string_view key) { return Engine::Get().prefs().HasKey(key); }
void DeleteKey(std::string_view key) { Engine::Get().prefs().DeleteKey(key); }
void DeleteAll() { Engine::Get().prefs().DeleteAll(); }
}  // namespace Prefs

}  // namespace wt
