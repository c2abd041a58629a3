/*
 * Shows whether the book can go to print, in a card of checks and a box on the page format, and
 * asks before ordering with low-resolution images. The card and the box keep a reference to the
 * order state, which must outlive them. Their refresh reads that state anew, clears the old lines
 * and builds new ones, so they show a change only after the next refresh. Both take the format
 * verdict from the same formatFit call, so a mismatch appears in the card as a line and in the box
 * with its hints and a switch button. Clicks go back to the state, while the dialog works from the
 * list it is given and answers through its accept or reject result.
 */
#include "screens/pod_order/pod_order_preflight_card.h"

#include "l10n/app_localizations.h"
#include "l10n/enum_labels.h"
#include "providers/book_editor/book_editor_provider.h"
#include "screens/pod_order/pod_order_state.h"
#include "screens/pod_order/sku_builder_frame.h"
#include "theme/material_icons.h"
#include "widgets/modal_screen.h"
#include "widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kPodLowResListed = 12;
constexpr int kPodLowResWidth = 460;

/// The toolkit's green, shade 700: the colour of a fitting format.
QColor podFitGreen() { return QColor(0x38, 0x8E, 0x3C); }

/// The scheme's secondary tone: the primary hue at a third of its colourfulness.
QColor podSecondary(const QWidget* w)
{
    // A grey primary has no hue and reports -1, which the max turns into 0; its saturation is 0
    // too, so the result stays grey. Otherwise hue and lightness are kept, and a saturation of 0.6
    // becomes 0.21.
    const QColor primary = uicolor::primary(w);
    return QColor::fromHslF(std::max(0.0f, primary.hslHueF()), primary.hslSaturationF() * 0.35f, primary.lightnessF());
}

/// A small icon followed by its text, wrapping within the line.
QWidget* podIconLine(const QString& icon, const QColor& color, const QString& text, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* mark = new QLabel(line);
    mark->setPixmap(materialicons::pixmap(icon, color, 16));
    // Top alignment keeps the icon beside the first line when the text wraps.
    mark->setAlignment(Qt::AlignTop);
    row->addWidget(mark);
    row->addWidget(skuSmallLabel(text, line, false), 1);
    return line;
}

// Empties a layout so that it can be filled again. It handles items that are widgets; the widgets
// of a nested layout would be left behind, which is why the refresh methods add every line as one
// widget of its own.
void podClearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Hidden at once: out of the layout it would stay on screen, over the
        // new lines, until its deletion comes round.
        if (QWidget* w = item->widget()) {
            w->hide();
            // Deferred deletion lets a widget finish its own signal if the clearing was set off by
            // a click on it.
            w->deleteLater();
        }
        // takeAt hands the item to the caller, and deleting an item does not delete its widget, so
        // the two are disposed of separately.
        delete item;
    }
}

} // namespace

// --- the preflight card ------------------------------------------------------

PodPreflightCard::PodPreflightCard(PodOrderState& state, QWidget* parent) : QFrame(parent), m_state(state)
{
    // The style sheets set in refresh select the card by this name; a different name here would
    // leave it without background and border.
    setObjectName(QStringLiteral("podPreflightCard"));
    const AppLocalizations& t = uiTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 8);
    column->setSpacing(4);
    auto* heading = new QHBoxLayout;
    m_icon = new QLabel(this);
    heading->addWidget(m_icon);
    auto* title = new QLabel(t.podChkTitle(), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    heading->addWidget(title, 1);
    column->addLayout(heading);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(3);
    column->addWidget(m_body);
    m_open = new QPushButton(materialicons::icon(QStringLiteral("checklist"), uicolor::primary(this), 18),
                             t.podChkOpen(), this);
    m_open->setFlat(true);
    column->addWidget(m_open, 0, Qt::AlignLeft);
    connect(m_open, &QPushButton::clicked, this, [this] { m_state.openPreflight(this); });
}

void PodPreflightCard::refresh(PodProviderKind kind)
{
    const AppLocalizations& t = uiTexts(this);
    const QStringList blockers = m_state.geometry().blockers();
    const std::optional<PodFormatVerdict> verdict = m_state.formatFit(kind);
    // No verdict counts as no mismatch, so a format that cannot be judged does not stop the card
    // from being clean.
    const std::optional<QString> mismatch = verdict ? verdict->mismatch : std::nullopt;
    // Two entries mean the standing line and one real warning, which is enough for the card not to
    // be clean.
    const QStringList warnings = m_state.preflightWarnings();
    m_blocked = !blockers.isEmpty();
    // The standing 300 dpi line is always there and does not count.
    m_clean = !m_blocked && !mismatch && warnings.size() <= 1;

    podClearLayout(m_bodyLayout);
    m_lines.clear();
    // Adds the visible line and records its text in the same step, so that lines() matches the
    // card in content and order.
    const auto add = [&](const QString& icon, const QColor& color, const QString& text) {
        m_bodyLayout->addWidget(podIconLine(icon, color, text, m_body));
        m_lines << text;
    };
    add(QStringLiteral("menu_book"), uicolor::primary(this),
        t.podInteriorPages(m_state.geometry().pageCount(), m_state.geometry().minPages(), m_state.bindingLabel()));
    for (const QString& blocker : blockers)
        add(QStringLiteral("error_outline"), uicolor::error(this), blocker);
    if (mismatch)
        add(QStringLiteral("aspect_ratio"), uicolor::error(this), *mismatch);
    for (const QString& warning : warnings)
        add(QStringLiteral("info_outline"), podSecondary(this), warning);

    // The tick appears for a clean card; a blocker, a mismatch or a real warning brings back the
    // checklist icon.
    m_icon->setPixmap(materialicons::pixmap(m_clean ? QStringLiteral("check_circle_outline") : QStringLiteral("checklist"),
                                            uicolor::primary(this), 20));
    // A book without scenes gives the whole-book check nothing to look at, so its button is
    // disabled.
    m_open->setEnabled(!m_state.book().bookScenes().empty());
    // Only blockers fill the card with the error colour. A mismatch or a warning alone keeps the
    // outlined look and shows in its own line.
    if (m_blocked)
        setStyleSheet(QStringLiteral("QFrame#podPreflightCard { background: %1; border-radius: 10px; }")
                          .arg(uicolor::withAlpha(uicolor::error(this), 0.5).name(QColor::HexArgb)));
    else
        setStyleSheet(QStringLiteral("QFrame#podPreflightCard { border: 1px solid %1; border-radius: 10px; }")
                          .arg(uicolor::outlineVariant(this).name()));
}

QStringList PodPreflightCard::lines() const { return m_lines; }

// --- the format-fit box --------------------------------------------------------

PodFormatFitBox::PodFormatFitBox(PodOrderState& state, QWidget* parent) : QFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("podFormatFit"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

// Leaves the box in one of three states: hidden without a verdict, a single green-ticked line for
// a fit, or a tinted block for a mismatch. If a verdict carries a fit text, that decides and the
// mismatch is not read.
void PodFormatFitBox::refresh(PodProviderKind kind)
{
    podClearLayout(m_layout);
    // The old button has just been scheduled for deletion, so the pointer is reset before any
    // early return; otherwise switchButton() would hand out a dying widget.
    m_switch = nullptr;
    m_message.clear();
    m_hints.clear();
    const std::optional<PodFormatVerdict> verdict = m_state.formatFit(kind);
    setVisible(verdict.has_value());
    if (!verdict) {
        setStyleSheet(QString());
        return;
    }
    if (verdict->fit) {
        m_message = *verdict->fit;
        // The same frame is reused between refreshes, so the tint and the padding of an earlier
        // mismatch are taken back here.
        setStyleSheet(QString());
        m_layout->setContentsMargins(0, 0, 0, 0);
        auto* line = new QWidget(this);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* mark = new QLabel(line);
        mark->setPixmap(materialicons::pixmap(QStringLiteral("check_circle_outline"), podFitGreen(), 16));
        mark->setAlignment(Qt::AlignTop);
        row->addWidget(mark);
        row->addWidget(skuSmallLabel(m_message, line, true), 1);
        m_layout->addWidget(line);
        return;
    }
    const AppLocalizations& t = uiTexts(this);
    m_message = verdict->mismatch.value_or(QString());
    m_hints = verdict->hints;
    // A light tint of the error colour, so the texts and the switch button on it read.
    setStyleSheet(QStringLiteral("QFrame#podFormatFit { background: %1; border-radius: 10px; }")
                      .arg(uicolor::withAlpha(uicolor::error(this), 0.14).name(QColor::HexArgb)));
    // The padding keeps the texts off the rounded edge of the tinted ground.
    m_layout->setContentsMargins(12, 10, 12, 8);
    auto* inner = new QWidget(this);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* mark = new QLabel(inner);
    mark->setPixmap(materialicons::pixmap(QStringLiteral("aspect_ratio"), uicolor::error(this), 18));
    mark->setAlignment(Qt::AlignTop);
    row->addWidget(mark);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(skuSmallLabel(m_message, inner, false));
    for (const QString& hint : m_hints)
        column->addWidget(skuSmallLabel(hint, inner, true));
    if (const std::optional<PdfFormat> target = verdict->suggested) {
        // The project's custom width and height go into the label along with the suggested format.
        const Project& project = m_state.book().project();
        m_switch = new QPushButton(
            materialicons::icon(QStringLiteral("swap_horiz"), uicolor::primary(this), 18),
            t.podFormatSwitchTo(PdfFormatL10n::displayLabelWithSize(*target, t, project.customWidthMm,
                                                                    project.customHeightMm)),
            inner);
        m_switch->setFlat(true);
        // The click comes long after this method has returned and its verdict is gone, so the
        // handler keeps its own copy of the format.
        const PdfFormat format = *target;
        connect(m_switch, &QPushButton::clicked, this, [this, format] { m_state.switchBookFormat(format, this); });
        column->addWidget(m_switch, 0, Qt::AlignLeft);
    }
    row->addLayout(column, 1);
    m_layout->addWidget(inner);
}

// --- the low-resolution question -----------------------------------------------

PodLowResDialog::PodLowResDialog(const QStringList& entries, QWidget* parent) : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(this);
    setWindowTitle(t.podChkLowResTitle());
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(dialogHeading(t.podChkLowResTitle(), this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The body counts every entry, including those beyond the listing limit.
    m_body = t.podLowResBody(int(entries.size()));
    column->addWidget(skuSmallLabel(m_body, content, false));
    for (int i = 0; i < std::min<int>(kPodLowResListed, int(entries.size())); ++i)
        m_listed << t.podChkLowResBullet(entries[i]);
    // With 15 entries the list has 12 bullets and a line for 3 more; with exactly 12 there is no
    // extra line.
    if (entries.size() > kPodLowResListed)
        m_listed << t.podLowResMore(int(entries.size()) - kPodLowResListed);
    for (const QString& line : m_listed)
        column->addWidget(skuSmallLabel(line, content, false));
    column->addWidget(skuSmallLabel(t.podChkLowResTip(), content, false));
    // The stretch takes up spare height, so that a short list stays at the top of the scroll area.
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(t.podChkCancel(), this);
    m_order = new QPushButton(t.podChkOrderAnyway(), this);
    // As the default button, ordering anyway is what the Enter key triggers.
    m_order->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_order);
    outer->addLayout(buttons);
    // Cancel ends in the same rejected result as the Escape key, so the caller has just two
    // outcomes to tell apart.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_order, &QPushButton::clicked, this, &QDialog::accept);
    setMaximumWidth(kPodLowResWidth + 48);
    // The height grows by 22 per listed line: 3 lines give 286. The list has at most 13 lines,
    // which gives 506, so the cap of 520 takes effect only if the listing limit is raised.
    resize(kPodLowResWidth, std::min(520, 220 + 22 * int(m_listed.size())));
}

#include "moc_pod_order_preflight_card.cpp"
