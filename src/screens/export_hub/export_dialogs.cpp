/*
 * Builds the dialogs of the export flows: the sheet of export cards, the consent notice, the
 * choice of e-book layout and the busy display. The sheet and the layout dialog store the choice
 * in a member and then accept, so a handler of finished can read it; a dismissal leaves that
 * member empty. The busy dialog works the other way round, as it ignores the user's attempts to
 * close it and waits for finishByFlow. All four delete themselves on closing, so a caller that
 * keeps a pointer beyond that needs a QPointer.
 */
#include "screens/export_hub/export_dialogs.h"

#include "l10n/app_localizations.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// One tappable card of the export sheet, tinted with its accent.
class ExportOptionCard final : public QFrame {
public:
    // Takes its colours from the option's accent: the tile uses it in full, the background and
    // border as translucent versions. The object name carries the option key, because the style
    // rule below selects by it.
    ExportOptionCard(const ExportOption& option, std::function<void()> tap, QWidget* parent)
        : QFrame(parent), m_tap(std::move(tap))
    {
        setObjectName(QStringLiteral("exportOption_") + option.key);
        setProperty("optionKey", option.key);
        setCursor(Qt::PointingHandCursor);
        QColor tint = QColor::fromRgba(option.accent);
        const QColor border = tint;
        tint.setAlpha(28);
        // The rule is bound to this object name so that the labels inside the card don't inherit
        // its border and background. An accent of 0xFFD32F2F gives a fill of rgba(211,47,47,28)
        // and the same colour with alpha 90 for the border.
        setStyleSheet(QStringLiteral("#%1 { background: rgba(%2,%3,%4,%5); border: 1px solid rgba(%2,%3,%4,90);"
                                     " border-radius: 12px; }")
                          .arg(objectName())
                          .arg(border.red())
                          .arg(border.green())
                          .arg(border.blue())
                          .arg(tint.alpha()));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        auto* tile = new QLabel(option.glyph, this);
        tile->setFixedSize(44, 44);
        tile->setAlignment(Qt::AlignCenter);
        tile->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 10px; font-size: 20px;")
                                .arg(border.name()));
        row->addWidget(tile);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(option.title, this);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        texts->addWidget(title);
        auto* sub = new QLabel(option.subtitle, this);
        sub->setWordWrap(true);
        sub->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(uicolor::muted(this).name()));
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        row->addWidget(new QLabel(QStringLiteral("›"), this));
    }

protected:
    // Acts on release and only inside the card, so a press can still be called off by dragging the
    // pointer away before letting go.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tap)
            m_tap();
    }

private:
    std::function<void()> m_tap;
};

} // namespace

// Joins the translated parts with line breaks and bullet characters; the label must therefore show
// it as plain text, where "\n" breaks the line.
QString ExportConsentDialog::notice(const AppLocalizations& t)
{
    return t.exportConsentIntro() + QStringLiteral("\n\n• ") + t.exportConsentLaw() + QStringLiteral("\n• ") +
           t.exportConsentRights() + QStringLiteral("\n• ") + t.exportConsentTerms() + QStringLiteral("\n\n") +
           t.exportConsentClosing();
}

// Shows the notice in a scroll area, so a long translation or a small window still leaves the
// buttons in reach. Whether consent was given is carried by the dialog result alone; storing it is
// up to the caller.
ExportConsentDialog::ExportConsentDialog(QWidget* parent) : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(parent);
    setObjectName(QStringLiteral("exportConsent"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(t.exportConsentTitle());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dialogHeading(t.exportConsentTitle(), this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_text = new QLabel(notice(t), scroll);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setContentsMargins(0, 4, 8, 4);
    scroll->setWidget(m_text);
    scroll->setMinimumSize(440, 260);
    layout->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(t.sharedCancel(), this);
    m_accept = new QPushButton(t.exportConsentAccept(), this);
    // The default button answers to Enter, so Enter accepts the notice while Escape rejects it.
    m_accept->setDefault(true);
    m_accept->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 6px 14px; }")
                                .arg(uicolor::primary(this).name()));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_accept, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_accept);
    layout->addLayout(buttons);
}

QString ExportConsentDialog::noticeText() const
{
    return m_text->text();
}

// Offers each layout as a flat button with title and explanation on two lines. There is no cancel
// button; closing the dialog leaves the choice empty.
EpubLayoutDialog::EpubLayoutDialog(QWidget* parent) : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(parent);
    setObjectName(QStringLiteral("epubLayout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(t.exportEpubLayoutTitle());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dialogHeading(t.exportEpubLayoutTitle(), this));
    // The lambda captures by reference because it is used only within this constructor. The click
    // handler outlives the constructor and so takes its value by copy.
    const auto entry = [&](const QString& title, const QString& sub, EpubLayout value, const char* name) {
        auto* button = new QPushButton(title + QLatin1Char('\n') + sub, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 10px;"));
        button->setMinimumWidth(420);
        connect(button, &QPushButton::clicked, this, [this, value] { choose(value); });
        layout->addWidget(button);
    };
    entry(t.exportEpubReflow(), t.exportEpubReflowSub(), EpubLayout::reflowable, "epubReflowable");
    entry(t.exportEpubFixed(), t.exportEpubFixedSub(), EpubLayout::fixed, "epubFixed");
}

// The choice is stored before accept, since accept emits finished and the listeners read choice()
// there.
void EpubLayoutDialog::choose(EpubLayout layout)
{
    m_choice = layout;
    accept();
}

// Modal, so the window behind it can't be used while the export runs. The missing close button is
// only a hint to the window system; closeEvent handles close requests that come by other ways.
ExportBusyDialog::ExportBusyDialog(const QString& status, QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QHBoxLayout(this);
    auto* spinner = new QProgressBar(this);
    // A range from 0 to 0 makes the bar run as a busy indicator without a percentage, as no total
    // is known here.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(64);
    spinner->setTextVisible(false);
    layout->addWidget(spinner);
    m_status = new QLabel(status, this);
    m_status->setObjectName(QStringLiteral("busyStatus"));
    m_status->setMinimumWidth(260);
    layout->addWidget(m_status, 1);
}

// Touches a label and so has to be called on the UI thread; reports from a worker must be passed
// over first.
void ExportBusyDialog::setStatus(const QString& status)
{
    m_status->setText(status);
}

QString ExportBusyDialog::status() const
{
    return m_status->text();
}

// The flag is raised before done, so a close event arriving from then on is let through. It calls
// done because reject is overridden to do nothing.
void ExportBusyDialog::finishByFlow()
{
    if (m_finished)
        return;
    m_finished = true;
    done(QDialog::Accepted);
}

// Before the flow has finished, a close request from the system, such as a keyboard shortcut of
// the window manager, is swallowed.
void ExportBusyDialog::closeEvent(QCloseEvent* event)
{
    if (!m_finished)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Lays the cards out in the order of the given options and keeps a copy of the list for
// optionKeys. The list may be empty; the sheet then shows just its heading and close button.
ExportSheet::ExportSheet(const QList<ExportOption>& options, QWidget* parent) : QDialog(parent), m_options(options)
{
    const AppLocalizations& t = uiTexts(parent);
    setObjectName(QStringLiteral("exportHub"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(t.exportHubTitle());
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("⇪"), this);
    icon->setStyleSheet(QStringLiteral("font-size: 18px;"));
    head->addWidget(icon);
    head->addWidget(dialogHeading(t.exportHubTitle(), this), 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("exportHubClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(t.homeClose());
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    head->addWidget(close);
    layout->addLayout(head);
    const int screenWidth = parent && parent->window() ? parent->window()->width() : 0;
    // Leaves 40 pixels beside the sheet in a narrow window and stops at 460. A window 400 wide
    // gives 360, one 1200 wide gives 460, and one 220 wide gives 180, which is raised to 200
    // below. Without a parent it is 460.
    const int boxWidth = screenWidth > 0 ? std::min(screenWidth - 40, 460) : 460;
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget(scroll);
    auto* cards = new QVBoxLayout(column);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    // The key is copied into the handler, so the card doesn't depend on the caller's option list.
    for (const ExportOption& option : options)
        cards->addWidget(new ExportOptionCard(option, [this, key = option.key] { choose(key); }, column));
    cards->addStretch(1);
    scroll->setWidget(column);
    scroll->setFixedWidth(std::max(boxWidth, 200));
    // Reckons 78 pixels a card plus 8: three cards ask for 242, while six would ask for 476 and
    // are held at 460, after which the area scrolls.
    scroll->setMinimumHeight(std::min<int>(int(options.size()) * 78 + 8, 460));
    layout->addWidget(scroll, 1);
}

QStringList ExportSheet::optionKeys() const
{
    QStringList keys;
    for (const ExportOption& o : m_options)
        keys << o.key;
    return keys;
}

// The key is set before accept, because the handler of finished reads it to pick the next flow.
void ExportSheet::choose(const QString& key)
{
    m_key = key;
    accept();
}

#include "moc_export_dialogs.cpp"
