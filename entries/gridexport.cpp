/*
 * Exports the rows behind a table view to a CSV file or an Excel workbook. exportGrid collects the
 * columns the grid does not hide and asks for a path, starting in the remembered folder or else
 * the ledger's folder. It confirms any overwrite, then passes the dataset's connection and source
 * to the CSV or xlsx exporter. A progress callback drives a cancelable dialog, and a non-negative
 * row count ends with the folder stored and a status-bar message. addExportMenu attaches both
 * commands to the grid's context menu. The folder memory is one process-wide value whose callbacks
 * may be left empty.
 */
#include "gridexport.h"

#include "gridcolumns.h"

#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "ledger/csvexport.h"
#include "ledger/dataset.h"
#include "ledger/database.h"
#include "ledger/xlsxexport.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTableView>

namespace entries {

namespace {

// A function-local static, so there is one instance per process, built on first use. Both
// callbacks start empty, so nothing is read or stored until setExportFolderMemory supplies them.
ExportFolderMemory &folderMemory()
{
    static ExportFolderMemory memory;
    return memory;
}

// "1 строка", "3 строки", "25 строк".
QString rowsText(qint64 n)
{
    // Numbers ending in 11–14 take the genitive plural whatever their last digit. For example, 12
    // gives "строк", 22 gives "строки" and 101 gives "строка".
    const qint64 tens = n % 100;
    const qint64 ones = n % 10;
    const char *word = (tens >= 11 && tens <= 14) ? "строк" : ones == 1 ? "строка" : (ones >= 2 && ones <= 4) ? "строки" : "строк";
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

QString startFolder(const ledger::Dataset &dataset)
{
    // The read callback may be unset. A stored folder counts only if it is non-empty and still an
    // existing directory; otherwise the folder of the ledger's database file is used.
    if (folderMemory().read) {
        const QString last = folderMemory().read();
        if (!last.isEmpty() && QFileInfo(last).isDir())
            return last;
    }
    // Needs a non-null connection; exportGrid checks this before it gets here.
    return QFileInfo(dataset.connection()->path()).absolutePath();
}

} // namespace

QKeySequence exportKey(ExportFormat format)
{
    return format == ExportFormat::Csv ? QKeySequence(Qt::CTRL | Qt::Key_E) : QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E);
}

void setExportFolderMemory(ExportFolderMemory memory)
{
    folderMemory() = std::move(memory);
}

QString suggestedFileName(const QString &caption, ExportFormat format)
{
    // First whitespace-separated word of the caption. SectionSkipEmpty keeps leading or doubled
    // spaces from yielding an empty word, so "  Журнал расходов" gives "Журнал".
    QString name = caption.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    // A caption may hold what a file name cannot.
    for (const QChar c : QStringLiteral("/\\:*?\"<>|"))
        name.replace(c, QLatin1Char('-'));
    // Reached only when the caption has no word at all, since the replacements above never shorten
    // the name.
    if (name.isEmpty())
        name = QStringLiteral("Экспорт");
    return QStringLiteral("%1-%2.%3")
        .arg(name, QDate::currentDate().toString(Qt::ISODate),
             format == ExportFormat::Csv ? QStringLiteral("csv") : QStringLiteral("xlsx"));
}

void exportGrid(QWidget *parent, const GridColumns &columns, const QTableView *grid, ExportFormat format)
{
    const ledger::Dataset &dataset = columns.dataset();
    // Without a connection or a source there is nothing to query, so the function returns before
    // any dialog opens.
    if (!dataset.connection() || dataset.source().isEmpty())
        return;
    // Columns are walked by logical index, so the list follows the model's order, not an order the
    // user made by dragging headers.
    QList<ledger::exporting::Column> shown;
    for (int c = 0; c < columns.columnCount(); ++c) {
        if (!grid->isColumnHidden(c))
            shown.append({columns.column(c).field, columns.column(c).title});
    }
    const bool csv = format == ExportFormat::Csv;
    ui::FileRequest request{parent, true,
                            csv ? QStringLiteral("Файлы CSV (*.csv)") : QStringLiteral("Книги Excel (*.xlsx)"),
                            csv ? QStringLiteral("csv") : QStringLiteral("xlsx")};
    // The suggested name is built from the parent's window title.
    request.suggested = QDir(startFolder(dataset)).filePath(suggestedFileName(parent->windowTitle(), format));
    QString path = ui::chooseFile(request);
    if (path.isEmpty())
        return;
    // Converted before the existence check, so the same native form reaches the question, the
    // exporter and the status message.
    path = QDir::toNativeSeparators(path);
    if (QFileInfo::exists(path)
        && !ui::askYesNo(parent, QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(path)))
        return;

    QProgressDialog progress(csv ? QStringLiteral("Экспорт в CSV...") : QStringLiteral("Экспорт в Excel..."),
                             QStringLiteral("Отмена"), 0, 100, parent);
    // Shown from the first report on (every few thousand rows), so a short export never flashes it.
    ui::setUpProgress(progress, QStringLiteral("ExportProgress"), 0);
    bool first = true;
    // Returning false asks the exporter to stop. The percentage is computed in 64 bits before the
    // int cast, so large counts do not overflow; 3000 of 12000 gives 25, and a zero total gives 0.
    const ledger::exporting::Progress report = [&](qint64 done, qint64 total) {
        if (first) {
            // The first report is the start: it arms the dialog's clock.
            first = false;
            progress.setValue(0);
            return true;
        }
        progress.setValue(total > 0 ? int(done * 100 / total) : 0);
        return !progress.wasCanceled();
    };
    // Stays -1 unless the exporter returns. A negative result skips both the folder memory and the
    // status message.
    qint64 written = -1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors stack, so every exit, including a thrown one, must restore exactly once;
    // the catch restores and rethrows.
    try {
        written = csv ? ledger::csv::exportRows(*dataset.connection(), dataset.source(), shown, path, report)
                      : ledger::xlsx::exportView(*dataset.connection(), dataset.source(), shown, path, report);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    progress.close();
    if (written < 0)
        return;
    // The folder is remembered only after an export that returned a count.
    const QString folder = QFileInfo(path).absolutePath();
    if (folderMemory().write)
        folderMemory().write(folder);
    // The message is shown only when the parent's top-level window is a QMainWindow, and lasts 30
    // seconds.
    if (auto *main = qobject_cast<QMainWindow *>(parent->window()))
        main->statusBar()->showMessage(
            QStringLiteral("Записано %1 в файл «%2»").arg(rowsText(written), path), 30000);
}

QMenu *addExportMenu(QWidget *window, QTableView *grid, const GridColumns &columns)
{
    // Parented to the grid, so the menu is deleted with it.
    auto *menu = new QMenu(grid);
    menu->setObjectName(QStringLiteral("GridMenu"));
    const auto add = [&](const char *name, const QString &text, ExportFormat format) {
        // The key is the main window's (a second action on it would make it ambiguous): the
        // menu shows it after the tab, as it shows an action's own key.
        QAction *action = menu->addAction(text + QLatin1Char('\t') + exportKey(format).toString(QKeySequence::NativeText));
        action->setObjectName(QLatin1String(name));
        action->setStatusTip(QStringLiteral("Сохранить показанные записи в файл для электронной таблицы"));
        // The slot holds columns by reference, so the GridColumns must outlive the action. The
        // connection's context is window, so it ends when the window is destroyed.
        QObject::connect(action, &QAction::triggered, window, ui::guarded(window, [window, grid, &columns, format] {
                             exportGrid(window, columns, grid, format);
                         }));
    };
    add("ExportCsv", QStringLiteral("Экспорт в CSV…"), ExportFormat::Csv);
    add("ExportXlsx", QStringLiteral("Экспорт в Excel…"), ExportFormat::Excel);
    // With CustomContextMenu, a scroll-area view reports the click in viewport coordinates, so it
    // is mapped to global coordinates through the viewport.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid, &QWidget::customContextMenuRequested, menu,
                     [menu, grid](const QPoint &at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
    return menu;
}

} // namespace entries
