// The imports against the open ledger: what it holds already, and writing what was ticked.
#include "importplan.h"

#include "ledger/bookkeeping.h"
#include "ledger/columns.h"
#include "ledger/database.h"
#include "ledger/error.h"
#include "ledger/journalrow.h"
#include "ledger/regional.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace imports {

void markKnown(const ledger::Connection &connection, QVector<Candidate> &candidates)
{
    // One transaction for the thousands of look-ups below: each on its own would take the
    // file's lock and look for a journal again, which cost more than the look-up itself.
    // Nothing is written; it ends without touching the file.
    ledger::Transaction reading(connection);
    // Imported keys: one step into the key's index each.
    ledger::PreparedRead imported(connection, QStringLiteral("SELECT 1 FROM Imported WHERE key = ?"));
    QSet<QString> seen;
    QMap<QDate, QVector<int>> byDay;
    for (int i = 0; i < candidates.size(); ++i) {
        Candidate &candidate = candidates[i];
        // The same receipt twice in one go is written once.
        bool found = !candidate.key.isEmpty() && seen.contains(candidate.key);
        if (!found && !candidate.key.isEmpty()) {
            imported.forEachRow({candidate.key}, [&](const ledger::StoredRow &) {
                found = true;
                return false;
            });
        }
        seen.insert(candidate.key);
        candidate.alreadyImported = found;
        candidate.similarTo.clear();
        if (found)
            candidate.ticked = false;
        else if (candidate.moment.isValid())
            byDay[candidate.moment.date()] << i;
    }

    // Typed entries of a candidate's day and amount, a day at a time through the journal's
    // date index; an imported row is no typed entry.
    ledger::PreparedRead typed(
        connection, QStringLiteral("SELECT suma, %1 FROM List WHERE dates >= ? AND dates < ? AND suma IS NOT NULL"
                                   " AND NOT EXISTS (SELECT 1 FROM Imported WHERE kod = List.id)")
                        .arg(ledger::incomeCondition(ledger::columns::list::names.name)));
    for (auto day = byDay.cbegin(); day != byDay.cend(); ++day) {
        QSet<qint64> expenses, incomes;
        typed.forEachRow({day.key().toString(Qt::ISODate), day.key().addDays(1).toString(Qt::ISODate)},
                         [&](const ledger::StoredRow &row) {
                             (row.integer(1) ? incomes : expenses).insert(row.integer(0));
                             return true;
                         });
        if (expenses.isEmpty() && incomes.isEmpty())
            continue;
        for (const int i : day.value()) {
            Candidate &candidate = candidates[i];
            const QSet<qint64> &same = candidate.direction == Direction::Income ? incomes : expenses;
            if (same.contains(candidate.amount.ticks()))
                candidate.similarTo = QStringLiteral("похоже на запись от %1").arg(regional::shortDate(day.key()));
        }
    }
    reading.commit();
}

namespace {

// Settings of the connection for one large write, set back afterwards.
// - The cache: thousands of entries touch pages all over a large ledger's indexes; with the
//   engine's small default cache it would spill them to the file midway, each spill a flush
//   to disk.
// - The statement journals in memory: every insert runs triggers that may abort it alone, so
//   each keeps the pages it changes for its own undo, twenty-odd pages an entry. Past 64 KiB
//   the engine moves that journal to a temporary file, and every entry then costs some twenty
//   writes to it, which were most of an import's time. They only undo one statement within
//   the transaction; what makes the commit survive a crash is the ledger's own journal,
//   untouched by this.
class WriteSettings
{
public:
    explicit WriteSettings(const ledger::Connection &connection)
        : m_connection(connection)
        , m_cache(connection.scalar(QStringLiteral("PRAGMA cache_size")))
        , m_tempStore(connection.scalar(QStringLiteral("PRAGMA temp_store")))
    {
        m_connection.run(QStringLiteral("PRAGMA cache_size = -65536"));
        m_connection.run(QStringLiteral("PRAGMA temp_store = MEMORY"));
    }
    ~WriteSettings()
    {
        try {
            m_connection.run(QStringLiteral("PRAGMA cache_size = %1").arg(m_cache.toLongLong()));
            m_connection.run(QStringLiteral("PRAGMA temp_store = %1").arg(m_tempStore.toLongLong()));
        } catch (const ledger::Error &) {
            // The next opening starts with the defaults again.
        }
    }

private:
    const ledger::Connection &m_connection;
    QVariant m_cache;
    QVariant m_tempStore;
};

} // namespace

int writeTicked(const ledger::Connection &connection, const QVector<Candidate> &candidates)
{
    const WriteSettings settings(connection);
    ledger::Transaction transaction(connection);
    ledger::EntryWriter writer(connection);
    QSet<QString> types;
    connection.forEachRow(QStringLiteral("SELECT names FROM Dohod"), {}, [&](const ledger::StoredRow &row) {
        types.insert(QString::fromUtf8(row.text(0).data(), row.text(0).size()));
        return true;
    });
    // The ledger is asked again: another window may have imported since the preview.
    ledger::PreparedRead imported(connection, QStringLiteral("SELECT 1 FROM Imported WHERE key = ?"));
    QSqlQuery keep(connection.database());
    keep.prepare(QStringLiteral("INSERT INTO Imported (key, kod) VALUES (?, ?)"));
    QSet<QString> written;
    int count = 0;
    for (const Candidate &candidate : candidates) {
        if (!candidate.ticked || candidate.alreadyImported || written.contains(candidate.key))
            continue;
        bool known = false;
        imported.forEachRow({candidate.key}, [&](const ledger::StoredRow &) {
            known = true;
            return false;
        });
        if (known)
            continue;
        try {
            if (candidate.amount < ledger::Money())
                throw ledger::DatabaseError(QStringLiteral("Сумма отрицательна."));
            qint64 id = 0;
            if (candidate.direction == Direction::Expense) {
                if (candidate.lines.isEmpty())
                    throw ledger::DatabaseError(QStringLiteral("В расходе нет ни одной строки."));
                id = writer.expenseBatch(candidate.lines, candidate.moment, candidate.amount);
            } else {
                const QString type = candidate.incomeType.trimmed();
                if (type.isEmpty())
                    throw ledger::DatabaseError(QStringLiteral("Не указан вид дохода."));
                id = writer.income(type, candidate.amount, candidate.comment, !types.contains(type), candidate.moment);
                types.insert(type);
            }
            keep.bindValue(0, candidate.key);
            keep.bindValue(1, id);
            if (!candidate.key.isEmpty() && !keep.exec())
                throw ledger::DatabaseError(keep.lastError().text());
        } catch (const ledger::Error &error) {
            // Nothing is written: the message says which one stopped it.
            throw ledger::DatabaseError(QStringLiteral("%1: %2").arg(candidate.origin, error.text()));
        }
        written.insert(candidate.key);
        ++count;
    }
    transaction.commit();
    return count;
}

} // namespace imports
