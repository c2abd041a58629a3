#pragma once

#include "screens/settings/settings_key_section.h"
#include "screens/settings/settings_options.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <functional>

class CollapsibleCard;
class OpenAiClient;
class QBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SettingsLinkCard;

/// The other settings areas the list shows or links to; the app implements
/// it once.
class SettingsAreas {
public:
    enum class Link { authorManager, podSettings, isbnAdmin };
    virtual ~SettingsAreas() = default;

    /// The cards of the other areas, each made with `parent`; null: left out.
    virtual QWidget* makeImprintCard(QWidget* parent) = 0;
    virtual QWidget* makeCloudCard(QWidget* parent) = 0;
    virtual QWidget* makeStorageCard(QWidget* parent) = 0;
    /// Whether the list links to `link`; a link not offered is left out.
    virtual bool offers(Link link) const = 0;
    virtual void showAuthorManager(QWidget* context) = 0;
    /// The print-service settings, shown as a page of their own over the list.
    virtual QWidget* makePodSettings(QWidget* parent) = 0;
    virtual void showIsbnAdmin(QWidget* context) = 0;
};

/// What the settings screen reads, writes and opens. Null holders leave
/// their sections out.
struct SettingsScreenDeps {
    SettingsOptionsDeps options;
    OpenAiClient* openAi = nullptr;
    /// Reads the stored AI key; empty: the section reads nothing and keeps its buttons off.
    SettingsKeySection::KeyReader readApiKey;
    /// The other settings areas; none: their cards and links are left out.
    std::shared_ptr<SettingsAreas> areas;
    /// Opens with the AI key field in view and focused (asked for by a missing key).
    bool focusApiKey = false;
};

/// The app-wide settings in one scrolling list: imprint, author manager,
/// print service, cloud account (with a backend), the "OpenAI" card with
/// key and image options, "Hilfe & Spielereien", "Funktionen", the ISBN
/// pool (with a backend) and the image storage. Every control writes at
/// once; the screen follows the holders whenever they notify. In a review
/// session every control below the read-only banner is disabled (pointer
/// and keyboard alike); only "Abmelden" and "Schließen" stay usable.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kModalId = "settings";
    static constexpr int kMaxWidth = 760;
    static constexpr int kMaxHeight = 840;
    static constexpr int kGap = 20;
    static constexpr int kCompactGap = 8;

    explicit SettingsScreen(SettingsScreenDeps deps, QWidget* parent = nullptr);

    /// Brings every section up to date with the holders.
    void refresh();
    bool isReviewSession() const;
    bool isCompact() const { return m_compact; }
    /// The gap between sections now (20, or 8 below 600 px).
    int sectionGap() const;
    /// The object names of the sections shown, top to bottom.
    QStringList sectionOrder() const;

    SettingsKeySection* keySection() const { return m_key; }
    ImageOptionsSection* imageOptions() const { return m_image; }
    FunOptionsSection* funOptions() const { return m_fun; }
    FeatureOptionsSection* featureOptions() const { return m_features; }
    QWidget* body() const { return m_body; }
    QWidget* banner() const { return m_banner; }
    QToolButton* signOutButton() const { return m_signOut; }
    QToolButton* closeButton() const { return m_closeButton; }
    /// The page shown over the list (the print-service settings), or null.
    QWidget* pushedPage() const { return m_pushed; }
    void openPodSettings();
    void closePushedPage();
    /// Scrolls the AI key field into view and puts the cursor there.
    void focusApiKey();

    /// Signs out, then closes the screen; a failure is shown and the screen stays.
    FutureTask<void> signOut();

signals:
    /// "Schließen" was pressed or the sign-out went through; without a
    /// receiver the screen only hides.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void applyWidth();
    void addSection(QWidget* section, const QString& name);
    void close();

    SettingsScreenDeps m_deps;
    class QStackedWidget* m_stack = nullptr;
    QWidget* m_pushed = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_banner = nullptr;
    QToolButton* m_signOut = nullptr;
    QToolButton* m_closeButton = nullptr;
    SettingsKeySection* m_key = nullptr;
    ImageOptionsSection* m_image = nullptr;
    FunOptionsSection* m_fun = nullptr;
    FeatureOptionsSection* m_features = nullptr;
    QWidget* m_cloudCard = nullptr;
    CollapsibleCard* m_openAiCard = nullptr;
    QWidget* m_isbnLink = nullptr;
    QList<QWidget*> m_sections;
    bool m_compact = false;
    bool m_signingOut = false;
};

/// Shows the settings screen as the modal "settings" (760 × 840 until the
/// user resizes it) over the window of `context`; returns when it is closed.
void showSettingsScreen(QWidget* context, SettingsScreenDeps deps, class LayoutPrefs* prefs);
