/*
 * Draws a modal, frameless dialog as a dimmed sheet over its parent's window, with a card in the
 * middle that holds a title row, a three-page stack and an action row. The constructor builds the
 * fixed parts once; afterwards setBody and setActions swap the tool's own widgets and setState
 * picks the stack page. Closing by button, backdrop or Escape runs through reject to
 * askBeforeClosing and, when that agrees, closeNow. The m_closing flag is raised before the dialog
 * goes down and cleared when it is shown again.
 */
#include "screens/text_tools/tool_scaffold.h"

#include "widgets/pum_mascot.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QPointer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

// The dialog hangs on the top-level window of `parent`, not on `parent` itself, so fitToWindow and
// the event filter measure the whole window.
ToolScaffold::ToolScaffold(const QString& title, QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr, Qt::FramelessWindowHint | Qt::Dialog)
{
    // Without this the half-transparent fill in paintEvent would have nothing of the window below
    // to show through.
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("toolCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the rounded background on the card; a bare rule would be inherited by
    // the widgets inside it.
    m_card->setStyleSheet(QStringLiteral("#toolCard{background:%1;border-radius:16px;}")
                              .arg(uicolor::surface(this).name()));
    outer->addWidget(m_card, 0, Qt::AlignCenter);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 20, 24, 14);
    column->setSpacing(14);

    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(10);
    auto* titleLabel = new QLabel(title, m_card);
    titleLabel->setObjectName(QStringLiteral("toolTitle"));
    QFont f = titleLabel->font();
    f = uifont::scaled(f, 1.35);
    titleLabel->setFont(f);
    m_titleRow->addWidget(titleLabel, 1);
    column->addLayout(m_titleRow);

    // The order of the addWidget calls fixes the page numbers that setState uses: scroll area 0,
    // busy view 1, error view 2.
    m_stack = new QStackedWidget(m_card);
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_scroll);

    auto* busy = new QWidget(m_stack);
    auto* busyColumn = new QVBoxLayout(busy);
    busyColumn->setContentsMargins(0, 28, 0, 28);
    busyColumn->setSpacing(0);
    busyColumn->addWidget(new PumMascot(64, busy), 0, Qt::AlignHCenter);
    busyColumn->addSpacing(14);
    auto* bar = new QProgressBar(busy);
    // A range from 0 to 0 makes the bar run as an endless busy indicator without a value.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(200, 7);
    busyColumn->addWidget(bar, 0, Qt::AlignHCenter);
    busyColumn->addSpacing(10);
    m_busyLabel = new QLabel(busy);
    m_busyLabel->setAlignment(Qt::AlignCenter);
    m_busyLabel->setWordWrap(true);
    busyColumn->addWidget(m_busyLabel);
    m_stack->addWidget(busy);

    auto* failed = new QWidget(m_stack);
    auto* errorColumn = new QVBoxLayout(failed);
    errorColumn->setSpacing(0);
    auto* icon = new QLabel(QStringLiteral("⚠"), failed);
    QFont big = icon->font();
    big.setPixelSize(40);
    icon->setFont(big);
    icon->setStyleSheet(QStringLiteral("color:%1;").arg(uicolor::error(this).name()));
    errorColumn->addWidget(icon, 0, Qt::AlignHCenter);
    errorColumn->addSpacing(10);
    m_errorLabel = new QLabel(failed);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    errorColumn->addWidget(m_errorLabel);
    errorColumn->addSpacing(12);
    auto* retry = new QPushButton(uiTexts(this).aiToolsRetry(), failed);
    retry->setObjectName(QStringLiteral("toolRetry"));
    retry->setDefault(true);
    connect(retry, &QPushButton::clicked, this, &ToolScaffold::retryRequested);
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    m_stack->addWidget(failed);
    column->addWidget(m_stack, 1);

    m_actionRow = new QHBoxLayout;
    // The stretch holds index 0 of the row and pushes the buttons to the right; setActions counts
    // on it being there.
    m_actionRow->addStretch(1);
    auto* close = new QPushButton(uiTexts(this).aiToolsClose(), m_card);
    close->setObjectName(QStringLiteral("toolClose"));
    close->setFlat(true);
    m_close = close;
    connect(close, &QPushButton::clicked, this, &ToolScaffold::reject);
    m_actionRow->addWidget(close);
    column->addLayout(m_actionRow);

    setContentWidth(m_width);
    // Watches the window so that the sheet follows when it is moved or resized.
    if (parentWidget())
        parentWidget()->installEventFilter(this);
}

void ToolScaffold::setLeading(const QString& icon, double mascotSize)
{
    // Deleting the old widget also takes it out of the title row, so repeated calls never stack up
    // symbols.
    delete m_leading;
    m_leading = nullptr;
    if (mascotSize > 0) {
        m_leading = new PumMascot(mascotSize, m_card);
    } else if (!icon.isEmpty()) {
        auto* label = new QLabel(icon, m_card);
        label->setStyleSheet(QStringLiteral("color:%1;font-size:20px;").arg(uicolor::primary(this).name()));
        m_leading = label;
    }
    if (m_leading) {
        m_leading->setObjectName(QStringLiteral("toolLeading"));
        m_titleRow->insertWidget(0, m_leading);
    }
}

void ToolScaffold::setContentWidth(int width)
{
    m_width = width;
    // The width applies to the stack, and the card adds its side margins: 520 gives a card 568
    // wide.
    m_stack->setFixedWidth(width);
    m_scroll->setMinimumHeight(120);
}

void ToolScaffold::setBody(QWidget* body)
{
    // takeWidget hands the old body back undeleted, while setWidget would destroy it on the spot.
    // Deleting it later lets a tool replace its body from a signal of a widget inside that body.
    QWidget* old = m_scroll->takeWidget();
    if (old) {
        old->hide();
        old->deleteLater();
    }
    m_body = body;
    if (body)
        m_scroll->setWidget(body);
    orderTabs();
}

void ToolScaffold::orderTabs()
{
    // Body and actions are made after the close button; Tab reaches them in
    // the order they stand: the body, the actions, then "Schließen".
    QList<QWidget*> row = m_actions;
    // Appended to a copy: in m_actions the close button would be deleted by the next setActions.
    row << m_close;
    tabAfter(m_stack, row);
}

// Expects freshly made widgets, because those of the previous list are scheduled for deletion even
// if they are passed in again.
void ToolScaffold::setActions(const QList<QWidget*>& actions)
{
    for (QWidget* w : m_actions) {
        // Out of the row at once: the replacement must not stand beside it until the deletion runs.
        m_actionRow->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    m_actions = actions;
    // Starts behind the stretch: two actions land at 1 and 2, and "Schließen" moves on to 3.
    int at = 1;
    for (QWidget* w : actions) {
        w->setParent(m_card);
        m_actionRow->insertWidget(at++, w);
        w->show();
    }
    orderTabs();
}

void ToolScaffold::setState(bool busy, const QString& busyMessage, const std::optional<QString>& error)
{
    m_busyLabel->setText(busyMessage);
    m_errorLabel->setText(error.value_or(QString()));
    // The error is tested for presence, not for text, so an empty message still brings up the
    // error view.
    m_view = busy ? View::busy : error ? View::error : View::body;
    m_stack->setCurrentIndex(static_cast<int>(m_view == View::body ? 0 : m_view == View::busy ? 1 : 2));
}

QString ToolScaffold::errorText() const
{
    return m_errorLabel->text();
}

QString ToolScaffold::busyText() const
{
    return m_busyLabel->text();
}

// QDialog sends Escape here too, so overriding this one method puts the question before each of
// these ways out.
void ToolScaffold::reject()
{
    askBeforeClosing();
}

void ToolScaffold::closeNow()
{
    m_closing = true;
    // Calls the base class by name; the virtual reject would ask again.
    QDialog::reject();
}

void ToolScaffold::done(int result)
{
    // Also covers accept(), which reaches done without passing closeNow. The flag comes first so
    // that isOpen is already false for handlers of the finished signal.
    m_closing = true;
    QDialog::done(result);
}

void ToolScaffold::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 90));
}

void ToolScaffold::mousePressEvent(QMouseEvent* event)
{
    // A click on the backdrop beside the card closes like "Schließen".
    if (!m_card->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void ToolScaffold::showEvent(QShowEvent* event)
{
    m_closing = false;
    fitToWindow();
    QDialog::showEvent(event);
}

bool ToolScaffold::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed and then passed on, so the window still handles its own move or
    // resize.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        fitToWindow();
    return QDialog::eventFilter(watched, event);
}

void ToolScaffold::fitToWindow()
{
    // The dialog is a top-level window, so its geometry needs screen coordinates. Without a parent
    // it takes a fixed size, 720 by 700 at the default width.
    if (QWidget* window = parentWidget())
        setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
    else
        resize(m_width + 200, 700);
}

void openToolDialog(ToolScaffold* dialog)
{
    // The dialog has to be created with new, and callers must not keep a plain pointer to it past
    // its closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

#include "moc_tool_scaffold.cpp"
