/*
 * Builds the controls of the cover design settings, from chips, draft thumbnails and template
 * tiles to the placement grid and the aspect hint. Most builder functions take the current values,
 * fill a small widget and report a user's choice through that widget's signals, without storing
 * the new value themselves. Their handlers hold copies of the values they were built with, so a
 * changed value needs a newly built control. DesignGridPlacer and AspectMismatchHint work
 * differently: they keep some state and bring their look up to date in refresh.
 */
#include "screens/cover_design/design_panels.h"

#include "l10n/app_localizations.h"
#include "l10n/enum_labels.h"
#include "screens/cover_design/design_frame.h"
#include "services/settings/layout_prefs.h"
#include "utils/cover_color.h"
#include "widgets/cover_color_editor.h"
#include "widgets/flow_layout.h"
#include "widgets/hover_widget_zoom.h"
#include "widgets/prompt_block_preview.h"
#include "widgets/prompt_composer.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QSlider>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace designpanels {

namespace {

// A text may have 60 characters before it is cut. The kept length is smaller, so a cut text with
// its ellipsis stays below the limit.
constexpr int kCheckTextMax = 60;
constexpr int kCheckTextKeep = 57;

/// A square thumbnail of a draft, cropped to fill.
QPixmap draftThumbOf(const QByteArray& bytes, int side)
{
    // Bytes that cannot be decoded give a null pixmap, which leaves the thumbnail button without a
    // picture but still clickable.
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return {};
    // The shorter side becomes the requested side and the longer one sticks out, so the copy below
    // takes the middle. A 300 × 600 picture with side 60 becomes 60 × 120 and is copied from y =
    // 30.
    image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return QPixmap::fromImage(image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side));
}

/// The building block whose picture guide explains a row's values.
template <class E>
PromptBlock guideBlockOf();
// The general template has no body, so a scene row for another enum needs its own specialisation
// here before addSceneRow can use it.
template <>
PromptBlock guideBlockOf<Perspective>() { return PromptBlock::perspective; }
template <>
PromptBlock guideBlockOf<ShotSize>() { return PromptBlock::shotSize; }
template <>
PromptBlock guideBlockOf<Mood>() { return PromptBlock::mood; }
template <>
PromptBlock guideBlockOf<DayTime>() { return PromptBlock::dayTime; }
template <>
PromptBlock guideBlockOf<Weather>() { return PromptBlock::weather; }

/// One row of the image-mood section: label, help and chips (a chosen chip
/// clears its block when chosen again).
template <class E>
void addSceneRow(QVBoxLayout* column, const QString& label, const std::optional<E>& selected,
                 std::function<void(std::optional<E>)> onSelect, std::function<QString(E)> labelOf,
                 const QString& name, PromptBlockGuides* guides, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    auto* title = new QLabel(label, parent);
    // The same fixed width in each row makes the chips of all rows start at the same place.
    title->setFixedWidth(110);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(title, 0, Qt::AlignTop);
    // The block's picture guide; a value picked there is set, never cleared.
    auto* help = new QToolButton(parent);
    help->setObjectName(name + QStringLiteral("Help"));
    help->setText(QStringLiteral("?"));
    help->setAutoRaise(true);
    help->setToolTip(uiTexts(parent).coverSceneRowHelp());
    help->setVisible(guides != nullptr);
    // The handler holds copies of the selection and the callback, because the arguments of this
    // function are gone when the click comes.
    QObject::connect(help, &QToolButton::clicked, parent, [help, guides, onSelect, selected] {
        if (!guides)
            return;
        const std::optional<QString> current = selected ? std::optional<QString>(enumName(*selected)) : std::nullopt;
        guides->openBlockGuide(help, guideBlockOf<E>(), current, [onSelect](std::optional<QString> picked) {
            // The guide works with names, not enum values. A missing name, or one that does not
            // match a value of this enum, leaves the selection as it is.
            if (const std::optional<E> value = picked ? enumTryFromName<E>(*picked) : std::nullopt)
                onSelect(value);
        });
    });
    row->addWidget(help, 0, Qt::AlignTop);
    auto* chips = new QWidget(parent);
    auto* flow = new FlowLayout(chips, 4);
    for (E v : enumValues<E>()) {
        const QString text = labelOf(v);
        auto* c = new QToolButton;
        c->setObjectName(name + enumName(v));
        c->setText(text);
        c->setCheckable(true);
        c->setChecked(selected && *selected == v);
        // The comparison uses the selection from the time the row was built. The chips are not
        // grouped either, so a chip chosen earlier stays checked until the row is built anew from
        // the changed choices.
        QObject::connect(c, &QToolButton::clicked, parent, [onSelect, selected, v] {
            onSelect(selected && *selected == v ? std::nullopt : std::optional<E>(v));
        });
        flow->addWidget(new PromptBlockPreview(c, previewAsset(v), text, promptPhrase(v), {}, chips));
    }
    row->addWidget(chips, 1);
    column->addLayout(row);
}

} // namespace

QLabel* hint(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

// The chip shows the selection it was given. No button group ties it to its neighbours, so
// checking one chip does not uncheck another.
QPushButton* chip(const QString& text, bool selected, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCheckable(true);
    b->setChecked(selected);
    return b;
}

// Fills the grid line by line and needs perLine to be at least 1, as it divides by it. With 3 per
// line, chip 4 lands in row 1, column 1. The chips change their parent to the new box, which then
// owns them.
QWidget* chipRows(const QList<QPushButton*>& chips, int perLine, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    for (int i = 0; i < chips.size(); ++i) {
        chips[i]->setParent(box);
        grid->addWidget(chips[i], i / perLine, i % perLine);
    }
    return box;
}

QWidget* checkLine(bool ok, const QString& text, QWidget* parent, const QString& textName)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(ok ? QStringLiteral("✔") : QStringLiteral("✖"), row);
    icon->setStyleSheet(ok ? QStringLiteral("color:#2E7D32;") : QStringLiteral("color:#B3261E;"));
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel(text, row);
    // Callers that show several lines can pass a name to tell them apart; otherwise they share the
    // default one.
    label->setObjectName(textName.isEmpty() ? QStringLiteral("checkLineText") : textName);
    label->setWordWrap(true);
    QFont f = label->font();
    f = uifont::scaled(f, 0.92);
    label->setFont(f);
    h->addWidget(label, 1);
    return row;
}

// A text of exactly 60 characters is returned whole, while one of 61 becomes its first 57 and an
// ellipsis, 58 in all.
QString cutCheckText(const QString& text)
{
    if (text.size() <= kCheckTextMax)
        return text;
    return text.left(kCheckTextKeep) + QStringLiteral("…");
}

// A found text is shown next to the expected one; without it the line only says that the expected
// text was not found. Both are shortened separately, so a long expected text does not push out the
// found one.
QString checkIssueLine(const TextMismatch& issue, QWidget* context)
{
    const AppLocalizations& t = uiTexts(context);
    return issue.found ? t.coverCheckReads(cutCheckText(issue.expected), cutCheckText(*issue.found))
                       : t.coverCheckNotFound(cutCheckText(issue.expected));
}

// Shows one of four states, tested in this order: a running check, no result yet, a result with
// mismatches, and a result without them. A running check comes first, so an older result is not
// shown while a new one is on its way.
TextCheckPanel* textCheckPanel(bool checking, const std::optional<ImageTextCheck>& check, bool draftShown,
                               const QString& prefix, QWidget* parent)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* box = new TextCheckPanel(parent);
    box->setObjectName(prefix + QStringLiteral("CheckPanel"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 6, 0, 6);
    // The signal to raise is passed as a member pointer, so a click on the button is forwarded
    // straight to the panel's own signal and the panel needs no slots for it.
    auto button = [box](const QString& text, const QString& name, void (TextCheckPanel::*asked)(), bool flat) {
        auto* b = new QPushButton(text, box);
        b->setObjectName(name);
        b->setFlat(flat);
        QObject::connect(b, &QPushButton::clicked, box, asked);
        return b;
    };
    if (checking) {
        auto* row = new QHBoxLayout;
        auto* spin = new QProgressBar(box);
        // An empty range turns the bar into a busy indicator without a percentage.
        spin->setRange(0, 0);
        spin->setFixedSize(18, 18);
        spin->setTextVisible(false);
        row->addWidget(spin);
        row->addWidget(new QLabel(t.coverCheckRunning(), box), 1);
        column->addLayout(row);
    } else if (!check) {
        column->addWidget(button(QStringLiteral("abc✓ ") + t.coverCheckStart(), prefix + QStringLiteral("CheckStart"),
                                 &TextCheckPanel::checkRequested, false),
                          0, Qt::AlignHCenter);
    } else if (!check->mismatches.isEmpty()) {
        // The selector names the panel's object name, so the background applies to the panel and
        // not to the labels inside it. The name has to stay the one set at the top of this
        // function.
        box->setStyleSheet(QStringLiteral("#%1CheckPanel { background: rgba(179,38,30,20); border-radius: 8px; }")
                               .arg(prefix));
        column->setContentsMargins(10, 8, 10, 8);
        auto* head = new QLabel(QStringLiteral("abc✖ ") + t.coverCheckDiffers(), box);
        head->setStyleSheet(QStringLiteral("color:#B3261E; font-weight:600;"));
        column->addWidget(head);
        for (const TextMismatch& m : check->mismatches) {
            auto* l = new QLabel(checkIssueLine(m, parent), box);
            l->setObjectName(prefix + QStringLiteral("CheckIssue"));
            l->setWordWrap(true);
            l->setContentsMargins(16, 0, 0, 0);
            column->addWidget(l);
        }
        auto* row = new QHBoxLayout;
        // While a draft is shown, a hint takes the place of the fix button. Checking again is
        // offered in both cases.
        if (draftShown)
            row->addWidget(hint(t.coverCheckDraftHint(), box), 1);
        else
            row->addWidget(button(QStringLiteral("✨ ") + t.coverCheckFix(), prefix + QStringLiteral("CheckFix"),
                                  &TextCheckPanel::fixRequested, false));
        row->addWidget(
            button(t.coverCheckAgain(), prefix + QStringLiteral("CheckAgain"), &TextCheckPanel::checkRequested, true));
        row->addStretch();
        column->addLayout(row);
    } else {
        column->addWidget(checkLine(true, t.coverTextCheckOk(check->matched.join(QStringLiteral(", "))), box));
    }
    return box;
}

// Drafts are told apart by their pointer and not by their bytes, so the selected one must be the
// same shared pointer as in the list; an equal copy would leave no thumbnail marked. The list must
// not hold null entries, because each one is dereferenced for its picture.
DraftPicker* draftPicker(const QList<std::shared_ptr<const QByteArray>>& drafts,
                         const std::shared_ptr<const QByteArray>& selected, const QString& prefix, QWidget* parent)
{
    auto* box = new DraftPicker(parent);
    box->setObjectName(prefix + QStringLiteral("DraftPicker"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(uiTexts(parent).coverDraftPick(), box));
    for (int i = 0; i < drafts.size(); ++i) {
        const std::shared_ptr<const QByteArray> draft = drafts[i];
        auto* thumb = new QToolButton;
        thumb->setObjectName(prefix + QStringLiteral("Draft%1").arg(i));
        thumb->setFixedSize(64, 64);
        thumb->setIconSize(QSize(60, 60));
        thumb->setIcon(draftThumbOf(*draft, 60));
        thumb->setCheckable(true);
        thumb->setChecked(draft == selected);
        thumb->setStyleSheet(draft == selected ? QStringLiteral("border: 3px solid palette(highlight); border-radius:6px;")
                                               : QStringLiteral("border: 1px solid palette(mid); border-radius:6px;"));
        // The captured shared pointer keeps the draft's bytes alive as long as the thumbnail can
        // be clicked, even if the caller's list is gone.
        QObject::connect(thumb, &QToolButton::clicked, box, [box, draft] { emit box->picked(draft); });
        auto* zoom = new HoverWidgetZoom(thumb, 5, box);
        row->addWidget(zoom);
    }
    row->addStretch();
    return box;
}

DraftCountDropdown* draftCountDropdown(int count, bool enabled, const QString& prefix, QWidget* parent)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* combo = new DraftCountDropdown(parent);
    combo->setObjectName(prefix + QStringLiteral("DraftCount"));
    combo->setToolTip(t.coverDraftCountTip());
    for (int n = 1; n <= 4; ++n)
        combo->addItem(t.coverDraftCountItem(n), n);
    // Entry n sits at index n - 1. A count outside the range falls to the nearest entry: 0 selects
    // 1 and 7 selects 4.
    combo->setCurrentIndex(std::clamp(count, 1, 4) - 1);
    combo->setEnabled(enabled);
    // The activated signal comes from a user's choice only, so setting the index above does not
    // report a count.
    QObject::connect(combo, &QComboBox::activated, combo, [combo](int index) {
        const QVariant v = combo->itemData(index);
        emit combo->countChosen(v.isValid() ? v.toInt() : 1);
    });
    return combo;
}

// The chip whose key equals the value is checked, and an unknown value leaves all three unchecked.
// A click on the current alignment emits nothing.
ChoiceRow* alignChoice(const QString& label, const QString& value, const QString& prefix, QWidget* parent)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* box = new ChoiceRow(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(label, box));
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    const QList<std::tuple<QString, QString, QString>> parts{{QStringLiteral("left"), QStringLiteral("⇤ "), t.designAlignLeft()},
                                                             {QStringLiteral("center"), QStringLiteral("↔ "), t.designAlignCenter()},
                                                             {QStringLiteral("right"), QStringLiteral("⇥ "), t.designAlignRight()}};
    for (const auto& [key, icon, text] : parts) {
        auto* b = chip(icon + text, value == key, box);
        b->setObjectName(prefix + QStringLiteral("Align_") + key);
        // The key is copied into the handler, since the loop's names refer to a list that ends
        // with this function.
        QObject::connect(b, &QPushButton::clicked, box, [box, key = key, value] {
            if (key != value)
                emit box->chosen(key);
        });
        row->addWidget(b);
    }
    row->addStretch();
    column->addLayout(row);
    return box;
}

QWidget* seriesAppliedBanner(const QString& name, const QString& prefix, QWidget* parent)
{
    auto* applied = new QLabel(QStringLiteral("🔖 ") + uiTexts(parent).seriesApplied(name), parent);
    applied->setObjectName(prefix + QStringLiteral("SeriesApplied"));
    applied->setWordWrap(true);
    applied->setStyleSheet(QStringLiteral("background: palette(alternate-base); padding: 8px; border-radius: 8px;"));
    return applied;
}

TapFrame::TapFrame(QWidget* parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }

void TapFrame::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the frame does not count, so a press can be called off by moving the
    // pointer away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    // The frame is still used after the signal, so a receiver that wants to remove it has to do so
    // with deleteLater and not delete it directly.
    QFrame::mouseReleaseEvent(event);
}

// The tile becomes the parent of the mockup, which must not be null. The object name also serves
// as the style selector that keeps border and background off the child widgets, so it must be a
// valid, non-empty selector name.
TapFrame* templateTile(QWidget* mockup, double pageAspect, const QString& name, const QString& description,
                       bool marked, const QString& objectName, QWidget* parent)
{
    auto* tile = new TapFrame(parent);
    tile->setObjectName(objectName);
    tile->setToolTip(description);
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(marked ? QStringLiteral("#%1 { background: rgba(232,116,59,40); border: 2px solid #E8743B;"
                                                " border-radius: 10px; }")
                                     .arg(objectName)
                               : QStringLiteral("#%1 { border: 1px solid palette(mid); border-radius: 10px; }")
                                     .arg(objectName));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    // An aspect of 0 or less counts as square, and the limits keep unusual formats usable: at a
    // height of 112 the mockup is between 56 and 224 wide. A page of 148 × 210 gives about 79.
    const double aspect = std::clamp(pageAspect > 0 ? pageAspect : 1.0, 0.5, 2.0);
    constexpr int kTileHeight = 112;
    mockup->setParent(tile);
    mockup->setFixedSize(int(std::lround(kTileHeight * aspect)), kTileHeight);
    // The mouse passes through the mockup and the label to the tile, so a click on either one
    // counts as a tap.
    mockup->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(mockup, 0, Qt::AlignHCenter);
    auto* label = new QLabel(name, tile);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    // A narrow page still leaves 96 px for the name, and the height limit below allows two lines
    // of it.
    label->setFixedWidth(std::max(mockup->width(), 96));
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
    QFont f = label->font();
    f.setBold(marked);
    label->setFont(f);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(label, 0, Qt::AlignHCenter);
    return tile;
}

// The colour chips and the shadow box each send a full copy of the look from build time with one
// field replaced. If the controls are not rebuilt in between, a second change is sent without the
// first one. The slider sends only its own number.
TextLookControls* textLookControls(const TextLook& look, const QString& prefix, QWidget* parent)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* box = new TextLookControls(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(t.coverDesignTextColor(), box));
    QList<QPushButton*> segments;
    // An empty colour means automatic. It has no name of its own, so the object name below uses
    // "auto" for it.
    const QList<std::pair<QString, QString>> colors{{QString(), t.coverDesignTextColorAuto()},
                                                    {QStringLiteral("white"), t.coverDesignTextColorLight()},
                                                    {QStringLiteral("dark"), t.coverDesignTextColorDark()}};
    for (const auto& [value, text] : colors) {
        auto* seg = chip(text, look.textColor == value, box);
        seg->setObjectName(prefix + QStringLiteral("TextColor_") + (value.isEmpty() ? QStringLiteral("auto") : value));
        QObject::connect(seg, &QPushButton::clicked, box, [box, look, value = value] {
            TextLook next = look;
            next.textColor = value;
            emit box->lookChanged(next);
        });
        segments << seg;
    }
    column->addWidget(chipRows(segments, 3, box));
    column->addWidget(hint(t.coverDesignAutoColorHint(), box));
    auto* shadow = new QCheckBox(t.coverDesignShadow(), box);
    shadow->setObjectName(prefix + QStringLiteral("Shadow"));
    shadow->setChecked(look.shadow);
    QObject::connect(shadow, &QCheckBox::toggled, box, [box, look](bool on) {
        TextLook next = look;
        next.shadow = on;
        emit box->lookChanged(next);
    });
    column->addWidget(shadow);
    auto* scrimRow = new QHBoxLayout;
    scrimRow->addWidget(new QLabel(t.coverDesignScrim(), box));
    auto* slider = new QSlider(Qt::Horizontal, box);
    slider->setObjectName(prefix + QStringLiteral("Scrim"));
    // The slider counts in tenths, so it covers a scrim from 0 to 0.8: 0.4 puts it at 4 and the
    // label at 40 percent. A higher stored scrim is held at the right end, though the label first
    // shows the stored value.
    slider->setRange(0, 8);
    slider->setValue(int(std::lround(look.scrim * 10)));
    auto* value = new QLabel(t.coverDesignPercent(int(std::lround(look.scrim * 100))), box);
    // Connected after the start value is set, so building the controls reports nothing. The texts
    // are captured by reference and must outlive the slider. Position 3 shows 30 percent and sends
    // 0.3.
    QObject::connect(slider, &QSlider::valueChanged, box, [box, value, &t](int v) {
        value->setText(t.coverDesignPercent(v * 10));
        emit box->scrimMoved(v / 10.0);
    });
    scrimRow->addWidget(slider, 1);
    scrimRow->addWidget(value);
    column->addLayout(scrimRow);
    return box;
}

FontMenu* fontMenu(const QString& current, const QString& bookLabel, const QString& name, QWidget* parent)
{
    auto* fonts = new FontMenu(parent);
    fonts->setObjectName(name);
    // The first entry carries an empty name and stands for the book's own font, so choosing it
    // sends an empty string.
    fonts->addItem(bookLabel, QString());
    for (BookFont f : enumValues<BookFont>()) {
        fonts->addItem(label(f), enumName(f));
        // Each entry is drawn in the font it offers, at one pixel size so that the lines can be
        // compared.
        QFont font(family(f));
        font.setPixelSize(16);
        fonts->setItemData(fonts->count() - 1, font, Qt::FontRole);
    }
    // A name that is not in the list gives -1, which is raised to 0 and so selects the book's
    // entry.
    fonts->setCurrentIndex(std::max(0, fonts->findData(current)));
    QObject::connect(fonts, &QComboBox::activated, fonts,
                     [fonts](int i) { emit fonts->fontChosen(fonts->itemData(i).toString()); });
    return fonts;
}

BackgroundRow* backgroundRow(const QString& colorHex, const QString& prefix, QWidget* parent)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* box = new BackgroundRow(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    const QColor colour = covercolor::coverColorOf(colorHex);
    auto* swatch = new QLabel(box);
    swatch->setFixedSize(40, 40);
    swatch->setStyleSheet(QStringLiteral("background:%1; border:1px solid palette(mid); border-radius:10px;")
                              .arg(colour.name()));
    // The code is worked out from the resolved colour and not copied from the given text, so it
    // agrees with the swatch however the text was written.
    auto* code = new QLabel(colorwheel::hexOf(colorwheel::hsvOf(colour)), box);
    code->setObjectName(prefix + QStringLiteral("ColorCode"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    code->setFont(mono);
    auto* pick = new QPushButton(QStringLiteral("🎨 ") + t.designColorPick(), box);
    pick->setObjectName(prefix + QStringLiteral("ColorPick"));
    QObject::connect(pick, &QPushButton::clicked, box, &BackgroundRow::pickRequested);
    row->addWidget(swatch);
    row->addWidget(code);
    row->addWidget(pick);
    // Resetting is offered only when a colour is set; a text of blanks counts as none.
    if (!colorHex.trimmed().isEmpty()) {
        auto* reset = new QPushButton(t.designColorReset(), box);
        reset->setObjectName(prefix + QStringLiteral("ColorReset"));
        reset->setFlat(true);
        QObject::connect(reset, &QPushButton::clicked, box, &BackgroundRow::resetRequested);
        row->addWidget(reset);
    }
    row->addStretch();
    return box;
}

// Lists the labels of the chosen values in the order of the rows below the header and skips the
// open ones. With only a mood and a weather chosen, the two labels stand side by side with a dot
// between them.
QString sceneSubtitle(const PromptChoices& c, QWidget* context)
{
    const AppLocalizations& t = uiTexts(context);
    QStringList parts;
    if (c.perspective)
        parts << PerspectiveL10n::displayLabel(*c.perspective, t);
    if (c.shotSize)
        parts << ShotSizeL10n::displayLabel(*c.shotSize, t);
    if (c.mood)
        parts << MoodL10n::displayLabel(*c.mood, t);
    if (c.dayTime)
        parts << DayTimeL10n::displayLabel(*c.dayTime, t);
    if (c.weather)
        parts << WeatherL10n::displayLabel(*c.weather, t);
    return parts.isEmpty() ? t.coverSceneNoChoice() : parts.join(QStringLiteral(" · "));
}

SceneChoicesPanel* sceneChoicesPanel(LayoutPrefs* prefs, PromptBlockGuides* guides, const QString& prefsKey,
                                     const PromptChoices& choices, const QString& prefix, QWidget* parent)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* box = new SceneChoicesPanel(parent);
    box->setObjectName(prefix + QStringLiteral("ScenePanel"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* head = new QToolButton(box);
    head->setObjectName(prefix + QStringLiteral("SceneToggle"));
    head->setCheckable(true);
    // Closed by default, and also closed when there are no prefs to ask.
    const bool expanded = prefs && prefs->flag(prefsKey, false);
    head->setChecked(expanded);
    head->setText((expanded ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + t.coverDesignMoodHeader());
    head->setToolButtonStyle(Qt::ToolButtonTextOnly);
    head->setAutoRaise(true);
    head->setStyleSheet(QStringLiteral("color: palette(highlight); font-weight: 700;"));
    column->addWidget(head);
    auto* subtitle = new QLabel(sceneSubtitle(choices, parent), box);
    subtitle->setObjectName(prefix + QStringLiteral("SceneSubtitle"));
    subtitle->setWordWrap(true);
    // Room for two lines; a longer summary is cut off so that it does not push the rows down.
    subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(subtitle);
    auto* body = new QWidget(box);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->addWidget(hint(t.coverSceneHint(), body));
    // Makes the callback for one row from a pointer to the field it sets. Each callback copies the
    // choices from build time, replaces that field and sends the whole set; an empty value clears
    // the field. The panel has to be rebuilt after a change, or the next one starts from the old
    // choices.
    auto set = [box, choices](auto field) {
        return [box, choices, field](auto value) {
            PromptChoices next = choices;
            next.*field = value;
            emit box->choicesChanged(next);
        };
    };
    addSceneRow<Perspective>(rows, t.promptDlgRowPerspective(), choices.perspective,
                             set(&PromptChoices::perspective),
        std::function<QString(Perspective)>([&t](Perspective v) { return PerspectiveL10n::displayLabel(v, t); }), prefix + QStringLiteral("ScenePerspective_"), guides, body);
    addSceneRow<ShotSize>(rows, t.promptDlgRowShotSize(), choices.shotSize, set(&PromptChoices::shotSize),
        std::function<QString(ShotSize)>([&t](ShotSize v) { return ShotSizeL10n::displayLabel(v, t); }),
                          prefix + QStringLiteral("SceneShot_"), guides, body);
    addSceneRow<Mood>(rows, t.promptDlgRowMood(), choices.mood, set(&PromptChoices::mood),
        std::function<QString(Mood)>([&t](Mood v) { return MoodL10n::displayLabel(v, t); }),
                      prefix + QStringLiteral("SceneMood_"), guides, body);
    addSceneRow<DayTime>(rows, t.promptDlgRowDayTime(), choices.dayTime, set(&PromptChoices::dayTime),
        std::function<QString(DayTime)>([&t](DayTime v) { return DayTimeL10n::displayLabel(v, t); }),
                         prefix + QStringLiteral("SceneDayTime_"), guides, body);
    addSceneRow<Weather>(rows, t.promptDlgRowWeather(), choices.weather, set(&PromptChoices::weather),
        std::function<QString(Weather)>([&t](Weather v) { return WeatherL10n::displayLabel(v, t); }),
                         prefix + QStringLiteral("SceneWeather_"), guides, body);
    body->setVisible(expanded);
    column->addWidget(body);
    // Connected after the initial state is set, so opening the panel from the stored flag does not
    // write the flag again. The prefs and the texts must live as long as the panel.
    QObject::connect(head, &QToolButton::toggled, box, [head, body, prefs, prefsKey, &t](bool on) {
        body->setVisible(on);
        head->setText((on ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + t.coverDesignMoodHeader());
        if (prefs)
            prefs->setFlag(prefsKey, on);
    });
    return box;
}

// Places elements on a grid of five by five cells. Positions are not kept here: cellOf is asked
// each time, with a negative result for an element that is off. A click only emits placed, so the
// owner has to store the new cell before a refresh can show it.
DesignGridPlacer::DesignGridPlacer(GridElements elements, std::function<int(int)> cellOf, int& selected,
                                   const QString& prefix, QWidget* parent)
    : QWidget(parent), m_elements(std::move(elements)), m_cellOf(std::move(cellOf)), m_selected(selected)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* chipsHost = new QWidget(this);
    auto* flow = new FlowLayout(chipsHost, 4);
    // A chip's index is the element's index, so labels and initials must list the elements in the
    // same order.
    for (int i = 0; i < m_elements.labels.size(); ++i) {
        auto* b = new QPushButton(m_elements.labels[i]);
        b->setObjectName(prefix + QStringLiteral("GridChip%1").arg(i));
        b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, i] { choose(i); });
        flow->addWidget(b);
        m_chips << b;
    }
    // Without a parent the texts are looked up through the placer itself.
    m_off = new QPushButton(QStringLiteral("◌ ") + uiTexts(parent ? static_cast<QObject*>(parent) : this).designerCoverCellOff());
    m_off->setObjectName(prefix + QStringLiteral("GridOff"));
    connect(m_off, &QPushButton::clicked, this, [this] { emit placed(m_selected, -1); });
    flow->addWidget(m_off);
    column->addWidget(chipsHost);
    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    // Cells are numbered line by line, so cell 7 is row 1, column 2, the same count that
    // designframe::markedBox uses.
    for (int cell = 0; cell < 25; ++cell) {
        auto* b = new QPushButton(this);
        b->setObjectName(prefix + QStringLiteral("GridCell%1").arg(cell));
        b->setFixedSize(54, 30);
        connect(b, &QPushButton::clicked, this, [this, cell] { tapCell(cell); });
        grid->addWidget(b, cell / 5, cell % 5);
        m_cells << b;
    }
    column->addLayout(grid);
    // Has to come last, since it reads the chips, the cells and the off button.
    refresh();
}

// The refresh sets all chips again. This also keeps the chosen chip checked when it is clicked a
// second time, which would otherwise uncheck it.
void DesignGridPlacer::choose(int element)
{
    m_selected = element;
    refresh();
}

void DesignGridPlacer::tapCell(int cell)
{
    // Tapping the cell the element already holds takes it off the cover, which is sent as -1, just
    // as the off button does.
    emit placed(m_selected, m_cellOf(m_selected) == cell ? -1 : cell);
}

// Several elements may share a cell; their initials are then joined by a blank in element order.
QString DesignGridPlacer::cellText(int cell) const
{
    QStringList codes;
    for (int i = 0; i < m_elements.initials.size(); ++i)
        if (m_cellOf(i) == cell)
            codes << m_elements.initials[i];
    return codes.join(QLatin1Char(' '));
}

void DesignGridPlacer::refresh()
{
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(i == m_selected);
    // An element that is off has a negative cell, which matches no button, so no cell is marked
    // and the off button is disabled.
    const int own = m_cellOf(m_selected);
    for (int cell = 0; cell < m_cells.size(); ++cell) {
        // The selected element's initials stand out in the accent colour.
        QStringList parts;
        for (int i = 0; i < m_elements.initials.size(); ++i)
            if (m_cellOf(i) == cell)
                parts << (i == m_selected ? QStringLiteral("<b style='color:palette(highlight)'>%1</b>")
                                                .arg(m_elements.initials[i])
                                          : m_elements.initials[i]);
        QPushButton* b = m_cells[cell];
        b->setText(cellText(cell));
        // The marked-up initials go to the tooltip, which can show rich text; a push button shows
        // its text plain.
        b->setToolTip(parts.join(QLatin1Char(' ')));
        b->setCheckable(true);
        b->setChecked(cell == own);
        b->setStyleSheet(cell == own ? QStringLiteral("background: palette(highlight); color: palette(highlighted-text);"
                                                      " border: 2px solid palette(highlight); font-weight:700;")
                                     : QString());
    }
    m_off->setEnabled(own >= 0);
}

// The mismatch is measured once, here. After a reformatting the hint still holds the value of the
// old picture, so the receiver of reformatted has to build a new hint for the new one.
AspectMismatchHint::AspectMismatchHint(std::optional<QString> imagePath, PageSizeMm page,
                                       std::function<QFuture<void>(int, int)> reformat, const QString& prefix,
                                       QWidget* parent)
    : QWidget(parent), m_page(page), m_reformat(std::move(reformat))
{
    setObjectName(prefix + QStringLiteral("AspectHint"));
    m_fraction = designframe::aspectMismatch(imagePath, page);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    m_button = new QPushButton(this);
    m_button->setObjectName(prefix + QStringLiteral("AspectReformat"));
    connect(m_button, &QPushButton::clicked, this, &AspectMismatchHint::startReformat);
    column->addWidget(m_button, 0, Qt::AlignLeft);
    setStyleSheet(QStringLiteral("#%1AspectHint { background: palette(alternate-base); border-radius: 8px; }").arg(prefix));
    setAttribute(Qt::WA_StyledBackground);
    refresh();
}

void AspectMismatchHint::refresh()
{
    // No value, from a missing or unreadable picture, hides the hint just like a small mismatch. A
    // fraction of 0.05 stays hidden, while 0.25 is shown as 25 percent.
    const bool shown = m_fraction && *m_fraction >= designframe::kMismatchHintFrom;
    setVisible(shown);
    if (!shown) {
        // The zero size keeps the hidden hint from taking up any room.
        setFixedSize(0, 0);
        return;
    }
    const AppLocalizations& t = uiTexts(this);
    m_text->setText(QStringLiteral("⚠ ") + t.coverAspectCutHint(int(std::lround(*m_fraction * 100))));
    m_button->setText((m_busy ? QStringLiteral("⏳ ") : QStringLiteral("✨ ")) + t.coverAspectReformat());
    m_button->setEnabled(!m_busy);
}

void AspectMismatchHint::startReformat()
{
    // One job at a time: the flag holds from here until the job has ended, and refresh disables
    // the button for as long.
    if (m_busy || !m_reformat)
        return;
    m_busy = true;
    refresh();
    QFuture<void> job;
    try {
        // The callback takes whole millimetres, so a width of 148.5 is passed as 149.
        job = m_reformat(int(std::lround(m_page.width)), int(std::lround(m_page.height)));
    } catch (...) {
        // A callback that throws before it returns a future is treated like a finished job, so the
        // busy state is cleared on the same path.
        job = QtFuture::makeReadyFuture();
    }
    // The hint may be deleted while the job runs; the guarded pointer is then null and the ending
    // does nothing.
    QPointer<AspectMismatchHint> self(this);
    // The continuation is queued, so a job that is already done does not
    // finish inside this call.
    job.then(qApp, [self](QFuture<void> f) {
           try {
               // Taking the future itself lets this step run after a job that threw as well.
               // Waiting raises the exception again, and it has to be caught here so that the busy
               // state is still cleared.
               f.waitForFinished();
           } catch (...) {
               // The reformatting shows its own message.
           }
           QMetaObject::invokeMethod(
               qApp,
               [self] {
                   if (!self)
                       return;
                   // The state is cleared before the signal, so a receiver finds the button ready
                   // again. The signal comes last because a receiver may delete the hint, and it
                   // is sent after a failed job too.
                   self->m_busy = false;
                   self->refresh();
                   emit self->reformatted();
               },
               Qt::QueuedConnection);
       });
}

} // namespace designpanels

#include "moc_design_panels.cpp"
