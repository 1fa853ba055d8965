/*
 * Draws incomes and expenses as two lines over shared horizontal positions, read from the
 * session's two chart datasets. load points the datasets at the month's or the whole period's
 * sources. For the whole period it tries a per-day expense summary and keeps it only when it is
 * sound; otherwise it reads a plain expense table. It then reads the incomes, and showSeries hands
 * everything to the Plot. In day mode the expense line is computed on each redraw by
 * wholePeriodExpenses from ledger lookups. Labels and the vertical range draw on both series.
 */
#include "incomeexpensechart.h"

#include "plot.h"

#include "widgets/guard.h"

#include "ledger/columns.h"
#include "ledger/database.h"
#include "ledger/dataset.h"
#include "ledger/error.h"
#include "ledger/session.h"

#include <QChart>
#include <QColor>

#include <algorithm>

namespace charts {

namespace {

// A table with no value fields yields a shared empty vector, so callers can always take a
// reference.
const QVector<double> &firstColumn(const SeriesTable &table)
{
    static const QVector<double> none;
    return table.values.isEmpty() ? none : table.values.first();
}

} // namespace

WindowLook IncomeExpenseChart::look()
{
    WindowLook look;
    look.caption = QStringLiteral("График расхода и дохода");
    look.objectName = QStringLiteral("TForm3");
    look.size = QSize(518, 381);
    look.place = QPoint(100, 50);
    look.preselected = 0;
    look.tooltips = true;
    look.icon = QStringLiteral("window-income-expense");
    look.whiteBackground = true;
    return look;
}

IncomeExpenseChart::IncomeExpenseChart(ledger::Session &session, QWidget *parent)
    : ChartWindow(session, look(), parent)
{
    m_incomeLine = plot().addLine(QStringLiteral("Доходы"), QColor(0, 128, 0), 3, QStringLiteral("Series1"));
    m_expenseLine = plot().addLine(QStringLiteral("Расходы"), QColor(255, 0, 128), 3, QStringLiteral("Series2"));
    // The plot asks for the vertical range each time it needs it; the rectangle passed in is not
    // used.
    plot().setVerticalRule([this](const QRectF &) { return verticalRange(); });
    // With every table still empty, the plot starts out blank until start loads a period.
    showSeries();
}

const SeriesTable &IncomeExpenseChart::expenseLabels() const
{
    // In day mode the expense positions are labelled from the day summary's own label table.
    return m_byDays ? m_expenseDays.labels : m_expenses;
}

QString IncomeExpenseChart::labelAt(int position) const
{
    // Incomes come first, so where both series have a row at a position, the income row's label is
    // shown.
    return positionLabel({&m_incomes, &expenseLabels()}, position);
}

QPair<double, double> IncomeExpenseChart::verticalRange() const
{
    double low = 0.0, high = 1.0;
    bool any = false;
    if (m_byDays) {
        double incomeLow = 0.0, incomeHigh = 0.0;
        const bool incomes = valueRange({&firstColumn(m_incomes)}, &incomeLow, &incomeHigh);
        // The day summary sets the range first; the income range is merged in only when it has a
        // value.
        any = m_expenseDays.range(&low, &high);
        if (incomes) {
            low = any ? std::min(low, incomeLow) : incomeLow;
            high = any ? std::max(high, incomeHigh) : incomeHigh;
            any = true;
        }
    } else {
        any = valueRange({&firstColumn(m_incomes), &firstColumn(m_expenses)}, &low, &high);
    }
    // With no value at all, the axis defaults to 0..1.
    if (!any)
        return qMakePair(0.0, 1.0);
    // A flat series is stretched to include zero: every value 5 gives 0..5, and every value -3
    // gives -3..0.
    if (low == high)
        return qMakePair(std::min(low, 0.0), std::max(high, 0.0));
    return qMakePair(low, high);
}

QVector<QVector<QPointF>> IncomeExpenseChart::wholePeriodExpenses(double from, double to, int columns)
{
    QVector<QVector<QPointF>> runs;
    // One error box for a ledger that cannot be read, not one for every redraw (nor one
    // for each redraw while the box is up).
    if (m_lookupFailed)
        return runs;
    // The flag is set before the guarded call, so a redraw while the error box is up returns
    // nothing. It is cleared only when ui::guard reports success.
    m_lookupFailed = true;
    m_lookupFailed = !ui::guard(this, [&] {
        const ledger::Connection *connection = session().chartExpenses().connection();
        if (!connection)
            throw ledger::DatabaseError(QStringLiteral("База данных не открыта"));
        LedgerLineLookup lookup(*connection);
        runs = visibleDayPoints(m_expenseDays, lookup, from, to, columns);
    });
    return runs;
}

void IncomeExpenseChart::load(bool wholePeriod)
{
    ledger::Dataset &expenses = session().chartExpenses();
    ledger::Dataset &incomes = session().chartIncomes();
    // Every table is reset before reading, so a failure cannot leave data of the previous period
    // on screen.
    m_expenses = {};
    m_expenseDays = {};
    m_byDays = false;
    m_lookupFailed = false;
    m_incomes = {};
    try {
        // Both datasets are closed before their source changes, and both are reopened afterwards.
        expenses.close();
        incomes.close();
        expenses.setSource(wholePeriod ? QStringLiteral("GrafRashodAll") : QStringLiteral("GrafRashod"));
        incomes.setSource(wholePeriod ? QStringLiteral("GrafDohodAll") : QStringLiteral("GrafDohod"));
        expenses.open();
        incomes.open();
        // The note is cleared first, so a failed read does not keep the last period's count.
        setLeftOut(0);
        if (wholePeriod) {
            m_expenseDays = readLineDays(*expenses.connection());
            // Day mode is used only when the summary is sound.
            m_byDays = m_expenseDays.sound;
        }
        if (!m_byDays) {
            // An unsound summary is dropped and the full expense table is read instead.
            m_expenseDays = {};
            m_expenses = readSeries(expenses, {ledger::columns::view::lineAmount}, ledger::columns::rashod::dates.name);
        }
        m_incomes = readSeries(incomes, {ledger::columns::list::suma.name}, ledger::columns::list::dates.name);
        // In day mode m_expenses stays empty, so then only the incomes' left-out amounts are
        // counted.
        setLeftOut(int(m_expenses.leftOut.size() + m_incomes.leftOut.size()));
    } catch (...) {
        // What was read before the failure is shown; nothing of the last period stays.
        showSeries();
        throw;
    }
    showSeries();
}

void IncomeExpenseChart::showSeries()
{
    plot().setLineValues(m_incomeLine, firstColumn(m_incomes));
    if (m_byDays)
        plot().setLineRule(m_expenseLine, m_expenseDays.size(), [this](double from, double to, int columns) {
            return wholePeriodExpenses(from, to, columns);
        });
    else
        plot().setLineValues(m_expenseLine, firstColumn(m_expenses));
    const int count = positionCount({&m_incomes, &expenseLabels()});
    // A single position gets the range -0.5..0.5, centring its point; no positions give 0..1; n
    // positions give 0..n-1.
    const double last = count > 1 ? count - 1 : (count == 1 ? 0.5 : 1.0);
    plot().setHorizontal(count == 1 ? -0.5 : 0.0, last, count, [this](int p) { return labelAt(p); },
                         LabelFit::SkipOverlapping);
    plot().reload();
}

} // namespace charts
