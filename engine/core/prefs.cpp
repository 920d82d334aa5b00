#include "engine/core/prefs.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace wt {

namespace fs = std::filesystem;

struct PrefsStore::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* getInt = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* has = nullptr;
    sqlite3_stmt* del = nullptr;

    void Close() {
        for (sqlite3_stmt* s : {getInt, get, put, has, del})
            if (s) sqlite3_finalize(s);
        getInt = get = put = has = del = nullptr;
        if (db) sqlite3_close(db);
        db = nullptr;
    }
    ~Impl() { Close(); }

    // Opens and checks the store; returns an error text or empty on success.
    std::string Open(const std::string& path) {
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            std::string e = db ? sqlite3_errmsg(db) : "cannot open";
            Close();
            return e;
        }
        sqlite3_busy_timeout(db, 2000);
        const char* setup =
            "PRAGMA journal_mode=WAL;"
            // WAL + NORMAL: every set is its own commit and survives the game being killed;
            // only a power cut can drop the last commits, and it never corrupts the file.
            // FULL would fsync each set (~150 us here) for little gain in a game.
            "PRAGMA synchronous=NORMAL;"
            "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL,"
            " ival INTEGER, sval TEXT, kind INTEGER NOT NULL) WITHOUT ROWID;";
        char* err = nullptr;
        if (sqlite3_exec(db, setup, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string e = err ? err : "setup failed";
            sqlite3_free(err);
            Close();
            return e;
        }
        // Reading every row proves the file is a usable store, not just a valid header.
        if (sqlite3_exec(db, "SELECT count(*) FROM prefs WHERE kind IN (0,1);", nullptr, nullptr,
                         &err) != SQLITE_OK) {
            std::string e = err ? err : "unreadable";
            sqlite3_free(err);
            Close();
            return e;
        }
        auto prep = [&](const char* sql, sqlite3_stmt** s) {
            return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, s, nullptr) == SQLITE_OK;
        };
        if (!prep("SELECT ival FROM prefs WHERE key=?1 AND kind=0", &getInt) ||
            !prep("SELECT kind, ival, sval FROM prefs WHERE key=?1", &get) ||
            !prep("INSERT INTO prefs(key, ival, sval, kind) VALUES(?1, ?2, ?3, ?4)"
                  " ON CONFLICT(key) DO UPDATE SET ival=excluded.ival, sval=excluded.sval,"
                  " kind=excluded.kind", &put) ||
            !prep("SELECT 1 FROM prefs WHERE key=?1", &has) ||
            !prep("DELETE FROM prefs WHERE key=?1", &del)) {
            std::string e = sqlite3_errmsg(db);
            Close();
            return e;
        }
        return {};
    }
};

namespace {
void Bind(sqlite3_stmt* s, int i, std::string_view v) {
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}
}  // namespace

PrefsStore::PrefsStore(const std::string& path) : impl_(std::make_unique<Impl>()), path_(path) {
    std::string err = impl_->Open(path);
    if (err.empty()) return;
    if (path != ":memory:") {
        std::error_code ec;
        std::string aside;
        for (int n = 1; n < 1000; ++n) {
            aside = path + ".corrupt-" + std::to_string(n);
            if (!fs::exists(aside, ec)) break;
        }
        Log::Warn("preferences " + path + " could not be read (" + err + "); moved aside to " +
                  aside + " and starting fresh");
        fs::rename(path, aside, ec);
        for (const char* suffix : {"-wal", "-shm"}) fs::remove(path + suffix, ec);
        recoveredFrom_ = aside;
        err = impl_->Open(path);
        if (err.empty()) return;
    }
    Log::Error("preferences " + path + " cannot be created (" + err + "); using memory");
    memoryFallback_ = true;
    err = impl_->Open(":memory:");
    if (!err.empty()) Log::Error("in-memory preferences failed: " + err);
}

PrefsStore::~PrefsStore() = default;

int PrefsStore::GetInt(std::string_view key, int def) const {
    auto* s = impl_->getInt;
    if (!s) return def;
    Bind(s, 1, key);
    int v = def;
    if (sqlite3_step(s) == SQLITE_ROW) v = sqlite3_column_int(s, 0);
    sqlite3_reset(s);
    return v;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view def) const {
    auto* s = impl_->get;
    if (!s) return std::string(def);
    Bind(s, 1, key);
    std::string v(def);
    if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) == 1) {
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
        v = t ? t : "";
    }
    sqlite3_reset(s);
    return v;
}

void PrefsStore::SetInt(std::string_view key, int value) {
    auto* s = impl_->put;
    if (!s) return;
    Bind(s, 1, key);
    sqlite3_bind_int(s, 2, value);
    sqlite3_bind_null(s, 3);
    sqlite3_bind_int(s, 4, 0);
    if (sqlite3_step(s) != SQLITE_DONE)
        Log::Error(std::string("preferences write failed: ") + sqlite3_errmsg(impl_->db));
    sqlite3_reset(s);
}

void PrefsStore::SetString(std::string_view key, std::string_view value) {
    auto* s = impl_->put;
    if (!s) return;
    Bind(s, 1, key);
    sqlite3_bind_null(s, 2);
    Bind(s, 3, value);
    sqlite3_bind_int(s, 4, 1);
    if (sqlite3_step(s) != SQLITE_DONE)
        Log::Error(std::string("preferences write failed: ") + sqlite3_errmsg(impl_->db));
    sqlite3_reset(s);
}

bool PrefsStore::HasKey(std::string_view key) const {
    auto* s = impl_->has;
    if (!s) return false;
    Bind(s, 1, key);
    bool r = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_reset(s);
    return r;
}

void PrefsStore::DeleteKey(std::string_view key) {
    auto* s = impl_->del;
    if (!s) return;
    Bind(s, 1, key);
    sqlite3_step(s);
    sqlite3_reset(s);
}

void PrefsStore::DeleteAll() {
    if (impl_->db) sqlite3_exec(impl_->db, "DELETE FROM prefs;", nullptr, nullptr, nullptr);
}

std::optional<std::string> PrefsStore::Describe(std::string_view key) const {
    auto* s = impl_->get;
    if (!s) return std::nullopt;
    Bind(s, 1, key);
    std::optional<std::string> r;
    if (sqlite3_step(s) == SQLITE_ROW) {
        if (sqlite3_column_int(s, 0) == 0) {
            r = "int:" + std::to_string(sqlite3_column_int(s, 1));
        } else {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
            r = std::string("string:") + (t ? t : "");
        }
    }
    sqlite3_reset(s);
    return r;
}

namespace Prefs {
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
