/*
 * Writes ledger entries (expense batches, incomes, rates, header changes) and reads back the
 * header and the panel's totals. Texts and amounts are checked before anything is written. The
 * free functions go through Connection inserts inside a Transaction that is committed only as
 * their last step, so a throw skips the commit. EntryWriter writes the same journal and line rows
 * through three statements prepared once, inside a transaction its caller holds. Totals come from
 * four views, where a null value counts as zero.
 */
#include "bookkeeping.h"

#include "columns.h"
#include "database.h"
#include "error.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ledger {

namespace list = columns::list;
namespace rashod = columns::rashod;
namespace dohod = columns::dohod;
namespace veltor = columns::veltor;
namespace valuta = columns::valuta;

namespace {

// Inserts one Rashod row per line, in the lines' order, each tied to its journal row through kod;
// a line with an invalid date gets a null dates value.
void writeLines(const Connection &connection, qint64 journalId, const QVector<ExpenseLine> &lines)
{
    for (const ExpenseLine &line : lines) {
        connection.insert(rashod::table.name, {{rashod::kod.name, journalId},
                                               {rashod::names.name, line.name},
                                               {rashod::price.name, QVariant::fromValue(line.price)},
                                               {rashod::counts.name, QVariant::fromValue(line.counts)},
                                               {rashod::doc.name, line.document},
                                               // A line without a date keeps none.
                                               {rashod::dates.name, line.date.isValid() ? QVariant(line.date) : QVariant()}});
    }
}

// Throws at the first line that fails, so callers run it before opening a transaction and no row
// is written for a partly bad batch.
void checkAll(const QVector<ExpenseLine> &lines)
{
    for (const ExpenseLine &line : lines)
        checkExpenseLine(line);
}

// A null value, which is a sum over no rows, reads as zero. A double is a floating-point sum that
// may not fit the money range, so it goes through fromStoredTicks. An integer is taken as ticks.
std::optional<Money> totalOrZero(const QVariant &stored)
{
    if (stored.isNull())
        return Money();
    if (stored.typeId() == QMetaType::Double)
        return Money::fromStoredTicks(stored.toDouble());
    return Money::fromTicks(stored.toLongLong());
}

} // namespace

void checkExpenseLine(const ExpenseLine &line)
{
    Connection::checkText(rashod::table.name, rashod::names.name, line.name);
    Connection::checkText(rashod::table.name, rashod::doc.name, line.document);
    // The result is discarded: the call only makes price x counts raise when the product leaves
    // the money range.
    line.amount();
}

Money batchTotal(const QVector<ExpenseLine> &lines)
{
    Money total;
    for (const ExpenseLine &line : lines)
        total += line.amount();
    return total;
}

// The date and time columns of a journal row written at a given moment; none for now,
// which leaves them to the engine's defaults.
Row recordedAtColumns(const QDateTime &recordedAt)
{
    if (!recordedAt.isValid())
        return {};
    return {{list::dates.name, recordedAt.date()}, {list::times.name, recordedAt.time()}};
}

qint64 recordExpenseBatch(const Connection &connection, const QVector<ExpenseLine> &lines, const QDateTime &recordedAt)
{
    checkAll(lines);
    // The lines are checked before they are summed, so a text too long for its column is reported
    // even when the sum would also overflow; the overload checks them again.
    return recordExpenseBatch(connection, lines, recordedAt, batchTotal(lines));
}

qint64 recordExpenseBatch(const Connection &connection, const QVector<ExpenseLine> &lines, const QDateTime &recordedAt,
                          Money total)
{
    checkAll(lines);
    // Opened only after the checks pass; a throw from either insert skips the commit below.
    Transaction transaction(connection);
    // recordedAtColumns adds dates and times only for a valid moment; otherwise the engine stamps
    // both.
    const qint64 id = connection.insert(list::table.name, Row{{list::names.name, kExpenseName},
                                                              {list::suma.name, QVariant::fromValue(total)}}
                                                              + recordedAtColumns(recordedAt));
    writeLines(connection, id, lines);
    transaction.commit();
    return id;
}

// The three prepared queries, one per insert kind, bound to the connection's database and reused
// for every entry.
struct EntryWriter::Statements
{
    QSqlQuery list, line, type;
};

// The SQL names the tables and columns literally, so its placeholders must follow columns.h. A
// failed prepare throws, so no writer is built with an unprepared statement.
EntryWriter::EntryWriter(const Connection &connection) : m_statements(new Statements)
{
    const auto prepared = [&](QSqlQuery &query, const QString &sql) {
        query = QSqlQuery(connection.database());
        if (!query.prepare(sql))
            throw DatabaseError(query.lastError().text());
    };
    prepared(m_statements->list, QStringLiteral("INSERT INTO List (names, suma, dates, times, comments) VALUES (?, ?, ?, ?, ?)"));
    prepared(m_statements->line,
             QStringLiteral("INSERT INTO Rashod (kod, names, price, counts, doc, dates) VALUES (?, ?, ?, ?, ?, ?)"));
    prepared(m_statements->type, QStringLiteral("INSERT INTO Dohod (names) VALUES (?)"));
}

EntryWriter::~EntryWriter() = default;

namespace {

// Values bind by position: their count and order must match the statement's placeholders. A failed
// exec throws, leaving the caller's transaction to decide.
void runPrepared(QSqlQuery &query, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, toStored(values[i]));
    if (!query.exec())
        throw DatabaseError(query.lastError().text());
}

// The prepared insert always lists dates and times, so the engine's defaults cannot apply; an
// invalid moment takes the current date and time here instead.
QVariant dateOf(const QDateTime &at)
{
    return at.isValid() ? QVariant(at.date()) : QVariant(QDate::currentDate());
}

QVariant timeOf(const QDateTime &at)
{
    return at.isValid() ? QVariant(at.time()) : QVariant(QTime::currentTime());
}

} // namespace

// No transaction of its own. The journal row's id from lastInsertId becomes each line's kod, and
// comments stays null as in recordExpenseBatch.
qint64 EntryWriter::expenseBatch(const QVector<ExpenseLine> &lines, const QDateTime &recordedAt, Money total)
{
    checkAll(lines);
    runPrepared(m_statements->list,
                {kExpenseName, QVariant::fromValue(total), dateOf(recordedAt), timeOf(recordedAt), QVariant()});
    const qint64 id = m_statements->list.lastInsertId().toLongLong();
    for (const ExpenseLine &line : lines)
        runPrepared(m_statements->line, {id, line.name, QVariant::fromValue(line.price), QVariant::fromValue(line.counts),
                                         line.document, line.date.isValid() ? QVariant(line.date) : QVariant()});
    return id;
}

qint64 EntryWriter::income(const QString &type, Money sum, const QString &comment, bool newType,
                           const QDateTime &recordedAt)
{
    checkIncome(type, comment);
    runPrepared(m_statements->list,
                {kIncomePrefix + type, QVariant::fromValue(sum), dateOf(recordedAt), timeOf(recordedAt), comment});
    const qint64 id = m_statements->list.lastInsertId().toLongLong();
    if (newType)
        runPrepared(m_statements->type, {type});
    return id;
}

// The old row's date is read before deleteEntry removes it. The new journal row gets a new id,
// which is returned, and times is not given, so the engine stamps the time of this write.
qint64 replaceExpenseBatch(const Connection &connection, qint64 editedId, const QVector<ExpenseLine> &lines)
{
    checkAll(lines);
    const Money total = batchTotal(lines);
    Transaction transaction(connection);
    QSqlQuery edited = connection.run(QStringLiteral("SELECT dates FROM List WHERE id = ?"), {editedId});
    // A missing row throws before anything is deleted.
    if (!edited.next())
        throw DatabaseError(QStringLiteral("Запись журнала %1 не найдена: возможно, она уже удалена.").arg(editedId));
    const QVariant date = edited.value(0);
    // Releases the SELECT's result before the same connection deletes and inserts.
    edited.finish();
    deleteEntry(connection, editedId);
    // The stored date text is carried over as it is, time of day included.
    const qint64 id = connection.insert(list::table.name, {{list::names.name, kExpenseName},
                                                           {list::suma.name, QVariant::fromValue(total)},
                                                           {list::dates.name, date}});
    writeLines(connection, id, lines);
    transaction.commit();
    return id;
}

void checkIncome(const QString &type, const QString &comment)
{
    // The journal row keeps the type behind its prefix: the type takes what the row leaves,
    // and is counted and named as the user typed it.
    const int room = qMin(dohod::names.limit, list::names.limit - int(kIncomePrefix.size()));
    // Example: a prefix of 8 characters leaves min(255, 100 - 8) = 92 characters for the type.
    Connection::checkTypedText(QString::fromUtf8(dohod::names.caption), room, type);
    Connection::checkText(list::table.name, list::comments.name, comment);
}

qint64 recordIncome(const Connection &connection, const QString &type, Money sum, const QString &comment,
                    bool newType, const QDateTime &recordedAt)
{
    checkIncome(type, comment);
    Transaction transaction(connection);
    const qint64 id = connection.insert(list::table.name, Row{{list::names.name, kIncomePrefix + type},
                                                              {list::suma.name, QVariant::fromValue(sum)},
                                                              {list::comments.name, comment}}
                                                              + recordedAtColumns(recordedAt));
    // Inside the same transaction, so a failing Dohod insert drops the journal row too.
    if (newType)
        connection.insert(dohod::table.name, {{dohod::names.name, type}});
    transaction.commit();
    return id;
}

void deleteEntry(const Connection &connection, qint64 journalId)
{
    connection.remove(list::table.name, journalId);
}

// Price is the payment and counts is 1, so the line's amount and the batch total both equal
// `amount`.
qint64 bookLoanPayment(const Connection &connection, const QString &loanName, Money amount)
{
    return recordExpenseBatch(connection,
                              {ExpenseLine{loanName, amount, Money::fromUnits(1), kLoanDocument, QDate::currentDate()}});
}

// Only the first three currency pairs are filled; without a valid day the engine stamps the date.
void storeRates(const Connection &connection, Money usd, Money eur, Money gbp, const QDate &day)
{
    Row values = {{valuta::valuta1.name, QStringLiteral("Доллар США")},
                  {valuta::kurs1.name, QVariant::fromValue(usd)},
                  {valuta::valuta2.name, QStringLiteral("Евро")},
                  {valuta::kurs2.name, QVariant::fromValue(eur)},
                  {valuta::valuta3.name, QStringLiteral("Фунт")},
                  {valuta::kurs3.name, QVariant::fromValue(gbp)}};
    if (day.isValid())
        values.append({valuta::dates.name, day});
    connection.insert(valuta::table.name, values);
}

// Reads the lowest-id row, the same one changeHeader updates.
LedgerHeader readHeader(const Connection &connection)
{
    QSqlQuery q = connection.run(QStringLiteral("SELECT names, pas FROM VelTor ORDER BY id LIMIT 1"));
    if (!q.next())
        throw DatabaseError(QStringLiteral("В базе данных нет заголовка (таблица VelTor пуста)"));
    LedgerHeader header;
    // The null flags are taken before toString, which gives an empty string for null, so a null
    // value and an empty text stay apart.
    header.descriptionNull = q.value(0).isNull();
    header.passwordNull = q.value(1).isNull();
    header.description = q.value(0).toString();
    header.password = q.value(1).toString();
    q.finish();
    return header;
}

void writeHeader(const Connection &connection, const QString &description, const QString &password)
{
    changeHeader(connection, description, password);
}

// With neither value given it returns before any query, even on a ledger whose VelTor is empty.
void changeHeader(const Connection &connection, const std::optional<QString> &description,
                  const std::optional<QString> &password)
{
    Row values;
    if (password)
        values.append({veltor::pas.name, *password});
    if (description)
        values.append({veltor::names.name, *description});
    if (values.isEmpty())
        return;
    const QVariant id = connection.scalar(QStringLiteral("SELECT id FROM VelTor ORDER BY id LIMIT 1"));
    if (id.isNull())
        throw DatabaseError(QStringLiteral("В базе данных нет заголовка (таблица VelTor пуста)"));
    connection.update(veltor::table.name, id.toLongLong(), values);
}

// Each view yields one value through scalar.
ShownTotals readShownTotals(const Connection &connection)
{
    ShownTotals totals;
    totals.expenses = totalOrZero(connection.scalar(QStringLiteral("SELECT ItogR FROM ItogRashod")));
    totals.income = totalOrZero(connection.scalar(QStringLiteral("SELECT ItogD FROM ItogDohod")));
    totals.monthExpenses = totalOrZero(connection.scalar(QStringLiteral("SELECT RashodM FROM Rashods")));
    totals.monthIncome = totalOrZero(connection.scalar(QStringLiteral("SELECT DohodM FROM Dohods")));
    return totals;
}

// Example: income 100.00 and expenses 40.00 give 60.00. A missing figure, or a difference that
// raises ArithmeticError, gives none.
std::optional<Money> ShownTotals::balance() const
{
    if (!income || !expenses)
        return std::nullopt;
    try {
        return *income - *expenses;
    } catch (const ArithmeticError &) {
        return std::nullopt;
    }
}

// Any figure that did not fit the money range throws DatabaseError, so Totals never holds a false
// amount.
Totals readTotals(const Connection &connection)
{
    const ShownTotals shown = readShownTotals(connection);
    const auto amount = [](const std::optional<Money> &total) {
        if (!total)
            throw DatabaseError(QStringLiteral("В базе данных итог вне допустимого диапазона сумм"));
        return *total;
    };
    return {amount(shown.expenses), amount(shown.income), amount(shown.monthExpenses), amount(shown.monthIncome)};
}

} // namespace ledger
