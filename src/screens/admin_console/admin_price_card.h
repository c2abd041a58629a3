#pragma once

#include "models/admin_records.h"

#include <QFrame>

class FxRateService;
class AdminService;
class QBoxLayout;
class QCheckBox;
class QLineEdit;
class QPushButton;

/// The shortest decimal text that reads back to `value`, with at least one
/// digit after the decimal comma: 1 → "1,0", 1.35 → "1,35".
QString adminDecimalText(double value);
/// A typed decimal (comma or point); 1.0 when it is not a finite number.
double adminParseDecimal(const QString& text);
/// The trimmed code in capitals; "EUR" when empty.
QString adminCurrencyCode(const QString& text);
/// "0,9234": a rate with exactly four decimals and a comma.
QString adminRateText(double rate);

/// Edits how AI costs are shown to users: margin factor, currency and USD
/// rate, optionally fetched daily. Lives inside the AI usage tab.
class AdminPriceCard : public QFrame {
    Q_OBJECT
public:
    AdminPriceCard(AdminService* admin, FxRateService* fxRates, QWidget* parent = nullptr);

    /// Puts a loaded pricing into the fields, overwriting unsaved edits.
    void fill(const AiPricing& pricing);
    void savePricing();
    void fetchRateNow();

    QLineEdit* factorField() const { return m_factor; }
    QLineEdit* currencyField() const { return m_currency; }
    QLineEdit* rateField() const { return m_rate; }
    QCheckBox* autoRate() const { return m_auto; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* fetchButton() const { return m_fetch; }
    bool savingPrice() const { return m_saving; }
    bool fetchingRate() const { return m_fetching; }
    bool wideLayout() const { return m_wide; }
    /// One row of fields and button (inner width from 480), else stacked; the
    /// tab decides from the width it gives the card.
    void setWideLayout(bool wide);

signals:
    /// The backend accepted a save (the tab reloads).
    void saved();

private:
    void updateRateField();
    void updateBusy();

    AdminService* m_admin;
    FxRateService* m_fxRates;
    QLineEdit* m_factor;
    QLineEdit* m_currency;
    QLineEdit* m_rate;
    QCheckBox* m_auto;
    QPushButton* m_save;
    QPushButton* m_fetch;
    QBoxLayout* m_fields;
    QBoxLayout* m_pair;
    bool m_saving = false;
    bool m_fetching = false;
    bool m_wide = true;
};
