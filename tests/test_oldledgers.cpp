// Ledgers of the earlier (Jet 4.0) format opened through the main window: asked about,
// converted and opened, or left alone; and ledgers of an earlier version, upgraded behind a
// progress dialog.
#include "support/guisupport.h"
#include "support/testsupport.h"

#include "widgets/guard.h"
#include "app/mainwindow.h"
#include "ledger/bookkeeping.h"
#include "ledger/regional.h"
#include "ledger/schema.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTest>

using namespace testing;

namespace {

// Joins the compile-time test data folder, its jet subfolder and the fixture name into one path.
QString fixture(const char *name)
{
    return QStringLiteral(VELTOR_TEST_DATA "/jet/") + QLatin1String(name);
}

// Copies a fixture to vel.tor in the application folder, the ledger that Program opens at
// start-up, and makes the copy readable and writable by its owner whatever the fixture's
// permissions were.
QString placeAsStartUpLedger(const char *name)
{
    const QString path = appFolder() + "vel.tor";
    QFile::copy(fixture(name), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Builds the exact conversion prompt that the tests compare against. %1 is the full path of the
// ledger and %2 is the bare backup name, so the wording must match the main window's text
// character for character.
QString question(const QString &path, const QString &backup)
{
    return QStringLiteral("Файл «%1» сохранён в прежнем формате. Преобразовать его в новый формат? "
                          "Прежний файл останется рядом под именем «%2».")
        .arg(path, backup);
}

} // namespace

// Each slot starts from the user state reset in init, then builds its own Program or calls LoadDB
// on a copied earlier-format ledger.
class OldLedgersTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        resetUserState();
    }

    void aFamilyLedgerIsConvertedAndOpened()
    {
        const QString path = placeAsStartUpLedger("jet-family.tor");
        const QByteArray original = fileBytes(path);
        MessageLog log;
        Program program;
        app::MainWindow &w = program.window();
        // The first message is the question and the second names the backup. Both come before
        // Program's constructor returns.
        QCOMPARE(log.texts().size(), 2);
        QCOMPARE(log.texts().at(0), question(path, "vel.jet"));
        QCOMPARE(log.seen().at(0).icon, QMessageBox::Question);
        QVERIFY(log.texts().at(1).contains("vel.jet"));
        // The backup keeps the earlier file byte for byte, so the conversion writes only to
        // vel.tor.
        QCOMPARE(fileBytes(appFolder() + "vel.jet"), original);

        QVERIFY(w.session().isOpen());
        QCOMPARE(w.windowTitle(), QStringLiteral("velTor - Семья Ивановых"));
        // The journal as the earlier program kept it, newest first.
        ledger::Dataset &journal = w.session().journal();
        QCOMPARE(journal.count(), 6);
        QCOMPARE(journal.valueAt(0, "names").toString(), QStringLiteral("Доход - Подработка «вечер»"));
        QCOMPARE(journal.valueAt(0, "dates").toDate(), QDate(2010, 12, 31));
        const ledger::Totals totals = ledger::readTotals(w.session().connection());
        // The income total is compared as ticks, given as the sum of two tick counts.
        QCOMPARE(totals.income, ledger::Money::fromTicks(300000000 + 12345678));
        QCOMPARE(find<QLabel>(&w, "Label1")->text(),
                 QStringLiteral("баланс: %1 руб.").arg(regional::amountText(totals.balance())));
        QVERIFY(w.session().itemNames().stringList().contains("хлеб"));
        QVERIFY(w.session().incomeTypes().stringList().contains("Зарплата"));

        // A second conversion of another earlier file keeps both backups.
        const QString again = appFolder() + "vel2.tor";
        QFile::copy(fixture("jet-extremes.tor"), again);
        QFile::setPermissions(again, QFile::ReadOwner | QFile::WriteOwner);
        // Occupying vel2.jet beforehand forces the backup name to step on to vel2.1.jet, and the
        // file already there must survive.
        QFile::copy(fixture("jet-locked.tor"), appFolder() + "vel2.jet");
        log.clear();
        ui::guard(&w, [&] { w.LoadDB(again); });
        QCOMPARE(log.texts().at(0), question(again, "vel2.1.jet"));
        QVERIFY(QFile::exists(appFolder() + "vel2.jet") && QFile::exists(appFolder() + "vel2.1.jet"));
        QCOMPARE(w.session().connection().path(), again);
    }

    void aLockedLedgerAsksForItsOwnPassword()
    {
        placeAsStartUpLedger("jet-locked.tor");
        MessageLog log;
        bool asked = false;
        // Registered before Program is built, because the password prompt comes up while the
        // start-up ledger is opening. The handler types the password and accepts with Return.
        whenShown("TForm9", [&](QWidget *prompt) {
            asked = true;
            type(find<QLineEdit>(prompt, "Edit1"), "Пароль1");
            QTest::keyClick(find<QLineEdit>(prompt, "Edit1"), Qt::Key_Return);
        });
        Program program;
        QVERIFY(asked);
        QVERIFY(program.window().session().isOpen());
        QCOMPARE(program.window().windowTitle(), QStringLiteral("velTor - Личный"));
    }

    void aLedgerOfAnEarlierVersionIsUpgradedBehindAProgressDialog()
    {
        const QString path = appFolder() + "vel.tor";
        QVERIFY(copyTestData("ledger-v1.tor", path));
        QString label;
        // The label is read while the dialog is shown, since the dialog no longer exists once
        // Program is built.
        whenShown("UpgradeProgress", [&label](QWidget *dialog) { label = static_cast<QProgressDialog *>(dialog)->labelText(); });
        Program program;
        QVERIFY(!missedDialog());
        QVERIFY2(label.startsWith("Обновление базы данных: "), qPrintable(label));
        QVERIFY(program.window().session().isOpen());
        QCOMPARE(program.window().session().connection().scalar("PRAGMA user_version").toInt(),
                 ledger::schema::currentVersion());
        // Once the upgrade ends, no progress dialog is left among the window's children.
        QVERIFY(!program.window().findChild<QProgressDialog *>("UpgradeProgress"));
    }

    void declinedOrDamagedFilesAreLeftAlone()
    {
        const QString path = placeAsStartUpLedger("jet-family.tor");
        const QByteArray original = fileBytes(path);
        MessageLog log;
        // Answering No to the question leaves the file and the folder exactly as they were: no
        // backup, no session.
        log.answer(QMessageBox::No);
        Program program;
        app::MainWindow &w = program.window();
        QCOMPARE(log.texts(), QStringList({question(path, "vel.jet")}));
        QVERIFY(!w.session().isOpen());
        QCOMPARE(fileBytes(path), original);
        QCOMPARE(QDir(appFolder()).entryList(QDir::Files), QStringList({"vel.tor"}));

        // Cut short: refused with a message naming the file; nothing renamed or created.
        QVERIFY(writeFile(path, original.left(original.size() / 2)));
        log.clear();
        ui::guard(&w, [&] { w.LoadDB(path); });
        QCOMPARE(log.texts().size(), 2);
        QCOMPARE(log.seen().at(1).icon, QMessageBox::Critical);
        QVERIFY2(log.texts().at(1).contains(path), qPrintable(log.texts().at(1)));
        // Hidden files are listed too, so a leftover temporary file would also fail the
        // comparison.
        QCOMPARE(QDir(appFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({"vel.tor"}));
        QVERIFY(!w.session().isOpen());
    }
};

QTEST_MAIN(OldLedgersTest)
#include "test_oldledgers.moc"
