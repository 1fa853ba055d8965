// Texts a spreadsheet would run as formulas, typed through the dialogs and exported by the
// keys; and a day of work without the mouse: every drop-down, the exports, the restore, the
// price history and the create dialog reached from the keyboard alone.

#include "e2e/steps.h"
#include "support/testsupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace e2e;

namespace {

const QString kSave = QStringLiteral("Сохранить как");
const QString kRestore = QStringLiteral("Восстановление из копии");
const QString kAbout = QStringLiteral("О программе \"VelTor\"");

// The export key, the file's path typed into the save dialog, and the wait for the file.
bool exportTo(Journey &j, const QString &keys, const QString &path)
{
    return j.key(keys) && j.waitWindow(kSave) && j.key(QStringLiteral("ctrl+a")) && j.type(path)
           && j.key(QStringLiteral("Return")) && j.waitGone(kSave)
           && j.waitFor([&path] { return QFile::exists(path); }, QStringLiteral("the file ") + path);
}

// The file's records after the byte-order mark, CR LF between them.
QStringList csvLines(const QString &path)
{
    QByteArray bytes = testing::fileBytes(path);
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return {QStringLiteral("no byte-order mark")};
    QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString shortToday()
{
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

class KeyboardJourneys : public JourneyTest
{
    Q_OBJECT

private slots:
    // Names that begin like a formula or read like numbers arrive in the spreadsheet as the
    // texts typed: each is written as the formula of its text, ="…".
    void formulaTextsExportAsTexts()
    {
        Journey &j = *m_j;
        STEP(j, startWithLedger(j, QStringLiteral("Таблица"), QString()));
        STEP(j, openWindow(j, QStringLiteral("ctrl+r"), kExpense));
        STEP(j, fillFields(j, {QStringLiteral("=1+2"), QStringLiteral("10"), QStringLiteral("1"), QStringLiteral("00123")}));
        STEP(j, j.key(QStringLiteral("Tab Return")));
        STEP(j, fillFields(j, {QStringLiteral("+7 999 123"), QStringLiteral("20")}));
        STEP(j, j.key(QStringLiteral("Return")));
        STEP(j, fillFields(j, {QStringLiteral("00123"), QStringLiteral("30")}));
        STEP(j, j.key(QStringLiteral("Return")));
        STEP(j, pressOk(j));
        STEP(j, j.waitGone(kExpense));
        STEP(j, openWindow(j, QStringLiteral("ctrl+d"), kIncome));
        STEP(j, fillFields(j, {QStringLiteral("=2*3"), QStringLiteral("500"), QStringLiteral("+7 999 123")}));
        STEP(j, j.key(QStringLiteral("Return")));
        STEP(j, j.waitGone(kIncome));
        STEP(j, j.waitLedger(QStringLiteral("SELECT names, doc FROM Rashod ORDER BY id"),
                             QStringLiteral("=1+2|00123\n+7 999 123|00123\n00123|00123")));
        STEP(j, j.waitLedger(QStringLiteral("SELECT names, comments FROM List WHERE names LIKE 'Доход%'"),
                             QStringLiteral("Доход - =2*3|+7 999 123")));

        // The report (Ctrl+T) of this month's expense lines, then of its incomes; Ctrl+E.
        const QString lines = QDir(j.appFolder()).filePath(QStringLiteral("строки.csv"));
        STEP(j, j.key(QStringLiteral("ctrl+t")) && j.settled());
        STEP(j, exportTo(j, QStringLiteral("ctrl+e"), lines));
        const QString day = shortToday();
        QCOMPARE(csvLines(lines), QStringList({QStringLiteral("Наименование;Цена;Кол-во;Сумма;Дата"),
                                               QStringLiteral("\"=\"\"=1+2\"\"\";10;1;10;") + day,
                                               QStringLiteral("\"=\"\"+7 999 123\"\"\";20;1;20;") + day,
                                               QStringLiteral("\"=\"\"00123\"\"\";30;1;30;") + day}));
        j.shot(QStringLiteral("1-report"));

        // The report's incomes: "Отчёт по" is the report's first box, where its focus is.
        const QString incomes = QDir(j.appFolder()).filePath(QStringLiteral("доходы.csv"));
        STEP(j, j.key(QStringLiteral("Down")) && j.settled());
        STEP(j, exportTo(j, QStringLiteral("ctrl+e"), incomes));
        QCOMPARE(csvLines(incomes), QStringList({QStringLiteral("Наименование;Сумма;Дата"),
                                                 QStringLiteral("\"=\"\"=2*3\"\"\";500;") + day}));
        j.shot(QStringLiteral("2-incomes"));
        STEP(j, j.quit());
    }

    // Every command from the keyboard alone, each checked where it leaves its mark: the
    // ledger, a file, or the window it opens.
    void keyboardOnly()
    {
        Journey &j = *m_j;
        STEP(j, startWithLedger(j, QStringLiteral("Клавиши"), journalRows(8)));
        const QDir backups(j.appFolder() + QStringLiteral("/backups"));
        STEP(j, j.waitFor([&] { return backups.entryList({QStringLiteral("vel-*.tor.zst")}, QDir::Files).size() == 1; },
                          QStringLiteral("the day's copy")));

        // The drop-downs by their keys: the database menu's first item, the calculator
        // menu's second, the help menu's last.
        STEP(j, j.key(QStringLiteral("F2")) && j.settled() && j.key(QStringLiteral("Down Return")) && j.waitWindow(kCreate));
        STEP(j, j.key(QStringLiteral("Escape")) && j.waitGone(kCreate));
        STEP(j, j.key(QStringLiteral("F4")) && j.settled() && j.key(QStringLiteral("Down Down Return")) && j.waitWindow(kCredit));
        STEP(j, j.key(QStringLiteral("Escape")) && j.waitGone(kCredit));
        STEP(j, j.key(QStringLiteral("ctrl+F1")) && j.settled() && j.key(QStringLiteral("Up Return")) && j.waitWindow(kAbout));
        STEP(j, j.key(QStringLiteral("Escape")) && j.waitGone(kAbout));

        // Ctrl+H, and the name typed at once goes into "Товар/услуга": copied from there into
        // a new expense line, it reaches the ledger. Then the chart menu's third item (F3)
        // brings the same window back with its item box.
        const QString newestLine = QStringLiteral("SELECT names FROM Rashod ORDER BY id DESC LIMIT 1");
        const auto itemBoxIntoLedger = [&j](const QString &keys, const QString &name) {
            return j.key(keys) && j.type(name) && j.key(QStringLiteral("Return")) && j.settled()
                   && j.key(QStringLiteral("ctrl+a ctrl+c")) && openWindow(j, QStringLiteral("ctrl+r"), kExpense)
                   && j.key(QStringLiteral("ctrl+v Tab")) && fillFields(j, {QStringLiteral("5"), QStringLiteral("1")})
                   && j.key(QStringLiteral("Return"))
                   && pressOk(j) && j.waitGone(kExpense);
        };
        STEP(j, itemBoxIntoLedger(QStringLiteral("ctrl+h"), QStringLiteral("товар 4")));
        j.shot(QStringLiteral("1-price-history"));
        STEP(j, j.waitLedger(newestLine, QStringLiteral("товар 4")));
        STEP(j, itemBoxIntoLedger(QStringLiteral("F3 Down Down Down Return ctrl+a"), QStringLiteral("товар 8")));
        STEP(j, j.waitLedger(newestLine, QStringLiteral("товар 8")));
        j.shot(QStringLiteral("2-chart-menu"));

        // Ctrl+J brings the journal back (a line edit keeps Ctrl+E for itself: the end of its
        // line), and Ctrl+E writes it with the two new batches.
        const QString journal = QDir(j.appFolder()).filePath(QStringLiteral("журнал.csv"));
        STEP(j, j.key(QStringLiteral("ctrl+j")) && j.settled());
        STEP(j, exportTo(j, QStringLiteral("ctrl+e"), journal));
        const QStringList exported = csvLines(journal);
        QCOMPARE(exported.value(0), QStringLiteral("Тип записи;Сумма;Дата;Время"));
        QCOMPARE(exported.size(), 1 + 10);

        // Ctrl+Shift+B: the day's copy, taken before the two batches, brings the ledger back.
        STEP(j, j.key(QStringLiteral("ctrl+shift+b")) && j.waitWindow(kRestore));
        STEP(j, j.key(QStringLiteral("space Return")) && j.waitMessageBox());
        STEP(j, j.key(QStringLiteral("Return")) && j.waitMessageBoxGone());
        STEP(j, j.waitLedger(QStringLiteral("SELECT count(*) FROM List"), QStringLiteral("8")));
        STEP(j, j.waitMainTitle(QStringLiteral("velTor - Клавиши")));

        // Ctrl+N twice: the first time "..." is pressed and its dialog left; the second time
        // the typed path goes into the file field all the same, and Enter creates the ledger.
        STEP(j, j.key(QStringLiteral("ctrl+n")) && j.waitWindow(kCreate));
        STEP(j, j.key(QStringLiteral("Tab space")) && j.waitWindow(kSave));
        STEP(j, j.key(QStringLiteral("Escape")) && j.waitGone(kSave) && j.waitWindow(kCreate));
        STEP(j, j.key(QStringLiteral("Escape")) && j.waitGone(kCreate));
        const QString created = QDir(j.appFolder()).filePath(QStringLiteral("второй.tor"));
        STEP(j, j.key(QStringLiteral("ctrl+n")) && j.waitWindow(kCreate));
        STEP(j, j.key(QStringLiteral("ctrl+a")) && j.type(created) && j.key(QStringLiteral("Return")));
        STEP(j, j.waitGone(kCreate));
        STEP(j, j.waitLedger(QStringLiteral("SELECT count(*) FROM List"), QStringLiteral("0"), created));
        j.shot(QStringLiteral("3-created"));
        STEP(j, j.quit());
    }
};

QTEST_GUILESS_MAIN(KeyboardJourneys)
#include "keyboard.moc"
