/*
 * Shows an editable image prompt with optional rows for building blocks, history, format, quality
 * and references, and hands back the confirmed text or nothing. openPromptDialog() puts a
 * PromptDialog into a dimming layer over the parent's window, or shows it as a window of its own
 * when there is none. The dialog keeps its state in members: a change function updates them, calls
 * the caller's callback where there is one, and ends in redraw(), which copies the state to the
 * widgets. confirm() and cancel() both end in finish(), whose single finished() signal hides the
 * layer, delivers the answer and then releases the dialog.
 */
#include "widgets/prompt_dialog.h"

#include "l10n/enum_labels.h"
#include "providers/ai_usage_provider.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/cloud_provider.h"
#include "services/openai/image_generator.h"
#include "services/prompts/prompt_builder.h"
#include "services/prompts/prompt_history.h"
#include "services/settings/layout_prefs.h"
#include "widgets/highlighting_text_controller.h"
#include "widgets/modal_screen.h"
#include "widgets/prompt_composer.h"
#include "widgets/prompt_panel_parts.h"
#include "widgets/prompt_reference_list.h"
#include "widgets/pum_mascot.h"
#include "widgets/resizable_views.h"
#include "widgets/style_picker.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <cmath>

namespace {

// Used three times: as the cap for the frame in the layer, as the maximum width of the scrolled
// content, and as the start width when the body is its own window.
constexpr int kPromptDialogWidth = 860;
constexpr int kPromptRowLabelWidth = 96;

// Derives the highlight colours from the widget's palette, so they follow the theme in use. The
// theme counts as dark when the window colour is darker than its text: lightness 30 under text of
// 220 gives dark, 240 under 20 gives light.
ColorScheme promptDialogScheme(const QWidget* w)
{
    const QPalette p = w->palette();
    const bool dark = p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
    ColorScheme scheme = ColorScheme::fromSeed(p.color(QPalette::Highlight).rgb(), dark);
    // The scheme is only seeded with the highlight colour, so its primary may differ from it; this
    // puts the exact palette colour back.
    scheme.primary = p.color(QPalette::Highlight);
    return scheme;
}

// The fixed width makes the controls of the format and quality rows start at the same x position.
QLabel* promptRowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(kPromptRowLabelWidth);
    return label;
}

/// A leading check box with a title and a wrapped, muted subtitle.
QWidget* promptCheckRow(const QString& title, QCheckBox** box, QLabel** subtitle, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    *box = new QCheckBox(row);
    layout->addWidget(*box, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* head = new QLabel(title, row);
    texts->addWidget(head);
    *subtitle = new QLabel(row);
    (*subtitle)->setWordWrap(true);
    setPromptMutedText(*subtitle, 0.9);
    texts->addWidget(*subtitle);
    layout->addLayout(texts, 1);
    // The box has no text of its own; the buddy link ties the title to it, so a mnemonic in the
    // title moves the focus to the box.
    head->setBuddy(*box);
    return row;
}

/// The colour legend of the prompt highlighting.
QWidget* promptHighlightLegend(QWidget* parent)
{
    const AppLocalizations& l = uiTexts(parent);
    const ColorScheme scheme = promptDialogScheme(parent);
    auto* legend = new QWidget(parent);
    legend->setObjectName(QStringLiteral("promptHighlightLegend"));
    auto* layout = new QHBoxLayout(legend);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(14);
    // The same scheme function feeds the highlighter in build(), so a change of colours there
    // reaches the legend as well.
    const std::pair<QColor, QString> entries[] = {
        {scheme.primary, l.promptDlgLegendSections()},
        {scheme.secondary, l.promptDlgLegendRules()},
        {scheme.error, l.promptDlgLegendExclusion()},
    };
    for (const auto& [colour, text] : entries) {
        auto* entry = new QHBoxLayout;
        entry->setSpacing(5);
        QPixmap dot(9, 9);
        dot.fill(Qt::transparent);
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(0, 0, 9, 9));
        // Painting has to end before the label takes the pixmap, as the painter would otherwise
        // still be active on it.
        p.end();
        auto* icon = new QLabel(legend);
        icon->setPixmap(dot);
        auto* label = new QLabel(text, legend);
        QFont small = label->font();
        small = uifont::scaled(small, 0.85);
        label->setFont(small);
        entry->addWidget(icon);
        entry->addWidget(label);
        layout->addLayout(entry);
    }
    layout->addStretch(1);
    return legend;
}

/// The layer that shows the dialog inside its window: a dimmed backdrop that
/// blocks the views beneath, closes on a click beside the dialog or Escape.
class PromptDialogLayer final : public QWidget {
public:
    // The window must be non-null, and its visibility decides whether the layer appears: show() on
    // a child of a hidden window leaves isVisible() false, which openPromptDialog() checks right
    // afterwards.
    PromptDialogLayer(QWidget* window, PromptDialog* body)
        : QWidget(window)
        , m_window(window)
        , m_body(body)
    {
        setObjectName(QStringLiteral("promptDialogLayer"));
        m_frame = new QWidget;
        m_frame->setObjectName(QStringLiteral("promptDialogFrame"));
        m_frame->setAutoFillBackground(true);
        m_frame->setStyleSheet(QStringLiteral("#promptDialogFrame { background: palette(window); border-radius: 16px; }"));
        setSoleChild(m_frame, body);
        m_dialog = new MovableDialog(m_frame, this);
        // The rectangle is 52 high and far wider than the frame can become, so it spans the full
        // width whatever size relayout() picks.
        m_handle = new MovableDialogHandle(m_frame, m_dialog, QRect(0, 0, 100000, 52));
        connect(m_dialog, &MovableDialog::offsetChanged, this, [this] { relayout(); });
        // Hiding comes at once while deletion is deferred; from here on eventFilter() sees an
        // invisible layer and lets input through to the views again.
        connect(body, &PromptDialog::finished, this, [this] { hide(); });
        // The window's filter reports its resizes. The filter on the application sees events on
        // their way to widgets outside this layer, without which the views beneath could not be
        // blocked.
        window->installEventFilter(this);
        qApp->installEventFilter(this);
        // Resizing the layer does not place the frame by itself, so relayout() has to follow each
        // setGeometry().
        setGeometry(window->rect());
        relayout();
        show();
        raise();
        body->field()->setFocus();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 138));
    }

    // A press that a child of the dialog ignores travels up to this layer too, so the position is
    // tested and only one outside the frame cancels.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (!m_dialog->geometry().contains(e->position().toPoint()))
            m_body->cancel();
    }

    // Handles three cases in order: a resize of the window is followed even while hidden, Escape
    // inside the layer cancels, and input for other widgets of the same window is swallowed.
    // Returning true stops the event; false lets it go on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Resize) {
            setGeometry(m_window->rect());
            relayout();
            return false;
        }
        if (!isVisible())
            return false;
        const QEvent::Type t = event->type();
        // The application filter also sees objects that are no widgets. Popups such as the history
        // menu or the format list are windows of their own, so their events pass and Escape in
        // them does not cancel the dialog.
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != m_window)
            return false;
        if (t == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
            && (w == this || isAncestorOf(w))) {
            m_body->cancel();
            return true;
        }
        // Paint, focus, timer and similar events are left out on purpose, since the views beneath
        // must go on updating while they are covered.
        const bool input = t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride
                           || t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease
                           || t == QEvent::MouseButtonDblClick || t == QEvent::MouseMove || t == QEvent::Wheel;
        if (!input || w == this || isAncestorOf(w))
            return false;
        // Views beneath the dialog get no input while it is open.
        return m_window->isAncestorOf(w);
    }

private:
    // Centres the frame, shifted by the offset the user dragged it to. Width is the window's less
    // 48, kept within 320 and 860: 1200 gives 860, 800 gives 752. Height follows the size hint but
    // is at least 560 when there is room: a window 700 high with a hint of 500 gives 560, with a
    // hint of 900 it gives 652. In very small windows the minimums 320 and 240 win, and the frame
    // is larger than the window.
    void relayout()
    {
        const int w = std::min(kPromptDialogWidth, std::max(320, width() - 48));
        const int h = std::max(240, std::min(height() - 48, std::max(560, m_frame->sizeHint().height() + 8)));
        const QPointF centre(width() / 2.0 + m_dialog->offset().x(), height() / 2.0 + m_dialog->offset().y());
        m_dialog->setGeometry(int(std::lround(centre.x() - w / 2.0)), int(std::lround(centre.y() - h / 2.0)), w, h);
        update();
    }

    // When this is null it equals no widget's window(), so eventFilter() then leaves all events
    // alone.
    QPointer<QWidget> m_window;
    PromptDialog* m_body;
    QWidget* m_frame;
    MovableDialog* m_dialog;
    MovableDialogHandle* m_handle;
};

} // namespace

// Splits the size string at "x" and falls back to 0 for a part that is no number. The dpi is added
// only when both pixel sides and both page sides are positive, which also keeps the divisions
// below from meeting a zero.
QString promptResolutionTooltip(ImageAspect aspect, ImageResolution resolution, const std::optional<QSizeF>& pageSizeMm)
{
    const QStringList parts = imageSizeString(aspect, resolution).split(QLatin1Char('x'));
    bool ok = false;
    int width = parts.value(0).toInt(&ok);
    if (!ok)
        width = 0;
    int height = parts.size() > 1 ? parts[1].toInt(&ok) : 0;
    if (!ok)
        height = 0;
    QString text = QString::number(width) + QStringLiteral(" × ") + QString::number(height) + QStringLiteral(" px");
    if (!pageSizeMm || width < 1 || height < 1)
        return text;
    // Long side is matched with long side and short with short, so a page given in the other
    // orientation yields the same dpi.
    const double longPx = std::max(width, height);
    const double shortPx = std::min(width, height);
    const double longMm = std::max(pageSizeMm->width(), pageSizeMm->height());
    const double shortMm = std::min(pageSizeMm->width(), pageSizeMm->height());
    if (longMm <= 0 || shortMm <= 0)
        return text;
    // The side with fewer dots per inch decides, with 25.4 mm to the inch. An image of 2880 × 2880
    // on a page of 210 × 297 mm has about 348 dpi on the short side and 246 on the long one, so
    // the tip says ~246 dpi.
    const double dpi = std::min(longPx / (longMm / 25.4), shortPx / (shortMm / 25.4));
    return text + QStringLiteral(" · ~") + QString::number(std::lround(dpi)) + QStringLiteral(" dpi");
}

// Without a chosen resolution the text is the generic one, with the standard price as an
// approximation. With one, the price is that of the chosen resolution, and the pixel size is added
// only when the aspect is known.
QString promptCostText(std::optional<ImageResolution> resolution, std::optional<ImageAspect> aspect,
                       const AiUsageProvider* usage, const AppLocalizations& l)
{
    if (!resolution)
        return l.promptDlgCostGeneric(l.promptDlgApprox(formatAiPrice(usage, usdPerImage(ImageResolution::standard))));
    const QString size = aspect ? QStringLiteral(" · ") + imageSizeString(*aspect, *resolution) : QString();
    return l.promptDlgCostOneImage(ImageResolutionL10n::displayShortLabel(*resolution, l), size,
                                   formatAiPrice(usage, usdPerImage(*resolution)));
}

// An aspect outside the offered ones is put in front, giving ten entries, so that the format box
// can show the current value instead of silently selecting another.
QList<ImageAspect> promptAspectEntries(ImageAspect current)
{
    const QList<ImageAspect> offered = {ImageAspect::square,        ImageAspect::portrait,     ImageAspect::luluLandscape,
                                        ImageAspect::dinLandscape,  ImageAspect::dinPortrait,  ImageAspect::widescreen,
                                        ImageAspect::cinematic,     ImageAspect::halfLandscape, ImageAspect::halfPortrait};
    if (offered.contains(current))
        return offered;
    return QList<ImageAspect>{current} + offered;
}

// The order matters: build() decides from the history, the direct-call function, the resolution
// and the aspect which rows exist, so these are settled first. The field exists only after
// build(), so text is set and synchronised after it, and redraw() comes last to show the result.
PromptDialog::PromptDialog(const QString& prompt, const QString& title, PromptDialogOptions options, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("promptDialog"));
    const QString start = m_options.forceTextInImage ? PromptBuilder::setTextClause(prompt, true) : prompt;
    // Later code goes through this pointer only and need not know whose set it is. A set supplied
    // by the caller must outlive the dialog.
    m_excluded = m_options.excludedReferences ? m_options.excludedReferences : &m_ownExcluded;
    if (m_options.composer && m_options.composer->initialChoices)
        m_choices = *m_options.composer->initialChoices;
    m_resolution = m_options.resolution;
    m_aspect = m_options.aspect;

    // The direct call skips the backend's limits: administrators only, also
    // when the caller brings its own function.
    const bool admin = m_options.cloud && m_options.cloud->isAdminProfile();
    // The caller's function takes precedence over the book's. If neither applies, m_directCallFn
    // stays empty, and that emptiness is what marks the choice as not offered: no row is built and
    // setDirectCall() does nothing.
    if (admin && m_options.onDirectCallChanged) {
        m_directCallFn = m_options.onDirectCallChanged;
        m_directCall = m_options.directCall;
    } else if (admin && m_options.book) {
        // The function holds a guarded pointer, so calling it after the book is gone has no
        // effect.
        QPointer<BookEditorProvider> book = m_options.book;
        m_directCallFn = [book](bool on) {
            if (book)
                book->imageJobs().setImageForceDirect(on);
        };
        m_directCall = book->imageService() && book->imageService()->forceDirect();
    }
    // High quality implies the direct call, so the callback already runs while the dialog is being
    // constructed, before the user has touched anything.
    if (m_directCallFn && m_resolution == ImageResolution::high) {
        m_directCall = true;
        m_directCallFn(true);
    }
    m_allowText = m_options.forceTextInImage || PromptBuilder::promptAllowsText(start);
    // Remembered once from the opening prompt. syncStyleRefClause() uses it to bring back a clause
    // it removed, without ever adding one to a prompt that began without it.
    m_hadStyleClause = PromptBuilder::promptHasStyleReference(start);
    if (m_options.prefs)
        m_history = prompthistory::readHistory(*m_options.prefs);

    build(title);
    setFieldText(start);
    syncStyleRefClause();
    redraw();
}

PromptDialog::~PromptDialog() = default;

QString PromptDialog::text() const { return m_field->toPlainText(); }

bool PromptDialog::hasComposerStyle() const { return m_options.composer && m_choices.style.has_value(); }

// References are matched by file path. With three offered and one of them excluded the result is
// 2; as soon as a composer style is chosen it is 0, because that style replaces the references.
int PromptDialog::activeRefCount() const
{
    if (hasComposerStyle())
        return 0;
    return int(std::count_if(m_options.references.begin(), m_options.references.end(),
                             [this](const ReferenceImageInfo& r) { return !m_excluded->contains(r.file); }));
}

// Text that is already the same is not set again, since setPlainText() also clears the undo
// history. The cursor moves to the end in either case.
void PromptDialog::setFieldText(const QString& text)
{
    if (m_field->toPlainText() != text)
        m_field->setPlainText(text);
    m_field->moveCursor(QTextCursor::End);
}

// Keeps the style-reference sentence in step with the references: switching off the last active
// one removes it, switching one on again restores it. The rest of the text, hand edits included,
// is passed through PromptBuilder and not composed anew.
void PromptDialog::syncStyleRefClause()
{
    const bool wanted = m_hadStyleClause && activeRefCount() > 0;
    const QString current = text();
    const QString next = PromptBuilder::setStyleReferenceClause(current, wanted);
    if (next != current)
        setFieldText(next);
}

void PromptDialog::regenerate(const PromptChoices& choices)
{
    m_choices = choices;
    // Without a compose function the current text is kept, so only the stored choices change.
    QString composed = m_options.composer && m_options.composer->compose ? m_options.composer->compose(choices) : text();
    if (m_options.forceTextInImage)
        composed = PromptBuilder::setTextClause(composed, true);
    setFieldText(composed);
    syncStyleRefClause();
    m_field->moveCursor(QTextCursor::End);
    m_allowText = m_options.forceTextInImage || PromptBuilder::promptAllowsText(composed);
    redraw();
}

// Changes the text clause inside the current text, so edits by hand survive, unlike in
// regenerate(). When text is required the call is ignored.
void PromptDialog::setAllowText(bool allow)
{
    if (m_options.forceTextInImage)
        return;
    setFieldText(PromptBuilder::setTextClause(text(), allow));
    m_allowText = allow;
    redraw();
}

// The choices of the blocks are left as they are, so the next block change composes from them and
// replaces the text taken from the history.
void PromptDialog::useHistoric(const QString& entry)
{
    const QString next = m_options.forceTextInImage ? PromptBuilder::setTextClause(entry, true) : entry;
    setFieldText(next);
    m_allowText = m_options.forceTextInImage || PromptBuilder::promptAllowsText(next);
    redraw();
}

// The caller hears of the resolution before the direct call is forced on. Going back from high to
// a lower quality leaves the direct call on; the box merely becomes editable again.
void PromptDialog::chooseResolution(ImageResolution resolution)
{
    m_resolution = resolution;
    if (m_options.onResolutionChanged)
        m_options.onResolutionChanged(resolution);
    if (m_directCallFn && resolution == ImageResolution::high) {
        m_directCall = true;
        m_directCallFn(true);
    }
    redraw();
}

void PromptDialog::chooseAspect(ImageAspect aspect)
{
    m_aspect = aspect;
    if (m_options.onAspectChanged)
        m_options.onAspectChanged(aspect);
    redraw();
}

void PromptDialog::setTurnaround(bool on)
{
    m_turnaround = on;
    if (m_options.onTurnaroundChanged)
        m_options.onTurnaroundChanged(on);
    redraw();
}

// Choosing is possible only when the constructor found a function to call, so the state cannot
// change without someone being told.
void PromptDialog::setDirectCall(bool on)
{
    if (!m_directCallFn)
        return;
    m_directCall = on;
    m_directCallFn(on);
    redraw();
}

void PromptDialog::referencesChanged()
{
    syncStyleRefClause();
    redraw();
}

// Everything stored or handed over is written before finish(), because the listeners of finished()
// run inside that call and may read it.
void PromptDialog::confirm()
{
    if (m_finished)
        return;
    const QString t = text().trimmed();
    if (t.isEmpty())
        return;
    if (m_options.prefs) {
        prompthistory::rememberPrompt(*m_options.prefs, m_history, t);
        // Empty choices are not written, so the blocks stored by an earlier confirmation remain.
        if (m_options.composer && !m_choices.isEmpty())
            prompthistory::writeLastBlocks(*m_options.prefs, m_choices);
    }
    // A composer style replaces the references, so all of them are marked as excluded in the
    // shared set, where the caller sees it. This happens on confirmation only; cancelling leaves
    // the set as the user's own switching made it.
    if (hasComposerStyle()) {
        for (const ReferenceImageInfo& r : m_options.references)
            m_excluded->insert(r.file);
    }
    finish(t);
}

void PromptDialog::cancel() { finish(std::nullopt); }

// After a confirmation the cancel does nothing, as finish() accepts only the first answer; the
// confirmed text is kept.
void PromptDialog::closeEvent(QCloseEvent* event)
{
    cancel();
    QWidget::closeEvent(event);
}

// The first call wins and later ones are ignored, so finished() is emitted once at most. The
// result is stored before the signal because listeners fetch it through result().
void PromptDialog::finish(std::optional<QString> result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_result = std::move(result);
    emit finished();
}

// Creates the rows from top to bottom. A row whose option is absent is not created and its member
// pointer stays null, which redraw() relies on when it tests those pointers; the field, the text
// check box and the cost line always exist.
void PromptDialog::build(const QString& title)
{
    const AppLocalizations& l = uiTexts(parentWidget() ? static_cast<QObject*>(parentWidget()) : this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 14, 20, 14);
    root->setSpacing(10);

    auto* titleBar = new QHBoxLayout;
    titleBar->setSpacing(10);
    titleBar->addWidget(new PumMascot(30, this));
    titleBar->addWidget(dialogHeading(title, this), 1);
    root->addLayout(titleBar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("promptDialogScroll"));
    // The content takes the width of the view, so with the horizontal bar off the labels wrap and
    // only vertical scrolling is needed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setMaximumWidth(kPromptDialogWidth);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 6, 0);
    col->setSpacing(8);

    if (m_options.composer) {
        m_composerPanel = new PromptComposerPanel(
            m_choices, m_options.composer->visibleBlocks, m_options.prefs, m_options.blockGuides, m_options.pickStyle,
            content);
        connect(m_composerPanel, &PromptComposerPanel::choicesChanged, this, [this](const PromptChoices& c) { regenerate(c); });
        col->addWidget(m_composerPanel);
        col->addSpacing(4);
    }

    if (!m_history.isEmpty()) {
        m_historyButton = new QToolButton(content);
        m_historyButton->setObjectName(QStringLiteral("promptHistoryButton"));
        m_historyButton->setText(QStringLiteral("⟲ ") + l.promptDlgHistoryButton());
        m_historyButton->setToolTip(l.promptDlgHistoryTooltip());
        m_historyButton->setAutoRaise(true);
        m_historyButton->setPopupMode(QToolButton::InstantPopup);
        QPalette pal = m_historyButton->palette();
        pal.setColor(QPalette::ButtonText, uicolor::primary(this));
        m_historyButton->setPalette(pal);
        auto* menu = new QMenu(m_historyButton);
        menu->setObjectName(QStringLiteral("promptHistoryMenu"));
        for (const QString& entry : m_history) {
            // Line breaks become spaces so that the two lines of the entry are filled by wrapping
            // and not used up by short lines of the prompt.
            QString flat = entry;
            flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
            // A plain menu entry has one line; these show two, 380 wide.
            auto* item = new QWidgetAction(menu);
            auto* line = new QPushButton(menu);
            line->setFlat(true);
            line->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 12px; }"));
            QFont small = line->font();
            small = uifont::scaled(small, 0.9);
            line->setFont(small);
            line->setText(promptElidedLines(flat, QFontMetrics(small), 380, 2));
            // The extra 24 are the 12 pixels of padding on the left and right from the style
            // sheet, which leaves the 380 the text was elided for.
            line->setFixedSize(380 + 24, 48);
            item->setDefaultWidget(line);
            item->setText(line->text());
            menu->addAction(item);
            // A button inside a widget action neither triggers the action nor closes the menu by
            // itself, so both are connected. The action captures the full entry, not the shortened
            // text on the button.
            connect(line, &QPushButton::clicked, item, &QAction::trigger);
            connect(line, &QPushButton::clicked, menu, &QMenu::close);
            connect(item, &QAction::triggered, this, [this, entry] { useHistoric(entry); });
        }
        m_historyButton->setMenu(menu);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(m_historyButton);
        col->addLayout(row);
    }

    m_field = new QPlainTextEdit(content);
    m_field->setObjectName(QStringLiteral("promptField"));
    m_field->setPlaceholderText(l.promptDlgFieldLabel());
    m_field->setAccessibleName(l.promptDlgFieldLabel());
    new PromptHighlighter(m_field->document(), promptDialogScheme(this));
    auto* fieldLabel = new QLabel(l.promptDlgFieldLabel(), content);
    col->addWidget(fieldLabel);
    m_fieldBox = new ResizableField(m_field, QStringLiteral("field.promptDialog"), m_options.prefs, 240, 120, 600, content);
    col->addWidget(m_fieldBox);
    col->addWidget(promptHighlightLegend(content));

    col->addWidget(promptCheckRow(l.promptDlgTextInImageTitle(), &m_allowTextBox, &m_allowTextSubtitle, content));
    // clicked is used here and for the other boxes because it fires for the user only; the
    // setChecked() calls in redraw() would set off toggled and lead back into the change
    // functions.
    connect(m_allowTextBox, &QCheckBox::clicked, this, [this](bool on) { setAllowText(on); });

    if (m_aspect && m_options.onAspectChanged) {
        auto* row = new QHBoxLayout;
        row->addWidget(promptRowLabel(l.promptDlgFormatLabel(), content));
        m_aspectBox = new QComboBox(content);
        m_aspectBox->setObjectName(QStringLiteral("promptAspectBox"));
        // The enum index travels as item data, because the position in the list follows the
        // offered order and not the enum.
        for (ImageAspect a : promptAspectEntries(*m_aspect))
            m_aspectBox->addItem(ImageAspectL10n::displayLabel(a, l), enumIndex(a));
        m_aspectBox->setCurrentIndex(0);
        for (int i = 0; i < m_aspectBox->count(); ++i) {
            if (m_aspectBox->itemData(i).toInt() == enumIndex(*m_aspect))
                m_aspectBox->setCurrentIndex(i);
        }
        // activated reports only a choice by the user, so the setCurrentIndex() in redraw() does
        // not call chooseAspect() again.
        connect(m_aspectBox, &QComboBox::activated, this, [this](int i) {
            chooseAspect(enumFromIndex<ImageAspect>(m_aspectBox->itemData(i).toInt()));
        });
        row->addWidget(m_aspectBox);
        row->addStretch(1);
        col->addLayout(row);
    }

    if (m_resolution) {
        auto* row = new QHBoxLayout;
        row->addWidget(promptRowLabel(l.promptDlgQualityLabel(), content));
        auto* group = new QButtonGroup(content);
        group->setExclusive(true);
        auto* segments = new QHBoxLayout;
        segments->setSpacing(0);
        for (ImageResolution r : enumValues<ImageResolution>()) {
            auto* b = new QPushButton(ImageResolutionL10n::displayShortLabel(r, l), content);
            b->setCheckable(true);
            b->setObjectName(QStringLiteral("quality_") + enumName(r));
            group->addButton(b, enumIndex(r));
            segments->addWidget(b);
            // redraw() reads a segment's position as its enum value, so this list must keep the
            // order of enumValues() and those values must count up from 0.
            m_qualitySegments.append(b);
            connect(b, &QPushButton::clicked, this, [this, r] { chooseResolution(r); });
        }
        row->addLayout(segments);
        row->addStretch(1);
        col->addLayout(row);
    }

    // The subtitle never changes, so it is filled here and not kept in a member as those of the
    // other check rows are.
    if (m_options.onTurnaroundChanged) {
        QLabel* sub = nullptr;
        col->addWidget(promptCheckRow(QStringLiteral("🧊 ") + l.promptDlgTurnaroundTitle(), &m_turnaroundBox, &sub, content));
        sub->setText(l.promptDlgTurnaroundSubtitle());
        connect(m_turnaroundBox, &QCheckBox::clicked, this, [this](bool on) { setTurnaround(on); });
    }

    if (m_directCallFn) {
        col->addWidget(promptCheckRow(l.promptDlgDirectCallTitle(), &m_directCallBox, &m_directCallSubtitle, content));
        connect(m_directCallBox, &QCheckBox::clicked, this, [this](bool on) { setDirectCall(on); });
    }

    auto* costRow = new QHBoxLayout;
    auto* info = new QLabel(content);
    info->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    costRow->addWidget(info, 0, Qt::AlignTop);
    m_cost = new QLabel(content);
    m_cost->setObjectName(QStringLiteral("promptCostLine"));
    m_cost->setWordWrap(true);
    costRow->addWidget(m_cost, 1);
    col->addLayout(costRow);

    if (!m_options.references.empty()) {
        // The list works on the same set as the dialog, so its changes reach the caller's set
        // directly; the signal only tells the dialog to adjust the clause and redraw.
        m_referenceList = new PromptReferenceList(m_options.references, m_excluded, m_options.prefs, content);
        connect(m_referenceList, &PromptReferenceList::changed, this, [this] { referencesChanged(); });
        col->addWidget(m_referenceList);
    }
    col->addStretch(1);
    // The content must have its layout before it goes into the scroll area, otherwise it would not
    // become visible.
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(l.sharedCancel(), this);
    m_cancel->setFlat(true);
    m_confirm = new QPushButton(QStringLiteral("✨ ")
                                    + (m_options.confirmLabel.isEmpty() ? l.promptDlgConfirmDefault() : m_options.confirmLabel),
                                this);
    m_confirm->setDefault(true);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    root->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
}

// Copies the state to the widgets and can be called any number of times. It never touches the
// prompt field, which holds its own text and is changed through setFieldText().
void PromptDialog::redraw()
{
    const AppLocalizations& l = uiTexts(parentWidget() ? static_cast<QObject*>(parentWidget()) : this);
    m_allowTextBox->setChecked(m_allowText);
    m_allowTextBox->setEnabled(!m_options.forceTextInImage);
    m_allowTextSubtitle->setText(m_options.forceTextInImage ? l.promptDlgTextInImageForced()
                                 : m_allowText              ? l.promptDlgTextInImageAllowed()
                                                            : l.promptDlgTextInImageForbidden());
    if (m_aspectBox && m_aspect) {
        for (int i = 0; i < m_aspectBox->count(); ++i) {
            if (m_aspectBox->itemData(i).toInt() == enumIndex(*m_aspect))
                m_aspectBox->setCurrentIndex(i);
        }
    }
    for (int i = 0; i < m_qualitySegments.size(); ++i) {
        const auto r = static_cast<ImageResolution>(i);
        m_qualitySegments[i]->setChecked(m_resolution == r);
        m_qualitySegments[i]->setToolTip(m_aspect ? promptResolutionTooltip(*m_aspect, r, m_options.pageSizeMm) : QString());
    }
    if (m_turnaroundBox)
        m_turnaroundBox->setChecked(m_turnaround);
    if (m_directCallBox) {
        // High quality shows the box checked and locked whatever m_directCall says. Without a
        // resolution the comparison is false, so the box stays editable.
        const bool forced = m_resolution == ImageResolution::high;
        m_directCallBox->setChecked(forced || m_directCall);
        m_directCallBox->setEnabled(!forced);
        m_directCallSubtitle->setText(forced ? l.promptDlgDirectCallForced() : l.promptDlgDirectCallHint());
    }
    m_cost->setText(promptCostText(m_resolution, m_aspect, m_options.usage, l));
    // During a block change this runs inside the panel's own choicesChanged signal, so
    // setChoices() must not report equal choices as a change, or the two would call each other
    // without end.
    if (m_composerPanel)
        m_composerPanel->setChoices(m_choices);
    if (m_referenceList) {
        m_referenceList->setStyleOverride(hasComposerStyle());
        m_referenceList->refresh();
    }
}

// The dialog is not modal in the sense of blocking the caller: this returns while it is open and
// the answer arrives later through `done`. For a hidden window `done` is called before the
// function returns.
void openPromptDialog(QWidget* parent, const QString& prompt, const QString& title, PromptDialogOptions options,
                      QObject* guard, std::function<void(std::optional<QString>)> done)
{
    // The default has to be filled in before the options are moved into the dialog. The inner `p`
    // serves both as the parent of the picker and as its guard argument.
    if (!options.pickStyle)
        options.pickStyle = [](QWidget* p, const QString& current, std::function<void(std::optional<QString>)> picked) {
            openStylePicker(p, current, p, std::move(picked));
        };
    QWidget* window = parent ? parent->window() : nullptr;
    auto* body = new PromptDialog(prompt, title, std::move(options), window);
    QObject* holder = body;
    if (!window) {
        // Without a window to lay over, the body runs as a window of its own.
        body->setAttribute(Qt::WA_DeleteOnClose, false);
        // Closing this window ends in finished() through closeEvent(), and the connection at the
        // end deletes the body, so deletion on close is not needed as well.
        body->resize(kPromptDialogWidth, 720);
        body->show();
    } else {
        auto* layer = new PromptDialogLayer(window, body);
        holder = layer;
        if (!layer->isVisible()) {
            // A hidden window takes no prompt: dismissed at once.
            layer->deleteLater();
            if (done)
                done(std::nullopt);
            return;
        }
    }
    // The answer is read before the layer (or the lone body) is let go.
    QObject::connect(body, &PromptDialog::finished, guard ? guard : holder, [body, done = std::move(done)] {
        // With `guard` as the context object the connection ends when the guard is destroyed, so
        // `done` is not called after that.
        if (done)
            done(body->result());
    });
    // Connected after the answer, since slots run in the order of their connection, and deferred,
    // so the body outlives its own signal. It hangs on the holder and not on the guard, so the
    // dialog is released even when the guard is gone.
    QObject::connect(body, &PromptDialog::finished, holder, &QObject::deleteLater);
}

#include "moc_prompt_dialog.cpp"
