#pragma once

#include "utils/constants.h"

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QString>
#include <optional>

class CloudProvider;
class ImageGenerator;
class LayoutPrefs;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

/// What the style picker and its sample tools use of the program. Start-up
/// fills the app-wide set; tests pass their own. Null members are missing
/// services: no cloud holder means no administrator, no image service means
/// no samples can be made.
/// The desktop around the samples: the program's picture cache and file
/// manager, unless a test overrides them.
class StyleDesktop {
public:
    virtual ~StyleDesktop() = default;
    /// Drops a rewritten picture from the decoded-picture cache.
    virtual void forgetPicture(const QString& path);
    /// Shows a folder in the desktop's file manager (a missing one is no error).
    virtual void openFolder(const QString& folder);

    static StyleDesktop& standard();
};

struct StyleServices {
    LayoutPrefs* prefs = nullptr;
    const CloudProvider* cloud = nullptr;
    ImageGenerator* images = nullptr;
    /// Where samples and the order file are written and looked for first;
    /// empty: "style_samples" in the application support folder.
    QString sampleFolder;
    /// The shipped samples and order; empty: "assets/style_samples" beside the program.
    QString assetFolder;
    /// The picture cache and file manager; none: the program's own.
    StyleDesktop* desktop = nullptr;

    StyleDesktop& desktopOrStandard() const { return desktop ? *desktop : StyleDesktop::standard(); }
};

/// The services start-up registered (all null until then).
const StyleServices& appStyleServices();
void setAppStyleServices(StyleServices services);

namespace stylesamples {

/// The writable sample folder, native separators.
QString sampleFolder(const StyleServices& services);
/// The folder of the shipped samples, native separators.
QString assetFolder(const StyleServices& services);
/// "_order.json" in the writable sample folder.
QString orderFilePath(const StyleServices& services);
/// The shipped "_order.json".
QString assetOrderFilePath(const StyleServices& services);
/// The style's sample in the writable folder when that file exists, else the
/// shipped one when it exists, else empty.
QString samplePicturePath(const StyleServices& services, const BookArtStyle& style);

/// The request for one sample: the pieces joined as they are, nothing trimmed.
QString samplePrompt(const QString& scene, const BookArtStyle& style);

/// The bytes stored for a sample: JPEG of quality 88 with the longer side at
/// most 640 (shrunk by area averaging); undecodable bytes unchanged.
QByteArray _optimizeSampleBytes(const QByteArray& bytes);

/// Optimises, writes (flushed to disk) and drops the style's sample from the
/// picture cache; the German error text on failure.
std::optional<QString> storeSample(const StyleServices& services, const BookArtStyle& style, const QByteArray& bytes);

} // namespace stylesamples

/// The scene dialog ("Beispiel-Szene beschreiben"): the field starts with the
/// remembered scene; "Weiter" remembers the trimmed text.
class StyleSceneDialog : public QDialog {
    Q_OBJECT
public:
    StyleSceneDialog(LayoutPrefs* prefs, QWidget* parent = nullptr);
    QPlainTextEdit* field() const { return m_field; }
    void insertExample();
    /// Remembers the trimmed field text and closes with it.
    void confirm();

private:
    LayoutPrefs* m_prefs;
    QPlainTextEdit* m_field;
};

/// Asks for the scene; the future ends with the text as entered (untrimmed),
/// or none when cancelled, once the dialog closes; it is cancelled when the
/// dialog or `guard` goes first.
QFuture<std::optional<QString>> askStyleScene(QWidget* context, LayoutPrefs* prefs, QObject* guard);

/// Makes one sample per built-in style, one request at a time, with progress
/// and a cancel button; closes only through "Schließen" once finished.
class StyleSampleRunnerDialog : public QDialog {
    Q_OBJECT
public:
    StyleSampleRunnerDialog(const QString& scene, StyleServices services, QWidget* parent = nullptr);

    /// Starts the run (done once, after the first frame when shown).
    void start();
    void cancel();

    int currentIndex() const { return m_index; }
    int doneCount() const { return m_done; }
    int failedCount() const { return m_failed; }
    bool isFinished() const { return m_finished; }
    bool isCancelled() const { return m_cancel; }
    /// The closing summary ("3 Beispielbilder erstellt." …), or the error
    /// that kept the run from starting.
    QString summaryText() const;
    bool hasError() const { return !m_error.isEmpty(); }
    QLabel* statusLabel() const { return m_status; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* actionButton() const { return m_action; }

    /// Escape and the close button do nothing until the dialog may close.
    void reject() override;

signals:
    void runFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void step(int index);
    void finishRun();
    void refresh();

    QString m_scene;
    StyleServices m_services;
    QLabel* m_status;
    QProgressBar* m_progress;
    QPushButton* m_action;
    QString m_error;
    int m_index = 0;
    int m_done = 0;
    int m_failed = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_cancel = false;
};

/// Makes the sample of one style again; closes with success at once, or shows
/// the failure with "Schließen".
class SingleStyleSampleDialog : public QDialog {
    Q_OBJECT
public:
    SingleStyleSampleDialog(const QString& scene, BookArtStyle style, StyleServices services,
                            QWidget* parent = nullptr);
    void start();
    QString errorText() const { return m_error; }
    QLabel* statusLabel() const { return m_status; }
    QPushButton* closeButton() const { return m_close; }

    /// Escape and the close button do nothing until the dialog may close.
    void reject() override;

signals:
    void failed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fail(const QString& text);

    QString m_scene;
    BookArtStyle m_style;
    StyleServices m_services;
    QWidget* m_busyRow;
    QLabel* m_status;
    QPushButton* m_close;
    QString m_error;
    bool m_started = false;
};

/// The whole sample run: scene, confirmation for 22 pictures, runner, then
/// the summary as a message. The future ends once the flow is over, however
/// it ended; it is cancelled when `context` went away meanwhile.
QFuture<void> generateStyleSamples(QWidget* context, const StyleServices& services);
/// One style's sample again; true once it was written, false when it was
/// not (no scene, failure); cancelled when `context` went away.
QFuture<bool> regenerateStyleSample(QWidget* context, const StyleServices& services, const BookArtStyle& style);
