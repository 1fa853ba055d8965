// The application shell: start-up, opening and creating ledgers, the password prompt, the
// information panel, the settings dialog and the About window.
#include "support/guisupport.h"
#include "support/testsupport.h"

#include "widgets/dialogs.h"
#include "widgets/childwindow.h"
#include "app/aboutwindow.h"
#include "app/mainwindow.h"
#include "app/qttranslation.h"
#include "app/settingsstore.h"
#include "ledger/bookkeeping.h"
#include "ledger/database.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

using namespace testing;

namespace {

// The toolbar buttons that need an open ledger. enabledLedgerButtons returns names in this same
// order, so comparing its result with this list means every one is enabled, and an empty list
// means none is.
const QStringList kLedgerButtons = {"ToolButton2", "ToolButton3", "ToolButton4", "ToolButton5", "ToolButton9"};

// Walks kLedgerButtons and keeps the names whose button is enabled, in list order. A button that
// cannot be found stops the whole run with qFatal instead of counting as disabled, so a renamed
// button can never pass a check that expects it to be off.
QStringList enabledLedgerButtons(QWidget *window)
{
    QStringList enabled;
    for (const QString &name : kLedgerButtons) {
        auto *button = find<QToolButton>(window, name);
        if (!button)
            qFatal("no %s", qPrintable(name));
        if (button->isEnabled())
            enabled << name;
    }
    return enabled;
}

// A missing label yields a "<no Label…>" marker instead of a null dereference, so the failing
// comparison shows which label was absent.
QString labelText(QWidget *window, const char *name)
{
    auto *label = find<QLabel>(window, QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Expected text of the warning shown when a file cannot be opened as a ledger. Fixed lines are
// joined with newlines, with the path on the second line exactly as passed to LoadDB, and the
// empty string gives a blank line before the list of causes.
QString connectionMessage(const QString &path)
{
    return QStringList({"Программе не удалось подключиться к базе данных:", path, "", "Возможные причины неисправности:",
                        "1) Испорчен или отсутсвует файл базы данных.",
                        "2) Файл не является базой данных velTor или повреждён."})
        .join('\n');
}

// Creates an empty ledger file, then writes its header through a freshly opened connection. The
// description defaults to empty. The path is returned so a test can create the file and keep its
// name in one statement.
QString ledgerWithPassword(const QString &path, const QString &password, const QString &description = QString())
{
    ledger::Connection::create(path);
    ledger::writeHeader(*ledger::Connection::open(path), description, password);
    return path;
}

QString storedValue(const QString &name)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Tovrak", "velTor");
    return settings.value(name, "<none>").toString();
}

// Writes into the same settings and syncs at once, so a Program or SettingsStore made right after
// reads the new value from storage.
void setStored(const QString &name, const QString &value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Tovrak", "velTor");
    settings.setValue(name, value);
    settings.sync();
}

// The release date line for a file's modification time, written out by hand from the C
// library's local time, not through the program's own formatting.
QString releaseDateOf(const QString &path)
{
    // Zero-initialized so nothing stale is read. A failed stat returns a marker, which then fails
    // the comparison and names the path.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("<no %1>").arg(path);
    struct tm local {};
    // localtime_r fills the caller's struct. tm_mon counts months from 0 and tm_year counts years
    // from 1900, hence the +1 and +1900 below.
    localtime_r(&info.st_mtime, &local);
    char text[64];
    // Day, month and year are zero-padded to two, two and four digits with dots between them. The
    // 64-byte buffer leaves ample room for that.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    return QStringLiteral("Дата выпуска: %1 г.").arg(QLatin1String(text));
}

} // namespace

// QtTest runs these private slots in declaration order and calls init before each one. That order
// matters for the last test, which leaves a translation installed.
class ShellTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        resetUserState();
    }

    // With no ledger present, the create dialog TForm10 appears while Program is being
    // constructed. The handler is therefore registered first, and it clicks Button3 (OK) to create
    // the ledger.
    void firstStartOffersToCreateTheLedger()
    {
        MessageLog log;
        QStringList enabledWhileAsked;
        bool prefilled = false;
        whenShown("TForm10", [&](QWidget *dialog) {
            // Read while the dialog is still up, from its parent main window. No ledger button may
            // be enabled yet, so the expected result is an empty list.
            enabledWhileAsked = enabledLedgerButtons(dialog->parentWidget());
            // True only if the dialog opens with the default file name and description, an empty
            // password field, and OK already enabled.
            prefilled = find<QLineEdit>(dialog, "Edit2")->text() == "vel.tor"
                        && find<QLineEdit>(dialog, "Edit3")->text() == "VelTor"
                        && find<QLineEdit>(dialog, "Edit1")->text().isEmpty()
                        && find<QPushButton>(dialog, "Button3")->isEnabled();
            QTest::mouseClick(find<QPushButton>(dialog, "Button3"), Qt::LeftButton);
        });
        Program program(false, false);
        QVERIFY(QFile::exists(appFolder() + "vel.tor"));
        QVERIFY(!missedDialog());
        QVERIFY(prefilled);
        QCOMPARE(enabledWhileAsked, QStringList());
        QWidget *w = &program.window();
        // Once the ledger is created, all ledger buttons come on and the information panel shows
        // zero totals.
        QCOMPARE(enabledLedgerButtons(w), kLedgerButtons);
        QVERIFY(find<QWidget>(w, "PanelStatus")->isVisible());
        QCOMPARE(labelText(w, "Label1"), QStringLiteral("баланс: 0,00 руб."));
        QCOMPARE(labelText(w, "Label11"), QStringLiteral("Доход: 0,00 руб."));
        QCOMPARE(labelText(w, "Label12"), QStringLiteral("Расход: 0,00 руб."));
        // A zero balance is drawn in the window's ordinary text colour.
        QCOMPARE(find<QLabel>(w, "Label1")->palette().color(QPalette::WindowText),
                 w->palette().color(QPalette::WindowText));
        QCOMPARE(w->windowTitle(), QStringLiteral("velTor - VelTor"));
        // RawFile reads the file directly and joins each row's columns with '|'. An empty password
        // therefore gives "VelTor|".
        QCOMPARE(RawFile(appFolder() + "vel.tor").rows("SELECT names, pas FROM VelTor"), QStringList({"VelTor|"}));
        QCOMPARE(log.texts(), QStringList());
        // Creating does not choose the ledger of the next start.
        QCOMPARE(storedValue("db"), QStringLiteral("<none>"));
    }

    void cancellingTheFirstStartLeavesNoLedger()
    {
        MessageLog log;
        // Button2 cancels the create dialog. In that case no file may appear and the window stays
        // in its no-ledger state.
        whenShown("TForm10", [](QWidget *dialog) { QTest::mouseClick(find<QPushButton>(dialog, "Button2"), Qt::LeftButton); });
        Program program(false, false);
        QVERIFY(!missedDialog());
        QCOMPARE(enabledLedgerButtons(&program.window()), QStringList());
        QVERIFY(!QFile::exists(appFolder() + "vel.tor"));
        QVERIFY(!find<QWidget>(&program.window(), "PanelStatus")->isVisible());
        QCOMPARE(program.window().windowTitle(), QStringLiteral("VelTor"));
    }

    // The prompt TForm9 comes up at start because the ledger in the application folder has a
    // password.
    void aPromptShownAgainKeepsTheTypedPassword()
    {
        MessageLog log;
        const QString path = ledgerWithPassword(appFolder() + "vel.tor", "Секрет", "Дом");
        QStringList kept;
        whenShown("TForm9", [&](QWidget *prompt) {
            auto *field = find<QLineEdit>(prompt, "Edit1");
            // The password is typed, then a bare show event is sent. The field must still hold the
            // text afterwards, and kept records what it held.
            type(field, "Секрет");
            // What the window system sends a prompt restored after being minimized.
            QShowEvent restored;
            QApplication::sendEvent(prompt, &restored);
            kept << field->text();
            // Return accepts the prompt. If the prompt is still visible (the password was not
            // taken), Button2 closes it anyway, and the open-session check below then fails.
            QTest::keyClick(field, Qt::Key_Return);
            if (prompt->isVisible())
                QTest::mouseClick(find<QPushButton>(prompt, "Button2"), Qt::LeftButton);
        });
        Program program;
        // QTRY_VERIFY keeps processing events until the session is open or the timeout passes.
        QTRY_VERIFY(program.window().session().isOpen());
        // Asked again, the prompt starts empty.
        whenShown("TForm9", [&](QWidget *prompt) {
            kept << find<QLineEdit>(prompt, "Edit1")->text();
            type(find<QLineEdit>(prompt, "Edit1"), "Секрет");
            QTest::keyClick(find<QLineEdit>(prompt, "Edit1"), Qt::Key_Return);
        });
        // Reopening the same path asks for the password again. The expected second entry in kept
        // is empty.
        program.window().LoadDB(path);
        QVERIFY(program.window().session().isOpen());
        QCOMPARE(kept, QStringList({"Секрет", ""}));
        QCOMPARE(log.texts(), QStringList());
    }

    // The Enter button is enabled only while the field matches the stored password exactly. Traced
    // states: an empty field gives false, "секрет" (wrong case) gives false, "Секрет" gives true,
    // and one Backspace gives false, so the expected list is {false, false, true, false}.
    void aPasswordIsAskedAndARefusalClosesTheLedger()
    {
        MessageLog log;
        const QString path = ledgerWithPassword(appFolder() + "vel.tor", "Секрет", "Дом");
        QList<bool> enterStates;
        whenShown("TForm9", [&](QWidget *prompt) {
            auto *field = find<QLineEdit>(prompt, "Edit1");
            auto *enter = find<QPushButton>(prompt, "Button1");
            enterStates << enter->isEnabled();
            type(field, "секрет");
            enterStates << enter->isEnabled();
            // Cleared so the next typing replaces the wrong-case text instead of adding to it.
            field->clear();
            type(field, "Секрет");
            enterStates << enter->isEnabled();
            QTest::keyClick(field, Qt::Key_Backspace);
            enterStates << enter->isEnabled();
            // Button2 refuses. The ledger must end up closed, with no modal window left behind, no
            // message, and the plain caption.
            QTest::mouseClick(find<QPushButton>(prompt, "Button2"), Qt::LeftButton);
        });
        Program program;
        QVERIFY(!missedDialog());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(enterStates, QList<bool>({false, false, true, false}));
        app::MainWindow &w = program.window();
        QVERIFY(!w.session().isOpen());
        QCOMPARE(enabledLedgerButtons(&w), QStringList());
        QVERIFY(!find<QWidget>(&w, "PanelStatus")->isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("VelTor"));
        QCOMPARE(log.texts(), QStringList());

        // No command reaches the refused ledger: the report, the panel and its links.
        find<QToolButton>(&w, "ToolButton18")->click();
        // ToolButton10 shows the information panel, which was hidden with no ledger open. It then
        // must become visible.
        find<QToolButton>(&w, "ToolButton10")->click();
        QVERIFY(find<QWidget>(&w, "PanelStatus")->isVisible());
        // Clicking each panel link and the picture must open no child window while the refused
        // ledger is closed.
        for (const char *link : {"Link1", "Link2", "Image1"})
            QTest::mouseClick(find<QWidget>(&w, link), Qt::LeftButton);
        QCOMPARE(w.mdiArea()->subWindowList().size(), 0);
        // The settings dialog's OK cannot write into it either.
        auto *settings = find<QDialog>(&w, "TForm7");
        find<QLineEdit>(settings, "Edit1")->setText("чужой");
        find<QLineEdit>(settings, "Edit3")->setText("чужое");
        find<QLineEdit>(settings, "Edit2")->setText("vel.tor");
        find<QPushButton>(settings, "Button3")->click();
        QCOMPARE(RawFile(path).rows("SELECT names, pas FROM VelTor"), QStringList({"Дом|Секрет"}));
        QCOMPARE(log.texts(), QStringList());

        // The exact password opens it.
        whenShown("TForm9", [](QWidget *prompt) {
            type(find<QLineEdit>(prompt, "Edit1"), "Секрет");
            QTest::keyClick(find<QLineEdit>(prompt, "Edit1"), Qt::Key_Return);
        });
        // After an accepted password the caption becomes "velTor - " followed by the header
        // description.
        w.LoadDB(path);
        QVERIFY(!missedDialog());
        QVERIFY(w.session().isOpen());
        QCOMPARE(w.windowTitle(), QStringLiteral("velTor - Дом"));

        // Another ledger without a password opens at once, with no prompt.
        const QString other = appFolder() + "other.tor";
        ledger::Connection::create(other);
        // While watch exists, it collects the modal windows that appear. An empty list proves that
        // no prompt came up.
        ModalWatch watch;
        w.LoadDB(other);
        QCOMPARE(watch.seen(), QStringList());
        QVERIFY(w.session().isOpen());
        QCOMPARE(w.session().connection().path(), other);
        // A ledger made by create alone has no description in its header, so the caption shows no
        // " - " part.
        QCOMPARE(w.windowTitle(), QStringLiteral("velTor"));
        // For a ledger inside the application folder, the settings file field shows the bare file
        // name, not the full path.
        QCOMPARE(find<QLineEdit>(settings, "Edit2")->text(), QStringLiteral("other.tor"));
    }

    void filesThatAreNoLedgersGiveTheConnectionMessage()
    {
        MessageLog log;
        Workspace ws;
        // A good ledger is opened first, so the test can show that failed openings close it but
        // leave its caption in place.
        const QString ledgerPath = ws.newLedger("good.tor");
        Program program;
        app::MainWindow &w = program.window();
        w.LoadDB(ledgerPath);
        QVERIFY(w.session().isOpen());
        const QString caption = w.windowTitle();

        // A plain text file carrying the ledger extension.
        QVERIFY(writeFile(ws.path("letter.tor"), "Дорогой друг!\n"));
        // The path exactly as it was passed, odd parts and all.
        const QString foreignPath = ws.path("sub/../letter.tor");
        const QString missingPath = ws.path("nothing here.tor");
        w.LoadDB(foreignPath);
        w.LoadDB(missingPath);
        // One warning per failed path, in call order, each quoting its path verbatim.
        QCOMPARE(log.texts(), QStringList({connectionMessage(foreignPath), connectionMessage(missingPath)}));
        QCOMPARE(log.seen().first().icon, QMessageBox::Warning);
        // After a failed opening no session is left: buttons are off and the panel is hidden. The
        // caption is the one from before.
        QVERIFY(!w.session().isOpen());
        QCOMPARE(enabledLedgerButtons(&w), QStringList());
        QVERIFY(!find<QWidget>(&w, "PanelStatus")->isVisible());
        QCOMPARE(w.windowTitle(), caption);
        // Trying to open a missing path must not create the file.
        QVERIFY(!QFile::exists(missingPath));
    }

    void newDbRefusesAnExistingFileAndKeepsTheNewHeader()
    {
        MessageLog log;
        Workspace ws;
        const QString existing = ws.path("taken.tor");
        QVERIFY(writeFile(existing, "занято"));

        Program program;
        app::MainWindow &w = program.window();
        bool stayedOpen = false;
        // The handler first points the create dialog at an existing file. OK must refuse with an
        // error and keep the dialog open. The dialog's visibility is captured before the second,
        // valid attempt closes it.
        whenShown("TForm10", [&](QWidget *dialog) {
            find<QLineEdit>(dialog, "Edit2")->setText(existing);
            find<QPushButton>(dialog, "Button3")->click();
            stayedOpen = dialog->isVisible();
            // A new name then works, with a password and a description.
            find<QLineEdit>(dialog, "Edit2")->setText(ws.path("new.tor"));
            find<QLineEdit>(dialog, "Edit1")->setText("пароль");
            find<QLineEdit>(dialog, "Edit3")->setText("Новая");
            find<QPushButton>(dialog, "Button3")->click();
        });
        // N1 opens the create dialog, and the handler above runs while it is shown.
        find<QAction>(&w, "N1")->trigger();
        QVERIFY(!missedDialog());
        QVERIFY(stayedOpen);
        // Exactly one critical message, naming the existing path. The existing file's bytes are
        // untouched.
        QCOMPARE(log.texts().size(), 1);
        QVERIFY(log.texts().first().contains(existing));
        QCOMPARE(log.seen().first().icon, QMessageBox::Critical);
        QCOMPARE(testing::fileBytes(existing), QByteArray("занято"));

        // The second attempt created and opened the new ledger, and its description now forms the
        // caption.
        QVERIFY(w.session().isOpen());
        QCOMPARE(w.windowTitle(), QStringLiteral("velTor - Новая"));
        // The settings dialog holds the new values, so its OK keeps them.
        auto *settings = find<QDialog>(&w, "TForm7");
        QCOMPARE(find<QLineEdit>(settings, "Edit1")->text(), QStringLiteral("пароль"));
        QCOMPARE(find<QLineEdit>(settings, "Edit3")->text(), QStringLiteral("Новая"));
        // OK with the values carried over from creation writes the same header back.
        find<QPushButton>(settings, "Button3")->click();
        QCOMPARE(RawFile(ws.path("new.tor")).rows("SELECT names, pas FROM VelTor"), QStringList({"Новая|пароль"}));
    }

    void itemNamesStepPastEmptyNames()
    {
        const QString path = appFolder() + "vel.tor";
        // Expense lines are recorded straight into the file before start, two of them with empty
        // names.
        ledger::Connection::create(path);
        const auto line = [](const QString &name) {
            return ledger::ExpenseLine{name, ledger::Money::fromUnits(1), ledger::Money::fromUnits(1), "",
                                       QDate::currentDate()};
        };
        ledger::recordExpenseBatch(*ledger::Connection::open(path), {line("хлеб"), line(""), line("молоко"), line("")});
        Program program; // the first start opens vel.tor of the application folder
        QVERIFY(program.window().session().isOpen());
        // Empty names are skipped, and the newest name comes first: "молоко" was recorded after
        // "хлеб".
        QCOMPARE(program.window().session().itemNames().stringList(), QStringList({"молоко", "хлеб"}));
        QCOMPARE(program.window().session().incomeTypes().stringList(),
                 QStringList({"Зарплата", "Премия", "Гонорар", "Выигрыш", "Вернули долг", "Проценты банка"}));

        // 1100 more names make 1102 non-empty names in all. The list keeps only the newest 1000,
        // n1099 down to n100. As a result, n0 to n99, "хлеб" and "молоко" drop out: 1099 − 100 + 1
        // = 1000.
        QVector<ledger::ExpenseLine> many;
        for (int i = 0; i < 1100; ++i)
            many.append(line(QStringLiteral("n%1").arg(i)));
        ledger::recordExpenseBatch(*ledger::Connection::open(path), many);
        // Reloading the ledger rebuilds the name list from the file.
        program.window().LoadDB(path);
        const QStringList names = program.window().session().itemNames().stringList();
        QCOMPARE(names.size(), 1000);
        QCOMPARE(names.first(), QStringLiteral("n1099"));
        QCOMPARE(names.last(), QStringLiteral("n100"));
    }

    void theWindowKeepsItsSizeAndState()
    {
        // A stored windowState of "1" makes the window start maximized. Closing writes the state
        // back unchanged.
        setStored("windowState", "1");
        setStored("Width", "900");
        {
                Program program;
            QVERIFY(program.window().windowState() & Qt::WindowMaximized);
            program.window().close();
            QCOMPARE(storedValue("windowState"), QStringLiteral("1"));
        }
        setStored("windowState", "0");
        // "abc" is not a number, so the width falls back to 740, while the stored height 600 is
        // used.
        setStored("Width", "abc");
        setStored("Height", "600");
        {
                Program program;
            QCOMPARE(program.window().size(), QSize(740, 600));
            // After a resize, close writes width, height and the non-maximized state "0".
            program.window().resize(800, 520);
            program.window().close();
            QCOMPARE(storedValue("Width"), QStringLiteral("800"));
            QCOMPARE(storedValue("Height"), QStringLiteral("520"));
            QCOMPARE(storedValue("windowState"), QStringLiteral("0"));
        }
        // 100 by 100 is below the window's smallest size, so the window is still at least 412 by
        // 500.
        setStored("Width", "100");
        setStored("Height", "100");
        {
                Program program;
            QVERIFY(program.window().width() >= 412 && program.window().height() >= 500);
        }
    }

    void settingsStoreReadsDefaultsAndNumbers()
    {
        // With nothing stored, the ledger path defaults to "vel.tor" and the internet option is
        // on.
        app::SettingsStore store;
        QCOMPARE(store.ledgerPath(), QStringLiteral("vel.tor"));
        QCOMPARE(store.internetEnabled(), true);
        // The values are written after the store was made, and the store still sees them, so it
        // reads settings on each call. Here "2" reads as on, "0" reads as off, and "12x" is not a
        // whole number, so the width stays 740.
        setStored("inet", "2");
        setStored("hint", "0");
        setStored("Width", "12x");
        QCOMPARE(store.internetEnabled(), true);
        QCOMPARE(store.incomeHighlight(), false);
        QCOMPARE(store.windowGeometry().width, 740);
        // Setting the geometry writes the height and writes "1" for the maximized flag. Setting
        // the highlight writes "1".
        store.setWindowGeometry({800, 555, true});
        store.setIncomeHighlight(true);
        QCOMPARE(storedValue("Height"), QStringLiteral("555"));
        QCOMPARE(storedValue("windowState"), QStringLiteral("1"));
        QCOMPARE(storedValue("hint"), QStringLiteral("1"));
    }

    void settingsDialogWritesWhatItShouldWhenItShould()
    {
        MessageLog log;
        Program program(true); // no "inet" value written: both boxes read yes
        app::MainWindow &w = program.window();
        auto *settings = find<QDialog>(&w, "TForm7");
        auto *highlight = find<QCheckBox>(settings, "CheckBox1");
        auto *internet = find<QCheckBox>(settings, "CheckBox2");
        auto *file = find<QLineEdit>(settings, "Edit2");
        auto *ok = find<QPushButton>(settings, "Button3");
        // Both boxes start checked. OK starts enabled even though the file field is empty.
        QVERIFY(highlight->isChecked() && internet->isChecked());
        QVERIFY(ok->isEnabled());
        QVERIFY(file->text().isEmpty());
        // The text is set first and then cleared, so the clear is a real change. Clearing an
        // already empty field would change nothing, and OK then turns off.
        file->setText("x");
        file->clear();
        QVERIFY(!ok->isEnabled());
        // A typed character brings OK back.
        QTest::keyClicks(file, "a");
        QVERIFY(ok->isEnabled());

        // The highlight follows its box at once; Отмена writes nothing.
        highlight->setChecked(false);
        // The session follows the highlight box at once. Cancelling afterwards does not undo that,
        // and it writes no stored value.
        QVERIFY(!w.session().incomeHighlight());
        internet->setChecked(false);
        find<QPushButton>(settings, "Button2")->click();
        QCOMPARE(storedValue("hint"), QStringLiteral("<none>"));
        QCOMPARE(storedValue("inet"), QStringLiteral("<none>"));
        QVERIFY(!w.session().incomeHighlight());

        // OK with no ledger open writes the store and nothing else, without an error.
        file->setText("мой.tor");
        ok->click();
        QCOMPARE(log.texts(), QStringList());
        QVERIFY(!settings->isVisible());
        QCOMPARE(storedValue("db"), QStringLiteral("мой.tor"));
        QCOMPARE(storedValue("hint"), QStringLiteral("0"));
        QCOMPARE(storedValue("inet"), QStringLiteral("0"));

        // With a ledger in the application folder: its bare name, and OK writes the header.
        const QString path = appFolder() + "дом.tor";
        ledger::Connection::create(path);
        w.LoadDB(path);
        // Opening a ledger in the application folder fills the file field with its bare name. OK
        // then writes that name as "db" and the password and description into the header.
        QCOMPARE(file->text(), QStringLiteral("дом.tor"));
        find<QLineEdit>(settings, "Edit1")->setText("тайна");
        find<QLineEdit>(settings, "Edit3")->setText("Семья");
        ok->click();
        QCOMPARE(RawFile(path).rows("SELECT names, pas FROM VelTor"), QStringList({"Семья|тайна"}));
        QCOMPARE(storedValue("db"), QStringLiteral("дом.tor"));
        // The open ledger stays open; the caption changes at the next opening.
        QCOMPARE(w.session().connection().path(), path);
        // The header's new description does not reach the caption of the ledger that is already
        // open.
        QCOMPARE(w.windowTitle(), QStringLiteral("velTor"));
    }

    void settingsShowTheWholeStoredHeaderAndWriteOnlyWhatIsChanged()
    {
        MessageLog log;
        // A converted old ledger may hold more than the boxes take (15 and 25 characters).
        const QString password = "старый-пароль-22-знака";
        const QString description = "Домашняя бухгалтерия семьи Ивановых с 1998";
        // Guards the lengths that the checks below rely on.
        QVERIFY(password.size() == 22 && description.size() == 42);
        const QString path = ledgerWithPassword(appFolder() + "vel.tor", password, description);
        // The prompt takes the full 22-character password.
        whenShown("TForm9", [&](QWidget *prompt) {
            type(find<QLineEdit>(prompt, "Edit1"), password);
            QTest::mouseClick(find<QPushButton>(prompt, "Button1"), Qt::LeftButton);
        });
        Program program;
        app::MainWindow &w = program.window();
        QVERIFY(!missedDialog());
        QVERIFY(w.session().isOpen());
        QCOMPARE(w.windowTitle(), "velTor - " + description);
        auto *settings = find<QDialog>(&w, "TForm7");
        auto *passwordField = find<QLineEdit>(settings, "Edit1");
        auto *descriptionField = find<QLineEdit>(settings, "Edit3");
        auto *ok = find<QPushButton>(settings, "Button3");
        // The settings fields show the stored values whole, even though they are longer than the
        // boxes' limits.
        QCOMPARE(passwordField->text(), password);
        QCOMPARE(descriptionField->text(), description);
        // OK with nothing changed keeps the header as it is.
        ok->click();
        QCOMPARE(RawFile(path).rows("SELECT names, pas FROM VelTor"), QStringList({description + "|" + password}));

        // A ledger whose header holds NULLs: the fields keep what they held, and OK writes
        // none of it into this ledger.
        const QString other = appFolder() + "other.tor";
        ledger::Connection::create(other);
        RawFile(other).exec("UPDATE VelTor SET names = NULL, pas = NULL");
        // The fields still hold the previous ledger's values. Because nothing was edited, OK
        // leaves both NULLs in place.
        w.LoadDB(other);
        QVERIFY(w.session().isOpen());
        QCOMPARE(passwordField->text(), password);
        ok->click();
        QCOMPARE(RawFile(other).rows("SELECT names IS NULL, pas IS NULL FROM VelTor"), QStringList({"1|1"}));

        // What the user types is held to the boxes' limits: nothing more is taken at the end
        // of a long value, and a new value is cut at 15 and 25 characters.
        descriptionField->end(false);
        type(descriptionField, "!");
        QCOMPARE(descriptionField->text(), description);
        // It may be shortened, and put back as it was.
        QTest::keyClick(descriptionField, Qt::Key_Backspace);
        type(descriptionField, "9");
        QCOMPARE(descriptionField->text(), description.chopped(1));
        type(descriptionField, "8");
        QCOMPARE(descriptionField->text(), description);
        // Replacing everything with 30 copies of one character keeps only the first 25.
        descriptionField->selectAll();
        type(descriptionField, QString(30, QChar(0x0434)));
        QCOMPARE(descriptionField->text(), QString(25, QChar(0x0434)));
        ok->click();
        // Only the description was edited, so OK writes it and leaves the password NULL.
        QCOMPARE(RawFile(other).rows("SELECT names, pas IS NULL FROM VelTor"), QStringList({QString(25, QChar(0x0434)) + "|1"}));
        passwordField->selectAll();
        // Twenty characters typed into the password box keep 15.
        type(passwordField, QString(20, 'p'));
        QCOMPARE(passwordField->text(), QString(15, 'p'));
        ok->click();
        QCOMPARE(RawFile(other).rows("SELECT names, pas FROM VelTor"),
                 QStringList({QString(25, QChar(0x0434)) + "|" + QString(15, 'p')}));
        QCOMPARE(log.texts(), QStringList());

        // The prompt takes a password as long as the ledger may hold.
        const QString longest(30, QChar(0x044F));
        // A 30-character password written by SQL, longer than the settings box allows. The prompt
        // must take it whole, and the settings field then shows it whole.
        RawFile(other).exec(QStringLiteral("UPDATE VelTor SET pas = '%1'").arg(longest));
        whenShown("TForm9", [&](QWidget *prompt) {
            type(find<QLineEdit>(prompt, "Edit1"), longest);
            QTest::mouseClick(find<QPushButton>(prompt, "Button1"), Qt::LeftButton);
        });
        w.LoadDB(other);
        QVERIFY(!missedDialog());
        QVERIFY(w.session().isOpen());
        QCOMPARE(passwordField->text(), longest);
    }

    void passwordsShowStarsAndTheBrowseFilterNamesTheFilesOnly()
    {
        MessageLog log;
        Program program;
        app::MainWindow &w = program.window();
        auto *settings = find<QDialog>(&w, "TForm7");
        // The password field Edit1 of the settings, prompt and create dialogs shows one star per
        // character: five characters give "*****".
        for (const char *dialog : {"TForm7", "TForm9", "TForm10"}) {
            auto *field = find<QLineEdit>(find<QDialog>(&w, dialog), "Edit1");
            field->setText("тайна");
            QVERIFY2(field->displayText() == "*****", qPrintable(dialog + (": " + field->displayText())));
        }

        // The settings dialog names its files without their pattern; opening a ledger shows
        // the pattern.
        const auto filterShown = [](const std::function<void()> &browse) {
            QString shown = "<no dialog>";
            whenShown("OpenDialog1", [&shown](QWidget *dialog) {
                auto *filter = find<QComboBox>(dialog, "fileTypeCombo");
                shown = filter ? filter->currentText() : "<no filter box>";
                static_cast<QDialog *>(dialog)->reject();
            });
            browse();
            return shown;
        };
        QCOMPARE(filterShown([&] { find<QPushButton>(settings, "Button1")->click(); }),
                 QStringLiteral("Файлы базы данных"));
        QCOMPARE(filterShown([&] { find<QAction>(&w, "N2")->trigger(); }), QStringLiteral("Файлы базы данных (*.tor)"));
        QCOMPARE(log.texts(), QStringList());
    }

    void chartKeysWaitForALedger()
    {
        MessageLog log;
        Program program; // the creation at start-up is cancelled: no ledger
        app::MainWindow &w = program.window();
        // Activates the window and waits until the focus is inside it, then sends the key to the
        // focused control. This way the shortcut is routed as it would be for a user.
        const auto press = [&](const QKeySequence &key) {
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == &w);
            QTest::keySequence(QApplication::focusWidget(), key);
        };
        // With no ledger open, the two chart actions are disabled. Their keys then open no child
        // window.
        for (const char *name : {"N8", "N101"})
            QVERIFY2(!find<QAction>(&w, name)->isEnabled(), name);
        press(QKeySequence(Qt::CTRL | Qt::Key_G));
        press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
        QCOMPARE(w.mdiArea()->subWindowList().size(), 0);
        QCOMPARE(log.texts(), QStringList());

        const QString path = appFolder() + "vel.tor";
        ledger::Connection::create(path);
        w.LoadDB(path);
        for (const char *name : {"N8", "N101"})
            QVERIFY2(find<QAction>(&w, name)->isEnabled(), name);
        // Once a ledger is open, Ctrl+Shift+G opens the child window with the top-expenses chart.
        press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
        QStringList captions;
        for (QMdiSubWindow *child : w.mdiArea()->subWindowList())
            captions << child->windowTitle();
        QVERIFY2(captions.contains("График TOP расходов"), qPrintable(captions.join(", ")));
        QCOMPARE(log.texts(), QStringList());
    }

    void theStartUpLedgerComesFromTheSettings()
    {
        MessageLog log;
        Workspace ws;
        const QString elsewhere = ws.newLedger("elsewhere.tor");
        // A full path stored as "db" is the ledger that is opened at start, in place of the
        // application-folder default.
        setStored("db", elsewhere);
        Program program;
        QVERIFY(program.window().session().isOpen());
        QCOMPARE(program.window().session().connection().path(), elsewhere);
        QCOMPARE(log.texts(), QStringList());
    }

    void dropDownsAndMenuCommandsHaveKeys_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("menu");
        // Each row gives a drop-down toolbar button, the key that should open its menu, and the
        // menu's object name.
        QTest::newRow("database") << "ToolButton1" << QKeySequence(Qt::Key_F2) << "PopupMenu1";
        QTest::newRow("charts") << "ToolButton5" << QKeySequence(Qt::Key_F3) << "PopupMenu3";
        QTest::newRow("calculator") << "ToolButton16" << QKeySequence(Qt::Key_F4) << "PopupMenu4";
        QTest::newRow("help") << "ToolButton13" << QKeySequence(Qt::CTRL | Qt::Key_F1) << "PopupMenu2";
    }

    void dropDownsAndMenuCommandsHaveKeys()
    {
        QFETCH(QString, button);
        QFETCH(QKeySequence, key);
        QFETCH(QString, menu);
        Program program;
        QWidget *w = &program.window();
        // The hint names the key, which opens the menu as the arrow does.
        QVERIFY2(find<QToolButton>(w, button)->toolTip().endsWith("(меню: " + key.toString(QKeySequence::NativeText) + ")"),
                 qPrintable(find<QToolButton>(w, button)->toolTip()));
        // The action that opens the menu carries the key. It must also be added to the window
        // itself, because a Qt action's shortcut works only while the action belongs to a shown
        // widget.
        const auto *opening = find<QAction>(w, button + "Menu");
        QCOMPARE(opening->shortcut(), key);
        QVERIFY(w->actions().contains(opening));
        // Each item of the menu shows a key of its own, no two alike in the window.
        QSet<QKeySequence> keys;
        // Only non-empty shortcuts are checked for duplicates. Empty ones are inserted too, but
        // they are never looked up, so they cannot trigger a failure.
        for (const QAction *action : w->findChildren<QAction *>()) {
            if (!action->shortcut().isEmpty())
                QVERIFY2(!keys.contains(action->shortcut()), qPrintable(action->objectName()));
            keys.insert(action->shortcut());
        }
        // Every non-separator item of the menu must have a shortcut.
        for (const QAction *item : find<QMenu>(w, menu)->actions())
            QVERIFY2(item->isSeparator() || !item->shortcut().isEmpty(), qPrintable(item->text()));
    }

    void theCreateDialogOpensInItsFileField()
    {
        Program program;
        QWidget *w = &program.window();
        // The file chooser is replaced by one that returns an empty string, so "..." picks nothing
        // and shows no real dialog.
        ui::setFileHandler([](const ui::FileRequest &) { return QString(); });
        QStringList focused;
        // The create dialog is opened twice with Ctrl+N. Both times the focus must start in the
        // file field Edit2, even though the first time's click on Button1 moved the focus away.
        for (int time = 0; time < 2; ++time) {
            whenShown("TForm10", [&focused](QWidget *dialog) {
                focused << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
                // The first time the user clicks "..." before leaving.
                if (focused.size() == 1)
                    QTest::mouseClick(find<QPushButton>(dialog, "Button1"), Qt::LeftButton);
                static_cast<QDialog *>(dialog)->reject();
            });
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w, kEventBound));
            QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_N));
            QVERIFY(!missedDialog());
        }
        // Passes an empty handler in place of the stub.
        ui::setFileHandler({});
        QCOMPARE(focused, QStringList({"Edit2", "Edit2"})); // the file field
    }

    void aNameTypedAfterCtrlHIsTheItemShown_data()
    {
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("typed at once") << true;        // before the window has read the ledger
        QTest::newRow("typed once it shows") << false; // over the item bought last
    }

    void aNameTypedAfterCtrlHIsTheItemShown()
    {
        QFETCH(bool, atOnce);
        // Two purchases are inserted by hand: first a List row, then a Rashod row. The Rashod row
        // points at the newest List id, which is the row just inserted. "Молоко" is bought last.
        AppLedger data;
        for (const auto &[item, price] : {std::pair{"Хлеб", 500000}, std::pair{"Молоко", 900000}}) {
            data.raw.exec(QStringLiteral("INSERT INTO List (names, suma, dates, times) VALUES ('Расход', %1, '2024-05-01', '12:00:00')")
                              .arg(price));
            data.raw.exec(QStringLiteral("INSERT INTO Rashod (kod, names, price, counts, doc, dates) "
                                         "VALUES ((SELECT max(id) FROM List), '%1', %2, 10000, '', '2024-05-01')")
                              .arg(QString::fromUtf8(item))
                              .arg(price));
        }
        Program program;
        QWidget *w = &program.window();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w, kEventBound));
        // Ctrl+H opens the price-history child window.
        QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_H));
        auto *history = program.window().findChildWindow(app::ChildKind::PriceHistory);
        QVERIFY(history);
        auto *box = history->findChild<QComboBox *>("ComboBox2");
        // In the "typed at once" row, typing starts before the window has finished starting. The
        // other row waits for it first.
        if (!atOnce)
            QVERIFY(waitUntil([history] { return static_cast<ui::ChildWindow *>(history)->isStarted(); }));
        // The keys go where the focus is, as the user's would.
        QVERIFY(QApplication::focusWidget());
        type(QApplication::focusWidget(), "Хлеб");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Either way, the typed item is the one selected in the end, not the one bought last. A
        // stored price of 500000 shows as "50,00 руб.".
        QVERIFY(waitUntil([history] { return static_cast<ui::ChildWindow *>(history)->isStarted(); }));
        QCOMPARE(box->currentText(), QStringLiteral("Хлеб"));
        QCOMPARE(history->findChild<QLabel *>("FirstPrice")->text(), QStringLiteral("50,00 руб."));
    }

    void toolbarAndPanelAreComplete()
    {
        Program program;
        QWidget *w = &program.window();
        // The buttons in the order they must appear left to right, which puts ToolButton4 before
        // ToolButton3. Each x must be greater than the one before.
        const QStringList buttons = {"ToolButton1", "ToolButton2", "ToolButton4", "ToolButton3",
                                     "ToolButton18", "ToolButton5", "ToolButton9", "ToolButton10",
                                     "ToolButton16", "ToolButton15", "ToolButton12", "ToolButton13"};
        int lastX = -1;
        for (const QString &name : buttons) {
            auto *button = find<QToolButton>(w, name);
            QVERIFY2(button, qPrintable(name));
            QVERIFY2(!button->icon().isNull(), qPrintable(name));
            QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(name));
            QVERIFY2(button->x() > lastX, qPrintable(name));
            lastX = button->x();
        }
        auto *journal = find<QToolButton>(w, "ToolButton2");
        QCOMPARE(journal->toolTip(), QStringLiteral("Журнал дохода и расхода"));
        QCOMPARE(journal->defaultAction()->statusTip(), QStringLiteral("Просмотр данных о приходе и расходе денежных средств"));
        auto *panelButton = find<QToolButton>(w, "ToolButton10");
        // The panel button's tooltip and its action's status-bar text must be the same.
        QCOMPARE(panelButton->toolTip(), panelButton->defaultAction()->statusTip());
        // N2, N9 and N5 are shown bold in their menus, and N1 is not.
        for (const char *name : {"N2", "N9", "N5"})
            QVERIFY2(find<QAction>(w, name)->font().bold(), name);
        QVERIFY(!find<QAction>(w, "N1")->font().bold());
        QCOMPARE(find<QToolButton>(w, "ToolButton1")->menu()->objectName(), QStringLiteral("PopupMenu1"));
        // The two charts of the chart button, and the price history beside them.
        QStringList chartItems;
        for (const QAction *item : find<QToolButton>(w, "ToolButton5")->menu()->actions())
            chartItems << item->text();
        QCOMPARE(chartItems, QStringList({"График расходов/доходов", "График TOP расходов", "История цен"}));
        QCOMPARE(labelText(w, "Label4"), QStringLiteral("Курсы валют:"));
        QCOMPARE(labelText(w, "Label10"), QStringLiteral("(данные не получены)"));

        // Every command is reachable by its key, those of the drop-down menus too.
        QStringList opened;
        // Each key opens its dialog. The handler records the dialog's name and rejects it, and the
        // final list must show all four in key order.
        for (const auto &[key, dialog] : {std::pair{QKeySequence(Qt::SHIFT | Qt::Key_F1), "TForm8"},
                                          std::pair{QKeySequence(Qt::CTRL | Qt::Key_Comma), "TForm7"},
                                          std::pair{QKeySequence(Qt::CTRL | Qt::Key_L), "TForm13"},
                                          std::pair{QKeySequence(Qt::CTRL | Qt::Key_N), "TForm10"}}) {
            whenShown(dialog, [&opened](QWidget *shown) {
                opened << shown->objectName();
                static_cast<QDialog *>(shown)->reject();
            });
            // Keys go to the focused control, whichever it is.
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w, kEventBound));
            // Waits until a control inside the window has the focus, so the key lands where a
            // user's would.
            WAIT_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == w);
            QTest::keySequence(QApplication::focusWidget(), key);
            QVERIFY2(!missedDialog(), dialog);
        }
        QCOMPARE(opened, QStringList({"TForm8", "TForm7", "TForm13", "TForm10"}));
    }

    void aboutWindowTakesVersionFieldsAndTheFileDate()
    {
        // The expected results show the rules. The version is fields 1 and 2, and the build is
        // field 4. Empty fields between dots are skipped, so "2..5...7.9" gives 2.5 build 9. A
        // field past the end gives the last field, so "1.8" gives build 8, and takeField("a.b", 3,
        // '.') gives "b". An empty string gives zeros.
        QCOMPARE(app::versionLine("1.8.1.240"), QStringLiteral("Версия: 1.8 (build 240)"));
        QCOMPARE(app::versionLine("1.8"), QStringLiteral("Версия: 1.8 (build 8)"));
        QCOMPARE(app::versionLine(""), QStringLiteral("Версия: 0.0 (build 0)"));
        QCOMPARE(app::versionLine("2..5...7.9"), QStringLiteral("Версия: 2.5 (build 9)"));
        QCOMPARE(app::takeField("a.b", 3, '.'), QStringLiteral("b"));
        QCOMPARE(app::compiledVersion(), QStringLiteral("1.8.1.240"));

        // The release date is the executable file's own date: a copy dated otherwise shows
        // its own date.
        Workspace ws;
        // A copy of the test executable is given a fixed modification time. The About window built
        // for that copy must show that time's date. The one built for the running program must
        // match releaseDateOf, which computes the date independently.
        const QString copy = ws.path("veltor");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime(QDate(2008, 7, 21), QTime(12, 0)), QFileDevice::FileModificationTime));
        file.close();
        app::AboutWindow about(nullptr, copy);
        app::AboutWindow running;
        QCOMPARE(labelText(&running, "Label3"), releaseDateOf(QCoreApplication::applicationFilePath()));
        QCOMPARE(labelText(&about, "Label3"), QStringLiteral("Дата выпуска: 21.07.2008 г."));
        QCOMPARE(labelText(&about, "Label2"), QStringLiteral("Версия: 1.8 (build 240)"));
        QCOMPARE(about.windowTitle(), QStringLiteral("О программе \"VelTor\""));
        // Every line beside the picture but the name is in Tahoma 10.
        for (const char *name : {"Label8", "Label2", "Label3", "Label1", "link1"}) {
            const QFont font = find<QWidget>(&about, QLatin1String(name))->font();
            QVERIFY2(font.family() == "Tahoma" && font.pointSize() == 10,
                     qPrintable(QString("%1: %2 %3").arg(name, font.family()).arg(font.pointSize())));
        }
    }

    // Last: the translation stays for the rest of the run.
    void theStandardButtonsSpeakRussian()
    {
        // What the start-up does before the main window is made.
        QVERIFY(app::installQtTranslation());
        // A ledger is created first, so the start opens it with no create dialog.
        ledger::Connection::create(appFolder() + "vel.tor");
        Program program;
        QTRY_VERIFY(program.window().session().isOpen());
        // One income entry is recorded and the session is told entries changed, so the journal has
        // a row to delete.
        ledger::recordIncome(program.window().session().connection(), "Премия", ledger::Money::fromUnits(5), "", false);
        program.window().session().entriesChanged();
        QMdiSubWindow *journal = program.window().findChildWindow(app::ChildKind::Journal);
        QVERIFY(journal);
        auto *grid = journal->findChild<QWidget *>("Tov");
        QStringList buttons;
        // Collects the confirmation box's button texts with the '&' mnemonics removed, then
        // answers No. The texts are sorted afterwards because a message box's button order depends
        // on the platform style.
        whenShown("velTorMessage", [&](QWidget *box) {
            for (QAbstractButton *button : static_cast<QMessageBox *>(box)->buttons())
                buttons << button->text().remove('&');
            static_cast<QMessageBox *>(box)->button(QMessageBox::No)->click();
        });
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Delete);
        QTRY_VERIFY(!buttons.isEmpty());
        buttons.sort();
        QCOMPARE(buttons, QStringList({"Да", "Нет"}));
        // A plain QMessageBox must also get the translated standard buttons.
        QMessageBox box(QMessageBox::Information, "velTor", "?", QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Ok)->text().remove('&'), QStringLiteral("ОК"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove('&'), QStringLiteral("Отмена"));
        // Answering No kept the row.
        QCOMPARE(program.window().session().journal().rowCount(), 1);
    }
};

// QTEST_MAIN creates the QApplication and runs every slot. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(ShellTest)
#include "test_shell.moc"
