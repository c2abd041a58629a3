/*
 * Provides three text inputs: an editor with a menu of recent and preset values, a one-line
 * instruction bar, and a Markdown memo with a preview. The two multi-line ones edit a document
 * handed in by the caller, so the text lives there and not in the widget. The preset field keeps
 * typed values in the preferences and rebuilds its menu from them, while the instruction bar
 * stores nothing and only emits signals. Both menus are built from the same row helpers, which
 * show wrapped and shortened text instead of plain menu entries.
 */
#include "widgets/text_fields.h"

#include "services/settings/layout_prefs.h"
#include "utils/json.h"
#include "widgets/markdown_text.h"
#include "widgets/shared_icons.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <algorithm>
#include <cmath>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QPlainTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

// Adds up the line spacing for each row, the document margin above and below, the frame and 2
// spare pixels. With a spacing of 16, a margin of 4, a frame of 6 and 3 lines that is 48 + 8 + 6 +
// 2 = 64. A line count below 1 is treated as 1, and a field that is neither a plain nor a rich
// text editor gets no document margin.
int multiLineFieldHeight(QAbstractScrollArea* field, int lines)
{
    // Font and padding from a style sheet take effect when the widget is polished; measuring
    // earlier would miss them.
    field->ensurePolished();
    double margin = 0;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        margin = plain->document()->documentMargin();
    else if (auto* rich = qobject_cast<QTextEdit*>(field))
        margin = rich->document()->documentMargin();
    // The frame: what the style's border and padding take from the field.
    const int frame = field->rect().height() - field->contentsRect().height();
    return field->fontMetrics().lineSpacing() * std::max(1, lines) + int(std::ceil(2 * margin)) + frame + 2;
}

namespace {

/// Shows the caller's document in `edit`; the editor never deletes it.
void textFieldUseDocument(QPlainTextEdit* edit, QTextDocument* document)
{
    // Without a document from the caller the editor keeps the one it was created with.
    if (!document)
        return;
    // A plain-text editor lays out only documents with the plain layout.
    if (!qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout()))
        document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    edit->setDocument(document);
}

/// A plain-text editor that asks for the height of a number of lines,
/// measured with the theme's padding in place.
class TextFieldsLinesEdit : public QPlainTextEdit {
public:
    TextFieldsLinesEdit(int lines, QWidget* parent) : QPlainTextEdit(parent), m_lines(std::max(1, lines)) {}

    /// Lets the editor grow with its content instead of scrolling (call after the document is set).
    void growWithContent()
    {
        m_grow = true;
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The height hint follows the content, but a layout asks for it again only after
        // updateGeometry(). The connection belongs to the layout object of the present document,
        // so a document set later would no longer make the editor grow.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { updateGeometry(); });
    }

    QSize sizeHint() const override { return {QPlainTextEdit::sizeHint().width(), linesHeight()}; }
    // The same height as in sizeHint(), so that a layout takes the line count as a lower limit and
    // not just as a wish.
    QSize minimumSizeHint() const override { return {QPlainTextEdit::minimumSizeHint().width(), linesHeight()}; }

private:
    // Height for the text rows plus document margin, widget margins, viewport margins and 2 spare
    // pixels. Two lines at a spacing of 16 with a document margin of 4 and no other margins need
    // 32 + 8 + 2 = 42.
    int linesHeight() const
    {
        const QFontMetrics fm(font());
        const QMargins outer = contentsMargins();
        const QMargins inner = viewportMargins();
        // This is the floor even when growing: with m_lines at 4, a document of 2 visual lines
        // still gets 4 rows and one of 7 gets 7.
        int lines = m_lines;
        // The plain layout measures its document in visual lines.
        if (m_grow)
            lines = std::max(lines, int(std::ceil(document()->documentLayout()->documentSize().height())));
        return fm.lineSpacing() * lines + int(document()->documentMargin() * 2) + outer.top() + outer.bottom() +
               inner.top() + inner.bottom() + 2;
    }

    int m_lines;
    bool m_grow = false;
};

/// A menu row of up to two lines, cut with an ellipsis, at `width` pixels.
QWidget* textFieldMenuRow(QMenu* menu, const QString& title, const QString& subtitle, const QIcon& icon,
                          bool boldTitle, int width, bool smallTitle = false)
{
    auto* row = new QWidget(menu);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 4, 12, 4);
    if (!icon.isNull()) {
        auto* iconLabel = new QLabel(row);
        iconLabel->setPixmap(icon.pixmap(18, 18));
        layout->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    const auto addLine = [&](const QString& text, bool bold, bool small) {
        auto* label = new QLabel(row);
        // Entries can be text the user typed; with automatic detection, a value containing tags
        // would be rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        QFont f = label->font();
        if (bold)
            f.setWeight(QFont::DemiBold);
        if (small || smallTitle)
            f = uifont::scaled(f, 0.85);
        if (small) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, uicolor::muted(menu));
            label->setPalette(p);
        }
        label->setFont(f);
        // Two lines at most: elide what does not fit into twice the width.
        const QFontMetrics fm(f);
        // 48 pixels are held back, 24 of them for the side margins of the row. The amount is the
        // same with and without an icon, so a width of 360 leaves 312 for the text in both cases.
        const int textWidth = width - 48;
        // The text is shortened as if it were one line of double width. Word wrap leaves a gap at
        // the end of the first line, so four average characters are held back: with 312 pixels and
        // characters of 7, the limit is 624 - 28 = 596.
        QString shown = fm.elidedText(text, Qt::ElideRight, textWidth * 2 - fm.averageCharWidth() * 4);
        label->setText(shown);
        label->setWordWrap(true);
        label->setFixedWidth(textWidth);
        label->setMaximumHeight(fm.lineSpacing() * 2 + 2);
        texts->addWidget(label);
    };
    addLine(title, boldTitle, false);
    if (!subtitle.isEmpty())
        addLine(subtitle, false, true);
    layout->addLayout(texts, 1);
    return row;
}

QAction* textFieldMenuEntry(QMenu* menu, QWidget* row, const QString& text)
{
    // The menu owns the action and the action owns the row, so QMenu::clear() removes both when
    // the entries are rebuilt.
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(row);
    // The row widget does the drawing; the text only keeps the entry identifiable through its
    // action.
    action->setText(text);
    menu->addAction(action);
    return action;
}

} // namespace

// ---------------------------------------------------------------------------

PresetTextField::PresetTextField(QTextDocument* document, QList<PresetOption> presets, LayoutPrefs* prefs,
                                 QString prefsKey, QString placeholder, int maxLines, QString tooltip, int maxCustom,
                                 QWidget* parent)
    : QWidget(parent), m_presets(std::move(presets)), m_prefs(prefs), m_key(std::move(prefsKey)),
      m_maxCustom(maxCustom)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_editor = new TextFieldsLinesEdit(maxLines, this);
    textFieldUseDocument(m_editor, document);
    m_editor->setPlaceholderText(placeholder);
    // The fixed policy makes the height hint binding: the field shows maxLines rows and longer
    // text scrolls, since growWithContent() is not called here.
    m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_editor->installEventFilter(this);
    row->addWidget(m_editor, 1);

    m_button = new QToolButton(this);
    m_button->setIcon(sharedStandardIcon(QStyle::SP_ArrowDown));
    m_button->setToolTip(tooltip.isEmpty() ? l.presetFieldTooltip() : tooltip);
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(this);
    m_button->setMenu(m_menu);
    // Covers a menu opened before the queued rebuild from recordCustom() has had its turn.
    connect(m_menu, &QMenu::aboutToShow, this, &PresetTextField::rebuildIfStale);
    row->addWidget(m_button, 0, Qt::AlignTop);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    rebuildMenu();
}

// The reason for the focus loss is not checked, so switching to another window records the text as
// well.
bool PresetTextField::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the field is when a typed value counts; typing alone records nothing.
    if (watched == m_editor && event->type() == QEvent::FocusOut)
        recordCustom(m_editor->toPlainText());
    // The event is only observed; the editor still has to handle it to update its own focus state.
    return QWidget::eventFilter(watched, event);
}

// Returns the stored values, newest first. Missing preferences, blank text, invalid JSON and JSON
// that is not an array all give an empty list. An element that is not a string is kept as its JSON
// text, so a stored number 12 appears as "12".
QStringList PresetTextField::loadCustom() const
{
    QStringList out;
    if (!m_prefs)
        return out;
    const QString stored = m_prefs->string(m_key, QString());
    if (stored.trimmed().isEmpty())
        return out;
    const auto parsed = json::tryParse(stored);
    if (!parsed || !parsed->is_array())
        return out;
    for (const auto& element : *parsed)
        out.append(element.is_string() ? QString::fromStdString(element.get<std::string>()) : json::dump(element));
    return out;
}

// Compares with the preset's value, not its label, ignoring outer spaces but not case. Presets
// have their own menu entries, so recordCustom() uses this to keep them out of the recent values.
bool PresetTextField::isPreset(const QString& text) const
{
    const QString wanted = text.trimmed();
    return std::any_of(m_presets.begin(), m_presets.end(),
                       [&](const PresetOption& p) { return p.value.trimmed() == wanted; });
}

// Puts a value at the front of the recent list and drops the oldest beyond the limit. With a limit
// of 3 and the list A, B, C, recording B gives B, A, C, and recording D after that gives D, B, A.
// Blank values and presets are ignored, and without preferences nothing is recorded.
void PresetTextField::recordCustom(const QString& text)
{
    const QString value = text.trimmed();
    if (value.isEmpty() || isPreset(value) || !m_prefs)
        return;
    QStringList list = loadCustom();
    // Every focus loss leads here, mostly with unchanged text; stopping now avoids a needless
    // write and menu rebuild.
    if (!list.isEmpty() && list.first() == value)
        return;
    list.removeOne(value);
    list.prepend(value);
    while (list.size() > m_maxCustom)
        list.removeLast();
    // The list has to be stored before the menu is rebuilt, because rebuildMenu() reads it back
    // from the preferences.
    m_prefs->setStringList(m_key, list);
    // Picking an entry records from inside that entry's own signal, so the
    // menu is rebuilt once control is back in the event loop (or on opening).
    m_menuStale = true;
    QMetaObject::invokeMethod(this, &PresetTextField::rebuildIfStale, Qt::QueuedConnection);
}

void PresetTextField::rebuildIfStale()
{
    // The flag lets the queued call and the opening of the menu both end here: whichever comes
    // first rebuilds, and the other finds nothing to do. Several records in a row also cost one
    // rebuild only.
    if (m_menuStale)
        rebuildMenu();
}

void PresetTextField::apply(const QString& value)
{
    m_editor->setPlainText(value);
    // setPlainText() leaves the cursor at the start; moving it to the end lets the user go on
    // typing after the chosen value.
    QTextCursor cursor = m_editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_editor->setTextCursor(cursor);
    // A recent value moves to the front of the list this way, while a preset is turned away by
    // recordCustom().
    recordCustom(value);
}

void PresetTextField::rebuildMenu()
{
    m_menuStale = false;
    // Deletes the old entries together with their row widgets, which is why this must not run
    // while one of them is still emitting its signal.
    m_menu->clear();
    const int width = 360;
    const QStringList custom = loadCustom();
    const QIcon historyIcon = sharedStandardIcon(QStyle::SP_BrowserReload);
    for (const QString& value : custom) {
        QAction* a = textFieldMenuEntry(m_menu, textFieldMenuRow(m_menu, value, {}, historyIcon, false, width), value);
        // The value is captured as a copy, since the list it comes from is gone by the time the
        // entry is clicked.
        connect(a, &QAction::triggered, this, [this, value] { apply(value); });
    }
    if (!custom.isEmpty())
        m_menu->addSeparator();
    for (const PresetOption& p : m_presets) {
        // The value becomes a second line only where it differs from the label, so a preset with
        // identical texts is not shown twice.
        const QString sub = p.value == p.label ? QString() : p.value;
        QAction* a = textFieldMenuEntry(m_menu, textFieldMenuRow(m_menu, p.label, sub, {}, true, width), p.label);
        const QString value = p.value;
        connect(a, &QAction::triggered, this, [this, value] { apply(value); });
    }
}

// ---------------------------------------------------------------------------

RefineBar::RefineBar(QString hintText, Parts parts, QStringList history, QWidget* parent)
    : QWidget(parent)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 6, 4);
    row->setSpacing(6);

    // The magic wand; it becomes the position toggle when the caller offers one.
    const QIcon wand = sharedStandardIcon(QStyle::SP_DialogApplyButton);
    if (parts.testFlag(PositionToggle)) {
        m_toggle = new QToolButton(this);
        m_toggle->setIcon(wand);
        m_toggle->setToolTip(l.refineTogglePosition());
        connect(m_toggle, &QToolButton::clicked, this, &RefineBar::positionToggleRequested);
        row->addWidget(m_toggle);
    } else {
        auto* icon = new QLabel(this);
        icon->setPixmap(wand.pixmap(20, 20));
        row->addWidget(icon);
    }

    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(hintText.isEmpty() ? l.refineHint() : hintText);
    // Enter and the send button raise the same signal. While busy, setBusy() hides the button, and
    // this check holds Enter back.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy)
            emit applyRequested();
    });
    row->addWidget(m_field, 1);

    // The button needs both the caller's flag and at least one entry, so an empty menu is never
    // offered.
    if (!history.isEmpty() && parts.testFlag(HistoryMenu)) {
        auto* button = new QToolButton(this);
        button->setIcon(sharedStandardIcon(QStyle::SP_BrowserReload));
        button->setToolTip(l.refineHistory());
        button->setPopupMode(QToolButton::InstantPopup);
        m_historyMenu = new QMenu(button);
        // Takes entries from the front of the list, so the caller's order decides which ones
        // remain; a shorter list is used whole.
        for (const QString& entry : history.mid(0, historyLimit)) {
            QString oneLine = entry;
            // Line breaks become spaces for display only. The signal below carries the untouched
            // entry, so a picked instruction keeps its lines.
            oneLine.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
            QWidget* rowWidget = textFieldMenuRow(m_historyMenu, oneLine, {}, {}, false, 360, true);
            QAction* a = textFieldMenuEntry(m_historyMenu, rowWidget, oneLine);
            connect(a, &QAction::triggered, this, [this, entry] { emit historyPicked(entry); });
        }
        button->setMenu(m_historyMenu);
        row->addWidget(button);
    }

    auto* spinner = new QProgressBar(this);
    // A range from 0 to 0 makes the bar run without a value; it stays hidden until setBusy(true).
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(22, 8);
    m_spinner = spinner;
    m_spinner->hide();
    row->addWidget(m_spinner);

    m_send = new QToolButton(this);
    m_send->setIcon(sharedStandardIcon(QStyle::SP_ArrowForward));
    m_send->setToolTip(l.editInstructionApply());
    QPalette p = m_send->palette();
    p.setColor(QPalette::ButtonText, uicolor::primary(this));
    m_send->setPalette(p);
    // The text is the caller's to judge: an empty instruction is refused there.
    connect(m_send, &QToolButton::clicked, this, &RefineBar::applyRequested);
    row->addWidget(m_send);
}

QString RefineBar::text() const
{
    return m_field->text();
}

void RefineBar::setText(const QString& text)
{
    m_field->setText(text);
}

// Swaps the send button for the spinner and locks the field, or undoes both. The entered text is
// left alone, so it is still there once the work ends.
void RefineBar::setBusy(bool busy)
{
    m_busy = busy;
    m_field->setEnabled(!busy);
    m_send->setVisible(!busy);
    m_spinner->setVisible(busy);
}

// ---------------------------------------------------------------------------

FormattableMemoField::FormattableMemoField(QTextDocument* document, int minLines, QWidget* parent)
    : QWidget(parent)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(2);
    // Buttons are appended to m_tools in the order of the calls, and setPreview() addresses them
    // by index: 0 to 3 are the formatting buttons and 4 is the preview toggle. A new button in
    // between shifts these numbers. An empty action gives a disabled button.
    const auto addTool = [&](const QString& tooltip, const QString& glyph, std::function<void()> action) {
        auto* b = new QToolButton(this);
        b->setText(glyph);
        b->setToolTip(tooltip);
        b->setIconSize(QSize(20, 20));
        b->setEnabled(bool(action));
        if (action)
            connect(b, &QToolButton::clicked, this, std::move(action));
        toolbar->addWidget(b);
        m_tools.append(b);
    };
    addTool(l.memoBold(), QStringLiteral("B"), [this] { wrap(QStringLiteral("**"), QStringLiteral("**")); });
    addTool(l.memoItalic(), QStringLiteral("I"), [this] { wrap(QStringLiteral("*"), QStringLiteral("*")); });
    addTool(l.memoHeading(), QStringLiteral("H"), [this] { linePrefix(QStringLiteral("## ")); });
    addTool(l.memoBullet(), QStringLiteral("•"), [this] { linePrefix(QStringLiteral("- ")); });
    {
        // The first two letters are drawn in the style they apply, which again relies on bold and
        // italic being added first.
        QFont bold = m_tools[0]->font();
        bold.setBold(true);
        m_tools[0]->setFont(bold);
        QFont italic = m_tools[1]->font();
        italic.setItalic(true);
        m_tools[1]->setFont(italic);
    }
    toolbar->addStretch(1);
    auto* toggle = new QToolButton(this);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setIcon(sharedStandardIcon(QStyle::SP_FileDialogContentsView));
    toggle->setText(l.memoPreview());
    connect(toggle, &QToolButton::clicked, this, [this] { setPreview(!m_preview); });
    toolbar->addWidget(toggle);
    m_tools.append(toggle);
    column->addLayout(toolbar);

    m_stack = new QStackedWidget(this);
    auto* editor = new TextFieldsLinesEdit(minLines, m_stack);
    m_editor = editor;
    textFieldUseDocument(m_editor, document);
    // Must follow textFieldUseDocument(), because it connects to the layout of the document then
    // in place.
    editor->growWithContent();
    m_editor->setPlaceholderText(l.memoHint());
    m_stack->addWidget(m_editor);

    m_previewBox = new QWidget(m_stack);
    m_previewBox->setMinimumHeight(120);
    m_previewBox->setAutoFillBackground(true);
    QPalette p = m_previewBox->palette();
    p.setColor(QPalette::Window, uicolor::withAlpha(uicolor::surface(this), 0.5));
    m_previewBox->setPalette(p);
    // Starts out empty; setPreview() adds the content through the box's layout().
    new QVBoxLayout(m_previewBox);
    m_stack->addWidget(m_previewBox);
    column->addWidget(m_stack, 1);
}

// Puts the markers around the selection and selects the inner text again. In "abc def" with "def"
// selected (4 to 7), the marker "**" gives "abc **def**" with 6 to 9 selected, so a second style
// can be applied at once.
void FormattableMemoField::wrap(const QString& before, const QString& after)
{
    QTextCursor cursor = m_editor->textCursor();
    const QString text = m_editor->toPlainText();
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    // A null cursor reports -1 for both ends; the markers then go to the end of the text.
    if (start < 0 || end < 0)
        start = end = int(text.size());
    QString inner = text.mid(start, end - start);
    // With nothing selected a placeholder goes between the markers. It ends up selected, so the
    // next keystroke replaces it.
    if (inner.isEmpty())
        inner = uiTexts(this).memoPlaceholder();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Inserting over a selection replaces it, and one undo brings the old text back.
    cursor.insertText(before + inner + after);
    const int innerStart = start + int(before.size());
    cursor.setPosition(innerStart);
    cursor.setPosition(innerStart + int(inner.size()), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
}

// Inserts the prefix at the start of the line holding the cursor or the start of the selection;
// further selected lines stay as they are. In "ab\ncd" with the cursor at 4, the search stops at
// 3, "- " goes in there, and the cursor moves to 6, still between "c" and "d".
void FormattableMemoField::linePrefix(const QString& prefix)
{
    QTextCursor cursor = m_editor->textCursor();
    const QString text = m_editor->toPlainText();
    int start = cursor.selectionStart();
    if (start < 0 || cursor.selectionEnd() < 0)
        start = int(text.size());
    int lineStart = start;
    while (lineStart > 0 && text[lineStart - 1] != QLatin1Char('\n'))
        --lineStart;
    cursor.setPosition(lineStart);
    cursor.insertText(prefix);
    // Shifted by the length of the prefix, so the cursor keeps its place in the text; a selection
    // is dropped.
    cursor.setPosition(start + int(prefix.size()));
    m_editor->setTextCursor(cursor);
}

void FormattableMemoField::setPreview(bool preview)
{
    m_preview = preview;
    const AppLocalizations& l = uiTexts(this);
    // The formatting buttons change the editor's text, which is out of sight during the preview.
    for (int i = 0; i < 4; ++i)
        m_tools[i]->setEnabled(!preview);
    QToolButton* toggle = m_tools[4];
    toggle->setText(preview ? l.memoEdit() : l.memoPreview());
    toggle->setIcon(sharedStandardIcon(preview ? QStyle::SP_FileDialogDetailedView : QStyle::SP_FileDialogContentsView));
    if (preview) {
        // The preview is built anew from the current text each time. Deleting the old widget also
        // takes it out of the layout, so contents do not pile up.
        delete m_previewContent;
        const QString text = m_editor->toPlainText();
        // Text of spaces or line breaks alone counts as empty and gets a muted note instead of a
        // blank box.
        if (text.trimmed().isEmpty()) {
            auto* empty = new QLabel(l.memoEmpty(), m_previewBox);
            empty->setTextFormat(Qt::PlainText);
            QPalette p = empty->palette();
            p.setColor(QPalette::WindowText, uicolor::muted(this));
            empty->setPalette(p);
            m_previewContent = empty;
        } else {
            m_previewContent = new MarkdownText(text, m_previewBox);
        }
        m_previewBox->layout()->addWidget(m_previewContent);
        m_stack->setCurrentWidget(m_previewBox);
    } else {
        // The preview content stays in its hidden page until the next switch to the preview
        // replaces it.
        m_stack->setCurrentWidget(m_editor);
    }
}

#include "moc_text_fields.cpp"
