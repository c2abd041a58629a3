#pragma once

#include "models/cinema_settings.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;
class CinemaAudio;
class CinemaPlayer;
class CollapsibleCard;
class LayoutPrefs;
class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;

/// What the presentation hands its settings sheet.
struct CinemaSettingsSheetOptions {
    /// The settings in force when the sheet opens.
    CinemaSettings settings;
    /// The book has its own settings.
    bool perBook = false;
    /// The session may not change the book (a read-only role or a locked
    /// book): the per-book box is disabled, and changes of a book with its
    /// own settings hold for this presentation only (see cinemaSettingsTargetFor).
    bool bookReadOnly = false;
    /// The group flags, and the app-wide defaults read when the per-book box is cleared.
    LayoutPrefs* prefs = nullptr;
    /// Makes the preview player; CinemaAudio::shared() when null.
    CinemaAudio* audio = nullptr;
};

/// What the sheet left behind when it closed.
struct CinemaSettingsSheetResult {
    /// The settings the sheet showed last.
    CinemaSettings settings;
    bool perBook = false;
    /// Some control reported a change.
    bool settingsChanged = false;
    /// The per-book box was changed (and may have been changed back).
    bool perBookChanged = false;
};

/// Where a value the sheet reports belongs.
enum class CinemaSettingsTarget {
    /// The book's own settings (`setBookCinemaSettings`).
    book,
    /// The app-wide defaults (`CinemaSettings::save`).
    appDefaults,
    /// Only the running presentation: a read-only session never writes the book.
    presentation,
};

/// The store for a change: a book with its own settings keeps them, unless
/// the session may not change the book; without own settings the app-wide
/// defaults take it, read-only or not.
CinemaSettingsTarget cinemaSettingsTargetFor(bool usesBookSettings, bool bookReadOnly);

/// Closed-group summary of "Anzeige & Text": "68 px · Klassisch".
QString cinemaDisplaySummary(const CinemaSettings& s);
/// Closed-group summary of "Effekte & Übergänge": up to three effect labels
/// joined by " · " (" …" when there are more), "—" when none is on.
QString cinemaEffectsSummary(const AppLocalizations& t, const CinemaSettings& s);
/// Closed-group summary of "Wiedergabe & Ton": "12 s" and " · ♪" with music on.
QString cinemaPlaybackSummary(const CinemaSettings& s);
/// Seconds a page of `words` words stays in auto-play, as the example shows them.
double cinemaPageSecondsForWords(const CinemaSettings& s, int words);
/// "Beispiel: kurze Seite (10 Wörter) 17 s · lange Seite (60 Wörter) 42 s".
QString cinemaTempoExample(const AppLocalizations& t, const CinemaSettings& s);

/// The sheet in which the presenter changes the presentation settings while
/// the cinema runs. It edits one CinemaSettings value and reports every
/// change at once; the presentation decides where to store it. Three
/// collapsible groups remember whether they were open. A music track can be
/// previewed; the presentation is told when a preview starts and ends.
class CinemaSettingsSheet : public QWidget {
    Q_OBJECT
public:
    explicit CinemaSettingsSheet(CinemaSettingsSheetOptions options, QWidget* parent = nullptr);
    ~CinemaSettingsSheet() override;

    const CinemaSettings& current() const { return m_s; }
    bool perBook() const { return m_perBook; }
    CinemaSettingsSheetResult result() const;

    /// Makes `next` the shown value and reports it.
    void update(const CinemaSettings& next);
    /// The per-book box: cleared, the controls jump to the app-wide defaults
    /// before the presentation hears of it.
    void setPerBook(bool on);
    /// Starts the preview of `track`, or stops it when it is the one playing.
    void togglePreview(CinemaMusic track);
    void stopPreview();
    /// The track being previewed, none while nothing plays.
    std::optional<CinemaMusic> previewedTrack() const { return m_previewed; }
    /// Ends a running preview and releases the player (also done on destruction).
    void closeSheet();
    /// Closes the sheet and reports what it left behind (`closed`).
    void finish();

    CollapsibleCard* displayGroup() const { return m_groups[0]; }
    CollapsibleCard* effectsGroup() const { return m_groups[1]; }
    CollapsibleCard* playbackGroup() const { return m_groups[2]; }

signals:
    void closeRequested();
    /// The complete new value after every single change.
    void changed(const CinemaSettings& settings);
    /// The box "Einstellungen für dieses Buch speichern" changed.
    void perBookChanged(bool on);
    /// True when a music preview starts, false when it ends (each once per preview).
    void musicPreviewChanged(bool playing);
    /// The sheet has closed, when every change has been reported.
    void closed(const CinemaSettingsSheetResult& result);

private:
    struct Binding;
    void build();
    QWidget* buildDisplay();
    QWidget* buildEffects();
    QWidget* buildPlayback();
    void refresh();
    void refreshPreviewButtons();

    QWidget* addSwitch(QWidget* body, const char* name, bool CinemaSettings::* field, const QString& title,
                       const QString& subtitle = {});
    struct SliderSpec {
        double min;
        double step;
        int steps;
    };
    QWidget* addSlider(QWidget* body, const char* name, double CinemaSettings::* field, SliderSpec range,
                       const QString& heading, const QString& icon, std::function<QString(double)> format);
    template <class E>
    QWidget* addChoice(QWidget* body, const char* name, E CinemaSettings::* field, const QString& heading,
                       const QList<std::pair<E, QString>>& items);
    void showWhen(QWidget* row, std::function<bool(const CinemaSettings&)> shown);

    CinemaSettingsSheetOptions m_options;
    CinemaSettings m_s;
    bool m_perBook;
    bool m_settingsChanged = false;
    bool m_perBookChanged = false;
    bool m_closed = false;

    std::unique_ptr<CinemaPlayer> m_preview;
    QMetaObject::Connection m_previewEnd;
    std::optional<CinemaMusic> m_previewed;

    std::vector<std::function<void()>> m_refreshers;
    QCheckBox* m_perBookBox = nullptr;
    QLabel* m_perBookHint = nullptr;
    CollapsibleCard* m_groups[3] = {nullptr, nullptr, nullptr};
    /// Group bodies not yet adopted by their (never opened) group.
    std::unique_ptr<QWidget> m_bodies[3];
    QComboBox* m_musicBox = nullptr;
    QToolButton* m_musicPreviewButton = nullptr;
    QLabel* m_musicCredit = nullptr;
    QLabel* m_tempoExample = nullptr;
};

/// Opens the sheet as a dark bottom sheet over `parent`'s window (at most
/// 820 wide, at most 80 % of the window high) and returns it at once; it
/// reports `closed` once its dialog has closed.
CinemaSettingsSheet* showCinemaSettingsSheet(QWidget* parent, CinemaSettingsSheetOptions options);
