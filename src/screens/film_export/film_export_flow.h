#pragma once

#include "screens/film_export/film_progress_state.h"
#include "widgets/file_dialogs.h"

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class BookEditorProvider;
class CloudProvider;
class LayoutPrefs;
class PdfExportService;
class QLabel;
class QProgressBar;
class QPushButton;
class SettingsProvider;
class Timer;
class TimerSource;
class QVBoxLayout;

/// The questions of the film export: the program's dialogs, each answer
/// ending once its dialog closed; tests derive from it to script them.
class FilmExportQuestions {
public:
    virtual ~FilmExportQuestions() = default;
    /// A simple list dialog: the index of the picked entry, none when dismissed.
    virtual QFuture<std::optional<int>> choose(QWidget* parent, const QString& title, const QStringList& entries);
    /// The alert without ffmpeg: true for "Bildfolge erstellen".
    virtual QFuture<bool> encoderMissing(QWidget* parent);
};

/// What the film export reaches.
struct FilmExportDeps {
    /// The account check; null: nobody can be signed in.
    CloudProvider* cloud = nullptr;
    /// The shared print PDF service.
    PdfExportService* pdf = nullptr;
    /// The app-wide presentation defaults behind the book's own settings.
    LayoutPrefs* prefs = nullptr;
    /// The imprint of the PDF.
    SettingsProvider* settings = nullptr;
    /// Finds ffmpeg; empty: the system's.
    std::function<std::optional<QString>()> ffmpeg;
    /// The bytes of an application asset ("music/track1.wav"); none when it cannot be read.
    std::function<std::optional<QByteArray>(const QString& assetPath)> loadAsset;
    /// The clock of the progress dialog; null: the system's.
    TimerSource* clock = nullptr;
    std::shared_ptr<FilmExportQuestions> questions = std::make_shared<FilmExportQuestions>();
    /// Folder picker and "Ordner öffnen".
    FileDialogs files = FileDialogs::standard();
};

/// The folder base of a film: the title's slug, "buch" when nothing is left.
QString filmFolderBase(const QString& title);

/// The modal progress of the film export: one row per step, a bar, elapsed
/// and remaining time, and "Abbrechen". Neither Escape nor a click outside
/// closes it; only the flow does.
class FilmProgressDialog : public QDialog {
    Q_OBJECT
public:
    FilmProgressDialog(FilmProgressState* state, TimerSource& clock, QWidget* parent);
    ~FilmProgressDialog() override;
    void finishByFlow();
    void reject() override {}

    /// Rebuilds every line from the state.
    void refresh();
    QStringList rowTexts() const;
    QString detailText() const;
    QString timeText() const;
    QProgressBar* bar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* cancellingLabel() const { return m_cancelling; }

signals:
    /// "Abbrechen" was pressed; the state is asked to stop right after.
    void cancelRequested();

private:
    QPointer<FilmProgressState> m_state;
    QList<QLabel*> m_rows;
    QLabel* m_detail;
    QLabel* m_time;
    QLabel* m_cancelling;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QVBoxLayout* m_rowBox;
    std::unique_ptr<Timer> m_ticker;
    bool m_finished = false;
};

/// The film export of the open book: format, music, effects, encoder check,
/// folder, then the book PDF at 150 dpi, frames and film, with progress;
/// the outcome is shown on screen. Ends silently once `context` is gone.
QFuture<void> runFilmExport(QWidget* context, BookEditorProvider& book, double secondsPerPage,
                            const FilmExportDeps& deps);
