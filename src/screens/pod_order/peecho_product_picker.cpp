/*
 * Lets the user pick one print offering from a loaded list and hands the choice back as a product
 * code. The dialog asks the provider for the offerings once, and the answer or the failure lands
 * in its fields. After each change `rebuild` draws the whole body anew from those fields, so a
 * tile keeps no state of its own. A press on a tile travels through the event queue to `select`,
 * which stores the id and redraws. Size and page count only steer the preselection and the status
 * line; an offering that does not suit the book can still be chosen.
 */
#include "screens/pod_order/peecho_product_picker.h"

#include "screens/pod_order/sku_builder_frame.h"

#include "l10n/app_localizations.h"
#include "providers/pod_provider.h"
#include "services/pod/pod_formats.h"
#include "services/pod/pod_models.h"
#include "theme/material_icons.h"
#include "utils/future_task.h"
#include "widgets/modal_screen.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

namespace peechopick {

// A dynamic offering takes any page size. Otherwise width is held against width and height against
// height, each within the tolerance, so a turned page is not tried.
bool fitsBook(const PeechoOffering& offering, PageSizeMm page)
{
    if (offering.dynamic)
        return true;
    // NaN differences compare false, so an unreadable size never fits.
    return std::abs(offering.width - page.width) <= podformats::kMatchToleranceMm
        && std::abs(offering.height - page.height) <= podformats::kMatchToleranceMm;
}

// The book needs two pages on top of its own count: with `maxPages` 100 a book of 98 pages fits,
// one of 99 does not. The lower limit plays no part here.
bool pagesFit(const PeechoOffering& offering, int pageCount) { return offering.maxPages >= pageCount + 2; }

// Lists each `sub` once: SC, HC and LF first, as far as they occur, then the rest in order of
// first appearance. Offerings with LF, XX, SC, XX give SC, LF, XX.
QStringList groupOrder(const QList<PeechoOffering>& offerings)
{
    QStringList seen;
    for (const PeechoOffering& o : offerings) {
        if (!seen.contains(o.sub))
            seen << o.sub;
    }
    QStringList ordered;
    for (const char* first : {"SC", "HC", "LF"}) {
        if (seen.contains(QLatin1String(first)))
            ordered << QLatin1String(first);
    }
    for (const QString& sub : seen) {
        if (!ordered.contains(sub))
            ordered << sub;
    }
    return ordered;
}

// `QString::number` ignores the locale and writes no thousands separators, so the one dot is the
// decimal point: 12.5 becomes "12,50 €".
QString money(double amount)
{
    return QString::number(amount, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" €");
}

// The price part is left out when the offering has no price. With a price but no page price, the
// page price reads "0,00 €".
QString details(const AppLocalizations& t, const PeechoOffering& offering)
{
    const QString size = offering.dynamic ? t.peechoSizeDynamic()
                                          : podformats::sizeLabelCm(offering.width, offering.height);
    QString text = size + QStringLiteral(" · ") + t.peechoPages(offering.minPages, offering.maxPages);
    if (offering.price)
        text += QStringLiteral(" · ") + t.peechoPriceFrom(money(*offering.price), money(offering.pricePerPage.value_or(0)));
    return text;
}

// The first match in list order wins, so a dynamic offering early in the list beats an exact size
// further down. The page count is not considered.
std::optional<qint64> preselect(const QList<PeechoOffering>& offerings, PageSizeMm page)
{
    for (const PeechoOffering& o : offerings) {
        if (fitsBook(o, page))
            return o.offeringId;
    }
    return std::nullopt;
}

} // namespace peechopick

namespace {

QString peechoGroupHeading(const AppLocalizations& t, const QString& sub)
{
    if (sub == QLatin1String("SC"))
        return t.peechoGroupSoftcover();
    if (sub == QLatin1String("HC"))
        return t.peechoGroupHardcover();
    if (sub == QLatin1String("LF"))
        return t.peechoGroupLayflat();
    return t.peechoGroupOther();
}

/// A tile that selects its offering when pressed anywhere.
class PeechoTile final : public QFrame {
public:
    PeechoTile(std::function<void()> onPress, QWidget* parent) : QFrame(parent), m_onPress(std::move(onPress))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Only a left button released inside the tile counts, so dragging off the tile before letting
    // go cancels the press. The base handler still runs after the callback, so the callback must
    // not delete the tile at once.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onPress();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onPress;
};

// A coroutine that takes its arguments by value: they must live in its frame while it is
// suspended, where references could dangle. Exactly one path normally reports back, `done` with
// the list or `failed` with a text.
FutureTask<void> peechoLoad(QPointer<PeechoProductPickerDialog> dialog, QFuture<QList<PeechoOffering>> future,
                            std::function<void(QList<PeechoOffering>)> done,
                            std::function<void(QString)> failed)
{
    try {
        QList<PeechoOffering> offerings = co_await awaitFuture(dialog.data(), future);
        // The dialog may have been destroyed during the wait. The callbacks use their pointer
        // unchecked and rely on this test.
        if (dialog)
            done(std::move(offerings));
    } catch (...) {
        // An exception thrown inside `done` ends up here too, not only a failed load.
        if (dialog)
            failed(skuFailureText(std::current_exception()));
    }
}

} // namespace

PeechoProductPickerDialog::PeechoProductPickerDialog(PodProvider& provider, PageSizeMm pageSizeMm,
                                                     const QString& initial, int pageCount, QWidget* parent)
    : QDialog(parent)
    , m_provider(provider)
    , m_page(pageSizeMm)
    , m_pageCount(pageCount)
{
    setObjectName(QStringLiteral("peechoProductPicker"));
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    // A code that cannot be read leaves the selection empty, which lets `load` preselect a fitting
    // offering later.
    if (const auto offering = PeechoOffering::fromCode(initial))
        m_selectedId = offering->offeringId;

    const SkuDialogFrame frame =
        buildSkuDialogFrame(this, t.peechoPickerTitle(), 560, t, parent ? parent->window() : nullptr);
    m_body = frame.body;
    m_bodyLayout = frame.content;
    m_bodyLayout->setSpacing(0);
    m_cancel = frame.cancel;
    m_apply = frame.apply;
    connect(m_apply, &QPushButton::clicked, this, &PeechoProductPickerDialog::apply);

    // The frame's widgets have to be stored before this call, since `rebuild` fills the layout and
    // switches the apply button.
    rebuild();
    load();
}

void PeechoProductPickerDialog::load()
{
    QPointer<PeechoProductPickerDialog> self(this);
    peechoLoad(
        self, m_provider.peechoOfferings(),
        [self](QList<PeechoOffering> offerings) {
            self->m_offerings = std::move(offerings);
            // Must be cleared before `rebuild`, which would otherwise stop at its loading branch.
            self->m_loading = false;
            // A selection that already exists, such as the one from the initial code, is kept; the
            // preselection only fills a gap.
            if (!self->m_selectedId)
                self->m_selectedId = peechopick::preselect(self->m_offerings, self->m_page);
            self->rebuild();
        },
        [self](QString message) {
            self->m_error = std::move(message);
            self->m_loading = false;
            self->rebuild();
        });
}

void PeechoProductPickerDialog::select(qint64 offeringId)
{
    m_selectedId = offeringId;
    rebuild();
}

void PeechoProductPickerDialog::apply()
{
    if (!m_selectedId)
        return;
    // The dialog remembers just the id, so the offering is looked up again to make its code.
    for (const PeechoOffering& o : m_offerings) {
        if (o.offeringId == *m_selectedId) {
            m_result = o.toCode();
            break;
        }
    }
    accept();
}

// Empties the body, then shows one of three states: the spinner, a message, or the grouped tiles.
void PeechoProductPickerDialog::rebuild()
{
    const AppLocalizations& t = uiTexts(this);
    // `takeAt` passes ownership of the item but not of its widget, so both are disposed of
    // separately. Spacings and stretches have no widget.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // These lists point at widgets now due for deletion and would dangle if kept.
    m_tiles.clear();
    m_headings.clear();
    m_message = nullptr;
    m_apply->setEnabled(m_selectedId.has_value());

    if (m_loading) {
        auto* spinner = new QProgressBar(m_body);
        spinner->setObjectName(QStringLiteral("peechoLoading"));
        // An empty range turns the bar into a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(120);
        spinner->setTextVisible(false);
        m_bodyLayout->addSpacing(24);
        m_bodyLayout->addWidget(spinner, 0, Qt::AlignHCenter);
        m_bodyLayout->addSpacing(24);
        m_bodyLayout->addStretch(1);
        return;
    }
    // The error is preferred over the empty list, because a failed load leaves the list empty as
    // well.
    if (m_error || m_offerings.isEmpty()) {
        m_message = new QLabel(m_error ? t.peechoLoadFailed(*m_error) : t.peechoNoOfferings(), m_body);
        m_message->setObjectName(QStringLiteral("peechoMessage"));
        m_message->setWordWrap(true);
        // Keeps markup in an error text from being rendered.
        m_message->setTextFormat(Qt::PlainText);
        if (m_error) {
            QPalette p = m_message->palette();
            p.setColor(QPalette::WindowText, uicolor::error(this));
            m_message->setPalette(p);
        }
        m_bodyLayout->addWidget(m_message);
        m_bodyLayout->addStretch(1);
        return;
    }

    m_bodyLayout->addWidget(skuSmallLabel(t.peechoPickerIntro(), m_body, false));
    for (const QString& sub : peechopick::groupOrder(m_offerings)) {
        auto* title = new QLabel(peechoGroupHeading(t, sub), m_body);
        title->setObjectName(QStringLiteral("peechoGroupHeading"));
        QFont tf = title->font();
        tf.setWeight(QFont::DemiBold);
        title->setFont(tf);
        m_bodyLayout->addSpacing(12);
        m_bodyLayout->addWidget(title);
        m_bodyLayout->addSpacing(4);
        m_headings << title;
        // `groupOrder` names each group once, so each offering gets exactly one tile.
        for (const PeechoOffering& o : m_offerings) {
            if (o.sub != sub)
                continue;
            QWidget* w = tile(o, m_body);
            // The layout's own spacing is 0, so gaps are set by hand: 3 below one tile and 3 above
            // the next make 6.
            m_bodyLayout->addSpacing(3);
            m_bodyLayout->addWidget(w);
            m_bodyLayout->addSpacing(3);
            m_tiles << w;
        }
    }
    m_bodyLayout->addStretch(1);
}

QWidget* PeechoProductPickerDialog::tile(const PeechoOffering& offering, QWidget* parent)
{
    const AppLocalizations& t = uiTexts(this);
    const bool selected = m_selectedId == offering.offeringId;
    // Copied because the press handler outlives the `offering` reference, which points into a
    // list.
    const qint64 id = offering.offeringId;
    QPointer<PeechoProductPickerDialog> self(this);
    auto* card = new PeechoTile(
        [self, id] {
            // Deferred: the tile itself is replaced by the rebuild.
            QMetaObject::invokeMethod(
                self.data(), [self, id] { if (self) self->select(id); }, Qt::QueuedConnection);
        },
        parent);
    card->setObjectName(selected ? QStringLiteral("peechoTileSelected") : QStringLiteral("peechoTile"));
    card->setProperty("offeringId", id);
    const QColor fill = selected ? uicolor::withAlpha(uicolor::primary(this), 0.16) : uicolor::surface(this);
    // The selector names the card's object, since `QLabel` is a `QFrame` too and a plain `QFrame`
    // rule would draw a border around each label inside. `HexArgb` carries the fill's transparency
    // along.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(card->objectName(), fill.name(QColor::HexArgb),
                                 uicolor::outlineVariant(this).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* radio = new QLabel(card);
    radio->setPixmap(materialicons::pixmap(selected ? QStringLiteral("radio_button_checked")
                                                    : QStringLiteral("radio_button_unchecked"),
                                           selected ? uicolor::primary(this) : uicolor::muted(this), 20));
    radio->setFixedSize(20, 20);
    row->addWidget(radio, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* name = new QLabel(offering.name, card);
    QFont nf = name->font();
    nf.setWeight(QFont::DemiBold);
    name->setFont(nf);
    name->setWordWrap(true);
    column->addWidget(name);
    auto* detail = new QLabel(peechopick::details(t, offering), card);
    detail->setObjectName(QStringLiteral("peechoDetails"));
    detail->setWordWrap(true);
    QFont small = detail->font();
    small = uifont::scaled(small, 0.85);
    detail->setFont(small);
    column->addWidget(detail);

    const bool pages = peechopick::pagesFit(offering, m_pageCount);
    const bool format = peechopick::fitsBook(offering, m_page);
    QString icon = QStringLiteral("warning");
    QColor colour = uicolor::error(this);
    QString status;
    // Too many pages outranks the format: a 120-page book shows that warning for a limit of 100
    // even when the size matches. The warning icon and error colour set above serve both
    // unsuitable cases.
    if (!pages) {
        status = t.peechoTooManyPages(offering.maxPages);
    } else if (format) {
        icon = QStringLiteral("check_circle_outline");
        colour = QColor(0x2E, 0x7D, 0x32);
        status = t.peechoFitsBook();
    } else {
        status = t.peechoOtherFormat();
    }
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(4);
    auto* statusIcon = new QLabel(card);
    statusIcon->setPixmap(materialicons::pixmap(icon, colour, 14));
    statusIcon->setFixedSize(14, 14);
    statusRow->addWidget(statusIcon, 0, Qt::AlignTop);
    auto* statusText = new QLabel(status, card);
    statusText->setObjectName(QStringLiteral("peechoStatus"));
    statusText->setWordWrap(true);
    statusText->setFont(small);
    statusRow->addWidget(statusText, 1);
    column->addLayout(statusRow);
    row->addLayout(column, 1);

    auto* idLabel = new QLabel(QStringLiteral("#%1").arg(id), card);
    idLabel->setFont(small);
    QPalette muted = idLabel->palette();
    muted.setColor(QPalette::WindowText, uicolor::muted(this));
    idLabel->setPalette(muted);
    row->addWidget(idLabel, 0, Qt::AlignVCenter);
    return card;
}

QFuture<std::optional<QString>> showPeechoProductPicker(QWidget* parent, PageSizeMm pageSizeMm, const QString& initial,
                                                        int pageCount, PodProvider& provider)
{
    return podDialogCode(new PeechoProductPickerDialog(provider, pageSizeMm, initial, pageCount, parent));
}

#include "moc_peecho_product_picker.cpp"
