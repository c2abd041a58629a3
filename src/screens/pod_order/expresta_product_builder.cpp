/*
 * Runs the dialog that turns catalogue choices into a product code. The state lives in m_choice: a
 * pick in a box writes it and calls refresh(), which redraws the widgets from that state. The
 * constructor seeds the choice from the current code, builds the form and starts load(), which
 * fetches the catalogue, then the couriers, and queues the request for the product's options.
 * After a wait the coroutines check m_closed before they touch the choices. Applying either
 * reveals the first gap or stores the composed code in m_result and accepts the dialog.
 */
#include "screens/pod_order/expresta_product_builder.h"

#include "screens/pod_order/sku_builder_frame.h"

#include "l10n/app_localizations.h"
#include "providers/pod_provider.h"
#include "services/pod/pod_models.h"
#include "theme/material_icons.h"
#include "widgets/modal_screen.h"
#include "widgets/widget_texts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace exprestabuild;

namespace {

constexpr int kExprestaDialogWidth = 460;

// Changes only the text role on a copy of the palette, so the label keeps its other colours.
void exprestaSetColour(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// The box takes its width from a minimum of 16 characters instead of its longest item, so a long
// catalogue name does not widen the dialog; the popup shortens such names with an ellipsis.
QComboBox* exprestaBox(const QString& name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(16);
    box->view()->setTextElideMode(Qt::ElideRight);
    return box;
}

/// A labelled field: the caption over the field, and for required fields a
/// hidden error line under it.
QLabel* exprestaAddField(QVBoxLayout* layout, const QString& caption, QWidget* field, QWidget* parent)
{
    auto* label = skuSmallLabel(caption, parent, false);
    layout->addWidget(label);
    layout->addWidget(field);
    // Created for each field, but only labels that the caller stores in m_requiredErrors are ever
    // filled and shown by refresh(). Hidden, the label takes no room in the layout.
    auto* error = skuSmallLabel(QString(), parent, false);
    exprestaSetColour(error, uicolor::error(parent));
    error->hide();
    layout->addWidget(error);
    return error;
}

// Adds the items only when their number differs, so in effect on the first refresh; later calls
// just move the selection. The match is by stored value, not by text. A value outside the list
// selects nothing: sides 4 from a code, against the items 1 and 2, gives index -1.
void exprestaFillTextBox(QComboBox* box, const QList<std::pair<QString, QVariant>>& items, const QVariant& current)
{
    const QSignalBlocker block(box);
    if (box->count() != items.size()) {
        box->clear();
        for (const auto& [text, value] : items)
            box->addItem(text, value);
    }
    box->setCurrentIndex(box->findData(current));
}

} // namespace

// The order of the steps matters. The frame supplies the layout that buildForm() fills,
// buildForm() reads the courier from the seeded choice, and refresh() touches the widgets of both,
// so it comes after them. As m_loading starts out true, that first refresh() shows the spinner and
// hides the form. The provider is held by reference and must outlive the dialog.
ExprestaProductBuilderDialog::ExprestaProductBuilderDialog(PodProvider& provider, PageSizeMm pageSizeMm,
                                                           const QString& country, const QString& currentCode,
                                                           QWidget* parent)
    : QDialog(parent)
    , m_provider(provider)
    , m_page(pageSizeMm)
    , m_country(country)
    , m_choice(seedFromCode(currentCode))
{
    setObjectName(QStringLiteral("exprestaProductBuilder"));
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    const SkuDialogFrame frame =
        buildSkuDialogFrame(this, t.exprestaBuilderTitle(), kExprestaDialogWidth, t, parent ? parent->window() : nullptr);
    QWidget* body = frame.body;
    m_bodyLayout = frame.content;
    m_bodyLayout->setSpacing(4);
    m_cancel = frame.cancel;
    m_apply = frame.apply;

    m_status = new QLabel(body);
    m_status->setObjectName(QStringLiteral("exprestaStatus"));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    exprestaSetColour(m_status, uicolor::error(this));
    m_status->hide();
    m_bodyLayout->addWidget(m_status);
    m_spinner = new QProgressBar(body);
    m_spinner->setObjectName(QStringLiteral("exprestaLoading"));
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumWidth(120);
    m_bodyLayout->addWidget(m_spinner, 0, Qt::AlignHCenter);

    buildForm();
    m_bodyLayout->addStretch(1);
    // The frame made its buttons before the fields: Tab reaches them last.
    tabAfter(body, {m_cancel, m_apply});

    connect(m_apply, &QPushButton::clicked, this, &ExprestaProductBuilderDialog::pressApply);
    // QDialog emits finished for accepting and rejecting alike, so this one flag covers each way
    // of closing while a request is still running.
    connect(this, &QDialog::finished, this, [this] { m_closed = true; });

    refresh();
    load();
}

ExprestaProductBuilderDialog::~ExprestaProductBuilderDialog() = default;

// Creates the widgets once and leaves the boxes empty; refresh() fills them. The boxes are
// connected through activated, which Qt emits only for a pick by the user, so an index set by
// refresh() does not write back into m_choice.
void ExprestaProductBuilderDialog::buildForm()
{
    const AppLocalizations& t = uiTexts(this);
    m_form = new QWidget(m_bodyLayout->parentWidget());
    m_form->setObjectName(QStringLiteral("exprestaForm"));
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(4);

    m_product = exprestaBox(QStringLiteral("exprestaProduct"), m_form);
    // Product, content paper, cover paper and size register their error label here. The remaining
    // fields ignore the returned label because they always have a default or may stay empty.
    m_requiredErrors << std::pair{m_product, exprestaAddField(form, t.exprestaFieldProduct(), m_product, m_form)};
    m_optionsBar = new QProgressBar(m_form);
    m_optionsBar->setObjectName(QStringLiteral("exprestaOptionsLoading"));
    m_optionsBar->setRange(0, 0);
    m_optionsBar->setTextVisible(false);
    m_optionsBar->setFixedHeight(4);
    form->addWidget(m_optionsBar);
    m_noOptionsNote = skuSmallLabel(t.exprestaNoFixedOptions(), m_form, true);
    m_noOptionsNote->setObjectName(QStringLiteral("exprestaNoOptions"));
    form->addWidget(m_noOptionsNote);

    m_contentPaper = exprestaBox(QStringLiteral("exprestaContentPaper"), m_form);
    m_requiredErrors << std::pair{m_contentPaper,
                                  exprestaAddField(form, t.exprestaFieldContentPaper(), m_contentPaper, m_form)};
    m_coverPaper = exprestaBox(QStringLiteral("exprestaCoverPaper"), m_form);
    m_requiredErrors << std::pair{m_coverPaper,
                                  exprestaAddField(form, t.exprestaFieldCoverPaper(), m_coverPaper, m_form)};
    m_size = exprestaBox(QStringLiteral("exprestaSize"), m_form);
    m_requiredErrors << std::pair{m_size, exprestaAddField(form, t.exprestaFieldSize(), m_size, m_form)};
    m_sizeHint = skuSmallLabel(QString(), m_form, false);
    m_sizeHint->setObjectName(QStringLiteral("exprestaSizeHint"));
    m_sizeHint->setTextFormat(Qt::RichText);
    form->addWidget(m_sizeHint);
    m_binding = exprestaBox(QStringLiteral("exprestaBinding"), m_form);
    exprestaAddField(form, t.exprestaFieldBinding(), m_binding, m_form);

    // Caption, box and error label share one row widget so that refresh() can hide them together
    // while no binding is chosen.
    m_bindingEdgeRow = new QWidget(m_form);
    auto* edgeLayout = new QVBoxLayout(m_bindingEdgeRow);
    edgeLayout->setContentsMargins(0, 0, 0, 0);
    m_bindingEdge = exprestaBox(QStringLiteral("exprestaBindingEdge"), m_bindingEdgeRow);
    exprestaAddField(edgeLayout, t.exprestaFieldBindingEdge(), m_bindingEdge, m_bindingEdgeRow);
    form->addWidget(m_bindingEdgeRow);

    m_speed = exprestaBox(QStringLiteral("exprestaSpeed"), m_form);
    exprestaAddField(form, t.exprestaFieldSpeed(), m_speed, m_form);
    form->addWidget(skuSmallLabel(t.exprestaSpeedHelp(), m_form, true));

    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    auto* colourColumn = new QVBoxLayout;
    m_colour = exprestaBox(QStringLiteral("exprestaColour"), m_form);
    exprestaAddField(colourColumn, t.exprestaFieldColour(), m_colour, m_form);
    auto* sidesColumn = new QVBoxLayout;
    m_sides = exprestaBox(QStringLiteral("exprestaSides"), m_form);
    exprestaAddField(sidesColumn, t.exprestaFieldSides(), m_sides, m_form);
    pair->addLayout(colourColumn, 1);
    pair->addLayout(sidesColumn, 1);
    form->addLayout(pair);

    form->addWidget(skuSmallLabel(t.exprestaFieldCourier(), m_form, false));
    // Both courier widgets exist from the start, and refresh() shows one of them depending on
    // whether a courier list has arrived.
    m_courierField = new QLineEdit(m_choice.courier, m_form);
    m_courierField->setObjectName(QStringLiteral("exprestaCourierField"));
    form->addWidget(m_courierField);
    m_courierBox = exprestaBox(QStringLiteral("exprestaCourierBox"), m_form);
    form->addWidget(m_courierBox);
    m_courierHelp = skuSmallLabel(QString(), m_form, true);
    form->addWidget(m_courierHelp);

    m_missing = new QLabel(m_form);
    m_missing->setObjectName(QStringLiteral("exprestaMissing"));
    m_missing->setWordWrap(true);
    m_missing->setTextFormat(Qt::RichText);
    form->addSpacing(6);
    form->addWidget(m_missing);
    m_bodyLayout->addWidget(m_form);

    // An item without an id, such as the "no choice" entry, carries an invalid QVariant. Without
    // the check toLongLong() would turn it into 0, which would then count as a chosen id.
    const auto idOfItem = [](QComboBox* box, int index) -> std::optional<qint64> {
        const QVariant data = box->itemData(index);
        if (!data.isValid())
            return std::nullopt;
        return data.toLongLong();
    };
    // The product goes through chooseProduct() because a new product also needs its options
    // fetched.
    connect(m_product, &QComboBox::activated, this,
            [this, idOfItem](int index) { chooseProduct(idOfItem(m_product, index)); });
    connect(m_contentPaper, &QComboBox::activated, this, [this, idOfItem](int index) {
        m_choice.contentPaper = idOfItem(m_contentPaper, index);
        refresh();
    });
    connect(m_coverPaper, &QComboBox::activated, this, [this, idOfItem](int index) {
        m_choice.coverPaper = idOfItem(m_coverPaper, index);
        refresh();
    });
    connect(m_size, &QComboBox::activated, this, [this, idOfItem](int index) {
        const std::optional<qint64> id = idOfItem(m_size, index);
        // The book's own size and a catalogue size exclude each other. Picking the book size sets
        // the flag and clears the id, so the artificial kBookSizeId is not stored as a catalogue
        // size.
        m_choice.useBookSize = id == kBookSizeId;
        m_choice.size = m_choice.useBookSize ? std::nullopt : id;
        refresh();
    });
    connect(m_binding, &QComboBox::activated, this, [this, idOfItem](int index) {
        m_choice.binding = idOfItem(m_binding, index);
        refresh();
    });
    // The member pointer lets one handler serve three text fields. Box, field and fallback are
    // captured by value because the connection outlives this function; the fallbacks are string
    // literals, so their pointers stay valid.
    const auto textChoice = [this](QComboBox* box, QString Choice::*field, const char* fallback) {
        connect(box, &QComboBox::activated, this, [this, box, field, fallback](int index) {
            const QString value = box->itemData(index).toString();
            m_choice.*field = value.isEmpty() ? QString::fromLatin1(fallback) : value;
            refresh();
        });
    };
    textChoice(m_bindingEdge, &Choice::bindingEdge, "left");
    textChoice(m_speed, &Choice::speed, "relax");
    textChoice(m_colour, &Choice::colourMode, "CMYK");
    connect(m_sides, &QComboBox::activated, this, [this](int index) {
        const QVariant data = m_sides->itemData(index);
        // Two-sided is the default, the same one seedFromCode() uses for a code without "sides".
        m_choice.sides = data.isValid() ? data.toInt() : 2;
        refresh();
    });
    connect(m_courierBox, &QComboBox::activated, this, [this](int index) {
        m_choice.courier = m_courierBox->itemData(index).toString();
        // Keeps the hidden free field in step with the list. setText() does not emit textEdited,
        // so this does not loop back into the handler below.
        m_courierField->setText(m_choice.courier);
        refresh();
    });
    // No refresh() is needed here, since the field already shows what was typed and the courier
    // takes no part in the check for gaps.
    connect(m_courierField, &QLineEdit::textEdited, this, [this](const QString& text) { m_choice.courier = text; });
}

QLabel* ExprestaProductBuilderDialog::fieldError(const QComboBox* box) const
{
    for (const auto& [field, error] : m_requiredErrors) {
        if (field == box)
            return error;
    }
    return nullptr;
}

// Rebuilds the box and then restores the selection by id. When the chosen id is not among the
// entries, an optional box falls back to its "no choice" item at index 0 and a required one to -1,
// which refresh() reads as still to be chosen. With entries 7 and 12 and 12 chosen, an optional
// box ends at index 2, a required one at index 1.
void ExprestaProductBuilderDialog::fillIdBox(QComboBox* box, const QList<Json>& entries, std::optional<qint64> chosen,
                                             bool optional, bool sizeLabels)
{
    const AppLocalizations& t = uiTexts(this);
    const QSignalBlocker block(box);
    box->clear();
    if (optional)
        box->addItem(t.exprestaNoChoice(), QVariant());
    for (const Json& entry : entries) {
        const std::optional<qint64> id = idOf(entry);
        box->addItem(sizeLabels ? sizeLabel(t, entry, m_page) : label(t, entry),
                     id ? QVariant::fromValue<qlonglong>(*id) : QVariant());
    }
    int index = optional ? 0 : -1;
    if (chosen) {
        // The search value is wrapped in the same QVariant type as the stored item data, so that
        // findData() compares like with like.
        const int found = box->findData(QVariant::fromValue<qlonglong>(*chosen));
        if (found >= 0)
            index = found;
    }
    box->setCurrentIndex(index);
}

// Redraws the dialog from its members and may be called after any change of state. Three states
// are told apart: loading shows the spinner, a catalogue error shows the status line, and
// otherwise the form is visible. In the first two it returns early, since there is no catalogue to
// fill the boxes from.
void ExprestaProductBuilderDialog::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    const bool ready = !m_loading && !m_catalogError;
    m_spinner->setVisible(m_loading);
    m_status->setVisible(m_catalogError.has_value());
    if (m_catalogError)
        m_status->setText(t.exprestaCatalogLoadFailed(*m_catalogError));
    m_form->setVisible(ready);
    m_apply->setEnabled(ready);
    if (!ready)
        return;

    // Computed once because it decides two things below: whether the cover paper box offers "no
    // choice", and whether an empty one counts as an error.
    const bool cover = needsCover(m_choice, m_options);
    // The current choice is also passed as the entry to keep. Otherwise a filter could remove it
    // from the box while m_choice still held its id.
    fillIdBox(m_product, entriesFor(Field::products, m_catalogue, m_choice.product, m_options, m_choice.product),
              m_choice.product, false, false);
    m_optionsBar->setVisible(m_optionsLoading);
    // Shown only once the request has ended for a chosen product and brought no usable options;
    // while it runs, the thin progress bar stands in its place.
    m_noOptionsNote->setVisible(!m_optionsLoading && m_choice.product && !m_options.known);
    fillIdBox(m_contentPaper,
              entriesFor(Field::contentPapers, m_catalogue, m_choice.contentPaper, m_options, m_choice.product),
              m_choice.contentPaper, false, false);
    fillIdBox(m_coverPaper,
              entriesFor(Field::coverPapers, m_catalogue, m_choice.coverPaper, m_options, m_choice.product),
              m_choice.coverPaper, !cover, false);
    // The book's own size heads the list as an artificial entry that the catalogue does not
    // contain, so useBookSize has to be mapped to its special id for the selection.
    QList<Json> sizes{bookSizeEntry(t, m_page)};
    sizes << entriesFor(Field::sizes, m_catalogue, m_choice.size, m_options, m_choice.product);
    fillIdBox(m_size, sizes, m_choice.useBookSize ? std::optional<qint64>(kBookSizeId) : m_choice.size, false, true);
    if (const auto hint = sizeFitHint(t, m_catalogue, m_choice, m_page)) {
        const QColor colour = hint->fits ? QColor(0x2E, 0x7D, 0x32) : uicolor::error(this);
        const QString icon = hint->fits ? QStringLiteral("✔") : QStringLiteral("⚠");
        // The label renders rich text, so the translated hint is escaped; a "<" or "&" in it would
        // otherwise be read as markup.
        m_sizeHint->setText(QStringLiteral("<span style=\"color:%1\">%2</span> %3")
                                .arg(colour.name(), icon, hint->text.toHtmlEscaped()));
        m_sizeHint->setProperty("fits", hint->fits);
        m_sizeHint->show();
    } else {
        m_sizeHint->clear();
        m_sizeHint->hide();
    }
    fillIdBox(m_binding, entriesFor(Field::bindings, m_catalogue, m_choice.binding, m_options, m_choice.product),
              m_choice.binding, true, false);
    m_bindingEdgeRow->setVisible(m_choice.binding.has_value());
    exprestaFillTextBox(m_bindingEdge,
                        {{t.exprestaEdgeLeft(), QStringLiteral("left")},
                         {t.exprestaEdgeRight(), QStringLiteral("right")},
                         {t.exprestaEdgeTop(), QStringLiteral("top")},
                         {t.exprestaEdgeBottom(), QStringLiteral("bottom")}},
                        m_choice.bindingEdge);
    exprestaFillTextBox(m_speed,
                        {{t.exprestaSpeedRelax(), QStringLiteral("relax")},
                         {t.exprestaSpeedExpress(), QStringLiteral("express")},
                         {t.exprestaSpeedLightning(), QStringLiteral("lightning_fast")}},
                        m_choice.speed);
    exprestaFillTextBox(m_colour,
                        {{QStringLiteral("CMYK"), QStringLiteral("CMYK")},
                         {QStringLiteral("CMY"), QStringLiteral("CMY")},
                         {t.exprestaColourGray(), QStringLiteral("Gray")}},
                        m_choice.colourMode);
    exprestaFillTextBox(m_sides, {{t.exprestaSidesOne(), 1}, {t.exprestaSidesTwo(), 2}}, m_choice.sides);

    const bool list = !m_catalogue.couriers.isEmpty();
    m_courierField->setVisible(!list);
    m_courierBox->setVisible(list);
    if (list) {
        const QSignalBlocker block(m_courierBox);
        m_courierBox->clear();
        for (const Json& courier : m_catalogue.couriers)
            m_courierBox->addItem(courierLabel(t, courier), courierValue(courier));
        // Trimmed in the same way as in load(). An unlisted value selects the first row, and
        // load() sets the choice to that same courier, so box and choice agree.
        const int found = m_courierBox->findData(m_choice.courier.trimmed());
        m_courierBox->setCurrentIndex(found >= 0 ? found : 0);
        m_courierHelp->setText(t.exprestaCourierHelperCountry(m_country.toUpper()));
    } else {
        // setText() moves the cursor to the end, so a field that already has the right text is
        // left alone.
        if (m_courierField->text() != m_choice.courier)
            m_courierField->setText(m_choice.courier);
        m_courierHelp->setText(t.exprestaCourierHelpFree());
    }

    // Here m_shownMissing only switches the check on. After the first failed attempt to apply,
    // each refresh works out the current gap anew, so the message moves from the product to the
    // content paper as they are filled in and disappears after the last one.
    const std::optional<QString> gap = m_shownMissing ? missing(t, m_choice, m_options) : std::nullopt;
    m_missing->setVisible(gap.has_value());
    if (gap)
        m_missing->setText(QStringLiteral("<span style=\"color:%1\">⛔ %2</span>")
                               .arg(uicolor::error(this).name(), gap->toHtmlEscaped()));
    for (const auto& [box, error] : m_requiredErrors) {
        // The cover paper counts as required only while needsCover() says so; the other registered
        // boxes always do.
        const bool required = box != m_coverPaper || cover;
        const bool show = m_shownMissing && required && box->currentIndex() < 0;
        error->setText(show ? t.exprestaPleaseChoose() : QString());
        error->setVisible(show);
    }
}

// Fetches the four catalogue lists, then shows the form, and asks for the couriers last. A missing
// catalogue list blocks the dialog with an error, whereas missing couriers do not.
FutureTask<void> ExprestaProductBuilderDialog::load()
{
    const Json query{{"limit", 200}};
    // The lists are gathered in a local, so m_catalogue stays empty unless all four requests
    // succeed.
    Catalogue lists;
    try {
        lists.products = co_await awaitFuture(this, m_provider.exprestaCatalog(QString::fromLatin1(kProductsPath), query));
        lists.papers = co_await awaitFuture(this, m_provider.exprestaCatalog(QString::fromLatin1(kPapersPath), query));
        lists.sizes = co_await awaitFuture(this, m_provider.exprestaCatalog(QString::fromLatin1(kSizesPath), query));
        lists.bindings = co_await awaitFuture(this, m_provider.exprestaCatalog(QString::fromLatin1(kBindingsPath), query));
    } catch (...) {
        if (m_closed)
            co_return;
        m_catalogError = skuFailureText(std::current_exception());
    }
    if (m_closed)
        co_return;
    m_loading = false;
    if (m_catalogError) {
        refresh();
        co_return;
    }
    m_catalogue.products = std::move(lists.products);
    m_catalogue.papers = std::move(lists.papers);
    m_catalogue.sizes = std::move(lists.sizes);
    m_catalogue.bindings = std::move(lists.bindings);
    // Runs before the form appears and drops seeded ids that the catalogue does not list. The
    // product tested next is therefore one that can be selected.
    applyCatalogue(m_choice, m_catalogue, m_page);
    if (m_choice.product) {
        const std::optional<qint64> product = m_choice.product;
        QPointer<ExprestaProductBuilderDialog> self(this);
        // Queued, so the options request starts from the event loop and does not hold up the
        // couriers below. The product is captured by value, which lets loadOptions() notice if the
        // user has picked another one by then.
        QMetaObject::invokeMethod(
            this, [self, product] { if (self && !self->m_closed) self->loadOptions(product); }, Qt::QueuedConnection);
    }
    // From here on the form is usable, with the free courier field until a list arrives.
    refresh();

    QList<Json> couriers;
    try {
        couriers = co_await awaitFuture(this, m_provider.exprestaCatalog(couriersPath(m_country), query));
    } catch (...) {
        // Without a courier list the free text field simply stays, so the failure is not reported.
        co_return;
    }
    if (m_closed || couriers.isEmpty())
        co_return;
    m_catalogue.couriers = std::move(couriers);
    // A courier that the list does not offer, be it seeded or typed in the meantime, is replaced
    // by the first one, which is also the row refresh() falls back to.
    bool known = false;
    for (const Json& courier : m_catalogue.couriers)
        known = known || courierValue(courier) == m_choice.courier.trimmed();
    if (!known)
        m_choice.courier = courierValue(m_catalogue.couriers.first());
    refresh();
}

// Replaces m_options with those of the given product and adjusts the choice to them. Requests may
// overlap, and an answer is applied only if its product is still the chosen one.
FutureTask<void> ExprestaProductBuilderDialog::loadOptions(std::optional<qint64> productId)
{
    if (!productId) {
        m_options = ExprestaProductOptions::empty();
        m_optionsLoading = false;
        refresh();
        co_return;
    }
    m_optionsLoading = true;
    refresh();
    ExprestaProductOptions options;
    try {
        options = co_await awaitFuture(this, m_provider.exprestaProductOptions(*productId));
    } catch (...) {
        // A failed request is treated like a product without options, so the form stays usable.
        options = ExprestaProductOptions::empty();
    }
    ++m_optionsAnswers;
    // Only the answer for the product still chosen counts: a quick change of
    // product must not apply the options of the one before.
    if (m_closed || m_choice.product != productId)
        co_return;
    // A stale answer never gets here and leaves the flag alone, because the flag then describes
    // the newer selection.
    m_optionsLoading = false;
    m_options = options;
    // Must follow the assignment of m_options and precede refresh(), which should show the
    // adjusted choice.
    applyOptions(m_choice, m_catalogue, m_options, m_page);
    refresh();
}

void ExprestaProductBuilderDialog::chooseProduct(std::optional<qint64> productId)
{
    // Stored before the request starts, because loadOptions() compares its answer with this value.
    m_choice.product = productId;
    refresh();
    loadOptions(productId);
}

void ExprestaProductBuilderDialog::pressApply()
{
    // The button is disabled in these states, but the method is public and can be called directly.
    if (m_loading || m_catalogError)
        return;
    if (const auto gap = missing(uiTexts(this), m_choice, m_options)) {
        m_shownMissing = gap;
        refresh();
        return;
    }
    // The result is set before accept(), so whoever reacts to the dialog finishing can already
    // read it.
    m_result = composeCode(m_catalogue, m_choice, m_page);
    accept();
}

QFuture<std::optional<QString>> showExprestaProductBuilder(QWidget* parent, PageSizeMm pageSizeMm,
                                                           const QString& country, const QString& currentCode,
                                                           PodProvider& provider)
{
    return podDialogCode(new ExprestaProductBuilderDialog(provider, pageSizeMm, country, currentCode, parent));
}

#include "moc_expresta_product_builder.cpp"
