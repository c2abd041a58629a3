/*
 * Shows a form for the app-wide imprint, fills it from the stored record and writes it back on
 * request. The constructor builds the whole form before the collapsible card exists, so the field
 * pointers are valid even while the card is closed. load() then waits for the record and hands it
 * to fill(), which swaps the spinner for the form and sets m_loaded. save() does nothing until
 * that flag is set; after that it sends the snapshot made by current() to the settings provider.
 */
#include "screens/settings/settings_imprint_card.h"

#include "screens/settings/settings_card_parts.h"
#include "providers/settings_provider.h"
#include "services/settings/settings_service.h"
#include "theme/material_icons.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "widgets/text_fields.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

/// A labelled single-line field with a leading icon.
QLineEdit* addImprintField(QVBoxLayout* column, QWidget* parent, const QWidget* theme, const QString& icon,
                    const QString& label, const char* name, const QString& helper = {})
{
    auto* caption = new QLabel(label, parent);
    caption->setTextFormat(Qt::PlainText);
    column->addWidget(caption);
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAccessibleName(label);
    field->addAction(materialicons::icon(icon, uicolor::muted(theme), 18), QLineEdit::LeadingPosition);
    // With the field as its buddy, a mnemonic in the caption moves the keyboard focus to the
    // field.
    caption->setBuddy(field);
    column->addWidget(field);
    if (!helper.isEmpty())
        column->addWidget(settingscards::mutedLabel(helper, parent, theme, true));
    column->addSpacing(4);
    return field;
}

} // namespace

// The order of steps matters: buildBody() sets the field pointers, and both the author text and
// load() write through them. From the body on, only m_deps may be read, because deps has been
// moved from.
ImprintCard::ImprintCard(ImprintCardDeps deps, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("settingsImprintCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The body has no parent yet, so the unique_ptr owns it. If the card never asks for it, it is
    // deleted together with this object. release() in the builder below passes the ownership on,
    // and a second call of that builder would return null.
    m_unadoptedBody.reset(buildBody());
    m_card = new CollapsibleCard(QStringLiteral("🪪"), uiTexts(this).settingsCardsImprintTitle(),
                                 QString::fromLatin1(kExpandedKey), m_deps.prefs,
                                 [this] { return m_unadoptedBody.release(); }, true, QString(), nullptr, this);
    layout->addWidget(m_card);
    // The author is known at once; the rest of the record arrives later.
    if (m_deps.settings)
        m_author->setText(m_deps.settings->imprint().authorName);
    load();
}

// Returns a widget without a parent that holds the spinner and the still hidden form. Texts and
// colours are looked up through this card and not through the body, which has no parent to inherit
// them from.
QWidget* ImprintCard::buildBody()
{
    const AppLocalizations& t = uiTexts(this);
    auto* body = new QWidget;
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    m_spinner = new QWidget(body);
    auto* spinnerRow = new QHBoxLayout(m_spinner);
    spinnerRow->addStretch(1);
    spinnerRow->addWidget(createSpinnerArc(24, 3, m_spinner));
    spinnerRow->addStretch(1);
    outer->addWidget(m_spinner);

    m_form = new QWidget(body);
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(settingscards::mutedLabel(t.settingsCardsImprintIntro(), m_form, this));
    column->addSpacing(8);
    m_author = addImprintField(column, m_form, this, QStringLiteral("edit"), t.settingsCardsImprintAuthor(), "imprintAuthor");
    m_publisher =
        addImprintField(column, m_form, this, QStringLiteral("business"), t.settingsCardsImprintPublisher(), "imprintPublisher");
    m_isbn = addImprintField(column, m_form, this, QStringLiteral("qr_code"), t.settingsCardsImprintIsbn(), "imprintIsbn",
                      t.settingsCardsImprintIsbnHelper());
    m_isbn->setPlaceholderText(t.settingsCardsImprintIsbnHint());
    m_email = addImprintField(column, m_form, this, QStringLiteral("mail"), t.settingsCardsImprintEmail(), "imprintEmail");
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_website =
        addImprintField(column, m_form, this, QStringLiteral("language"), t.settingsCardsImprintWebsite(), "imprintWebsite");
    m_website->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    m_phone = addImprintField(column, m_form, this, QStringLiteral("phone"), t.settingsCardsImprintPhone(), "imprintPhone");
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);

    column->addSpacing(8);
    column->addWidget(settingscards::divider(m_form, this));
    column->addSpacing(8);
    auto* programme = new QLabel(t.settingsCardsImprintProgramme(), m_form);
    programme->setTextFormat(Qt::PlainText);
    QFont bold = programme->font();
    bold.setBold(true);
    programme->setFont(bold);
    column->addWidget(programme);
    column->addWidget(settingscards::mutedLabel(t.settingsCardsImprintProgrammeIntro(), m_form, this));
    column->addSpacing(8);

    auto* headingCaption = new QLabel(t.settingsCardsImprintHeading(), m_form);
    headingCaption->setTextFormat(Qt::PlainText);
    column->addWidget(headingCaption);
    m_heading = new QPlainTextEdit(m_form);
    m_heading->setObjectName(QStringLiteral("imprintHeading"));
    m_heading->setAccessibleName(t.settingsCardsImprintHeading());
    // Without this, Tab would insert a tab character and keyboard users could not leave the box
    // with it.
    m_heading->setTabChangesFocus(true);
    // Two lines high, with the theme's padding around them.
    m_heading->setFixedHeight(multiLineFieldHeight(m_heading, 2));
    column->addWidget(m_heading);
    column->addSpacing(8);

    auto* coversRow = new QHBoxLayout;
    auto* coversTexts = new QVBoxLayout;
    coversTexts->setSpacing(2);
    auto* coversTitle = new QLabel(t.settingsCardsImprintCovers(), m_form);
    coversTitle->setTextFormat(Qt::PlainText);
    coversTexts->addWidget(coversTitle);
    coversTexts->addWidget(settingscards::mutedLabel(t.settingsCardsImprintCoversHint(), m_form, this));
    coversRow->addLayout(coversTexts, 1);
    m_covers = new QCheckBox(m_form);
    m_covers->setObjectName(QStringLiteral("imprintCovers"));
    m_covers->setAccessibleName(t.settingsCardsImprintCovers());
    coversRow->addWidget(m_covers, 0, Qt::AlignVCenter);
    column->addLayout(coversRow);
    column->addSpacing(8);

    auto* saveRow = new QHBoxLayout;
    m_save = new QPushButton(t.settingsCardsSave(), m_form);
    m_save->setObjectName(QStringLiteral("imprintSave"));
    m_save->setIcon(materialicons::icon(QStringLiteral("save"), uicolor::primary(this), 18));
    // The task returned by save() is dropped here; the user learns the outcome from the snack
    // message.
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    saveRow->addWidget(m_save);
    saveRow->addStretch(1);
    column->addLayout(saveRow);
    outer->addWidget(m_form);
    // Hidden until fill() runs, so nothing can be typed that the arriving record would then
    // overwrite.
    m_form->hide();
    return body;
}

// Brings both sources, the injected reader and the direct service call, into one future, so that a
// single wait and a single error path serve both.
FutureTask<void> ImprintCard::load()
{
    QFuture<ImprintInfo> raw;
    if (m_deps.loadRaw) {
        raw = m_deps.loadRaw();
    } else {
        // The direct read happens right here, and its result or exception is packed into a
        // finished future. Without finish() the wait below would not end.
        QPromise<ImprintInfo> promise;
        promise.start();
        try {
            // Without a service the form starts from a default ImprintInfo.
            promise.addResult(m_deps.service ? m_deps.service->getImprintRaw() : ImprintInfo{});
        } catch (...) {
            promise.setException(std::current_exception());
        }
        promise.finish();
        raw = promise.future();
    }
    ImprintInfo record;
    try {
        record = co_await awaitFuture(this, raw);
    } catch (...) {
        // Nothing stored can be read: the form starts from an empty record
        // rather than waiting for ever.
        record = ImprintInfo{};
    }
    fill(record);
}

// Does not touch the author field: its text comes from the settings provider in the constructor,
// not from this raw record.
void ImprintCard::fill(const ImprintInfo& raw)
{
    m_publisher->setText(raw.publisherName);
    m_isbn->setText(raw.publisherIsbn);
    m_email->setText(raw.email);
    m_website->setText(raw.website);
    m_phone->setText(raw.phone);
    // A heading of blanks only, such as "  ", counts as empty and is replaced by the default.
    // Other text is shown as stored, with its outer blanks, which current() later cuts off.
    m_heading->setPlainText(raw.publisherHeading.trimmed().isEmpty() ? ImprintInfo::defaultPublisherHeading()
                                                                     : raw.publisherHeading);
    m_covers->setChecked(raw.publisherShowCovers);
    // Set before loaded() is emitted, so a slot of that signal already sees isLoaded() as true and
    // may call save().
    m_loaded = true;
    m_spinner->hide();
    m_form->show();
    emit loaded();
}

// Trimming affects the ends only: "  Nord Verlag " becomes "Nord Verlag", and line breaks inside
// the heading stay. A cleared heading is returned as empty text, which fill() turns into the
// default the next time such a record is shown.
ImprintInfo ImprintCard::current() const
{
    ImprintInfo info;
    info.authorName = m_author->text().trimmed();
    info.publisherName = m_publisher->text().trimmed();
    info.publisherIsbn = m_isbn->text().trimmed();
    info.email = m_email->text().trimmed();
    info.website = m_website->text().trimmed();
    info.phone = m_phone->text().trimmed();
    info.publisherHeading = m_heading->toPlainText().trimmed();
    info.publisherShowCovers = m_covers->isChecked();
    return info;
}

FutureTask<void> ImprintCard::save()
{
    // Before fill() has run, the publisher and contact fields are blank, and storing them would
    // wipe the saved values.
    if (!m_loaded || !m_deps.settings)
        co_return;
    const AppLocalizations& t = uiTexts(this);
    try {
        // current() is evaluated before the wait starts, so edits made while the store is running
        // are not part of this record. The call is inside the try, so an exception thrown directly
        // by setImprint() is reported just like a failed future.
        co_await awaitFuture(this, m_deps.settings->setImprint(current()));
    } catch (...) {
        showSnack(this, t.settingsCardsError(errorSnackText(std::current_exception())), SnackKind::error);
        co_return;
    }
    showSnack(this, t.settingsCardsImprintSaved());
}

#include "moc_settings_imprint_card.cpp"
