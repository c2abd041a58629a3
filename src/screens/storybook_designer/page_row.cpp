/*
 * Draws one scene of the designer as a row with preview, texts, drop-downs and action buttons, and
 * passes the user's changes on to the book. PageRow::build() creates the widgets once; fill() then
 * reads the scene afresh and updates them in place, so it can run after every change. User actions
 * don't alter the widgets' state for good: they call the book's controllers, and the next refresh
 * shows the result. A drag is only reported through signals with global positions, while the
 * reordering is left to the receiver. The free functions at the top hold the rules that need no
 * widget.
 */
#include "screens/storybook_designer/page_row.h"

#include "l10n/app_localizations.h"
#include "l10n/enum_labels.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_page_settings_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"
#include "screens/storybook_designer/batch_changes.h"
#include "screens/storybook_designer/designer_context.h"
#include "screens/storybook_designer/designer_screen.h"
#include "screens/storybook_designer/kino_extras_section.h"
#include "screens/storybook_designer/page_audio_rows.h"
#include "theme/material_icons.h"
#include "models/scene_paging.h"
#include "utils/timer_source.h"
#include "widgets/confirm_dialog.h"
#include "widgets/flow_layout.h"
#include "widgets/image_viewer.h"
#include "widgets/scene_page_preview.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleHints>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace designer {

// Applies the same picture and text tests as sceneHasIssue(), then adds the amount of text that
// did not fit. The order is fixed, as fill() compares the whole list with the one on show.
QStringList sceneWarnings(const AppLocalizations& texts, const Scene& scene, int textLeftOut)
{
    const SceneLayout layout = enumFromName<SceneLayout>(scene.layout);
    QStringList out;
    if (layout != SceneLayout::textOnly && (!scene.imageFile || scene.imageFile->isEmpty()))
        out << texts.designerWarnNoImage();
    if (layout != SceneLayout::imageOnly && scene.sceneText.trimmed().isEmpty())
        out << texts.designerWarnNoText();
    if (textLeftOut > 0)
        out << texts.designerWarnTextCut(textLeftOut);
    return out;
}

// Without text only imageOnly makes sense. The current layout is kept in the list all the same,
// because the drop-down could not show its selection otherwise.
std::vector<SceneLayout> offeredLayouts(const Scene& scene)
{
    const SceneLayout current = enumFromName<SceneLayout>(scene.layout);
    std::vector<SceneLayout> out;
    const bool hasText = !scene.sceneText.trimmed().isEmpty();
    for (SceneLayout l : enumValues<SceneLayout>())
        if (hasText || l == SceneLayout::imageOnly || l == current)
            out.push_back(l);
    return out;
}

// Turns a typed position counted from 1 into an index counted from 0. With 4 scenes, 9 gives index
// 3 and 0 gives index 0. An empty book is caught first, since std::clamp needs an upper bound no
// smaller than the lower one.
int clampedMoveTarget(int position, int count)
{
    if (count <= 0)
        return 0;
    return std::clamp(position, 1, count) - 1;
}

// Gives nothing for empty text, for text that is no number and for a number too large for int. The
// range is not checked here; clampedMoveTarget() does that.
std::optional<int> parseMovePosition(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Page label first, then the scene title if it has more than spaces, as in "Seite 3 · Title".
QString pageRowTitle(const AppLocalizations& texts, const ScenePaging& paging, const Scene& scene)
{
    QString out = paging.label(texts);
    const QString title = scene.title.trimmed();
    if (!title.isEmpty())
        out += QStringLiteral(" · ") + title;
    return out;
}

} // namespace designer

namespace {

/// A label that cuts its text after `maxLines` lines with an ellipsis.
class RowElidedLabel : public QWidget {
public:
    RowElidedLabel(int maxLines, QWidget* parent) : QWidget(parent), m_maxLines(maxLines)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    void setText(const QString& text)
    {
        // Equal text ends here, so the frequent refreshes of a row cause no new layout or repaint.
        if (text == m_text)
            return;
        m_text = text;
        setToolTip(QString());
        // Another text may wrap into another number of lines, so the parent layout has to ask for
        // the height again.
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    void setColor(const QColor& c) { m_color = c; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {200, fm.lineSpacing() * m_maxLines};
    }
    QSize minimumSizeHint() const override
    {
        const QFontMetrics fm(font());
        return {40, fm.lineSpacing()};
    }
    bool hasHeightForWidth() const override { return true; }
    // The height follows the lines the text really needs at this width, at most m_maxLines. Empty
    // text has no lines and so takes no height.
    int heightForWidth(int w) const override { return int(layoutLines(w).size()) * QFontMetrics(font()).lineSpacing(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // An unset colour is invalid; the palette is then read at each painting and follows a
        // change of theme.
        p.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
        p.setFont(font());
        const QFontMetrics fm(font());
        // drawText() takes the baseline, not the top edge, so the first line starts one ascent
        // down.
        int y = fm.ascent();
        for (const QString& line : layoutLines(width())) {
            p.drawText(0, y, line);
            y += fm.lineSpacing();
        }
    }

private:
    // Breaks the text for the given width. Both the height and the painting use this result, so
    // they cannot disagree about the number of lines.
    QStringList layoutLines(int width) const
    {
        QStringList out;
        if (m_text.isEmpty() || width <= 0)
            return out;
        const QFontMetrics fm(font());
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // The last permitted line takes all the remaining text, not just its own part, so that
            // the ellipsis appears when more follows. With a limit of 1 this already applies to
            // the first line; text that fits is returned unchanged.
            if (int(out.size()) == m_maxLines - 1) {
                out << fm.elidedText(m_text.mid(line.textStart()), Qt::ElideRight, width);
                break;
            }
            // Trimmed because a line broken at a space keeps that space at its end.
            out << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }

    int m_maxLines;
    QString m_text;
    QColor m_color;
};

QFrame* rowChip(const QString& icon, const QString& text, const QColor& fill, QWidget* parent)
{
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("designerChip"));
    // The selector names the object, so background and rounding apply to the frame and are not
    // inherited by the labels inside.
    chip->setStyleSheet(QStringLiteral("#designerChip { background: %1; border-radius: 8px; }").arg(fill.name()));
    auto* l = new QHBoxLayout(chip);
    l->setContentsMargins(6, 2, 8, 2);
    l->setSpacing(4);
    auto* symbol = new QLabel(chip);
    symbol->setPixmap(materialicons::pixmap(icon, QColor(0x3E, 0x27, 0x23), 14));
    l->addWidget(symbol);
    auto* label = new QLabel(text, chip);
    QFont f = label->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    l->addWidget(label);
    return chip;
}

QString pageTypeIcon(ScenePageType type)
{
    // There is no default branch, so a compiler can warn about an enumerator that is not handled.
    // The return below covers a value outside the list.
    switch (type) {
    case ScenePageType::normal: return QStringLiteral("description");
    case ScenePageType::opener: return QStringLiteral("flag");
    case ScenePageType::dedication: return QStringLiteral("favorite");
    case ScenePageType::chapter: return QStringLiteral("bookmark");
    case ScenePageType::interstitial: return QStringLiteral("pause_circle");
    case ScenePageType::finale: return QStringLiteral("celebration");
    case ScenePageType::publisherProgram: return QStringLiteral("library_books");
    case ScenePageType::imprint: return QStringLiteral("info");
    case ScenePageType::authorBio: return QStringLiteral("person");
    }
    return QStringLiteral("description");
}

/// A labelled drop-down of a fixed list (`_enumDropdown`).
struct RowEnumDropdown {
    QWidget* box = nullptr;
    QComboBox* combo = nullptr;
};

// Returns the box as well as the combo: the box is what a layout places, with its caption, while
// the combo is filled later by setRowComboItems().
RowEnumDropdown makeRowEnumDropdown(const QString& label, QWidget* parent)
{
    RowEnumDropdown d;
    d.box = new QWidget(parent);
    auto* l = new QVBoxLayout(d.box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    auto* caption = new QLabel(label, d.box);
    QFont f = caption->font();
    f.setPixelSize(11);
    caption->setFont(f);
    l->addWidget(caption);
    d.combo = new QComboBox(d.box);
    d.combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    l->addWidget(d.combo);
    return d;
}

/// Refills a combo only when its entries differ, so an open list stays open.
void setRowComboItems(QComboBox* combo, const QList<int>& values, const QStringList& labels, const QList<QIcon>& icons,
                      int current)
{
    // Only the stored values are compared, not labels or icons. The same values in another order
    // count as different and lead to a refill.
    QList<int> have;
    for (int i = 0; i < combo->count(); ++i)
        have << combo->itemData(i).toInt();
    // Clearing, adding and selecting would each announce a new index, although here the combo
    // merely follows the book.
    const QSignalBlocker block(combo);
    if (have != values) {
        combo->clear();
        // value(i) yields an empty icon or label beyond the end of a list, so callers without
        // icons can pass an empty one.
        for (int i = 0; i < values.size(); ++i)
            combo->addItem(icons.value(i), labels.value(i), values[i]);
    }
    // A value missing from the entries gives -1, which leaves the combo without a selection.
    const int index = combo->findData(current);
    if (combo->currentIndex() != index)
        combo->setCurrentIndex(index);
}

QToolButton* rowIconButton(const QString& icon, const QString& fallback, QWidget* parent)
{
    return designer::iconToolButton(icon, fallback, 20, parent);
}

} // namespace

// --- ScenePreviewFromScene ---------------------------------------------------

ScenePreviewFromScene::ScenePreviewFromScene(DesignerContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // heightForWidth() subtracts the same 6 pixels between pages; change both together.
    m_layout->setSpacing(6);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth(), and the square pages would get an
    // unsuitable height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The pages are square, so the height is the width of one page. At a width of 150, one page gives
// 150 and two give (150 - 6) / 2 = 72. Before the first setScene() one page is assumed, which also
// avoids a division by zero.
int ScenePreviewFromScene::heightForWidth(int width) const
{
    const int n = std::max<int>(1, int(m_pages.size()));
    const int pageWidth = (width - 6 * (n - 1)) / n;
    return std::max(1, pageWidth);
}

// Prepares the values common to all pages, derives one or two page inputs from them and hands
// these to the page widgets. The widgets are reused from one call to the next; just the surplus or
// lacking ones are deleted or created.
void ScenePreviewFromScene::setScene(const Scene& scene, std::optional<int> pageNumber)
{
    BookEditorProvider& book = m_context.book();
    const Project& project = book.project();
    ScenePageInput base;
    base.fontFamily = family(book.details().bookFont());
    base.imageFile = book.sceneImage(scene);
    base.imageRevision = book.imageEpoch();
    base.text = scene.sceneText;
    const SceneTextAlign align = enumFromName<SceneTextAlign>(scene.textAlign);
    base.textAlign = align;
    base.aspect = 1;
    base.dropCap = project.dropCap;
    base.showPageNumbers = project.showPageNumbers;
    base.settings = m_context.cinemaSettings();
    base.compact = true;

    std::vector<ScenePageInput> inputs;
    if (paging::sceneSplitsIntoTwoPages(scene)) {
        ScenePageInput text = base;
        text.layout = SceneLayout::textOnly;
        ScenePageInput image = base;
        image.layout = SceneLayout::imageOnly;
        // The same choice as in buildFlow(), so that the preview shows the two halves in book
        // order.
        const bool textFirst = enumFromName<ScenePageMode>(scene.pageMode) == ScenePageMode::textThenImage;
        inputs = textFirst ? std::vector<ScenePageInput>{text, image} : std::vector<ScenePageInput>{image, text};
        inputs[0].pageNumber = pageNumber;
        // The second half carries the next number, so 4 is followed by 5. A scene without a
        // number, such as a hidden one, leaves both halves unnumbered.
        inputs[1].pageNumber = pageNumber ? std::optional<int>(*pageNumber + 1) : std::nullopt;
    } else {
        ScenePageInput one = base;
        one.layout = designer::singlePageLayout(scene);
        one.pageNumber = pageNumber;
        inputs = {one};
    }
    // Deleting a page widget also removes it from the layout, so no separate removal is needed.
    while (m_pages.size() > int(inputs.size()))
        delete m_pages.takeLast();
    while (m_pages.size() < int(inputs.size())) {
        auto* page = new ScenePagePreview(this);
        // The mouse has to reach this widget, whose release handler emits clicked(); the pages
        // would otherwise stand in between.
        page->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_layout->addWidget(page, 1, Qt::AlignTop);
        m_pages << page;
    }
    for (int i = 0; i < int(inputs.size()); ++i)
        m_pages[i]->setInput(inputs[i]);
    // A change between one and two pages alters the height for the same width.
    updateGeometry();
}

void ScenePreviewFromScene::mouseReleaseEvent(QMouseEvent* event)
{
    // Counts as a click only when the button is let go inside, so the user can still back out by
    // moving away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

// --- PageRow -----------------------------------------------------------------

struct PageRow::Parts {
    QVBoxLayout* outer = nullptr;
    QFrame* blankBefore = nullptr;
    QLabel* blankBeforeText = nullptr;
    QFrame* blankAfter = nullptr;
    QLabel* blankAfterText = nullptr;
    QFrame* card = nullptr;
    QHBoxLayout* cardLayout = nullptr;
    QWidget* previewColumn = nullptr;
    ScenePreviewFromScene* preview = nullptr;
    QVBoxLayout* content = nullptr;
    QWidget* actions = nullptr;
    QHBoxLayout* actionsLayout = nullptr;
    QToolButton* blankBeforeToggle = nullptr;
    QToolButton* blankAfterToggle = nullptr;
    QToolButton* edit = nullptr;
    QToolButton* cinema = nullptr;
    QToolButton* menu = nullptr;
    QLabel* reviewed = nullptr;
    QLabel* hidden = nullptr;
    RowElidedLabel* title = nullptr;
    // Stays in place while its chip comes and goes, which keeps the chip's position in the content
    // column.
    QWidget* pageTypeSlot = nullptr;
    QFrame* pageType = nullptr;
    // What the chip now shows; fill() rebuilds the chip only when the scene's type differs. The
    // same idea serves shownWarnings below.
    ScenePageType shownPageType = ScenePageType::normal;
    QWidget* warnings = nullptr;
    FlowLayout* warningsLayout = nullptr;
    QStringList shownWarnings;
    RowElidedLabel* excerpt = nullptr;
    QComboBox* layout = nullptr;
    // Holds the split and alignment drop-downs together, so that both are hidden as one.
    QWidget* splitAlign = nullptr;
    RowEnumDropdown split;
    RowEnumDropdown align;
    QWidget* extrasSlot = nullptr;
    // May be null when no extras section was created.
    QWidget* extras = nullptr;
    // Null as long as the scene has no recording; fill() creates and deletes it.
    ScenePlayButton* play = nullptr;
    QLabel* handle = nullptr;
    // Runs between a press on the row and the start of a drag; resetting it calls the drag off.
    std::unique_ptr<Timer> longPress;
    // Global position of a press that may still become a drag. Empty means that no press is
    // waiting, which the timer checks before it starts one.
    std::optional<QPoint> pressAt;
    // Shared by both ways of dragging, the handle's event filter and the long press on the row.
    bool dragging = false;
    // Where the actions stand now. Starts as false to match build(), which puts them in the wide
    // place.
    bool narrowShown = false;
};

namespace {

// The text label is handed back through the pointer, because fill() writes the page number into it
// later.
QFrame* rowBlankStrip(QLabel** text, QWidget* parent)
{
    auto* strip = new QFrame(parent);
    strip->setObjectName(QStringLiteral("designerBlankStrip"));
    strip->setStyleSheet(QStringLiteral("#designerBlankStrip { background: rgba(127,127,127,0.06); border: 1px solid "
                                        "rgba(127,127,127,0.35); border-radius: 10px; }"));
    auto* l = new QHBoxLayout(strip);
    l->setContentsMargins(12, 6, 12, 6);
    auto* symbol = new QLabel(strip);
    symbol->setPixmap(materialicons::pixmap(QStringLiteral("insert_page_break"),
                                            parent->palette().color(QPalette::WindowText), 16));
    l->addWidget(symbol);
    *text = new QLabel(strip);
    QFont f = (*text)->font();
    f.setItalic(true);
    (*text)->setFont(f);
    l->addWidget(*text, 1);
    return strip;
}

} // namespace

// The inputs are stored before build(), which already needs the scene id for the extras. fill()
// follows because build() sets no values that depend on the scene.
PageRow::PageRow(DesignerContext& context, const PageRowInputs& inputs, QWidget* parent)
    : QFrame(parent)
    , m_context(context)
    , m_inputs(inputs)
    , m_parts(std::make_unique<Parts>())
{
    setObjectName(QStringLiteral("designerPageRow"));
    build();
    fill();
}

// Defined here because Parts is complete only in this file, and the unique_ptr needs the full type
// to delete it.
PageRow::~PageRow() = default;

QWidget* PageRow::dragHandle() const
{
    // isHidden() tells whether the handle itself was hidden. isVisible() would also be false while
    // the whole row is not yet on screen.
    return m_parts->handle && !m_parts->handle->isHidden() ? m_parts->handle : nullptr;
}

ScenePreviewFromScene* PageRow::preview() const
{
    return m_parts->preview;
}

// Runs once per row. The widgets go into the outer column from top to bottom as blank strip, card
// and blank strip; in the card stand preview, content, actions, a gap and the handle.
void PageRow::build()
{
    Parts& p = *m_parts;
    const AppLocalizations& t = uiTexts(this);
    p.outer = new QVBoxLayout(this);
    p.outer->setContentsMargins(0, 0, 0, 0);
    p.outer->setSpacing(12);

    p.blankBefore = rowBlankStrip(&p.blankBeforeText, this);
    p.outer->addWidget(p.blankBefore);

    p.card = new QFrame(this);
    p.card->setObjectName(QStringLiteral("designerRowCard"));
    p.card->setStyleSheet(QStringLiteral("#designerRowCard { background: palette(base); border: 1px solid "
                                         "rgba(127,127,127,0.3); border-radius: 16px; }"));
    p.outer->addWidget(p.card);
    p.cardLayout = new QHBoxLayout(p.card);
    p.cardLayout->setContentsMargins(12, 12, 12, 12);
    p.cardLayout->setSpacing(16);

    p.previewColumn = new QWidget(p.card);
    auto* previewLayout = new QVBoxLayout(p.previewColumn);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    p.preview = new ScenePreviewFromScene(m_context, p.previewColumn);
    previewLayout->addWidget(p.preview);
    previewLayout->addStretch(1);
    connect(p.preview, &ScenePreviewFromScene::clicked, this, [this] { previewImage(); });
    p.cardLayout->addWidget(p.previewColumn, 0, Qt::AlignTop);

    auto* contentHost = new QWidget(p.card);
    p.content = new QVBoxLayout(contentHost);
    p.content->setContentsMargins(0, 0, 0, 0);
    p.content->setSpacing(6);
    p.cardLayout->addWidget(contentHost, 1);

    // Actions: built once, placed above the content (narrow) or after it (wide).
    p.actions = new QWidget(p.card);
    p.actionsLayout = new QHBoxLayout(p.actions);
    p.actionsLayout->setContentsMargins(0, 0, 0, 0);
    p.actionsLayout->setSpacing(2);
    p.blankBeforeToggle = rowIconButton(QStringLiteral("vertical_align_top"), QStringLiteral("⤒"), p.actions);
    p.blankBeforeToggle->setObjectName(QStringLiteral("rowBlankBefore"));
    // A click flips the button on its own; fill() later sets it to what the book says, so the book
    // has the last word.
    p.blankBeforeToggle->setCheckable(true);
    p.blankAfterToggle = rowIconButton(QStringLiteral("vertical_align_bottom"), QStringLiteral("⤓"), p.actions);
    p.blankAfterToggle->setObjectName(QStringLiteral("rowBlankAfter"));
    p.blankAfterToggle->setCheckable(true);
    const QString toggleStyle = QStringLiteral("QToolButton:checked { background: %1; border-radius: 6px; }")
                                    .arg(uicolor::primary(this).name());
    p.blankBeforeToggle->setStyleSheet(toggleStyle);
    p.blankAfterToggle->setStyleSheet(toggleStyle);
    p.edit = rowIconButton(QStringLiteral("edit"), QStringLiteral("✎"), p.actions);
    p.edit->setObjectName(QStringLiteral("rowEdit"));
    p.edit->setToolTip(t.designerEdit());
    p.cinema = rowIconButton(QStringLiteral("movie"), QStringLiteral("▶"), p.actions);
    p.cinema->setObjectName(QStringLiteral("rowCinema"));
    p.cinema->setToolTip(t.designerInCinema());
    p.menu = rowIconButton(QStringLiteral("more_vert"), QStringLiteral("⋮"), p.actions);
    p.menu->setObjectName(QStringLiteral("rowMenu"));
    p.menu->setToolTip(t.designerPageActions());
    for (QToolButton* b : {p.blankBeforeToggle, p.blankAfterToggle, p.edit, p.cinema, p.menu})
        p.actionsLayout->addWidget(b);
    connect(p.blankBeforeToggle, &QToolButton::clicked, this, [this] {
        m_context.book().pageSettings().toggleSceneBlankBefore(m_inputs.sceneId);
    });
    connect(p.blankAfterToggle, &QToolButton::clicked, this, [this] {
        m_context.book().pageSettings().toggleSceneBlankAfter(m_inputs.sceneId);
    });
    connect(p.edit, &QToolButton::clicked, this, [this] { openScene(); });
    connect(p.cinema, &QToolButton::clicked, this, [this] { openInCinema(); });
    connect(p.menu, &QToolButton::clicked, this, [this] { openMenu(); });
    // Decided once, since the offer is not looked at again in fill(), unlike that of the edit
    // button.
    p.cinema->setVisible(m_context.env().offers(DesignerHost::Offer::cinema));

    // Title line.
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(4);
    p.reviewed = new QLabel(contentHost);
    p.reviewed->setPixmap(materialicons::pixmap(QStringLiteral("check_circle"), QColor(0x2E, 0x7D, 0x32), 18));
    p.reviewed->setToolTip(t.designerReviewedTooltip());
    p.hidden = new QLabel(contentHost);
    p.hidden->setPixmap(materialicons::pixmap(QStringLiteral("visibility_off"), QColor(0xEF, 0x6C, 0x00), 18));
    p.hidden->setToolTip(t.designerHiddenTooltip());
    p.title = new RowElidedLabel(1, contentHost);
    p.title->setObjectName(QStringLiteral("rowTitle"));
    QFont tf = p.title->font();
    tf.setWeight(QFont::DemiBold);
    p.title->setFont(tf);
    titleLine->addWidget(p.reviewed);
    titleLine->addWidget(p.hidden);
    titleLine->addWidget(p.title, 1);
    p.content->addLayout(titleLine);

    p.pageTypeSlot = new QWidget(contentHost);
    auto* typeLayout = new QHBoxLayout(p.pageTypeSlot);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the chip to the left; fill() therefore inserts the chip at position 0, in
    // front of it.
    typeLayout->addStretch(1);
    p.content->addWidget(p.pageTypeSlot);

    p.warnings = new QWidget(contentHost);
    p.warningsLayout = new FlowLayout(p.warnings, 6);
    p.content->addWidget(p.warnings);

    p.excerpt = new RowElidedLabel(2, contentHost);
    p.excerpt->setObjectName(QStringLiteral("rowExcerpt"));
    p.excerpt->setColor(uicolor::muted(this));
    p.content->addWidget(p.excerpt);

    auto* caption = new QLabel(t.designerLayoutCaption(), contentHost);
    QFont cf = caption->font();
    cf.setPixelSize(11);
    caption->setFont(cf);
    p.content->addWidget(caption);
    p.layout = new QComboBox(contentHost);
    p.layout->setObjectName(QStringLiteral("rowLayout"));
    p.layout->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    p.layout->setIconSize(QSize(18, 18));
    p.content->addWidget(p.layout, 0, Qt::AlignLeft);
    // activated comes only from a choice by the user, not from setCurrentIndex(), so filling the
    // combo does not write back to the book. The same holds for the two drop-downs below.
    connect(p.layout, &QComboBox::activated, this, [this](int i) {
        if (i < 0)
            return;
        // The entry's stored value is used, not its position: without text the list is shorter,
        // and the two no longer agree.
        m_context.book().pageSettings().setSceneLayout(m_inputs.sceneId,
                                        static_cast<SceneLayout>(m_parts->layout->itemData(i).toInt()));
    });

    p.splitAlign = new QWidget(contentHost);
    auto* sa = new QHBoxLayout(p.splitAlign);
    sa->setContentsMargins(0, 0, 0, 0);
    sa->setSpacing(12);
    p.split = makeRowEnumDropdown(t.designerSplitLabel(), p.splitAlign);
    p.split.combo->setObjectName(QStringLiteral("rowSplit"));
    p.align = makeRowEnumDropdown(t.designerAlignLabel(), p.splitAlign);
    p.align.combo->setObjectName(QStringLiteral("rowAlign"));
    sa->addWidget(p.split.box, 1);
    sa->addWidget(p.align.box, 1);
    p.content->addWidget(p.splitAlign);
    connect(p.split.combo, &QComboBox::activated, this, [this](int i) {
        // Only the value is handed to the book; whether the scene then really splits is decided by
        // the paging rules at the next refresh.
        if (i >= 0)
            m_context.book().pageSettings().setScenePageMode(m_inputs.sceneId,
                                              static_cast<ScenePageMode>(m_parts->split.combo->itemData(i).toInt()));
    });
    connect(p.align.combo, &QComboBox::activated, this, [this](int i) {
        if (i >= 0)
            m_context.book().pageSettings().setSceneTextAlign(
                m_inputs.sceneId, static_cast<SceneTextAlign>(m_parts->align.combo->itemData(i).toInt()));
    });

    // The presentation extras of the page come in here.
    p.extrasSlot = new QWidget(contentHost);
    auto* extrasLayout = new QVBoxLayout(p.extrasSlot);
    extrasLayout->setContentsMargins(0, 0, 0, 0);
    // Created with the scene id and expanded state of this moment. A later refresh() changes
    // neither, so the section keeps whatever state the user has given it.
    p.extras = createKinoExtrasSection(m_context.book(), m_inputs.sceneId, m_context.specialPages(),
                                       m_inputs.extrasExpanded, p.extrasSlot);
    if (p.extras)
        extrasLayout->addWidget(p.extras);
    p.content->addWidget(p.extrasSlot);
    p.content->addStretch(1);

    p.handle = new QLabel(p.card);
    p.handle->setObjectName(QStringLiteral("rowDragHandle"));
    const QPixmap grip = materialicons::pixmap(QStringLiteral("drag_indicator"), uicolor::muted(this), 22);
    // Without the icon font the picture would show nothing useful, so a text sign takes its place.
    if (materialicons::available())
        p.handle->setPixmap(grip);
    else
        p.handle->setText(QStringLiteral("⠿"));
    p.handle->setCursor(Qt::OpenHandCursor);
    // The handle is a plain label; its mouse events reach the row only through eventFilter().
    p.handle->installEventFilter(this);
    p.cardLayout->addWidget(p.actions, 0, Qt::AlignTop);
    // This gap is a layout item of its own, and fill() counts on it when it puts the actions back
    // in the wide place.
    p.cardLayout->addSpacing(12);
    p.cardLayout->addWidget(p.handle, 0, Qt::AlignVCenter);

    p.blankAfter = rowBlankStrip(&p.blankAfterText, this);
    p.outer->addWidget(p.blankAfter);
}

// Must be given the same scene id as before: the extras and the speaker button were created for
// that scene and would stay with it.
void PageRow::refresh(const PageRowInputs& inputs)
{
    m_inputs = inputs;
    fill();
}

void PageRow::refresh()
{
    fill();
}

// Brings the widgets in line with the book and the inputs. Anything costly or open to the user,
// such as chips and drop-down lists, is rebuilt only when its content differs, so repeated calls
// do not disturb an open list.
void PageRow::fill()
{
    Parts& p = *m_parts;
    const std::optional<Scene> found = m_context.book().sceneById(m_inputs.sceneId);
    // A row whose scene has been deleted keeps its last look until its owner removes it.
    if (!found)
        return;
    const Scene& scene = *found;
    const AppLocalizations& t = uiTexts(this);
    const bool locked = m_context.locked();
    const SceneLayout layout = enumFromName<SceneLayout>(scene.layout);
    const bool hasText = !scene.sceneText.trimmed().isEmpty();
    // Splitting needs a layout with both text and picture, alignment only one with text. An
    // imageOnly scene has neither enabled, a textOnly scene just the alignment.
    const bool splitEnabled = !locked && layout != SceneLayout::imageOnly && layout != SceneLayout::textOnly;
    const bool alignEnabled = !locked && layout != SceneLayout::imageOnly;
    const bool splitAlignShown = hasText && layout != SceneLayout::imageOnly;
    const designer::ScenePaging& paging = m_inputs.paging;

    p.blankBefore->setVisible(paging.blankBeforePage.has_value());
    if (paging.blankBeforePage)
        p.blankBeforeText->setText(t.designerBlankPage(*paging.blankBeforePage));
    p.blankAfter->setVisible(paging.blankAfterPage.has_value());
    if (paging.blankAfterPage)
        p.blankAfterText->setText(t.designerBlankPage(*paging.blankAfterPage));

    p.previewColumn->setFixedWidth(m_inputs.thumbWidth);
    // A page count of 0 marks a hidden scene, whose preview then carries no number instead of a 0.
    p.preview->setScene(scene, paging.pageCount > 0 ? std::optional<int>(paging.firstPage) : std::nullopt);

    // Where the actions stand.
    if (p.narrowShown != m_inputs.narrow || !p.actions->parentWidget()) {
        // Taken out of both layouts, as removing a widget from a layout that does not hold it does
        // nothing. The widget and its buttons live on.
        p.cardLayout->removeWidget(p.actions);
        p.content->removeWidget(p.actions);
        // Narrow puts the actions on top of the content. For the wide place, with the actions
        // removed, the card holds preview 0, content 1, gap 2 and handle 3; inserting at 3 - 1 = 2
        // puts them between content and gap.
        if (m_inputs.narrow)
            p.content->insertWidget(0, p.actions, 0, Qt::AlignRight);
        else
            p.cardLayout->insertWidget(p.cardLayout->indexOf(p.handle) - 1, p.actions, 0, Qt::AlignTop);
        p.narrowShown = m_inputs.narrow;
    }
    {
        // The toggles only follow the scene here, so their change of state is not announced.
        const QSignalBlocker b1(p.blankBeforeToggle);
        const QSignalBlocker b2(p.blankAfterToggle);
        p.blankBeforeToggle->setChecked(scene.blankBefore);
        p.blankAfterToggle->setChecked(scene.blankAfter);
    }
    p.blankBeforeToggle->setToolTip(scene.blankBefore ? t.designerBlankBeforeRemove() : t.designerBlankBeforeAdd());
    p.blankAfterToggle->setToolTip(scene.blankAfter ? t.designerBlankAfterRemove() : t.designerBlankAfterAdd());
    p.blankBeforeToggle->setEnabled(!locked);
    p.blankAfterToggle->setEnabled(!locked);
    p.edit->setEnabled(!locked);
    p.edit->setVisible(m_context.env().offers(DesignerHost::Offer::sceneEditor));

    p.reviewed->setVisible(scene.reviewed);
    p.hidden->setVisible(scene.hidden);
    p.title->setText(designer::pageRowTitle(t, paging, scene));

    const ScenePageType pageType = enumFromName<ScenePageType>(scene.pageType);
    // The second half of the test covers a chip that should exist but does not. Going from normal
    // to opener creates one; going back deletes it and clears the pointer, so no stale chip is
    // touched later.
    if (pageType != p.shownPageType || (pageType != ScenePageType::normal && !p.pageType)) {
        delete p.pageType;
        p.pageType = nullptr;
        if (pageType != ScenePageType::normal) {
            p.pageType = rowChip(pageTypeIcon(pageType), ScenePageTypeL10n::displayLabel(pageType, t),
                                 QColor(0xD7, 0xE3, 0xFF), p.pageTypeSlot);
            static_cast<QHBoxLayout*>(p.pageTypeSlot->layout())->insertWidget(0, p.pageType);
        }
        p.shownPageType = pageType;
    }
    p.pageTypeSlot->setVisible(pageType != ScenePageType::normal);

    const QStringList warnings = designer::sceneWarnings(t, scene, m_context.textLeftOut(scene.id));
    if (warnings != p.shownWarnings) {
        // takeAt() hands over the layout item but not its widget, so each has to be deleted
        // separately.
        while (QLayoutItem* item = p.warningsLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& w : warnings)
            p.warningsLayout->addWidget(rowChip(QStringLiteral("warning"), w, QColor(0xFF, 0xE0, 0xB2), p.warnings));
        p.shownWarnings = warnings;
    }
    p.warnings->setVisible(!warnings.isEmpty());

    QString excerpt = scene.sceneText;
    // Line breaks become spaces so that the two lines of the excerpt are filled with text: "A\nB"
    // reads "A B". Text of nothing but blanks ends up empty and gives way to the notice.
    excerpt.replace(QLatin1Char('\n'), QLatin1Char(' '));
    excerpt = excerpt.trimmed();
    p.excerpt->setText(excerpt.isEmpty() ? t.sceneCardNoText() : excerpt);

    QList<int> layoutValues;
    QStringList layoutLabels;
    QList<QIcon> layoutIcons;
    for (SceneLayout l : designer::offeredLayouts(scene)) {
        layoutValues << enumIndex(l);
        layoutLabels << SceneLayoutL10n::displayLabel(l, t);
        layoutIcons << StorybookDesignerScreen::layoutIcon(l);
    }
    // Passes the stored layout even when the preview shows a collapsed one, so the drop-down tells
    // what the book holds.
    setRowComboItems(p.layout, layoutValues, layoutLabels, layoutIcons, enumIndex(layout));
    p.layout->setEnabled(!locked);

    // Hidden in a compact row, and also without text or with imageOnly, where neither choice would
    // have an effect.
    p.splitAlign->setVisible(!m_inputs.compact && splitAlignShown);
    QList<int> modeValues;
    QStringList modeLabels;
    for (ScenePageMode m : enumValues<ScenePageMode>()) {
        modeValues << enumIndex(m);
        modeLabels << ScenePageModeL10n::displayLabel(m, t);
    }
    setRowComboItems(p.split.combo, modeValues, modeLabels, {},
                     enumIndex(enumFromName<ScenePageMode>(scene.pageMode)));
    p.split.combo->setEnabled(splitEnabled);
    QList<int> alignValues;
    QStringList alignLabels;
    for (SceneTextAlign a : enumValues<SceneTextAlign>()) {
        alignValues << enumIndex(a);
        alignLabels << SceneTextAlignL10n::displayLabel(a, t);
    }
    setRowComboItems(p.align.combo, alignValues, alignLabels, {},
                     enumIndex(enumFromName<SceneTextAlign>(scene.textAlign)));
    p.align.combo->setEnabled(alignEnabled);

    p.extrasSlot->setVisible(!m_inputs.compact && p.extras);

    // The speaker button exists only while the scene has a recording.
    const bool hasAudio = scene.audioFile && !scene.audioFile->isEmpty();
    // Existence follows the recording: the button is made at the first refresh with one and kept
    // for the next, so playback is not cut off by an unrelated change.
    if (hasAudio && !p.play) {
        p.play = new ScenePlayButton(m_context.book(), m_inputs.sceneId, m_context.specialPages(), p.actions);
        p.play->setObjectName(QStringLiteral("rowPlay"));
        // After the two blank-page toggles.
        QList<QWidget*> after;
        // The buttons behind the toggles are taken out and added again after the speaker. The
        // order becomes blank before, blank after, play, edit, cinema, menu.
        for (QWidget* w : {static_cast<QWidget*>(p.edit), static_cast<QWidget*>(p.cinema),
                           static_cast<QWidget*>(p.menu)}) {
            p.actionsLayout->removeWidget(w);
            after << w;
        }
        p.actionsLayout->addWidget(p.play);
        for (QWidget* w : after)
            p.actionsLayout->addWidget(w);
    } else if (!hasAudio && p.play) {
        p.actionsLayout->removeWidget(p.play);
        // The button owns its player, so deleting it releases the player too. The cleared pointer
        // lets a new recording get a new button.
        delete p.play;
        p.play = nullptr;
    }
    p.handle->setVisible(m_inputs.reorderable);
}

// Positions count all scenes of the book, hidden ones included. With 3 scenes, index 0 cannot go
// up and index 2 cannot go down; moving to a number needs at least two scenes. A locked book and
// an unknown value give false.
bool PageRow::menuEntryEnabled(const QString& value) const
{
    const bool locked = m_context.locked();
    const int n = int(m_context.book().scenes().size());
    if (value == QLatin1String("up"))
        return !locked && m_inputs.index > 0;
    if (value == QLatin1String("down"))
        return !locked && m_inputs.index < n - 1;
    if (value == QLatin1String("moveTo"))
        return !locked && n >= 2;
    if (value == QLatin1String("duplicate") || value == QLatin1String("layoutToAll")
        || value == QLatin1String("delete"))
        return !locked;
    return false;
}

void PageRow::runMenuAction(const QString& value)
{
    // Checked again, since the book may have been locked or reordered between opening the menu and
    // choosing. It also guards callers that do not come from the menu.
    if (!menuEntryEnabled(value))
        return;
    BookEditorProvider& book = m_context.book();
    if (value == QLatin1String("up"))
        book.sceneList().reorderScenes(m_inputs.index, m_inputs.index - 1);
    else if (value == QLatin1String("down"))
        book.sceneList().reorderScenes(m_inputs.index, m_inputs.index + 1);
    else if (value == QLatin1String("moveTo"))
        moveDialog();
    else if (value == QLatin1String("duplicate"))
        book.sceneList().duplicateScene(m_inputs.sceneId);
    else if (value == QLatin1String("layoutToAll"))
        layoutToAll();
    else if (value == QLatin1String("delete"))
        deleteScene();
}

// The values in the table are the strings that menuEntryEnabled() and runMenuAction() compare
// with; a new entry has to be added in all three places.
void PageRow::openMenu()
{
    const AppLocalizations& t = uiTexts(this);
    // Kept until its answer has come (or with the row).
    auto* menu = new ValueMenu(this);
    const QColor c = palette().color(QPalette::WindowText);
    struct Entry {
        const char* value;
        QString label;
        const char* icon;
    };
    const Entry entries[] = {
        {"up", t.designerMoveUp(), "arrow_upward"},
        {"down", t.designerMoveDown(), "arrow_downward"},
        {"moveTo", t.designerMoveTo(), "low_priority"},
        {"duplicate", t.designerDuplicate(), "content_copy"},
        {"layoutToAll", t.designerLayoutToAll(), "dashboard"},
    };
    for (const Entry& e : entries) {
        const QString v = QString::fromLatin1(e.value);
        menu->addValueAction(v, materialicons::icon(QString::fromLatin1(e.icon), c), e.label, menuEntryEnabled(v));
    }
    menu->addSeparator();
    deletePopupMenuItem(menu, menuEntryEnabled(QStringLiteral("delete")));
    // Opens at the lower left corner of the menu button. The answer arrives later through the
    // callback, with nothing in it when no entry was chosen.
    menu->chooseThen(m_parts->menu->mapToGlobal(QPoint(0, m_parts->menu->height())), this,
                     [this, menu](std::optional<QString> chosen) {
                         // Not deleted directly, because the menu may still be at work while it
                         // calls back.
                         menu->deleteLater();
                         if (chosen)
                             runMenuAction(*chosen);
                     });
}

// Asks for a position counted from 1 and moves the row there. Both ways of asking end in the same
// moveTo, so the clamping is alike: typing 7 with 5 scenes leads to index 4.
void PageRow::moveDialog()
{
    const int n = int(m_context.book().scenes().size());
    // The row's position is read when the answer comes: the book may have
    // changed while the dialog was open.
    const auto moveTo = [this, n](std::optional<int> typed) {
        // No number means cancelled or unreadable, and the order stays as it is.
        if (typed)
            m_context.book().sceneList().reorderScenes(m_inputs.index, designer::clampedMoveTarget(*typed, n));
    };
    // Questions supplied by the environment return their answer directly; the dialog below is
    // opened without waiting and answers through its accepted signal.
    if (DesignerQuestions* questions = m_context.env().questions) {
        moveTo(questions->askMoveTarget(this, m_inputs.index + 1, n));
    } else {
        const AppLocalizations& t = uiTexts(this);
        auto* dialog = new QDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(t.designerMoveTo());
        auto* l = new QVBoxLayout(dialog);
        l->addWidget(dialogHeading(t.designerMoveTo(), dialog));
        l->addWidget(new QLabel(t.designerMoveField(), dialog));
        auto* field = new QLineEdit(QString::number(m_inputs.index + 1), dialog);
        // Lets in digits only, but also an empty field, which parseMovePosition() turns into no
        // move at all.
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), field));
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        l->addWidget(field);
        auto* hint = new QLabel(t.designerMoveHint(n), dialog);
        hint->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
        l->addWidget(hint);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(t.sharedCancel(), dialog);
        auto* apply = new QPushButton(t.designerApply(), dialog);
        apply->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addWidget(apply);
        l->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        connect(apply, &QPushButton::clicked, dialog, &QDialog::accept);
        connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
        field->setFocus();
        field->selectAll();
        // With the row as context, the connection ends when the row is deleted. The field belongs
        // to the dialog and still exists while accepted is emitted.
        connect(dialog, &QDialog::accepted, this,
                [moveTo, field] { moveTo(designer::parseMovePosition(field->text())); });
        dialog->open();
    }
}

void PageRow::layoutToAll()
{
    // The layout comes from the book, not from the drop-down. A scene that has vanished has none
    // to spread.
    const std::optional<Scene> scene = m_context.book().sceneById(m_inputs.sceneId);
    if (!scene)
        return;
    designer::runLayoutToAll(this, m_context.book(), enumFromName<SceneLayout>(scene->layout));
}

void PageRow::deleteScene()
{
    const AppLocalizations& t = uiTexts(this);
    // The row can be deleted while the question is open, for example by a rebuilt list; the
    // pointer then turns null and the answer is dropped.
    QPointer<PageRow> guard(this);
    const auto answered = [this, guard](bool yes) {
        if (guard && yes)
            m_context.book().sceneList().deleteScene(m_inputs.sceneId);
    };
    if (DesignerQuestions* questions = m_context.env().questions) {
        answered(questions->confirmDelete(this, t.designerDeleteMessage(), t.designerDeleteTitle()));
    } else {
        ConfirmOptions options;
        options.confirmLabel = t.sharedDelete();
        options.destructive = true;
        // The answer comes later through the callback, whereas confirmDelete() above returns it;
        // both run through the same lambda.
        askConfirm(this, m_context.prefs(), t.designerDeleteMessage(), t.designerDeleteTitle(), options, this, answered);
    }
}

void PageRow::openScene()
{
    // The offer is tested before the host pointer is used. The lock is tested here as well as on
    // the button, because the image viewer's edit action also leads here.
    if (m_context.env().offers(DesignerHost::Offer::sceneEditor) && !m_context.locked())
        m_context.env().host->openSceneEditor(this, m_context.book(), m_inputs.sceneId);
}

void PageRow::openInCinema()
{
    // Unlike editing, this does not depend on the lock, so a locked book can still be watched.
    if (m_context.env().offers(DesignerHost::Offer::cinema))
        m_context.env().host->openCinema(this, m_context.book(), m_inputs.sceneId);
}

void PageRow::previewImage()
{
    BookEditorProvider& book = m_context.book();
    const std::optional<Scene> scene = book.sceneById(m_inputs.sceneId);
    if (!scene)
        return;
    const std::optional<QString> file = book.sceneImage(*scene);
    // With no picture to show, the click leads to the scene editor where the host offers one;
    // otherwise nothing happens.
    if (!file) {
        if (m_context.env().offers(DesignerHost::Offer::sceneEditor))
            m_context.env().host->openSceneEditor(this, book, m_inputs.sceneId);
        return;
    }
    ImageViewerOptions options;
    options.peers = m_context.env().viewerPeers;
    const QString title = scene->title.trimmed();
    // An untitled scene is named by its page label, as in the row's own title line.
    options.title = title.isEmpty() ? m_inputs.paging.label(uiTexts(this)) : title;
    options.prompt = scene->lastImagePrompt.value_or(QString());
    options.style = book.project().stylePrompt;
    options.prefs = m_context.prefs();
    if (m_context.env().offers(DesignerHost::Offer::sceneEditor)) {
        // The viewer keeps this callback and may outlast the row, so the row is held by a guarded
        // pointer. Without the editor offer no callback is set.
        QPointer<PageRow> guard(this);
        options.onEdit = [guard] {
            if (guard)
                guard->openScene();
        };
    }
    showImageViewer(this, *file, std::move(options));
}

// Drags begun on the handle start at once, without the long press the rest of the row needs.
// Handled events return true so that the label does not get them as well; everything else goes on
// to the base class.
bool PageRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_parts->handle && m_inputs.reorderable) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                m_parts->dragging = true;
                // Positions are global because the receiver works in its own coordinates, and the
                // row may move under the pointer.
                emit dragRequested(this, e->globalPosition().toPoint());
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            // Qt keeps sending moves to the pressed widget while the button is down, so the drag
            // goes on outside the handle. Moves without a started drag are left alone.
            if (m_parts->dragging) {
                emit dragMoved(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_parts->dragging) {
                // Cleared before the signal, so that the row is already out of the drag when the
                // receiver reorders the list.
                m_parts->dragging = false;
                emit dragReleased(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                return true;
            }
            break;
        default: break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Starts the long press: the drag begins only if the pointer stays near the spot for the system's
// hold time. Rows that cannot be reordered and other buttons keep the normal behaviour.
void PageRow::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    if (!m_inputs.reorderable || event->button() != Qt::LeftButton)
        return;
    m_parts->pressAt = event->globalPosition().toPoint();
    // A timer source from the environment takes precedence over the system's, so the waiting time
    // can be controlled from outside.
    TimerSource& timers = m_context.env().timers ? *m_context.env().timers : TimerSource::system();
    QPointer<PageRow> guard(this);
    m_parts->longPress = timers.start(std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()),
                                      false, [guard] {
                                          // The row may be gone by now, or the press may already
                                          // have ended or turned into a movement.
                                          if (!guard || !guard->m_parts->pressAt)
                                              return;
                                          guard->m_parts->dragging = true;
                                          emit guard->dragRequested(guard, *guard->m_parts->pressAt);
                                      });
    // The base class ignores the press, which would pass it on to the parent. Accepting it makes
    // the moves and the release come to this row.
    event->accept();
}

void PageRow::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->globalPosition().toPoint();
    if (m_parts->dragging) {
        emit dragMoved(at);
        return;
    }
    // Moving too far before the timer fires calls the long press off. With a drag distance of 10,
    // a move by 6 across and 5 down gives 11 and cancels; one by 5 and 5 does not.
    if (m_parts->pressAt && (at - *m_parts->pressAt).manhattanLength() > QApplication::startDragDistance()) {
        m_parts->pressAt.reset();
        m_parts->longPress.reset();
    }
    QFrame::mouseMoveEvent(event);
}

void PageRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Both are cleared on any release, so a short click cannot start a drag afterwards. A running
    // drag is then ended with the drop position; otherwise the base class gets the event.
    m_parts->pressAt.reset();
    m_parts->longPress.reset();
    if (m_parts->dragging) {
        m_parts->dragging = false;
        emit dragReleased(event->globalPosition().toPoint());
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

#include "moc_page_row.cpp"
