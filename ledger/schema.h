#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The ledger file's interface: tables, columns, views and the template rows. Table, column
// and view names are spelled exactly as other programs and older files expect them.
namespace ledger::schema {

// PRAGMA application_id of every ledger ("vTor").
inline constexpr int kApplicationId = 0x76546F72;
// PRAGMA user_version written by this program (the last step's); older files are upgraded
// when opened.
int currentVersion();

// One step of the schema: what brings a ledger of the version before to `toVersion`, and
// what it builds, in words for the user ("индекс истории цен").
struct Step
{
    int toVersion;
    QString what;
    QStringList statements;
};
// Every step from the first version's tables on, in order.
const QVector<Step> &steps();

// The condition "this month" of the views on a date column: this month's number, in any
// year.
QString thisMonthNumberCondition(const QString &dateColumn);

enum class ColumnKind { Plain, Money, Date, Time };
// Kind of a table or view output column, by name without regard to letter case.
ColumnKind columnKind(const QString &column);

// The five tables and twenty views a program may open by name.
const QStringList &tables();
const QStringList &views();
bool isKnownSource(const QString &name);
bool isKnownColumn(const QString &table, const QString &column);

// Longest text a column takes (characters), 0 for a column that is not text.
int textLimit(const QString &table, const QString &column);
// What the user calls the column, for messages.
QString columnCaption(const QString &table, const QString &column);

// Statements that build a ledger of the current version in an empty database, template
// rows included. Run them in one transaction. They are firstStatements() (the first
// version's tables and the template rows), the statements of every step, and
// stampStatements() (the application id and the current version): rows brought from
// elsewhere go in after the first part, before the indexes and kept figures are built.
QStringList createStatements();
QStringList firstStatements();
QStringList stampStatements();
// The statements of the step that brings a ledger of `fromVersion` to `fromVersion + 1`.
QStringList upgradeStatements(int fromVersion);

// A statement counting the rows of a table or view, or an empty text for an unknown name.
QString countStatement(const QString &source);

// SQL for one expense line's amount, price x counts rounded to four decimals, ties to even,
// exact for every pair whose result fits the Currency range.
QString amountExpression(const QString &price, const QString &counts);

} // namespace ledger::schema
