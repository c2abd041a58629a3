#pragma once

#include "screens/export_hub/export_hub.h"
#include "services/epub/epub_export_service.h"

#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;

/// "Hinweis zu KI-Bildern": accepted only through "Verstanden".
class ExportConsentDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportConsentDialog(QWidget* parent);
    /// The whole notice as shown.
    QString noticeText() const;
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* cancelButton() const { return m_cancel; }

    /// Introduction, blank line, the three bullets, blank line, closing sentence.
    static QString notice(const AppLocalizations& t);

private:
    QLabel* m_text;
    QPushButton* m_accept;
    QPushButton* m_cancel;
};

/// "E-Book-Layout": reflowable or fixed; none when dismissed.
class EpubLayoutDialog : public QDialog {
    Q_OBJECT
public:
    explicit EpubLayoutDialog(QWidget* parent);
    std::optional<EpubLayout> choice() const { return m_choice; }
    void choose(EpubLayout layout);

private:
    std::optional<EpubLayout> m_choice;
};

/// A progress dialog that neither a tap outside nor Escape closes; only the
/// flow that opened it does, once.
class ExportBusyDialog : public QDialog {
    Q_OBJECT
public:
    ExportBusyDialog(const QString& status, QWidget* parent);
    void setStatus(const QString& status);
    QString status() const;
    /// Closes it; a second call does nothing.
    void finishByFlow();
    bool isFinished() const { return m_finished; }
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_status;
    bool m_finished = false;
};

/// The sheet "Exportieren": one card per option; a card closes it with its key.
class ExportSheet : public QDialog {
    Q_OBJECT
public:
    ExportSheet(const QList<ExportOption>& options, QWidget* parent);
    /// The key of the tapped card; empty when closed otherwise.
    const QString& chosenKey() const { return m_key; }
    /// The option keys in the order shown.
    QStringList optionKeys() const;
    void choose(const QString& key);

private:
    QString m_key;
    QList<ExportOption> m_options;
};
