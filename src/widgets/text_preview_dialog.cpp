/*
 * Shows a proposed text change in a popup, old text above the editable new one, and hands the
 * user's decision to a callback. The old text is turned into rich text once, from the runs
 * `markFirstOccurrence` cuts. The new text stays live: `PassageHighlighter` keeps the start of the
 * match in `m_start`, which `refind` updates on edits and `highlightBlock` reads for each
 * paragraph. `takeText` stores the result before the dialog closes, and the handler set in
 * `openTextPreviewDialog` reads it afterwards.
 */
#include "widgets/text_preview_dialog.h"

#include "widgets/dialog_answer.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QString textPreviewRgba(const QColor& c)
{
    // The colour parts are written as 0 to 255, the alpha as a fraction from 0 to 1.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

/// The before text as rich text: escaped, line breaks kept, the first
/// occurrence of `passage` on the given background.
QString textPreviewBeforeHtml(const QString& text, const QString& passage, const QColor& mark)
{
    QString html;
    for (const MarkedTextRun& run : markFirstOccurrence(text, passage)) {
        // Escaping comes first, so markup in the text shows as text; the line breaks go in
        // afterwards, or their own tag would be escaped too.
        QString piece = run.text.toHtmlEscaped();
        piece.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        if (run.marked)
            html += QStringLiteral("<span style=\"background-color:%1\">%2</span>").arg(textPreviewRgba(mark), piece);
        else
            html += piece;
    }
    // Without `pre-wrap` rich text would collapse runs of spaces into one.
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + html + QStringLiteral("</span>");
}

/// A field that grows with its text from four lines up to `maxLines`.
void textPreviewFitField(QPlainTextEdit* field, int maxLines)
{
    const int line = field->fontMetrics().lineSpacing();
    // What the height needs besides the lines: the frame at top and bottom, the document margin
    // twice and 4 pixels more.
    const int frame = 2 * field->frameWidth() + int(field->document()->documentMargin() * 2) + 4;
    int lines = 0;
    // Counts wrapped lines, not paragraphs. A paragraph that is not laid out yet reports no lines
    // and counts as one.
    for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    // The inner maximum keeps the upper bound from falling below the lower one, which `std::clamp`
    // requires. With `maxLines` 10, two lines give 4 and fifteen give 10.
    lines = std::clamp(lines, 4, std::max(4, maxLines));
    field->setFixedHeight(lines * line + frame);
}

} // namespace

// For "a cat sat" and "cat" the match is at 2, which gives "a ", then "cat" marked, then " sat"
// from position 5. Joined again, the runs give the text unchanged.
QList<MarkedTextRun> markFirstOccurrence(const QString& text, const QString& passage)
{
    if (text.isEmpty())
        return {};
    // Searching for an empty string would succeed at 0 and mark an empty run, so an empty passage
    // is treated as not found.
    const qsizetype at = passage.isEmpty() ? -1 : text.indexOf(passage, 0, Qt::CaseSensitive);
    if (at < 0)
        return {{text, false}};
    QList<MarkedTextRun> runs;
    if (at > 0)
        runs.append({text.left(at), false});
    runs.append({passage, true});
    if (at + passage.size() < text.size())
        runs.append({text.mid(at + passage.size()), false});
    return runs;
}

// The cast selects the base constructor that takes only a parent. The document owns the
// highlighter from here on, but is not attached to it until `setDocument` below.
PassageHighlighter::PassageHighlighter(QTextDocument* document, QString passage, QColor background)
    : QSyntaxHighlighter(static_cast<QObject*>(document))
    , m_passage(std::move(passage))
    , m_background(background)
{
    // Connected before the highlighter takes the document, so the match is
    // found again before the edited paragraph is drawn.
    m_editWatch = connect(document, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed == 0 && added == 0)
            return;
        refind();
    });
    // Paragraph breaks count as one character both in the plain text and in document positions, so
    // the index found here can be compared with block positions in `highlightBlock`.
    m_start = m_passage.isEmpty() ? -1 : document->toPlainText().indexOf(m_passage);
    setDocument(document);
}

PassageHighlighter::~PassageHighlighter()
{
    // The base clears its formats on the way out, which the document reports
    // as a change; this part of the object is gone by then.
    disconnect(m_editWatch);
}

void PassageHighlighter::refind()
{
    // Redrawing below makes the document report changes again; the flag keeps those from starting
    // another search.
    if (m_refinding || !document())
        return;
    const qsizetype before = m_start;
    m_start = m_passage.isEmpty() ? -1 : document()->toPlainText().indexOf(m_passage);
    // The same start means the passage covers the same positions as before, so no other paragraph
    // needs drawing.
    if (m_start == before)
        return;
    // The edited paragraph is drawn next by the highlighter itself; the ones
    // that lose or gain the mark elsewhere are drawn once the edit is done.
    QList<int> positions;
    // Collects both ends of the old and the new match. A 10-character passage moving from 120 to
    // 40 gives 120, 130, 40 and 50, so the paragraphs from 40 to 130 are redrawn. The starts
    // differ here, so at least one is not -1 and the list is never empty.
    for (qsizetype start : {before, m_start}) {
        if (start >= 0) {
            positions << int(start) << int(start + m_passage.size());
        }
    }
    QPointer<PassageHighlighter> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, positions] {
            // This runs later from the event loop, when the document may have been detached.
            if (!self || !self->document())
                return;
            self->m_refinding = true;
            QTextBlock first = self->document()->findBlock(*std::min_element(positions.begin(), positions.end()));
            QTextBlock last = self->document()->findBlock(*std::max_element(positions.begin(), positions.end()));
            // The old end may lie beyond a text that has just become shorter; the redraw then runs
            // to the last paragraph.
            if (!last.isValid())
                last = self->document()->lastBlock();
            for (QTextBlock b = first; b.isValid(); b = b.next()) {
                self->rehighlightBlock(b);
                if (b == last)
                    break;
            }
            self->m_refinding = false;
        },
        Qt::QueuedConnection);
}

// Marks the part of the match that falls into this paragraph, so a passage over several lines is
// painted piece by piece. For a match from 8 to 18 and a paragraph starting at 12 with 20
// characters, `from` is 12 and `to` is 18, which formats 6 characters from offset 0. An early
// return leaves the paragraph unmarked, as the base drops the old formats beforehand.
void PassageHighlighter::highlightBlock(const QString& text)
{
    if (m_start < 0)
        return;
    const qsizetype blockStart = currentBlock().position();
    const qsizetype from = std::max(m_start, blockStart);
    const qsizetype to = std::min(m_start + m_passage.size(), blockStart + text.size());
    if (from >= to)
        return;
    QTextCharFormat format;
    format.setBackground(m_background);
    setFormat(int(from - blockStart), int(to - from), format);
}

QColor TextPreviewDialog::afterMarkColor()
{
    QColor c(0x4C, 0xAF, 0x50);
    c.setAlphaF(0.30f);
    return c;
}

QColor TextPreviewDialog::beforeMarkColor()
{
    QColor c(0xF4, 0x43, 0x36);
    c.setAlphaF(0.24f);
    return c;
}

TextPreviewDialog::TextPreviewDialog(const TextPreviewRequest& request, QWidget* parent)
    : QDialog(parent, Qt::Popup)
    , m_request(request)
{
    // A popup: a click beside it closes it like "Verwerfen".
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(request.title);
    setObjectName(QStringLiteral("textPreviewDialog"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the border on the dialog itself; a rule without it would reach the
    // child widgets as well.
    setStyleSheet(QStringLiteral("#textPreviewDialog { border: 1px solid %1; border-radius: 6px; }")
                      .arg(uicolor::outlineVariant(this).name()));
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // At most 560 pixels, less on a narrow screen: an available width of 600 gives 520.
    const int width = std::min(area.width() - 80, 560);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 14);
    outer->addWidget(dialogHeading(request.title, this));

    // Only the two texts scroll; the heading and the buttons sit outside the scroll area and stay
    // in view.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setFixedWidth(width);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(6);

    auto* beforeTitle = new QLabel(t.textPreviewBefore(), content);
    QFont bold = beforeTitle->font();
    bold.setWeight(QFont::DemiBold);
    beforeTitle->setFont(bold);
    col->addWidget(beforeTitle);

    m_before = new QLabel(content);
    m_before->setObjectName(QStringLiteral("textPreviewBefore"));
    m_before->setWordWrap(true);
    m_before->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = m_before->font();
    small = uifont::scaled(small, 0.9);
    m_before->setFont(small);
    const QColor tint = uicolor::withAlpha(uicolor::outlineVariant(this), 0.35);
    m_before->setStyleSheet(QStringLiteral("#textPreviewBefore { background: %1; color: %2; border-radius: 8px;"
                                           " padding: 10px; }")
                                .arg(textPreviewRgba(tint), uicolor::muted(this).name()));
    // A text of nothing but white space counts as empty and shows the placeholder, set as plain
    // text so that nothing in it is read as markup.
    if (request.before.trimmed().isEmpty()) {
        m_before->setTextFormat(Qt::PlainText);
        m_before->setText(t.textPreviewEmpty());
    } else {
        m_before->setTextFormat(Qt::RichText);
        m_before->setText(textPreviewBeforeHtml(request.before, request.highlightBefore, beforeMarkColor()));
    }
    col->addWidget(m_before);
    col->addSpacing(8);

    auto* afterRow = new QHBoxLayout;
    afterRow->setSpacing(6);
    auto* sparkle = new QLabel(QStringLiteral("✨"), content);
    QPalette sp = sparkle->palette();
    sp.setColor(QPalette::WindowText, uicolor::primary(this));
    sparkle->setPalette(sp);
    afterRow->addWidget(sparkle);
    auto* afterTitle = new QLabel(t.textPreviewAfter(), content);
    afterTitle->setFont(bold);
    afterRow->addWidget(afterTitle, 1);
    col->addLayout(afterRow);

    m_after = new QPlainTextEdit(content);
    m_after->setObjectName(QStringLiteral("textPreviewAfter"));
    m_after->setTabChangesFocus(true);
    // The text goes in before the highlighter is created, whose constructor already searches for
    // the passage.
    m_after->setPlainText(request.after);
    if (!request.highlightAfter.isEmpty())
        m_afterMarks = new PassageHighlighter(m_after->document(), request.highlightAfter, afterMarkColor());
    // The field may grow until about 320 pixels of the screen height are left for the rest: 1080
    // pixels and 20-pixel lines give 760 / 20 = 38 lines. The inner maximum prevents a division by
    // zero.
    const int maxLines = std::max(4, (area.height() - 320) / std::max(1, m_after->fontMetrics().lineSpacing()));
    m_after->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_after->setFixedWidth(width);
    // A limit of 4 gives exactly four lines whatever the text; later changes to the content use
    // `maxLines`.
    textPreviewFitField(m_after, 4);
    // The field is the context object, so the connection ends with it and the captured pointer is
    // not used afterwards.
    connect(m_after->document(), &QTextDocument::contentsChanged, m_after,
            [field = m_after, maxLines] { textPreviewFitField(field, maxLines); });
    col->addWidget(m_after);
    scroll->setWidget(content);
    scroll->setMinimumWidth(width + 4);
    // On a screen 800 pixels high the texts get at most 640; the limit never drops below 240.
    scroll->setMaximumHeight(std::max(240, area.height() - 160));
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_discard = new QPushButton(t.textPreviewDiscard(), this);
    m_discard->setFlat(true);
    // Neither button is an automatic default, so Enter elsewhere in the dialog does not press one.
    m_discard->setAutoDefault(false);
    m_accept = new QPushButton(QStringLiteral("✓  ") + t.textPreviewAccept(), this);
    m_accept->setAutoDefault(false);
    // Screen readers get the label without the tick sign.
    m_accept->setAccessibleName(t.textPreviewAccept());
    buttons->addWidget(m_discard);
    buttons->addWidget(m_accept);
    outer->addLayout(buttons);
    connect(m_discard, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_accept, &QPushButton::clicked, this, &TextPreviewDialog::takeText);
    m_after->setFocus(Qt::OtherFocusReason);
}

void TextPreviewDialog::takeText()
{
    // Must be stored before `accept`, since the closing handler reads it. Every other way of
    // closing leaves it unset.
    m_result = m_after->toPlainText().trimmed();
    accept();
}

void openTextPreviewDialog(QWidget* parent, const TextPreviewRequest& request, QObject* guard,
                           TextPreviewAnswer done)
{
    auto* dialog = new TextPreviewDialog(request, parent);
    // The size has to be settled first, because the centring below uses the width and height.
    dialog->adjustSize();
    // Centred over the window it belongs to (a popup is placed by hand).
    const QWidget* anchor = parent ? parent->window() : nullptr;
    const QRect frame = anchor ? anchor->frameGeometry()
                               : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                   : QRect(0, 0, 1280, 800));
    dialog->move(frame.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    // The answer depends on the dialog's result code, and an empty `done` is allowed.
    openDialogThen(dialog, guard, [done = std::move(done)](TextPreviewDialog& d) {
        if (done)
            done(d.result() == QDialog::Accepted ? d.acceptedText() : std::nullopt);
    });
}

#include "moc_text_preview_dialog.cpp"
