/*
 * Decoding and tidying of text and amounts read from import files, and the turning of a statement
 * operation into a candidate. decodeText tries strict UTF-8 and falls back to windows-1251;
 * cleanText and fitted make each text fit a ledger column, adding to a warnings list whenever they
 * cut. parseDecimal and fromKopecks give exact amounts as ticks with four decimals of a unit,
 * checking overflow at every step. candidateOf uses the cleaning and cutting to build an expense
 * or income candidate, and RowKeys numbers repeated keys within one file.
 */
#include "readtext.h"

#include "ledger/error.h"
#include "ledger/regional.h"

#include <QHash>
#include <QStringDecoder>

namespace imports::detail {

namespace {

// 0x80..0xFF of windows-1251; 0x98 is unassigned.
constexpr char16_t kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

} // namespace

QString decodeWindows1251(const QByteArray &bytes)
{
    // One UTF-16 unit per byte: every byte maps to a single character, so the string is sized once
    // and filled through a pointer.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Below 0x80 the byte is ASCII and maps to itself; 0x80 to 0xBF go through the table
        // indexed from 0; from 0xC0 on the letters follow linearly, so 0xC0 gives U+0410 and 0xFF
        // gives U+044F.
        if (byte < 0x80)
            *out++ = QChar(char16_t(byte));
        else if (byte < 0xC0)
            *out++ = QChar(kHigh[byte - 0x80]);
        else // А..я run in order
            *out++ = QChar(char16_t(0x0410 + byte - 0xC0));
    }
    return text;
}

QString decodeText(const QByteArray &bytes)
{
    // A leading byte-order mark decides the encoding outright and is not kept in the text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // A stateless decoder handles the whole array in one call, so hasError reports any invalid
    // sequence in it; one such sequence sends all the bytes to windows-1251.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? decodeWindows1251(bytes) : text;
}

QString cleanText(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A high surrogate followed by a low one is a valid pair and is copied whole, with i
        // advanced past its second half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            clean.append(c).append(text.at(++i));
        } else if (c.isSurrogate()) {
            clean.append(QChar(QChar::ReplacementCharacter));
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            clean.append(QLatin1Char(' '));
        } else {
            clean.append(c);
        }
    }
    return clean.trimmed();
}

QString fitted(const QString &text, const ledger::columns::Column &column, QStringList &warnings, int reserved)
{
    // The reserved characters belong to a prefix stored with the text, as candidateOf reserves for
    // income types.
    const int limit = column.limit - reserved;
    // Characters as the engine counts them: a surrogate pair is one.
    qsizetype characters = 0;
    qsizetype cut = -1;
    // Counts characters by skipping low surrogates, and records in cut the UTF-16 index of the
    // character at position limit - 1.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isLowSurrogate())
            continue;
        if (characters == limit - 1)
            cut = i;
        ++characters;
    }
    // A limit below 1 leaves the text unchanged, since there would be no room even for the
    // ellipsis.
    if (characters <= limit || limit < 1)
        return text;
    warnings << QStringLiteral("Текст поля «%1» обрезан до %2 символов: «%3…»")
                    .arg(QString::fromUtf8(column.caption))
                    .arg(limit)
                    .arg(text.left(qMin<qsizetype>(cut, 40)));
    // limit - 1 characters plus the ellipsis make exactly limit. Example: limit 5 and abcdefg give
    // cut 4 and abcd…, five characters.
    return text.left(cut) + QChar(0x2026);
}

std::optional<ledger::Money> parseDecimal(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Ordinary, no-break and narrow no-break spaces are skipped around the number and its sign.
    const auto skipSpaces = [&] {
        while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QChar(0x00A0) || text[i] == QChar(0x202F)))
            ++i;
    };
    skipSpaces();
    bool negative = false;
    // A hyphen-minus or the Unicode minus sign makes the value negative; a plus sign is accepted
    // and dropped.
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+') || text[i] == QChar(0x2212))) {
        negative = text[i] != QLatin1Char('+');
        ++i;
    }
    skipSpaces();
    quint64 ticks = 0;
    // The magnitude is collected unsigned up to 2^63, so the most negative qint64 can still be
    // read; the sign is applied at the end.
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max()) + 1; // |min|
    int digits = 0;
    int decimals = -1; // none seen before the separator
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 0x80) {
            // A fifth decimal is refused, not rounded.
            if (decimals >= 4)
                return std::nullopt;
            // Checked before multiplying: ticks * 10 + 9 then stays within limit, so the unsigned
            // value cannot wrap.
            if (ticks > (limit - 9) / 10)
                return std::nullopt;
            ticks = ticks * 10 + quint64(c.unicode() - '0');
            ++digits;
            if (decimals >= 0)
                ++decimals;
        } else if ((c == QLatin1Char(',') || c == QLatin1Char('.')) && decimals < 0) {
            decimals = 0;
        } else if ((c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F)) && decimals < 0 && digits > 0) {
            continue; // digit grouping
        } else {
            break;
        }
    }
    skipSpaces();
    // Trailing text other than spaces, or no digit at all as in a lone comma, gives nothing.
    if (i != n || digits == 0)
        return std::nullopt;
    // Scales to four decimals. Example: 12,5 has one decimal and 125 becomes 125000; 12,50 has two
    // and 1250 becomes 125000; 1 234,56 becomes 12345600.
    for (int d = qMax(decimals, 0); d < 4; ++d) {
        if (ticks > limit / 10)
            return std::nullopt;
        ticks *= 10;
    }
    // 2^63 itself fits only as a negative value.
    if (ticks > limit || (!negative && ticks == limit))
        return std::nullopt;
    return ledger::Money::fromTicks(negative ? qint64(0 - ticks) : qint64(ticks));
}

std::optional<ledger::Money> fromKopecks(qint64 kopecks)
{
    // A kopeck is 100 ticks; bounding by max / 100 on both sides keeps the product within qint64.
    constexpr qint64 most = std::numeric_limits<qint64>::max() / 100;
    if (kopecks > most || kopecks < -most)
        return std::nullopt;
    return ledger::Money::fromTicks(kopecks * 100);
}

bool isPlausible(const QDate &date)
{
    // Years outside 1900 to 9999 are refused even when QDate holds them.
    return date.isValid() && date.year() >= 1900 && date.year() <= 9999;
}

void refuseFile(const QString &fileName, const QString &reason)
{
    throw ledger::ConversionError(QStringLiteral("Файл «%1» не удалось прочитать: %2").arg(fileName, reason));
}

QString keyAmount(ledger::Money amount)
{
    return QString::number(amount.ticks());
}

QString shownAmount(ledger::Money amount)
{
    return regional::amountText(amount);
}

Candidate candidateOf(const Operation &operation)
{
    Candidate candidate;
    candidate.moment = operation.moment;
    candidate.key = operation.key;
    candidate.origin = operation.origin;
    const QString description = cleanText(operation.description);
    candidate.title = description;
    candidate.comment = fitted(cleanText(operation.comment), ledger::columns::list::comments, candidate.warnings);
    // Money going out becomes an expense of one line, its price the absolute amount and its
    // quantity 1; zero and positive amounts become incomes.
    if (operation.amount < ledger::Money()) {
        candidate.direction = Direction::Expense;
        candidate.amount = ledger::Money() - operation.amount;
        ledger::ExpenseLine line;
        // An empty description gets a fixed line name, so the expense never has a nameless line.
        line.name = fitted(description.isEmpty() ? QStringLiteral("Операция по выписке") : description,
                           ledger::columns::rashod::names, candidate.warnings);
        line.price = candidate.amount;
        line.counts = ledger::Money::fromUnits(1);
        line.date = operation.moment.date();
        candidate.lines << line;
    } else {
        candidate.direction = Direction::Income;
        candidate.amount = operation.amount;
        QString type = cleanText(operation.incomeType);
        // The income type falls back to the description, then to a fixed text.
        if (type.isEmpty())
            type = description.isEmpty() ? QStringLiteral("Поступление по выписке") : description;
        // The journal row is named "Доход - <type>", and its column is the shorter one.
        candidate.incomeType =
            fitted(type, ledger::columns::list::names, candidate.warnings, int(ledger::kIncomePrefix.size()));
    }
    return candidate;
}

QString RowKeys::next(const QString &rowKey)
{
    // operator[] inserts 0 for a new key, so the first row keeps the key as it is, the second gets
    // key#2, the third key#3.
    const int seen = m_seen[rowKey]++;
    return seen == 0 ? rowKey : rowKey + QStringLiteral("#%1").arg(seen + 1);
}

} // namespace imports::detail
