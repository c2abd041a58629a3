/*
 * Builds and runs a panel in which the user picks one value per building block, and turns each
 * pick into a new choices value. Free helpers translate between an enum value, its chip position
 * and its wire name; the chip rows, guides and summary rely on them. Data runs in a circle: an
 * action computes the next value from the held one and emits it, the owner answers through
 * setChoices, and refresh then repaints from the held value. The widgets are made once and must
 * exist before the first refresh. Guides, pickers, menus and the name dialog answer later, so
 * their callbacks read the choices again at that moment.
 */
#include "widgets/prompt_composer.h"

#include "widgets/flow_layout.h"

#include "l10n/enum_labels.h"
#include "services/prompts/prompt_history.h"
#include "services/settings/layout_prefs.h"
#include "utils/constants.h"
#include "widgets/prompt_block_preview.h"
#include "widgets/prompt_panel_parts.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// What one chip shows: its text and the contents of its hover card. It carries no enum value; the
// chip's position in the list stands for that.
struct PromptBlockChip {
    QString label;
    QString asset;
    QString description;
    QString whenToUse;
};

// Lists the chips in enumValues order, and that position is the number tapChip later gives to
// enumFromIndex. Sorting or filtering the list here would make a tap select a different value from
// the one on the chip. The style block yields an empty list because its value is a free text with
// no enum behind it.
QList<PromptBlockChip> promptChipsOf(PromptBlock block, const AppLocalizations& l)
{
    QList<PromptBlockChip> out;
    switch (block) {
    case PromptBlock::perspective:
        for (Perspective v : enumValues<Perspective>())
            out.append({PerspectiveL10n::displayLabel(v, l), previewAsset(v), promptPhrase(v), hint(v)});
        break;
    case PromptBlock::shotSize:
        for (ShotSize v : enumValues<ShotSize>())
            out.append({ShotSizeL10n::displayLabel(v, l), previewAsset(v), promptPhrase(v), {}});
        break;
    case PromptBlock::mood:
        // The mood's description is also its hint, which is then dropped as equal.
        for (Mood v : enumValues<Mood>())
            out.append({MoodL10n::displayLabel(v, l), previewAsset(v), hint(v), hint(v)});
        break;
    case PromptBlock::expression:
        for (FaceExpression v : enumValues<FaceExpression>())
            out.append({FaceExpressionL10n::displayLabel(v, l), previewAsset(v), promptPhrase(v), {}});
        break;
    case PromptBlock::dayTime:
        for (DayTime v : enumValues<DayTime>())
            out.append({DayTimeL10n::displayLabel(v, l), previewAsset(v), promptPhrase(v), {}});
        break;
    case PromptBlock::weather:
        for (Weather v : enumValues<Weather>())
            out.append({WeatherL10n::displayLabel(v, l), previewAsset(v), promptPhrase(v), {}});
        break;
    case PromptBlock::style:
        break;
    }
    return out;
}

// Keeps "nothing chosen" apart from index 0, which is a real value, namely the first chip.
template <class E>
std::optional<int> promptIndexOf(const std::optional<E>& v)
{
    return v ? std::optional<int>(enumIndex(*v)) : std::nullopt;
}

// Gives the position of the chosen value in the block's row, or none when the block is unset.
// Style also gives none, even when a style is set, so callers have to look at c.style for that.
std::optional<int> promptSelectedIndex(const PromptChoices& c, PromptBlock block)
{
    // The switch has no default label, so a compiler with switch warnings on can name an
    // enumerator that was added and not handled. The return after it covers a value outside the
    // enumerators.
    switch (block) {
    case PromptBlock::perspective: return promptIndexOf(c.perspective);
    case PromptBlock::shotSize: return promptIndexOf(c.shotSize);
    case PromptBlock::mood: return promptIndexOf(c.mood);
    case PromptBlock::expression: return promptIndexOf(c.expression);
    case PromptBlock::dayTime: return promptIndexOf(c.dayTime);
    case PromptBlock::weather: return promptIndexOf(c.weather);
    case PromptBlock::style: return std::nullopt;
    }
    return std::nullopt;
}

// Computes the choices after picking value i in a block; the value passed in is const and stays as
// it was. The index has to come from the same block, since the same i means a different value in
// each enum. Style has no index and comes back unchanged.
PromptChoices promptWithIndex(const PromptChoices& c, PromptBlock block, int i)
{
    switch (block) {
    case PromptBlock::perspective: return c.copyWith({.perspective = enumFromIndex<Perspective>(i)});
    case PromptBlock::shotSize: return c.copyWith({.shotSize = enumFromIndex<ShotSize>(i)});
    case PromptBlock::mood: return c.copyWith({.mood = enumFromIndex<Mood>(i)});
    case PromptBlock::expression: return c.copyWith({.expression = enumFromIndex<FaceExpression>(i)});
    case PromptBlock::dayTime: return c.copyWith({.dayTime = enumFromIndex<DayTime>(i)});
    case PromptBlock::weather: return c.copyWith({.weather = enumFromIndex<Weather>(i)});
    case PromptBlock::style: return c;
    }
    return c;
}

// Unsetting goes through separate clear flags, because a field left out of the copyWith argument
// cannot also mean "remove this value". Unlike promptWithIndex, this handles style as well.
PromptChoices promptCleared(const PromptChoices& c, PromptBlock block)
{
    switch (block) {
    case PromptBlock::perspective: return c.copyWith({.clearPerspective = true});
    case PromptBlock::shotSize: return c.copyWith({.clearShotSize = true});
    case PromptBlock::mood: return c.copyWith({.clearMood = true});
    case PromptBlock::expression: return c.copyWith({.clearExpression = true});
    case PromptBlock::dayTime: return c.copyWith({.clearDayTime = true});
    case PromptBlock::weather: return c.copyWith({.clearWeather = true});
    case PromptBlock::style: return c.copyWith({.clearStyle = true});
    }
    return c;
}

/// The value of a wire name within the block's enum, as an index.
std::optional<int> promptIndexOfWireName(PromptBlock block, const QString& name)
{
    // One body serves six enums. E occurs in no parameter and cannot be deduced, so each case
    // names it in the call. A name the enum does not know gives none instead of some default
    // value.
    auto idx = [&]<class E>() -> std::optional<int> {
        const auto v = enumTryFromName<E>(name);
        return v ? std::optional<int>(enumIndex(*v)) : std::nullopt;
    };
    switch (block) {
    case PromptBlock::perspective: return idx.template operator()<Perspective>();
    case PromptBlock::shotSize: return idx.template operator()<ShotSize>();
    case PromptBlock::mood: return idx.template operator()<Mood>();
    case PromptBlock::expression: return idx.template operator()<FaceExpression>();
    case PromptBlock::dayTime: return idx.template operator()<DayTime>();
    case PromptBlock::weather: return idx.template operator()<Weather>();
    case PromptBlock::style: return std::nullopt;
    }
    return std::nullopt;
}

// The way back from promptIndexOfWireName: index to wire name. openGuide uses both, this one to
// tell the guide the current value and the other to read its answer.
std::optional<QString> promptWireNameAt(PromptBlock block, std::optional<int> i)
{
    // Has to come first, as the cases below dereference i without asking again.
    if (!i)
        return std::nullopt;
    switch (block) {
    case PromptBlock::perspective: return enumName(enumFromIndex<Perspective>(*i));
    case PromptBlock::shotSize: return enumName(enumFromIndex<ShotSize>(*i));
    case PromptBlock::mood: return enumName(enumFromIndex<Mood>(*i));
    case PromptBlock::expression: return enumName(enumFromIndex<FaceExpression>(*i));
    case PromptBlock::dayTime: return enumName(enumFromIndex<DayTime>(*i));
    case PromptBlock::weather: return enumName(enumFromIndex<Weather>(*i));
    case PromptBlock::style: return std::nullopt;
    }
    return std::nullopt;
}

// The label text at the left of a block's row, in the language of l.
QString promptRowTitle(PromptBlock block, const AppLocalizations& l)
{
    switch (block) {
    case PromptBlock::perspective: return l.promptDlgRowPerspective();
    case PromptBlock::shotSize: return l.promptDlgRowShotSize();
    case PromptBlock::mood: return l.promptDlgRowMood();
    case PromptBlock::expression: return l.promptDlgRowExpression();
    case PromptBlock::dayTime: return l.promptDlgRowDayTime();
    case PromptBlock::weather: return l.promptDlgRowWeather();
    case PromptBlock::style: return l.promptDlgRowStyle();
    }
    return {};
}

/// A summary pill; highlighted while its block has a value.
QLabel* promptSummaryPill(const QString& symbol, const QString& text, bool highlighted, QWidget* parent)
{
    // Symbol and text form a single label, so the whole pill is one target for the click filter
    // that refresh installs.
    auto* pill = new QLabel(symbol + QStringLiteral(" ") + text, parent);
    pill->setObjectName(QStringLiteral("promptSummaryChip"));
    // Records the state on the widget itself; the colours do not depend on it, they are written
    // straight into the style sheet below.
    pill->setProperty("highlighted", highlighted);
    const QColor fill = highlighted ? uicolor::withAlpha(uicolor::primary(parent), 0.22)
                                    : uicolor::withAlpha(uicolor::outlineVariant(parent), 0.35);
    const QColor ink = highlighted ? uicolor::text(parent) : uicolor::muted(parent);
    // HexArgb keeps the alpha part of the colour. A plain name() would give only red, green and
    // blue and paint the 0.22 and 0.35 tints at full strength.
    pill->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 11px; padding: 3px 10px; }")
                            .arg(fill.name(QColor::HexArgb), ink.name(QColor::HexArgb)));
    QFont f = pill->font();
    f = uifont::scaled(f, 0.88);
    pill->setFont(f);
    return pill;
}

// Outline and fill of a block chip. Only the checked state differs, so setChecked alone is enough
// to show a selection and refresh never has to restyle a chip.
QString promptChipStyle(const QWidget* w)
{
    return QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px; padding: 3px 9px; }"
                          "QToolButton:checked { background: %2; border-color: %3; }")
        .arg(uicolor::outlineVariant(w).name(), uicolor::withAlpha(uicolor::primary(w), 0.22).name(QColor::HexArgb),
             uicolor::primary(w).name());
}

/// Asks for a template name; `named` gets it once the dialog is accepted,
/// never on "Abbrechen" or once `parent` is gone.
void askPromptTemplateName(QWidget* parent, const AppLocalizations& l, std::function<void(const QString&)> named)
{
    // Lives on the heap because open() at the end returns at once, while the dialog is still on
    // screen; WA_DeleteOnClose then frees it after it was answered.
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(l.promptDlgTemplateSaveAs());
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(l.promptDlgTemplateSaveAs(), dialog));
    auto* caption = new QLabel(l.promptDlgTemplateName(), dialog);
    layout->addWidget(caption);
    auto* field = new QLineEdit(dialog);
    field->setFixedWidth(360);
    field->setPlaceholderText(l.promptDlgTemplateNameHint());
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(l.sharedCancel(), QDialogButtonBox::RejectRole);
    buttons->addButton(l.promptDlgTemplateSave(), QDialogButtonBox::AcceptRole)->setDefault(true);
    layout->addWidget(buttons);
    // The button box only reports the role of the pressed button; these two connections turn that
    // into the dialog's result. Only accept leads to the callback below.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    field->setFocus();
    // The parent is the connection's context object, so Qt drops the connection when the parent is
    // destroyed. Without a parent the dialog takes that part, since connect needs an object there.
    // The text is read on acceptance, when the field still exists because deletion on close is
    // deferred.
    QObject::connect(dialog, &QDialog::accepted, parent ? static_cast<QObject*>(parent) : dialog, [field, named = std::move(named)] { named(field->text()); });
    dialog->open();
}

} // namespace

// The stored style is the prompt text, not a preset's name, so the name has to be found by
// comparing prompts. The comparison is exact: a preset's prompt with one character added already
// counts as a custom style.
QString promptStyleName(const std::optional<QString>& style, const AppLocalizations& l)
{
    if (!style)
        return l.promptDlgProjectStyle();
    for (const BookArtStyle& preset : AppConstants::bookArtStyles()) {
        if (preset.prompt == *style)
            return preset.name;
    }
    return l.promptDlgCustomStyle();
}

// The chip rows share this width, so their chips begin at the same x. It follows the font: where
// the word measures 110 pixels the column is 116 wide.
int PromptComposerPanel::labelColumnWidth(const QFont& font)
{
    return QFontMetrics(font).horizontalAdvance(QStringLiteral("Gesichtsausdruck")) + 6;
}

// Neither prefs nor guides is owned; each may be null, otherwise it has to outlive the panel. The
// visible set is used for rows at construction only, so changing which blocks show means making a
// new panel.
PromptComposerPanel::PromptComposerPanel(const PromptChoices& choices, std::set<PromptBlock> visible, LayoutPrefs* prefs,
                                         PromptBlockGuides* guides, StylePicker pickStyle, QWidget* parent)
    : QWidget(parent)
    , m_choices(choices)
    , m_visible(std::move(visible))
    , m_prefs(prefs)
    , m_guides(guides)
    , m_pickStyle(std::move(pickStyle))
{
    setObjectName(QStringLiteral("promptComposerPanel"));
    // The stored state defaults to open, and a panel without prefs starts open too. The key must
    // match the one toggleExpanded writes.
    m_expanded = prefs ? prefs->flag(QStringLiteral("promptDialog.blocksExpanded"), true) : true;
    // The order matters: refresh uses the labels, buttons and layouts that build creates and does
    // not check most of them for null.
    build();
    refresh();
}

// Runs once, from the constructor. It creates the permanent widgets and their connections but
// shows no choices; checked chips, the style name and the summary pills are filled in by refresh.
void PromptComposerPanel::build()
{
    const AppLocalizations& l = uiTexts(this);
    stylePromptPanel(this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 10);
    root->setSpacing(6);

    m_header = new QWidget(this);
    m_header->setCursor(Qt::PointingHandCursor);
    auto* head = new QHBoxLayout(m_header);
    head->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("🎛 ") + l.promptDlgBlocks(), m_header);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    head->addWidget(title);
    head->addStretch(1);
    m_hint = new QLabel(l.promptDlgBlocksHint(), m_header);
    setPromptMutedText(m_hint, 0.9);
    head->addWidget(m_hint);
    m_templates = promptHeaderButton(m_header, QStringLiteral("🔖"), l.promptDlgTemplates());
    // The menu is built at the click, so it lists the templates as stored at that moment. popup()
    // returns at once, which is why the menu deletes itself on closing. It opens at the button's
    // lower left corner.
    connect(m_templates, &QToolButton::clicked, this, [this] {
        QMenu* menu = buildTemplateMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_templates->mapToGlobal(QPoint(0, m_templates->height())));
    });
    m_templates->setObjectName(QStringLiteral("promptTemplatesButton"));
    head->addWidget(m_templates);
    m_reset = promptHeaderButton(m_header, QStringLiteral("↺"), l.promptDlgBlocksReset());
    connect(m_reset, &QToolButton::clicked, this, [this] { reset(); });
    m_reset->setObjectName(QStringLiteral("promptBlocksReset"));
    head->addWidget(m_reset);
    // Made without a text, because the arrow depends on the open state and refresh sets it.
    m_arrow = promptHeaderButton(m_header, {}, {});
    connect(m_arrow, &QToolButton::clicked, this, [this] { toggleExpanded(); });
    head->addWidget(m_arrow);
    root->addWidget(m_header);
    // A click on the header's free area or its title toggles the panel. The buttons in the header
    // accept their own clicks, so using one does not toggle it as well.
    m_header->installEventFilter(this);
    title->installEventFilter(this);

    m_summaryLine = new QWidget(this);
    m_summaryLine->setCursor(Qt::PointingHandCursor);
    // The layout installs itself on the widget given to it; refresh finds it again through
    // layout().
    new FlowLayout(m_summaryLine, 6);
    m_summaryLine->installEventFilter(this);
    root->addWidget(m_summaryLine);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 4, 0, 0);
    body->setSpacing(6);
    const int labelWidth = labelColumnWidth(font());
    // A block that is not visible gets no row and no entry in m_chips or m_help, so chips()
    // returns an empty list and helpButton() null for it.
    for (PromptBlock block : enumValues<PromptBlock>()) {
        if (!m_visible.contains(block))
            continue;
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // Style is chosen in a picker, not from chips, and so has its own kind of row. m_styleName
        // and m_styleClear are both set here and both stay null when the block is hidden.
        if (block == PromptBlock::style) {
            auto* label = new QLabel(l.promptDlgRowStyle(), m_body);
            label->setFixedWidth(96);
            m_rowLabels.append(label);
            row->addWidget(label);
            // Left empty here; the expanding label pushes the two buttons to the right end of the
            // row.
            m_styleName = new QLabel(m_body);
            m_styleName->setObjectName(QStringLiteral("promptStyleName"));
            m_styleName->setMinimumWidth(60);
            row->addWidget(m_styleName, 1);
            m_styleClear = promptHeaderButton(m_body, QStringLiteral("✕"), l.promptDlgStyleReset());
            connect(m_styleClear, &QToolButton::clicked, this, [this] { clearStyle(); });
            row->addWidget(m_styleClear);
            auto* choose = new QPushButton(QStringLiteral("🖌 ") + l.promptDlgStyleChoose(), m_body);
            choose->setObjectName(QStringLiteral("promptStyleChoose"));
            connect(choose, &QPushButton::clicked, this, [this] { chooseStyle(); });
            row->addWidget(choose);
            body->addLayout(row);
            continue;
        }
        auto* label = new QLabel(promptRowTitle(block, l), m_body);
        label->setFixedWidth(labelWidth);
        // Chips can wrap onto several lines. Top alignment keeps the label beside the first of
        // them, and the margin of 6 lowers its text towards the middle of that line.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setContentsMargins(0, 6, 0, 0);
        m_rowLabels.append(label);
        row->addWidget(label, 0, Qt::AlignTop);
        auto* chipsHost = new QWidget(m_body);
        auto* flow = new FlowLayout(chipsHost, 6);
        auto* help = new QToolButton(chipsHost);
        help->setText(QStringLiteral("?"));
        help->setMinimumSize(32, 32);
        help->setAutoRaise(true);
        help->setToolTip(block == PromptBlock::perspective ? l.promptDlgHelpPerspective() : l.promptDlgHelpOverview());
        // The picture guides are the program's; without them there is nothing to open.
        help->setVisible(m_guides != nullptr);
        // Connected even without guides; openGuide checks for them itself.
        connect(help, &QToolButton::clicked, this, [this, block] { openGuide(block); });
        m_help.insert(block, help);
        flow->addWidget(help);
        QList<QAbstractButton*> chips;
        const QList<PromptBlockChip> infos = promptChipsOf(block, l);
        for (int i = 0; i < infos.size(); ++i) {
            const PromptBlockChip& info = infos[i];
            auto* chip = new QToolButton;
            chip->setText(info.label);
            // Qt flips a checkable button on its own before clicked arrives. The chip may thus
            // briefly disagree with the choices until tapChip ends in refresh.
            chip->setCheckable(true);
            chip->setStyleSheet(promptChipStyle(this));
            // The loop index is captured by value and is the value index within the block, the
            // same number that promptSelectedIndex returns for this chip.
            connect(chip, &QToolButton::clicked, this, [this, block, i] { tapChip(block, i); });
            chips.append(chip);
            // Keeps the card from printing the same sentence twice. For a mood both texts are
            // hint(v), so the second becomes empty; for a perspective the hint stays as long as it
            // differs from the prompt phrase.
            const QString hintText = info.whenToUse == info.description ? QString() : info.whenToUse;
            flow->addWidget(new PromptBlockPreview(chip, info.asset, info.label, info.description, hintText, chipsHost));
        }
        // Stored in value order, which refresh needs to compare positions with the selected index.
        m_chips.insert(block, chips);
        row->addWidget(chipsHost, 1);
        body->addLayout(row);
    }
    root->addWidget(m_body);
}

// Repaints everything that depends on the choices, the open state or the stored templates. It
// emits no choicesChanged and can be called at any time after build, also when nothing changed.
void PromptComposerPanel::refresh()
{
    const AppLocalizations& l = uiTexts(this);
    m_hint->setVisible(m_expanded);
    m_body->setVisible(m_expanded);
    m_arrow->setText(m_expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
    m_reset->setVisible(!m_choices.isEmpty());
    // Read from the prefs on each call, so saving or deleting a template only has to call refresh
    // to recolour the button.
    const bool hasTemplates = m_prefs && !prompthistory::readTemplates(*m_prefs).isEmpty();
    QPalette pal = m_templates->palette();
    pal.setColor(QPalette::ButtonText, hasTemplates ? uicolor::primary(this) : uicolor::muted(this));
    m_templates->setPalette(pal);

    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        const std::optional<int> selected = promptSelectedIndex(m_choices, it.key());
        // An empty optional equals no int, so an unset block unchecks its whole row; with selected
        // at 2 only the third chip is checked. setChecked does not emit clicked, so this never
        // runs tapChip again.
        for (int i = 0; i < it.value().size(); ++i)
            it.value()[i]->setChecked(selected == i);
    }
    // Null when the style block is hidden. The clear button was made together with this label, so
    // one check covers both.
    if (m_styleName) {
        // The label shows at most 320 pixels of the name; the tooltip holds it in full.
        m_styleName->setText(QFontMetrics(m_styleName->font())
                                 .elidedText(promptStyleName(m_choices.style, l), Qt::ElideRight, 320));
        m_styleName->setToolTip(promptStyleName(m_choices.style, l));
        m_styleClear->setVisible(m_choices.style.has_value());
    }

    // The summary line is rebuilt; its pills hold no state.
    QLayout* flow = m_summaryLine->layout();
    // takeAt hands over the item but not its widget, so both have to be disposed of. The widget is
    // hidden now, as it would otherwise stay on screen until its deferred deletion. It must not be
    // deleted directly: a click on a pill leads here through eventFilter while that pill's event
    // is still being delivered.
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Drops the pointers to the old pills before they dangle; eventFilter searches this list.
    m_summary.clear();
    // Only perspective, mood and style have a pill, in this order. An unset one still appears,
    // muted and with a neutral text.
    if (m_visible.contains(PromptBlock::perspective)) {
        const auto& p = m_choices.perspective;
        QLabel* pill = promptSummaryPill(QStringLiteral("📷"), p ? PerspectiveL10n::displayLabel(*p, l) : l.promptDlgPerspectiveFree(),
                                         p.has_value(), m_summaryLine);
        m_summary.append(pill);
        // A hover card needs a value to picture, so an unset pill goes in bare. The cast gives
        // both branches of the conditional a common type, because neither QLabel nor
        // PromptBlockPreview converts to the other.
        flow->addWidget(p ? static_cast<QWidget*>(new PromptBlockPreview(pill, previewAsset(*p), PerspectiveL10n::displayLabel(*p, l),
                                                                         promptPhrase(*p), hint(*p), m_summaryLine))
                          : pill);
    }
    if (m_visible.contains(PromptBlock::mood)) {
        const auto& m = m_choices.mood;
        QLabel* pill = promptSummaryPill(QStringLiteral("☺"), m ? MoodL10n::displayLabel(*m, l) : l.promptDlgMoodNeutral(),
                                         m.has_value(), m_summaryLine);
        m_summary.append(pill);
        // The hint serves as the description and the last text stays empty, which gives the same
        // card as the mood chips have.
        flow->addWidget(m ? static_cast<QWidget*>(new PromptBlockPreview(pill, previewAsset(*m), MoodL10n::displayLabel(*m, l),
                                                                         hint(*m), {}, m_summaryLine))
                          : pill);
    }
    if (m_visible.contains(PromptBlock::style)) {
        QLabel* pill = promptSummaryPill(QStringLiteral("🖌"), promptStyleName(m_choices.style, l),
                                         m_choices.style.has_value(), m_summaryLine);
        m_summary.append(pill);
        flow->addWidget(pill);
    }
    // The pills are new after each refresh and need the filter again, otherwise their clicks would
    // not be recognised as toggles.
    for (QLabel* pill : m_summary)
        pill->installEventFilter(this);
    // Shown whether the panel is open or closed, and hidden only without pills, so that an empty
    // line takes up no space.
    m_summaryLine->setVisible(!m_summary.isEmpty());
    updateGeometry();
}

// Emits nothing, so the owner can call it from its choicesChanged handler without starting a loop.
void PromptComposerPanel::setChoices(const PromptChoices& choices)
{
    m_choices = choices;
    refresh();
}

// Leaves m_choices alone. After this call the panel holds the new value only if a receiver has
// already passed it back through setChoices.
void PromptComposerPanel::change(const PromptChoices& next)
{
    emit choicesChanged(next);
}

// The open state is the panel's own, unlike the choices: it changes here directly, is stored when
// there are prefs, and is not signalled.
void PromptComposerPanel::toggleExpanded()
{
    m_expanded = !m_expanded;
    if (m_prefs)
        m_prefs->setFlag(QStringLiteral("promptDialog.blocksExpanded"), m_expanded);
    refresh();
}

// With value 1 selected, tapping chip 1 clears the block and tapping chip 3 selects value 3. An
// unset block equals no index, so there a tap always selects.
void PromptComposerPanel::tapChip(PromptBlock block, int valueIndex)
{
    if (promptSelectedIndex(m_choices, block) == valueIndex)
        change(promptCleared(m_choices, block));
    else
        change(promptWithIndex(m_choices, block, valueIndex));
    // The dialog passes the new value back; without one the chips keep showing the old.
    refresh();
}

void PromptComposerPanel::openGuide(PromptBlock block)
{
    if (!m_guides)
        return;
    // The choices are read anew once the guide closed; a panel gone by then takes nothing.
    QPointer<PromptComposerPanel> self(this);
    // The guide speaks in wire names, so it needs no knowledge of chip positions.
    m_guides->openBlockGuide(this, block, promptWireNameAt(block, promptSelectedIndex(m_choices, block)),
                             [self, block](std::optional<QString> picked) {
                                 if (!self || !picked)
                                     return;
                                 // A name outside the block's enum changes nothing. The pick is
                                 // merged into the choices held now, which keeps changes made to
                                 // other blocks while the guide was open.
                                 if (const auto i = promptIndexOfWireName(block, *picked))
                                     self->change(promptWithIndex(self->m_choices, block, *i));
                             });
}

void PromptComposerPanel::chooseStyle()
{
    // Calling an empty std::function would throw, and the constructor allows a panel without a
    // picker.
    if (!m_pickStyle)
        return;
    // The panel reads its choices anew once the picker closed; a panel gone by then takes nothing.
    QPointer<PromptComposerPanel> self(this);
    m_pickStyle(this, m_choices.style.value_or(QString()), [self](std::optional<QString> picked) {
        if (self && picked)
            self->change(self->m_choices.copyWith({.style = *picked}));
    });
}

void PromptComposerPanel::clearStyle() { change(m_choices.copyWith({.clearStyle = true})); }

// Replaces the whole value, so blocks that have no row in this panel are reset too.
void PromptComposerPanel::reset() { change(PromptChoices()); }

// A template replaces the choices and is not merged into them: a block the template leaves unset
// is unset afterwards.
void PromptComposerPanel::applyTemplate(const PromptChoices& blocks) { change(blocks); }

// Only builds the menu; showing it and deciding when it goes away is up to the caller. Without
// prefs the menu still appears, with no templates and with the entries for the last blocks and for
// saving disabled.
QMenu* PromptComposerPanel::buildTemplateMenu(QWidget* parent)
{
    const AppLocalizations& l = uiTexts(this);
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("promptTemplatesMenu"));
    const std::optional<PromptChoices> last = m_prefs ? prompthistory::readLastBlocks(*m_prefs) : std::nullopt;
    const QList<prompthistory::BlockTemplate> templates = m_prefs ? prompthistory::readTemplates(*m_prefs)
                                                                   : QList<prompthistory::BlockTemplate>();
    QPointer<PromptComposerPanel> self(this);
    // Each action runs after the menu has closed.
    auto later = [self](std::function<void(PromptComposerPanel*)> run) {
        // Wraps an action in a timer of 0 ms, which fires once control is back in the event loop.
        // The panel is checked when the timer fires, as it may have been destroyed since the
        // click.
        return [self, run] {
            QTimer::singleShot(0, [self, run] {
                if (self)
                    run(self);
            });
        };
    };
    QAction* lastAction = menu->addAction(QStringLiteral("⟲  ") + l.promptDlgTemplatesLast());
    lastAction->setObjectName(QStringLiteral("templateLast"));
    lastAction->setEnabled(last.has_value());
    // The blocks are copied into the connection, so the entry applies what was stored when the
    // menu was built.
    if (last)
        connect(lastAction, &QAction::triggered, menu, later([blocks = *last](PromptComposerPanel* p) { p->applyTemplate(blocks); }));
    if (!templates.isEmpty())
        menu->addSeparator();
    for (const prompthistory::BlockTemplate& t : templates) {
        // A plain menu action has a single click target. The hosted row offers two, the name to
        // apply the template and the bin to delete it.
        auto* item = new QWidgetAction(menu);
        item->setObjectName(QStringLiteral("template:") + t.name);
        auto* row = new QWidget(menu);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 2, 4, 2);
        auto* name = new QPushButton(QStringLiteral("🔖  ") + t.name, row);
        name->setFlat(true);
        name->setStyleSheet(QStringLiteral("QPushButton { text-align: left; }"));
        name->setMaximumWidth(300);
        auto* del = new QToolButton(row);
        del->setText(QStringLiteral("🗑"));
        del->setAutoRaise(true);
        del->setToolTip(l.promptDlgTemplateDelete());
        QPalette pal = del->palette();
        pal.setColor(QPalette::ButtonText, uicolor::error(this));
        del->setPalette(pal);
        layout->addWidget(name, 1);
        layout->addWidget(del);
        // The action takes ownership of the row.
        item->setDefaultWidget(row);
        menu->addAction(item);
        connect(item, &QAction::triggered, menu, later([blocks = t.blocks](PromptComposerPanel* p) { p->applyTemplate(blocks); }));
        // The click lands on the button and never reaches the menu, so triggering the action and
        // closing the menu, which a normal entry does by itself, are both wired by hand.
        connect(name, &QPushButton::clicked, item, &QAction::trigger);
        connect(name, &QPushButton::clicked, menu, &QMenu::close);
        // A copy, because t belongs to a list that is gone when this function returns, long before
        // the button can be clicked.
        const QString templateName = t.name;
        // Closes the menu first and deletes the template afterwards from the event loop, with
        // panel and prefs checked again there. The refresh after the deletion mutes the templates
        // button when that was the last one.
        connect(del, &QToolButton::clicked, menu, [menu, self, templateName] {
            menu->close();
            QTimer::singleShot(0, [self, templateName] {
                if (!self || !self->m_prefs)
                    return;
                prompthistory::deleteTemplate(*self->m_prefs, templateName);
                self->refresh();
                showSnack(self, uiTexts(self).promptDlgTemplateDeleted(templateName), SnackKind::info);
            });
        });
    }
    if (!templates.isEmpty())
        menu->addSeparator();
    QAction* save = menu->addAction(QStringLiteral("➕  ") + l.promptDlgTemplateSaveAs());
    save->setObjectName(QStringLiteral("templateSave"));
    // There is nothing to save while no block is set, and nowhere to save it without prefs.
    save->setEnabled(!m_choices.isEmpty() && m_prefs);
    connect(save, &QAction::triggered, menu, later([](PromptComposerPanel* p) { p->saveCurrentAsTemplate(); }));
    return menu;
}

void PromptComposerPanel::saveCurrentAsTemplate()
{
    // The lambda holds a bare this. That works because the panel is passed as the dialog's parent
    // and so is the context of the connection, which ends with the panel.
    askPromptTemplateName(this, uiTexts(this), [this](const QString& typed) {
        // The choices are read now: they may have changed while the name was asked.
        const QString name = typed.trimmed();
        // The name is trimmed first, so one made only of spaces counts as empty and stores
        // nothing. A panel that is no longer visible stores nothing either.
        if (name.isEmpty() || !m_prefs || !isVisible())
            return;
        // Stored before the refresh, which reads the templates again to colour the button.
        prompthistory::saveTemplate(*m_prefs, name, m_choices);
        refresh();
        showSnack(this, uiTexts(this).promptDlgTemplateSaved(name), SnackKind::success);
    });
}

// Turns a left click on the header, its title, the summary line or a pill into a toggle. The cast
// to QMouseEvent relies on the type check before it, so the two conditions must keep their order.
bool PromptComposerPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* w = qobject_cast<QWidget*>(watched);
        // The title is not a member; it is recognised as a label directly inside the header. For a
        // widget that is no label the cast gives null, which m_summary never contains.
        if (w && (w == m_header || w == m_summaryLine || m_summary.contains(qobject_cast<QLabel*>(w))
                  || (w->parentWidget() == m_header && qobject_cast<QLabel*>(w)))) {
            toggleExpanded();
            // Consumes the release. Passed on, it could travel from the title to the header, whose
            // filter would toggle a second time: open, closed, and open again.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

#include "moc_prompt_composer.cpp"
