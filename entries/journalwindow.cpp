/*
 * Shows the session's journal dataset in a grid under a toolbar with a period box, and edits or
 * deletes the current entry. The period box drives choosePeriod, which closes the journal, points
 * it at one of two sources and reopens it. Every model reset puts the grid back on the first row,
 * and each move of the current row moves the dataset's cursor with it. Enter, Return and
 * double-click open the expense dialog, and Delete asks before deleting. The period is first
 * applied by start(), or by exportShown when the window has not started.
 */
#include "journalwindow.h"

#include "expensedialog.h"
#include "gridcolumns.h"
#include "gridexport.h"
#include "gridwindow.h"
#include "highlightdelegate.h"

#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/widgets.h"
#include "ledger/bookkeeping.h"
#include "ledger/columns.h"
#include "ledger/session.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QToolBar>

namespace entries {

namespace {

namespace list = ledger::columns::list;
constexpr QSize kSize(454, 374);
// The first column takes the window width less this margin: at the initial width of 454 it gets
// 151 pixels.
constexpr int kFirstColumnMargin = 303;
} // namespace

JournalWindow::JournalWindow(ledger::Session &session, ExpenseDialog *expenses, QWidget *parent)
    : ui::ChildWindow(kCaption, QStringLiteral("TForm2"), kSize, QPoint(10, 10), parent)
    , m_session(session)
    , m_expenses(expenses)
{
    setWindowIcon(ui::icon(QStringLiteral("window-journal")));
    QToolBar *toolBar = gridWindowToolBar(this);
    m_period = ui::addPeriodBox(toolBar, 1);
    toolBar->addSeparator();

    m_columns = new GridColumns(
        session.journal(),
        {{list::names.name, QStringLiteral(" Тип записи"), kSize.width() - kFirstColumnMargin},
         {list::suma.name, QStringLiteral("Сумма"), 100, Qt::AlignRight | Qt::AlignVCenter,
          Qt::AlignRight | Qt::AlignVCenter},
         {list::dates.name, QStringLiteral("Дата"), 90, Qt::AlignCenter, Qt::AlignCenter},
         {ledger::columns::view::timeText, QStringLiteral("Время"), 80, Qt::AlignCenter, Qt::AlignCenter}},
        this);
    m_grid = addGridUnder(this, toolBar, m_columns, QStringLiteral("Журнал"));
    // The delegate is parented to the grid, so Qt deletes it together with the view that uses it.
    m_delegate = new IncomeHighlightDelegate(session, m_grid);
    m_grid->setItemDelegate(m_delegate);
    // Key presses on the grid pass through eventFilter first, which takes Delete, Return and Enter
    // before the view acts on them.
    m_grid->installEventFilter(this);
    // Focus given to the window goes on to the grid.
    setFocusProxy(m_grid);

    // After every reopening the grid stands on the first row, as the dataset does.
    connect(m_columns, &QAbstractItemModel::modelReset, this, [this] { followReset(); });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                ui::guard(this, [&] {
                    ledger::Dataset &journal = m_session.journal();
                    // Against the rows read so far, never the view's count: counting a
                    // million-row journal at every opening is what made the start slow. A
                    // move past them (Ctrl+End) counts, and reports a count that fails.
                    if (current.isValid() && journal.isOpen() && current.row() < journal.rowCount())
                        journal.moveTo(current.row());
                });
            });
    connect(m_period, &QComboBox::currentIndexChanged, this, ui::guarded(this, [this] { choosePeriod(); }));
    connect(m_grid, &QAbstractItemView::doubleClicked, this, ui::guarded(this, [this] { editCurrent(); }));
    // Only the grid's viewport is repainted when the session changes what is highlighted as
    // income, so the delegate draws the rows again.
    connect(&session, &ledger::Session::incomeHighlightChanged, m_grid->viewport(), qOverload<>(&QWidget::update));
    // Applied once here too, so that a journal already holding rows when the window is built has a
    // current row without waiting for a reset.
    followReset();
}

void JournalWindow::start()
{
    // The period is applied before the column is fitted, so the grid opens on data with its first
    // column sized to the window.
    choosePeriod();
    fitFirstColumn();
}

void JournalWindow::choosePeriod()
{
    ledger::Dataset &journal = m_session.journal();
    journal.close();
    // Index 0 of the period box reads from ListM and any other index from ListZ; the journal is
    // closed before its source changes and opened after.
    journal.setSource(m_period->currentIndex() == 0 ? QStringLiteral("ListM") : QStringLiteral("ListZ"));
    journal.open();
}

void JournalWindow::followReset()
{
    if (m_columns->rowCount() > 0)
        m_grid->setCurrentIndex(m_columns->index(0, 0));
}

void JournalWindow::resizeEvent(QResizeEvent *event)
{
    ui::ChildWindow::resizeEvent(event);
    // The base class handles the resize first; then the first column is stretched to the new
    // width.
    fitFirstColumn();
}

void JournalWindow::fitFirstColumn()
{
    // Skips while there is no grid; qMax keeps a window narrower than 303 pixels from giving a
    // negative width.
    if (m_grid)
        m_grid->setColumnWidth(0, qMax(0, width() - kFirstColumnMargin));
}

int JournalWindow::currentRow() const
{
    const QModelIndex current = m_grid->currentIndex();
    const ledger::Dataset &journal = m_session.journal();
    // Gives -1 when there is no current cell, the journal is closed, or the current row lies
    // beyond the rows the dataset has read; otherwise the view's row is used as the dataset's row.
    if (!current.isValid() || !journal.isOpen() || current.row() >= journal.rowCount())
        return -1;
    return current.row();
}

void JournalWindow::editCurrent()
{
    const int row = currentRow();
    // Without an expense dialog nothing can be edited.
    if (row < 0 || !m_expenses)
        return;
    ledger::Dataset &journal = m_session.journal();
    // Incomes are entered only; they are not edited.
    if (ledger::isIncomeName(journal.valueAt(row, list::names.name).toString()))
        return;
    // The dialog is given the entry's stored id, not the grid row.
    m_expenses->showForEditing(journal.valueAt(row, list::id.name).toLongLong());
}

void JournalWindow::deleteCurrent()
{
    const int row = currentRow();
    if (row < 0)
        return;
    ledger::Dataset &journal = m_session.journal();
    const QString name = journal.valueAt(row, list::names.name).toString();
    const qint64 id = journal.valueAt(row, list::id.name).toLongLong();
    // An income is named in the question by its journal name; every expense gets the same general
    // question.
    const QString question = ledger::isIncomeName(name)
                                 ? QStringLiteral("Удалить текущею запись о \"%1\" ?").arg(name)
                                 : QStringLiteral("Удалить текущею запись о расходах ?");
    if (!ui::askYesNo(this, question))
        return;
    ledger::deleteEntry(m_session.connection(), id);
    // The session is told only after deleteEntry returns; a declined question or an empty grid
    // leaves both the ledger and the session untouched.
    m_session.entriesChanged();
}

bool JournalWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete) {
            ui::guard(this, [this] { deleteCurrent(); });
            // Returning true consumes the key, so the grid does not also act on it; every other
            // event goes to the base class's filter.
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ui::guard(this, [this] { editCurrent(); });
            return true;
        }
    }
    return ui::ChildWindow::eventFilter(watched, event);
}

void JournalWindow::exportShown(ExportFormat format)
{
    // A window opened for the export has not applied its period yet.
    if (!isStarted())
        choosePeriod();
    exportGrid(this, *m_columns, m_grid, format);
}

} // namespace entries
