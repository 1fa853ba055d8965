// Every window and dialog shows its texts whole, at the platform's font and a size larger:
// no label, check box or radio button is narrower (or, wrapped, lower) than its text needs.
#include "support/guisupport.h"
#include "support/testsupport.h"

#include "widgets/childwindow.h"
#include "widgets/dialogs.h"
#include "app/mainwindow.h"
#include "ledger/bookkeeping.h"
#include "ledger/database.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTest>

using namespace testing;

namespace {

// The texts of `root` shown in less room than they need.
QStringList cutTexts(QWidget *root)
{
    // The layouts as they stand once the texts just set are laid out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList cut;
    // Each entry holds the widget's object name, its text, its actual size and its size hint, so a
    // failure such as "label «Total» 40x16 of 52x16" shows how much room was missing.
    const auto note = [&cut](const QWidget *widget, const QString &text) {
        cut << QStringLiteral("%1 «%2» %3x%4 of %5x%6")
                   .arg(widget->objectName(), text)
                   .arg(widget->width())
                   .arg(widget->height())
                   .arg(widget->sizeHint().width())
                   .arg(widget->sizeHint().height());
    };
    for (QLabel *label : root->findChildren<QLabel *>()) {
        // Labels with no text, or hidden relative to root, are skipped because they show nothing
        // that could be cut.
        if (label->text().isEmpty() || !label->isVisibleTo(root))
            continue;
        // A wrapped label is judged by height: the height it needs at its current width must not
        // exceed its actual height. An unwrapped label is judged by width alone, so a hint 120
        // wide in a 100-wide label counts as cut.
        const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                            : label->sizeHint().width() <= label->width();
        if (!fits)
            note(label, label->text());
    }
    for (QAbstractButton *box : root->findChildren<QAbstractButton *>()) {
        // Only check boxes and radio buttons are tested, and only by width. Push buttons and other
        // QAbstractButton kinds are left out.
        if ((qobject_cast<QCheckBox *>(box) || qobject_cast<QRadioButton *>(box)) && box->isVisibleTo(root)
            && box->sizeHint().width() > box->width())
            note(box, box->text());
    }
    // An empty list means every tested text fits.
    return cut;
}

// A receipt file for the import preview.
const QByteArray kReceipt = R"({"dateTime": "2024-09-17T18:01:00", "user": "ООО Ромашка",
  "fiscalDriveNumber": "9999000011112222", "fiscalDocumentNumber": 30526, "fiscalSign": 1168453787,
  "operationType": 1, "totalSum": 8990, "items": [{"name": "Молоко 1 л", "price": 8990, "quantity": 1, "sum": 8990}]})";

} // namespace

// Qt Test calls init before each data row of everyTextShowsWhole, so every row starts from a reset
// state.
class TextsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        resetUserState();
    }

    void everyTextShowsWhole_data()
    {
        QTest::addColumn<QString>("dialog"); // the object name; empty for the main window
        // This is the shortcut that opens the window. It is empty for the main window and the
        // password prompt, which are reached without one.
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<int>("larger");    // points over the platform's font
        const QList<std::tuple<const char *, const char *, QKeySequence>> windows = {
            {"main window", "", {}},
            {"password prompt", "TForm9", {}}, // opening a ledger with a password
            {"create ledger", "TForm10", QKeySequence(Qt::CTRL | Qt::Key_N)},
            {"expense", "TForm5", QKeySequence(Qt::CTRL | Qt::Key_R)},
            {"income", "TForm6", QKeySequence(Qt::CTRL | Qt::Key_D)},
            {"settings", "TForm7", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
            {"restore", "RestoreDialog", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B)},
            {"import preview", "ImportDialog", QKeySequence(Qt::CTRL | Qt::Key_I)},
            {"credit calculator", "TForm13", QKeySequence(Qt::CTRL | Qt::Key_L)},
            {"about", "TForm8", QKeySequence(Qt::SHIFT | Qt::Key_F1)},
            {"price history", "TForm14", QKeySequence(Qt::CTRL | Qt::Key_H)}, // a child window
        };
        // Each of the 11 windows is listed once at the platform font and once a point larger,
        // giving 22 rows.
        for (const int larger : {0, 1}) {
            for (const auto &[name, object, key] : windows)
                QTest::newRow(qPrintable(QStringLiteral("%1, font +%2").arg(QLatin1String(name)).arg(larger)))
                    << QString::fromLatin1(object) << key << larger;
        }
    }

    void everyTextShowsWhole()
    {
        QFETCH(QString, dialog);
        QFETCH(QKeySequence, key);
        QFETCH(int, larger);
        MessageLog log;
        AppLedger data;
        data.raw.exec("INSERT INTO List (names, suma, dates, times) VALUES ('Расход', 500000, '2024-05-01', '12:00:00')");
        // This row takes its kod from max(id) of List, so it must run after the List insert to
        // refer to that row.
        data.raw.exec("INSERT INTO Rashod (kod, names, price, counts, doc, dates) "
                      "VALUES ((SELECT max(id) FROM List), 'Хлеб', 500000, 10000, '', '2024-05-01')");
        Workspace ws;
        const QString receipt = ws.path("чек.json");
        QVERIFY(writeFile(receipt, kReceipt));
        // Any file request gets the receipt path, so the import preview reads the receipt file
        // written just above.
        ui::setFileHandler([&receipt](const ui::FileRequest &) { return receipt; });
        // The platform font is kept so it can be restored below and later rows start from it
        // again.
        const QFont platform = QApplication::font();
        QFont font = platform;
        font.setPointSizeF(font.pointSizeF() + larger);
        QApplication::setFont(font);

        // The list starts non-empty, so a row where no window's texts were ever checked fails with
        // "not shown" instead of passing.
        QStringList cut = {"not shown"};
        {
            // The program lives only in this block, so it is destroyed before the file handler and
            // font are reset below.
            Program program;
            QWidget *w = &program.window();
            if (dialog.isEmpty()) {
                w->show();
                QVERIFY(QTest::qWaitForWindowExposed(w));
                cut = cutTexts(w);
            } else if (dialog == "TForm14") {
                // The price history is a child window rather than a dialog. It is looked up after
                // the shortcut and checked only once it reports it has started.
                QTest::keySequence(w, key);
                auto *history = static_cast<ui::ChildWindow *>(program.window().findChildWindow(app::ChildKind::PriceHistory));
                QVERIFY(history && waitUntil([history] { return history->isStarted(); }));
                cut = cutTexts(history);
            } else {
                // The callback is registered before the dialog opens. It checks the dialog's
                // texts, then rejects it so it closes.
                whenShown(dialog, [&cut](QWidget *shown) {
                    cut = cutTexts(shown);
                    static_cast<QDialog *>(shown)->reject();
                });
                if (key.isEmpty()) {
                    // With no shortcut, the password prompt is reached by loading a ledger whose
                    // header is written with a password.
                    const QString locked = ws.newLedger("замок.tor");
                    ledger::writeHeader(*ledger::Connection::open(locked), "Дом", "Секрет");
                    program.window().LoadDB(locked);
                } else {
                    QTest::keySequence(w, key);
                }
                QVERIFY(!missedDialog());
            }
        }
        // The handler and font are reset before the final check, because a failing QVERIFY2
        // returns from the row.
        ui::setFileHandler({});
        QApplication::setFont(platform);
        // The failure message joins every cut text with semicolons.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    }
};

QTEST_MAIN(TextsTest)
#include "test_texts.moc"
