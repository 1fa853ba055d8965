/*
 * Shows the session's chart-rates dataset as three lines over one shared run of positions, one
 * line for each rate column. load empties the chart, reopens the dataset on one of two sources
 * chosen by the period, reads the columns into m_rates and redraws. showSeries gives each line its
 * column and the axis its labels, and the vertical rule reads m_rates through largestRate each
 * time it is asked.
 */
#include "rateschart.h"

#include "plot.h"

#include "ledger/columns.h"
#include "ledger/dataset.h"
#include "ledger/session.h"

#include <QColor>

#include <algorithm>

namespace charts {

namespace {

namespace valuta = ledger::columns::valuta;

// showSeries pairs m_lines with m_rates.values by index, so the lines in the constructor are
// listed in the order of these fields.
const QStringList kRateFields = {valuta::kurs1.name, valuta::kurs2.name, valuta::kurs3.name};

} // namespace

WindowLook RatesChart::look()
{
    WindowLook look;
    look.caption = QStringLiteral("График изменения курса валют");
    look.objectName = QStringLiteral("TForm4");
    look.size = QSize(553, 365);
    look.place = QPoint(50, 100);
    look.preselected = 1;
    look.tooltips = false;
    look.icon = QStringLiteral("window-rates");
    look.whiteBackground = false;
    return look;
}

RatesChart::RatesChart(ledger::Session &session, QWidget *parent)
    : ChartWindow(session, look(), parent)
{
    m_lines = {plot().addLine(QStringLiteral("Доллар"), QColor(0, 128, 192), 2, QStringLiteral("Series1")),
               plot().addLine(QStringLiteral("Евро"), QColor(253, 126, 0), 2, QStringLiteral("Series2")),
               plot().addLine(QStringLiteral("Фунт"), QColor(128, 0, 255), 2, QStringLiteral("Series3"))};
    plot().setGridMidway(true);
    // From 0, and high enough that no rate shown is cut off.
    plot().setVerticalRule([this](const QRectF &area) {
        // A plot area under 20 pixels high is reckoned as 200 pixels, so the top is still worked
        // out.
        return qMakePair(0.0, rateAxisTop(largestRate(), area.height() >= 20 ? area.height() : 200.0,
                                          plot().labelPixels()));
    });
    showSeries();
}

double RatesChart::largestRate() const
{
    // Starting at 0, the result stays 0 when there are no values or only negative or NaN ones,
    // since a NaN never compares greater.
    double largest = 0.0;
    for (const QVector<double> &column : m_rates.values) {
        for (const double rate : column) {
            if (rate > largest)
                largest = rate;
        }
    }
    return largest;
}

void RatesChart::load(bool wholePeriod)
{
    ledger::Dataset &rates = session().chartRates();
    // Emptied and redrawn before reading, so the old rates are not shown under the new period
    // while the read runs or after it fails.
    m_rates = {};
    setLeftOut(0);
    showSeries();
    rates.close();
    rates.setSource(wholePeriod ? QStringLiteral("GrafikValutaAll") : QStringLiteral("GrafikValuta"));
    rates.open();
    m_rates = readSeries(rates, kRateFields, valuta::dates.name);
    setLeftOut(int(m_rates.leftOut.size()));
    showSeries();
}

void RatesChart::showSeries()
{
    for (int i = 0; i < m_lines.size(); ++i)
        plot().setLineValues(m_lines.at(i), i < m_rates.values.size() ? m_rates.values.at(i) : QVector<double>());
    const int count = m_rates.size();
    // No rates give the range 0..1, one rate gives -0.5..0.5 with its point in the middle, and
    // three rates give 0..2.
    const double last = count > 1 ? count - 1 : (count == 1 ? 0.5 : 1.0);
    plot().setHorizontal(count == 1 ? -0.5 : 0.0, last, count,
                         [this](int p) { return m_rates.label(p); },
                         LabelFit::SkipOverlapping);
    plot().reload();
}

} // namespace charts
