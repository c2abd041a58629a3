// The delivery address block of the print order screen.

#include "screens/pod_order/pod_order_form.h"

#include "l10n/app_localizations.h"
#include "screens/pod_order/pod_order_state.h"
#include "services/settings/settings_service.h"
#include "theme/material_icons.h"
#include "widgets/flow_layout.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Vertical gap between the rows of the address block; the parts inside a row sit closer together.
constexpr int kAddressSpacing = 10;

/// The caption above an address field, the field, and a helper line below.
struct PodAddressRow {
    // What a caller puts into its layout; caption and helper are handed out separately for rows
    // whose texts change later.
    QWidget* box = nullptr;
    QLabel* caption = nullptr;
    // Starts hidden and empty. The street row uses it for its warning, the phone row for its
    // error.
    QLabel* helper = nullptr;
};

// Builds one row and returns its parts. The field may come with another parent: the layout moves
// it, and the suffix if there is one, under the row's box, so hiding the box hides them together.
PodAddressRow podAddressRow(const QString& caption, QWidget* field, QWidget* parent, QWidget* suffix = nullptr)
{
    PodAddressRow row;
    row.box = new QWidget(parent);
    auto* column = new QVBoxLayout(row.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    row.caption = new QLabel(caption, row.box);
    QFont f = row.caption->font();
    f = uifont::scaled(f, 0.9);
    row.caption->setFont(f);
    column->addWidget(row.caption);
    if (suffix) {
        // Created without a parent, as addLayout hands it to the column. The stretch of 1 gives
        // the field the free width and leaves the suffix at its own size.
        auto* line = new QHBoxLayout;
        line->addWidget(field, 1);
        line->addWidget(suffix);
        column->addLayout(line);
    } else {
        column->addWidget(field);
    }
    row.helper = new QLabel(row.box);
    row.helper->setWordWrap(true);
    row.helper->setFont(f);
    // A hidden label takes no room in the layout, so rows without a message stay compact.
    row.helper->hide();
    column->addWidget(row.helper);
    return row;
}

/// A caption followed by wrapping chips.
QWidget* podChoiceRow(const QString& caption, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* flow = new FlowLayout(box, 6);
    // The caption is a QLabel and the chips are push buttons; refreshChoices relies on that to
    // remove the chips and leave the caption.
    auto* label = new QLabel(caption, box);
    QFont f = label->font();
    f = uifont::scaled(f, 0.9);
    label->setFont(f);
    flow->addWidget(label);
    // Hidden until refreshChoices has at least one item to offer.
    box->hide();
    return box;
}

} // namespace

// Creates the widgets and wires them to the order state, which must therefore exist beforehand.
// Field contents, the country list and the phone and email captions are still missing afterwards;
// refreshAddress supplies them.
QWidget* PodOrderScreen::buildAddressFields(QWidget* parent)
{
    const AppLocalizations& t = uiTexts(this);
    m_addressFields = new QWidget(parent);
    auto* column = new QVBoxLayout(m_addressFields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kAddressSpacing);

    m_name = new QLineEdit(m_addressFields);
    column->addWidget(podAddressRow(t.podAdrName(), m_name, m_addressFields).box);

    m_street1 = new QLineEdit(m_addressFields);
    m_streetMark = new QLabel(m_addressFields);
    // The fixed size holds the place for the 16 and 18 pixel icons, so the street field keeps its
    // width when the mark appears or goes.
    m_streetMark->setFixedSize(20, 20);
    const PodAddressRow street = podAddressRow(t.podAdrStreet(), m_street1, m_addressFields, m_streetMark);
    m_streetHelp = street.helper;
    column->addWidget(street.box);
    m_streetChoices = podChoiceRow(t.podAdrDidYouMean(), m_addressFields);
    column->addWidget(m_streetChoices);

    m_street2 = new QLineEdit(m_addressFields);
    column->addWidget(podAddressRow(t.podAdrStreet2(), m_street2, m_addressFields).box);

    auto* placeRow = new QHBoxLayout;
    m_postcode = new QLineEdit(m_addressFields);
    QWidget* postcodeBox = podAddressRow(t.podAdrPostcode(), m_postcode, m_addressFields).box;
    // The postcode keeps a fixed width and the city takes the rest of the line. Both are aligned
    // to the top so that their captions stay level.
    postcodeBox->setFixedWidth(130);
    placeRow->addWidget(postcodeBox, 0, Qt::AlignTop);
    m_city = new QLineEdit(m_addressFields);
    placeRow->addWidget(podAddressRow(t.podAdrCity(), m_city, m_addressFields).box, 1, Qt::AlignTop);
    column->addLayout(placeRow);
    m_placeChoices = podChoiceRow(t.podAdrPickPlace(), m_addressFields);
    column->addWidget(m_placeChoices);
    m_postcodeChoices = podChoiceRow(t.podAdrPickPostcode(), m_addressFields);
    column->addWidget(m_postcodeChoices);

    auto* regionRow = new QHBoxLayout;
    m_stateField = new QLineEdit(m_addressFields);
    regionRow->addWidget(podAddressRow(t.podAdrState(), m_stateField, m_addressFields).box, 1, Qt::AlignTop);
    m_country = new QComboBox(m_addressFields);
    // Sizes the box by the 12 characters set below and not by its longest entry, so a long country
    // name cannot widen the form.
    m_country->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_country->setMinimumContentsLength(12);
    regionRow->addWidget(podAddressRow(t.podAdrCountry(), m_country, m_addressFields).box, 1, Qt::AlignTop);
    column->addLayout(regionRow);

    m_phone = new QLineEdit(m_addressFields);
    // The hint steers on-screen keyboards and does not reject other characters; the number itself
    // is judged by the phone check in the order state.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // The caption is left empty because its wording depends on the chosen print service and is set
    // on refresh. The same holds for the email row.
    const PodAddressRow phone = podAddressRow(QString(), m_phone, m_addressFields);
    m_phoneLabel = phone.caption;
    m_phoneError = phone.helper;
    {
        QPalette p = m_phoneError->palette();
        p.setColor(QPalette::WindowText, uicolor::error(this));
        m_phoneError->setPalette(p);
    }
    column->addWidget(phone.box);
    m_email = new QLineEdit(m_addressFields);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    const PodAddressRow email = podAddressRow(QString(), m_email, m_addressFields);
    m_emailLabel = email.caption;
    column->addWidget(email.box);

    PodOrderState* s = m_state;
    // For fields without checks of their own: the text goes straight into the given member inside
    // an update. textEdited reports typing by the user and is not emitted by setText, so text set
    // from code does not come back as an edit.
    const auto plain = [this, s](QLineEdit* edit, QString PodOrderAddress::*field) {
        connect(edit, &QLineEdit::textEdited, this,
                [s, field](const QString& text) { s->update([&] { s->delivery().*field = text; }); });
    };
    plain(m_name, &PodOrderAddress::nameCtrl);
    plain(m_street2, &PodOrderAddress::street2Ctrl);
    plain(m_stateField, &PodOrderAddress::stateCtrl);
    plain(m_email, &PodOrderAddress::emailCtrl);
    // These four go through edit methods instead, since a change there must also discard the
    // verdict, suggestions or error found for the old text.
    connect(m_street1, &QLineEdit::textEdited, this, [s](const QString& text) { s->delivery().editStreet(text); });
    connect(m_postcode, &QLineEdit::textEdited, this, [s](const QString& text) { s->delivery().editPostcode(text); });
    connect(m_city, &QLineEdit::textEdited, this, [s](const QString& text) { s->delivery().editCity(text); });
    connect(m_phone, &QLineEdit::textEdited, this, [s](const QString& text) { s->delivery().editPhone(text); });
    // Passes focus changes on to the state's own focus objects, so the state can follow them
    // without knowing the widgets.
    watchFocus(m_street1, [s](bool focus) { s->delivery().streetFocus.setFocus(focus); });
    watchFocus(m_postcode, [s](bool focus) { s->delivery().postcodeFocus.setFocus(focus); });
    watchFocus(m_city, [s](bool focus) { s->delivery().cityFocus.setFocus(focus); });
    watchFocus(m_phone, [s](bool focus) { s->delivery().phoneFocus.setFocus(focus); });
    // activated reports a choice by the user, not setCurrentIndex, and the flag additionally shuts
    // out anything arriving during a refresh. The item data holds the bare code, while the visible
    // text also carries the name.
    connect(m_country, &QComboBox::activated, this, [this, s](int index) {
        if (!m_refreshing && index >= 0)
            s->delivery().chooseCountry(m_country->itemData(index).toString());
    });
    return m_addressFields;
}

// Finds a text field by the same keys that fillAddress reads. "country" is a combo box and not
// listed, so it gives null like an unknown key; callers have to expect that.
QLineEdit* PodOrderScreen::addressField(const QString& key) const
{
    const std::pair<const char*, QLineEdit*> fields[] = {
        {"name", m_name},       {"street1", m_street1}, {"street2", m_street2},
        {"city", m_city},       {"state", m_stateField}, {"postcode", m_postcode},
        {"phone", m_phone},     {"email", m_email},
    };
    for (const auto& [name, edit] : fields)
        if (key == QLatin1String(name))
            return edit;
    return nullptr;
}

// Brings a row of chips in line with a list of suggestions; an empty list hides the row. The pick
// function is copied into each new chip, so it must not hold references that end with the calling
// method.
void PodOrderScreen::refreshChoices(QWidget* host, const QStringList& items,
                                    const std::function<void(const QString&)>& pick)
{
    host->setVisible(!items.isEmpty());
    // Each row remembers the list it shows. A host other than the street or place row is taken to
    // be the postcode row, so a fourth row would need its own case here.
    QStringList* shown = host == m_streetChoices ? &m_shownStreetChoices
                         : host == m_placeChoices ? &m_shownPlaceChoices
                                                  : &m_shownPostcodeChoices;
    // Leaving unchanged chips alone avoids rebuilding them on each refresh. The old chips also
    // keep their old pick function, which is fine as long as a row is given the same one each
    // time.
    if (*shown == items)
        return;
    *shown = items;
    // The caption stays; the chips are made anew.
    for (QPushButton* chip : host->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        chip->deleteLater();
    // The old chips are removed with deleteLater and live until the event loop runs again, so a
    // refresh set off by a chip's own click does not destroy the button while it is still
    // emitting.
    for (const QString& item : items) {
        auto* chip = new QPushButton(item, host);
        chip->setFlat(true);
        chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 12px; padding: 2px 10px; }")
                                .arg(uicolor::outlineVariant(this).name()));
        // The text is captured by value, because picking it clears or replaces the suggestion list
        // it came from.
        connect(chip, &QPushButton::clicked, this, [pick, item] { pick(item); });
        host->layout()->addWidget(chip);
    }
}

// Copies the order state into the widgets, in that direction alone; input takes the way back
// through the connections made in buildAddressFields.
void PodOrderScreen::refreshAddress()
{
    const AppLocalizations& t = uiTexts(this);
    PodOrderState& s = *m_state;
    const bool lulu = s.activeKind() == PodProviderKind::lulu;

    m_addressArrow->setPixmap(materialicons::pixmap(s.delivery().addressExpanded ? QStringLiteral("expand_less")
                                                                      : QStringLiteral("expand_more"),
                                                    uicolor::text(this), 22));
    const QString summary = s.delivery().addressSummary();
    // The summary stands in for the fields: it shows while the block is collapsed, they show while
    // it is expanded.
    m_addressSummary->setVisible(!s.delivery().addressExpanded);
    m_addressSummary->setText(summary.isEmpty() ? t.podOrdAddressEmpty() : summary);
    {
        QPalette p = m_addressSummary->palette();
        p.setColor(QPalette::WindowText, summary.isEmpty() ? uicolor::error(this) : uicolor::muted(this));
        m_addressSummary->setPalette(p);
    }
    m_savedAddress->setEnabled(!s.busy);
    m_addressFields->setVisible(s.delivery().addressExpanded);

    syncText(m_name, s.delivery().nameCtrl);
    syncText(m_street1, s.delivery().street1Ctrl);
    syncText(m_street2, s.delivery().street2Ctrl);
    syncText(m_postcode, s.delivery().postcodeCtrl);
    syncText(m_city, s.delivery().cityCtrl);
    syncText(m_stateField, s.delivery().stateCtrl);
    syncText(m_phone, s.delivery().phoneCtrl);
    syncText(m_email, s.delivery().emailCtrl);

    // The street mark and its helper line.
    const StreetCheckState check = s.delivery().streetCheck ? s.delivery().streetCheck->state : StreetCheckState::unknown;
    const QColor orange(0xEF, 0x6C, 0x00);
    // A running look-up comes first, so the hourglass covers a verdict that is still stored from
    // before.
    if (s.delivery().checkingStreet) {
        m_streetMark->setPixmap(materialicons::pixmap(QStringLiteral("hourglass_empty"), uicolor::muted(this), 16));
        m_streetMark->setToolTip(QString());
    } else if (s.delivery().streetCheck && check == StreetCheckState::found) {
        m_streetMark->setPixmap(materialicons::pixmap(QStringLiteral("check_circle"), QColor(0x2E, 0x7D, 0x32), 18));
        m_streetMark->setToolTip(t.podAdrStreetFound());
    } else if (s.delivery().streetCheck && check == StreetCheckState::notFound) {
        m_streetMark->setPixmap(materialicons::pixmap(QStringLiteral("warning_amber"), orange, 18));
        m_streetMark->setToolTip(t.podAdrStreetMissing());
    } else {
        // Reached without a verdict or with an unknown one: the street is then marked neither as
        // found nor as missing.
        m_streetMark->clear();
        m_streetMark->setToolTip(QString());
    }
    // Governs both the helper line and the suggestion chips, so the two appear and go together.
    const bool notFound = s.delivery().streetCheck && check == StreetCheckState::notFound;
    m_streetHelp->setVisible(notFound);
    if (notFound) {
        // The outer trim removes the joining space when one part is blank: no postcode and
        // "Berlin" give "Berlin", not " Berlin".
        const QString place = QString(s.delivery().postcodeCtrl.trimmed() + QLatin1Char(' ') + s.delivery().cityCtrl.trimmed()).trimmed();
        m_streetHelp->setText(t.podStreetNotFound(place));
        QPalette p = m_streetHelp->palette();
        // The warning's hue, deep enough to read as text.
        p.setColor(QPalette::WindowText, uicolor::readableOn(orange, uicolor::surface(this)));
        m_streetHelp->setPalette(p);
    }
    // The chips outlive this call, so their functions capture the state pointer by value and not
    // the local reference.
    PodOrderState* state = m_state;
    // Passing an empty list when the street is not reported missing hides the row and forgets its
    // old chips.
    refreshChoices(m_streetChoices, notFound ? s.delivery().streetCheck->suggestions : QStringList(),
                   [state](const QString& street) { state->delivery().applyStreetSuggestion(street); });
    refreshChoices(m_placeChoices, s.delivery().placeSuggestions, [state](const QString& place) { state->delivery().pickPlace(place); });
    refreshChoices(m_postcodeChoices, s.delivery().postcodeSuggestions,
                   [state](const QString& postcode) { state->delivery().pickPostcode(postcode); });

    // The country choice: the list, an unknown code as its own last entry.
    m_country->clear();
    // Rebuilt on each refresh, because a code outside the fixed list adds an entry that goes again
    // once another country is chosen. The code is stored as item data for findData below.
    for (const auto& [code, name] : s.delivery().countryChoices())
        m_country->addItem(code + QStringLiteral(" – ") + name, code);
    const QString current = s.delivery().countryCode().isEmpty() ? QStringLiteral("DE") : s.delivery().countryCode();
    m_country->setCurrentIndex(m_country->findData(current));

    m_phoneLabel->setText(lulu ? t.podAdrPhoneLulu() : t.podAdrPhone());
    m_emailLabel->setText(lulu ? t.podAdrEmailLulu() : t.podAdrEmail());
    // The error text stays in the label when the error is cleared; hiding the label is enough, and
    // the next error overwrites it.
    m_phoneError->setVisible(s.delivery().phoneError.has_value());
    if (s.delivery().phoneError)
        m_phoneError->setText(*s.delivery().phoneError);
}

// Offers the remembered addresses in a sheet and fills the form with the one clicked. Closing the
// sheet without a click changes nothing; with no remembered address a short notice appears
// instead.
void PodOrderScreen::pickSavedAddress()
{
    PodOrderState& s = *m_state;
    if (!s.settings || s.isClosed())
        return;
    const QList<QMap<QString, QString>> book = s.settings->getPodAddresses();
    const AppLocalizations& t = uiTexts(this);
    if (book.isEmpty()) {
        showSnack(this, t.podAdrNoSaved(), SnackKind::info);
        return;
    }
    auto* sheet = new QDialog(this);
    // The sheet is opened without waiting, so no code here could delete it afterwards; it deletes
    // itself on closing, along with the list inside.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(t.podAdrPickTitle());
    auto* column = new QVBoxLayout(sheet);
    auto* heading = new QLabel(t.podAdrPickTitle(), sheet);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    auto* list = new QListWidget(sheet);
    // One item is made for each entry, in the same order, even when its parts are blank. The click
    // handler depends on this to use the row as an index into the book.
    for (const auto& entry : book) {
        QStringList parts;
        if (const QString street = entry.value(QStringLiteral("street1")).trimmed(); !street.isEmpty())
            parts << street;
        // Postcode and city form one part, so they are joined by a space and the rest by commas:
        // "Hauptstr. 5, 10115 Berlin, DE". Blank parts are left out.
        QStringList place;
        for (const char* key : {"postcode", "city"})
            if (const QString v = entry.value(QString::fromLatin1(key)).trimmed(); !v.isEmpty())
                place << v;
        if (!place.isEmpty())
            parts << place.join(QLatin1Char(' '));
        if (const QString country = entry.value(QStringLiteral("country")).trimmed(); !country.isEmpty())
            parts << country;
        // Giving the list as parent inserts the item and passes ownership to the list, which is
        // why the pointer is not needed again.
        auto* item = new QListWidgetItem(materialicons::icon(QStringLiteral("place"), uicolor::primary(this), 20),
                                         entry.value(QStringLiteral("name")) + QLatin1Char('\n')
                                             + parts.join(QStringLiteral(", ")),
                                         list);
        Q_UNUSED(item);
    }
    column->addWidget(list);
    // The sheet belongs to the screen: a tap fills the form only while both
    // are there and the order is still open.
    connect(list, &QListWidget::itemClicked, sheet, [this, sheet, list, book](QListWidgetItem* item) {
        // The row is read before the sheet closes, and the book is a copy captured by the handler,
        // so the index fits the entries shown even if the settings change meanwhile.
        const int chosen = list->row(item);
        sheet->accept();
        if (chosen >= 0 && !m_state->isClosed())
            m_state->delivery().fillAddress(book.at(chosen));
    });
    // open() shows the sheet window-modal and returns at once; the choice arrives later through
    // itemClicked.
    sheet->open();
}
