// Bad files and bad input: a damaged, truncated, locked or unreadable ledger is refused (or
// opened) without harm; a full disk costs nothing; hostile text is stored exactly or refused.
#include "entrytesting.h"
#include "support/guisupport.h"
#include "support/testsupport.h"

#include "widgets/guard.h"
#include "app/mainwindow.h"
#include "ledger/backup.h"
#include "ledger/bookkeeping.h"
#include "ledger/database.h"
#include "ledger/dataset.h"
#include "ledger/error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <unistd.h>

using namespace testing;
using namespace ledger;

namespace {

Money rub(qint64 units) { return Money::fromUnits(units); }

// A ledger with a few hundred entries, so that it spans many pages.
QString filledLedger(const Workspace &ws)
{
    // Builds the ledger in one transaction, committed once at the end. Of the 300 steps, every
    // fourth (75 in all) records an income; the other 225 each record a two-line expense batch.
    // The second line of each batch is dated i days back, so the dates spread over most of a year.
    const QString path = ws.newLedger("source.tor");
    auto connection = Connection::open(path);
    Transaction transaction(*connection);
    for (int i = 0; i < 300; ++i) {
        if (i % 4 == 0) {
            recordIncome(*connection, "Зарплата", rub(1000 + i), "комментарий", false);
        } else {
            recordExpenseBatch(*connection, {{QStringLiteral("товар %1").arg(i), rub(i), rub(2), "чек", QDate::currentDate()},
                                             {"хлеб", rub(1), rub(1), "чек", QDate::currentDate().addDays(-i)}});
        }
    }
    // Until this commit nothing of the loop is in the file, so the bytes read by the caller hold
    // all 300 steps.
    transaction.commit();
    return path;
}

// The file written anew: removed first, so that nothing of the one before stays.
void replaceFile(const QString &path, const QByteArray &bytes)
{
    // Removing before writing means a shorter damaged copy cannot keep the tail of a longer one
    // written before it.
    QFile::remove(path);
    if (!writeFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
}

// What the program does with a file: open it and read through it, or refuse it.
enum class Outcome { Opened, Refused };
// A refusal counts only when Connection::open throws ConnectionError. Any other outcome, including
// a later Error while reading, counts as Opened. A crash or hang fails the whole test instead.
Outcome tryOpen(const QString &path)
{
    std::unique_ptr<Connection> connection;
    try {
        connection = Connection::open(path);
    } catch (const ConnectionError &) {
        return Outcome::Refused;
    }
    // An accepted file may still be damaged further in: reading it may fail, never crash.
    try {
        readTotals(*connection);
        readHeader(*connection);
        // For each of these sources, asking for column 0 of every row makes the dataset read the
        // data, so damage past the header has to show up here as an Error.
        for (const char *view : {"ListZ", "ListRashodAll", "TopRashodAll", "GrafRashodAll", "Kurs", "ListR"}) {
            Dataset dataset;
            dataset.setConnection(connection.get());
            dataset.setSource(QLatin1String(view));
            dataset.open();
            for (int r = 0; r < dataset.rowCount(); ++r)
                dataset.valueAt(r, 0);
        }
    } catch (const Error &) {
    }
    return Outcome::Opened;
}

// With `ownerOnly` the probe first gives up the superuser's power to read and write any file,
// so that only the file's permissions decide. It stays the same user, so it needs no way
// through folders it does not own (the build folder and the test's world may be anywhere, in
// folders nobody else may enter).
QString probe(const QString &path, bool ownerOnly = false)
{
    QProcess process;
    QStringList arguments;
    if (ownerOnly)
        arguments << QStringLiteral("--owner-only");
    // Runs the ledgerprobe program found beside the test binary. Its arguments are the optional
    // flag followed by the path, and its trimmed standard output is the answer the test compares.
    process.start(QCoreApplication::applicationDirPath() + "/ledgerprobe", arguments << path);
    if (!process.waitForStarted(kEventBound))
        return QStringLiteral("did not start: ") + process.errorString();
    // A bound only for a probe that never ends; a passing probe ends in well under a second.
    if (!process.waitForFinished(kEventBound))
        return QStringLiteral("hung");
    const QString output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // A crash or a non-zero exit gives a "failed (...)" string with both outputs. That string
    // never equals "opened" or starts with "refused", so the callers' checks fail and show it.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("failed (%1): %2 %3").arg(process.exitCode()).arg(output, QString::fromUtf8(process.readAllStandardError()));
    return output;
}

// SQL another tool may leave in a ledger: a row that sums nothing up.
const char *const kEndless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)";

QStringList copiesOfKind(const char *kind)
{
    // Lists the files in the backup folder whose names match "*-<kind>.tor*", for example
    // "*-before-repair.tor*", so a test can count the copies of one kind.
    return QDir(backup::Folder::standardPath()).entryList({QStringLiteral("*-%1.tor*").arg(QLatin1String(kind))}, QDir::Files);
}

} // namespace

class ReliabilityTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init before every test function, so each one starts from the same user
        // state.
        resetUserState();
    }

    void damagedFilesAreRefusedUnchangedOrOpened()
    {
        // The damaged set has 322 files: 80 truncations, 80 single-bit flips in the header, 160
        // files with overwritten data bytes, an empty file and a file of 0xff bytes.
        Workspace ws;
        const QByteArray good = fileBytes(filledLedger(ws));
        // More than 40 pages of 4096 bytes, so the cuts at page edges below fall on many different
        // pages.
        QVERIFY(good.size() > 40 * 4096);
        // A fixed seed gives the same 322 files on every run, so a failing case can be repeated by
        // its label.
        QRandomGenerator random(7);
        QList<QPair<QString, QByteArray>> damaged;
        for (int i = 0; i < 80; ++i) {
            // Truncations: inside the header, at and around page edges, anywhere.
            const int at = i < 20 ? random.bounded(100) : i < 50 ? 4096 * random.bounded(1, good.size() / 4096) + random.bounded(-2, 3)
                                                                 : random.bounded(good.size());
            damaged.append({QStringLiteral("cut at %1").arg(at), good.left(at)});
        }
        for (int i = 0; i < 80; ++i) {
            QByteArray bytes = good;
            const int at = random.bounded(100);
            // Flips one random bit of one of the first 100 bytes; XOR with 1 << 3 turns 0x53 into
            // 0x5b.
            bytes[at] = char(bytes[at] ^ (1 << random.bounded(8)));
            damaged.append({QStringLiteral("header flip at %1").arg(at), bytes});
        }
        for (int i = 0; i < 160; ++i) {
            QByteArray bytes = good;
            // Case i overwrites 1 + i % 8 bytes, so the count cycles from 1 to 8. Each overwritten
            // byte lies past the first 100 and takes a random value, which may equal the old one.
            for (int k = 0; k < 1 + i % 8; ++k) {
                const int at = random.bounded(100, good.size());
                bytes[at] = char(random.bounded(256));
            }
            damaged.append({QStringLiteral("data bytes %1").arg(i), bytes});
        }
        damaged.append({"zero length", QByteArray()});
        damaged.append({"garbage", QByteArray(8192, '\xff')});

        int opened = 0, refused = 0;
        const QString path = ws.path("damaged.tor");
        for (const auto &[what, bytes] : damaged) {
            replaceFile(path, bytes);
            // Without this, a journal left by the previous case could be played back into the new
            // bytes while opening, and the digest check would then blame the wrong thing.
            QFile::remove(path + "-journal");
            const QByteArray digest = fileDigest(path);
            if (tryOpen(path) == Outcome::Refused) {
                ++refused;
                // A refused file must stay byte for byte as it was and leave no journal behind.
                QVERIFY2(fileDigest(path) == digest, qPrintable(what + " changed a refused file"));
                QVERIFY2(!QFile::exists(path + "-journal"), qPrintable(what));
            } else {
                ++opened;
            }
        }
        qInfo("files mutated: %lld, refused: %d, opened: %d", qint64(damaged.size()), refused, opened);
        // More than 50 of the 322 files must be refused. A run that opens nearly everything would
        // mean damage goes unnoticed.
        QVERIFY(refused > 50);

        // Through the main window: the connection message, or an opened ledger, never more. A
        // flipped byte in the text of a trigger or view is set right, and said so.
        MessageLog log;
        Program program;
        const QString setRight = "В базе данных «" + path + "» найдены объекты SQL не из программы velTor:\n";
        // Every tenth case goes through the main window: cases 0, 10, ..., 320, which is 33 files.
        for (int i = 0; i < damaged.size(); i += 10) {
            replaceFile(path, damaged[i].second);
            log.clear();
            ui::guard(&program.window(), [&] { program.window().LoadDB(path); }); // as a slot runs it
            // The day's copy of a damaged file, written behind the window, may fail and say so
            // at any later moment: that box is about the copy, not the opening.
            QList<ui::MessageRequest> opening;
            for (const ui::MessageRequest &seen : log.seen()) {
                // Messages about the daily backup copy are left out. Only what remains is judged
                // as the answer to the opening.
                if (!seen.text.startsWith("Ежедневная резервная копия базы данных не сохранена."))
                    opening.append(seen);
            }
            // Starts true only when there is at least one opening message, so a silent opening is
            // not counted as "only set right".
            bool onlySetRight = !opening.isEmpty();
            // A file set right may still fail to read further on: that is the standard error box.
            for (const ui::MessageRequest &seen : opening) {
                const QString &text = seen.text;
                onlySetRight = onlySetRight && text.startsWith(setRight);
                // Each opening message must be the connection message for this path, the set-right
                // notice, or a critical box.
                QVERIFY2(text.startsWith("Программе не удалось подключиться к базе данных:\n" + path + "\n")
                             || text.startsWith(setRight) || seen.icon == QMessageBox::Critical,
                         qPrintable(damaged[i].first + ": " + text));
            }
            // The session is open exactly when the opening said nothing, or said only that objects
            // were set right. Any connection message or error box must leave it closed.
            QCOMPARE(program.window().session().isOpen(), opening.isEmpty() || onlySetRight);
        }
    }

    void foldersLocksAndPermissionsGetClearAnswers()
    {
        Workspace ws;
        const QString path = ws.newLedger();
        // A folder named like a ledger.
        QVERIFY(QDir().mkpath(ws.path("folder.tor")));
        // A folder has no ledger to read, so the probe must answer with a refusal rather than fail
        // or hang.
        QVERIFY(probe(ws.path("folder.tor")).startsWith("refused"));

        // A ledger another process holds locked: refused as locked, after a short wait.
        QProcess holder;
        // The sqlite3 shell holds an exclusive transaction on the ledger for as long as the probe
        // runs.
        holder.start("sqlite3", {path});
        QVERIFY(holder.waitForStarted(kEventBound));
        holder.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
        // Output from the SELECT shows that BEGIN EXCLUSIVE has already run. Without this wait,
        // the probe could run before the lock is taken and find the file free.
        QVERIFY(holder.waitForReadyRead(kEventBound));
        const QByteArray digest = fileDigest(path);
        // section(' ', 0, 1) keeps the first two words, for example "refused 3", so only the
        // reason number is compared and not the rest of the text.
        QCOMPARE(probe(path).section(' ', 0, 1), QStringLiteral("refused %1").arg(int(ConnectionError::Reason::Locked)));
        holder.write("ROLLBACK;\n.quit\n");
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(kEventBound));
        // Neither the waiting probe nor the rolled-back holder may change the file. Once the
        // holder quits, the same path opens.
        QCOMPARE(fileDigest(path), digest);
        QCOMPARE(probe(path), QStringLiteral("opened"));

        // A file its user may not read or write. The superuser may read and write anything,
        // so the probe then gives that power up first.
        const QString closed = ws.newLedger("closed.tor");
        // With no permission bits at all, the owner can neither read nor write the file.
        QVERIFY(QFile::setPermissions(closed, QFileDevice::Permissions()));
        // An effective user id of 0 is the superuser, who is not held back by permission bits. The
        // probe is then asked to give that power up.
        const bool root = geteuid() == 0;
        QCOMPARE(probe(closed, root).section(' ', 0, 1),
                 QStringLiteral("refused %1").arg(int(ConnectionError::Reason::NoPermission)));
        // Read access alone is still NoPermission, because the ledger is opened for writing too.
        QVERIFY(QFile::setPermissions(closed, QFileDevice::ReadOwner));
        QCOMPARE(probe(closed, root).section(' ', 0, 1),
                 QStringLiteral("refused %1").arg(int(ConnectionError::Reason::NoPermission)));

        // The main window gives its own clear message for the lock and the permissions.
        MessageLog log;
        Program program;
        QVERIFY(QFile::setPermissions(closed, QFileDevice::Permissions()));
        // The window runs in this process and cannot give up the superuser's power, so the check
        // is made only for an ordinary user.
        if (!root) {
            program.window().LoadDB(closed);
            QCOMPARE(log.texts().size(), 1);
            QVERIFY(log.texts().first().contains("Нет прав на чтение и запись файла базы данных."));
        }
    }

    void aFullDiskCostsNothing()
    {
        Workspace ws;
        const QString path = filledLedger(ws);
        auto connection = Connection::open(path);
        // One string per row, taken from both tables. Comparing the list shows whether any row was
        // added, lost or changed.
        const QStringList before = RawFile(path).rows("SELECT id || names || suma FROM List UNION ALL SELECT id || names FROM Rashod");
        // No page more may be added: the disk is full.
        connection->run(QStringLiteral("PRAGMA max_page_count = %1").arg(connection->scalar("PRAGMA page_count").toInt()));
        QVector<ExpenseLine> big;
        for (int i = 0; i < 400; ++i)
            big.append({QStringLiteral("длинное наименование товара %1").arg(i).repeated(4), rub(1), rub(1), "чек", QDate::currentDate()});
        try {
            recordExpenseBatch(*connection, big);
            // Reached only if the batch went in despite the limit.
            QFAIL("a full disk took the batch");
        } catch (const DatabaseError &e) {
            QVERIFY2(e.text().contains("full"), qPrintable(e.text()));
        }
        // Nothing of the failed batch may stay, not even its first lines, and the file must still
        // pass SQLite's integrity check.
        QCOMPARE(RawFile(path).rows("SELECT id || names || suma FROM List UNION ALL SELECT id || names FROM Rashod"), before);
        QCOMPARE(connection->scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        // Room again: the program goes on working.
        connection->run("PRAGMA max_page_count = 1073741823");
        recordExpenseBatch(*connection, big);
        // The 300 subtracted are the List rows: 75 incomes and 225 batches. That leaves 450
        // expense lines, and with the 400 new ones there are 850. The single new batch makes List
        // 301.
        QCOMPARE(RawFile(path).value("SELECT count(*) FROM Rashod").toInt(), before.size() - 300 + 400);
        QCOMPARE(RawFile(path).value("SELECT count(*) FROM List").toInt(), 301);
    }

    void aFullDiskFailsTheExpenseDialogsBatchAndTheProgramGoesOn()
    {
        MessageLog log;
        LedgerProgram program;
        // Snapshot of both tables, with the List dates and the Rashod kod included, so that any
        // row the failed OK might leave behind is seen.
        const QString everything = "SELECT id || names || suma || dates FROM List UNION ALL SELECT id || kod || names FROM Rashod";
        const QStringList before = program.raw().rows(everything);
        const Connection &connection = program.session().connection();
        connection.run(QStringLiteral("PRAGMA max_page_count = %1").arg(connection.scalar("PRAGMA page_count").toInt()));
        bool stayedOpen = false;
        int listed = 0;
        QStringList afterFailure;
        // The first lambda clicks ToolButton4. The second works with the form it is given: it
        // clicks OK once with the disk full and once with room again.
        QVERIFY(driveExpenseDialog([&] { find<QToolButton>(&program.window(), "ToolButton4")->click(); },
                                   [&](ExpenseForm &f) {
                                       for (int i = 0; i < 30; ++i)
                                           f.addLine(QStringLiteral("%1 ").arg(i) + QString(200, QChar(0x0436)), "10", "1");
                                       listed = f.list->topLevelItemCount();
                                       f.ok->click();
                                       // After the failed OK, the dialog must still be showing
                                       // with its 30 lines, so nothing typed is lost.
                                       stayedOpen = f.dialog->isVisible();
                                       afterFailure = program.raw().rows(everything);
                                       // Room on the disk again: the same OK now stores the batch.
                                       connection.run("PRAGMA max_page_count = 1073741823");
                                       f.ok->click();
                                   }));
        QCOMPARE(listed, 30);
        QVERIFY(stayedOpen);
        QCOMPARE(afterFailure, before);
        // The full disk gives exactly one critical message that mentions "full".
        QCOMPARE(log.seen().size(), 1);
        QCOMPARE(log.seen().first().icon, QMessageBox::Critical);
        QVERIFY2(log.texts().first().contains("full"), qPrintable(log.texts().first()));
        const QStringList after = program.raw().rows(everything);
        // The stored batch adds 31 rows: 30 expense lines and one List row.
        QCOMPARE(after.size(), before.size() + 31);
        // 30 lines of 10 × 1 make 300, and the amount is stored in ten-thousandths: 300 × 10000 =
        // 3000000. The expense panel shows the same 300,00.
        QCOMPARE(program.raw().value("SELECT suma FROM List ORDER BY id DESC LIMIT 1").toLongLong(), 30 * 100000LL);
        QCOMPARE(program.panelText("Label12"), QStringLiteral("Расход: 300,00 руб."));
    }

    void plantedSqlIsFoundAndSetRightBeforeAnythingRuns_data()
    {
        // Statements run raw on the ledger, followed by the names the inspection must report as
        // extra, changed and missing. All three empty means a clean ledger.
        QTest::addColumn<QStringList>("plant");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QStringList>("missing");
        const QString endless = QLatin1String(kEndless);
        QTest::newRow("a trigger on List wiping the other rows")
            << QStringList{"CREATE TRIGGER wipe AFTER INSERT ON List BEGIN DELETE FROM List WHERE id <> NEW.id; END"}
            << QStringList{"wipe"} << QStringList() << QStringList();
        QTest::newRow("a trigger on the rates wiping the journal")
            << QStringList{"CREATE TRIGGER rates AFTER INSERT ON Valuta BEGIN DELETE FROM Rashod; DELETE FROM List; END"}
            << QStringList{"rates"} << QStringList() << QStringList();
        QTest::newRow("a false journal view")
            << QStringList{"DROP VIEW ListZ", "CREATE VIEW ListZ AS SELECT id, names, suma, dates, times AS ti, comments"
                                              " FROM List WHERE id < 0"}
            << QStringList() << QStringList{"ListZ"} << QStringList();
        QTest::newRow("an endless journal view")
            << QStringList{"DROP VIEW ListZ", "CREATE VIEW ListZ AS " + endless
                                                  + " SELECT x AS id, '' AS names, 0 AS suma, '' AS dates, '' AS ti, '' AS comments FROM c"}
            << QStringList() << QStringList{"ListZ"} << QStringList();
        QTest::newRow("a program's trigger made to wipe, one missing, a view of its own")
            << QStringList{"DROP TRIGGER List_total_insert",
                           "CREATE TRIGGER List_total_insert AFTER INSERT ON List BEGIN DELETE FROM List WHERE id <> NEW.id; END",
                           "DROP TRIGGER Rashod_day_insert", "CREATE VIEW Mine AS SELECT * FROM List"}
            << QStringList{"Mine"} << QStringList{"List_total_insert"} << QStringList{"Rashod_day_insert"};
        QTest::newRow("a journal view under a table's name")
            << QStringList{"DROP VIEW ListZ", "CREATE TABLE ListZ (id, names, suma, dates, ti, comments)"}
            << QStringList() << QStringList{"ListZ"} << QStringList();
        QTest::newRow("a wiping trigger in a ledger of the version before")
            << QStringList{"DROP TRIGGER Rashod_day_insert", "DROP TRIGGER Rashod_day_delete", "DROP TRIGGER Rashod_day_update",
                           "DROP TABLE GrafDay", "PRAGMA user_version = 4",
                           "CREATE TRIGGER wipe AFTER INSERT ON List BEGIN DELETE FROM List WHERE id <> NEW.id; END"}
            << QStringList{"wipe"} << QStringList() << QStringList();
        // Nothing to set right: an index runs nothing, and the program's own text laid out
        // by another tool is still the program's.
        QTest::newRow("an index of its own") << QStringList{"CREATE INDEX mine ON List(comments)"} << QStringList()
                                             << QStringList() << QStringList();
        // RELAYOUT is not SQL. The test itself rewrites the named view's text, with other spacing
        // and case and a quoted table name, and keeps its meaning.
        QTest::newRow("the program's view in another layout") << QStringList{"RELAYOUT ListZ"} << QStringList()
                                                              << QStringList() << QStringList();
        QTest::newRow("a sound ledger") << QStringList() << QStringList() << QStringList() << QStringList();
    }

    void plantedSqlIsFoundAndSetRightBeforeAnythingRuns()
    {
        QFETCH(QStringList, plant);
        QFETCH(QStringList, extra);
        QFETCH(QStringList, changed);
        QFETCH(QStringList, missing);
        Workspace ws;
        const QString path = filledLedger(ws);
        const QString objects = "SELECT type, name, sql FROM sqlite_master WHERE type IN ('trigger', 'view') ORDER BY name";
        const QStringList own = RawFile(path).rows(objects);
        {
            RawFile raw(path);
            for (const QString &statement : plant) {
                if (statement.startsWith("RELAYOUT ")) {
                    // mid(9) skips "RELAYOUT " (nine characters) and leaves the view's name.
                    const QString view = statement.mid(9);
                    QString sql = raw.value("SELECT sql FROM sqlite_master WHERE name = '" + view + "'").toString();
                    // "create  view" with two spaces, ", " turned into " ,\n\t", and " List." into
                    // " \"list\".": the same view laid out differently, which must not count as
                    // changed.
                    sql.replace("CREATE VIEW", "create  view").replace(", ", " ,\n\t").replace(" List.", " \"list\".");
                    raw.exec("DROP VIEW " + view);
                    raw.exec(sql);
                } else {
                    raw.exec(statement);
                }
            }
        }
        const qint64 rows = RawFile(path).value("SELECT count(*) FROM List").toLongLong();
        // Clean means nothing to report in any of the three lists.
        const bool clean = extra.isEmpty() && changed.isEmpty() && missing.isEmpty();

        // What the restore asks of a copy: found without changing the file.
        const QByteArray digest = fileDigest(path);
        // inspect is what a restore runs on a copy. It must report the findings without writing
        // the file, so the digest stays the same.
        const SchemaFindings found = Connection::inspect(path);
        QCOMPARE(fileDigest(path), digest);
        QCOMPARE(found.extra, extra);
        QCOMPARE(found.changed, changed);
        QCOMPARE(found.missing, missing);
        QCOMPARE(found.isClean(), clean);

        // Opening sets the ledger right and keeps the same findings in repaired().
        auto connection = Connection::open(path);
        QCOMPARE(connection->repaired().extra, extra);
        QCOMPARE(connection->repaired().changed, changed);
        QCOMPARE(connection->repaired().missing, missing);
        const bool upgraded = plant.contains("PRAGMA user_version = 4");
        // Per this check, a before-repair copy is made only for a ledger that needed setting
        // right, and not for the case planted in a ledger with user_version 4.
        QCOMPARE(copiesOfKind("before-repair").size(), clean || upgraded ? 0 : 1);
        if (!clean) {
            QVERIFY(QFileInfo(connection->repairCopy()).isFile());
            // The copy is the ledger as it was, with what was found.
            const QString unpacked = QFileInfo(path).absolutePath() + QStringLiteral("/repair-copy.tor");
            QFile::remove(unpacked);
            // The unpacked copy must still contain the extra objects, which shows it was taken
            // before anything was removed.
            backup::unpackCopy(connection->repairCopy(), unpacked);
            QCOMPARE(Connection::inspect(unpacked).extra, extra);
        }
        // The program's own objects only, and the ledger's rows all there through every write.
        QVERIFY(Connection::inspect(path).isClean());
        if (!clean)
            QCOMPARE(RawFile(path).rows(objects), own);
        // An index of the user's own is not set right: it stays exactly when it was planted.
        QCOMPARE(RawFile(path).value("SELECT count(*) FROM sqlite_master WHERE name = 'mine'").toInt(),
                 plant.contains("CREATE INDEX mine ON List(comments)") ? 1 : 0);
        // Writes through the rates, an income and an expense batch. A planted trigger left in
        // place would wipe rows here.
        storeRates(*connection, rub(90), rub(100), rub(110));
        recordIncome(*connection, "Зарплата", rub(5), "", false);
        recordExpenseBatch(*connection, {{"хлеб", rub(1), rub(1), "", QDate::currentDate()}});
        // The income and the batch add one List row each, and the journal view shows the same
        // count, so neither wiping triggers nor a false or endless ListZ survived.
        QCOMPARE(RawFile(path).value("SELECT count(*) FROM List").toLongLong(), rows + 2);
        QCOMPARE(RawFile(path).value("SELECT count(*) FROM ListZ").toLongLong(), rows + 2);
        // A second opening finds nothing more to set right.
        connection.reset();
        // reset() closes the first connection before the second open, and the second open must
        // find the ledger already clean.
        QVERIFY(Connection::open(path)->repaired().isClean());
    }

    void aFileThatRunsWhatTheProgramCannotIsRefusedUnchanged()
    {
        // A table of the program's replaced by a view that never ends: nothing to set right,
        // and reading it would never end.
        Workspace ws;
        const QString path = ws.newLedger();
        {
            RawFile raw(path);
            // Itog is replaced by a view that never ends, so opening cannot read it and there is
            // nothing of the program's to put back.
            raw.exec("DROP TABLE Itog");
            raw.exec(QStringLiteral("CREATE VIEW Itog AS %1 SELECT 'R' AS kind, '' AS month, x AS suma, 1 AS n FROM c")
                         .arg(QLatin1String(kEndless)));
        }
        const QByteArray digest = fileDigest(path);
        // Both opening and inspecting must refuse the file as Unsafe, with a message that names
        // the file and Itog.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (attempt == 0)
                    Connection::open(path);
                else
                    Connection::inspect(path);
                QFAIL("opened");
            } catch (const ConnectionError &e) {
                QCOMPARE(e.reason(), ConnectionError::Reason::Unsafe);
                QVERIFY2(e.text().contains(path) && e.text().contains("Itog"), qPrintable(e.text()));
            }
        }
        // A refusal writes nothing, and makes no before-repair copy.
        QCOMPARE(fileDigest(path), digest);
        QVERIFY(copiesOfKind("before-repair").isEmpty());
    }

    void aReadThatNeverEndsGivesUpNamingTheFile()
    {
        Workspace ws;
        const QString path = ws.newLedger();
        auto connection = Connection::open(path);
        const QString endless = QLatin1String(kEndless) + QStringLiteral(" SELECT count(*) FROM c");
        for (int way = 0; way < 2; ++way) {
            // The deadline applies while it exists, so the endless read must stop with a
            // DatabaseError that names the file. It is checked once through scalar and once
            // through forEachRow.
            ReadDeadline deadline(*connection, 200);
            try {
                if (way == 0)
                    connection->scalar(endless);
                else
                    connection->forEachRow(endless, {}, [](const StoredRow &) { return true; });
                QFAIL("the read ended");
            } catch (const DatabaseError &e) {
                QVERIFY2(e.text().contains(path) && e.text().contains("не закончилось"), qPrintable(e.text()));
            }
        }
        // Without the deadline, reads go on as before.
        QCOMPARE(connection->scalar("SELECT count(*) FROM List").toInt(), 0);
    }

    void anIncomeTypeIsCountedAsTyped_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("stored");
        // 92 characters is the longest type accepted, and 93 is refused.
        QTest::newRow("as long as the journal row leaves room") << QString(92, QChar(0x0416)) << true;
        QTest::newRow("one character more") << QString(93, QChar(0x0416)) << false;
        // 95 emoji take 190 UTF-16 units, but the message must count 95 typed characters.
        QTest::newRow("95 emoji") << QString::fromUtf8("\U0001F600").repeated(95) << false;
    }

    void anIncomeTypeIsCountedAsTyped()
    {
        QFETCH(QString, type);
        QFETCH(bool, stored);
        Workspace ws;
        auto connection = Connection::open(ws.newLedger());
        try {
            recordIncome(*connection, type, rub(1), "", true);
            QVERIFY(stored);
        } catch (const DatabaseError &e) {
            QVERIFY2(!stored, qPrintable(e.text()));
            // Each emoji here is a surrogate pair starting with 0xD83D, so subtracting those
            // counts each emoji once: 190 - 95 = 95.
            const int typed = type.size() - type.count(QChar(0xD83D));
            QCOMPARE(e.text(), QStringLiteral("Текст поля «описание дохода» слишком длинный: %1 символов, "
                                              "допускается не более 92.").arg(typed));
        }
    }

    void aForeignAmountOutOfRangeShowsAsAnError_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // Values the program cannot hold as a whole number of ten-thousandths show as an error,
        // not as a wrong number.
        QTest::newRow("1e300") << "1e300" << "#ОШИБКА";
        QTest::newRow("-1e300") << "-1e300" << "#ОШИБКА";
        // 9223372036854775808 is 2^63, one more than the largest 64-bit signed integer.
        QTest::newRow("just beyond the range") << "9223372036854775808.0" << "#ОШИБКА";
        QTest::newRow("part of a ten-thousandth") << "0.5" << "#ОШИБКА";
        // 12345 ten-thousandths shows as 1,2345.
        QTest::newRow("a whole number of ten-thousandths") << "12345.0" << "1,2345";
    }

    void aForeignAmountOutOfRangeShowsAsAnError()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        Workspace ws;
        const QString path = ws.newLedger();
        {
            // Written as another tool may write it, past the checks and the kept totals.
            RawFile raw(path);
            // The total trigger's text is kept and dropped, so the kept totals do not add up the
            // raw row. The CHECK constraints are switched off, the row goes in, and the trigger is
            // put back as it was.
            const QString trigger = raw.value("SELECT sql FROM sqlite_master WHERE name = 'List_total_insert'").toString();
            raw.exec("DROP TRIGGER List_total_insert");
            raw.exec("PRAGMA ignore_check_constraints = ON");
            raw.exec("INSERT INTO List (names, suma, dates) VALUES ('Доход - Зарплата', " + stored + ", '2024-01-01')");
            raw.exec(trigger);
        }
        auto connection = Connection::open(path);
        // The trigger returns with its exact text, so opening finds nothing to set right and only
        // the stored value is odd.
        QVERIFY(connection->repaired().isClean());
        for (const char *view : {"ListZ", "ListDohodAll"}) {
            Dataset dataset;
            dataset.setConnection(connection.get());
            dataset.setSource(QLatin1String(view));
            dataset.open();
            // The planted row is the only List row, so row 0 of each view shows it.
            QCOMPARE(dataset.data(dataset.index(0, dataset.columnIndex("suma"))).toString(), shown);
        }
    }

    void hostileTextIsStoredExactlyOrRefused()
    {
        Workspace ws;
        const QString path = ws.newLedger();
        auto connection = Connection::open(path);
        // Quotes, SQL-like text, direction marks, emoji, printf and Qt placeholders, backslashes
        // and tabs, and 255 Cyrillic letters must all come back exactly as written.
        const QStringList exact = {
            "'", "\"", "'); DROP TABLE List; --", "\"); DROP TABLE List; --", "Robert'); DELETE FROM Rashod;--",
            QString::fromUtf8("\u200Fשלום\u200E مرحبا"), QString::fromUtf8("\U0001F600\U0001F4B8 деньги"), "%s %n %1",
            "\\ \\\\ \t", QString(255, QChar(0x0416)),
        };
        for (const QString &text : exact) {
            // The document field takes the first 50 characters and the income type the first 92,
            // so each value fits its field.
            const QString doc = text.left(50);
            const qint64 id = recordExpenseBatch(*connection, {{text, rub(1), rub(1), doc, QDate::currentDate()}});
            const qint64 income = recordIncome(*connection, text.left(92), rub(1), text, !text.isEmpty());
            RawFile raw(path);
            QCOMPARE(raw.value(QStringLiteral("SELECT names FROM Rashod WHERE kod = %1").arg(id)).toString(), text);
            QCOMPARE(raw.value(QStringLiteral("SELECT doc FROM Rashod WHERE kod = %1").arg(id)).toString(), doc);
            QCOMPARE(raw.value(QStringLiteral("SELECT names FROM List WHERE id = %1").arg(income)).toString(),
                     "Доход - " + text.left(92));
            QCOMPARE(raw.value(QStringLiteral("SELECT comments FROM List WHERE id = %1").arg(income)).toString(), text);
        }
        // Both tables still exist after every text that reads like DROP TABLE.
        QCOMPARE(RawFile(path).value("SELECT count(*) FROM sqlite_master WHERE name IN ('List', 'Rashod')").toInt(), 2);

        // Refused with a clear message: a NUL character, broken UTF-16, and texts too long.
        const QList<QPair<QString, QString>> refused = {
            {QString("a") + QChar(0) + "b", "NUL"},
            {QString(QChar(0xD800)) + "x", "недопустимые символы"},
            {QString(10000, 'x'), "слишком длинный"},
            {QString::fromUtf8("\U0001F600").repeated(256), "слишком длинный"},
        };
        const QByteArray digest = fileDigest(path);
        for (const auto &[text, why] : refused) {
            // Fields 0 to 3 are the expense name, the expense document, the income type and the
            // income comment.
            for (int field = 0; field < 4; ++field) {
                try {
                    if (field == 0)
                        recordExpenseBatch(*connection, {{text, rub(1), rub(1), "", QDate::currentDate()}});
                    else if (field == 1)
                        recordExpenseBatch(*connection, {{"x", rub(1), rub(1), text, QDate::currentDate()}});
                    else if (field == 2)
                        recordIncome(*connection, text, rub(1), "", true);
                    else
                        recordIncome(*connection, "x", rub(1), text, true);
                    QFAIL(qPrintable(QStringLiteral("stored %1 in field %2").arg(why).arg(field)));
                } catch (const DatabaseError &e) {
                    QVERIFY2(e.text().contains(why), qPrintable(e.text()));
                }
            }
        }
        // Sixteen refusals later, the file is byte for byte as before: a refused text writes
        // nothing.
        QCOMPARE(fileDigest(path), digest);
    }
};

QTEST_MAIN(ReliabilityTest)
#include "test_reliability.moc"
