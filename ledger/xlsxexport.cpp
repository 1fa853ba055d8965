/*
 * Exports a view to an .xlsx workbook through libxlsxwriter in constant-memory mode. The workbook
 * is written under a temporary name in the target's folder and renamed over the target only after
 * it closes cleanly. XlsxWriter implements the exporting::FileWriter steps: begin creates the
 * workbook and its formats and must come first, row writes one stored row, and commit or abandon
 * ends the export. Dates and times that parse become spreadsheet day numbers with a display
 * format, and anything else is written as text. Every failure is thrown as an Error carrying a
 * no-room flag, which is read from errno because the library does not report a full disk itself.
 */
#include "xlsxexport.h"

#include "database.h"
#include "regional.h"
#include "schema.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace ledger::xlsx {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(int y, int m, int d)
{
    // Moving January and February to the end of the previous year puts the leap day last, so
    // months count from March; for example, 2024-02-29 is handled as year 2023, month index 11.
    y -= m <= 2;
    // An era is a 400-year cycle of 146097 days; subtracting 399 for negative years makes the
    // division round down instead of toward zero.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // (153 * mi + 2) / 5 is the number of days before month index mi, counted from March; for May,
    // mi = 2 gives (306 + 2) / 5 = 61, which is 31 days of March plus 30 of April.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is where 1970-01-01 falls in this count (y = 1969, era 4, doe 135080, 4 * 146097 +
    // 135080 = 719468), so that date maps to 0.
    return qint64(era) * 146097 + doe - 719468;
}

// Reads `count` ASCII digits starting at `from`. A missing or non-digit character clears *ok and
// returns 0. It never sets *ok back to true, so a false from an earlier check survives the later
// calls.
int digits(QByteArrayView text, qsizetype from, qsizetype count, bool *ok)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            *ok = false;
            return 0;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "2026-12-09" (or with a time of day after it) as the spreadsheet's day number, counted from
// 1899-12-30; a date before 1900 has none there.
bool dayNumber(QByteArrayView iso, double *number)
{
    // If the shape check fails, ok starts false and the three digits calls keep it false.
    bool ok = iso.size() >= 10 && iso[4] == '-' && iso[7] == '-';
    const int y = digits(iso, 0, 4, &ok);
    const int m = digits(iso, 5, 2, &ok);
    const int d = digits(iso, 8, 2, &ok);
    // Counting from 1899-12-30 matches the spreadsheet's day numbers only from 1900-03-01 on (that
    // day is 61), so earlier 1900 dates stay text.
    if (!ok || y < 1900 || m < 1 || m > 12 || d < 1 || d > 31 || (y == 1900 && m < 3))
        return false;
    *number = double(daysFromCivil(y, m, d) - daysFromCivil(1899, 12, 30));
    return true;
}

// "09:05:03" or "9:05:03" as a fraction of the day.
bool dayFraction(QByteArrayView text, double *fraction)
{
    // A colon at index 1 or 2 allows one- or two-digit hours. The length must be exactly colon +
    // 6, so "9:05:03" is accepted, while a time without seconds or with fractions is rejected.
    const qsizetype colon = text.indexOf(':');
    if (colon < 1 || colon > 2 || text.size() != colon + 6 || text[colon + 3] != ':')
        return false;
    bool ok = true;
    const int h = digits(text, 0, colon, &ok);
    const int m = digits(text, colon + 1, 2, &ok);
    const int s = digits(text, colon + 4, 2, &ok);
    if (!ok || h > 23 || m > 59 || s > 59)
        return false;
    *fraction = (h * 3600 + m * 60 + s) / 86400.0;
    return true;
}

// Puts a complete file in the place of `target`, replacing a file there.
bool replaceWith(const QString &from, const QString &target)
{
#ifdef Q_OS_WIN
    // The temporary file lies in the target's own folder, so the move stays on one disk. It
    // returns false without giving a reason.
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) == 0;
#endif
}

class XlsxWriter : public exporting::FileWriter
{
public:
    XlsxWriter(const QString &target, qint64 rowsPerSheet)
        : m_target(target)
        , m_rowsPerSheet(rowsPerSheet)
        , m_temporary(target + QStringLiteral(".XXXXXX"))
    {
    }
    // An exception from begin, row or commit still passes through here, which frees an unwritten
    // workbook and deletes the partial file.
    ~XlsxWriter() override { close(); }

    void begin(const QStringList &titles, const QList<schema::ColumnKind> &kinds) override
    {
        // The name is taken here and the library writes the file under it; the library's own
        // scratch files go to the same folder, so that its disk is the one that must hold them.
        if (!m_temporary.open())
            fail(m_temporary.error() == QFileDevice::ResourceError, m_temporary.errorString());
        m_temporary.close();
        // Without this, the final file would keep the temporary file's owner-only permissions.
        m_temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                   | QFileDevice::ReadOther);
        // Kept in a member, so tmpdir points into memory that lives as long as the workbook does.
        m_scratchFolder = QFile::encodeName(QFileInfo(m_target).absolutePath()).toStdString();
        lxw_workbook_options options = {};
        // In constant-memory mode, rows must be written in ascending order; this writer only ever
        // moves forward.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_scratchFolder.data();
        // Zip64 allows the package to grow past the plain zip size limits.
        options.use_zip64 = LXW_TRUE;
        const QByteArray name = QFile::encodeName(m_temporary.fileName());
        m_book = workbook_new_opt(name.constData(), &options);
        if (!m_book)
            fail(false, QStringLiteral("не удалось начать книгу"));
        m_titles = titles;
        m_kinds = kinds;
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_money = workbook_add_format(m_book);
        format_set_num_format(m_money, "#,##0.00");
        m_date = workbook_add_format(m_book);
        format_set_num_format(m_date, "dd.mm.yyyy");
        m_time = workbook_add_format(m_book);
        format_set_num_format(m_time, "h:mm:ss");
        // newSheet reads m_kinds and m_titles, so they must be set before this call.
        newSheet();
    }

    void row(const StoredRow &row) override
    {
        // The library writes the rows to scratch files of its own and does not tell when such a
        // write finds no room: it would pack what it has into a workbook that looks complete.
        // The write's error number is all that tells.
        errno = 0;
        // Data rows run from 1 to m_rowsPerSheet under the title row. With 3 rows per sheet, rows
        // 1 to 3 are filled, and at m_row 4 a new sheet starts.
        if (m_row > m_rowsPerSheet)
            newSheet();
        for (int c = 0; c < m_kinds.size(); ++c) {
            if (row.isNull(c))
                continue;
            const auto column = lxw_col_t(c);
            double number = 0;
            switch (m_kinds[c]) {
            case schema::ColumnKind::Money:
                // An amount the program cannot hold is the grids' mark, a text, never a false number.
                if (const std::optional<Money> amount = row.amount(c)) {
                    // The amount is held in ticks of 1/10000, so 1605300 ticks is written as
                    // 160.53.
                    check(worksheet_write_number(m_sheet, m_row, column, double(amount->ticks()) / 10000.0, m_money));
                } else {
                    writeText(column, m_outOfRange, nullptr);
                }
                continue;
            case schema::ColumnKind::Date:
                if (dayNumber(row.text(c), &number)) {
                    check(worksheet_write_number(m_sheet, m_row, column, number, m_date));
                    continue;
                }
                // A date that does not parse falls through to writeText and keeps its stored text,
                // and so does a time that does not parse.
                break;
            case schema::ColumnKind::Time:
                if (dayFraction(row.text(c), &number)) {
                    check(worksheet_write_number(m_sheet, m_row, column, number, m_time));
                    continue;
                }
                break;
            case schema::ColumnKind::Plain:
                break;
            }
            writeText(column, row.text(c), nullptr);
        }
        ++m_row;
        // errno is checked once per row, after all of its cells have been written.
        if (exporting::isNoRoom(errno))
            fail(true, QString());
    }

    void commit() override
    {
        errno = 0;
        const lxw_error closed = workbook_close(m_book);
        // errno is saved right away, before any later call can overwrite it.
        const int error = errno;
        // Cleared before any fail, because workbook_close has already released the book and close
        // must not free it again.
        m_book = nullptr;
        if (closed != LXW_NO_ERROR || exporting::isNoRoom(error)) {
            const bool noRoom = exporting::isNoRoom(error)
                || QStorageInfo(QFileInfo(m_target).absolutePath()).bytesAvailable() < (1 << 20);
            fail(noRoom, QString::fromUtf8(lxw_strerror(closed)));
        }
        if (!replaceWith(m_temporary.fileName(), m_target))
            fail(false, QStringLiteral("не удалось заменить файл"));
        // The file now lives under the target's name, so neither close nor the destructor tries to
        // remove it.
        m_temporary.setAutoRemove(false);
    }

    void abandon() override { close(); }

private:
    // This runs from both abandon and the destructor and may run twice, since each step first
    // checks whether there is anything left to free or remove.
    void close()
    {
        if (m_book) {
            // Freed without writing: a cancelled export does not pack what it has.
            lxw_workbook_free(m_book);
            m_book = nullptr;
        }
        if (m_temporary.autoRemove())
            m_temporary.remove();
    }

    [[noreturn]] void fail(bool noRoom, const QString &why) const
    {
        throw Error(exporting::failure(m_target, noRoom, why));
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            fail(false, QString::fromUtf8(lxw_strerror(error)));
    }

    void writeText(lxw_col_t column, QByteArrayView text, lxw_format *format)
    {
        // Empty text leaves the cell blank, the same as a Null cell.
        if (text.isEmpty())
            return;
        // m_text gives the library a NUL-terminated copy; the view itself need not end in NUL.
        m_text.assign(text.data(), size_t(text.size()));
        check(worksheet_write_string(m_sheet, m_row, column, m_text.c_str(), format));
    }

    void newSheet()
    {
        ++m_sheets;
        const QByteArray name = QStringLiteral("Лист%1").arg(m_sheets).toUtf8();
        m_sheet = workbook_add_worksheet(m_book, name.constData());
        if (!m_sheet)
            fail(false, QStringLiteral("не удалось добавить лист"));
        for (int c = 0; c < m_kinds.size(); ++c) {
            // Plain columns get width 30, money columns 15, and date and time columns 11.
            const double width = m_kinds[c] == schema::ColumnKind::Plain ? 30 : m_kinds[c] == schema::ColumnKind::Money ? 15 : 11;
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
        }
        // Titles go into row 0 in bold, and data resumes at row 1 on every sheet.
        m_row = 0;
        for (int c = 0; c < m_titles.size(); ++c)
            writeText(lxw_col_t(c), m_titles[c].toUtf8(), m_bold);
        m_row = 1;
    }

    QString m_target;
    qint64 m_rowsPerSheet;
    QTemporaryFile m_temporary;
    std::string m_scratchFolder;
    QStringList m_titles;
    QList<schema::ColumnKind> m_kinds;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_money = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_time = nullptr;
    lxw_row_t m_row = 0;
    int m_sheets = 0;
    std::string m_text;
    const QByteArray m_outOfRange = regional::kOutOfRangeMark.toUtf8();
};

} // namespace

qint64 exportView(const Connection &connection, const QString &source, const QList<exporting::Column> &columns,
                  const QString &target, const exporting::Progress &progress, qint64 rowsPerSheet)
{
    XlsxWriter writer(target, rowsPerSheet);
    return exporting::walk(connection, source, columns, writer, progress);
}

} // namespace ledger::xlsx
