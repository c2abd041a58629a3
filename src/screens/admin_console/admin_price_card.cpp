/*
 * Shows and edits the AI price settings, converting between numbers and decimal-comma text. fill()
 * puts loaded values into the fields, and savePricing() parses them again and sends them to the
 * backend. fetchRateNow() only writes a rate into its field, so it takes effect with a later save.
 * Both requests run as coroutines that hold the card weakly, because it may be deleted while they
 * wait. Each has its own busy flag, which blocks a second start and drives the buttons through
 * updateBusy().
 */
#include "screens/admin_console/admin_price_card.h"

#include "screens/admin_console/admin_console_texts.h"
#include "services/cloud/admin_service.h"
#include "services/pod/fx_rate_service.h"
#include "theme/material_icons.h"
#include "utils/future_task.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <cmath>

QString adminDecimalText(double value)
{
    // The C locale gives a decimal point whatever the system language. Grouping commas have to go
    // before the point becomes a comma, or the two could not be told apart. 1234.5 ends as
    // "1234,5", and 2 goes through "2" and "2.0" to "2,0".
    QString text = QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
    text.remove(QLatin1Char(','));
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

double adminParseDecimal(const QString& text)
{
    QString normalised = text.trimmed();
    // Only one separator is understood: "1,35" becomes "1.35" and parses, while "1.234,5" becomes
    // "1.234.5", fails and yields 1.0.
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normalised.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 1.0;
}

QString adminCurrencyCode(const QString& text)
{
    // Trimming comes before the empty check, so a field of blanks also gives "EUR"; " usd " gives
    // "USD".
    const QString code = text.trimmed().toUpper();
    return code.isEmpty() ? QStringLiteral("EUR") : code;
}

QString adminRateText(double rate)
{
    // QString::number ignores the locale and writes a point, so one replacement is enough: 1.35
    // gives "1,3500".
    return QString::number(rate, 'f', 4).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Either service may be null: savePricing() then does nothing, and fetchRateNow() reports that no
// rate was found.
AdminPriceCard::AdminPriceCard(AdminService* admin, FxRateService* fxRates, QWidget* parent)
    : QFrame(parent), m_admin(admin), m_fxRates(fxRates)
{
    setObjectName(QStringLiteral("adminPriceCard"));
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    if (materialicons::available())
        icon->setPixmap(materialicons::pixmap(QStringLiteral("sell"), uicolor::text(this), 18));
    head->addWidget(icon);
    head->addSpacing(8);
    auto* title = new QLabel(AdminConsoleTexts::priceHeading(), this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    head->addWidget(title, 1);
    column->addLayout(head);
    column->addSpacing(2);
    auto* explain = new QLabel(AdminConsoleTexts::priceExplain(), this);
    explain->setWordWrap(true);
    QFont small = explain->font();
    small.setPixelSize(12);
    explain->setFont(small);
    explain->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
    column->addWidget(explain);
    column->addSpacing(10);

    m_factor = new QLineEdit(this);
    m_factor->setObjectName(QStringLiteral("adminPriceFactor"));
    m_factor->setPlaceholderText(AdminConsoleTexts::factorHint());
    m_factor->setToolTip(AdminConsoleTexts::factor());
    m_factor->setAccessibleName(AdminConsoleTexts::factor());
    m_currency = new QLineEdit(this);
    m_currency->setObjectName(QStringLiteral("adminPriceCurrency"));
    m_currency->setFixedWidth(90);
    m_currency->setPlaceholderText(QStringLiteral("EUR"));
    m_currency->setToolTip(AdminConsoleTexts::currency());
    m_currency->setAccessibleName(AdminConsoleTexts::currency());
    m_rate = new QLineEdit(this);
    m_rate->setObjectName(QStringLiteral("adminPriceRate"));
    m_rate->setPlaceholderText(AdminConsoleTexts::rateHint());
    m_save = new QPushButton(AdminConsoleTexts::save(), this);
    m_save->setObjectName(QStringLiteral("adminPriceSave"));
    connect(m_save, &QPushButton::clicked, this, &AdminPriceCard::savePricing);

    auto labelled = [this](const QString& label, QWidget* field) {
        auto* box = new QWidget(this);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        auto* caption = new QLabel(label, box);
        // The caption's name is built from the field's, so a field needs its object name before
        // this helper runs. updateRateField() looks up "adminPriceRateLabel", which comes from
        // here.
        caption->setObjectName(field->objectName() + QStringLiteral("Label"));
        v->addWidget(caption);
        v->addWidget(field);
        return box;
    };
    QWidget* factorBox = labelled(AdminConsoleTexts::factor(), m_factor);
    QWidget* currencyBox = labelled(AdminConsoleTexts::currency(), m_currency);
    QWidget* rateBox = labelled(AdminConsoleTexts::rate(), m_rate);

    // A plain QBoxLayout is used because its direction can change later. setWideLayout() turns
    // this outer one, while the currency and rate pair stays side by side in both layouts.
    m_fields = new QBoxLayout(QBoxLayout::LeftToRight);
    m_fields->setSpacing(10);
    m_pair = new QBoxLayout(QBoxLayout::LeftToRight);
    m_pair->setSpacing(10);
    m_pair->addWidget(currencyBox);
    m_pair->addWidget(rateBox, 1);
    m_fields->addWidget(factorBox, 1);
    m_fields->addLayout(m_pair, 2);
    m_fields->addWidget(m_save, 0, Qt::AlignRight | Qt::AlignBottom);
    column->addLayout(m_fields);

    column->addSpacing(6);
    m_auto = new QCheckBox(AdminConsoleTexts::autoRateTitle(), this);
    m_auto->setObjectName(QStringLiteral("adminPriceAuto"));
    column->addWidget(m_auto);
    auto* autoHint = new QLabel(AdminConsoleTexts::autoRateSubtitle(), this);
    autoHint->setWordWrap(true);
    autoHint->setFont(small);
    autoHint->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
    column->addWidget(autoHint);
    // toggled also fires when code changes the box, so a change made by fill() reaches the rate
    // field too.
    connect(m_auto, &QCheckBox::toggled, this, &AdminPriceCard::updateRateField);

    column->addSpacing(6);
    m_fetch = new QPushButton(AdminConsoleTexts::fetchRate(), this);
    m_fetch->setObjectName(QStringLiteral("adminPriceFetch"));
    m_fetch->setFlat(true);
    if (materialicons::available())
        m_fetch->setIcon(materialicons::icon(QStringLiteral("public"), uicolor::primary(this), 18));
    connect(m_fetch, &QPushButton::clicked, this, &AdminPriceCard::fetchRateNow);
    column->addWidget(m_fetch, 0, Qt::AlignLeft);
    // No toggled signal has fired yet, so the initial state is applied by hand.
    updateRateField();
}

void AdminPriceCard::fill(const AiPricing& pricing)
{
    m_factor->setText(adminDecimalText(pricing.marginFactor));
    m_currency->setText(pricing.currency);
    m_rate->setText(adminDecimalText(pricing.usdRate));
    m_auto->setChecked(pricing.rateAuto);
    // toggled stays silent if the box already had the loaded state, so the rate field is updated
    // explicitly.
    updateRateField();
}

void AdminPriceCard::updateRateField()
{
    const bool automatic = m_auto->isChecked();
    // Disabling keeps the text, and savePricing() still reads and sends it in automatic mode.
    m_rate->setEnabled(!automatic);
    if (auto* label = findChild<QLabel*>(QStringLiteral("adminPriceRateLabel")))
        label->setText(automatic ? AdminConsoleTexts::rateAuto() : AdminConsoleTexts::rate());
    m_rate->setAccessibleName(automatic ? AdminConsoleTexts::rateAuto() : AdminConsoleTexts::rate());
}

void AdminPriceCard::updateBusy()
{
    m_save->setEnabled(!m_saving);
    m_save->setText(m_saving ? QStringLiteral("…") : AdminConsoleTexts::save());
    m_fetch->setEnabled(!m_fetching);
}

void AdminPriceCard::setWideLayout(bool wide)
{
    // m_wide starts as true, matching the direction set in the constructor, so a first call with
    // true changes nothing.
    if (wide == m_wide)
        return;
    m_wide = wide;
    m_fields->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_fields->setAlignment(m_save, wide ? Qt::AlignRight | Qt::AlignBottom : Qt::AlignRight);
}

void AdminPriceCard::fetchRateNow()
{
    if (m_fetching)
        return;
    // The code is taken once, so the success message names the currency that was requested even if
    // the field is edited meanwhile.
    const QString code = adminCurrencyCode(m_currency->text());
    m_fetching = true;
    updateBusy();
    // Without a rate service an already finished, empty result is used, which ends in the usual
    // failure message and resets the busy flag.
    QFuture<std::optional<double>> future = m_fxRates
        ? m_fxRates->usdTo(code)
        : QtFuture::makeReadyFuture(std::optional<double>());
    // Everything is passed as a parameter because a coroutine copies its parameters into its
    // frame. Captures would belong to the temporary lambda, which is gone once the first wait
    // suspends.
    [](QPointer<AdminPriceCard> self, QString code, QFuture<std::optional<double>> future) -> FutureTask<void> {
        std::optional<double> rate;
        try {
            rate = co_await awaitFuture(self.data(), future);
        } catch (...) {
            rate.reset();
        }
        // The card may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self)
            co_return;
        self->m_fetching = false;
        self->updateBusy();
        // An exception, an empty result and a rate of zero or below all end in the same error
        // message and leave the field as it was.
        if (rate && *rate > 0) {
            // The field gets the full precision and the message four decimals: 0.923456 appears as
            // "0,923456" and "0,9235".
            self->m_rate->setText(adminDecimalText(*rate));
            showSnack(self, uiTexts(self).adminConsoleRateResult(adminRateText(*rate), code), SnackKind::success);
        } else {
            showSnack(self, AdminConsoleTexts::rateFailed(), SnackKind::error);
        }
    }(this, code, future);
}

void AdminPriceCard::savePricing()
{
    if (m_saving || !m_admin)
        return;
    m_saving = true;
    updateBusy();
    // Unreadable input does not stop the save: a factor or rate that fails to parse is sent as
    // 1.0.
    const double factor = adminParseDecimal(m_factor->text());
    const QString code = adminCurrencyCode(m_currency->text());
    const double rate = adminParseDecimal(m_rate->text());
    [](QPointer<AdminPriceCard> self, QFuture<bool> future) -> FutureTask<void> {
        // There are three outcomes: an exception shows its own error, false shows the general save
        // error, and true confirms the save.
        bool ok = false;
        std::exception_ptr failure;
        try {
            ok = co_await awaitFuture(self.data(), future);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // The flag is cleared before the outcome is handled, so the card is already usable again
        // when saved() reaches its listeners.
        self->m_saving = false;
        self->updateBusy();
        if (failure) {
            showErrorSnackBar(self, failure);
        } else if (ok) {
            showSnack(self, AdminConsoleTexts::priceSaved(), SnackKind::success);
            emit self->saved();
        } else {
            showSnack(self, AdminConsoleTexts::saveFailed(), SnackKind::error);
        }
    }(this, m_admin->setAiPricing(factor, code, rate, m_auto->isChecked()));
}

#include "moc_admin_price_card.cpp"
