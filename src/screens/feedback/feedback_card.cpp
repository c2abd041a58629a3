/*
 * Draws one feedback entry as a card, together with its comment thread, its screenshot viewer and
 * the dialog for picking the entry it duplicates. The card constructor turns a snapshot of the
 * entry into child widgets in a single pass, and which children exist depends on the optional data
 * and on the permitted actions. User input changes no feedback data here: votes, comments and menu
 * choices leave as signals, and the thread's signals are passed on through the card. The menu is
 * built from value strings that come back to `choose`, which checks the permission again before it
 * emits. In the pick dialog the visible rows and the filtered entries share one order, so a row
 * number is enough to find the chosen entry.
 */
#include "screens/feedback/feedback_card.h"

#include "screens/feedback/feedback_rules.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_answer.h"
#include "theme/font_sizes.h"
#include "theme/material_icons.h"
#include "widgets/text_fields.h"
#include "widgets/widget_texts.h"

#include <QDialogButtonBox>
#include <QGraphicsEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace feedback;

namespace {

// Serves both the card's style sheet and the contrast calculation in `inkThroughFade`; with two
// separate values the calculated contrast would no longer match the drawn card.
constexpr QRgb kCardBackground = 0xFFFFFFFF;
// The opacity effect and `inkThroughFade` both rely on this value, since the ink is darkened for
// exactly the fade that is later applied.
constexpr double kDuplicateOpacity = 0.6;
constexpr int kVoteIcon = 22;

/// `ink` darkened (same hue) until, with the card drawn at the duplicate's
/// opacity over `under`, it stands out 3:1 from the faded card.
QColor inkThroughFade(const QColor& ink, const QColor& under)
{
    // The opacity effect blends the card with what lies behind it, so the contrast has to be
    // measured between the two blended colours. At 0.6 over a white ground even black ink ends up
    // as grey 102 (0.4 * 255), which is why the undimmed colours would promise too much.
    const QColor fadedCard = uicolor::onto(under, uicolor::withAlpha(QColor(kCardBackground), kDuplicateOpacity));
    QColor c = ink;
    // Each step divides the colour's HSV value by 1.06, so 40 steps bring it down to roughly a
    // tenth. The bound ends the loop even when the ratio is never reached, and the darkest ink
    // tried is then used.
    for (int step = 0; step < 40; ++step) {
        const QColor faded = uicolor::onto(under, uicolor::withAlpha(c, kDuplicateOpacity));
        // An unchanged colour coming back from `readableOn` is the sign that the faded ink already
        // meets the ratio, so the loop keeps the first, least darkened ink that passes.
        if (uicolor::readableOn(faded, fadedCard, 3.0) == faded)
            break;
        c = c.darker(106);
    }
    return c;
}

// Plain text format is set explicitly because titles, bodies and comments are free text: the
// label's automatic detection would otherwise render anything resembling markup instead of showing
// it literally. Wrapping is on by default, and callers that need a single line or unbroken log
// lines switch it off afterwards.
QLabel* plainLabel(const QString& text, QWidget* parent, int pointDelta = 0, bool muted = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (pointDelta != 0) {
        QFont f = label->font();
        f = uifont::grown(f, pointDelta, 6.0);
        label->setFont(f);
    }
    if (muted)
        label->setStyleSheet(QStringLiteral("color: #5f6368;"));
    return label;
}

// Scales the image to cover a box of the given height and cuts off the overhang evenly on both
// sides. The box follows the image's proportions but is never narrower than `height` nor wider
// than 360. With height 120, a 1920x1080 image gives a 213 wide box; a 4000x1000 one would need
// 480, is held at 360 and loses 60 pixels left and right.
QPixmap roundedCrop(const QImage& image, int height, int radius)
{
    if (image.isNull())
        return {};
    const int width = std::min(360, std::max(height, image.width() * height / std::max(1, image.height())));
    // Expanding makes the scaled image at least as large as the box in both directions, so no
    // transparent strip remains. A 300x1200 image at height 120 gets a 120 wide box, is scaled to
    // 120x480 and drawn from y = -180, which shows its middle.
    const QImage scaled = image.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap out(width, height);
    // A new pixmap holds undefined pixels, and the corners outside the rounded clip are never
    // painted, so they must be made transparent first.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
    p.setClipPath(path);
    p.drawImage(QPoint((width - scaled.width()) / 2, (height - scaled.height()) / 2), scaled);
    return out;
}

QString kindIcon(FeedbackKind kind)
{
    return kind == FeedbackKind::bug ? QStringLiteral("🐞") : QStringLiteral("💡");
}

/// A zoomable, pannable view of one image.
class ZoomView : public QGraphicsView {
public:
    using QGraphicsView::QGraphicsView;

protected:
    // Replaces the scrolling of the base class, which is deliberately not called, so the wheel
    // only zooms. The two factors are reciprocal: one notch in and one notch out lead back to the
    // same scale.
    void wheelEvent(QWheelEvent* event) override
    {
        const double factor = event->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
        scale(factor, factor);
    }
};

} // namespace

// Returns at once, because `open` shows the dialog without waiting for it. The image is copied
// into a pixmap of the scene, so the viewer doesn't need the caller's image afterwards.
void showFeedbackScreenshot(QWidget* parent, const QImage& image)
{
    // On the heap: the card may go while the picture is open, taking its child along.
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(Texts::screenshot());
    auto* layout = new QVBoxLayout(dialog);
    // A view doesn't take ownership of its scene, so the dialog is made the parent and frees it on
    // closing.
    auto* scene = new QGraphicsScene(dialog);
    scene->addPixmap(QPixmap::fromImage(image));
    auto* view = new ZoomView(scene, dialog);
    view->setDragMode(QGraphicsView::ScrollHandDrag);
    // Keeps the image point below the cursor in place while the wheel scales the view; dragging
    // then moves the enlarged picture.
    view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(Texts::close(), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->resize(900, 700);
    view->fitInView(scene->itemsBoundingRect(), Qt::KeepAspectRatio);
    dialog->open();
}

// ---------------------------------------------------------------------------

FeedbackCommentThread::FeedbackCommentThread(const QList<FeedbackComment>& comments, bool manager, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("feedbackThread"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    for (const FeedbackComment& c : comments) {
        auto* row = new QHBoxLayout;
        auto* icon = plainLabel(c.authorIsManager ? QStringLiteral("✔") : QStringLiteral("👤"), this);
        icon->setFixedWidth(18);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        QString header = commentAuthor(c);
        if (c.createdAt)
            header += QStringLiteral(" · ") + shortDate(*c.createdAt);
        auto* head = plainLabel(header, this, -2, true);
        head->setObjectName(QStringLiteral("commentHeader"));
        texts->addWidget(head);
        auto* body = plainLabel(c.body, this, -1);
        body->setObjectName(QStringLiteral("commentBody"));
        texts->addWidget(body);
        row->addLayout(texts, 1);
        // Authors may delete their own comments and managers may delete any; other rows get no
        // button at all.
        if (c.mine || manager) {
            auto* del = new QToolButton(this);
            del->setObjectName(QStringLiteral("commentDelete"));
            del->setText(QStringLiteral("🗑"));
            del->setToolTip(Texts::deleteComment());
            del->setAutoRaise(true);
            // The comment is captured by value because the button can be clicked long after the
            // constructor's list has gone.
            connect(del, &QToolButton::clicked, this, [this, c] { emit commentDeleted(c); });
            row->addWidget(del, 0, Qt::AlignTop);
        }
        layout->addLayout(row);
    }
    auto* inputRow = new QHBoxLayout;
    m_input = new QPlainTextEdit(this);
    m_input->setObjectName(QStringLiteral("commentInput"));
    m_input->setPlaceholderText(Texts::commentHint());
    // Without this, Tab would insert a tab character and keyboard users couldn't get from the
    // input to the send button.
    m_input->setTabChangesFocus(true);
    m_input->setFixedHeight(multiLineFieldHeight(m_input, 2));
    // The text edit would consume Enter as a line break itself, so the thread looks at its key
    // presses first, in `eventFilter`.
    m_input->installEventFilter(this);
    inputRow->addWidget(m_input, 1);
    m_send = new QToolButton(this);
    m_send->setObjectName(QStringLiteral("commentSend"));
    m_send->setText(QStringLiteral("➤"));
    m_send->setToolTip(Texts::send());
    connect(m_send, &QToolButton::clicked, this, &FeedbackCommentThread::send);
    inputRow->addWidget(m_send, 0, Qt::AlignBottom);
    layout->addLayout(inputRow);
}

// Reached from the button as well as from Enter. Text consisting only of white space is ignored
// and stays in the field.
void FeedbackCommentThread::send()
{
    const QString text = m_input->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    // The field is emptied before the signal goes out, so nothing here touches the widgets after
    // the receivers have run, even if they replace the thread.
    m_input->clear();
    emit commentAdded(text);
}

bool FeedbackCommentThread::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Covers both the main Enter key and the one on the keypad. With Shift held the event
        // passes through and the editor inserts its line break, which allows comments of several
        // lines.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            send();
            // Reporting the event as handled keeps the line break out of the field that `send` has
            // just cleared.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

FeedbackCard::FeedbackCard(const FeedbackEntry& entry, bool manager,
                           const std::optional<QList<FeedbackComment>>& comments,
                           const std::optional<FeedbackShot>& shot, FeedbackCardActions actions, QWidget* parent)
    : QFrame(parent), m_entry(entry), m_manager(manager), m_actions(actions)
{
    // The entry, comments and screenshot are read once, here. Later clicks work on the stored copy
    // `m_entry` and the stored actions, so the card keeps showing the state it was built with.
    setObjectName(QStringLiteral("feedbackCard"));
    setFrameShape(QFrame::StyledPanel);
    // The selector names the card itself, because a bare border rule would be inherited by the
    // style of every child label and frame each of them too.
    setStyleSheet(QStringLiteral("#feedbackCard { border: 1px solid #d0d4d9; border-radius: 12px; background: %1; }")
                      .arg(QColor(kCardBackground).name()));
    if (entry.isDuplicate()) {
        // The effect fades the card including all its children, and the card takes ownership of
        // it. `opacity` reads the value back from here.
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(kDuplicateOpacity);
        setGraphicsEffect(effect);
    }
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(10, 10, 10, 10);

    // Vote column.
    auto* voteColumn = new QVBoxLayout;
    m_vote = new QToolButton(this);
    m_vote->setObjectName(QStringLiteral("feedbackVote"));
    m_vote->setAutoRaise(true);
    m_vote->setCheckable(true);
    // Not voted: an outlined thumb; voted: a filled thumb in the primary
    // colour on a tinted, framed ground. Both hang on the checked state, so
    // the button shows the state it is in. On a faded duplicate the primary
    // is darkened (same hue) until the faded vote still stands out 3:1.
    const QColor ink = entry.isDuplicate() ? inkThroughFade(uicolor::primary(this), uicolor::surface(this))
                                           : uicolor::primary(this);
    const QString outlined = QStringLiteral("thumb_up_off_alt"), filled = QStringLiteral("thumb_up");
    QIcon thumb;
    // An older icon font may lack a name: then the button keeps its text.
    if (!materialicons::icon(outlined, ink, kVoteIcon).isNull() && !materialicons::icon(filled, ink, kVoteIcon).isNull()) {
        thumb.addPixmap(materialicons::pixmap(outlined, uicolor::muted(this), kVoteIcon), QIcon::Normal, QIcon::Off);
        thumb.addPixmap(materialicons::pixmap(filled, ink, kVoteIcon), QIcon::Normal, QIcon::On);
    }
    if (!thumb.isNull()) {
        m_vote->setIcon(thumb);
        m_vote->setIconSize(QSize(kVoteIcon, kVoteIcon));
        m_vote->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        m_vote->setText(QStringLiteral("👍"));
    }
    // The unchecked state has a transparent border of the same width as the checked one, so the
    // thumb doesn't shift when the vote changes.
    m_vote->setStyleSheet(QStringLiteral("QToolButton#feedbackVote { border: 2px solid transparent; border-radius: 10px; "
                                         "padding: 2px 4px; background: transparent; }"
                                         "QToolButton#feedbackVote:checked { border-color: %1; "
                                         "background: rgba(%2,%3,%4,0.16); }")
                              .arg(ink.name())
                              .arg(ink.red())
                              .arg(ink.green())
                              .arg(ink.blue()));
    m_vote->setChecked(entry.voted);
    m_vote->setToolTip(entry.voted ? Texts::voteBack() : Texts::voteUp());
    connect(m_vote, &QToolButton::clicked, this, [this] {
        // A checkable button flips itself before `clicked` arrives. Setting it back keeps the
        // display at the entry's known vote, so the click is only a request. `setChecked` doesn't
        // emit `clicked`, hence no loop.
        m_vote->setChecked(m_entry.voted);
        emit voteClicked();
    });
    voteColumn->addWidget(m_vote, 0, Qt::AlignHCenter);
    auto* count = plainLabel(QString::number(entry.votes), this, 3);
    count->setObjectName(QStringLiteral("feedbackVoteCount"));
    QFont bold = count->font();
    bold.setWeight(QFont::ExtraBold);
    count->setFont(bold);
    count->setAlignment(Qt::AlignHCenter);
    voteColumn->addWidget(count, 0, Qt::AlignHCenter);
    voteColumn->addStretch(1);
    columns->addLayout(voteColumn);

    // Middle.
    auto* middle = new QVBoxLayout;
    auto* header = new QHBoxLayout;
    auto* icon = plainLabel(kindIcon(entry.kind), this);
    header->addWidget(icon);
    auto* title = plainLabel(entry.title, this);
    title->setObjectName(QStringLiteral("feedbackTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    header->addWidget(title, 1);
    const FeedbackStatusStyle style = feedbackStatusStyle(entry.status);
    auto* pill = plainLabel(statusPillText(entry), this);
    pill->setObjectName(QStringLiteral("feedbackPill"));
    pill->setWordWrap(false);
    QColor bg = style.color;
    bg.setAlphaF(0.14);
    // The status hue, deep enough for the small letters on its tint.
    const QColor tint = uicolor::onto(uicolor::surface(this), bg);
    pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 10px; "
                                       "padding: 2px 8px; font-size: 11px; font-weight: bold; }")
                            .arg(uicolor::readableOn(style.color, tint, 5.0).name())
                            .arg(bg.red())
                            .arg(bg.green())
                            .arg(bg.blue())
                            .arg(bg.alphaF()));
    header->addWidget(pill, 0, Qt::AlignTop);
    middle->addLayout(header);

    if (entry.isDuplicate()) {
        auto* dup = plainLabel(uiTexts(this).feedbackDuplicateOf(entry.duplicateOfTitle.value_or(QString())), this, -1);
        dup->setObjectName(QStringLiteral("feedbackDuplicateOf"));
        QFont f = dup->font();
        f.setItalic(true);
        dup->setFont(f);
        middle->addWidget(dup);
    }
    if (!entry.body.trimmed().isEmpty()) {
        auto* body = plainLabel(entry.body, this);
        body->setObjectName(QStringLiteral("feedbackBody"));
        middle->addWidget(body);
    }
    // No shot at all leaves the place empty. A shot that isn't pending but carries a null image
    // counts as failed, so the cropping below always gets real pixels.
    if (shot) {
        if (shot->state == FeedbackShot::State::pending) {
            auto* box = plainLabel(QStringLiteral("…"), this);
            box->setObjectName(QStringLiteral("feedbackShotPending"));
            box->setFixedSize(40, 40);
            box->setAlignment(Qt::AlignCenter);
            middle->addWidget(box);
        } else if (shot->state == FeedbackShot::State::failed || shot->image.isNull()) {
            auto* failed = plainLabel(Texts::screenshotFailed(), this, -1);
            failed->setObjectName(QStringLiteral("feedbackShotFailed"));
            middle->addWidget(failed);
        } else {
            auto* thumb = new QToolButton(this);
            thumb->setObjectName(QStringLiteral("feedbackShot"));
            thumb->setAutoRaise(true);
            const QPixmap pix = roundedCrop(shot->image, 120, 8);
            thumb->setIcon(QIcon(pix));
            thumb->setIconSize(pix.size());
            // A copy for the click handler, which outlives the constructor's `shot`; it is cheap
            // because QImage shares its pixels.
            const QImage image = shot->image;
            connect(thumb, &QToolButton::clicked, this, [this, image] { showFeedbackScreenshot(this, image); });
            middle->addWidget(thumb, 0, Qt::AlignLeft);
        }
    }
    if (!entry.adminNote.trimmed().isEmpty()) {
        auto* note = plainLabel(Texts::note() + QStringLiteral(": ") + entry.adminNote, this, -1);
        note->setObjectName(QStringLiteral("feedbackNote"));
        note->setStyleSheet(QStringLiteral("QLabel { background: #eceff3; border-radius: 8px; padding: 6px; }"));
        middle->addWidget(note);
    }
    const QStringList parts = contextParts(entry.context);
    const bool withLog = showsLogExcerpt(entry, manager);
    // The line also appears when there are no context parts but a log excerpt is shown, because
    // the log can only be opened through it.
    if (!parts.isEmpty() || withLog) {
        const QString line = uiTexts(this).feedbackContextPrefix() + parts.join(QStringLiteral(" · "));
        if (!withLog) {
            auto* ctx = plainLabel(line, this, -1, true);
            ctx->setObjectName(QStringLiteral("feedbackContext"));
            middle->addWidget(ctx);
        } else {
            auto* toggle = new QToolButton(this);
            toggle->setObjectName(QStringLiteral("feedbackContext"));
            toggle->setAutoRaise(true);
            toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            toggle->setArrowType(Qt::RightArrow);
            toggle->setCheckable(true);
            // Inside the card's sheet the open state is drawn by a rule of its own.
            toggle->setStyleSheet(QStringLiteral("QToolButton:checked { background: %1; border: 2px solid %2;"
                                                 " border-radius: 8px; }")
                                      .arg(uicolor::withAlpha(uicolor::primary(this), 0.22).name(QColor::HexArgb),
                                           uicolor::primary(this).name()));
            toggle->setText(line);
            middle->addWidget(toggle, 0, Qt::AlignLeft);
            // Dereferences `logTail` without a check of its own, so `showsLogExcerpt` may only
            // return true for entries that have one.
            m_log = plainLabel(Texts::logExcerpt() + QStringLiteral(":\n") + *entry.context.logTail, this);
            m_log->setObjectName(QStringLiteral("feedbackLog"));
            m_log->setWordWrap(false);
            m_log->setTextInteractionFlags(Qt::TextSelectableByMouse);
            QFont mono(QStringLiteral("Courier Prime"));
            // If the named font isn't installed, the hint steers the substitution towards a
            // fixed-width one, which keeps the log's columns aligned.
            mono.setStyleHint(QFont::Monospace);
            mono.setPixelSize(11);
            m_log->setFont(mono);
            m_log->setStyleSheet(QStringLiteral("QLabel { background: #eceff3; border-radius: 8px; padding: 6px; }"));
            m_log->setVisible(false);
            middle->addWidget(m_log);
            connect(toggle, &QToolButton::toggled, this, [this, toggle](bool open) {
                toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
                m_log->setVisible(open);
            });
        }
    }
    const QStringList meta = metaParts(entry);
    if (!meta.isEmpty()) {
        auto* metaLine = plainLabel(meta.join(QStringLiteral(" · ")), this, -2, true);
        metaLine->setObjectName(QStringLiteral("feedbackMeta"));
        middle->addWidget(metaLine);
    }
    m_comments = new QToolButton(this);
    m_comments->setObjectName(QStringLiteral("feedbackComments"));
    m_comments->setAutoRaise(true);
    // Whether `comments` holds a value decides between open and closed; an empty list still counts
    // as open and shows just the input. The number comes from the entry, so it is known while the
    // thread is closed.
    m_comments->setText((comments ? QStringLiteral("⌃ ") : QStringLiteral("💬 ")) + commentsLabel(entry.commentCount));
    connect(m_comments, &QToolButton::clicked, this, &FeedbackCard::commentsToggled);
    middle->addWidget(m_comments, 0, Qt::AlignLeft);
    if (comments) {
        m_thread = new FeedbackCommentThread(*comments, manager, this);
        connect(m_thread, &FeedbackCommentThread::commentAdded, this, &FeedbackCard::commentAdded);
        connect(m_thread, &FeedbackCommentThread::commentDeleted, this, &FeedbackCard::commentDeleted);
        middle->addWidget(m_thread);
    }
    columns->addLayout(middle, 1);

    // The right to delete or to set a status brings the menu button; the other actions only
    // influence what the menu contains.
    if (m_actions.del || m_actions.setStatus) {
        m_menu = new QToolButton(this);
        m_menu->setObjectName(QStringLiteral("feedbackMenu"));
        m_menu->setAutoRaise(true);
        m_menu->setText(QStringLiteral("⋮"));
        m_menu->setToolTip(Texts::actions());
        connect(m_menu, &QToolButton::clicked, this, &FeedbackCard::openMenu);
        columns->addWidget(m_menu, 0, Qt::AlignTop);
    }
}

double FeedbackCard::opacity() const
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

QStringList FeedbackCard::menuValues() const
{
    return menuValuesFor(m_actions);
}

// Checks each permission again before emitting, so a value that the actions don't allow has no
// effect. Unknown values are dropped silently.
void FeedbackCard::choose(const QString& value)
{
    if (value.startsWith(QLatin1String("status:"))) {
        if (m_actions.setStatus)
            emit statusChosen(enumFromName<FeedbackStatus>(value.mid(7)));
    } else if (value == QLatin1String("note")) {
        if (m_actions.editNote)
            emit noteChosen();
    } else if (value == QLatin1String("dup")) {
        if (m_actions.markDuplicate)
            emit markDuplicateChosen();
    } else if (value == QLatin1String("undup")) {
        if (m_actions.clearDuplicate)
            emit clearDuplicateChosen();
    } else if (value == QLatin1String("delete")) {
        if (m_actions.del)
            emit deleteChosen();
    }
}

// Translates the values into menu entries in the order given, with "-" as a separator. The value
// string travels with each entry and is handed unchanged to `choose`, so both methods must know
// the same set of strings.
void FeedbackCard::openMenu()
{
    auto* menu = new ValueMenu(this);
    for (const QString& value : menuValues()) {
        if (value == QLatin1String("-")) {
            menu->addSeparator();
        } else if (value.startsWith(QLatin1String("status:"))) {
            // Skips the 7 characters of "status:", so "status:abc" yields "abc". The entry's
            // current status gets the filled mark.
            const FeedbackStatus s = enumFromName<FeedbackStatus>(value.mid(7));
            const QString mark = s == m_entry.status ? QStringLiteral("◉ ") : QStringLiteral("○ ");
            menu->addValueAction(value, QIcon(), mark + feedbackStatusStyle(s).label);
        } else if (value == QLatin1String("note")) {
            menu->addValueAction(value, QIcon(), Texts::note());
        } else if (value == QLatin1String("undup")) {
            menu->addValueAction(value, QIcon(), Texts::undup());
        } else if (value == QLatin1String("dup")) {
            menu->addValueAction(value, QIcon(), Texts::dup());
        } else if (value == QLatin1String("delete")) {
            deletePopupMenuItem(menu, true, Texts::deleteTitle());
        }
    }
    // Opens at the lower left corner of the button, converted to screen coordinates because the
    // popup is a window of its own.
    popUpMenuThen(menu, m_menu->mapToGlobal(QPoint(0, m_menu->height())), this,
                  [this](const QString& value) { choose(value); });
}

// ---------------------------------------------------------------------------

FeedbackPickOriginalDialog::FeedbackPickOriginalDialog(QList<FeedbackEntry> candidates, QWidget* parent)
    : QDialog(parent), m_candidates(std::move(candidates))
{
    setWindowTitle(Texts::pickTitle());
    auto* layout = new QVBoxLayout(this);
    auto* heading = plainLabel(Texts::pickTitle(), this, 3);
    layout->addWidget(heading);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("pickSearch"));
    m_search->setPlaceholderText(QStringLiteral("🔍 ") + Texts::pickHint());
    layout->addWidget(m_search);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("pickList"));
    layout->addWidget(m_list, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Texts::cancel(), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(m_search, &QLineEdit::textChanged, this, &FeedbackPickOriginalDialog::refilter);
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { pick(m_list->row(item)); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pick(m_list->row(item)); });
    resize(480, 420);
    // The empty search field emits no `textChanged` at the start, so the first filling of the list
    // has to be triggered by hand.
    refilter();
    m_search->setFocus();
}

// Rebuilds `m_shown` and the list together so that row i always stands for `m_shown[i]`. If the
// filter leaves only the candidates at 2 and 5, row 1 means candidate 5; sorting the list widget
// alone would break this.
void FeedbackPickOriginalDialog::refilter()
{
    m_shown = filterCandidates(m_candidates, m_search->text());
    m_list->clear();
    for (const FeedbackEntry& e : m_shown)
        m_list->addItem(kindIcon(e.kind) + QStringLiteral("  ") + e.title + QStringLiteral("\n      ") + votesLabel(e.votes));
}

// Expects a row of the filtered list, not an index into `m_candidates`. A row of -1, which the
// list returns for an item it doesn't hold, is ignored and the dialog stays open.
void FeedbackPickOriginalDialog::pick(int row)
{
    if (row < 0 || row >= m_shown.size())
        return;
    // Stored before `accept`, so that whoever reacts to the accepted dialog already finds the
    // choice; cancelling leaves `m_picked` untouched.
    m_picked = m_shown.at(row);
    accept();
}

#include "moc_feedback_card.cpp"
