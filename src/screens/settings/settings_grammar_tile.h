#pragma once

#include "utils/future_task.h"

#include <QString>
#include <QWidget>
#include <optional>

class AppLocalizations;
class LanguageToolService;
class QLineEdit;
class QPushButton;
class SettingsService;
struct LanguageToolConfig;

/// Why a typed server address cannot be used, none when it can: blank is
/// the public API; otherwise, without its trailing slashes, it must be an
/// absolute http or https address with a host name.
std::optional<QString> languageToolAddressProblem(const AppLocalizations& t, const QString& typedUrl);

/// The grammar-check server under the switch "LanguageTool (Grammatik &
/// Stil)": its address (blank for the public API), user name and API key of
/// a paid account. The fields are read from the (in-memory) store once when the tile is
/// made (make a new tile each time the switch comes on). "Speichern" stores
/// the three values trimmed; "Verbindung testen" saves, then checks
/// "Das ist ein test." in "de-DE" and reports the outcome in one message.
class LanguageToolConfigTile : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTestLanguage = QStringLiteral("de-DE");
    static inline const QString kTestText = QStringLiteral("Das ist ein test.");

    LanguageToolConfigTile(SettingsService& settings, LanguageToolService& service, QWidget* parent = nullptr);

    /// The three fields trimmed.
    LanguageToolConfig current() const;
    bool isTesting() const { return m_testing; }

    /// Stores the fields; true when they were stored.
    bool save();
    FutureTask<void> test();

    QLineEdit* urlField() const { return m_url; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* keyField() const { return m_key; }
    QPushButton* testButton() const { return m_test; }
    QPushButton* saveButton() const { return m_save; }

signals:
    /// A test has ended (its message is shown).
    void tested();

private:
    void load();
    void refresh();

    SettingsService& m_settings;
    LanguageToolService& m_service;
    bool m_testing = false;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_key = nullptr;
    QPushButton* m_test = nullptr;
    QWidget* m_testSpinner = nullptr;
    QPushButton* m_save = nullptr;
};
