/*
 * Reads ledger rows into chart series and works out what a chart draws from them: axis steps, tick
 * values, date labels, and point runs cut down to the plot's pixel columns. readSeries turns the
 * asked fields into stored columns, streams one forward query through SeriesCollector, and returns
 * a SeriesTable whose labels are kept either as text per row or as runs of date keys. dateKey
 * turns a stored date text into seconds counted from the Julian day origin, and both series labels
 * and the price history use it. The price history path reads one item's points, and priceFigures
 * sums them up with an exact percentage change.
 */
#include "chartdata.h"

#include "ledger/database.h"
#include "ledger/dataset.h"
#include "ledger/error.h"
#include "ledger/regional.h"
#include "ledger/reads.h"
#include "ledger/schema.h"
#include "ledger/uint128.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace charts {

namespace {

// Marks a row with no value: valueRange and the point reducers skip it, and reducedRuns breaks a
// line there.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// 1, 2, 5 times 10^k for the k-th step from 0.001 upwards.
double stepAt(int index)
{
    // Integer division groups the indices in threes per power of ten: index 0 gives 1 × 10^-3 =
    // 0.001, index 4 gives 2 × 10^-2 = 0.02, index 9 gives 1.
    static const double factors[3] = {1.0, 2.0, 5.0};
    return factors[index % 3] * std::pow(10.0, index / 3 - 3);
}

} // namespace

// Read digit by digit: a chart may read millions of them.
qint64 dateKey(QByteArrayView text)
{
    // Gives -1 for any non-digit in the field; a month or day of -1 makes the date invalid.
    const auto digits = [&text](int at, int count) {
        int value = 0;
        for (int i = at; i < at + count; ++i) {
            const char c = text.at(i);
            if (c < '0' || c > '9')
                return -1;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    // Only the length is checked here; the separators at positions 4 and 7 are never looked at.
    if (text.size() < 10)
        return SeriesTable::kNoLabel;
    const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
    if (!date.isValid())
        return SeriesTable::kNoLabel;
    qint64 seconds = 0;
    // The time is read only when all 19 characters are there; a bad digit in any part leaves the
    // key at midnight. For example, hour 1, minute 2, second 3 give 3723 seconds.
    if (text.size() >= 19) {
        const int h = digits(11, 2), m = digits(14, 2), sec = digits(17, 2);
        if (h >= 0 && m >= 0 && sec >= 0)
            seconds = h * 3600 + m * 60 + sec;
    }
    // Keys sort in time order, and label() gets the day back with / 86400 and the time with %
    // 86400.
    return date.toJulianDay() * 86400 + seconds;
}

// Text labels are stored per row; date labels are stored as runs, each run starting at a row
// position.
QString SeriesTable::label(int position) const
{
    if (position < 0 || position >= size())
        return {};
    if (dateRuns.isEmpty())
        return textLabels.value(position);
    // upper_bound finds the first run that starts after the position, so the run before it covers
    // the position. With runs at 0, 3 and 7, position 5 finds the run at 7 and steps back to the
    // run at 3. The collector always starts the first run at row 0, so std::prev stays valid.
    const auto after = std::upper_bound(dateRuns.begin(), dateRuns.end(), position,
                                        [](int p, const DateRun &run) { return p < run.first; });
    const qint64 key = std::prev(after)->key;
    if (key == kNoLabel)
        return {};
    const QDate date = QDate::fromJulianDay(key / 86400);
    return regional::dateTimeText(QDateTime(date, QTime(0, 0).addSecs(int(key % 86400))));
}

namespace {

// The stored columns a series reads, label first, and how each is read.
struct SeriesColumns
{
    // The label's stored name comes first, then one name per value field; money has one flag per
    // value field.
    QStringList stored;
    bool dateLabels = false;
    QVector<bool> money; // per value field
};

// Throws DatabaseError naming the source on the first unknown field. The label column's kind
// decides whether labels are dates, and each value column's kind decides whether it is read as
// money or as a real number.
SeriesColumns seriesColumns(const ledger::Dataset &dataset, const QStringList &valueFields, const QString &labelField)
{
    SeriesColumns columns;
    QStringList fields = valueFields;
    fields.prepend(labelField);
    for (const QString &field : fields) {
        const int index = dataset.columnIndex(field);
        if (index < 0)
            throw ledger::DatabaseError(QStringLiteral("%1: поле '%2' не найдено").arg(dataset.source(), field));
        columns.stored << dataset.columns().at(index);
    }
    columns.dateLabels = ledger::schema::columnKind(columns.stored.at(0)) == ledger::schema::ColumnKind::Date;
    for (int c = 1; c < columns.stored.size(); ++c)
        columns.money << (ledger::schema::columnKind(columns.stored.at(c)) == ledger::schema::ColumnKind::Money);
    return columns;
}

// Collects rows into a table. The lines of a day come one after another: a date is worked
// out once per run of it and kept once for the run. Dates differ first in their last
// characters, so they are compared from the end.
class SeriesCollector
{
public:
    // One values vector per value field, all filled one entry per row so they stay the same
    // length.
    SeriesCollector(const SeriesColumns &columns, bool keepAmounts)
        : m_columns(&columns)
        , m_keepAmounts(keepAmounts)
    {
        table.values.resize(columns.money.size());
    }

    // The label is row column 0, so value field c is read from row column c + 1.
    void add(const ledger::StoredRow &row)
    {
        addLabel(row.text(0));
        for (int c = 0; c < m_columns->money.size(); ++c)
            addValue(row, c);
        ++table.rows;
    }

    // Filled as rows arrive; readSeries moves it out at the end.
    SeriesTable table;

private:
    void addLabel(QByteArrayView label)
    {
        if (!m_columns->dateLabels) {
            // A NULL label still adds an empty string, so textLabels stays aligned with the row
            // positions.
            table.textLabels.append(label.data() ? QString::fromUtf8(label) : QString());
            return;
        }
        // A NULL date keeps kNoLabel and starts its own run like any other key.
        qint64 key = SeriesTable::kNoLabel;
        if (label.data()) {
            if (!sameAsLast(label)) {
                m_lastKey = dateKey(label);
                // A text longer than the 32-byte buffer stores size -1. sameAsLast never matches
                // -1, so each such row is parsed again.
                m_lastSize = label.size() <= qsizetype(sizeof m_lastDate) ? label.size() : -1;
                if (m_lastSize >= 0)
                    std::memcpy(m_lastDate, label.data(), size_t(m_lastSize));
            }
            key = m_lastKey;
        }
        // A new run begins only when the key changes, so adjacent rows whose texts differ but give
        // the same key share one run.
        if (table.dateRuns.isEmpty() || table.dateRuns.last().key != key)
            table.dateRuns.append({table.rows, key});
    }

    // Sizes are compared first. Since -1 never equals a size, nothing matches before the first
    // date is stored.
    bool sameAsLast(QByteArrayView text) const
    {
        if (text.size() != m_lastSize)
            return false;
        for (qsizetype i = text.size() - 1; i >= 0; --i) {
            if (text.data()[i] != m_lastDate[i])
                return false;
        }
        return true;
    }

    // A money value that is present but cannot be read as Money adds the row to leftOut and stays
    // NaN. An empty real value stays NaN, with a default Money.
    void addValue(const ledger::StoredRow &row, int c)
    {
        bool empty = false;
        double number = kNaN;
        ledger::Money amount;
        if (m_columns->money[c]) {
            const std::optional<ledger::Money> stored = row.amount(c + 1, &empty);
            if (stored) {
                amount = *stored;
                number = amount.toDouble();
            } else if (!empty) {
                table.leftOut.append(table.rows);
            }
        } else {
            const double real = row.real(c + 1, &empty);
            if (!empty) {
                number = real;
                amount = ledger::Money::fromDouble(real);
            }
        }
        table.values[c].append(number);
        // Amounts are kept only for the first value field, one per row, and only when asked for.
        if (c == 0 && m_keepAmounts)
            table.amounts.append(amount);
    }

    const SeriesColumns *m_columns;
    bool m_keepAmounts;
    // These three fields cache the previous date text, its length and its key.
    char m_lastDate[32] = {};
    qsizetype m_lastSize = -1;
    qint64 m_lastKey = SeriesTable::kNoLabel;
};

} // namespace

SeriesTable readSeries(ledger::Dataset &dataset, const QStringList &valueFields, const QString &labelField, int limit,
                       bool keepAmounts)
{
    // A closed dataset throws before any column is looked up.
    if (!dataset.isOpen())
        throw ledger::DatabaseError(QStringLiteral("Набор данных %1 закрыт").arg(dataset.source()));
    const SeriesColumns columns = seriesColumns(dataset, valueFields, labelField);
    // Row by row through the dataset's blocks would read the view in many pieces; one
    // forward pass straight from the engine reads a long ledger in one go.
    const QString sql = ledger::reads::viewColumns(dataset.source(), columns.stored, limit >= 0);
    // A negative limit reads every row; otherwise the limit is bound as the query's only
    // parameter.
    QVariantList params;
    if (limit >= 0)
        params << limit;
    SeriesCollector collector(columns, keepAmounts);
    dataset.connection()->forEachRow(sql, params, [&collector](const ledger::StoredRow &row) {
        collector.add(row);
        // Returning true lets the pass go on to the next row.
        return true;
    });
    return std::move(collector.table);
}

// The first table, in the given order, that is long enough to hold the position gives the label;
// shorter tables are skipped.
QString positionLabel(const QVector<const SeriesTable *> &tablesInSeriesOrder, int position)
{
    for (const SeriesTable *table : tablesInSeriesOrder) {
        if (position >= 0 && position < table->size())
            return table->label(position);
    }
    return {};
}

// The longest table's size, or 0 when there are no tables.
int positionCount(const QVector<const SeriesTable *> &tables)
{
    int count = 0;
    for (const SeriesTable *table : tables)
        count = std::max(count, table->size());
    return count;
}

// Picks the smallest step on the 1-2-5 ladder whose spacing on screen, step / span × pixels,
// reaches the label width. With span 1000, 500 pixels and 60-pixel labels, a step of 100 gives 50
// pixels and 200 gives 100, so 200 is chosen. A span that is not positive, or is NaN or infinite,
// gives 0.001.
double labelStep(double span, double axisPixels, double labelPixels)
{
    if (!(span > 0.0) || !(axisPixels > 0.0) || !std::isfinite(span))
        return stepAt(0);
    // Labels narrower than one pixel count as one pixel.
    const double needed = std::max(labelPixels, 1.0);
    // 1e20 is far beyond any money amount; the loop always ends.
    for (int index = 0; index < 70; ++index) {
        const double step = stepAt(index);
        if (step / span * axisPixels >= needed)
            return step;
    }
    return stepAt(69);
}

// Gives every multiple of step from low to high. With low 0.3, high 2 and step 0.5, first =
// ceil(0.6) = 1 and last = floor(4) = 4, which gives 0.5, 1, 1.5 and 2.
QVector<double> tickValues(double low, double high, double step)
{
    QVector<double> ticks;
    if (!(step > 0.0) || !(high >= low) || !std::isfinite(low) || !std::isfinite(high))
        return ticks;
    // Allow for the rounding of the ends so that an end on a multiple is included.
    const double slack = 1e-9;
    const double first = std::ceil(low / step - slack);
    const double last = std::floor(high / step + slack);
    // A range that would need more than 10001 ticks gives none instead of a huge list.
    if (last - first > 10000)
        return ticks;
    for (double k = first; k <= last; k += 1.0)
        ticks.append(k * step);
    return ticks;
}

QString valueText(double value)
{
    if (!std::isfinite(value))
        return {};
    // Clamping to 99% of the largest amount Money can hold keeps fromDouble in range; a non-finite
    // value gives empty text.
    const double limit = double(std::numeric_limits<qint64>::max() / ledger::Money::Scale) * 0.99;
    return regional::groupedText(ledger::Money::fromDouble(std::clamp(value, -limit, limit)));
}

// Returns the next multiple of the step strictly above the largest rate, and never less than 60.
// If the step settles at 20 and the largest rate is 75, the top is (floor(3.75) + 1) × 20 = 80. A
// rate below 60, or NaN, gives 60.
double rateAxisTop(double largestRate, double axisPixels, double labelPixels)
{
    constexpr double leastTop = 60.0;
    if (!(largestRate >= leastTop))
        return leastTop;
    // The step depends on the range and the range on the step; a few rounds settle it.
    // Every round's top lies above the largest rate, so whichever round is last covers it.
    double top = largestRate;
    for (int round = 0; round < 8; ++round) {
        const double step = labelStep(top, axisPixels, labelPixels);
        const double next = std::max(leastTop, (std::floor(largestRate / step + 1e-9) + 1.0) * step);
        if (std::abs(next - top) <= step * 1e-9)
            break;
        top = next;
    }
    return top;
}

// NaN values are skipped. With no other value it returns false and sets both ends to 0.
bool valueRange(const QVector<const QVector<double> *> &series, double *low, double *high)
{
    bool any = false;
    double lo = 0.0;
    double hi = 0.0;
    for (const QVector<double> *values : series) {
        for (const double v : *values) {
            if (std::isnan(v))
                continue;
            if (!any) {
                lo = hi = v;
                any = true;
            } else {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    *low = lo;
    *high = hi;
    return any;
}

// The range is widened by one index on each side so that lines run past the plot's edges, then
// clamped to the data. With count 100, from 10.4 and to 20.2, first = 9 and last = 22.
QVector<QVector<QPointF>> reducedRuns(int count, double from, double to, int columns, const ValuesOf &valuesOf,
                                      const ColumnOf &columnOf)
{
    QVector<QVector<QPointF>> runs;
    if (count == 0 || !(to >= from))
        return runs;
    const int first = std::clamp(int(std::floor(from)) - 1, 0, count - 1);
    const int last = std::clamp(int(std::ceil(to)) + 1, 0, count - 1);
    if (first > last)
        return runs;
    const int shown = last - first + 1;
    columns = std::max(columns, 1);

    QVector<QPointF> run;
    const auto endRun = [&] {
        if (!run.isEmpty())
            runs.append(std::move(run));
        run = {};
    };

    // Up to four points per pixel column, every point is drawn and each NaN breaks the run.
    if (shown <= 4 * columns) {
        const QVector<double> values = valuesOf(first, last);
        for (int i = 0; i < values.size(); ++i) {
            if (std::isnan(values[i]))
                endRun();
            else
                run.append(QPointF(first + i, values[i]));
        }
        endRun();
        return runs;
    }

    // With 1000 shown and 100 columns, each column covers 10 indices; column 3 asks for first + 30
    // up to, but not including, first + 40.
    const double perColumn = double(shown) / columns;
    for (int column = 0; column < columns; ++column) {
        const int begin = first + int(std::floor(column * perColumn));
        const int end = std::min(last + 1, first + int(std::floor((column + 1) * perColumn)));
        const ColumnPoints points = columnOf(begin, end);
        // A column with no value ends the run, which leaves a gap in the line.
        if (!points.any) {
            endRun();
            continue;
        }
        // The first, lowest, highest and last points are appended in x order, and a pick with the
        // same x as the one before it is dropped.
        const bool lowFirst = points.lowest.x() <= points.highest.x();
        const QPointF picks[4] = {points.first, lowFirst ? points.lowest : points.highest,
                                  lowFirst ? points.highest : points.lowest, points.last};
        for (int i = 0; i < 4; ++i) {
            if (i == 0 || picks[i].x() != picks[i - 1].x())
                run.append(picks[i]);
        }
    }
    endRun();
    return runs;
}

// valuesOf gives an inclusive slice. columnOf scans the half-open range, skips NaN, and on ties
// keeps the earliest lowest and highest index.
QVector<QVector<QPointF>> visiblePoints(const QVector<double> &values, double from, double to, int columns)
{
    const auto valuesOf = [&values](int first, int last) { return values.mid(first, last - first + 1); };
    const auto columnOf = [&values](int begin, int end) {
        int firstAt = -1, lastAt = -1, lowAt = -1, highAt = -1;
        for (int i = begin; i < end; ++i) {
            const double v = values[i];
            if (std::isnan(v))
                continue;
            if (firstAt < 0)
                firstAt = lowAt = highAt = i;
            lastAt = i;
            if (v < values[lowAt])
                lowAt = i;
            if (v > values[highAt])
                highAt = i;
        }
        ColumnPoints points;
        if (firstAt < 0)
            return points;
        const auto at = [&values](int i) { return QPointF(i, values[i]); };
        points = {true, at(firstAt), at(lowAt), at(highAt), at(lastAt)};
        return points;
    };
    return reducedRuns(int(values.size()), from, to, columns, valuesOf, columnOf);
}

// Rows with a valid day and a readable price become points. A valid day with a price that is
// present but unreadable is counted in leftOut. A row whose date is not valid is dropped and not
// counted. leftOut may be null.
QVector<PricePoint> readPriceHistory(const ledger::Connection &connection, const QString &item, bool wholePeriod,
                                     int *leftOut)
{
    QVector<PricePoint> points;
    int outOfRange = 0;
    connection.forEachRow(ledger::reads::priceHistory(wholePeriod), {item}, [&](const ledger::StoredRow &row) {
        const qint64 when = dateKey(row.text(0));
        bool empty = false;
        const std::optional<ledger::Money> price = row.amount(1, &empty);
        // A date the engine let through but that names no day cannot stand on a time axis.
        if (when != SeriesTable::kNoLabel && price)
            points.append({when, *price});
        else if (when != SeriesTable::kNoLabel && !empty)
            ++outOfRange;
        return true;
    });
    if (leftOut)
        *leftOut = outOfRange;
    return points;
}

QStringList readItemNames(const ledger::Connection &connection)
{
    QStringList names;
    connection.forEachRow(ledger::reads::itemNames(), {}, [&names](const ledger::StoredRow &row) {
        names << QString::fromUtf8(row.text(0));
        return true;
    });
    // Names are ordered by Russian collation. Names the collator counts as equal but that differ
    // are ordered by code unit, so the order does not depend on read order.
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    std::stable_sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

// Only a space at either end, or one next to another space, is replaced with a visible mark: in "a
// b" both spaces change, while "a b" stays as it is. The end checks come first, so name[i - 1] and
// name[i + 1] stay in range.
QString visibleSpaces(const QString &name)
{
    const QChar space = QLatin1Char(' ');
    QString shown = name;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] != space)
            continue;
        const bool atEnd = i == 0 || i == name.size() - 1;
        if (atEnd || name[i - 1] == space || name[i + 1] == space)
            shown[i] = QChar(0x2423);
    }
    return shown;
}

QString newestItemName(const ledger::Connection &connection)
{
    return connection.scalar(ledger::reads::newestItemName()).toString();
}

// An empty list gives zero purchases and default figures.
PriceFigures priceFigures(const QVector<PricePoint> &points)
{
    PriceFigures figures;
    figures.purchases = int(points.size());
    if (points.isEmpty())
        return figures;
    figures.first = points.first().price;
    figures.last = points.last().price;
    figures.lowest = figures.highest = figures.first;
    for (const PricePoint &point : points) {
        figures.lowest = std::min(figures.lowest, point.price);
        figures.highest = std::max(figures.highest, point.price);
    }
    const qint64 first = figures.first.ticks();
    // With a first price of zero no change can be computed, so change keeps its default.
    if (first == 0)
        return figures;
    // Hundredths of a per cent, exactly, ties to even; from a negative first price the sign
    // still tells a rise from a fall. The difference of two amounts may need 64 bits unsigned.
    const qint64 last = figures.last.ticks();
    const bool fell = last < first;
    const quint64 difference = fell ? quint64(first) - quint64(last) : quint64(last) - quint64(first);
    // For example, if the first price is 200 and the last is 150, the difference is 50; 50 × 10000
    // / 200 gives 2500 hundredths of a per cent, and since the price fell this becomes -25 %. If
    // signedValue yields nothing, change keeps its default.
    const ledger::UInt128 hundredths =
        ledger::UInt128::product(difference, 10000).dividedRoundingHalfEven(ledger::magnitude(first));
    if (const auto ticks = ledger::signedValue(fell, hundredths.times(100)))
        figures.change = ledger::Money::fromTicks(*ticks);
    return figures;
}

QString percentText(ledger::Money percent)
{
    const QString number = regional::amountText(percent);
    // Only a positive percentage gets a "+" added in front.
    return (percent > ledger::Money() ? QStringLiteral("+") : QString()) + number + QChar(0x00A0) + QLatin1Char('%');
}

QVector<QPair<double, QString>> dateTicks(qint64 baseDay, double from, double to, double pixelsPerDay,
                                          double labelPixels)
{
    QVector<QPair<double, QString>> ticks;
    if (!(to >= from) || !(pixelsPerDay > 0.0) || !std::isfinite(from) || !std::isfinite(to))
        return ticks;
    // The label width in days. With 80-pixel labels at 4 pixels a day, 20 days are needed: 14 days
    // is too few, so one month (28 days) is chosen, with a tick on the first of each month.
    const double needed = std::max(labelPixels, 1.0) / pixelsPerDay; // days between labels
    const qint64 firstDay = baseDay + qint64(std::ceil(from - 1e-9));
    const qint64 lastDay = baseDay + qint64(std::floor(to + 1e-9));
    // Positions count days from baseDay; add keeps only days between from and to.
    const auto add = [&](qint64 julianDay) {
        const double position = double(julianDay - baseDay);
        if (position >= from - 1e-9 && position <= to + 1e-9)
            ticks.append({position, regional::shortDate(QDate::fromJulianDay(julianDay))});
    };

    // The shortest month has 28 days and a year 365: labels of a step never stand closer.
    for (const int days : {1, 2, 7, 14}) {
        if (days >= needed) {
            for (qint64 day = firstDay; day <= lastDay; ++day) {
                if (day % days == 0)
                    add(day);
            }
            return ticks;
        }
    }
    const QDate start = QDate::fromJulianDay(firstDay);
    const QDate end = QDate::fromJulianDay(lastDay);
    for (const int months : {1, 2, 3, 6}) {
        if (months * 28 >= needed) {
            for (QDate month(start.year(), start.month(), 1); month <= end; month = month.addMonths(1)) {
                // The month index is year × 12 + month − 1, so a 3-month step falls on months 1,
                // 4, 7 and 10, and a 6-month step on months 1 and 7.
                if ((month.year() * 12 + month.month() - 1) % months == 0)
                    add(month.toJulianDay());
            }
            return ticks;
        }
    }
    int years = 1;
    // Years run 1, 2, 5, 10 … up to 5000; if no step is wide enough, the last one, 5000, is used.
    for (int index = 0; index < 12; ++index) {
        static const int factors[3] = {1, 2, 5};
        years = factors[index % 3] * int(std::pow(10, index / 3));
        if (years * 365.0 >= needed)
            break;
    }
    for (int year = start.year(); year <= end.year() + 1; ++year) {
        if (year % years == 0)
            add(QDate(year, 1, 1).toJulianDay());
    }
    return ticks;
}

// The binary searches need the points sorted by x. first is the last point before from and last is
// the first point after to, so the trace runs off both edges.
QVector<QPointF> visibleTrace(const QVector<QPointF> &points, double from, double to, int columns)
{
    QVector<QPointF> shown;
    const int count = int(points.size());
    if (count == 0 || !(to >= from))
        return shown;
    const auto byX = [](const QPointF &p, double x) { return p.x() < x; };
    int first = int(std::lower_bound(points.begin(), points.end(), from, byX) - points.begin()) - 1;
    int last = int(std::upper_bound(points.begin(), points.end(), to,
                                    [](double x, const QPointF &p) { return x < p.x(); })
                   - points.begin());
    first = std::clamp(first, 0, count - 1);
    last = std::clamp(last, 0, count - 1);
    if (first > last)
        return shown;
    columns = std::max(columns, 1);
    // The same threshold as reducedRuns: up to four points per column, every point is kept.
    if (last - first + 1 <= 4 * columns) {
        shown.reserve(last - first + 1);
        for (int i = first; i <= last; ++i)
            shown.append(points[i]);
        return shown;
    }

    // A zero-width range uses a span of 1, which keeps the column division finite.
    const double span = to > from ? to - from : 1.0;
    // The neighbours outside the range stand in columns of their own.
    const auto columnOf = [&](double x) {
        if (x < from)
            return -1;
        if (x > to)
            return columns;
        return std::min(columns - 1, int(std::floor((x - from) / span * columns)));
    };
    // Walks groups of neighbouring points that fall in the same column. Each group adds its first
    // point, its low and high in x order, and its last point, dropping a pick only when it repeats
    // the one just before it.
    int i = first;
    while (i <= last) {
        const int column = columnOf(points[i].x());
        int lowAt = i, highAt = i, end = i;
        while (end + 1 <= last && columnOf(points[end + 1].x()) == column) {
            ++end;
            if (points[end].y() < points[lowAt].y())
                lowAt = end;
            if (points[end].y() > points[highAt].y())
                highAt = end;
        }
        int previous = -1;
        for (const int pick : {i, std::min(lowAt, highAt), std::max(lowAt, highAt), end}) {
            if (pick != previous)
                shown.append(points[pick]);
            previous = pick;
        }
        i = end + 1;
    }
    return shown;
}

} // namespace charts
