#pragma once

#include "models/imprint_info.h"
#include "utils/future_task.h"

#include <QFuture>
#include <QWidget>
#include <functional>
#include <memory>

class CollapsibleCard;
class LayoutPrefs;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class SettingsProvider;
class SettingsService;

/// What the imprint card works with.
struct ImprintCardDeps {
    /// The app-wide imprint (author name at start; "Speichern" goes through it).
    SettingsProvider* settings = nullptr;
    /// Reads the stored record without the deployment defaults.
    SettingsService* service = nullptr;
    /// The card's open state ("settings.imprintExpanded"); null: always open.
    LayoutPrefs* prefs = nullptr;
    /// The stored record as getImprintRaw() reads it; default: that call,
    /// answered from the event loop.
    std::function<QFuture<ImprintInfo>()> loadRaw;
};

/// "Autor & Verlag": the app-wide imprint (author, publisher, ISBN prefix,
/// contacts) and the heading and cover switch of the publisher programme
/// page. The author starts from the holder's imprint, the rest from the
/// stored record (the default heading when it is empty); the fields are
/// filled once. "Speichern" stores every text trimmed and nothing else
/// (no checks); the switch alone stores nothing. A failed store says
/// "Fehler: …" and no success.
class ImprintCard : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kExpandedKey = "settings.imprintExpanded";

    explicit ImprintCard(ImprintCardDeps deps, QWidget* parent = nullptr);

    /// The stored record has arrived and the fields show it.
    bool isLoaded() const { return m_loaded; }
    /// The record "Speichern" would store now.
    ImprintInfo current() const;
    FutureTask<void> save();

    CollapsibleCard* card() const { return m_card; }
    QLineEdit* authorField() const { return m_author; }
    QLineEdit* publisherField() const { return m_publisher; }
    QLineEdit* isbnField() const { return m_isbn; }
    QLineEdit* emailField() const { return m_email; }
    QLineEdit* websiteField() const { return m_website; }
    QLineEdit* phoneField() const { return m_phone; }
    QPlainTextEdit* headingField() const { return m_heading; }
    QCheckBox* coversSwitch() const { return m_covers; }
    QPushButton* saveButton() const { return m_save; }

signals:
    /// The stored record arrived (or its read failed) and the form is shown.
    void loaded();

private:
    QWidget* buildBody();
    FutureTask<void> load();
    void fill(const ImprintInfo& raw);

    ImprintCardDeps m_deps;
    bool m_loaded = false;
    /// The body until the card first opens and adopts it.
    std::unique_ptr<QWidget> m_unadoptedBody;
    CollapsibleCard* m_card = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_form = nullptr;
    QLineEdit* m_author = nullptr;
    QLineEdit* m_publisher = nullptr;
    QLineEdit* m_isbn = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_website = nullptr;
    QLineEdit* m_phone = nullptr;
    QPlainTextEdit* m_heading = nullptr;
    QCheckBox* m_covers = nullptr;
    QPushButton* m_save = nullptr;
};
