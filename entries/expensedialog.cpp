/*
 * A modal dialog gathers a batch of expense lines and stores it in one go, either as a new batch
 * or in place of an existing one whose lines it reads first. Each line is parsed and checked when
 * it is added through the field group. It is then kept twice, in the same order: in m_lines for
 * writing and as a row of the list for showing, and Delete on the list removes it from both.
 * showForAdding or showForEditing sets the mode, reset fills the dialog and exec runs it, and
 * write stores the batch and closes the dialog.
 */
#include "expensedialog.h"

#include "widgets/dialogframe.h"
#include "widgets/guard.h"
#include "widgets/widgets.h"
#include "ledger/columns.h"
#include "ledger/dataset.h"
#include "ledger/error.h"
#include "ledger/regional.h"
#include "ledger/session.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace entries {

namespace {

namespace rashod = ledger::columns::rashod;

const QString kAddCaption = QStringLiteral("Добавить расход");
const QString kEditCaption = QStringLiteral("Изменить запись расхода");
const ui::Header kHeader{
    QStringLiteral("expense"), QStringLiteral("Ввод данных о расходах"),
    QStringLiteral("Введите информацию о сделанных расходах - приобритение, товара, полученных услуг. Так же Вы "
                   "може указать номера докуметов оплаты (чек, квитанции, билет и дату оплаты)"),
    72};

// Column indices of the list, in the order of the columns table in buildList; ColumnCount sizes
// that table and the header.
enum ListColumn { Number, Item, Sum, Price, Counts, Document, Date, ColumnCount };

// The expense-line dataset filtered to one batch (opened by the caller) for as long as the
// scope lasts; afterwards it is unfiltered again and as open as it was before.
class BatchFilter
{
public:
    // Made on the stack in readBatch, so the destructor puts the dataset back even when opening or
    // reading throws.
    BatchFilter(ledger::Dataset &lines, qint64 journalId)
        : m_lines(lines)
        , m_wasOpen(lines.isOpen())
    {
        // The dataset is left closed; it yields only the batch's lines once the caller opens it.
        m_lines.close();
        m_lines.setFilter(rashod::kod.name, journalId);
    }
    ~BatchFilter()
    {
        m_lines.close();
        m_lines.clearFilter();
        // Only a dataset that was open before is reopened, now unfiltered; one that was closed
        // stays closed.
        if (m_wasOpen) {
            try {
                m_lines.open();
            } catch (const ledger::Error &) {
                // Reading the batch has already failed or succeeded; the next reader of the
                // dataset reports what is wrong with it.
            }
        }
    }
    BatchFilter(const BatchFilter &) = delete;
    BatchFilter &operator=(const BatchFilter &) = delete;

private:
    ledger::Dataset &m_lines;
    bool m_wasOpen;
};

} // namespace

ExpenseDialog::ExpenseDialog(ledger::Session &session, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_session(session)
{
    ui::fixDialog(this, QStringLiteral("TForm5"), kAddCaption, QSize(499, 414));
    QVBoxLayout *body = ui::frameDialog(this, kHeader, {QMargins(), 0, QMargins(10, 4, 10, 10), 6}).body;
    body->addWidget(buildLineFields());
    body->addWidget(buildList(), 1);
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    body->addLayout(ui::okCancelRow(this, &ok, &cancel));
    // Enter adds a line: the add button stays the dialog's default.
    ok->setDefault(false);
    m_add->setDefault(true);

    // Tab runs through the fields in the order a line is typed, then the add button, the list and
    // the two buttons.
    ui::setTabChain({m_fields.item, m_fields.price, m_fields.counts, m_fields.document, m_fields.date, m_add, m_list,
                     ok, cancel});

    // Each change to the three fields the add button depends on re-evaluates it; the document and
    // date fields take no part.
    connect(m_fields.item, &QComboBox::editTextChanged, this, [this] { updateAddButton(); });
    connect(m_fields.price, &QLineEdit::textChanged, this, [this] { updateAddButton(); });
    connect(m_fields.counts, &QLineEdit::textChanged, this, [this] { updateAddButton(); });
    connect(m_add, &QPushButton::clicked, this, ui::guarded(this, [this] { addLine(); }));
    // write reaches accept only at its end, so a batch that fails to be stored leaves the dialog
    // open with its lines.
    connect(ok, &QPushButton::clicked, this, ui::guarded(this, [this] { write(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QGroupBox *ExpenseDialog::buildLineFields()
{
    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    m_fields.item = new QComboBox(group);
    m_fields.item->setObjectName(QStringLiteral("ComboBox1"));
    m_fields.item->setEditable(true);
    m_fields.item->setInsertPolicy(QComboBox::NoInsert);
    // NoInsert keeps Enter from adding the typed text to the session's shared list of names.
    m_fields.item->setModel(&m_session.itemNames());
    m_fields.item->setMaxVisibleItems(16);
    // Suggestions show in a list under the box and never change what was typed.
    ui::offerSuggestions(m_fields.item, &m_session.itemNames());
    m_fields.price = new QLineEdit(group);
    m_fields.price->setObjectName(QStringLiteral("Edit3"));
    m_fields.counts = new QLineEdit(group);
    m_fields.counts->setObjectName(QStringLiteral("Edit4"));
    m_fields.document = new QLineEdit(group);
    m_fields.document->setObjectName(QStringLiteral("Edit1"));
    m_fields.date = new QLineEdit(group);
    m_fields.date->setObjectName(QStringLiteral("Edit2"));
    m_fields.date->setMaxLength(10);
    ui::filterNumberKeys(m_fields.price);
    ui::filterNumberKeys(m_fields.counts);
    m_add = new QPushButton(QStringLiteral("добавить в расходы"), group);
    m_add->setObjectName(QStringLiteral("Button1"));
    m_add->setDefault(true);
    // Stays disabled until updateAddButton finds an item, a price other than 0 and a count.
    m_add->setEnabled(false);

    // Each caption stands over its field.
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(8, 6, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    grid->addWidget(ui::captionFor(m_fields.item, QStringLiteral("Товар/услуга:")), 0, 0, 1, 2);
    grid->addWidget(ui::captionFor(m_fields.price, QStringLiteral("Цена:")), 0, 2);
    grid->addWidget(ui::captionFor(m_fields.counts, QStringLiteral("кол.:")), 0, 3);
    grid->addWidget(m_fields.item, 1, 0, 1, 2);
    grid->addWidget(m_fields.price, 1, 2);
    grid->addWidget(m_fields.counts, 1, 3);
    grid->addItem(new QSpacerItem(0, 6), 2, 0);
    grid->addWidget(ui::captionFor(m_fields.document, QStringLiteral("Документ №:")), 3, 0);
    grid->addWidget(ui::captionFor(m_fields.date, QStringLiteral("дата:")), 3, 1);
    grid->addWidget(m_fields.document, 4, 0);
    grid->addWidget(m_fields.date, 4, 1);
    grid->addWidget(m_add, 4, 2, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(3, 1);
    return group;
}

QTreeWidget *ExpenseDialog::buildList()
{
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("pokupki"));
    m_list->setColumnCount(ColumnCount);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionsMovable(false);
    ui::nameForAccessibility(m_list, QStringLiteral("Расходы"));
    const struct
    {
        const char *caption;
        int width;
        Qt::Alignment alignment;
    } columns[ColumnCount] = {
        {" №", 30, Qt::AlignLeft},
        {"Товар или услуга", 130, Qt::AlignLeft},
        {"Сумма", 110, Qt::AlignRight},
        {"Цена", 0, Qt::AlignRight},
        {"Кол-во", 0, Qt::AlignHCenter},
        {"Документ", 78, Qt::AlignRight},
        {"Дата", 80, Qt::AlignHCenter},
    };
    auto *header = new QTreeWidgetItem;
    for (int c = 0; c < ColumnCount; ++c) {
        header->setText(c, QString::fromUtf8(columns[c].caption));
        header->setTextAlignment(c, columns[c].alignment | Qt::AlignVCenter);
    }
    m_list->setHeaderItem(header);
    // The price and the count stay in hidden columns; the list shows the sum.
    for (int c = 0; c < ColumnCount; ++c) {
        // A width of 0 in the table marks a column as hidden rather than sized.
        if (columns[c].width == 0)
            m_list->setColumnHidden(c, true);
        else
            m_list->setColumnWidth(c, columns[c].width);
    }
    // Lets eventFilter see the list's key presses, for Delete.
    m_list->installEventFilter(this);
    return m_list;
}

void ExpenseDialog::LineFields::clearForNext()
{
    // Index -1 and an empty text leave no item chosen. The price 0 keeps the add button disabled
    // until a price is typed, and the count comes back as 1.
    item->setCurrentIndex(-1);
    item->setEditText(QString());
    price->setText(QStringLiteral("0"));
    counts->setText(QStringLiteral("1"));
}

void ExpenseDialog::showForAdding()
{
    // m_loaded is emptied, so reset lists no lines; exec blocks until the dialog closes.
    m_mode = Mode::Adding;
    m_editedId = 0;
    setWindowTitle(kAddCaption);
    m_loaded.clear();
    reset();
    exec();
}

void ExpenseDialog::showForEditing(qint64 journalId)
{
    // Read first: a batch that cannot be read must not be offered for replacing.
    QVector<Line> lines = readBatch(journalId);
    // Only a successful read switches the dialog to editing; if readBatch throws, mode, id and
    // title stay as they were and the dialog is not shown.
    m_mode = Mode::Editing;
    m_editedId = journalId;
    setWindowTitle(kEditCaption);
    m_loaded = std::move(lines);
    reset();
    exec();
    // Only reset needed the loaded lines, so they are not kept past exec.
    m_loaded.clear();
}

QVector<ExpenseDialog::Line> ExpenseDialog::readBatch(qint64 journalId) const
{
    using ledger::Money;
    ledger::Dataset &lines = m_session.lines();
    // The batch filter holds for the rest of this function, and the dataset is put back when the
    // function returns or throws.
    BatchFilter filter(lines, journalId);
    lines.open();
    QVector<Line> result;
    for (int row = 0; row < lines.count(); ++row) {
        Line line;
        line.values.name = lines.valueAt(row, rashod::names.name).toString();
        line.values.price = lines.valueAt(row, rashod::price.name).value<Money>();
        line.values.counts = lines.valueAt(row, rashod::counts.name).value<Money>();
        line.values.document = lines.valueAt(row, rashod::doc.name).toString();
        line.values.date = lines.valueAt(row, rashod::dates.name).toDate();
        // Loaded lines show amounts formatted by regional::moneyText, while lines added by hand
        // keep their price and count texts as typed.
        line.priceText = regional::moneyText(line.values.price);
        line.countsText = regional::moneyText(line.values.counts);
        line.sumText = regional::moneyText(line.values.amount());
        // A line without a valid date shows an empty date.
        line.dateText = line.values.date.isValid() ? regional::shortDate(line.values.date) : QString();
        result.append(line);
    }
    return result;
}

void ExpenseDialog::reset()
{
    // The list and m_lines are emptied together, which keeps their rows in step.
    m_list->clear();
    m_lines.clear();
    m_fields.clearForNext();
    m_fields.document->clear();
    // Each reset offers today's date. clearForNext leaves the document and date alone, so between
    // added lines they carry over.
    m_fields.date->setText(regional::shortDate(QDate::currentDate()));
    if (isEditing()) {
        for (const Line &line : std::as_const(m_loaded))
            appendLine(line);
    }
    // Disabled after the fields are refilled, whatever their change signals made of the button.
    m_add->setEnabled(false);
    m_fields.item->setFocus();
}

void ExpenseDialog::updateAddButton()
{
    const QString price = m_fields.price->text();
    // Only the literal text 0 counts as no price here; any other text enables the button and is
    // judged only when addLine parses it.
    m_add->setEnabled(!m_fields.item->currentText().isEmpty() && !price.isEmpty() && price != QLatin1String("0")
                      && !m_fields.counts->text().isEmpty());
}

void ExpenseDialog::addLine()
{
    Line line;
    line.priceText = m_fields.price->text();
    line.countsText = m_fields.counts->text();
    line.dateText = m_fields.date->text();
    line.values.name = m_fields.item->currentText();
    line.values.document = m_fields.document->text();
    // Everything the line will be written with is read and checked now, so that nothing
    // can be refused half-way when the batch is written.
    line.values.price = regional::parseMoney(line.priceText);
    line.values.counts = regional::parseMoney(line.countsText);
    line.values.date = regional::parseShortDate(line.dateText);
    // If this or any call above throws, the line is neither listed nor offered, and the fields
    // keep what was typed.
    ledger::checkExpenseLine(line.values);
    line.sumText = regional::moneyText(line.values.amount());
    // The result of batchTotal is not used; the call covers every listed line plus the new one
    // before anything is listed.
    QVector<ledger::ExpenseLine> batch;
    for (const Line &listed : std::as_const(m_lines))
        batch.append(listed.values);
    batch.append(line.values);
    ledger::batchTotal(batch);

    // Only names of lines that passed every check above are offered to the session.
    m_session.offerItemName(line.values.name);
    appendLine(line);

    m_fields.clearForNext();
    m_add->setEnabled(false);
    m_fields.item->setFocus();
}

void ExpenseDialog::appendLine(const Line &line)
{
    // m_lists and the list grow together, so a row's index in the list is its index in m_lines;
    // removeSelectedLine relies on that.
    m_lines.append(line);
    auto *item = new QTreeWidgetItem(m_list);
    // The row count after adding: 1 for the first line, 2 for the second.
    item->setText(Number, QString::number(m_list->topLevelItemCount()));
    item->setText(Item, line.values.name);
    item->setText(Sum, line.sumText);
    item->setText(Price, line.priceText);
    item->setText(Counts, line.countsText);
    item->setText(Document, line.values.document);
    item->setText(Date, line.dateText);
    item->setTextAlignment(Sum, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(Price, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(Counts, Qt::AlignHCenter | Qt::AlignVCenter);
    item->setTextAlignment(Document, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(Date, Qt::AlignHCenter | Qt::AlignVCenter);
}

void ExpenseDialog::removeSelectedLine()
{
    QTreeWidgetItem *item = m_list->currentItem();
    // A current item that is not also selected is not removed.
    if (!item || !item->isSelected())
        return;
    const int index = m_list->indexOfTopLevelItem(item);
    if (index < 0)
        return;
    delete m_list->takeTopLevelItem(index);
    // The same index is taken from m_lines, which stays in step with the list.
    m_lines.remove(index);
    renumber();
}

void ExpenseDialog::renumber()
{
    // Numbers are shown only; after a removal they run 1, 2, ... again.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setText(Number, QString::number(i + 1));
}

bool ExpenseDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        ui::guard(this, [this] { removeSelectedLine(); });
        // The Delete press is consumed whether or not a line was removed.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ExpenseDialog::write()
{
    // The batch follows m_lines, in list order.
    QVector<ledger::ExpenseLine> batch;
    for (const Line &line : std::as_const(m_lines))
        batch.append(line.values);
    const ledger::Connection &connection = m_session.connection();
    // One transaction each: the batch is stored whole or not at all, and an edited batch
    // is only gone once its replacement is stored.
    if (isEditing())
        ledger::replaceExpenseBatch(connection, m_editedId, batch);
    else
        ledger::recordExpenseBatch(connection, batch);
    // The name left in the item field is offered as well, whether or not it was added as a line.
    m_session.offerItemName(m_fields.item->currentText());
    // Closed before the refresh: should the refresh fail, the batch is not offered for
    // writing a second time.
    accept();
    m_session.entriesChanged();
}

} // namespace entries
