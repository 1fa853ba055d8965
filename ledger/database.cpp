/*
 * Opens, creates and reads ledger files, which are SQLite databases, through named Qt SQL
 * connections, reaching the raw sqlite3 handle wherever the engine's own calls are needed. Opening
 * runs in a fixed order: the file's first bytes are checked, the engine is opened and hardened,
 * and the catalog is read under a deadline. Then, if the file is older or its objects differ, a
 * copy is taken and the fixes run in one transaction. New ledgers are built in a temporary file
 * and moved into place. Reads and writes go through `run`, `forEachRow` or `PreparedRead`, nested
 * `Transaction`s share the depth counter on `Connection`, and `toStored`/`fromStored` convert
 * values between program and file forms.
 */
#include "database.h"

#include "backup.h"
#include "error.h"
#include "money.h"
#include "regional.h"
#include "schema.h"
#include "schemacheck.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QUrl>
#include <QtEndian>

#include <sqlite3.h>

#include <cmath>

namespace ledger {

namespace {

// Only uniqueness matters, so a relaxed atomic is enough; each call takes the previous value,
// giving "veltor-0", "veltor-1" and so on, which keeps Qt's per-name connection registry free of
// clashes.
QAtomicInt g_connectionCounter;

QString newConnectionName()
{
    return QStringLiteral("veltor-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
}

QString engineText(const QSqlError &error)
{
    // The driver's own message is preferred; Qt's combined text comes next, and the fixed text is
    // used only when both are empty.
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("Ошибка базы данных") : text;
}

QString sqliteUri(const QString &path, const char *mode)
{
    // The connect options ask for URI names, so the path is given as a fully encoded file URL: a
    // '?', '#' or space in a folder name is percent-encoded and cannot be read as the start of the
    // query that carries the mode.
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
           + QStringLiteral("?mode=") + QLatin1String(mode);
}

void removeConnection(const QString &name)
{
    {
        // The handle lives in its own scope and is gone before removeDatabase, which Qt requires;
        // `false` looks the connection up without trying to open it.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// What the first 100 bytes of a file say about it, read without opening it as a database.
struct Header
{
    bool sqlite = false;
    quint32 applicationId = 0;
    qint32 userVersion = 0;
};

Header readHeader(QFile &file)
{
    Header header;
    // A file shorter than 100 bytes, or one without the 16-byte SQLite magic (its NUL included),
    // leaves every field at its default, so `sqlite` stays false.
    const QByteArray bytes = file.read(100);
    if (bytes.size() < 100 || !bytes.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return header;
    header.sqlite = true;
    // The SQLite header stores the user version at offset 60 and the application id at offset 68,
    // both big-endian.
    header.userVersion = qFromBigEndian<qint32>(bytes.constData() + 60);
    header.applicationId = qFromBigEndian<quint32>(bytes.constData() + 68);
    return header;
}

sqlite3 *engineHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    // Any driver other than Qt's SQLite one, or a connection that is not open, gives no "sqlite3*"
    // handle and is refused here rather than cast blindly.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("База данных не открыта"));
    return *static_cast<sqlite3 *const *>(handle.data());
}

// How long the opening's reads may take: far beyond what reading the catalog of a sound file
// takes, short enough that a file that never ends is soon refused.
constexpr int kOpeningReadsMs = 5000;

QString deadlineText(const QString &path, qint64 milliseconds)
{
    // Whole seconds, never below one: 5000 ms reads as 5 s, and 500 ms as 1 s.
    return QStringLiteral("Чтение базы данных «%1» прервано: оно не закончилось за %2 с. "
                          "Файл содержит запрос, который не заканчивается.")
        .arg(path)
        .arg(qMax<qint64>(1, milliseconds / 1000));
}

} // namespace

// The clock of a deadline, asked by the engine every few thousand steps of a statement.
struct ReadClock
{
    QElapsedTimer started;
    qint64 limit = 0;
    // `passed` stays true once set, so every later tick in the same statement also asks the engine
    // to stop.
    mutable bool passed = false;

    // A progress handler that returns nonzero makes the engine interrupt the running statement, so
    // the read fails with an error that `failure` or `checkCatalog` can recognise afterwards.
    static int tick(void *clock)
    {
        auto *self = static_cast<ReadClock *>(clock);
        if (self->started.elapsed() > self->limit)
            self->passed = true;
        return self->passed ? 1 : 0;
    }
};

namespace {

// The handler is called once per this many engine instructions, which bounds how far past the
// limit a read can run before it is stopped.
constexpr int kStepsPerTick = 10000;

// The opening's reads, with the engine alone, under a deadline of their own.
class OpeningClock
{
public:
    explicit OpeningClock(sqlite3 *db)
        : m_db(db)
    {
        m_clock.limit = kOpeningReadsMs;
        m_clock.started.start();
        // A connection has a single progress handler, so this replaces any other one for as long
        // as the object lives.
        sqlite3_progress_handler(m_db, kStepsPerTick, &ReadClock::tick, &m_clock);
    }
    // Removing the handler on destruction keeps the deadline to the opening's reads; later reads
    // on the connection run without it.
    ~OpeningClock() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    bool passed() const { return m_clock.passed; }

private:
    sqlite3 *m_db;
    ReadClock m_clock;
};

} // namespace

void hardenEngine(sqlite3 *db)
{
    int on = -1;
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &on) != SQLITE_OK || on != 1
        || sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &on) != SQLITE_OK || on != 0
        || sqlite3_exec(db, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Не удалось включить защищённый режим базы данных: %1")
                                .arg(QString::fromUtf8(sqlite3_errmsg(db))));
}

QString SchemaFindings::text() const
{
    // One line per non-empty group, in a fixed order; when nothing was found the result is an
    // empty string.
    QStringList lines;
    if (!extra.isEmpty())
        lines << QStringLiteral("чужие триггеры и представления: %1").arg(extra.join(QStringLiteral(", ")));
    if (!changed.isEmpty())
        lines << QStringLiteral("изменённые объекты программы: %1").arg(changed.join(QStringLiteral(", ")));
    if (!missing.isEmpty())
        lines << QStringLiteral("недостающие объекты программы: %1").arg(missing.join(QStringLiteral(", ")));
    return lines.join(QLatin1Char('\n'));
}

Connection::Connection(QString path, QString connectionName)
    : m_path(std::move(path))
    , m_name(std::move(connectionName))
{
}

Connection::~Connection()
{
    removeConnection(m_name);
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void Connection::configure(QSqlDatabase &db)
{
    QSqlQuery q(db);
    // A rollback journal keeps each ledger one self-contained file; FULL makes every commit
    // reach the disk before it is reported.
    const char *const pragmas[] = {"PRAGMA foreign_keys = ON", "PRAGMA synchronous = FULL",
                                   "PRAGMA journal_mode = DELETE"};
    for (const char *pragma : pragmas) {
        if (!q.exec(QLatin1String(pragma)))
            throw DatabaseError(engineText(q.lastError()));
    }
}

namespace {

using Reason = ConnectionError::Reason;

// Refuses a file that is missing, not a ledger, too new or (when it is to be written) not
// writable, from its first bytes, before the engine opens it.
Header checkedHeader(const QString &path, bool forWriting = true)
{
    // The checks run from cheapest to strictest: existence, kind, readability, header, version
    // and, last, writability. A read-only file that is not a ledger is therefore reported as
    // NotLedger, not NoPermission.
    const QFileInfo info(path);
    if (!info.exists())
        throw ConnectionError(Reason::Missing, path, QStringLiteral("Файл «%1» не найден.").arg(path));
    if (!info.isFile())
        throw ConnectionError(Reason::NotLedger, path, QStringLiteral("«%1» не является файлом.").arg(path));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ConnectionError(Reason::NoPermission, path,
                              QStringLiteral("Нет доступа на чтение файла «%1».").arg(path));
    const Header header = readHeader(file);
    file.close();
    // A non-SQLite file has `sqlite` false and an id of zero, so both cases give the same
    // NotLedger refusal.
    if (!header.sqlite || header.applicationId != quint32(schema::kApplicationId))
        throw ConnectionError(Reason::NotLedger, path,
                              QStringLiteral("Файл «%1» не является базой данных velTor.").arg(path));
    if (header.userVersion > schema::currentVersion())
        throw ConnectionError(Reason::TooNew, path,
                              QStringLiteral("Файл «%1» создан более новой версией velTor.").arg(path));
    // `inspect` passes `forWriting` false, so read-only files can still be examined.
    if (forWriting && !info.isWritable())
        throw ConnectionError(Reason::NoPermission, path,
                              QStringLiteral("Нет доступа на запись в файл «%1».").arg(path));
    return header;
}

sqlite3 *engineOf(const QSqlDatabase &db, const QString &path)
{
    // Failing to get the handle or to harden it means the file could not be used as a database, so
    // it is reported as damaged with the engine's text.
    try {
        sqlite3 *engine = engineHandle(db);
        hardenEngine(engine);
        return engine;
    } catch (const DatabaseError &error) {
        throw ConnectionError(Reason::Damaged, path, error.text());
    }
}

// Reading the catalog makes the engine look at the whole header: a damaged or truncated
// file fails here, before anything is written. A ledger has every table of its version, and
// its triggers and views are compared with the program's own.
schemacheck::Plan checkCatalog(sqlite3 *db, const QString &path, int userVersion)
{
    // The clock lives only for this call and the handler is removed on every exit, including when
    // an exception leaves the function.
    OpeningClock clock(db);
    try {
        return schemacheck::plan(db, path, userVersion);
    } catch (const DatabaseError &error) {
        // The deadline is checked first, because an interrupted read also fails with a plain
        // engine error that would otherwise read as damage.
        if (clock.passed())
            throw ConnectionError(Reason::Unsafe, path, deadlineText(path, kOpeningReadsMs));
        // The mask keeps the primary result code, so extended codes are grouped:
        // SQLITE_BUSY_SNAPSHOT, 517, becomes 517 & 0xff = 5, SQLITE_BUSY.
        const int code = sqlite3_errcode(db) & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            throw ConnectionError(Reason::Locked, path, QStringLiteral("Файл «%1» занят другой программой.").arg(path));
        throw ConnectionError(Reason::Damaged, path, error.text());
    }
}

// An upgrade rewrites much of the file, and a repair replaces what the file runs: the ledger
// as it was is kept first, and without that copy it is not changed. Returns the copy's path.
QString keepBefore(backup::Kind kind, const QString &path)
{
    try {
        // The copy goes to the standard backup folder; a failure here stops the opening before
        // anything in the ledger is changed.
        return backup::Folder(backup::Folder::standardPath()).takeBefore(kind, path);
    } catch (const backup::BackupError &error) {
        const QString change = kind == backup::Kind::BeforeUpgrade ? QStringLiteral("обновлением")
                                                                   : QStringLiteral("исправлением");
        throw ConnectionError(Reason::NoBackup, path,
                              QStringLiteral("Перед %1 базы данных не удалось сохранить её копию. %2").arg(change, error.text()));
    }
}

// Building indexes and kept figures over a whole file, for as long as the scope lasts: the
// engine sorts each index's runs on a helper thread while it goes on reading the table. (A
// larger cache or sorting in memory only makes the sorts slower: the engine's runs are then
// too large for the processor's caches.)
class BulkWork
{
public:
    explicit BulkWork(const Connection &connection)
        : m_connection(connection)
    {
        m_connection.run(QStringLiteral("PRAGMA threads = 2"));
    }
    ~BulkWork()
    {
        // A destructor must not throw, so a failure to reset the setting is swallowed.
        try {
            m_connection.run(QStringLiteral("PRAGMA threads = 0"));
        } catch (const Error &) {
            // The connection works on as it is.
        }
    }
    BulkWork(const BulkWork &) = delete;
    BulkWork &operator=(const BulkWork &) = delete;

private:
    const Connection &m_connection;
};

// Runs the schema's steps after `fromVersion`, each told to `progress` as it begins.
void runSteps(const Connection &connection, int fromVersion, const Connection::UpgradeProgress &progress)
{
    // Steps run in the order `schema::steps()` lists them, and those at or below `fromVersion` are
    // skipped: from version 3, steps to 1 through 5 run only 4 and 5.
    for (const schema::Step &step : schema::steps()) {
        if (step.toVersion <= fromVersion)
            continue;
        // Progress is reported before a step's statements run, so the caller sees which step is in
        // work.
        if (progress)
            progress(step.toVersion, step.what);
        for (const QString &statement : step.statements)
            connection.run(statement);
    }
}

// Sets the program's own triggers and views back and brings the ledger up to the current
// version, one step at a time, in one transaction: what the file ran of its own goes
// before anything else is written, so that none of it runs on the upgrade's writes.
void setRight(const Connection &connection, const schemacheck::Plan &plan, bool upgrade,
              const Connection::UpgradeProgress &progress)
{
    // BulkWork is declared before the transaction and is therefore destroyed after it: the helper
    // threads are reset only once the transaction has committed or rolled back.
    const BulkWork bulk(connection);
    Transaction transaction(connection);
    // The file's foreign or changed objects are dropped first, then the version steps run, then
    // the program's objects are created; an exception anywhere lets the transaction's destructor
    // undo all of it.
    for (const schemacheck::StoredObject &object : plan.drops)
        connection.run(schemacheck::dropStatement(object));
    if (upgrade)
        runSteps(connection, plan.version, progress);
    for (const QString &statement : plan.creates)
        connection.run(statement);
    // The version is stamped only on an upgrade and inside the same transaction, so a failed
    // upgrade leaves the old number in place.
    if (upgrade)
        connection.run(QStringLiteral("PRAGMA user_version = %1").arg(schema::currentVersion()));
    transaction.commit();
}

} // namespace

bool Connection::needsUpgrade(const QString &path)
{
    // Gives false instead of throwing for unreadable files and files that are not ledgers, so
    // callers can ask before `open` reports the reason.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const Header header = readHeader(file);
    return header.sqlite && header.applicationId == quint32(schema::kApplicationId)
           && header.userVersion < schema::currentVersion();
}

std::unique_ptr<Connection> Connection::open(const QString &path, const UpgradeProgress &progress)
{
    // The header is checked before the engine touches the file, so a missing, foreign or newer
    // file is refused without being opened.
    const Header header = checkedHeader(path);
    const QString name = newConnectionName();
    // The Connection exists before the Qt connection is added, so any throw below destroys it and
    // removes the named connection; `db` is declared later and is released first.
    std::unique_ptr<Connection> connection(new Connection(path, name));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(sqliteUri(path, "rw"));
    // A writer holding the file makes the engine wait up to 3000 ms before reporting it busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=3000"));
    if (!db.open())
        throw ConnectionError(Reason::Damaged, path, engineText(db.lastError()));
    // Hardening comes before the first catalog read, so nothing the file declares runs before the
    // engine is restricted.
    sqlite3 *engine = engineOf(db, path);
    const schemacheck::Plan plan = checkCatalog(engine, path, header.userVersion);

    const bool older = header.userVersion < schema::currentVersion();
    const bool repair = !plan.findings.isClean();
    QString copy;
    // An upgrade takes precedence: an older file that also needs repair gets a BeforeUpgrade copy,
    // and that path is the one kept in `m_repairCopy`.
    if (older)
        copy = keepBefore(backup::Kind::BeforeUpgrade, path);
    else if (repair)
        copy = keepBefore(backup::Kind::BeforeRepair, path);
    try {
        configure(db);
        if (older || repair) {
            // The catalog is read again after the fix against the current version, and the file is
            // refused unless it now has no findings.
            setRight(*connection, plan, older, progress);
            // What is set right reads as the program's own.
            if (!checkCatalog(engine, path, schema::currentVersion()).findings.isClean())
                throw DatabaseError(QStringLiteral("Не удалось восстановить объекты базы данных «%1».").arg(path));
        }
    } catch (const DatabaseError &error) {
        throw ConnectionError(Reason::Damaged, path, error.text());
    }
    // Repair details are recorded only when findings existed; a plain upgrade leaves them empty.
    if (repair) {
        connection->m_repaired = plan.findings;
        connection->m_repairCopy = copy;
    }
    return connection;
}

SchemaFindings Connection::inspect(const QString &path)
{
    const Header header = checkedHeader(path, false);
    const QString name = newConnectionName();
    // `holder` removes the named connection however the function ends; `db`, declared after it, is
    // released first, as removeDatabase needs.
    const Connection holder(path, name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(sqliteUri(path, "ro"));
    // Opened read-only, so inspecting a file never writes to it or changes its objects.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=3000"));
    if (!db.open())
        throw ConnectionError(Reason::Damaged, path, engineText(db.lastError()));
    return checkCatalog(engineOf(db, path), path, header.userVersion).findings;
}

void Connection::create(const QString &path, const std::function<void(const Connection &)> &fill)
{
    const QFileInfo target(path);
    // `exists` follows links, so a link whose target is missing would pass it; `isSymLink` refuses
    // that case as well.
    if (target.exists() || target.isSymLink())
        throw DatabaseError(QStringLiteral("Файл «%1» уже существует.").arg(path));
    const QDir folder = target.absoluteDir();
    if (!folder.exists())
        throw DatabaseError(QStringLiteral("Папка «%1» не существует.").arg(QDir::toNativeSeparators(folder.path())));

    // Built in a temporary file beside the target, so that the final move stays on one file
    // system and a half-written ledger never carries the target's name.
    QTemporaryFile temp(folder.filePath(QStringLiteral("_vel-XXXXXX.tor")));
    if (!temp.open())
        throw DatabaseError(QStringLiteral("Не удалось создать файл в папке «%1»: %2")
                                .arg(QDir::toNativeSeparators(folder.path()), temp.errorString()));
    // Only the name is needed: the file is closed so the engine can open it. QTemporaryFile still
    // removes it when `temp` goes out of scope, which cleans up after any throw below.
    const QString tempPath = temp.fileName();
    temp.close();

    {
        const QString name = newConnectionName();
        Connection connection(tempPath, name);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(sqliteUri(tempPath, "rw"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        if (!db.open())
            throw DatabaseError(engineText(db.lastError()));
        hardenEngine(engineHandle(db));
        configure(db);
        const BulkWork bulk(connection);
        Transaction build(connection);
        // The build runs in one transaction: first statements, then the caller's data, then every
        // step from version 1, then the stamp. If `fill` throws, the whole build is rolled back.
        for (const QString &statement : schema::firstStatements())
            connection.run(statement);
        if (fill)
            fill(connection);
        runSteps(connection, 1, {});
        for (const QString &statement : schema::stampStatements())
            connection.run(statement);
        build.commit();
    }

    // QFile::rename never replaces an existing file.
    if (!QFile::rename(tempPath, path)) {
        if (QFileInfo::exists(path))
            throw DatabaseError(QStringLiteral("Файл «%1» уже существует.").arg(path));
        throw DatabaseError(QStringLiteral("Не удалось создать файл «%1».").arg(path));
    }
    // Auto-removal is turned off only after a successful move; on every earlier exit the temporary
    // file is deleted with `temp`.
    temp.setAutoRemove(false);
}

QSqlQuery Connection::run(const QString &sql, const QVariantList &params) const
{
    QSqlQuery q(database());
    // Forward-only keeps Qt from caching rows it has already passed.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DatabaseError(engineText(q.lastError()));
    // Parameters are bound positionally in list order, each first converted by `toStored`.
    for (const QVariant &param : params)
        q.addBindValue(toStored(param));
    // Only execution errors go through `failure`: a read stopped by a ReadDeadline reports the
    // deadline, not the engine's interruption message.
    if (!q.exec())
        throw DatabaseError(failure(engineText(q.lastError())));
    return q;
}

QString Connection::failure(const QString &engineText) const
{
    // The deadline text is used only while a ReadDeadline is attached and its limit has passed;
    // otherwise the engine's text is kept.
    return m_deadline && m_deadline->passed ? deadlineText(m_path, m_deadline->limit) : engineText;
}

ReadDeadline::ReadDeadline(const Connection &connection, int milliseconds)
    : m_connection(const_cast<Connection &>(connection))
    , m_clock(std::make_unique<ReadClock>())
{
    m_clock->limit = milliseconds;
    m_clock->started.start();
    // This replaces any progress handler already set on the connection.
    sqlite3_progress_handler(engineHandle(m_connection.database()), kStepsPerTick, &ReadClock::tick, m_clock.get());
    m_connection.m_deadline = m_clock.get();
}

ReadDeadline::~ReadDeadline()
{
    // The handler is removed and the connection detached, so later errors on the connection are
    // reported with the engine's own text.
    sqlite3_progress_handler(engineHandle(m_connection.database()), 0, nullptr, nullptr);
    m_connection.m_deadline = nullptr;
}


// Each sqlite3_column_* call takes the connection's lock; one call per value, and the
// value functions after it, keep a long read cheap.
static sqlite3_value *columnValue(void *statement, int column)
{
    // The returned value belongs to the statement and stays valid only until the next step or
    // reset.
    return sqlite3_column_value(static_cast<sqlite3_stmt *>(statement), column);
}

bool StoredRow::isNull(int column) const
{
    return sqlite3_value_type(columnValue(m_statement, column)) == SQLITE_NULL;
}

qint64 StoredRow::integer(int column, bool *null) const
{
    sqlite3_value *value = columnValue(m_statement, column);
    if (null)
        *null = sqlite3_value_type(value) == SQLITE_NULL;
    // A NULL reads as 0 here, so callers who need to tell the two apart pass `null`.
    return sqlite3_value_int64(value);
}

double StoredRow::real(int column, bool *null) const
{
    sqlite3_value *value = columnValue(m_statement, column);
    if (null)
        *null = sqlite3_value_type(value) == SQLITE_NULL;
    return sqlite3_value_double(value);
}

std::optional<Money> StoredRow::amount(int column, bool *null) const
{
    sqlite3_value *value = columnValue(m_statement, column);
    const int type = sqlite3_value_type(value);
    if (null)
        *null = type == SQLITE_NULL;
    if (type == SQLITE_NULL)
        return std::nullopt;
    // A floating-point value becomes an amount only through `fromStoredTicks`, which can give no
    // value; every other non-NULL type is read as whole ticks.
    if (type == SQLITE_FLOAT)
        return Money::fromStoredTicks(sqlite3_value_double(value));
    return Money::fromTicks(sqlite3_value_int64(value));
}

QByteArrayView StoredRow::text(int column) const
{
    sqlite3_value *value = columnValue(m_statement, column);
    // The text is fetched before its byte count, in that order, so the count is for the UTF-8
    // form. A NULL gives a null pointer and an empty view. The view points into engine memory and
    // is valid until the next step.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return QByteArrayView(bytes, bytes ? sqlite3_value_bytes(value) : 0);
}

namespace {

void bindAll(sqlite3 *db, sqlite3_stmt *statement, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i) {
        // Indices are 1-based for the engine, so parameter 0 binds as ?1.
        const QVariant value = toStored(params[i]);
        int rc = SQLITE_OK;
        if (!value.isValid()) {
            rc = sqlite3_bind_null(statement, i + 1);
        } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
            rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
        } else {
            const QByteArray utf8 = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

void stepAll(sqlite3 *db, sqlite3_stmt *statement, const std::function<bool(const StoredRow &)> &visit,
             const StoredRow &row)
{
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
        // `row` wraps the same statement throughout, so it shows the current row; a visitor that
        // returns false ends the read early without an error.
        if (!visit(row))
            return;
    }
}

sqlite3_stmt *prepared(sqlite3 *db, const QString &sql, unsigned flags)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), flags, &statement, nullptr) != SQLITE_OK) {
        // The statement is finalized even on failure; finalizing a null statement does nothing.
        sqlite3_finalize(statement);
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    return statement;
}

} // namespace

void Connection::forEachRow(const QString &sql, const QVariantList &params,
                            const std::function<bool(const StoredRow &)> &visit) const
{
    sqlite3 *db = engineHandle(database());
    sqlite3_stmt *statement = prepared(db, sql, 0);
    // The statement is finalized on every exit, including a throw from binding or from the
    // visitor.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(statement, sqlite3_finalize);
    bindAll(db, statement, params);
    try {
        stepAll(db, statement, visit, StoredRow(statement));
    } catch (const DatabaseError &error) {
        throw DatabaseError(failure(error.text()));
    }
}

PreparedRead::PreparedRead(const Connection &connection, const QString &sql)
    : m_db(engineHandle(connection.database()))
    , m_statement(prepared(static_cast<sqlite3 *>(m_db), sql, SQLITE_PREPARE_PERSISTENT))
{
}

PreparedRead::~PreparedRead()
{
    sqlite3_finalize(static_cast<sqlite3_stmt *>(m_statement));
}

void PreparedRead::forEachRow(const QVariantList &params, const std::function<bool(const StoredRow &)> &visit)
{
    auto *db = static_cast<sqlite3 *>(m_db);
    auto *statement = static_cast<sqlite3_stmt *>(m_statement);
    // Reset however the run ends, so that the next one starts afresh and no read stays open.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> reset(statement, sqlite3_reset);
    // The engine keeps bindings across resets, so they are cleared first; a parameter that is not
    // given this time then reads as NULL rather than its previous value.
    sqlite3_clear_bindings(statement);
    bindAll(db, statement, params);
    stepAll(db, statement, visit, StoredRow(statement));
}

QVariant Connection::scalar(const QString &sql, const QVariantList &params) const
{
    // The first column of the first row; with no rows and no error the result is an invalid
    // QVariant.
    QSqlQuery q = run(sql, params);
    QVariant value;
    if (q.next())
        value = q.value(0);
    else if (q.lastError().isValid())
        throw DatabaseError(failure(engineText(q.lastError())));
    // Finishing releases the statement's read at once instead of when `q` is destroyed.
    q.finish();
    return value;
}

void Connection::checkText(const QString &table, const QString &column, const QString &text)
{
    const int limit = schema::textLimit(table, column);
    // A limit of 0 means the column has no length check.
    if (limit == 0)
        return;
    checkTypedText(schema::columnCaption(table, column), limit, text);
}

void Connection::checkTypedText(const QString &caption, int limit, const QString &text)
{
    if (text.contains(QChar(0)))
        throw DatabaseError(QStringLiteral("Поле «%1» содержит недопустимый символ (NUL).").arg(caption));
    if (!QStringView(text).isValidUtf16())
        throw DatabaseError(QStringLiteral("Поле «%1» содержит недопустимые символы.").arg(caption));
    // The engine counts characters, not UTF-16 units: an emoji is one character.
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each surrogate pair is counted once through its high half: "a😀" is three UTF-16 units
        // but two characters.
        if (!text.at(i).isLowSurrogate())
            ++characters;
    }
    if (characters > limit)
        throw DatabaseError(QStringLiteral("Текст поля «%1» слишком длинный: %2 символов, допускается не более %3.")
                                .arg(caption)
                                .arg(characters)
                                .arg(limit));
}

namespace {

void checkColumns(const QString &table, const Row &values)
{
    // Table and column names are spliced into SQL text, so they are checked against the schema's
    // lists first; only string values also get the length check.
    if (!schema::tables().contains(table))
        throw DatabaseError(QStringLiteral("Нет таблицы %1").arg(table));
    for (const auto &value : values) {
        if (!schema::isKnownColumn(table, value.first))
            throw DatabaseError(QStringLiteral("Нет поля %1.%2").arg(table, value.first));
        if (value.second.typeId() == QMetaType::QString)
            Connection::checkText(table, value.first, value.second.toString());
    }
}

} // namespace

qint64 Connection::insert(const QString &table, const Row &values) const
{
    checkColumns(table, values);
    QString sql;
    QVariantList params;
    if (values.isEmpty()) {
        // An empty row inserts defaults only, since a column list cannot be empty.
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
    } else {
        QStringList columns, marks;
        for (const auto &value : values) {
            columns << value.first;
            marks << QStringLiteral("?");
            params << value.second;
        }
        // With values for `name` and `note`, the text is "INSERT INTO t (name, note) VALUES (?,
        // ?)", with the values bound in the same order.
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(", "), marks.join(", "));
    }
    QSqlQuery q = run(sql, params);
    const QVariant id = q.lastInsertId();
    q.finish();
    return id.toLongLong();
}

void Connection::update(const QString &table, qint64 id, const Row &values) const
{
    checkColumns(table, values);
    // The names are still checked for an empty row; there is just no statement to run.
    if (values.isEmpty())
        return;
    QStringList sets;
    QVariantList params;
    for (const auto &value : values) {
        sets << value.first + QStringLiteral(" = ?");
        params << value.second;
    }
    // The id binds last, matching the final "?" after the SET list.
    params << id;
    run(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table, sets.join(", ")), params);
}

void Connection::remove(const QString &table, qint64 id) const
{
    // An empty row checks only that the table is known.
    checkColumns(table, {});
    run(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {id});
}

Transaction::Transaction(const Connection &connection)
    : m_connection(const_cast<Connection &>(connection))
    , m_level(m_connection.m_transactionDepth)
{
    // The outermost level takes the write lock at once with BEGIN IMMEDIATE; inner levels are
    // savepoints named by depth, so the second level opens "SAVEPOINT level1".
    m_connection.run(m_level == 0 ? QStringLiteral("BEGIN IMMEDIATE")
                                  : QStringLiteral("SAVEPOINT level%1").arg(m_level));
    // The depth grows only after the statement has succeeded, so a failed BEGIN leaves the count
    // as it was.
    ++m_connection.m_transactionDepth;
}

void Transaction::commit()
{
    Q_ASSERT(!m_done);
    // If the commit throws, `m_done` stays false and the destructor rolls back and lowers the
    // depth.
    m_connection.run(m_level == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE level%1").arg(m_level));
    m_done = true;
    --m_connection.m_transactionDepth;
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    // The depth is lowered before the rollback statements run, so the count stays right even when
    // they fail.
    --m_connection.m_transactionDepth;
    try {
        if (m_level == 0) {
            m_connection.run(QStringLiteral("ROLLBACK"));
        } else {
            m_connection.run(QStringLiteral("ROLLBACK TO level%1").arg(m_level));
            // ROLLBACK TO leaves the savepoint open, so RELEASE follows to remove it from the
            // stack.
            m_connection.run(QStringLiteral("RELEASE level%1").arg(m_level));
        }
    } catch (const Error &) {
        // The engine may already have rolled back on its own (a full disk, for one).
    }
}

QVariant toStored(const QVariant &value)
{
    // Invalid and null values both become an invalid QVariant, which binds as NULL.
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A date-time at exactly midnight is stored as a bare ISO date, the same form a QDate
        // gets.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(Qt::ISODate);
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QString: {
        // An empty text stays an empty text; only an invalid QVariant stands for NULL.
        const QString text = value.toString();
        return text.isNull() ? QVariant(QString::fromUtf16(u"", 0)) : value;
    }
    default:
        break;
    }
    // Money is stored as its whole number of ticks, a 64-bit integer.
    if (value.metaType() == QMetaType::fromType<Money>())
        return qlonglong(value.value<Money>().ticks());
    return value;
}

QVariant fromStored(const QString &column, const QVariant &stored)
{
    // A stored NULL always reads back as an invalid QVariant, whatever the column's kind.
    if (stored.isNull())
        return {};
    switch (schema::columnKind(column)) {
    case schema::ColumnKind::Money: {
        // Integer amounts are taken as whole ticks.
        if (stored.typeId() != QMetaType::Double)
            return QVariant::fromValue(Money::fromTicks(stored.toLongLong()));
        // A floating-point value of another tool's: a whole number of ten-thousandths within
        // the range is that amount; any other shows as what it is, an error.
        if (const std::optional<Money> amount = Money::fromStoredTicks(stored.toDouble()))
            return QVariant::fromValue(*amount);
        // The out-of-range mark is returned as text, so a grid shows it in place of a number.
        return regional::kOutOfRangeMark;
    }
    case schema::ColumnKind::Date: {
        const QString text = stored.toString();
        // Values longer than 10 characters are first tried as a date-time; one that does not parse
        // falls back to its first 10 characters as a date, and anything still invalid reads as
        // NULL.
        if (text.size() > 10) {
            const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (dt.isValid())
                return dt;
        }
        const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    case schema::ColumnKind::Time: {
        // A time that does not parse as HH:mm:ss reads as NULL.
        const QTime time = QTime::fromString(stored.toString(), QStringLiteral("HH:mm:ss"));
        return time.isValid() ? QVariant(time) : QVariant();
    }
    case schema::ColumnKind::Plain:
        break;
    }
    // Integer values of plain columns are widened to a single 64-bit form, whichever integer type
    // the driver gave.
    if (stored.typeId() == QMetaType::LongLong || stored.typeId() == QMetaType::Int)
        return stored.toLongLong();
    return stored;
}

} // namespace ledger
