/*
 * Shows the session's report dataset in a grid, chosen by two combo boxes: the kind, expenses or
 * incomes, and the period. Either box, and start(), runs select, which closes the report, picks
 * one of four sources, swaps the first column's field for incomes, hides price and quantity for
 * them, reopens the report and refits the first column. The first column takes whatever width the
 * window leaves to it, more when the two columns are hidden.
 */
#include "reportwindow.h"

#include "gridcolumns.h"
#include "gridexport.h"
#include "gridwindow.h"

#include "widgets/guard.h"
#include "widgets/widgets.h"
#include "ledger/columns.h"
#include "ledger/session.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QToolBar>

namespace entries {

namespace {

namespace columns = ledger::columns;
constexpr QSize kSize(578, 403);
// At the initial width of 578 the first column gets 222 pixels; with price and quantity hidden it
// gets 354.
constexpr int kFirstColumnMargin = 356;
// What the first column gains when price and quantity are hidden.
constexpr int kHiddenColumnsWidth = 132;

// Positions of the grid's columns, in the order they are given to GridColumns below; select and
// fitFirstColumn address columns by them.
enum ReportColumn { Name, Price, Counts, Sum, Date };
} // namespace

ReportWindow::ReportWindow(ledger::Session &session, QWidget *parent)
    : ui::ChildWindow(kCaption, QStringLiteral("TForm12"), kSize, QPoint(0, 50), parent)
    , m_session(session)
{
    setWindowIcon(ui::icon(QStringLiteral("window-report")));
    QToolBar *toolBar = gridWindowToolBar(this);
    auto *kindLabel = new QLabel(QStringLiteral("   Отчёт по: "), toolBar);
    toolBar->addWidget(kindLabel);
    toolBar->addSeparator();
    m_kind = new QComboBox(toolBar);
    m_kind->setObjectName(QStringLiteral("ComboBox2"));
    m_kind->addItems({QStringLiteral("Расходам"), QStringLiteral("Доходам")});
    m_kind->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    kindLabel->setBuddy(m_kind);
    ui::nameForAccessibility(m_kind, QStringLiteral("Отчёт по"));
    toolBar->addWidget(m_kind);
    m_period = ui::addPeriodBox(toolBar, 0);
    toolBar->addSeparator();

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    m_columns = new GridColumns(session.report(),
                                {{columns::rashod::names.name, QStringLiteral(" Наименование"), kSize.width() - kFirstColumnMargin},
                                 {columns::rashod::price.name, QStringLiteral("Цена"), 70, right, right},
                                 {columns::rashod::counts.name, QStringLiteral("Кол-во"), 60, right, Qt::AlignCenter},
                                 {columns::view::lineAmount, QStringLiteral("Сумма"), 80, right, right},
                                 {columns::list::dates.name, QStringLiteral("Дата"), -1, Qt::AlignCenter,
                                  Qt::AlignCenter}},
                                this);
    m_grid = addGridUnder(this, toolBar, m_columns, QStringLiteral("Отчёт"));
    // Focus given to the window goes to the kind box, not the grid.
    setFocusProxy(m_kind);

    connect(m_kind, &QComboBox::currentIndexChanged, this, ui::guarded(this, [this] { select(); }));
    connect(m_period, &QComboBox::currentIndexChanged, this, ui::guarded(this, [this] { select(); }));
}

void ReportWindow::start()
{
    select();
    m_kind->setFocus();
}

void ReportWindow::select()
{
    // Rows are the kind, expenses then incomes; columns are the period, index 0 then 1. Example:
    // incomes with period 1 read ListDohodAll.
    static const QString sources[2][2] = {{QStringLiteral("ListRashod"), QStringLiteral("ListRashodAll")},
                                          {QStringLiteral("ListDohod"), QStringLiteral("ListDohodAll")}};
    const bool incomes = m_kind->currentIndex() == 1;
    ledger::Dataset &report = m_session.report();
    report.close();
    // Any period index other than 1 reads the first source of the row.
    report.setSource(sources[incomes ? 1 : 0][m_period->currentIndex() == 1 ? 1 : 0]);
    // The first column's field is swapped while the report is closed, before reopening fills the
    // grid.
    m_columns->setField(Name, incomes ? QString(columns::view::incomeType) : QString(columns::rashod::names.name));
    m_grid->setColumnHidden(Price, incomes);
    m_grid->setColumnHidden(Counts, incomes);
    report.open();
    // Refitting after the hiding lets the first column take the width the hidden columns gave up.
    fitFirstColumn();
}

void ReportWindow::resizeEvent(QResizeEvent *event)
{
    ui::ChildWindow::resizeEvent(event);
    fitFirstColumn();
}

void ReportWindow::fitFirstColumn()
{
    if (!m_grid)
        return;
    // Price and quantity are hidden together, so checking one of them tells whether to add their
    // width.
    const int extra = m_grid->isColumnHidden(Price) ? kHiddenColumnsWidth : 0;
    m_grid->setColumnWidth(Name, qMax(0, width() - kFirstColumnMargin + extra));
}

void ReportWindow::exportShown(ExportFormat format)
{
    exportGrid(this, *m_columns, m_grid, format);
}

} // namespace entries
