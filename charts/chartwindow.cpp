/*
 * Builds the frame every chart window shares and routes its actions. The constructor fills a
 * content widget with the toolbar (period box, a fixed gap, print button), the chart view with its
 * Plot, and a hidden note for left-out amounts; subclasses may add strips under the chart through
 * addBelowChart. Both start and a pick in the period box go through loadPeriod, which passes the
 * box's choice to the subclass's load. printChart renders the view's viewport onto one printer
 * page. The slots are wrapped in ui::guarded.
 */
#include "chartwindow.h"

#include "plot.h"

#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/widgets.h"
#include "ledger/error.h"
#include "ledger/regional.h"

#include <QAction>
#include <QChart>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace charts {

ChartWindow::ChartWindow(ledger::Session &session, const WindowLook &look, QWidget *parent)
    : ui::ChildWindow(look.caption, look.objectName, look.size, look.place, parent)
    , m_session(session)
{
    setWindowIcon(ui::icon(look.icon));

    auto *content = new QWidget(this);
    content->setAutoFillBackground(true);
    QPalette background = content->palette();
    // The content area is white or the palette's button colour. It shows around the toolbar and
    // the chart, so the choice sets the window's look.
    background.setColor(QPalette::Window, look.whiteBackground ? QColor(Qt::white) : background.color(QPalette::Button));
    content->setPalette(background);
    // The layout is kept so that addBelowChart can append widgets under the chart after
    // construction.
    auto *layout = m_layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolBar = ui::windowToolBar(content);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->setAutoFillBackground(true);
    // The toolbar gets its own button-coloured fill, so it stays apart from a white content
    // background.
    QPalette face = m_toolBar->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    m_toolBar->setPalette(face);

    m_period = ui::addPeriodBox(m_toolBar, look.preselected, QStringLiteral("Label1"));

    QAction *separator = m_toolBar->addSeparator();
    separator->setObjectName(QStringLiteral("ToolButton3"));
    // widgetForAction may give no widget for the separator; the gap's width is fixed only when
    // there is one.
    if (QWidget *gap = m_toolBar->widgetForAction(separator)) {
        gap->setObjectName(QStringLiteral("ToolButton3"));
        gap->setFixedWidth(8);
    }

    auto *print = new QToolButton(m_toolBar);
    print->setObjectName(QStringLiteral("ToolButton1"));
    print->setIcon(ui::icon(QStringLiteral("print")));
    print->setAutoRaise(true);
    ui::setHint(print, QStringLiteral("Печать|Печать графика"), look.tooltips);
    ui::nameForAccessibility(print, QStringLiteral("Печать"));
    m_toolBar->addWidget(print);
    layout->addWidget(m_toolBar);

    m_view = new ChartView(new QChart, content);
    m_view->setObjectName(QStringLiteral("DBChart1"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_plot = new Plot(m_view);
    // Stretch factor 1 gives the chart all spare height, while the toolbar and the note keep their
    // natural height.
    layout->addWidget(m_view, 1);
    m_leftOut = new QLabel(content);
    m_leftOut->setObjectName(QStringLiteral("LeftOut"));
    m_leftOut->setWordWrap(true);
    m_leftOut->setContentsMargins(10, 2, 10, 2);
    // The note stays hidden until setLeftOut reports a positive count.
    m_leftOut->hide();
    layout->addWidget(m_leftOut);
    setWidget(content);

    // A pick, even of the item already shown, reads the ledger again.
    connect(m_period, &QComboBox::activated, this, ui::guarded(this, [this] { loadPeriod(); }));
    connect(print, &QToolButton::clicked, this, ui::guarded(this, [this] { printChart(); }));
}

ChartWindow::~ChartWindow() = default;

void ChartWindow::setLeftOut(int count)
{
    m_leftOut->setText(QStringLiteral("Не показаны суммы вне допустимого диапазона: %1 (в таблицах они отмечены «%2»)")
                           .arg(count)
                           .arg(regional::kOutOfRangeMark));
    // The text is always updated, but it shows only for a count above 0.
    m_leftOut->setVisible(count > 0);
}

void ChartWindow::addBelowChart(QWidget *widget)
{
    m_layout->addWidget(widget);
}

bool ChartWindow::wholePeriod() const
{
    // Index 1 is the whole period. Index 0, and -1 for a box with no current item, both mean the
    // current month.
    return m_period->currentIndex() == 1;
}

void ChartWindow::start()
{
    loadPeriod();
}

void ChartWindow::loadPeriod()
{
    load(wholePeriod());
}

void ChartWindow::printChart()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    // A cancelled dialog returns without printing.
    if (!ui::confirmPrint(window(), &printer))
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        throw ledger::Error(QStringLiteral("Печать невозможна: принтер не готов"));
    // The page's printable area, whatever the chart's proportions on screen.
    const QRectF page(0, 0, printer.width(), printer.height());
    // The source is the viewport's own rectangle, so only what is on screen is drawn, scaled
    // unevenly to fill the page.
    m_view->render(&painter, page, m_view->viewport()->rect(), Qt::IgnoreAspectRatio);
    painter.end();
}

} // namespace charts
