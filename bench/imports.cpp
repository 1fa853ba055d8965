/*
 * Times the statement and receipt imports on generated input against a scratch copy of the ledger.
 * A T-Bank-style CSV of 10000 operations and a receipts JSON of 1000 receipts are built in memory.
 * For each, timeOne reads the candidates and marks the known ones several times, reporting the
 * median clock and processor time, then writes the ticked candidates once and reports that time
 * and the number of entries written. Both imports write into the same copy, the statement first.
 */
#include "imports.h"

#include "imports/importplan.h"
#include "ledger/database.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace bench {

namespace {

// A T-Bank statement of `count` operations over the last year: nine in ten purchases.
QByteArray statement(int count)
{
    QByteArray csv = "Дата операции;Дата платежа;Номер карты;Статус;Сумма операции;Валюта операции;Сумма платежа;"
                     "Валюта платежа;Кэшбэк;Категория;MCC;Описание;Бонусы (включая кэшбэк)\n";
    // The fixed seed gives the same sums on every run. Operation 0, 10, 20… are incomes (i % 10 ==
    // 0), so they get "+".
    QRandomGenerator random(27);
    const QDateTime start(QDate::currentDate().addYears(-1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        // 10000 operations 3153 s apart span 31 530 000 s, about 365 days, so the last falls near
        // today.
        const QDateTime when = start.addSecs(qint64(i) * 3153);
        const bool income = i % 10 == 0;
        // Roubles run from 1 to 499999 and kopecks from 10 to 98, as bounded excludes its upper
        // end. The same text fills both the operation and the payment amount.
        const QByteArray sum = (income ? "+" : "-") + QByteArray::number(random.bounded(1, 500000)) + ","
                               + QByteArray::number(random.bounded(10, 99));
        csv += "\"" + when.toString("dd.MM.yyyy HH:mm:ss").toUtf8() + "\";\"" + when.toString("dd.MM.yyyy").toUtf8()
               + "\";\"*1234\";\"OK\";\"" + sum + "\";\"RUB\";\"" + sum + "\";\"RUB\";;\""
               + (income ? "Пополнения" : "Супермаркеты") + "\";\"5411\";\"Магазин " + QByteArray::number(i % 300)
               + "\";\"0,00\"\n";
    }
    return csv;
}

// `count` receipts of five items each, in the usual export's nesting.
QByteArray receipts(int count)
{
    QByteArray json = "[";
    QRandomGenerator random(54);
    const QDateTime start(QDate::currentDate().addYears(-1), QTime(9, 0));
    for (int i = 0; i < count; ++i) {
        QByteArray items;
        qint64 total = 0;
        for (int k = 0; k < 5; ++k) {
            const qint64 price = random.bounded(100, 100000);
            // Every item has quantity 2, so its sum is price * 2, and totalSum is the sum of the
            // five items' sums.
            total += price * 2;
            items += (k ? "," : "") + QByteArray("{\"name\":\"Товар ") + QByteArray::number(random.bounded(2000))
                     + "\",\"price\":" + QByteArray::number(price) + ",\"quantity\":2,\"sum\":"
                     + QByteArray::number(price * 2) + "}";
        }
        // 1000 receipts 31536 s apart span exactly 365 days. The document number (i + 1) and the
        // sign (1000000000 + i) differ from receipt to receipt.
        json += (i ? "," : "") + QByteArray("{\"_id\":\"") + QByteArray::number(i) + "\",\"ticket\":{\"document\":{\"receipt\":"
                "{\"user\":\"ООО Магазин\",\"dateTime\":\"" + start.addSecs(qint64(i) * 31536).toString(Qt::ISODate).toUtf8()
                + "\",\"fiscalDriveNumber\":\"9999078900012345\",\"fiscalDocumentNumber\":" + QByteArray::number(i + 1)
                + ",\"fiscalSign\":" + QByteArray::number(1000000000 + i) + ",\"operationType\":1,\"totalSum\":"
                + QByteArray::number(total) + ",\"items\":[" + items + "]}}}}";
    }
    return json + "]";
}

double ms(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e6;
}

// The processor time of the whole process (user and system), which a machine busy with
// other work stretches less than the clock time.
double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds are turned into milliseconds and microseconds into milliseconds, user and system
    // time added.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void timeOne(const ledger::Connection &connection, const char *name, int runs, const Report &report,
             const std::function<imports::ReadResult()> &read)
{
    std::vector<double> times, processor;
    QVector<imports::Candidate> candidates;
    // The candidates of the last run are the ones written below.
    for (int r = 0; r < runs; ++r) {
        const double cpuBefore = cpuMs();
        QElapsedTimer clock;
        clock.start();
        candidates = read().candidates;
        imports::markKnown(connection, candidates);
        times.push_back(ms(clock));
        processor.push_back(cpuMs() - cpuBefore);
    }
    std::sort(times.begin(), times.end());
    std::sort(processor.begin(), processor.end());
    // The median is times[size / 2]. With 4 runs that is index 2, the upper of the two middle
    // times.
    report(qPrintable(QStringLiteral("%1_preview").arg(QLatin1String(name))), times[times.size() / 2], "ms");
    report(qPrintable(QStringLiteral("%1_preview_cpu").arg(QLatin1String(name))), processor[processor.size() / 2], "ms");
    const double cpuBefore = cpuMs();
    QElapsedTimer clock;
    clock.start();
    // The write is timed only once, after the last run's marking.
    const int written = imports::writeTicked(connection, candidates);
    report(qPrintable(QStringLiteral("%1_write").arg(QLatin1String(name))), ms(clock), "ms");
    report(qPrintable(QStringLiteral("%1_write_cpu").arg(QLatin1String(name))), cpuMs() - cpuBefore, "ms");
    report(qPrintable(QStringLiteral("%1_written").arg(QLatin1String(name))), written, "entries");
}

} // namespace

void timeImports(const QString &path, const QString &scratchFolder, int runs, const Report &report)
{
    // QFile::copy does not overwrite an existing file, hence the remove just before it.
    const QString copy = scratchFolder + QStringLiteral("/imports.tor");
    // Brought up to date once, in place, so that the copy is not upgraded while timed.
    ledger::Connection::open(path).reset();
    QFile::remove(copy);
    QFile::copy(path, copy);
    auto connection = ledger::Connection::open(copy);
    const QByteArray csv = statement(10000);
    const QByteArray json = receipts(1000);
    timeOne(*connection, "import_statement_10k", runs, report,
            [&] { return imports::readStatement(csv, QStringLiteral("выписка.csv")); });
    timeOne(*connection, "import_receipts_1k", runs, report,
            [&] { return imports::readReceipts(json, QStringLiteral("чеки.json")); });
    // The connection is released before its file is removed.
    connection.reset();
    QFile::remove(copy);
}

} // namespace bench
