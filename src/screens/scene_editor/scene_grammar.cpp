/*
 * Checks the page text for grammar on request, keeps the findings and lets the user accept or
 * dismiss them one by one. A finding is only a character range, so the result is stored together
 * with the exact text it was made for and counts only while the field still holds that text. A
 * click in the text looks up the finding under the caret and opens a sheet; the choice made there
 * comes back as a signal and changes the field, the findings and the book. Each change of the
 * findings refreshes the chip and emits changed(), so that listeners can redraw the marks.
 */
#include "screens/scene_editor/scene_grammar.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "widgets/flow_layout.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kGrammarStyleBlue = QColor::fromRgba(0xFF2563EBu);
const QColor kGrammarErrorRed = QColor::fromRgba(0xFFDC2626u);

// The sum is formed in 64 bits, so large values cannot wrap around. A range may end exactly at the
// end of the text: with size 10, offset 8 and length 2 fit, length 3 does not. Length 0 passes.
bool grammarRangeFits(qint64 offset, qint64 length, qsizetype size)
{
    return offset >= 0 && length >= 0 && offset + length <= size;
}

} // namespace

QColor grammarMatchColor(const LanguageToolMatch& match)
{
    return match.isStyle() ? kGrammarStyleBlue : kGrammarErrorRed;
}

// Works on copies and changes nothing itself; the caller takes over text and findings together. A
// bad index or a range outside the text gives nullopt. Example: in "Das ist ein Feler hier" the
// finding at 12 with length 5 becomes "Fehler", so the shift is 1 and a finding at 18 moves to 19.
std::optional<GrammarApplied> applyGrammarReplacement(const QString& text, const QList<LanguageToolMatch>& matches,
                                                      int index, const QString& replacement)
{
    if (index < 0 || index >= matches.size())
        return std::nullopt;
    const LanguageToolMatch& applied = matches[index];
    if (!grammarRangeFits(applied.offset, applied.length, text.size()))
        return std::nullopt;
    const qint64 start = applied.offset;
    const qint64 end = applied.offset + applied.length;
    // Negative when the replacement is shorter; an empty one removes the passage and shifts by its
    // full length.
    const qint64 shift = replacement.size() - applied.length;
    GrammarApplied out;
    out.text = text.left(start) + replacement + text.mid(end);
    for (int i = 0; i < matches.size(); ++i) {
        if (i == index)
            continue;
        LanguageToolMatch m = matches[i];
        const qint64 mEnd = m.offset + m.length;
        // A finding that ends at or before the replaced range keeps its offset, one that starts at
        // or after its end moves, and one that overlaps it is dropped, because its passage no
        // longer stands as checked.
        if (m.offset < end) {
            if (mEnd > start)
                continue; // overlaps the replaced range
        } else {
            m.offset += shift;
        }
        out.matches.append(m);
    }
    return out;
}

// The sheet changes no text; it only reports the choice by signal. When locked, the replacement
// buttons are disabled, while ignoring stays possible because it leaves the text alone.
GrammarSheet::GrammarSheet(const LanguageToolMatch& match, const QString& checkedText, bool locked, QWidget* parent)
    : QDialog(parent, Qt::Popup)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("grammarSheet"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the border on the sheet itself; a rule without it would also reach the
    // child widgets.
    setStyleSheet(QStringLiteral("#grammarSheet { border: 1px solid %1; border-radius: 10px; }")
                      .arg(uicolor::outlineVariant(this).name()));
    setMaximumWidth(440);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 10, 16, 12);
    col->setSpacing(8);

    // The drag handle of a sheet.
    auto* handle = new QWidget(this);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(uicolor::muted(this).name()));
    col->addWidget(handle, 0, Qt::AlignHCenter);

    const QColor color = grammarMatchColor(match);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(match.isStyle() ? QStringLiteral("🖌") : QStringLiteral("✔"), this);
    QPalette ip = icon->palette();
    ip.setColor(QPalette::WindowText, color);
    icon->setPalette(ip);
    header->addWidget(icon);
    // The finding's own category name comes first; the general style or spelling title stands in
    // when it is empty.
    const QString title = !match.categoryName.isEmpty() ? match.categoryName
                          : match.isStyle()             ? t.grammarStyleTitle()
                                                        : t.grammarSpellingTitle();
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setWeight(QFont::DemiBold);
    m_title->setFont(bold);
    header->addWidget(m_title, 1);
    col->addLayout(header);

    // The excerpt is left out when the range does not fit the checked text or covers only blanks,
    // so m_excerpt may stay unset.
    if (grammarRangeFits(match.offset, match.length, checkedText.size())) {
        const QString passage = checkedText.mid(match.offset, match.length);
        if (!passage.trimmed().isEmpty()) {
            m_excerpt = new QLabel(uiTexts(this).sceneGrammarExcerpt(passage), this);
            m_excerpt->setTextFormat(Qt::PlainText);
            m_excerpt->setWordWrap(true);
            QFont italic = m_excerpt->font();
            italic.setItalic(true);
            m_excerpt->setFont(italic);
            col->addWidget(m_excerpt);
        }
    }
    m_message = new QLabel(match.message, this);
    // Plain text keeps angle brackets in a message from being read as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    col->addWidget(m_message);

    if (match.replacements.isEmpty()) {
        m_noSuggestion = new QLabel(t.grammarNoSuggestion(), this);
        m_noSuggestion->setWordWrap(true);
        QPalette mp = m_noSuggestion->palette();
        mp.setColor(QPalette::WindowText, uicolor::muted(this));
        m_noSuggestion->setPalette(mp);
        col->addWidget(m_noSuggestion);
    } else {
        auto* chips = new QWidget(this);
        auto* flow = new FlowLayout(chips, 6);
        // An empty replacement is a real choice: its button is labelled as a removal, and the
        // empty string is sent on to delete the passage.
        for (const QString& r : match.replacements.mid(0, kMaxReplacements)) {
            auto* b = new QPushButton(QStringLiteral("✓ ") + (r.isEmpty() ? t.grammarRemove() : r), chips);
            // Without this, Enter in the dialog could press a button that nobody chose.
            b->setAutoDefault(false);
            b->setEnabled(!locked);
            flow->addWidget(b);
            m_replacements.append(b);
            // The replacement is captured by value, because the button's label carries a tick and
            // may show the removal text instead.
            connect(b, &QPushButton::clicked, this, [this, r] {
                // Closing a delete-on-close dialog only schedules its deletion, so the signal that
                // follows still has a living sender.
                accept();
                emit replacementChosen(r);
            });
        }
        col->addWidget(chips);
    }

    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    m_ignore = new QPushButton(QStringLiteral("✕  ") + t.grammarIgnore(), this);
    m_ignore->setFlat(true);
    m_ignore->setAutoDefault(false);
    foot->addWidget(m_ignore);
    col->addLayout(foot);
    connect(m_ignore, &QPushButton::clicked, this, [this] {
        accept();
        emit ignoreChosen();
    });
}

// Each edit refreshes the chip, since its count holds only for the checked text. The field is not
// owned here, and the chip becomes a child of the field's parent.
SceneGrammar::SceneGrammar(BookEditorProvider& book, QPlainTextEdit* field, QObject* parent)
    : QObject(parent)
    , m_book(book)
    , m_field(field)
{
    m_chip = new QToolButton(field->parentWidget());
    m_chip->setObjectName(QStringLiteral("sceneGrammarChip"));
    m_chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_chip->hide();
    connect(m_chip, &QToolButton::clicked, this, &SceneGrammar::check);
    connect(m_field, &QPlainTextEdit::textChanged, this, &SceneGrammar::refreshChip);
    // A tap in the text opens the finding under the caret; the caret is set by
    // the press, so the release looks.
    m_field->viewport()->installEventFilter(this);
    refreshChip();
}

// An empty function hides the chip and makes check() return without a call.
void SceneGrammar::setCheck(Check check)
{
    m_check = std::move(check);
    refreshChip();
}

void SceneGrammar::setSwitchedOn(bool on)
{
    m_switchedOn = on;
    refreshChip();
}

// Disables the chip only; showSheet asks the book and the field for their own lock.
void SceneGrammar::setLocked(bool locked)
{
    m_locked = locked;
    refreshChip();
}

// Compares the whole text, so typing a letter suspends the findings and taking it back makes them
// valid again without a new check.
bool SceneGrammar::applies() const
{
    return m_checkedText && *m_checkedText == m_field->toPlainText();
}

QString SceneGrammar::chipLabel() const
{
    const AppLocalizations& t = uiTexts(m_field);
    // A check without findings shows the same label as no check at all.
    if (applies() && !m_result.isEmpty())
        return t.grammarCountChip(int(m_result.size()));
    return t.grammarCheckChip();
}

void SceneGrammar::refreshChip()
{
    m_chip->setText((m_busy ? QStringLiteral("◌ ") : QStringLiteral("✔ ")) + chipLabel());
    m_chip->setEnabled(!m_busy && !m_locked);
    m_chip->setVisible(m_switchedOn && m_check && !m_field->toPlainText().trimmed().isEmpty());
}

// Returns half-open ranges: offset 4 with length 3 gives 4 to 7. Findings of length 0 get no mark,
// as there is no character to underline, and a text other than the checked one gets none at all.
QList<GrammarMarkRange> grammarMarkRanges(const QList<LanguageToolMatch>& matches,
                                          const std::optional<QString>& checkedText, const QString& text)
{
    QList<GrammarMarkRange> out;
    if (!checkedText || *checkedText != text)
        return out;
    for (const LanguageToolMatch& m : matches) {
        if (m.offset >= 0 && m.length >= 1 && m.offset + m.length <= text.size())
            out.append({int(m.offset), int(m.offset + m.length), grammarMatchColor(m)});
    }
    return out;
}

QList<GrammarMarkRange> SceneGrammar::rangesFor(const QString& text) const
{
    return grammarMarkRanges(m_result, m_checkedText, text);
}

void SceneGrammar::check()
{
    const QString text = m_field->toPlainText();
    if (text.trimmed().isEmpty()) {
        showSnack(m_field, uiTexts(m_field).grammarNoText());
        return;
    }
    if (m_busy || !m_check)
        return;
    // Set before the call, so that a future which is already finished clears the flag after it was
    // set and not before.
    m_busy = true;
    refreshChip();
    emit changed();
    // Any project language other than "en" is checked as German.
    const QString language = m_book.project().language == QLatin1String("en") ? QStringLiteral("en-US")
                                                                               : QStringLiteral("de-DE");
    QPointer<SceneGrammar> self(this);
    QPointer<QPlainTextEdit> field(m_field);
    // The handler takes the future itself, so it also runs after a failure. It runs in the
    // application's context and checks both pointers, because the editor may have closed in the
    // meantime.
    m_check(language, text).then(QCoreApplication::instance(), [self, field, text](QFuture<QList<LanguageToolMatch>> done) {
        if (!self || !field)
            return;
        const AppLocalizations& t = uiTexts(field);
        try {
            // Rethrows a failed call before any member is touched; the earlier findings and their
            // text then stay in place.
            QList<LanguageToolMatch> matches = done.result();
            // One change: underlines, chip and sheet switch together.
            self->m_result = std::move(matches);
            // This is the text that was sent, not the field's present one: if the user typed
            // during the check, applies() is false and no stale range gets marked.
            self->m_checkedText = text;
            self->m_busy = false;
            self->refreshChip();
            emit self->changed();
            if (self->m_result.isEmpty())
                showSnack(field, t.grammarNothingFound(), SnackKind::success);
            else
                showSnack(field, t.grammarFound(int(self->m_result.size())));
        } catch (...) {
            self->m_busy = false;
            self->refreshChip();
            emit self->changed();
            showErrorSnackBar(field, std::current_exception());
        }
    });
}

std::optional<int> SceneGrammar::matchAtCaret() const
{
    if (!applies())
        return std::nullopt;
    // Without a selection the anchor is the caret position.
    const int caret = m_field->textCursor().anchor();
    if (caret < 0)
        return std::nullopt;
    for (int i = 0; i < m_result.size(); ++i) {
        const LanguageToolMatch& m = m_result[i];
        // Both ends count, so offset 4 with length 3 is hit by carets 4 to 7. Where two findings
        // touch, the first in the list wins.
        if (m.offset <= caret && caret <= m.offset + m.length)
            return i;
    }
    return std::nullopt;
}

void SceneGrammar::openAtCaret()
{
    if (const std::optional<int> index = matchAtCaret())
        showSheet(*index);
}

void SceneGrammar::showSheet(int index)
{
    if (index < 0 || index >= m_result.size() || !m_checkedText)
        return;
    if (m_sheet)
        m_sheet->close();
    // A copy, because m_result can be replaced or shortened while the sheet is open.
    const LanguageToolMatch match = m_result[index];
    auto* sheet = new GrammarSheet(match, *m_checkedText, m_book.saving().isLocked() || m_field->isReadOnly(), m_field);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    // The finding is looked up again when a choice comes: the result may have
    // changed while the sheet was open.
    connect(sheet, &GrammarSheet::replacementChosen, this, [this, match](const QString& replacement) {
        // If the finding is no longer in the list, the choice is dropped.
        const int at = int(m_result.indexOf(match));
        if (at >= 0)
            apply(at, replacement);
    });
    connect(sheet, &GrammarSheet::ignoreChosen, this, [this, match] {
        const int at = int(m_result.indexOf(match));
        if (at >= 0)
            ignore(at);
    });
    // The size must be settled first, as the placement below uses the sheet's width and height.
    sheet->adjustSize();
    // Below the caret, kept on the screen of the field.
    const QRect caret = m_field->cursorRect();
    QPoint at = m_field->viewport()->mapToGlobal(caret.bottomLeft() + QPoint(0, 6));
    if (const QScreen* screen = m_field->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner maximum keeps the upper bound from falling below the lower one, which
        // std::clamp requires, when the sheet is wider than the screen area.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - sheet->width())));
        // Without room below, the sheet goes 6 pixels above the caret line: caret top 900 and
        // height 200 give 694. It never starts above the screen area.
        if (at.y() + sheet->height() > area.bottom())
            at.setY(std::max(area.top(), m_field->viewport()->mapToGlobal(caret.topLeft()).y() - sheet->height() - 6));
    }
    sheet->move(at);
    sheet->show();
}

// Runs only while the findings match the field, since the offsets are used directly as cursor
// positions.
void SceneGrammar::apply(int index, const QString& replacement)
{
    if (!applies() || m_sceneId.isEmpty())
        return;
    const QString text = m_field->toPlainText();
    const std::optional<GrammarApplied> applied = applyGrammarReplacement(text, m_result, index, replacement);
    if (!applied)
        return;
    // Copied before m_result is replaced, because the cursor needs the offsets of the old text.
    const LanguageToolMatch match = m_result[index];
    // The carried-over findings and the new checked text first, so the edit
    // below finds its underlines still valid.
    m_result = applied->matches;
    m_checkedText = applied->text;
    QTextCursor c(m_field->document());
    c.setPosition(int(match.offset));
    c.setPosition(int(match.offset + match.length), QTextCursor::KeepAnchor);
    // Replaces the selected passage through the document, so the edit can be undone; setting the
    // whole text anew would clear the undo history.
    c.insertText(replacement);
    if (m_field->toPlainText() != applied->text) {
        // The field changed the text in its own way (it should not); keep it consistent.
        m_checkedText = m_field->toPlainText();
    }
    refreshChip();
    emit changed();
    m_book.texts().updateSceneText(m_sceneId, m_field->toPlainText());
}

// Only removes the entry; the text stays as it is and the choice is not remembered, so a later
// check can report the passage again.
void SceneGrammar::ignore(int index)
{
    if (index < 0 || index >= m_result.size())
        return;
    m_result.removeAt(index);
    refreshChip();
    emit changed();
}

bool SceneGrammar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release that ends a selection opens nothing, so marking text by dragging is not
        // interrupted.
        if (mouse->button() == Qt::LeftButton && !m_field->textCursor().hasSelection()) {
            QPointer<SceneGrammar> self(this);
            // Queued so that the field handles the release first and the sheet opens afterwards.
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self)
                        self->openAtCaret();
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

#include "moc_scene_grammar.cpp"
