/*
 * Builds the program's dialogs from shared pieces: fixDialog gives a dialog its name, caption and
 * fixed size, and installs a filter that regrows that size whenever it shows or its font changes.
 * headerBand makes the picture-and-text band, and frameDialog stacks a band, a line and an empty
 * body layout that the caller fills. The label, tab-order and button-row helpers then populate
 * that body.
 */
#include "dialogframe.h"

#include "widgets.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

// Keeps a dialog at its laid-out size, grown to what its layout needs at the fonts it shows
// with, so that no text is cut by a font larger than the one the size was chosen for.
class FitWhenShown : public QObject
{
public:
    // Parenting to the dialog deletes the filter with it; m_size is a floor that the fitted size
    // never drops below.
    FitWhenShown(QDialog *dialog, QSize size)
        : QObject(dialog)
        , m_size(size)
    {
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Font changes are handled too, because a new font can need more room than the size
        // measured at show time.
        if (event->type() == QEvent::Show || event->type() == QEvent::FontChange) {
            // The cast holds because fixDialog installs this filter only on its own dialog.
            auto *dialog = static_cast<QDialog *>(object);
            QSize size = m_size;
            if (QLayout *layout = dialog->layout()) {
                // Activating first makes the minimum sizes below reflect the current fonts rather
                // than stale ones.
                layout->activate();
                size = size.expandedTo(layout->totalMinimumSize());
                // Layouts with wrapped text, such as the header's text label, need extra height at
                // the chosen width.
                if (layout->hasHeightForWidth())
                    size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
            }
            // Setting the size only when it differs avoids a fresh resize on every event.
            if (size != dialog->size() || dialog->minimumSize() != size)
                dialog->setFixedSize(size);
        }
        // Returning false still lets the dialog handle the event itself.
        return false;
    }

private:
    QSize m_size;
};

} // namespace

void fixDialog(QDialog *dialog, const QString &objectName, const QString &caption, QSize size)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(caption);
    // This size applies until the first show, when the filter may grow it.
    dialog->setFixedSize(size);
    dialog->installEventFilter(new FitWhenShown(dialog, size));
}

void keepSmallText(QDialog *dialog)
{
    QFont small = dialog->font();
    small.setPixelSize(11);
    dialog->setFont(small);
}

QWidget *headerBand(QWidget *parent, const Header &header)
{
    const int height = header.height;
    loadResources();
    QFrame *band = whiteBand(parent, height);
    band->setObjectName(QStringLiteral("headerBand"));

    auto *layout = new QHBoxLayout(band);
    layout->setContentsMargins(8, 4, 8, 4);
    auto *image = new QLabel(band);
    image->setObjectName(QStringLiteral("headerPicture"));
    // The picture fills the band between the 4-pixel top and bottom margins; a band 60 high gives
    // a 52-pixel square.
    const int side = height - 8;
    image->setPixmap(QIcon(QStringLiteral(":/pictures/%1.svg").arg(header.picture)).pixmap(side, side));
    image->setFixedSize(side, side);
    layout->addWidget(image);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new QLabel(header.title, band);
    titleLabel->setObjectName(QStringLiteral("headerTitle"));
    titleLabel->setFont(tahoma(11, true));
    texts->addWidget(titleLabel);
    if (!header.text.isEmpty()) {
        auto *textLabel = new QLabel(header.text, band);
        textLabel->setObjectName(QStringLiteral("headerText"));
        textLabel->setWordWrap(true);
        textLabel->setFont(tahoma(8));
        // Stretch 1 gives the wrapped text any spare height in the band.
        texts->addWidget(textLabel, 1);
    }
    texts->addStretch();
    layout->addLayout(texts, 1);
    return band;
}

DialogFrame frameDialog(QDialog *dialog, QWidget *band, const FrameSpacing &spacing)
{
    DialogFrame frame;
    frame.line = horizontalLine(dialog);
    frame.body = new QVBoxLayout;
    frame.body->setContentsMargins(spacing.body);
    // A negative inBody keeps the style's spacing.
    if (spacing.inBody >= 0)
        frame.body->setSpacing(spacing.inBody);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(spacing.outer);
    layout->setSpacing(spacing.between);
    layout->addWidget(band);
    layout->addWidget(frame.line);
    // Stretch 1 lets the body take the height the band and the line leave.
    layout->addLayout(frame.body, 1);
    return frame;
}

DialogFrame frameDialog(QDialog *dialog, const Header &header, const FrameSpacing &spacing)
{
    return frameDialog(dialog, headerBand(dialog, header), spacing);
}

QLabel *captionFor(QWidget *field, const QString &caption, const QString &accessibleName)
{
    auto *label = new QLabel(caption, field->parentWidget());
    label->setBuddy(field);
    QString name = accessibleName;
    if (name.isEmpty()) {
        name = caption;
        // For example, a caption "Name:" names the field "Name".
        if (name.endsWith(QLatin1Char(':')))
            name.chop(1);
    }
    nameForAccessibility(field, name);
    return label;
}

QLabel *addLabelledField(QGridLayout *grid, int row, const QString &caption, QWidget *field, Qt::Alignment alignment,
                         const QString &accessibleName)
{
    QLabel *label = captionFor(field, caption, accessibleName);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1, alignment);
    return label;
}

void setTabChain(std::initializer_list<QWidget *> widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *widget : widgets) {
        // The first widget only becomes the previous one, so a list of fewer than two widgets
        // changes no order.
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    // The leading stretch pushes every button to the right edge.
    row->addStretch();
    for (QPushButton *button : buttons)
        row->addWidget(button);
    return row;
}

QHBoxLayout *okCancelRow(QWidget *parent, QPushButton **ok, QPushButton **cancel)
{
    *ok = new QPushButton(QStringLiteral("ОК"), parent);
    (*ok)->setObjectName(QStringLiteral("Button3"));
    (*ok)->setDefault(true);
    *cancel = new QPushButton(QStringLiteral("Отмена"), parent);
    (*cancel)->setObjectName(QStringLiteral("Button2"));
    // OK comes first, then Cancel, and both pointers are set before the row is returned.
    return buttonRow({*ok, *cancel});
}

} // namespace ui
