// "Экспорт в CSV…": the file a spreadsheet reads, read back here by a reader of the test's own,
// gives the ledger's values exactly, hostile texts included; the journal's, the report's and the
// database menu's commands write what their window shows; a cancelled export leaves no file.
#include "entrytesting.h"

#include "widgets/dialogs.h"
#include "ledger/bookkeeping.h"
#include "ledger/csvexport.h"
#include "ledger/xlsxexport.h"
#include "ledger/money.h"
#include "ledger/regional.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QProgressDialog>

using namespace testing;
using ledger::Money;

namespace {

// RFC 4180 with ";" between fields, read byte by byte: a quoted field runs to the quote that
// is not doubled; an unquoted field may hold no quote, ";", CR or LF. Fails the test (and
// returns what it has) on anything else.
struct CsvFile
{
    // Set when the bytes open with the UTF-8 byte order mark. Those three bytes are skipped before
    // parsing, so the first header field never carries them.
    bool bom = false;
    // One list per record ended by CR LF, header included. Tests therefore take the header at
    // index 0 and data rows from index 1.
    QList<QStringList> records;
    // Empty on success. Otherwise it names the first fault met, and records holds only the records
    // completed before it; the record being built is dropped.
    QString error;
};

// Walks the bytes once with a single index, collecting each field as raw bytes and decoding it as
// UTF-8 only when it ends. A field ends at ";", which starts the next field, or at CR LF, which
// closes the record. For example, the bytes a;"b""c" followed by CR LF give one record {a, b"c}.
// Empty input gives no records and no error.
CsvFile readCsv(const QByteArray &bytes)
{
    CsvFile file;
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        file.bom = true;
        i = 3;
    }
    QStringList record;
    QByteArray field;
    while (i < bytes.size()) {
        // A field whose first byte is a quote is read as a quoted field. Any other first byte,
        // including a space, starts an unquoted field.
        if (bytes[i] == '"') {
            ++i;
            for (;;) {
                // Reaching the end while still inside quotes means the closing quote never came.
                if (i >= bytes.size()) {
                    file.error = "unterminated quote";
                    return file;
                }
                if (bytes[i] == '"') {
                    // A doubled quote adds one quote and keeps the field open, so "a""b" yields
                    // a"b. A single quote closes the field.
                    if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Inside quotes every other byte is text, including ";", CR and LF.
                field += bytes[i++];
            }
        } else {
            // Stops at the separator or line break without consuming it, so the checks below see
            // which one ended the field.
            while (i < bytes.size() && bytes[i] != ';' && bytes[i] != '\r' && bytes[i] != '\n') {
                // The export must quote any field that holds a quote; a bare quote here is
                // rejected.
                if (bytes[i] == '"') {
                    file.error = "quote inside an unquoted field";
                    return file;
                }
                field += bytes[i++];
            }
        }
        // After a closing quote, any byte other than ";" or CR LF falls through to the line-break
        // check below and is reported there.
        record << QString::fromUtf8(field);
        field.clear();
        // Every record must end in CR LF, the last one included. Text that ends straight after a
        // field is reported.
        if (i >= bytes.size()) {
            file.error = "last record without CR LF";
            return file;
        }
        if (bytes[i] == ';') {
            ++i;
            continue;
        }
        // Only CR followed by LF ends a record. A lone CR or LF outside quotes is an error, and
        // the message gives its byte offset.
        if (bytes[i] != '\r' || i + 1 >= bytes.size() || bytes[i + 1] != '\n') {
            file.error = QStringLiteral("bare line break at %1").arg(i);
            return file;
        }
        // The record is stored only once its CR LF is consumed; fields split by ";" accumulate in
        // record until then.
        i += 2;
        file.records << record;
        record.clear();
    }
    return file;
}

// Reads the file through fileBytes and warns with the path on a parse fault. The caller still
// asserts on error itself, so this only adds context to the log.
CsvFile readCsvFile(const QString &path)
{
    const CsvFile file = readCsv(fileBytes(path));
    if (!file.error.isEmpty())
        qWarning("%s: %s", qPrintable(path), qPrintable(file.error));
    return file;
}

// "12,5" and "-0,3333" as ten-thousandths, read independently of the program's own reader.
qint64 ticksOf(const QString &text)
{
    // Splits at the decimal comma and pads the fraction with zeros to four digits. "12,5" gives
    // 12*10000+5000 = 125000. "-0,3333" gives -3333. "5" gives 50000. The sign is taken off first
    // and applied to the whole value.
    const bool negative = text.startsWith('-');
    const QString digits = negative ? text.mid(1) : text;
    const QString whole = digits.section(',', 0, 0);
    // Digits past the fourth are cut off, and an absent fraction becomes "0000".
    const QString fraction = (digits.section(',', 1, 1) + "0000").left(4);
    // An empty whole part, as in ",5", or a second comma yields the qint64 minimum. No stored
    // amount equals that, so the row comparison fails and shows the field.
    if (whole.isEmpty() || digits.count(',') > 1)
        return std::numeric_limits<qint64>::min();
    const qint64 value = whole.toLongLong() * 10000 + fraction.toLongLong();
    return negative ? -value : value;
}

// "09.12.2026" as "2026-12-09".
QString isoOf(const QString &shortDate)
{
    // Accepts only two-digit day, two-digit month and four-digit year, separated by dots.
    const QStringList parts = shortDate.split('.');
    if (parts.size() != 3 || parts[0].size() != 2 || parts[1].size() != 2 || parts[2].size() != 4)
        return "bad date " + shortDate;
    // Reverses the parts: "15.03.2009" becomes "2009-03-15".
    return parts[2] + '-' + parts[1] + '-' + parts[0];
}

// What a spreadsheet shows for a field: a formula ="…"&CHAR(10)&"…" gives its text (a
// formula of any other form is a fault here), any other field is the field.
QString shownText(const QString &field)
{
    // Unwraps formulas of the form ="a"&CHAR(10)&"b", which gives a, LF, b. Each part between "&"
    // is either CHAR(n), which adds the character with code n, or a quoted constant, which adds
    // its text with doubled quotes undone. Any other form returns a text starting "formula", and
    // that text matches no stored value.
    if (!field.startsWith('='))
        return field;
    QString text;
    int i = 1;
    while (i < field.size()) {
        // Takes the number between "CHAR(" and the next ")" as the character code and moves past
        // the ")".
        if (field.mid(i, 5) == "CHAR(") {
            const int close = field.indexOf(')', i);
            text += QChar(field.mid(i + 5, close - i - 5).toInt());
            i = close + 1;
        } else if (field[i] == '"') {
            // Scans to the closing quote. A doubled quote is stepped over once so that only one
            // quote is added.
            for (++i; i < field.size(); ++i) {
                if (field[i] == '"' && field.mid(i, 2) != "\"\"")
                    break;
                if (field[i] == '"')
                    ++i;
                text += field[i];
            }
            // Steps past the closing quote of the constant.
            ++i;
        } else {
            return "formula " + field;
        }
        // Only "&" may stand between parts. The test also consumes it so the loop starts on the
        // next part.
        if (i < field.size() && field[i++] != '&')
            return "formula " + field;
    }
    return text;
}

// Texts that a CSV writer or a spreadsheet can mangle: the separator, quotes in every arrangement,
// CR and LF alone and together, edge spaces, a leading "=", a tab, and directional marks beside an
// emoji. Each must come back exactly as stored.
const QStringList kHostile = {
    "хлеб; молоко",
    "\"Ёлка\" в кавычках",
    "две\nстроки",
    "с возвратом\r\nкаретки",
    "\"",
    ";",
    "\"\";\"\"",
    "  пробелы по краям  ",
    "=СУММ(A1:A9)",
    "'); DROP TABLE List; --",
    QString::fromUtf8("\u200Fשלום\u200E \U0001F600 деньги"),
    "табуляция\tвнутри",
    "\r",
    "конец\n",
};

// For each hostile text, numbered n from 1, records a two-line expense batch (the hostile line and
// an ordinary one) and an income whose comment is the full text. It then adds rows with odd dates
// and extreme sums through raw SQL.
void fillHostileLedger(const ledger::Connection &c)
{
    int n = 0;
    for (const QString &text : kHostile) {
        ++n;
        // The hostile line's price is n*3333 ticks and its count 25000 ticks. For n = 1 that is
        // 0,3333 at 2,5. Its document number is the text cut to 50 characters.
        ledger::recordExpenseBatch(c, {{text, Money::fromTicks(n * 3333), Money::fromTicks(25000), text.left(50),
                                        QDate::currentDate()},
                                       {"обычный", Money::fromUnits(n), Money::fromUnits(1), "чек", QDate::currentDate()}});
        // The income's sum is 123456789 - n*10001 ticks, so each sum differs and uses all four
        // decimal places. For n = 1 this is 123446788 ticks, or 12344,6788. Its name is the text
        // cut to 92 characters.
        ledger::recordIncome(c, text.left(92), Money::fromTicks(-n * 10001 + 123456789), text, true);
    }
    // Some on other days, one with a time of day in its date.
    const qint64 old = ledger::recordIncome(c, "Премия", Money::fromUnits(5), QString(), false);
    // Raw SQL writes a date that carries a time of day. The journal check expects only the day
    // "15.03.2009" and the time "9:05:03" from it.
    c.run("UPDATE List SET dates = '2009-03-15 09:05:03', times = '09:05:03' WHERE id = ?", {old});
    // Negative sums, the smallest and a very large one.
    const qint64 tiny = ledger::recordIncome(c, "Вернули долг", Money::fromUnits(1), QString(), false);
    // A sum of -1 tick, which the journal check expects as "-0,0001".
    c.run("UPDATE List SET suma = -1 WHERE id = ?", {tiny});
    const qint64 huge = ledger::recordIncome(c, "Выигрыш", Money::fromUnits(1), QString(), false);
    // A sum near the range's edge, which the journal check expects as "-9223372036854,7758".
    c.run("UPDATE List SET suma = -92233720368547758 WHERE id = ?", {huge});
}

// Returns the path when the export reports success and the text "cancelled" otherwise. A caller
// that reads the result is therefore never handed the path of a file this export did not write.
QString exportTo(const ledger::Connection &c, const QString &view, const QList<ledger::csv::Column> &columns,
                 const QString &path)
{
    if (!ledger::csv::exportView(c, view, columns, path))
        return "cancelled";
    return path;
}

// The sheets of a workbook as openpyxl (a reader apart from the writing library) reads them:
// each cell as "n:<number>|<format>", "s:<text>", "d:<ISO date or time>|<format>" or "-".
QList<QList<QStringList>> readXlsx(const QString &path)
{
    // The script loads the workbook read-only and prints one JSON array of {name, rows}. Each cell
    // is classified by its Python value: None, text, date or time, and anything else as a float
    // with its number format.
    static const char *script = R"(
import json, sys, datetime, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
out = []
for sheet in book.worksheets:
    rows = []
    for row in sheet.iter_rows():
        cells = []
        for c in row:
            v = c.value
            if v is None: cells.append('-')
            elif isinstance(v, str): cells.append('s:' + v)
            elif isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
                cells.append('d:' + v.isoformat() + '|' + c.number_format)
            else: cells.append('n:' + repr(float(v)) + '|' + c.number_format)
        rows.append(cells)
    out.append({'name': sheet.title, 'rows': rows})
print(json.dumps(out))
)";
    QProcess python;
    // Debian's interpreter, which has the package's openpyxl, before any other on the path.
    QString interpreter = QStandardPaths::findExecutable("python3", {"/usr/bin"});
    if (interpreter.isEmpty())
        interpreter = "python3";
    python.start(interpreter, {"-c", script, path});
    // A run longer than two minutes, a crash or a nonzero exit logs the interpreter's stderr and
    // yields no sheets. Every later sheet check then fails.
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning("openpyxl: %s", python.readAllStandardError().constData());
        return {};
    }
    QList<QList<QStringList>> sheets;
    for (const QJsonValue &sheet : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QList<QStringList> rows;
        for (const QJsonValue &row : sheet["rows"].toArray()) {
            QStringList cells;
            for (const QJsonValue &cell : row.toArray())
                cells << cell.toString();
            // Empty trailing cells are dropped, so a row compares equal to a list of just the
            // cells written.
            while (!cells.isEmpty() && cells.last() == "-")
                cells.removeLast();
            rows << cells;
        }
        // Row 0 of each sheet becomes "sheet <title>", which puts the header at row 1 and data
        // from row 2. Row counts in the tests subtract these two.
        rows.prepend({"sheet " + sheet["name"].toString()});
        sheets << rows;
    }
    return sheets;
}

// The file the file dialog would give, answered through the program's seam.
struct ChosenFile
{
    // Installs a file handler that records each request and answers with path. The lambda holds
    // this, so the object must outlive every export it answers. A later ChosenFile replaces the
    // handler of an earlier one still alive, as the report test does with workbook.
    explicit ChosenFile(QString path)
        : path(std::move(path))
    {
        // The handler reads the member at each call, not the constructor argument, which has been
        // moved from by then.
        ui::setFileHandler([this](const ui::FileRequest &request) {
            requests << request;
            return this->path;
        });
    }
    // Clears the handler on destruction, so later dialogs no longer reach a destroyed object.
    ~ChosenFile() { ui::setFileHandler({}); }
    QString path;
    QList<ui::FileRequest> requests;
};

// Finds the CSV export action among all of the window's descendants by object name, or returns
// null.
QAction *exportAction(QWidget *window)
{
    return window->findChild<QAction *>("ExportCsv");
}

} // namespace

// Cancels the export's progress dialog as soon as it shows.
class CancelOnShow : public QObject
{
public:
    // Set once the dialog was seen and cancelled. It proves the cancel path ran, and not an export
    // that finished before any dialog appeared.
    bool shown = false;

protected:
    // Installed on the application, it sees every object's events but acts only on the Show of a
    // QProgressDialog named "ExportProgress". It returns false so that the show still proceeds.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && object->objectName() == QLatin1String("ExportProgress")) {
            if (auto *progress = qobject_cast<QProgressDialog *>(object)) {
                shown = true;
                progress->cancel();
            }
        }
        return false;
    }
};

class ExportTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and before each data row, so no settings carry over between
    // cases.
    void init()
    {
        resetUserState();
    }

    void theFileGivesBackTheLedgersValuesExactly()
    {
        Workspace ws;
        const QString path = ws.newLedger();
        auto connection = ledger::Connection::open(path);
        fillHostileLedger(*connection);
        // A second, direct view of the ledger file, used to read the stored values independently
        // of the program's connection.
        RawFile raw(path);

        // The report's expense lines.
        const QString lines = exportTo(*connection, "ListRashodAll",
                                       {{"names", " Наименование"}, {"price", "Цена"}, {"counts", "Кол-во"},
                                        {"suma", "Сумма"}, {"dates", "Дата"}},
                                       ws.path("lines.csv"));
        // The report's expense lines, exported with their header titles and read back by the
        // test's own reader.
        CsvFile file = readCsvFile(lines);
        QVERIFY(file.error.isEmpty());
        QVERIFY(file.bom);
        // The leading space given in the first title is absent from the header.
        QCOMPARE(file.records.value(0), QStringList({"Наименование", "Цена", "Кол-во", "Сумма", "Дата"}));
        // Stored rows come back as "|"-joined texts. Each file row is therefore rebuilt in stored
        // form: names unwrapped, amounts as ticks and dates as ISO.
        QStringList stored = raw.rows("SELECT names, price, counts, suma, dates FROM ListRashodAll");
        QCOMPARE(file.records.size() - 1, stored.size());
        for (int r = 0; r < stored.size(); ++r) {
            const QStringList f = file.records[r + 1];
            QCOMPARE(f.size(), 5);
            // The rebuilt line equals the stored row only if the file kept every value exactly,
            // with formulas unwrapped and decimal commas read back to whole ticks.
            const QString back = QStringList({shownText(f[0]), QString::number(ticksOf(f[1])), QString::number(ticksOf(f[2])),
                                              QString::number(ticksOf(f[3])), isoOf(f[4])})
                                     .join('|');
            QCOMPARE(back, stored[r]);
        }
        // Each hostile text is an expense name once. The count reaches the list's size only if
        // every one shows unaltered.
        int hostileSeen = 0;
        for (const QStringList &f : file.records)
            hostileSeen += kHostile.contains(shownText(f[0]));
        QCOMPARE(hostileSeen, kHostile.size());

        // The journal: names, sums, dates (the day only) and the time text of the view.
        file = readCsvFile(exportTo(*connection, "ListZ",
                                    {{"names", " Тип записи"}, {"suma", "Сумма"}, {"dates", "Дата"}, {"ti", "Время"}},
                                    ws.path("journal.csv")));
        // The journal exports its four columns, time text included.
        QVERIFY(file.error.isEmpty());
        QCOMPARE(file.records.value(0), QStringList({"Тип записи", "Сумма", "Дата", "Время"}));
        // substr takes the first ten characters, the day, because the journal's date field shows
        // no time. This matters for the row given a time in its date.
        stored = raw.rows("SELECT names, suma, substr(dates, 1, 10), ti FROM ListZ");
        QCOMPARE(file.records.size() - 1, stored.size());
        for (int r = 0; r < stored.size(); ++r) {
            const QStringList f = file.records[r + 1];
            QCOMPARE(QStringList({shownText(f[0]), QString::number(ticksOf(f[1])), isoOf(f[2]), f[3]}).join('|'), stored[r]);
        }
        // The old income appears as "Доход - Премия", its 5 units as "5" with no decimal part, and
        // its time without a leading zero.
        QVERIFY(file.records.contains(QStringList({"Доход - Премия", "5", "15.03.2009", "9:05:03"})));
        QVERIFY(std::any_of(file.records.cbegin(), file.records.cend(),
                            [](const QStringList &f) { return f.value(1) == "-0,0001"; }));
        QVERIFY(std::any_of(file.records.cbegin(), file.records.cend(),
                            [](const QStringList &f) { return f.value(1) == "-9223372036854,7758"; }));

        // The incomes with their comments, empty ones included.
        file = readCsvFile(exportTo(*connection, "ListDohodAll",
                                    {{"nam", "Наименование"}, {"suma", "Сумма"}, {"comments", "Примечание"}},
                                    ws.path("incomes.csv")));
        QVERIFY(file.error.isEmpty());
        // coalesce turns NULL comments into empty text, which is what an empty field reads back
        // as.
        stored = raw.rows("SELECT nam, suma, coalesce(comments, '') FROM ListDohodAll");
        QCOMPARE(file.records.size() - 1, stored.size());
        for (int r = 0; r < stored.size(); ++r) {
            const QStringList f = file.records[r + 1];
            QCOMPARE(QStringList({shownText(f[0]), QString::number(ticksOf(f[1])), shownText(f[2])}).join('|'), stored[r]);
        }
    }

    // Rows marked true are texts a spreadsheet would run or turn into a value, so the export must
    // change them. Rows marked false must arrive byte for byte.
    void textsArriveAsTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("asFormula");
        // What a spreadsheet would run or read as a value.
        QTest::newRow("sum") << "=1+2" << true;
        QTest::newRow("link") << "=HYPERLINK(\"http://x\";\"y\")" << true;
        QTest::newRow("plus") << "+7 999 123" << true;
        QTest::newRow("minus") << "-2+3" << true;
        QTest::newRow("at") << "@SUM(A1)" << true;
        QTest::newRow("tab") << "\t=1+2" << true;
        QTest::newRow("cr") << "\r=1+2" << true;
        QTest::newRow("lf inside") << "=a\nb\r\nc" << true;
        QTest::newRow("leading zeros") << "00123" << true;
        QTest::newRow("spaced number") << "  12,5" << true;
        QTest::newRow("date") << "12.05.2026" << true;
        QTest::newRow("percent") << "15%" << true;
        QTest::newRow("fraction") << ",5" << true;
        QTest::newRow("bracketed") << "(123)" << true;
        QTest::newRow("rouble") << "₽ 100" << true;
        QTest::newRow("truth") << "ИСТИНА" << true;
        QTest::newRow("error value") << "#N/A" << true;
        QTest::newRow("apostrophe") << "'); DROP TABLE List; --" << true;
        QTest::newRow("quotes") << "=\"a\";\"\"" << true;
        // One leading "=" plus 150 copies of one character and 60 emoji, each emoji two UTF-16
        // units: 271 units in all. It is longer than one formula constant may be.
        QTest::newRow("long") << "=" + QString(150, QChar(0x0416)) + QString::fromUtf8("\U0001F600").repeated(60) << true;
        // Texts a spreadsheet keeps as they are stay untouched.
        QTest::newRow("word") << "Молоко" << false;
        QTest::newRow("inner sign") << "чай = 2 пачки" << false;
        QTest::newRow("quoted") << "\"Ёлка\"" << false;
        QTest::newRow("trailing space") << "Молоко " << false;
    }

    // Stores one text in all four exported text columns and checks each field both in raw form and
    // as a spreadsheet would show it.
    void textsArriveAsTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, asFormula);
        Workspace ws;
        const QString path = ws.newLedger();
        auto connection = ledger::Connection::open(path);
        // The cuts match those in stored below: 255 for the expense name, 50 for the document, 92
        // for the income name, and the full text for the comment.
        ledger::recordExpenseBatch(*connection, {{text.left(255), Money::fromUnits(1), Money::fromUnits(1), text.left(50),
                                                  QDate::currentDate()}});
        ledger::recordIncome(*connection, text.left(92), Money::fromUnits(1), text, true);
        // Every kind of text column: item names, document numbers, income types, comments.
        const QStringList fields = {readCsvFile(exportTo(*connection, "Rashod", {{"names", "Н"}, {"doc", "Д"}},
                                                         ws.path("lines.csv"))).records.value(1)
                                    + readCsvFile(exportTo(*connection, "ListDohodAll", {{"nam", "Н"}, {"comments", "П"}},
                                                           ws.path("incomes.csv"))).records.value(1)};
        // Record 1 of each file is its only data row: two fields from the expense lines, then two
        // from the incomes, in the order of stored.
        QCOMPARE(fields.size(), 4);
        const QStringList stored = {text.left(255), text.left(50), text.left(92), text};
        for (int f = 0; f < 4; ++f) {
            // The field differs from the stored text exactly when the text is formula-like.
            QCOMPARE(fields[f] != stored[f], asFormula);
            // Either way, what the spreadsheet shows is the stored text.
            QCOMPARE(shownText(fields[f]), stored[f]);
        }
        // scripts/check-export-in-calc.sh opens these files in LibreOffice Calc.
        const QString calcFolder = qEnvironmentVariable("VELTOR_CALC_DIR");
        // Only when the variable is set are the two files and the expected texts, as JSON, copied
        // out under the data tag, with spaces made hyphens.
        if (!calcFolder.isEmpty()) {
            const QString name = calcFolder + '/' + QString(QTest::currentDataTag()).replace(' ', '-');
            QFile::copy(ws.path("lines.csv"), name + "-lines.csv");
            QFile::copy(ws.path("incomes.csv"), name + "-incomes.csv");
            QFile expected(name + ".json");
            QVERIFY(expected.open(QIODevice::WriteOnly));
            expected.write(QJsonDocument(QJsonArray::fromStringList(stored)).toJson());
        }
        // Excel takes at most 255 characters in a formula's text constant.
        for (const QString &piece : fields[3].split('"'))
            QVERIFY(piece.size() <= 255);
    }

    // Each row names a view, the columns to export and one expected row as readXlsx encodes it.
    // today is a date cell: midnight with the dd.mm.yyyy format.
    void theWorkbookHoldsTypedCells_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("row");
        const QString today = "d:" + QDate::currentDate().toString(Qt::ISODate) + "T00:00:00|dd.mm.yyyy";
        // Amounts as numbers, dates as dates, the time of day as a time, texts as strings,
        // even those a spreadsheet would run: a workbook holds no formulas.
        QTest::newRow("expense line") << "ListRashodAll" << QStringList{"names", "price", "counts", "suma", "dates"}
                                      << QStringList{"s:=1+2", "n:0.3333|#,##0.00", "n:3.0|#,##0.00",
                                                     "n:0.9999|#,##0.00", today};
        // The document number keeps its leading zeros as text, and "=1+2" stays a string.
        QTest::newRow("document number") << "Rashod" << QStringList{"doc", "names"} << QStringList{"s:00123", "s:=1+2"};
        // The journal shows the income with the "Доход - " prefix. Its -12345678901 ticks become
        // -1234567.8901, its date loses the time, and the time is a time cell.
        QTest::newRow("journal") << "ListZ" << QStringList{"names", "suma", "dates", "ti"}
                                 << QStringList{"s:Доход - +7 999 123", "n:-1234567.8901|#,##0.00", "d:2009-03-15T00:00:00|dd.mm.yyyy",
                                                "d:09:05:03|h:mm:ss"};
        QTest::newRow("income") << "ListDohodAll" << QStringList{"nam", "comments"} << QStringList{"s:+7 999 123", "s:@SUM(A1)"};
    }

    void theWorkbookHoldsTypedCells()
    {
        QFETCH(QString, view);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, row);
        Workspace ws;
        auto connection = ledger::Connection::open(ws.newLedger());
        // A price of 3333 ticks at a count of 3 gives a sum of 9999 ticks, the "n:0.9999"
        // expected.
        ledger::recordExpenseBatch(*connection, {{"=1+2", Money::fromTicks(3333), Money::fromUnits(3), "00123",
                                                  QDate::currentDate()}});
        const qint64 income = ledger::recordIncome(*connection, "+7 999 123", Money::fromUnits(1), "@SUM(A1)", true);
        // Moves the income to 2009 with a time and a large negative sum, as the journal row
        // expects.
        connection->run("UPDATE List SET dates = '2009-03-15 09:05:03', times = '09:05:03', suma = -12345678901 WHERE id = ?",
                        {income});
        QList<ledger::exporting::Column> columns;
        // Titles are given with a leading space. The expected header is the plain field names, so
        // the writer drops that space.
        for (const QString &field : fields)
            columns.append({field, " " + field});
        const QString path = ws.path("книга.xlsx");
        // The returned count must equal the view's row count.
        QCOMPARE(ledger::xlsx::exportView(*connection, view, columns, path), qint64(connection->scalar("SELECT count(*) FROM " + view).toLongLong()));
        const auto sheets = readXlsx(path);
        QCOMPARE(sheets.size(), 1);
        QStringList titles;
        for (const QString &field : fields)
            titles << "s:" + field;
        QCOMPARE(sheets[0].value(1), titles);
        // The expected row may sit anywhere in the sheet. On failure the message shows data row 2
        // for comparison.
        QVERIFY2(sheets[0].contains(row), qPrintable(QStringList(sheets[0].value(2)).join(" ¦ ")));
    }

    // With five data rows a sheet, 12 rows split as 5, 5, 2. Exactly 5 still fits on one sheet.
    void theWorkbookGoesOnToTheNextSheet_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("perSheet");
        QTest::newRow("one short") << 4 << QList<int>{4};
        QTest::newRow("exactly full") << 5 << QList<int>{5};
        QTest::newRow("one over") << 6 << QList<int>{5, 1};
        QTest::newRow("three sheets") << 12 << QList<int>{5, 5, 2};
    }

    void theWorkbookGoesOnToTheNextSheet()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, perSheet);
        // A sheet takes 1,048,576 rows, the header's among them.
        QCOMPARE(ledger::xlsx::kRowsPerSheet + 1, qint64(1048576));
        Workspace ws;
        const QString ledgerPath = ws.newLedger();
        // The recursive CTE inserts rows numbered 1 to rows, each worth i units (i*10000 ticks).
        RawFile(ledgerPath).exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                         "INSERT INTO List (names, suma, dates, times) SELECT 'Расход ' || i, i * 10000, "
                                         "'2020-01-01', '10:00:00' FROM n").arg(rows));
        auto connection = ledger::Connection::open(ledgerPath);
        const QString path = ws.path("journal.xlsx");
        // With 5 as the last argument, perSheet expects five data rows a sheet.
        QCOMPARE(ledger::xlsx::exportView(*connection, "ListZ", {{"names", "Тип"}, {"suma", "Сумма"}}, path, {}, 5), qint64(rows));
        const auto sheets = readXlsx(path);
        QCOMPARE(sheets.size(), perSheet.size());
        QStringList names;
        for (int s = 0; s < sheets.size(); ++s) {
            // Sheets are named Лист1, Лист2 and so on, and each repeats the header.
            QCOMPARE(sheets[s].value(0), QStringList{QString("sheet Лист%1").arg(s + 1)});
            QCOMPARE(sheets[s].value(1), QStringList({"s:Тип", "s:Сумма"}));
            // Less two for the name row and the header.
            QCOMPARE(sheets[s].size() - 2, perSheet[s]);
            for (int r = 2; r < sheets[s].size(); ++r)
                names << sheets[s][r].value(0);
        }
        // Every row once, in the journal's order.
        QCOMPARE(names, RawFile(ledgerPath).rows("SELECT 's:' || names FROM ListZ"));
    }

    // An amount of another tool's that the program cannot hold arrives as the grids' mark, a text.
    void anAmountOutOfRangeArrivesAsTheMark_data()
    {
        // Each stored value is either outside what the program holds or not a whole number of
        // ticks: huge reals, values past the 64-bit range, or half a tick. All must arrive as the
        // mark, a string in the workbook.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("field"); // the CSV field as shown, and the workbook's cell
        QTest::addColumn<QString>("cell");
        for (const char *big : {"1e300", "-1e300", "1e19", "9223372036854775808.0", "-9223372036854777856.0", "0.5"})
            QTest::newRow(big) << big << regional::kOutOfRangeMark << "s:" + regional::kOutOfRangeMark;
        // 12345 ticks is whole, so it arrives as "1,2345" in the file and as the number 1.2345 in
        // the workbook.
        QTest::newRow("a whole number of ten-thousandths") << "12345.0" << "1,2345" << "n:1.2345|#,##0.00";
    }

    void anAmountOutOfRangeArrivesAsTheMark()
    {
        QFETCH(QString, stored);
        QFETCH(QString, field);
        QFETCH(QString, cell);
        Workspace ws;
        const QString ledgerPath = ws.newLedger();
        RawFile raw(ledgerPath); // as another tool writes it, past the checks
        // Lets the inserts below pass the table's CHECK constraints.
        raw.exec("PRAGMA ignore_check_constraints = ON");
        // The value is pasted into the SQL as a literal, so a value like 1e300 is stored as a
        // real.
        raw.exec("INSERT INTO List (names, suma, dates) VALUES ('Расход', " + stored + ", '2024-01-01')");
        // The same value as an expense line's price, with a count of 10000 ticks, which is one
        // unit.
        raw.exec("INSERT INTO Rashod (kod, names, price, counts, dates) VALUES (1, 'хлеб', " + stored + ", 10000, '2024-01-01')");
        auto connection = ledger::Connection::open(ledgerPath);
        // Checks the value through the journal's sum and the expense line's price, in both
        // formats.
        for (const auto &[view, column] : QList<QPair<QString, QString>>{{"ListZ", "suma"}, {"ListRashodAll", "price"}}) {
            QVERIFY(ledger::csv::exportView(*connection, view, {{"names", "Имя"}, {column, "Сумма"}}, ws.path("out.csv")));
            QCOMPARE(shownText(readCsvFile(ws.path("out.csv")).records.value(1).value(1)), field);
            ledger::xlsx::exportView(*connection, view, {{"names", "Имя"}, {column, "Сумма"}}, ws.path("out.xlsx"));
            // First sheet, row 2 (the first data row), second cell.
            QCOMPARE(readXlsx(ws.path("out.xlsx")).value(0).value(2).value(1), cell);
        }
    }

    // Only ";", a quote, CR or LF force quoting. Inner quotes are doubled, and an empty text stays
    // empty rather than becoming "".
    void fieldsAreQuotedOnlyWhereTheyMustBe()
    {
        QCOMPARE(ledger::csv::quoted("хлеб"), QByteArray("хлеб"));
        QCOMPARE(ledger::csv::quoted("a;b"), QByteArray("\"a;b\""));
        QCOMPARE(ledger::csv::quoted("say \"hi\""), QByteArray("\"say \"\"hi\"\"\""));
        QCOMPARE(ledger::csv::quoted("a\nb"), QByteArray("\"a\nb\""));
        QCOMPARE(ledger::csv::quoted("a\rb"), QByteArray("\"a\rb\""));
        QCOMPARE(ledger::csv::quoted(""), QByteArray(""));
    }

    void aCancelledExportLeavesNoFile()
    {
        Workspace ws;
        const QString path = ws.newLedger();
        // 20000 rows, so the export reports progress several times.
        RawFile(path).exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                           "INSERT INTO List (names, suma, dates, times) SELECT 'Расход', i, '2020-01-01', '10:00:00' FROM n");
        auto connection = ledger::Connection::open(path);
        const QString target = ws.path("journal.csv");
        qint64 reports = 0;
        // The callback returns whether to go on. It returns false on its third call, or once done
        // reaches total.
        const bool written = ledger::csv::exportView(*connection, "ListZ", {{"names", "Тип"}, {"suma", "Сумма"}}, target,
                                                     [&](qint64 done, qint64 total) {
                                                         // QCOMPARE returns from its enclosing function on
                                                         // failure. It is wrapped in a void lambda because
                                                         // this callback must return bool.
                                                         [&] { QCOMPARE(total, qint64(20000)); }();
                                                         return ++reports < 3 && done < total;
                                                     });
        QVERIFY(!written);
        // Exactly three calls show that the export stopped at the first false.
        QCOMPARE(reports, qint64(3));
        // No target and no hidden temporary file with that prefix remain.
        QCOMPARE(QDir(ws.path(".")).entryList({"journal*"}, QDir::Files | QDir::Hidden), QStringList());
        // An earlier file of that name stays as it was.
        QVERIFY(ledger::csv::exportView(*connection, "ListZ", {{"names", "Тип"}}, target));
        const QByteArray first = fileBytes(target);
        // The callback goes on only while nothing has been written, so this export stops before it
        // ends.
        QVERIFY(!ledger::csv::exportView(*connection, "ListZ", {{"suma", "Сумма"}}, target,
                                         [](qint64 done, qint64) { return done == 0; }));
        // The earlier file is unchanged, byte for byte.
        QCOMPARE(fileBytes(target), first);
        QCOMPARE(QDir(ws.path(".")).entryList({"journal*"}, QDir::Files | QDir::Hidden), QStringList({"journal.csv"}));
    }

#ifdef Q_OS_UNIX
    void aFullDiskNamesTheDiskAndTheFile_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("CSV") << "csv";
        QTest::newRow("Excel") << "xlsx";
    }

    // A file may grow no further than a limit of the system's: a write fails as on a full disk.
    void aFullDiskNamesTheDiskAndTheFile()
    {
        QFETCH(QString, format);
        Workspace ws;
        const QString path = ws.newLedger();
        RawFile(path).exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                           "INSERT INTO List (names, suma, dates) SELECT 'Расход ' || i, i, '2020-01-01' FROM n");
        auto connection = ledger::Connection::open(path);
        const QString target = ws.path("journal." + format);
        QString message;
        try {
            // The limit lives only in the try block, so it is lifted before the checks below look
            // at the folder.
            FileSizeLimit limit(64 * 1024);
            const QList<ledger::exporting::Column> columns = {{"names", "Тип"}};
            if (format == "csv")
                ledger::csv::exportView(*connection, "ListZ", columns, target);
            else
                ledger::xlsx::exportView(*connection, "ListZ", columns, target);
        } catch (const ledger::Error &error) {
            // If the export does not throw, message stays empty and the checks below fail.
            message = error.text();
        }
        // The message names the file first and then its folder as the disk, with native
        // separators.
        QVERIFY2(message.startsWith(QStringLiteral("Не удалось записать файл «%1»: на диске «").arg(QDir::toNativeSeparators(target)))
                     && message.contains("» нет места для него"), qPrintable(message));
        QVERIFY(message.contains("«" + QDir::toNativeSeparators(QFileInfo(target).absolutePath()) + "»"));
        // The partly written file is removed as well.
        QCOMPARE(QDir(ws.path(".")).entryList({"journal*"}, QDir::Files | QDir::Hidden), QStringList());
    }
#endif

    void theJournalExportsTheRowsOfItsPeriod()
    {
        MessageLog log;
        // The ledger gets this month's salary, an old bonus moved three months back and one
        // expense line of 350 at 2, which is 700.
        LedgerProgram program([](const ledger::Connection &c) {
            ledger::recordIncome(c, "Зарплата", Money::fromUnits(1000), "в этом месяце", false);
            const qint64 old = ledger::recordIncome(c, "Премия", Money::fromTicks(12345), "давно", false);
            c.run("UPDATE List SET dates = ? WHERE id = ?", {otherMonth(3), old});
            ledger::recordExpenseBatch(c, {{"хлеб; белый", Money::fromUnits(350), Money::fromUnits(2), "чек",
                                            QDate::currentDate()}});
        });
        ChosenFile chosen(program.workspace().path("журнал.csv"));
        ui::ChildWindow *journal = program.journalWindow();
        QAction *action = exportAction(journal);
        QVERIFY(action);
        // The grid offers it as its context menu, showing the key of the main window's
        // command, which exports the current grid; so for Excel.
        QTableView *grid = program.journalGrid();
        // The grid's own context menu holds the action.
        QCOMPARE(grid->contextMenuPolicy(), Qt::CustomContextMenu);
        auto *menu = grid->findChild<QMenu *>("GridMenu");
        QVERIFY(menu && menu->actions().contains(action));
        auto *databaseMenu = program.window().findChild<QMenu *>("PopupMenu1");
        // Each grid menu entry shows its text, a tab, then the shortcut of the main menu's command
        // of the same name.
        for (const auto &[name, text] : {std::pair{"ExportCsv", "Экспорт в CSV…"}, std::pair{"ExportXlsx", "Экспорт в Excel…"}}) {
            const QAction *command = databaseMenu->findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
            QVERIFY(command && !command->shortcut().isEmpty());
            QCOMPARE(menu->findChild<QAction *>(name)->text(),
                     QString::fromUtf8(text) + '\t' + command->shortcut().toString(QKeySequence::NativeText));
        }

        // The trigger must ask once, for a save path with the CSV filter.
        action->trigger();
        QCOMPARE(chosen.requests.size(), 1);
        QVERIFY(chosen.requests.first().save);
        QCOMPARE(chosen.requests.first().filter, QStringLiteral("Файлы CSV (*.csv)"));
        CsvFile file = readCsvFile(chosen.path);
        QVERIFY(file.error.isEmpty());
        // Header plus three rows: two incomes and the expense, which shows in the journal as one
        // "Расход" row of 700.
        QCOMPARE(file.records.size(), 4);
        QCOMPARE(file.records[0], QStringList({"Тип записи", "Сумма", "Дата", "Время"}));
        QVERIFY(file.records.contains(QStringList({"Расход", "700", regional::shortDate(QDate::currentDate()),
                                                   program.raw().value("SELECT ti FROM ListZ WHERE names = 'Расход'").toString()})));
        // The first export asks no question.
        QVERIFY(log.seen().isEmpty());

        // The current month only, after asking whether to replace the file.
        find<QComboBox>(journal, "ComboBox1")->setCurrentIndex(0);
        // Index 0 of ComboBox1 limits the period. The target exists now, so a replace question
        // comes first, and the log's answer lets the export go on.
        action->trigger();
        QCOMPARE(log.seen().size(), 1);
        QVERIFY(log.texts().first().contains("уже существует"));
        file = readCsvFile(chosen.path);
        // Header plus two rows, now that the bonus three months back is outside the period.
        QCOMPARE(file.records.size(), 3);
        for (int r = 1; r < file.records.size(); ++r)
            QVERIFY(file.records[r][0] != "Доход - Премия");

        // Answering No leaves the file alone.
        const QByteArray before = fileBytes(chosen.path);
        // Back to index 1, which would give four records. Answered No, the export leaves the file
        // as it was.
        find<QComboBox>(journal, "ComboBox1")->setCurrentIndex(1);
        log.answer(QMessageBox::No);
        action->trigger();
        QCOMPARE(fileBytes(chosen.path), before);
    }

    void theReportAndTheDatabaseMenuExportWhatTheReportShows()
    {
        MessageLog log;
        LedgerProgram program([](const ledger::Connection &c) {
            // 5000001 ticks, expected as "500,0001". The comment holds quotes.
            ledger::recordIncome(c, "Гонорар", Money::fromTicks(5000001), "за \"статью\"", false);
            // 3333 ticks at 30000 ticks (3) gives 9999 ticks, "0,9999". The tea's name holds a
            // line break.
            ledger::recordExpenseBatch(c, {{"сыр", Money::fromTicks(3333), Money::fromTicks(30000), "", QDate::currentDate()},
                                           {"чай\nзелёный", Money::fromUnits(99), Money::fromUnits(1), "",
                                            QDate::currentDate()}});
        });
        ui::ChildWindow *report = program.openReport();
        QVERIFY(report);
        ChosenFile chosen(program.workspace().path("отчёт.csv"));
        // The report shows expense lines first: a header plus the two lines.
        exportAction(report)->trigger();
        CsvFile file = readCsvFile(chosen.path);
        QVERIFY(file.error.isEmpty());
        const QString today = regional::shortDate(QDate::currentDate());
        QCOMPARE(file.records.size(), 3);
        QCOMPARE(file.records[0], QStringList({"Наименование", "Цена", "Кол-во", "Сумма", "Дата"}));
        QVERIFY(file.records.contains(QStringList({"сыр", "0,3333", "3", "0,9999", today})));
        // A name with LF comes back as plain text inside a quoted field.
        QVERIFY(file.records.contains(QStringList({"чай\nзелёный", "99", "1", "99", today})));

        // Incomes: the columns the grid shows, no more. Exported from the database button's
        // menu, with the report as the current window.
        find<QComboBox>(report, "ComboBox2")->setCurrentIndex(1);
        // The report is made the current window so that the database menu acts on it.
        program.window().mdiArea()->setActiveSubWindow(report);
        // Removed so that the read below sees only the new file and no replace question is asked.
        QFile::remove(chosen.path);
        auto *databaseMenu = program.window().findChild<QMenu *>("PopupMenu1");
        QAction *menuExport = databaseMenu->findChild<QAction *>("ExportCsv", Qt::FindDirectChildrenOnly);
        QVERIFY(menuExport && databaseMenu->actions().contains(menuExport));
        QCOMPARE(menuExport->text(), QStringLiteral("Экспорт в CSV…"));
        menuExport->trigger();
        file = readCsvFile(chosen.path);
        // Only the three columns the incomes grid shows. The comment is not exported.
        QCOMPARE(file.records, QList<QStringList>({{"Наименование", "Сумма", "Дата"}, {"Гонорар", "500,0001", today}}));

        // With the journal current, the menu exports the journal.
        program.window().mdiArea()->setActiveSubWindow(program.journalWindow());
        // Removed again before the journal export, for the same reason.
        QFile::remove(chosen.path);
        menuExport->trigger();
        QCOMPARE(readCsvFile(chosen.path).records.value(0), QStringList({"Тип записи", "Сумма", "Дата", "Время"}));
        // "Экспорт в Excel…" beside it writes the same rows as a workbook.
        QAction *menuExcel = databaseMenu->findChild<QAction *>("ExportXlsx", Qt::FindDirectChildrenOnly);
        // The Excel command must sit directly after the CSV one in the menu.
        QVERIFY(menuExcel && databaseMenu->actions().indexOf(menuExcel) == databaseMenu->actions().indexOf(menuExport) + 1);
        QCOMPARE(menuExcel->text(), QStringLiteral("Экспорт в Excel…"));
        // Replaces the handler, so this trigger is answered with the workbook's path.
        ChosenFile workbook(program.workspace().path("журнал.xlsx"));
        menuExcel->trigger();
        const auto sheets = readXlsx(workbook.path);
        QCOMPARE(sheets.value(0).value(1), QStringList({"s:Тип записи", "s:Сумма", "s:Дата", "s:Время"}));
        // Name row, header and the two journal rows: the income and the expense batch.
        QCOMPARE(sheets.value(0).size(), 2 + 2);
        QVERIFY(log.seen().isEmpty());
    }

    void theFileDialogOffersTheLedgersFolderThenTheLastOneAndTheStatusBarTells()
    {
        MessageLog log;
        LedgerProgram program([](const ledger::Connection &c) {
            ledger::recordIncome(c, "Зарплата", Money::fromUnits(1000), QString(), false);
            ledger::recordIncome(c, "Премия", Money::fromUnits(10), QString(), false);
            ledger::recordExpenseBatch(c, {{"хлеб", Money::fromUnits(35), Money::fromUnits(2), "", QDate::currentDate()}});
        });
        // The day in ISO form, as used in suggested file names.
        const QString day = QDate::currentDate().toString(Qt::ISODate);
        const QString ledgerFolder = QFileInfo(program.path()).absolutePath();
        QVERIFY(QDir(ledgerFolder).mkdir("выгрузки"));
        auto *status = program.window().statusBar();
        {
            // Never the folder the program was started in: the ledger's, the window and the day.
            ChosenFile chosen(QDir(ledgerFolder).filePath("выгрузки/журнал.csv"));
            // The export goes to a subfolder, which becomes the remembered folder.
            exportAction(program.journalWindow())->trigger();
            QCOMPARE(chosen.requests.size(), 1);
            // The first suggestion is the ledger's folder with the window's name and the day.
            QCOMPARE(chosen.requests.first().suggested, QDir(ledgerFolder).filePath("Журнал-" + day + ".csv"));
            // The status text agrees in number with the count: "3 строки" here, "1 строка" below.
            QCOMPARE(status->currentMessage(),
                     "Записано 3 строки в файл «" + QDir::toNativeSeparators(chosen.path) + "»");
        }
        // The next export, of another window and kind, opens where the last one went, also
        // after a restart (the folder is in the settings).
        QCOMPARE(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Tovrak", "velTor").value("ExportDir").toString(),
                 QDir(ledgerFolder).filePath("выгрузки"));
        // A different window and format, to show that the remembered folder is shared.
        ui::ChildWindow *report = program.openReport();
        QVERIFY(report);
        ChosenFile chosen(QDir(ledgerFolder).filePath("отчёт.xlsx"));
        report->findChild<QAction *>("ExportXlsx")->trigger();
        QCOMPARE(chosen.requests.size(), 1);
        // Now suggested in the last export's folder, with the report's name and the .xlsx ending.
        QCOMPARE(chosen.requests.first().suggested, QDir(ledgerFolder).filePath("выгрузки/Отчёт-" + day + ".xlsx"));
        QCOMPARE(status->currentMessage(), "Записано 1 строка в файл «" + QDir::toNativeSeparators(chosen.path) + "»");
        QVERIFY(log.seen().isEmpty());
    }

    void theProgressDialogCancelsTheExport_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::newRow("csv") << "ExportCsv" << "большой.csv";
        QTest::newRow("excel") << "ExportXlsx" << "большой.xlsx";
    }

    void theProgressDialogCancelsTheExport()
    {
        QFETCH(QString, command);
        QFETCH(QString, file);
        MessageLog log;
        LedgerProgram program([](const ledger::Connection &c) {
            // 100000 rows, enough that the progress dialog appears.
            c.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                  "INSERT INTO List (names, suma, dates, times) SELECT 'Расход', i * 100, date('now', '-' || (i % 900) || ' days'), "
                  "'12:00:00' FROM n");
        });
        ChosenFile chosen(program.workspace().path(file));
        // The progress dialog runs no loop of its own (the export drives it), so it is
        // cancelled the moment it shows, as a click on "Отмена" would.
        CancelOnShow cancelling;
        // Installed on the application, it sees the Show of the dialog created inside the export.
        qApp->installEventFilter(&cancelling);
        program.journalWindow()->findChild<QAction *>(command)->trigger();
        // Removed before the second trigger, so that export runs to its end.
        qApp->removeEventFilter(&cancelling);
        QVERIFY(cancelling.shown);
        // Neither the target nor any temporary with its name remains.
        QVERIFY(!QFile::exists(chosen.path));
        QCOMPARE(QDir(program.workspace().path(".")).entryList({"большой*"}, QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(log.seen().isEmpty());
        // Not cancelled, it writes every row.
        program.journalWindow()->findChild<QAction *>(command)->trigger();
        // CSV: header plus 100000 rows. Workbook: name row, header and the rows.
        if (command == "ExportCsv")
            QCOMPARE(readCsvFile(chosen.path).records.size(), 100001);
        else
            QCOMPARE(readXlsx(chosen.path).value(0).size(), 100002); // the sheet's name, the header, the rows
    }
};

// Creates the application object and runs every private slot, each data row in turn.
QTEST_MAIN(ExportTest)
#include "test_export.moc"
