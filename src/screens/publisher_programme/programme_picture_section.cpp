/*
 * Builds the part of the publisher programme screen that edits one book's page picture, together
 * with the collapsible preview box inside it. The section reads the book's project in refresh(),
 * which runs at construction and on book changes, and itself writes back only the prompt, when the
 * field loses focus or Enter is pressed. The preview box keeps its open state, wanted height and
 * book count in members; toggle(), dragBy() and setBookCount() change one of them and then call
 * apply(), which brings the child widgets into line. Open state and height go to the layout
 * preferences, which may be null.
 */
#include "screens/publisher_programme/programme_picture_section.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"
#include "screens/publisher_programme/programme_rules.h"
#include "screens/publisher_programme/publisher_page_preview.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "utils/future_task.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QAbstractTextDocumentLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QString kOpenKey = QStringLiteral("publisherMgr.preview.open");
const QString kHeightKey = QStringLiteral("publisherMgr.preview.height");

FutureTask<void> reportFailureTask(QWidget* screen, QFuture<void> writing)
{
    // The screen can be deleted while the coroutine waits, so the catch block checks this pointer
    // before it shows a message.
    QPointer<QWidget> guard(screen);
    try {
        co_await awaitFuture(screen, writing);
    } catch (const Cancelled&) {
    } catch (...) {
        if (guard)
            showSnack(guard, uiTexts(guard).pubProgWriteFailed(errorSnackText(std::current_exception())),
                      SnackKind::error);
    }
}

} // namespace

namespace programme {

void reportWriteFailure(QWidget* screen, QFuture<void> writing)
{
    reportFailureTask(screen, std::move(writing));
}

} // namespace programme

// --- ProgrammeResizablePreview ----------------------------------------------------

ProgrammeResizablePreview::ProgrammeResizablePreview(LayoutPrefs* prefs, QWidget* parent)
    : QWidget(parent)
    , m_prefs(prefs)
    , m_open(prefs ? prefs->flag(kOpenKey, true) : true)
    , m_height(prefs ? prefs->fraction(kHeightKey, kDefaultHeight) : kDefaultHeight)
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("programmeResizablePreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_header = new QToolButton(this);
    m_header->setObjectName(QStringLiteral("previewHeader"));
    m_header->setAutoRaise(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setLayoutDirection(Qt::RightToLeft); // the chevron after the text
    m_header->setCursor(Qt::PointingHandCursor);
    connect(m_header, &QToolButton::clicked, this, &ProgrammeResizablePreview::toggle);
    // Absolute: the header's own right-to-left direction must not move it to the right.
    column->addWidget(m_header, 0, Qt::AlignLeft | Qt::AlignAbsolute);

    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("previewBox"));
    auto* boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_preview = new PublisherPagePreview(m_box);
    boxLayout->addWidget(m_preview);
    column->addWidget(m_box);

    m_bar = new QFrame(this);
    m_bar->setObjectName(QStringLiteral("previewDragBar"));
    m_bar->setFixedSize(48, 6);
    m_bar->setCursor(Qt::SizeVerCursor);
    m_bar->setToolTip(t.pubProgDragTip());
    m_bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(uicolor::muted(this).name()));
    // The bar is a plain QFrame without mouse handling of its own, so eventFilter() turns its
    // events into a drag.
    m_bar->installEventFilter(this);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    // Must come last: it sets the header, the box and the bar, which have to exist by then.
    apply();
}

QString ProgrammeResizablePreview::headerText() const
{
    const AppLocalizations& t = uiTexts(this);
    QString text = t.pubProgPreviewHeader();
    // An open box shows the books themselves, so the count is added only while it is closed.
    if (!m_open)
        text += QStringLiteral(" · ") + t.pubProgCount(m_count);
    return text;
}

void ProgrammeResizablePreview::setBookCount(int count)
{
    m_count = count;
    apply();
}

void ProgrammeResizablePreview::toggle()
{
    m_open = !m_open;
    if (m_prefs)
        m_prefs->setFlag(kOpenKey, m_open);
    apply();
}

double ProgrammeResizablePreview::windowHeight() const
{
    // The limit follows the window the preview is shown in (the modal's frame when inside one).
    const QWidget* top = window();
    return top ? double(top->height()) : 0.0;
}

double ProgrammeResizablePreview::boxHeight() const
{
    // m_height stays as the user wanted it and only the result is limited. With 500 wanted, a 600
    // pixel window allows 360; when the window grows to 900 the limit is 540 and the box is back
    // at 500.
    return programme::clampPreviewHeight(m_height, windowHeight());
}

void ProgrammeResizablePreview::dragBy(double dy)
{
    // Starts from the visible height, not from m_height. With 500 wanted but 360 shown, a move of
    // -10 gives 350 at once; counted from 500 it would give 490, be cut to 360 again, and the bar
    // would seem stuck.
    m_height = programme::clampPreviewHeight(boxHeight() + dy, windowHeight());
    apply();
}

void ProgrammeResizablePreview::endDrag()
{
    // Without a start position later mouse moves no longer drag. The height is stored here, once
    // per drag, and not on each move.
    m_dragFrom.reset();
    if (m_prefs)
        m_prefs->setFraction(kHeightKey, boxHeight());
}

void ProgrammeResizablePreview::apply()
{
    m_header->setText(headerText());
    m_header->setIcon(materialicons::icon(m_open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                          uicolor::text(this), 20));
    m_box->setVisible(m_open);
    m_bar->setVisible(m_open);
    // Set while the box is closed too, so it already has the right height when it opens.
    m_box->setFixedHeight(int(boxHeight()));
}

// setFixedHeight() also sets the minimum, so minimumHeight() tells which height was applied last.
// Comparing whole pixels keeps the resize that a new height causes from applying it a second time.
void ProgrammeResizablePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resized window moves the upper limit of the height.
    if (const int wanted = int(boxHeight()); m_box->minimumHeight() != wanted)
        m_box->setFixedHeight(wanted);
}

bool ProgrammeResizablePreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_bar) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Global coordinates are needed because the bar moves as the box grows or shrinks,
            // which would shift positions measured inside the bar.
            m_dragFrom = static_cast<QMouseEvent*>(event)->globalPosition().y();
            return true;
        case QEvent::MouseMove:
            // Empty unless a press on the bar came first; such moves go on to the normal handling.
            if (m_dragFrom) {
                const double y = static_cast<QMouseEvent*>(event)->globalPosition().y();
                dragBy(y - *m_dragFrom);
                // Each move counts from the one before: a press at 500 followed by moves to 512
                // and 507 gives +12 and then -5.
                m_dragFrom = y;
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_dragFrom) {
                endDrag();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- ProgrammePictureSection -----------------------------------------------------

ProgrammePictureSection::ProgrammePictureSection(BookEditorProvider& book, LayoutPrefs* prefs,
                                                 SpecialPageImageDialogs* dialogs, QWidget* parent)
    : QWidget(parent), m_book(book)
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("programmePictureSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    auto* caption = new QLabel(t.pubProgImageCaption(), this);
    caption->setObjectName(QStringLiteral("pictureCaption"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    column->addWidget(caption);
    m_controls = new SpecialPageImageControls(book, SpecialPageKind::publisher, t.pubProgImageHint(), false,
                                              dialogs, this);
    column->addWidget(m_controls);

    m_promptBlock = new QWidget(this);
    auto* promptColumn = new QVBoxLayout(m_promptBlock);
    promptColumn->setContentsMargins(0, 0, 0, 0);
    promptColumn->setSpacing(2);
    auto* label = new QLabel(t.pubProgPromptLabel(), m_promptBlock);
    label->setStyleSheet(QStringLiteral("color: %1").arg(uicolor::muted(this).name()));
    promptColumn->addWidget(label);
    m_prompt = new QPlainTextEdit(m_promptBlock);
    m_prompt->setObjectName(QStringLiteral("publisherPrompt"));
    m_prompt->setPlaceholderText(t.pubProgPromptHint());
    // Tab leaves the field instead of typing a tab character, and leaving it saves the prompt.
    m_prompt->setTabChangesFocus(true);
    m_prompt->setPlainText(book.project().publisherPrompt);
    m_prompt->installEventFilter(this);
    label->setBuddy(m_prompt);
    connect(m_prompt->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ProgrammePictureSection::fitPromptHeight);
    promptColumn->addWidget(m_prompt);
    column->addWidget(m_promptBlock);

    m_preview = new ProgrammeResizablePreview(prefs, this);
    column->addWidget(m_preview);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    onBookChanged(&book, this, BookChange::Details | BookChange::Covers | BookChange::Pictures | BookChange::Jobs, &ProgrammePictureSection::refresh);
    // The text was set before the size signal was connected, so the first height has to be worked
    // out here.
    fitPromptHeight();
    refresh();
}

void ProgrammePictureSection::fitPromptHeight()
{
    // One to three lines (wrapped lines count): the field grows with its text and scrolls beyond three.
    const double shown = m_prompt->document()->documentLayout()->documentSize().height();
    // The layout of a QPlainTextEdit gives its height in lines, not pixels, so it can be clamped
    // as a line count: an empty field gets 1, five wrapped lines get 3.
    const int lines = std::clamp(int(std::ceil(shown)), 1, 3);
    const QMargins margins = m_prompt->contentsMargins();
    // The space around the lines: the widget's margins, the document margin above and below, and 4
    // spare pixels. Without it the last line would not fit.
    const int chrome = margins.top() + margins.bottom() + int(2 * m_prompt->document()->documentMargin()) + 4;
    m_prompt->setFixedHeight(lines * m_prompt->fontMetrics().lineSpacing() + chrome);
}

void ProgrammePictureSection::refresh()
{
    const Project& p = m_book.project();
    m_promptBlock->setVisible(p.publisherUseImage);
    // Changes elsewhere in the book also lead here, so a field with the focus keeps what is being
    // typed. Equal text is not set again because setPlainText() resets the cursor and the undo
    // history.
    if (!m_prompt->hasFocus() && m_prompt->toPlainText() != p.publisherPrompt)
        m_prompt->setPlainText(p.publisherPrompt);
    const std::optional<QString> background =
        p.publisherUseImage ? m_book.covers().specialPageImage(SpecialPageKind::publisher) : std::nullopt;
    // The screen hands the preview its books, page and background.
    m_preview->setVisible(p.publisherUseImage && background.has_value());
}

QFuture<void> ProgrammePictureSection::savePrompt()
{
    const QString text = m_prompt->toPlainText().trimmed();
    // The trimmed text is compared, so added outer blanks alone cause no write. An emptied field
    // does differ from a stored prompt and is passed on as an empty text.
    if (text == m_book.project().publisherPrompt)
        return QtFuture::makeReadyFuture();
    BookDetailsUpdate update;
    update.publisherPrompt = text;
    QFuture<void> writing = m_book.details().updateBookDetails(update);
    // Copies of a QFuture share one result, so a failure is reported here while the caller can
    // still wait for the same write.
    programme::reportWriteFailure(this, writing);
    return writing;
}

bool ProgrammePictureSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_prompt) {
        // The event is only watched, not swallowed: the field still needs it for its own focus
        // handling. The future from savePrompt() can be dropped because that method reports
        // failures itself.
        if (event->type() == QEvent::FocusOut) {
            savePrompt();
        } else if (event->type() == QEvent::KeyPress) {
            // Enter completes the entry (and leaves the field); Shift+Enter starts a new line.
            auto* key = static_cast<QKeyEvent*>(event);
            // Key_Return is the main key and Key_Enter the one on the number pad; both complete
            // the entry.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && !(key->modifiers() & Qt::ShiftModifier)) {
                // Leaving the field saves it; a field without the focus saves here.
                if (m_prompt->hasFocus())
                    m_prompt->clearFocus();
                else
                    savePrompt();
                // Swallows the key press, otherwise the field would also insert a line break.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

#include "moc_programme_picture_section.cpp"
