#pragma once

#include "models/admin_records.h"
#include "screens/admin_console/admin_console_env.h"

#include <QWidget>
#include <memory>
#include <optional>

class AdminPriceCard;
class QBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

/// The tokens threshold field's text: thousands rounded half away from zero
/// (1500 → "2", 400 → "0"); empty when the threshold is off.
QString adminTokenThresholdText(qint64 tokens);
/// The images threshold field's text; empty when the threshold is off.
QString adminImageThresholdText(qint64 images);
/// A threshold field read as a whole number; 0 when empty or not a number.
qint64 adminParseThreshold(const QString& text);
/// An average with exactly one decimal and a point: 2.5 → "2.5", 12 → "12.0".
QString adminAverageText(double value);
/// Rows flagged as unusual or over a limit.
int adminFlaggedCount(const AiUsageReport& report);

/// The AI usage tab: consumption per account, the daily alarm thresholds and
/// the AI display price.
class AdminAiUsageTab : public QWidget {
    Q_OBJECT
public:
    explicit AdminAiUsageTab(const AdminConsoleEnv& env, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    int days() const { return m_days; }
    bool savingThresholds() const { return m_savingThresholds; }
    QLineEdit* imagesField() const { return m_images; }
    QLineEdit* tokensField() const { return m_tokens; }
    AdminPriceCard* priceCard() const { return m_price; }
    /// The controls sit beside the heading (from 480 px) or under it.
    bool controlsWide() const { return m_controlsWide; }
    /// The thresholds' button sits beside the fields (from 420 px) or under them.
    bool thresholdsWide() const { return m_thresholdsWide; }

    void load();
    void chooseDays(int days);
    void saveThresholds();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void arrange();
    QWidget* consumerCard(const AiConsumer& row, qint64 days, QWidget* parent);

    AdminConsoleEnv m_env;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<AiUsageReport> m_report;
    int m_days = 14;
    bool m_savingThresholds = false;
    // The fields outlive rebuilds of the list: they belong to the tab.
    QLineEdit* m_images;
    QLineEdit* m_tokens;
    QPushButton* m_saveThresholds;
    AdminPriceCard* m_price;
    QWidget* m_thresholdsCard;
    QBoxLayout* m_thresholdsRow = nullptr;
    QBoxLayout* m_controlsRow = nullptr;
    QWidget* m_content = nullptr;
    bool m_controlsWide = true;
    bool m_thresholdsWide = true;
};
