// The ledger's copies: consistent while the ledger is written, never a partial copy under a
// copy's name, a full disk told once without touching the ledger, the rotation over months,
// the copies before an upgrade and a conversion, and restoring a copy (and undoing that).
#include "support/guisupport.h"
#include "support/testsupport.h"

#include "app/backupcommands.h"
#include "app/mainwindow.h"
#include "app/restoredialog.h"
#include "ledger/backup.h"
#include "ledger/bookkeeping.h"
#include "ledger/error.h"
#include "ledger/regional.h"
#include "ledger/schema.h"

#include <QAction>
#include <QLabel>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <csignal>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace testing;
using namespace ledger::backup;
using ledger::Money;

namespace {

const QString kBatch = QStringLiteral("Расход");

// Copies a ledger's rows into itself until it spans many backup steps.
void fatten(const QString &path, int batches)
{
    RawFile raw(path);
    // One transaction covers both inserts, so the ledger grows in a single commit and the second
    // insert sees every List row the first one wrote.
    raw.exec("BEGIN");
    // A recursive CTE counts from 1 to `batches` and inserts one List row per count, each with the
    // amount 3000000 and today's date; fatten(path, 2000) adds 2000 rows in one statement.
    raw.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO List (names, suma, dates) SELECT 'Расход', 3000000, date('now') FROM n")
                 .arg(batches));
    // The cross join with the three-row table k gives every List row three Rashod lines (k = 1, 2,
    // 3), each with doc '3', the line count verifySound expects of a batch. The join covers every
    // List row, not only the new ones. The long names make the rows wide, so the file needs more
    // pages.
    raw.exec("INSERT INTO Rashod (kod, names, price, counts, doc, dates) SELECT List.id, 'товар ' || k.k || "
             "' с длинным названием, чтобы страниц было больше', 1000000, 10000, '3', List.dates FROM List, "
             "(SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3) AS k");
    raw.exec("COMMIT");
}

// The ledger a copy holds, unpacked beside it when the copy is compressed.
QString plain(const QString &copy)
{
    // A name without the .zst ending is already a plain ledger and is returned as it is.
    if (!copy.endsWith(".zst"))
        return copy;
    // One temporary folder serves the whole test run. It is created on first use and removed when
    // the program ends. Each unpacked copy lands there under the copy's file name with .plain
    // appended.
    static QTemporaryDir unpacked;
    const QString target = unpacked.filePath(QFileInfo(copy).fileName() + ".plain");
    // A file left by an earlier unpacking of a copy of the same name is removed first, so the
    // target holds only this copy's contents.
    QFile::remove(target);
    unpackCopy(copy, target);
    return target;
}

// What a copy must be: a sound ledger whose every batch has exactly the lines it was written
// with (each line carries its batch's line count as its document), and whose kept totals
// agree with its rows.
void verifySound(const QString &packed)
{
    // A compressed copy is checked through its unpacked form; a plain copy is checked in place.
    const QString copy = plain(packed);
    RawFile raw(copy);
    // SQLite's integrity_check returns the single row 'ok' when it finds nothing wrong with the
    // file's structure.
    QCOMPARE(raw.value("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    QCOMPARE(raw.value("PRAGMA application_id").toLongLong(), qint64(ledger::schema::kApplicationId));
    QCOMPARE(raw.value("SELECT count(*) FROM pragma_foreign_key_check").toInt(), 0);
    // Lists each 'Расход' batch that has no lines, or whose lines' doc numbers are not all equal
    // to its line count. fatten writes three lines with doc '3' per batch. A copy that caught only
    // two of them gives min = max = 3 but count 2, so that batch is listed.
    const QStringList broken = raw.rows(
        "SELECT List.id FROM List LEFT JOIN Rashod ON Rashod.kod = List.id WHERE List.names = 'Расход' "
        "GROUP BY List.id HAVING count(Rashod.id) = 0 OR min(CAST(Rashod.doc AS INTEGER)) <> count(Rashod.id) "
        "OR max(CAST(Rashod.doc AS INTEGER)) <> count(Rashod.id)");
    QVERIFY2(broken.isEmpty(), qPrintable("partial batches: " + broken.join(',')));
    // The kept total must equal the sum of the amounts named 'Расход' in the same file, so the
    // rows and the figure kept beside them come from one consistent state.
    QCOMPARE(raw.value("SELECT ItogR FROM ItogRashod").toLongLong(),
             raw.value("SELECT sum(suma) FROM List WHERE names = 'Расход'").toLongLong());
}

QStringList copiesIn(const QString &folder, const QString &pattern = QStringLiteral("*"))
{
    // Matches files only, with hidden files included so that nothing left in the folder escapes a
    // count. Names are sorted, so results compare stably with a QStringList.
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
}

// Lines of a child's output as they come; waits for the output itself, never for a time.
QByteArray nextLine(QProcess &process)
{
    // canReadLine is checked before waiting because one readyRead may bring several lines or only
    // part of one. Each wait is bounded by 20 seconds.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(20000))
            return {};
    }
    // An empty result means the child wrote nothing within a wait, or its output ended. trimmed()
    // also drops the line's newline.
    return process.readLine().trimmed();
}

QSet<QDate> dailyDaysIn(const QString &folder)
{
    QSet<QDate> days;
    // Matches only daily copies: a name, a dash, a YYYY-MM-DD date and the ending .tor.zst. The
    // before-restore, before-upgrade and earlier-naming files do not match.
    for (const QString &name : copiesIn(folder, "vel-*-[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9].tor.zst"))
        days.insert(QDate::fromString(name.right(18).left(10), Qt::ISODate));
    return days;
}

// Answers the restore dialog when it shows: its rows ("date|entries|size") go to `listed`,
// whether its button was disabled before a choice to `disabled`; the copy of `row` is restored.
void pickCopy(int row, QStringList *listed, bool *disabled = nullptr)
{
    // whenShown calls the lambda once a widget of that class appears. Everything is captured by
    // value, so `listed` and `disabled` are pointers that must outlive the dialog.
    whenShown("RestoreDialog", [=](QWidget *dialog) {
        auto *list = dialog->findChild<QTreeWidget *>("BackupList");
        auto *button = dialog->findChild<QPushButton *>("RestoreButton");
        // The rows are read before any choice is made, so `listed` reflects the order in which the
        // dialog offers the copies.
        listed->clear();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            listed->append(QStringList({list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1),
                                        list->topLevelItem(i)->text(2)}).join('|'));
        // Read before a row is selected, so it records whether the button starts out disabled.
        if (disabled)
            *disabled = !button->isEnabled();
        // Selecting the item of `row` and clicking the button restores that copy. Row 0 is the
        // first listed.
        list->setCurrentItem(list->topLevelItem(row));
        button->click();
    });
}

// A valid SQLite file with the program's header that is no whole ledger: only `List`.
void writeCrafted(const QString &path)
{
    RawFile raw(path);
    // The header carries the program's application id and the current schema version, like a whole
    // ledger. Only the lone List table sets the file apart.
    raw.exec(QStringLiteral("PRAGMA application_id = %1").arg(ledger::schema::kApplicationId));
    raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(ledger::schema::currentVersion()));
    raw.exec("CREATE TABLE List (id INTEGER PRIMARY KEY, names TEXT, suma INTEGER, dates TEXT)");
}

// Holds the day's copy at its first step until let go.
struct HeldCopy
{
    explicit HeldCopy(app::BackupCommands &backups)
    {
        // The hook is called at each step with two ints, which are unused here. testAndSetRelaxed
        // lets only the first call through, so every later step runs without stopping.
        backups.setStepHook([this](int, int) {
            if (!held.testAndSetRelaxed(0, 1))
                return;
            // The release tells the waiting test that the copy has reached its step. The acquire
            // then blocks the hook's caller until the test releases goOn.
            atStep.release();
            goOn.acquire();
        });
    }
    // Goes from 0 to 1 on the first step and never back, so the hold happens once per HeldCopy.
    QAtomicInt held;
    QSemaphore atStep;
    QSemaphore goOn;
};

} // namespace

class BackupTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        resetUserState();
    }

    void aCopyOfALedgerBeingWrittenHoldsWholeBatches()
    {
        Workspace ws;
        const QString path = ws.newLedger();
        // 2000 batches make the ledger span many backup steps, so the writer can commit between
        // the steps of a single copy.
        fatten(path, 2000);
        QProcess writer;
        // crashwriter is a helper program in the test's own folder, given the ledger and the
        // argument "7". A line starting with "B" that has four space-separated fields reports a
        // committed batch, with the batch's List id in the second field.
        writer.start(QCoreApplication::applicationDirPath() + "/crashwriter", {path, "7"});
        QVERIFY2(writer.waitForStarted(5000), qPrintable(writer.errorString()));
        QSet<qint64> committed;
        // Reads lines until `atLeast` commit lines have come, skipping any other line. An empty
        // line means the writer fell silent for 20 seconds or ended, and that fails the test.
        const auto readCommits = [&](int atLeast) {
            for (int seen = 0; seen < atLeast;) {
                const QList<QByteArray> f = nextLine(writer).split(' ');
                QVERIFY2(!f.isEmpty() && !f[0].isEmpty(), "the writer stopped writing");
                if (f[0] == "B" && f.size() == 4) {
                    committed.insert(f[1].toLongLong());
                    ++seen;
                }
            }
        };
        // Five copies are made, and three more commits are awaited before each one, so every copy
        // starts while the writer is busy.
        for (int i = 0; i < 5; ++i) {
            readCommits(3);
            // The ids committed before this copy began. Batches committed during the copy may or
            // may not be in it; those are only held to being whole by verifySound.
            const QSet<qint64> before = committed;
            const QString copy = ws.path(QStringLiteral("copy-%1.tor").arg(i));
            writeCopy(path, copy);
            verifySound(copy);
            // Whatever the writer had committed when the copy began is in it.
            RawFile raw(copy);
            for (const qint64 id : before)
                QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM Rashod WHERE kod = %1").arg(id)).toInt() > 0, true);
        }
        // The writer keeps writing until it is killed here.
        writer.kill();
        writer.waitForFinished(5000);
    }

    void aKillDuringTheCopyLeavesNoCopyUnderAFinalName()
    {
        Workspace ws;
        const QString path = ws.newLedger();
        // 12000 batches give enough pages that the three pause points below fall at different
        // places in the copy.
        fatten(path, 12000);
        const QString folder = ws.path("backups");
        const QString finalName = Folder::dailyName(path, QDate::currentDate());
        int totalPages = 0;
        // Stopped at the first step, half-way, and with every page copied but not yet named.
        for (const QString &pause : {QStringLiteral("1"), QStringLiteral("half"), QStringLiteral("last")}) {
            QProcess child;
            // backupchild writes the daily copy of `path` into `folder` and pauses where its third
            // argument says. It prints a line starting with "paused" whose third field is the
            // total page count.
            child.start(QCoreApplication::applicationDirPath() + "/backupchild", {path, folder, pause});
            QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
            QByteArray line;
            do {
                line = nextLine(child);
                QVERIFY2(!line.isEmpty(), "the child stopped before its pause");
            } while (!line.startsWith("paused"));
            const QList<QByteArray> f = line.split(' ');
            totalPages = f.value(2).toInt();
            // Makes sure the ledger has more than 768 pages, so the first step, the half-way point
            // and the last step really differ.
            QVERIFY(totalPages > 3 * 256);
            child.kill();
            QVERIFY(child.waitForFinished(5000));
            // CrashExit shows that the kill, not a normal finish, ended the child while it was
            // paused mid-copy.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            // After each of the three kills, nothing bears the final name or a .tor or .zst
            // ending. Exactly one .part file remains.
            QVERIFY2(!QFile::exists(QDir(folder).filePath(finalName)), qPrintable(pause));
            QCOMPARE(copiesIn(folder, "*.tor") + copiesIn(folder, "*.zst"), QStringList());
            QCOMPARE(copiesIn(folder, "*.part").size(), 1);
            // The next run writes the copy whole and clears what the killed one left.
            QCOMPARE(Folder(folder).takeDaily(path), QDir(folder).filePath(finalName));
            QCOMPARE(copiesIn(folder), QStringList({finalName}));
            verifySound(QDir(folder).filePath(finalName));
            // The copy holds every row fatten added, so it was written in full rather than resumed
            // from the killed child's partial file.
            QCOMPARE(RawFile(plain(QDir(folder).filePath(finalName))).value("SELECT count(*) FROM List").toInt(), 12000);
            // The day's copy is removed, so the next round's takeDaily finds no copy of today and
            // writes one.
            QFile::remove(QDir(folder).filePath(finalName));
        }
        // The ledger was only read.
        auto connection = ledger::Connection::open(path);
        // After three killed copies the ledger still passes SQLite's integrity check.
        QCOMPARE(connection->scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    }

    void aFullDiskLeavesTheLedgerAsItWasAndIsToldOnce()
    {
#ifndef Q_OS_UNIX
        QSKIP("the disk is filled with a file size limit, which this system lacks");
#else
        // A ledger in the application folder, which the Program opens when it starts.
        const QString path = appFolder() + "vel.tor";
        ledger::Connection::create(path);
        fatten(path, 1500);
        const QByteArray before = fileDigest(path);
        // The ledger must exceed 256 KiB, so a 64 KiB file size limit cannot hold a copy of it.
        QVERIFY(QFileInfo(path).size() > 256 * 1024);
        const QString folder = Folder::standardPath();
        MessageLog log;
        {
            // Inside this block any write past 64 KiB fails. FileSizeLimit ignores SIGXFSZ, so the
            // write returns an error instead of ending the test process.
            FileSizeLimit full(64 * 1024);
            Program program;
            QVERIFY(program.window().session().isOpen());
            program.window().backups().finishCopies();
            // Exactly one message after the first opening: the failed copy is told once, as a
            // warning.
            QCOMPARE(log.seen().size(), 1);
            QCOMPARE(log.seen().first().icon, QMessageBox::Warning);
            QVERIFY2(log.texts().first().contains("резервная копия"), qPrintable(log.texts().first()));
            // The message must name the backup copy and say there is no room, in either of the two
            // wordings accepted here.
            QVERIFY2(log.texts().first().contains("нет места") || log.texts().first().contains("disk"),
                     qPrintable(log.texts().first()));
            // Opened again the same day: nothing more is said.
            program.window().LoadDB(path);
            QVERIFY(program.window().session().isOpen());
            program.window().backups().finishCopies();
            // Opening the ledger again the same day shows no second message, and no file of any
            // kind is left in the backup folder.
            QCOMPARE(log.seen().size(), 1);
            QCOMPARE(copiesIn(folder), QStringList());
            program.window().session().detach();
        }
        // The digest taken before the program started is unchanged, so the failed copy never wrote
        // to the ledger.
        QCOMPARE(fileDigest(path), before);
        // With room again the copy is written.
        QVERIFY(!Folder(folder).takeDaily(path).isEmpty());
        verifySound(QDir(folder).filePath(Folder::dailyName(path, QDate::currentDate())));
#endif
    }

    void theRotationKeepsExactlyTheRightCopiesOverNinetyDays_data()
    {
        QTest::addColumn<int>("skipEvery");
        QTest::newRow("opened every day") << 0;
        QTest::newRow("two days in three") << 3;
        QTest::newRow("one day in five") << -5;
    }

    void theRotationKeepsExactlyTheRightCopiesOverNinetyDays()
    {
        QFETCH(int, skipEvery);
        Workspace ws;
        const QString path = ws.newLedger();
        // The Folder reads the date from `day` through the lambda, so ninety simulated days run
        // without waiting for the clock.
        QDate day(2026, 1, 1);
        Folder folder(ws.path("backups"), [&day] { return day; });
        QList<QDate> opened;
        for (int i = 0; i < 90; ++i, day = day.addDays(1)) {
            const bool open = skipEvery == 0 || (skipEvery > 0 ? i % skipEvery != 1 : i % -skipEvery == 0);
            if (!open)
                continue;
            // The first call of a day must write a copy, and the second call that same day must
            // write nothing.
            QVERIFY(!folder.takeDaily(path).isEmpty());
            QCOMPARE(folder.takeDaily(path), QString()); // once a day
            // Prepended, so `opened` runs from newest to oldest and index k is the (k+1)-th newest
            // copy.
            opened.prepend(day);
            // Kept: the seven newest copies, and the newest copy of each of the eight weeks
            // before the week of the seventh newest.
            QSet<QDate> expected;
            // The seventh newest copy, or the oldest one while fewer than seven exist.
            const QDate seventh = opened.value(qMin(6, int(opened.size()) - 1));
            // dayOfWeek is 1 for Monday, so adding 1 - dayOfWeek goes back to that week's Monday;
            // a Thursday (4) goes back three days.
            const QDate itsMonday = seventh.addDays(1 - seventh.dayOfWeek());
            for (int k = 0; k < opened.size(); ++k) {
                const QDate d = opened[k];
                const QDate monday = d.addDays(1 - d.dayOfWeek());
                // Whole weeks between this copy's Monday and the seventh newest's Monday. Copies
                // in the seventh newest's own week give 0.
                const qint64 weeks = monday.daysTo(itsMonday) / 7;
                // The newest copy of a week is either the newest of all or one whose next newer
                // copy lies in another week.
                const bool newestOfItsWeek = k == 0 || opened[k - 1].addDays(1 - opened[k - 1].dayOfWeek()) != monday;
                // The seven newest are kept. So is each copy that is newest in its week, for weeks
                // one to eight before the seventh newest's week.
                if (k < 7 || (weeks >= 1 && weeks <= 8 && newestOfItsWeek))
                    expected.insert(d);
            }
            QCOMPARE(dailyDaysIn(folder.path()), expected);
        }
        const QSet<QDate> last = dailyDaysIn(folder.path());
        // Seven newest plus at most eight weekly copies gives no more than fifteen, whatever the
        // pattern of openings.
        QVERIFY(last.size() <= 15);
        if (skipEvery == 0) {
            // 90 days from Thursday 1 January: 25 to 31 March, then the Sundays of the eight
            // weeks before the week of 25 March, 1 February to 22 March.
            QCOMPARE(last.size(), 15);
            for (int k = 0; k < 7; ++k)
                QVERIFY(last.contains(QDate(2026, 3, 31).addDays(-k)));
            for (int w = 1; w <= 8; ++w)
                QVERIFY(last.contains(QDate(2026, 3, 22).addDays(-7 * (w - 1))));
        }
        // The copies of another ledger beside them are left alone, and so are those of the
        // earlier naming, which may be another ledger's of this name.
        for (const char *other : {"vel-2-2020-01-01.tor", "vel-2020-01-01.tor"})
            QFile::copy(path, QDir(folder.path()).filePath(other));
        // A rotation with files of another ledger and of the earlier naming in the folder must
        // leave both in place.
        folder.rotate(path);
        for (const char *other : {"vel-2-2020-01-01.tor", "vel-2020-01-01.tor"})
            QVERIFY(QFile::exists(QDir(folder.path()).filePath(other)));
    }

    void copiesBeforeARestoreAreKeptFiveAtATime()
    {
        Workspace ws;
        const QString path = ws.newLedger();
        Folder folder(ws.path("backups"));
        // Seven copies taken before a restore, of which only five may remain.
        for (int i = 0; i < 7; ++i)
            folder.takeBefore(Kind::BeforeRestore, path);
        const QList<Copy> copies = folder.list(path);
        QCOMPARE(copies.size(), 5);
        for (const Copy &copy : copies) {
            QCOMPARE(copy.kind, Kind::BeforeRestore);
            // `entries` counts the ledger's entries; the ledger from the template has none here.
            QCOMPARE(copy.entries, 0);
        }
    }

    void aLedgerIsCopiedBeforeItsSchemaIsUpgraded()
    {
        Workspace ws;
        const QString path = ws.path("old.tor");
        QVERIFY(copyTestData("ledger-v1.tor", path));
        // The ledger's rows before the upgrade, compared with the copy at the end.
        const QStringList rows = RawFile(path).rows("SELECT * FROM List ORDER BY id");

        // Without a place for the copy the ledger is not upgraded, and says why.
        const QString folder = Folder::standardPath();
        // A plain file is put at the backup folder's path, so no folder can be made there and no
        // copy can be written.
        QDir(folder).removeRecursively();
        {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const QByteArray original = fileDigest(path);
        try {
            ledger::Connection::open(path);
            // Reached only if opening did not throw; opening must refuse when it cannot copy the
            // ledger first.
            QFAIL("upgraded without a copy");
        } catch (const ledger::ConnectionError &e) {
            QCOMPARE(e.reason(), ledger::ConnectionError::Reason::NoBackup);
        }
        // The refused opening left the file byte for byte as it was.
        QCOMPARE(fileDigest(path), original);
        // With the blocking file gone, the folder can be made, and the next opening both copies
        // and upgrades.
        QFile::remove(folder);

        auto connection = ledger::Connection::open(path);
        QCOMPARE(connection->scalar("PRAGMA user_version").toInt(), ledger::schema::currentVersion());
        const QList<Copy> copies = Folder(folder).list(path);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().kind, Kind::BeforeUpgrade);
        RawFile copy(plain(copies.first().path));
        // The copy keeps the ledger at version 1 with the same rows, so it was taken before the
        // upgrade changed anything.
        QCOMPARE(copy.value("PRAGMA user_version").toInt(), 1);
        QCOMPARE(copy.rows("SELECT * FROM List ORDER BY id"), rows);
    }

    void anEarlierFormatFileIsKeptBeforeItIsConverted()
    {
        const QString path = appFolder() + "vel.tor";
        // A file in the earlier format, under the name the program opens at start-up.
        QVERIFY(copyTestData("jet/jet-family.tor", path));
        const QByteArray original = fileBytes(path);
        MessageLog log;
        Program program;
        QVERIFY(program.window().session().isOpen());
        program.window().backups().finishCopies();
        const QStringList kept = copiesIn(Folder::standardPath(), "vel-*-before-conversion.jet");
        QCOMPARE(kept.size(), 1);
        // The file kept before conversion matches the original byte for byte.
        QCOMPARE(fileBytes(QDir(Folder::standardPath()).filePath(kept.first())), original);
        // And the converted ledger has its daily copy.
        QVERIFY(QFile::exists(QDir(Folder::standardPath()).filePath(Folder::dailyName(path, QDate::currentDate()))));
    }

    void aRestoreBringsTheCopyBackAndCanBeUndone()
    {
        const QString path = appFolder() + "vel.tor";
        // Two entries are written before the program starts, so the daily copy the program makes
        // holds 2 entries.
        ledger::Connection::create(path);
        {
            auto connection = ledger::Connection::open(path);
            ledger::recordIncome(*connection, "Зарплата", Money::fromUnits(1000), "первый", false);
            ledger::recordExpenseBatch(*connection, {{"хлеб", Money::fromUnits(50), Money::fromUnits(2), "чек",
                                                      QDate::currentDate()}});
        }
        MessageLog log;
        Program program;
        app::MainWindow &w = program.window();
        w.backups().finishCopies();
        QCOMPARE(w.session().journal().count(), 2);
        // A third entry is written after the daily copy was finished. Restoring that copy must
        // take it away.
        ledger::recordIncome(w.session().connection(), "Премия", Money::fromUnits(77), "после копии", false);
        // The session is told of the entry written past it, so the journal counts 3.
        w.session().entriesChanged();
        QCOMPARE(w.session().journal().count(), 3);

        auto *restore = w.findChild<QAction *>("RestoreBackup");
        QVERIFY(restore && restore->isEnabled());
        QCOMPARE(restore->text(), QStringLiteral("Восстановить из копии…"));
        QStringList listed;
        bool disabledWithoutChoice = false;
        // Each call sets up a one-time answer for the next showing of the dialog. It is set up
        // before trigger() because the dialog shows while the action runs.
        const auto pick = [&listed, &disabledWithoutChoice](int row) { pickCopy(row, &listed, &disabledWithoutChoice); };
        pick(0);
        restore->trigger();
        QVERIFY(!missedDialog());
        // The restore button was disabled until a row was chosen.
        QVERIFY(disabledWithoutChoice);
        // The size column as the dialog writes it for the daily copy's byte size.
        const QString size = app::RestoreDialog::sizeText(QFileInfo(QDir(Folder::standardPath()).filePath(
                                                              Folder::dailyName(path, QDate::currentDate())))
                                                              .size());
        // One row: today's short date, 2 entries and the copy's size.
        QCOMPARE(listed, QStringList({regional::shortDate(QDate::currentDate()) + "|2|" + size}));
        // The one message was a question naming the copy's date. After it the ledger is open with
        // 2 entries and without the entry written after the copy.
        QCOMPARE(log.seen().size(), 1);
        QCOMPARE(log.seen().first().icon, QMessageBox::Question);
        QVERIFY2(log.texts().first().contains(regional::shortDate(QDate::currentDate())), qPrintable(log.texts().first()));
        QVERIFY(w.session().isOpen());
        QCOMPARE(w.session().journal().count(), 2);
        QCOMPARE(RawFile(path).value("SELECT count(*) FROM List WHERE comments = 'после копии'").toInt(), 0);
        QCOMPARE(RawFile(path).value("PRAGMA integrity_check").toString(), QStringLiteral("ok"));

        // The state before the restore was kept: it is the newest copy now, and restoring it
        // undoes the restore.
        pick(0);
        restore->trigger();
        QVERIFY(!missedDialog());
        QCOMPARE(listed.size(), 2);
        QVERIFY2(listed.first().section('|', 1, 1) == "3", qPrintable(listed.join(", ")));
        QCOMPARE(w.session().journal().count(), 3);
        QCOMPARE(RawFile(path).value("SELECT count(*) FROM List WHERE comments = 'после копии'").toInt(), 1);
        // The state saved before the restore comes back whole: income is 1000 from the first entry
        // plus 77 from the one written after the copy.
        QCOMPARE(ledger::readTotals(w.session().connection()).income, Money::fromUnits(1077));

        // Answering No changes nothing.
        log.answer(QMessageBox::No);
        // Row 1 is the daily copy with 2 entries. Because the question is answered No, the journal
        // keeps 3.
        pick(1);
        restore->trigger();
        QCOMPARE(w.session().journal().count(), 3);
    }

    void twoLedgersOfOneNameNeverShareCopies()
    {
        Workspace ws;
        QDir(ws.path(".")).mkpath("one");
        QDir(ws.path(".")).mkpath("two");
        const QString one = ws.newLedger("one/vel.tor");
        const QString two = ws.newLedger("two/vel.tor");
        // Only `one` gets an entry, so the two ledgers' copies differ in their entry counts.
        ledger::recordIncome(*ledger::Connection::open(one), "Зарплата", Money::fromUnits(10), "", false);
        Folder folder(ws.path("backups"));
        QVERIFY(!folder.takeDaily(one).isEmpty());
        QVERIFY(!folder.takeDaily(two).isEmpty());
        // A copy of the earlier naming is shown to a ledger of its name, as of unknown owner;
        // a link is shown and never offered.
        QFile::copy(one, QDir(folder.path()).filePath("vel-2026-01-01.tor"));
        // A symbolic link beside the copies, which must be listed but not read.
        QVERIFY(QFile::link(one, QDir(folder.path()).filePath("vel-2026-01-02.tor")));
        // Each ledger lists three copies. The first is its own daily copy, with 1 or 0 entries.
        // The second is the link, with entries -1. The third is the earlier-naming copy, shown as
        // of the same name and holding the 1 entry of `one`.
        for (const auto &[ledgerPath, entries] : {std::pair {one, 1}, std::pair {two, 0}}) {
            const QList<Copy> copies = folder.list(ledgerPath);
            QCOMPARE(copies.size(), 3);
            QCOMPARE(copies[0].owner, Owner::This);
            QCOMPARE(copies[0].entries, qint64(entries));
            QCOMPARE(copies[1].entries, -1);
            QCOMPARE(copies[2].owner, Owner::SameName);
            QCOMPARE(copies[2].entries, 1);
        }
    }

    void aRestoreRefusesWhatAnOpeningWouldRefuse_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("only List") << "crafted";
        QTest::newRow("newer version") << "newer";
        QTest::newRow("compressed, cut short") << "cut";
        QTest::newRow("a link to the ledger") << "link";
    }

    void aRestoreRefusesWhatAnOpeningWouldRefuse()
    {
        QFETCH(QString, kind);
        Workspace ws;
        const QString path = ws.newLedger();
        Folder folder(ws.path("backups"));
        const QString sound = folder.takeDaily(path);
        // Each case builds a candidate that an opening would refuse.
        QString copy = ws.path("candidate.tor");
        if (kind == "crafted") {
            writeCrafted(copy);
        } else if (kind == "newer") {
            QFile::copy(path, copy);
            // The copy claims a schema version one past the current one.
            RawFile(copy).exec(QStringLiteral("PRAGMA user_version = %1").arg(ledger::schema::currentVersion() + 1));
        } else if (kind == "cut") {
            // The daily copy less its last 64 bytes, under a .zst name.
            copy += ".zst";
            QVERIFY(writeFile(copy, fileBytes(sound).left(int(QFileInfo(sound).size()) - 64)));
        } else {
            QVERIFY(QFile::link(path, copy));
        }
        const QByteArray before = fileDigest(path);
        // restore must throw BackupError for each candidate and leave the ledger's bytes
        // unchanged.
        QVERIFY_THROWS_EXCEPTION(BackupError, restore(copy, path));
        QCOMPARE(fileDigest(path), before);
    }

    void theRestoreIsReachableAfterAFailedOpening()
    {
        const QString path = appFolder() + "vel.tor";
        ledger::Connection::create(path);
        ledger::recordIncome(*ledger::Connection::open(path), "Зарплата", Money::fromUnits(5), "", false);
        {
            // The first program run writes the daily copy, which holds the ledger's one entry.
            Program first;
            first.window().backups().finishCopies();
        }
        // The ledger is replaced by a file that opening refuses.
        QFile::remove(path);
        // The replacement has the program's header but only a List table, so the opening below
        // fails.
        writeCrafted(path);
        MessageLog log;
        Program program;
        app::MainWindow &w = program.window();
        // The ledger is not open, yet the restore action stays enabled.
        QVERIFY(!w.session().isOpen());
        auto *restore = w.findChild<QAction *>("RestoreBackup");
        QVERIFY(restore->isEnabled());
        QStringList listed;
        pickCopy(0, &listed);
        restore->trigger();
        QVERIFY(!missedDialog());
        // The listed copy holds one entry. After restoring it, the session is open with that entry
        // in the journal.
        QCOMPARE(listed.value(0).section('|', 1, 1), QStringLiteral("1"));
        QVERIFY(w.session().isOpen());
        QCOMPARE(w.session().journal().count(), 1);
    }

    void anEntryRecordedDuringTheCopyWaitsForOneStepOnly_data()
    {
        QTest::addColumn<bool>("closeMeanwhile");
        QTest::newRow("an entry recorded") << false;
        QTest::newRow("the program closed") << true;
    }

    void anEntryRecordedDuringTheCopyWaitsForOneStepOnly()
    {
        QFETCH(bool, closeMeanwhile);
        const QString path = appFolder() + "vel.tor";
        ledger::Connection::create(path);
        // 6000 batches give the copy many steps, so holding its first step leaves most of the work
        // ahead.
        fatten(path, 6000);
        const QString copy = QDir(Folder::standardPath()).filePath(Folder::dailyName(path, QDate::currentDate()));
        {
            auto program = std::make_unique<Program>();
            app::MainWindow &w = program->window();
            w.backups().finishCopies();
            // The day's copy is removed, so the next takeDaily has a copy to write.
            QVERIFY(QFile::remove(copy));
            HeldCopy held(w.backups());
            w.backups().takeDaily(path);
            // Waits up to 20 seconds for the copy to reach its first step, where the hook holds
            // it.
            QVERIFY(held.atStep.tryAcquire(1, 20000));
            auto *status = w.findChild<QLabel *>("BackupStatus");
            QVERIFY(status && status->isVisible());
            QCOMPARE(status->text(), QStringLiteral("Резервное копирование базы данных..."));
            // While the copy is held, the status label shows that a backup is running.
            if (closeMeanwhile) {
                // The window goes at once; the copy is finished before the program ends.
                w.close();
                QVERIFY(!w.isVisible());
                // The copy is let go only after the window is closed. Destroying the program must
                // then finish the copy, which must come out sound.
                held.goOn.release();
                program.reset();
                verifySound(copy);
                return;
            }
            // The copy holds no lock between its steps: the entry goes in at once.
            ledger::recordIncome(w.session().connection(), "Зарплата", Money::fromUnits(1), "во время копии", false);
            held.goOn.release();
            // The entry was written before the rest of the copy ran, so it is in the finished
            // copy.
            w.backups().finishCopies();
            QCOMPARE(status->text(), QStringLiteral("Резервная копия базы данных сохранена"));
        }
        verifySound(copy);
        QCOMPARE(RawFile(plain(copy)).value("SELECT count(*) FROM List WHERE comments = 'во время копии'").toInt(), 1);
    }

    void aCopyThatIsNoLedgerIsNotRestored()
    {
        Workspace ws;
        const QString path = ws.newLedger();
        const QByteArray before = fileDigest(path);
        // 8192 bytes of 'x', named like a daily copy of the earlier naming.
        QVERIFY(writeFile(ws.path("vel-2026-01-01.tor"), QByteArray(8192, 'x')));
        QVERIFY_THROWS_EXCEPTION(BackupError, restore(ws.path("vel-2026-01-01.tor"), path));
        QCOMPARE(fileDigest(path), before);
        // Listed, but as unreadable.
        const QList<Copy> copies = Folder(ws.path(".")).list(path);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().entries, -1);
    }
};

QTEST_MAIN(BackupTest)
#include "test_backup.moc"
