/*
 * Builds the dialog in which palette, light or dark mode and interface font are chosen, and
 * applies each choice at once. A click goes to the theme provider, whose change signal leads back
 * to the sheet, which then checks the buttons matching the provider's state. The provider is thus
 * the one source of truth, and changes made elsewhere show up here too. Buttons carry their value
 * as a property, so a single lookup serves the three groups. The provider is held by reference,
 * and the sheet closes when it is destroyed.
 */
#include "widgets/appearance_sheet.h"

#include "l10n/app_localizations.h"
#include "providers/app_palettes.h"
#include "providers/theme_provider.h"
#include "widgets/flow_layout.h"
#include "widgets/widget_texts.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Name of the dynamic property that ties a button to its setting. Click handlers read it and the
// lookup compares it, so a button without it can be neither applied nor found.
const char* const kSheetValue = "appearanceValue";

QIcon seedDot(QRgb seed)
{
    // 28 pixels at ratio 2 make a 14-unit canvas. The circle of 12 starts at 1, which leaves a
    // margin of one unit for its thin outline.
    QPixmap pixmap(28, 28);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    // Built from a plain QRgb, the colour ignores any alpha in the seed and is painted opaque.
    p.setBrush(QColor(seed));
    p.drawEllipse(QRectF(1, 1, 12, 12));
    return QIcon(pixmap);
}

QLabel* sheetCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, uicolor::muted(parent));
    label->setPalette(p);
    return label;
}

/// Joined segments: one row of checkable buttons without gaps, the outer
/// corners rounded.
QWidget* sheetSegments(QButtonGroup* group, const QList<std::tuple<QString, QString, QString>>& entries,
                       QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without spacing the segments touch and read as one control.
    layout->setSpacing(0);
    const QString outline = uicolor::outlineVariant(parent).name();
    // Checked, a segment is filled with the primary colour: a faint tint
    // would hardly tell it from its neighbours.
    const QString selected = uicolor::primary(parent).name();
    const QString onSelected = parent->palette().color(QPalette::HighlightedText).name();
    for (int i = 0; i < entries.size(); ++i) {
        const auto& [glyph, text, value] = entries.at(i);
        auto* b = new QToolButton(row);
        b->setCheckable(true);
        b->setText(glyph + QStringLiteral("  ") + text);
        // Screen readers get the text alone, without the decorative glyph in front of it.
        b->setAccessibleName(text);
        b->setProperty(kSheetValue, value);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(36);
        // Only the outer ends are rounded. Of three segments the first gets 18px on its left, the
        // middle one none and the last 18px on its right; a single segment would get both.
        const QString left = i == 0 ? QStringLiteral("18px") : QStringLiteral("0px");
        const QString right = i + 1 == entries.size() ? QStringLiteral("18px") : QStringLiteral("0px");
        // Segments after the first drop their left border, since the right border of the neighbour
        // already draws that line and two would look twice as thick. The multi-argument arg()
        // replaces all places in one pass, so the argument order must follow the numbers %1 to %6.
        b->setStyleSheet(QStringLiteral("QToolButton{border:1px solid %1;%2padding:6px 14px;"
                                        "border-top-left-radius:%3;border-bottom-left-radius:%3;"
                                        "border-top-right-radius:%4;border-bottom-right-radius:%4;}"
                                        "QToolButton:checked{background:%5;color:%6;font-weight:600;}")
                             .arg(outline, i == 0 ? QString() : QStringLiteral("border-left:none;"), left, right,
                                  selected, onSelected));
        // The group is exclusive by default, so checking one segment unchecks the others.
        group->addButton(b, i);
        layout->addWidget(b);
    }
    return row;
}

QAbstractButton* sheetButtonWithValue(const QButtonGroup* group, const QString& value)
{
    for (QAbstractButton* b : group->buttons())
        if (b->property(kSheetValue).toString() == value)
            return b;
    // Reached when no button carries the value; callers must expect null.
    return nullptr;
}

// Checking a button from code does not emit buttonClicked, so following the theme cannot trigger
// another change of it. An unknown value leaves the current selection as it is.
void sheetCheckValue(QButtonGroup* group, const QString& value)
{
    if (QAbstractButton* b = sheetButtonWithValue(group, value))
        b->setChecked(true);
}

} // namespace

AppearanceSheet::AppearanceSheet(ThemeProvider& theme, QWidget* parent)
    : QDialog(parent)
    , m_theme(theme)
{
    // The texts are looked up from the parent when there is one, otherwise from the sheet itself.
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("appearanceSheet"));
    setWindowTitle(t.appearanceTitle());
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    auto* handle = new QFrame(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 2px;").arg(uicolor::outlineVariant(this).name()));
    outer->addWidget(handle, 0, Qt::AlignHCenter);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the scroll area, so with the horizontal bar switched off
    // the palette chips wrap and the sheet scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll, 1);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("🎨"), content);
    titleRow->addWidget(icon);
    titleRow->addWidget(dialogHeading(t.appearanceTitle(), content), 1);
    column->addLayout(titleRow);

    column->addWidget(sheetCaption(t.appearancePalette(), content));
    auto* chips = new QWidget(content);
    auto* flow = new FlowLayout(chips, 8);
    m_palettes = new QButtonGroup(this);
    const QString selected = uicolor::primary(this).name();
    const QString onSelected = palette().color(QPalette::HighlightedText).name();
    const QString outline = uicolor::outlineVariant(this).name();
    int index = 0;
    for (const AppPalette& palette : appPalettes()) {
        auto* chip = new QToolButton(chips);
        chip->setObjectName(QStringLiteral("paletteChip"));
        chip->setCheckable(true);
        chip->setIcon(seedDot(palette.seedColor));
        chip->setText(palette.name);
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setProperty(kSheetValue, palette.id);
        chip->setStyleSheet(QStringLiteral("QToolButton{border:1px solid %1;border-radius:8px;padding:5px 10px;}"
                                           "QToolButton:checked{background:%2;border-color:%2;color:%3;"
                                           "font-weight:600;}")
                                .arg(outline, selected, onSelected));
        // The ids merely number the chips in palette order; the setting itself is read from the
        // property.
        m_palettes->addButton(chip, index++);
        flow->addWidget(chip);
    }
    column->addWidget(chips);

    column->addWidget(sheetCaption(t.appearanceMode(), content));
    m_modes = new QButtonGroup(this);
    // The value strings must be those that themeModeName() returns and themeModeFromName()
    // understands: one direction checks the segment, the other applies it.
    column->addWidget(sheetSegments(m_modes,
                                    {{QStringLiteral("◑"), t.appearanceModeSystem(), QStringLiteral("system")},
                                     {QStringLiteral("☀"), t.appearanceModeLight(), QStringLiteral("light")},
                                     {QStringLiteral("☾"), t.appearanceModeDark(), QStringLiteral("dark")}},
                                    content));

    column->addWidget(sheetCaption(t.appearanceFont(), content));
    m_fonts = new QButtonGroup(this);
    column->addWidget(sheetSegments(m_fonts,
                                    {{QStringLiteral("✦"), t.appearanceFontPlayful(), QStringLiteral("nunito")},
                                     {QStringLiteral("Aa"), t.appearanceFontPlain(), QStringLiteral("system")}},
                                    content));
    column->addStretch(1);

    // Connected to clicks rather than to toggles, so a selection set by syncFromTheme() is not
    // written back to the provider.
    connect(m_palettes, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        m_theme.setPalette(paletteById(b->property(kSheetValue).toString()));
    });
    connect(m_modes, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        m_theme.setMode(themeModeFromName(b->property(kSheetValue).toString()));
    });
    connect(m_fonts, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* b) { m_theme.setUiFont(b->property(kSheetValue).toString()); });
    // The provider outlives an ordinary sheet; with the sheet as receiver, the connection ends
    // when the sheet is deleted.
    connect(&m_theme, &ThemeProvider::changed, this, &AppearanceSheet::syncFromTheme);
    // The holder may go first at shutdown: the sheet closes with it.
    connect(&m_theme, &QObject::destroyed, this, &QWidget::close);
    // Runs last, once the three groups are filled, so that the sheet opens with the current
    // settings checked.
    syncFromTheme();
}

// These lookups return null when no button has the given value.
QAbstractButton* AppearanceSheet::paletteChip(const QString& id) const { return sheetButtonWithValue(m_palettes, id); }
QAbstractButton* AppearanceSheet::modeSegment(const QString& mode) const { return sheetButtonWithValue(m_modes, mode); }
QAbstractButton* AppearanceSheet::fontSegment(const QString& font) const { return sheetButtonWithValue(m_fonts, font); }

void AppearanceSheet::syncFromTheme()
{
    sheetCheckValue(m_palettes, m_theme.palette().id);
    sheetCheckValue(m_modes, themeModeName(m_theme.mode()));
    // Any font other than "system" is shown as the playful one, so one of the two segments is
    // checked even for a name the sheet does not offer.
    sheetCheckValue(m_fonts, m_theme.uiFont() == QLatin1String("system") ? QStringLiteral("system")
                                                                      : QStringLiteral("nunito"));
}

void showAppearanceSheet(QWidget* parent, ThemeProvider& theme)
{
    auto* sheet = new AppearanceSheet(theme, parent);
    // The sheet is opened without waiting and nobody keeps a pointer to it, so it deletes itself
    // on closing.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const QWidget* window = parent ? parent->window() : nullptr;
    // The width follows the window between 300 and 640: a window of 200 gives 300, one of 500
    // gives 500 and one of 1200 gives 640. Without a parent it is 640.
    const int width = window ? std::min(640, std::max(300, window->width())) : 640;
    // Must precede the placement, which subtracts the final height from the window's lower edge.
    sheet->resize(width, std::max(sheet->sizeHint().height(), 340));
    if (window) {
        // A bottom sheet: centred on the lower edge of the window.
        const QPoint bottom = window->mapToGlobal(QPoint((window->width() - width) / 2, window->height()));
        // In a window 1200 wide and 800 high, a sheet of 640 x 400 starts 280 from the left and
        // 400 from the top. If the window is narrower than the sheet, the offset turns negative
        // and the sheet sticks out evenly on both sides.
        sheet->move(bottom.x(), bottom.y() - sheet->height());
    }
    sheet->open();
}

#include "moc_appearance_sheet.cpp"
