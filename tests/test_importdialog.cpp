// The import preview, reached through "Импорт чека…": what it offers, and that only what is
// ticked, as edited, is written, once.
#include "entrytesting.h"

#include "entries/importdialog.h"
#include "entries/importmodel.h"
#include "widgets/dialogs.h"
#include "ledger/regional.h"

#include <QAction>
#include <QListWidget>
#include <QTreeView>

using namespace testing;
using entries::ImportModel;

namespace {

// One receipt of the usual export, fiscal document `fd`.
QString receipt(int fd, const QString &when, const QString &user, int operation, int total, const QString &items)
{
    // The arguments fill the markers in order: arg(when, user) takes %1 and %2, then each single
    // arg takes the lowest marker left, so fd 101 gives fiscalDocumentNumber 101 and fiscalSign
    // 5101. `when` goes in unquoted, so callers pass either a quoted ISO string or a bare number
    // of seconds.
    return QStringLiteral(R"({"ticket": {"document": {"receipt": {"dateTime": %1, "user": "%2", "fiscalDriveNumber":
        "9999000011112222", "fiscalDocumentNumber": %3, "fiscalSign": %4, "operationType": %5, "totalSum": %6,
        "items": [%7]}}}})").arg(when, user).arg(fd).arg(fd + 5000).arg(operation).arg(total).arg(items);
}

// Three receipts and one that cannot be read. The second's items do not add up to its total;
// the third is a refund.
const QString kMilk = QStringLiteral(R"({"name": "Молоко", "price": 8990, "quantity": 1, "sum": 8990})");
// The four receipts are joined with commas and wrapped in brackets into one JSON array. Sums are
// in kopecks: 8990 + 4890 = 13880 for the first, while the cheese's 15750 misses its 16000 total.
// Fiscal document 104, with its negative total, is the one the preview test expects under
// "Rejected".
const QByteArray kReceipts = QStringList{
    receipt(101, "\"2024-09-17T18:01\"", "ООО Ромашка", 1, 13880,
            kMilk + R"(, {"name": "Хлеб", "price": 4890, "quantity": 1, "sum": 4890})"),
    receipt(102, "1726653600", "ИП Сыров", 1, 16000, R"({"name": "Сыр", "price": 45000, "quantity": 0.35, "sum": 15750})"),
    receipt(103, "\"2024-09-19T10:00:00\"", "ООО Ромашка", 2, 8990, kMilk),
    receipt(104, "\"2024-09-20T10:00\"", "ООО Ромашка", 1, -100, R"({"name": "Минус", "price": -100, "quantity": 1, "sum": -100})"),
}.join(QLatin1Char(',')).prepend(QLatin1Char('[')).append(QLatin1Char(']')).toUtf8();

// Handles to the preview's parts, found by object name once the dialog is shown.
struct Preview
{
    // The widget is taken to be an ImportDialog. `model` refers to the dialog's own model, so it
    // is only valid while that dialog exists.
    explicit Preview(QWidget *dialog)
        : dialog(static_cast<entries::ImportDialog *>(dialog))
        , tree(find<QTreeView>(dialog, QStringLiteral("ImportTree")))
        , model(this->dialog->model())
        , write(find<QPushButton>(dialog, QStringLiteral("WriteButton")))
    {
    }
    // Index of a receipt row at the top level; a receipt's lines are the children of these
    // indexes.
    QModelIndex top(int row, int column = ImportModel::Date) const { return model.index(row, column); }
    // Edits a cell through its editor, as a double-click and typing would, and commits it with
    // Enter.
    void edit(const QModelIndex &index, const QString &text) const
    {
        // The editor opens on the current index, so that index is made current first.
        tree->setCurrentIndex(index);
        tree->edit(index);
        QWidget *editor = tree->indexWidget(index);
        QVERIFY(editor);
        // An editable combo box (such as the income type) is typed into through its line edit.
        auto *box = qobject_cast<QComboBox *>(editor);
        QLineEdit *field = box ? box->lineEdit() : qobject_cast<QLineEdit *>(editor);
        QVERIFY(field);
        // Selecting all makes the typed text replace the cell's value instead of appending to it.
        field->selectAll();
        type(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        // The editor being gone means Enter committed and closed it; the dialog still showing
        // means the same Enter did not reach the default Write button.
        QVERIFY(!tree->indexWidget(index));
        QVERIFY(dialog->isVisible());
    }

    entries::ImportDialog *dialog;
    QTreeView *tree;
    ImportModel &model;
    QPushButton *write;
};

class ImportDialogTest : public QObject
{
    Q_OBJECT

private:
    // "Импорт чека…" on the receipts file, with `action` on its preview.
    bool importReceipts(LedgerProgram &program, const std::function<void(Preview &)> &action)
    {
        // Per the existing overview, these helper steps drive the importer exactly as a user
        // would.
        const QString file = program.workspace().path(QStringLiteral("чеки.json"));
        if (!writeFile(file, kReceipts))
            return false;
        // Every file request is answered with this path, so no file chooser appears; the handler
        // is cleared again after the action.
        ui::setFileHandler([file](const ui::FileRequest &) { return file; });
        // The callback is copied into whenShown, so the flag is shared through a pointer for the
        // copy to report back that the preview really appeared.
        auto ran = std::make_shared<bool>(false);
        whenShown(QStringLiteral("ImportDialog"), [action, ran](QWidget *dialog) {
            *ran = true;
            CloseWhenDone closer{static_cast<QDialog *>(dialog)};
            Preview preview(dialog);
            action(preview);
        });
        program.window().findChild<QAction *>(QStringLiteral("ImportReceipt"))->trigger();
        ui::setFileHandler({});
        // Success needs both: no expected dialog was missed, and the preview callback ran.
        return !missedDialog() && *ran;
    }

    // List rows come first, then Rashod rows, so every expected list starts with the List rows.
    // Stored values are scaled: a sum of 13880 becomes 1388000, and a quantity of 0.35 becomes
    // counts 3500.
    static QStringList written(LedgerProgram &program)
    {
        return program.raw().rows("SELECT names, suma, dates, times FROM List ORDER BY id")
               + program.raw().rows("SELECT names, price, counts, doc FROM Rashod ORDER BY id");
    }

private slots:
    // Qt calls init before every test function and before every data row, so each case starts from
    // a fresh user state.
    void init() { resetUserState(); }

    void showsWhatEachReceiptBecomes()
    {
        LedgerProgram program;
        QVERIFY(importReceipts(program, [&](Preview &p) {
            // Tick, title, amount, income type, the note's start; a receipt's lines under it.
            QStringList rows;
            // Each row becomes "tick|title|amount|type|note", followed by its line titles. Only
            // the first 12 characters of each cell are kept, which is why the refund's type and
            // the notes appear cut off.
            for (int row = 0; row < p.model.rowCount(); ++row) {
                QStringList cells{p.top(row).data(Qt::CheckStateRole).toBool() ? "x" : "-"};
                for (int column : {ImportModel::Title, ImportModel::Amount, ImportModel::IncomeType, ImportModel::Note})
                    cells << p.top(row, column).data().toString().left(12);
                for (int line = 0; line < p.model.rowCount(p.top(row)); ++line)
                    cells << p.model.index(line, ImportModel::Title, p.top(row)).data().toString();
                rows << cells.join(QLatin1Char('|'));
            }
            // The refund is offered unticked, with its amount shown as "+89,90". The second
            // receipt's note starts with the mismatch between its lines and its total.
            QCOMPARE(rows, QStringList({"x|ООО Ромашка|138,80|||Молоко|Хлеб", "x|ИП Сыров|160,00||Позиции дают|Сыр",
                                        "-|ООО Ромашка|+89,90|Возврат поку|Чек возврата"}));
            auto *rejected = find<QListWidget>(p.dialog, QStringLiteral("Rejected"));
            QCOMPARE(rejected->count(), 1);
            // The rejected entry begins with the file's name; the message is printed on failure.
            QVERIFY2(rejected->item(0)->text().startsWith(QStringLiteral("чеки.json")), qPrintable(rejected->item(0)->text()));

            // A paper receipt's QR text: Enter in its box adds it and writes nothing.
            auto *qr = find<QLineEdit>(p.dialog, QStringLiteral("QrEdit"));
            // Its s= value 52.50 is what reappears as the new row's amount 52,50.
            qr->setText(QStringLiteral("t=20240921T1015&s=52.50&fn=9999000011114444&i=7&fp=77&n=1"));
            QTest::keyClick(qr, Qt::Key_Return);
            QCOMPARE(p.model.rowCount(), 4);
            QCOMPARE(p.top(3, ImportModel::Amount).data().toString(), QStringLiteral("52,50"));
            // Enter in the QR box adds the row but does not press the default Write button, so the
            // dialog stays open.
            QVERIFY(p.dialog->isVisible());
        }));
        // The dialog was closed without writing, so List stays empty.
        QCOMPARE(program.raw().value("SELECT count(*) FROM List").toInt(), 0);
    }

    void writesWhatIsTickedAsEdited_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected");
        const QString milk = QStringLiteral("Молоко|899000|10000|ФД 101");
        const QString bread = QStringLiteral("Хлеб|489000|10000|ФД 101");
        const QString cheese = QStringLiteral("Сыр|4500000|3500|ФД 102");
        const QString first = QStringLiteral("Расход|1388000|2024-09-17|18:01:00");
        // The second receipt's time is given as epoch seconds, so its clock time is computed in
        // the local zone the same way the importer must read it.
        const QString second = QStringLiteral("Расход|1600000|2024-09-18|") + QDateTime::fromSecsSinceEpoch(1726653600).time().toString(QStringLiteral("HH:mm:ss"));
        // Two List rows come first, then the three Rashod lines; the refund is absent because it
        // is unticked.
        QTest::newRow("as offered, Enter") << QString() << QStringList{first, second, milk, bread, cheese};
        QTest::newRow("second unticked") << QStringLiteral("untick") << QStringList{first, milk, bread};
        QTest::newRow("line renamed")
            << QStringLiteral("rename") << QStringList{first, second, QStringLiteral("Молоко 3,2%|899000|10000|ФД 101"), bread, cheese};
        // The ticked refund becomes a List row under its new type, placed after the two purchases;
        // the Rashod lines are unchanged.
        QTest::newRow("refund ticked, its type changed")
            << QStringLiteral("refund")
            << QStringList{first, second, QStringLiteral("Доход - Возврат молока|899000|2024-09-19|10:00:00"), milk, bread, cheese};
        // Cancel discards everything, including the edits made before it.
        QTest::newRow("cancel after edits") << QStringLiteral("cancel") << QStringList();
    }

    void writesWhatIsTickedAsEdited()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        LedgerProgram program;
        QVERIFY(importReceipts(program, [&](Preview &p) {
            if (change == QLatin1String("untick"))
                QVERIFY(p.model.setData(p.top(1), Qt::Unchecked, Qt::CheckStateRole));
            // The cancel case performs both the rename and the refund edits, so that it shows that
            // edits alone write nothing.
            if (change == QLatin1String("rename") || change == QLatin1String("cancel"))
                p.edit(p.model.index(0, ImportModel::Title, p.top(0)), QStringLiteral("Молоко 3,2%"));
            if (change == QLatin1String("refund") || change == QLatin1String("cancel")) {
                QVERIFY(p.model.setData(p.top(2), Qt::Checked, Qt::CheckStateRole));
                p.edit(p.top(2, ImportModel::IncomeType), QStringLiteral("Возврат молока"));
            }
            if (change == QLatin1String("cancel")) {
                find<QPushButton>(p.dialog, QStringLiteral("CancelButton"))->click();
                return;
            }
            // Because Write is the default button, Return in the tree presses it and closes the
            // dialog.
            QVERIFY(p.write->isDefault());
            QTest::keyClick(p.tree, Qt::Key_Return);
            QVERIFY(!p.dialog->isVisible());
        }));
        QCOMPARE(written(program), expected);
        if (change == QLatin1String("refund")) {
            // Writing the refund under a type that did not exist also creates that income type and
            // its single Dohod row.
            QVERIFY(program.session().hasIncomeType(QStringLiteral("Возврат молока")));
            QCOMPARE(program.raw().value("SELECT count(*) FROM Dohod WHERE names = 'Возврат молока'").toInt(), 1);
        }
        // The journal shows what was written.
        WAIT_COMPARE(program.journalGrid()->model()->rowCount(), int(expected.size() - program.raw().rows("SELECT id FROM Rashod").size()));
    }

    void alreadyImportedRowsCannotBeTicked()
    {
        LedgerProgram program;
        // The first import writes the two ticked receipts as offered.
        QVERIFY(importReceipts(program, [](Preview &p) { QTest::keyClick(p.tree, Qt::Key_Return); }));
        const QStringList before = written(program);
        // That is 2 List rows plus 3 Rashod lines.
        QCOMPARE(before.size(), 5);
        QVERIFY(importReceipts(program, [](Preview &p) {
            for (int row = 0; row < 2; ++row) {
                // Rows already written lose their checkbox, refuse setData, and stay unchecked.
                QVERIFY(!(p.model.flags(p.top(row)) & Qt::ItemIsUserCheckable));
                QVERIFY(!p.model.setData(p.top(row), Qt::Checked, Qt::CheckStateRole));
                QCOMPARE(p.top(row).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
            }
            QVERIFY(p.top(0, ImportModel::Note).data().toString().startsWith(QStringLiteral("уже в базе")));
            // The refund, not written the first time, may still be ticked.
            QVERIFY(p.model.flags(p.top(2)) & Qt::ItemIsUserCheckable);
            // With nothing ticked, Write is disabled, so the Return below writes nothing; the
            // comparison after it confirms this.
            QVERIFY(!p.write->isEnabled());
            QTest::keyClick(p.tree, Qt::Key_Return);
        }));
        QCOMPARE(written(program), before);
    }

    // A QIF file whose every date reads both ways: the user is asked once which comes first,
    // and the preview dates the operations as answered.
    void qifDatesOfTwoReadingsAreAskedOnce_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<QDate>>("days");
        // Yes means day first, so 03/04/2024 is 3 April; No means month first, which gives 4
        // March.
        QTest::newRow("day first") << int(QMessageBox::Yes) << QList<QDate>{QDate(2024, 4, 3), QDate(2024, 6, 5)};
        QTest::newRow("month first") << int(QMessageBox::No) << QList<QDate>{QDate(2024, 3, 4), QDate(2024, 5, 6)};
        // Cancel gets no preview at all, so no dates are expected.
        QTest::newRow("cancelled") << int(QMessageBox::Cancel) << QList<QDate>();
    }

    void qifDatesOfTwoReadingsAreAskedOnce()
    {
        QFETCH(int, answer);
        QFETCH(QList<QDate>, days);
        LedgerProgram program;
        const QString file = program.workspace().path(QStringLiteral("выписка.qif"));
        // Both dates have a day and a month no greater than 12, so each can be read either way.
        QVERIFY(writeFile(file, "!Type:Bank\nD03/04/2024\nT-100.00\nPМагазин\n^\nD05/06/2024\nT-50.00\nPАптека\n^\n"));
        MessageLog log;
        log.answer(QMessageBox::StandardButton(answer));
        ModalWatch watch;
        ui::setFileHandler([file](const ui::FileRequest &) { return file; });
        QStringList shown;
        // A preview handler is registered only when a preview is expected, so a preview after
        // Cancel would not be absorbed by a handler.
        if (!days.isEmpty()) {
            whenShown(QStringLiteral("ImportDialog"), [&shown](QWidget *dialog) {
                CloseWhenDone closer{static_cast<QDialog *>(dialog)};
                Preview p(dialog);
                for (int row = 0; row < p.model.rowCount(); ++row)
                    shown << p.top(row).data().toString();
            });
        }
        program.window().findChild<QAction *>(QStringLiteral("ImportStatement"))->trigger();
        ui::setFileHandler({});
        QVERIFY(!missedDialog());
        // Exactly one question is asked for the whole file, even though it has two ambiguous
        // dates.
        QCOMPARE(log.seen().size(), 1);
        QCOMPARE(log.seen().constFirst().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QVERIFY2(log.texts().constFirst().contains(QStringLiteral("«выписка.qif»")), qPrintable(log.texts().constFirst()));
        QStringList expected;
        for (const QDate &day : days)
            expected << regional::dateTimeText(QDateTime(day, QTime(0, 0)));
        QCOMPARE(shown, expected);
        // Cancelled, no preview shows (none but the one taken above would be let pass).
        QVERIFY2(watch.seen().isEmpty(), qPrintable(watch.seen().join(',')));
    }
};

} // namespace

QTEST_MAIN(ImportDialogTest)
#include "test_importdialog.moc"
