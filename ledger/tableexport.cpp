/*
 * Writes the rows of one known table or view through a FileWriter and builds the user's message
 * when writing fails. walk() trims the column titles, picks each column's kind, counts the rows
 * for progress and streams a SELECT into the writer. It commits only after a full pass; it
 * abandons on cancel or any exception. isNoRoom() and failure() turn an errno into text, with a
 * separate message for a full disk or quota.
 */
#include "tableexport.h"

#include "columns.h"
#include "database.h"
#include "schema.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>

namespace ledger::exporting {

namespace {

// For 10000 rows the progress callback sees 0, 4096 and 8192, but not 10000.
constexpr qint64 kReportEvery = 4096;

// Each field is put in double quotes with any inner quote doubled, so a"b becomes "a""b". The
// source name is inserted as is, which is why walk() checks it against the known names first.
QString selectStatement(const QString &source, const QList<Column> &columns)
{
    QStringList fields;
    for (const Column &column : columns)
        fields << QLatin1Char('"') + QString(column.field).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return QStringLiteral("SELECT %1 FROM %2").arg(fields.join(QStringLiteral(", ")), source);
}

// The views' time of day text ("9:05:03") is a time like the tables' own.
schema::ColumnKind kindOf(const QString &field)
{
    if (field.compare(columns::view::timeText, Qt::CaseInsensitive) == 0)
        return schema::ColumnKind::Time;
    return schema::columnKind(field);
}

} // namespace

qint64 walk(const Connection &connection, const QString &source, const QList<Column> &columns, FileWriter &writer,
            const Progress &progress)
{
    if (!schema::isKnownSource(source))
        throw DatabaseError(QStringLiteral("Нет таблицы или запроса %1").arg(source));
    QStringList titles;
    QList<schema::ColumnKind> kinds;
    for (const Column &column : columns) {
        // The grids' titles carry a space before the text.
        titles << column.title.trimmed();
        kinds << kindOf(column.field);
    }
    // The count only feeds progress. The returned number is done, the rows actually written.
    const qint64 total = connection.scalar(schema::countStatement(source)).toLongLong();
    qint64 done = 0;
    try {
        writer.begin(titles, kinds);
        // A callback that returns false for 0 cancels the export before any row is read.
        bool cancelled = progress && !progress(0, total);
        if (!cancelled) {
            connection.forEachRow(selectStatement(source, columns), {}, [&](const StoredRow &row) {
                writer.row(row);
                ++done;
                cancelled = progress && done % kReportEvery == 0 && !progress(done, total);
                return !cancelled;
            });
        }
        if (cancelled) {
            writer.abandon();
            // -1 means cancelled, which is distinct from a successful export of zero rows.
            return -1;
        }
        writer.commit();
    } catch (...) {
        writer.abandon();
        throw;
    }
    return done;
}

// Counts a quota error as no room only on platforms that define EDQUOT.
bool isNoRoom(int error)
{
    return error == ENOSPC || error == EFBIG
#ifdef EDQUOT
        || error == EDQUOT
#endif
        ;
}

QString failure(const QString &target, bool noRoom, const QString &why)
{
    const QString file = QDir::toNativeSeparators(target);
    if (noRoom) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(target).absolutePath());
        const QStorageInfo disk(QFileInfo(target).absolutePath());
        QString diskName = QDir::toNativeSeparators(disk.rootPath());
        // The display name is added only when it is non-empty and differs from the root path. An
        // empty root path falls back to the generic "с папкой" wording.
        if (!disk.displayName().isEmpty() && disk.displayName() != disk.rootPath())
            diskName += QStringLiteral(" (%1)").arg(disk.displayName());
        return QStringLiteral("Не удалось записать файл «%1»: на диске %2 нет места для него "
                              "(или файл больше, чем позволено). Освободите место на диске или выберите другую папку "
                              "вместо «%3».")
            .arg(file, diskName.isEmpty() ? QStringLiteral("с папкой") : QStringLiteral("«%1»").arg(diskName), folder);
    }
    return QStringLiteral("Не удалось записать файл «%1»: %2").arg(file, why);
}

} // namespace ledger::exporting
