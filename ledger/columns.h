#pragma once

#include <QLatin1String>

#include <cstddef>
#include <iterator>

// The five tables of a ledger and their columns, in the order the file keeps them: what the
// CREATE TABLE statements build, what a written text is checked against, what the import of
// an old ledger reads. Code names a table or column by its constant here (`rashod::names.name`),
// never by a text of its own. Plain constant data, so that the import's reading child
// process, where nothing but libmdb may run, can use it too.
//
// A new column goes at the end of its table (where ALTER TABLE ADD COLUMN puts it in the
// files that exist, which a schema step brings it to) and says that the earlier format
// lacks it: a converted old ledger then gets the column's default.
namespace ledger::columns {

enum class Type : unsigned char {
    Key,        // id: the row's number, given by the engine
    JournalRow, // Rashod.kod: the journal row an expense line belongs to
    Money,      // ten-thousandths in an integer
    Date,       // ISO date, some with a time of day
    Time,       // HH:MM:SS
    Text,       // at most `limit` characters
};

// Whether a ledger of the earlier Jet 4.0 format has the column. Converting such a file
// requires the columns it has, and leaves the others to their defaults.
enum class Jet : bool { Lacks, Has };

struct Column
{
    constexpr Column(const char *name, Type type, Jet jet, int limit = 0, const char *caption = nullptr,
                     bool stampedNow = false)
        : name(name)
        , type(type)
        , jet(jet)
        , limit(limit)
        , caption(caption)
        , stampedNow(stampedNow)
    {
    }

    QLatin1String name;
    Type type;
    Jet jet;
    // For text: the longest text the column takes, in characters, and what the user calls
    // the column in messages (UTF-8).
    int limit;
    const char *caption;
    // The engine fills in today's date or the time of the write when none is given.
    bool stampedNow;
};

struct Table
{
    template<std::size_t N>
    constexpr Table(const char *name, const Column (&columns)[N])
        : name(name)
        , columns(columns)
        , count(int(N))
    {
    }

    QLatin1String name;
    const Column *columns;
    int count;

    constexpr const Column *begin() const { return columns; }
    constexpr const Column *end() const { return columns + count; }
};

// The journal: one row per income and per expense batch.
namespace list {
inline constexpr Column id{"id", Type::Key, Jet::Has};
inline constexpr Column names{"names", Type::Text, Jet::Has, 100, "запись журнала"};
inline constexpr Column suma{"suma", Type::Money, Jet::Has};
inline constexpr Column dates{"dates", Type::Date, Jet::Has, 0, nullptr, true};
inline constexpr Column times{"times", Type::Time, Jet::Has, 0, nullptr, true};
inline constexpr Column dohod{"dohod", Type::Text, Jet::Has, 255, "доход"};
inline constexpr Column comments{"comments", Type::Text, Jet::Has, 255, "коментарии"};
inline constexpr Column all[] = {id, names, suma, dates, times, dohod, comments};
inline constexpr Table table{"List", all};
} // namespace list

// The expense lines, each of one journal row.
namespace rashod {
inline constexpr Column id{"id", Type::Key, Jet::Has};
inline constexpr Column kod{"kod", Type::JournalRow, Jet::Has};
inline constexpr Column names{"names", Type::Text, Jet::Has, 255, "товар/услуга"};
inline constexpr Column price{"price", Type::Money, Jet::Has};
inline constexpr Column counts{"counts", Type::Money, Jet::Has};
inline constexpr Column doc{"doc", Type::Text, Jet::Has, 50, "документ №"};
inline constexpr Column dates{"dates", Type::Date, Jet::Has};
inline constexpr Column comments{"comments", Type::Text, Jet::Has, 255, "коментарии"};
inline constexpr Column all[] = {id, kod, names, price, counts, doc, dates, comments};
inline constexpr Table table{"Rashod", all};
} // namespace rashod

// The income types the income dialog offers.
namespace dohod {
inline constexpr Column id{"id", Type::Key, Jet::Has};
inline constexpr Column names{"names", Type::Text, Jet::Has, 255, "описание дохода"};
inline constexpr Column all[] = {id, names};
inline constexpr Table table{"Dohod", all};
} // namespace dohod

// The ledger's header: its one row holds the description and the password.
namespace veltor {
inline constexpr Column id{"id", Type::Key, Jet::Has};
inline constexpr Column names{"names", Type::Text, Jet::Has, 255, "описание"};
inline constexpr Column pas{"pas", Type::Text, Jet::Has, 30, "пароль"};
inline constexpr Column all[] = {id, names, pas};
inline constexpr Table table{"VelTor", all};
} // namespace veltor

// The day's exchange rates: dollar, euro and pound in the first three pairs.
namespace valuta {
inline constexpr Column id{"id", Type::Key, Jet::Has};
inline constexpr Column dates{"dates", Type::Date, Jet::Has, 0, nullptr, true};
inline constexpr Column valuta1{"valuta1", Type::Text, Jet::Has, 50, "валюта"};
inline constexpr Column kurs1{"kurs1", Type::Money, Jet::Has};
inline constexpr Column valuta2{"valuta2", Type::Text, Jet::Has, 50, "валюта"};
inline constexpr Column kurs2{"kurs2", Type::Money, Jet::Has};
inline constexpr Column valuta3{"valuta3", Type::Text, Jet::Has, 50, "валюта"};
inline constexpr Column kurs3{"kurs3", Type::Money, Jet::Has};
inline constexpr Column valuta4{"valuta4", Type::Text, Jet::Has, 50, "валюта"};
inline constexpr Column kurs4{"kurs4", Type::Money, Jet::Has};
inline constexpr Column valuta5{"valuta5", Type::Text, Jet::Has, 50, "валюта"};
inline constexpr Column kurs5{"kurs5", Type::Money, Jet::Has};
inline constexpr Column all[] = {id, dates, valuta1, kurs1, valuta2, kurs2, valuta3, kurs3, valuta4, kurs4, valuta5, kurs5};
inline constexpr Table table{"Valuta", all};
} // namespace valuta

// The journal first: the expense lines refer to it.
inline constexpr Table kTables[] = {list::table, rashod::table, dohod::table, veltor::table, valuta::table};
inline constexpr int kTableCount = int(std::size(kTables));

// The table whose one row is the ledger's header (description and password).
inline constexpr int kHeaderTable = 3;

inline constexpr int mostColumns()
{
    int most = 0;
    for (const Table &table : kTables)
        most = table.count > most ? table.count : most;
    return most;
}

// The columns the views work out, under names of their own. A view's other columns are
// the tables' columns under the tables' names: the journal's names, suma and dates, a
// line's names, price and counts.
namespace view {
// The journal's time of day as H:mm:ss.
inline constexpr QLatin1String timeText("ti");
// An income row's type, its prefix cut off.
inline constexpr QLatin1String incomeType("nam");
// A line's price x counts, under the journal's name for a sum.
inline constexpr QLatin1String lineAmount = list::suma.name;
} // namespace view

} // namespace ledger::columns
