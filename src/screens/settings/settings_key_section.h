#pragma once

#include "utils/future_task.h"

#include <QFuture>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class OpenAiClient;
class QAction;
class QLineEdit;
class QPushButton;
class SettingsProvider;

/// The AI key part of the settings screen: the key field (bullets while
/// hidden), "Speichern", "Verbindung testen" and "Key entfernen". The stored
/// key is read off the UI thread when the section starts; until that read
/// has answered (or failed) the three buttons stay disabled, so that a save
/// or a test can never overwrite a stored key the field has not shown yet.
/// The key is kept only in the secure settings store and never logged.
class SettingsKeySection : public QWidget {
    Q_OBJECT
public:
    /// Reads the stored key (trimmed; none when missing); may fail.
    using KeyReader = std::function<QFuture<std::optional<QString>>()>;

    SettingsKeySection(SettingsProvider* settings, OpenAiClient* openAi, KeyReader readKey,
                       QWidget* parent = nullptr);

    /// The stored key has been read (or the read failed).
    bool isLoaded() const { return m_loaded; }
    bool isTesting() const { return m_testing; }
    bool isKeyHidden() const { return m_hidden; }

    void save();
    void remove();
    FutureTask<void> test();
    void setKeyHidden(bool hidden);

    QLineEdit* keyField() const { return m_field; }
    QAction* visibilityAction() const { return m_visibility; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* testButton() const { return m_test; }
    QPushButton* removeButton() const { return m_remove; }
    QWidget* testSpinner() const { return m_testSpinner; }

signals:
    /// The stored key has been read (or its read failed).
    void loaded();
    /// A connection test ended and its message was shown.
    void testFinished(const QString& message);

private:
    FutureTask<void> load(KeyReader readKey);
    /// Stores the field's text; false (with an error message) when the store refused.
    bool store();
    void refreshButtons();

    SettingsProvider* m_settings;
    OpenAiClient* m_openAi;
    QLineEdit* m_field = nullptr;
    QAction* m_visibility = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_remove = nullptr;
    QWidget* m_testSpinner = nullptr;
    bool m_loaded = false;
    bool m_testing = false;
    bool m_hidden = true;
};
