/*
 * Test helpers around ledger files: a temporary workspace where ledgers are created, a raw SQLite
 * connection that reads and writes a file outside the program's own code, file byte and digest
 * helpers, dates counted from today, and a dump of a whole ledger for comparing files. Each
 * RawFile registers its own named Qt SQL connection and removes it on destruction. ledgerContents
 * opens one RawFile to read every view and table into a map keyed by name.
 */
#include "testsupport.h"

#include "ledger/columns.h"
#include "ledger/schema.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace testing {

Workspace::Workspace()
{
    QVERIFY2(m_dir.isValid(), "no temporary folder");
}

QString Workspace::path(const QString &name) const
{
    return m_dir.filePath(name);
}

QString Workspace::newLedger(const QString &name) const
{
    const QString file = path(name);
    ledger::Connection::create(file);
    return file;
}

RawFile::RawFile(const QString &path)
{
    // The counter makes each connection name distinct (raw-1, raw-2, …), so two RawFile objects
    // never share or replace one connection.
    static int counter = 0;
    m_name = QStringLiteral("raw-%1").arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(path);
    if (!db.open())
        qFatal("cannot open %s", qPrintable(path));
    // SQLite enforces foreign keys only on connections that turn them on, so this applies to this
    // connection alone.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
}

RawFile::~RawFile()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QStringList RawFile::rows(const QString &sql) const
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    if (!q.exec(sql))
        qFatal("query failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    QStringList result;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        result << values.join(QLatin1Char('|'));
    }
    return result;
}

QVariant RawFile::value(const QString &sql) const
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    if (!q.exec(sql))
        qFatal("query failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    // A query with no rows gives an invalid QVariant.
    return q.next() ? q.value(0) : QVariant();
}

void RawFile::exec(const QString &sql) const
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    if (!q.exec(sql))
        qFatal("statement failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray fileDigest(const QString &path)
{
    return QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256).toHex();
}

QString todayIso()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

QString thisMonthYearsAgo(int years, int day)
{
    const QDate today = QDate::currentDate();
    // A day the month lacks, such as 31 in April, makes the date invalid, and its text is then
    // empty.
    return QDate(today.year() - years, today.month(), day).toString(Qt::ISODate);
}

QString otherMonth(int day)
{
    const QDate today = QDate::currentDate();
    // In March 2024 this gives April 2024; in December 2024, month 1 with a year taken off gives
    // January 2023.
    return QDate(today.year(), today.month() % 12 + 1, day).addYears(today.month() == 12 ? -1 : 0).toString(Qt::ISODate);
}

void addEarlierLedgerRows()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("version");
    // Version 1: no kept totals, no indexes; version 2: lines in every month, no index for
    // the month's largest lines.
    QTest::newRow("version 1") << QStringLiteral("ledger-v1.tor") << 1;
    QTest::newRow("version 2") << QStringLiteral("ledger-v2.tor") << 2;
}

bool copyTestData(const QString &file, const QString &path)
{
    // QFile::copy fails if the target exists; the permissions make the copy writable whatever the
    // source file's were.
    return QFile::copy(QStringLiteral(VELTOR_TEST_DATA "/") + file, path)
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QMap<QString, QStringList> ledgerContents(const QString &path)
{
    RawFile raw(path);
    QMap<QString, QStringList> all;
    for (const QString &name : ledger::schema::views()) {
        QStringList rows = raw.rows(QStringLiteral("SELECT * FROM %1").arg(name));
        // These views' rows are sorted so that comparing two dumps does not depend on the order
        // the views return them in.
        if (name.startsWith(QLatin1String("GrafRashod")) || name.startsWith(QLatin1String("TopRashod")))
            rows.sort();
        all.insert(name, rows);
    }
    // The tables' columns as the table of columns has them, then any of the file's own: one
    // a file lacks (added by a later version) reads as NULL, as the upgrade leaves it.
    for (const ledger::columns::Table &table : ledger::columns::kTables) {
        QStringList has = raw.rows(QStringLiteral("SELECT lower(name) FROM pragma_table_info('%1')").arg(table.name));
        QStringList selected;
        for (const ledger::columns::Column &column : table)
            selected << (has.removeAll(QString(column.name).toLower()) > 0 ? QString(column.name) : QStringLiteral("NULL"));
        selected += has;
        all.insert(table.name, raw.rows(QStringLiteral("SELECT %1 FROM %2").arg(selected.join(", "), table.name)));
    }
    return all;
}

} // namespace testing
