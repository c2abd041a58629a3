#pragma once

#include "models/book_setup.h"
#include "screens/consistency_check/consistency_report.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BookEditorProvider;
class LayoutPrefs;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSequentialAnimationGroup;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;
class ConsistencyCheckScreen;

/// The vision check and its costs; the app implements it over its story
/// tools and AI usage, tests put a fake in.
class ConsistencyCheckHost {
public:
    virtual ~ConsistencyCheckHost() = default;
    /// The AI can check; false: every check fails with the note that it is missing.
    virtual bool available() const = 0;
    /// One vision request per picture, in order; `onProgress` hears of each picture.
    virtual QFuture<QList<CharacterConsistencyFinding>> check(const QString& description, const QString& name,
                                                              BookLanguage language,
                                                              std::function<void(int index, int count)> onProgress,
                                                              const QByteArray& reference,
                                                              const QList<SceneIllustration>& samples) = 0;
    /// The cost batch of one check (one hint instead of one per picture).
    virtual void beginCostBatch() = 0;
    virtual void endCostBatch() = 0;
    /// The display text of a cost.
    virtual QString formatPrice(double usd) const = 0;
};

/// What the consistency check borrows from the app.
struct ConsistencyCheckEnv {
    /// Null: every check fails; prices show with two decimals and " $".
    std::shared_ptr<ConsistencyCheckHost> host;
    LayoutPrefs* prefs = nullptr;
    /// The redraw question; unset: the dialog. True for "Angleichen".
    std::function<bool(QWidget* context, int sceneNumber, const QString& name)> confirmAlign;
};

/// The animated scan over the picture in progress: a green line sweeping
/// left and right (1400 ms each way, eased) with a fading band around it.
class ConsistencyLaserScan : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSweepMs = 1400;
    static constexpr int kBandWidth = 36;

    explicit ConsistencyLaserScan(QWidget* parent = nullptr);
    /// The picture of image `index`; the sweep runs on unchanged.
    void setImage(const QByteArray& bytes, int index);
    int index() const { return m_index; }
    /// 0..1 eased sweep position.
    double phase() const { return m_phase; }
    /// The scan line's x for `phase` over `width`, clamped to 0..width.
    static double lineX(double phase, double width);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    int m_index = -1;
    double m_phase = 0;
    QSequentialAnimationGroup* m_sweep = nullptr;
};

/// "Figuren-Konsistenz-Check": compares one character's reference picture
/// with each linked scene picture through the AI and lists the deviations,
/// with a redraw offer for each. The last report per character is kept in
/// the UI preferences and shown again on the next opening.
class ConsistencyCheckScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { start, progress, error, report };

    ConsistencyCheckScreen(BookEditorProvider& book, ConsistencyCheckEnv env, QWidget* parent = nullptr);
    ~ConsistencyCheckScreen() override;

    BookEditorProvider& book() const { return m_book; }
    View view() const;
    std::optional<QString> selectedCharacter() const { return m_selected; }
    void selectCharacter(const QString& characterId);
    const QList<consistencycheck::ReportEntry>& entries() const { return m_entries; }
    int imagesSent() const { return m_sent; }
    int done() const { return m_done; }
    int total() const { return m_total; }
    int eligibleSceneCount();
    double estimatedCostUsd();
    /// Starts a check of the selected character.
    void run();
    /// The redraw of the line's scene after the confirmation.
    void fixScene(const consistencycheck::ReportEntry& entry);
    void openScene(const consistencycheck::ReportEntry& entry);

    /// Shows `page` (a scene editor) in place of the report until closePage.
    void showPage(QWidget* page);
    void closePage(QWidget* page);

signals:
    void closeRequested();
    /// A report line asks for its scene's editor over the report (see showPage).
    void sceneOpenRequested(const QString& sceneId);

private:
    void loadFindings();
    void persist();
    void rebuild();
    void updateProgress();
    QWidget* buildStart();
    QWidget* buildProgress();
    QWidget* buildError();
    QWidget* buildReport();
    QWidget* buildCard(const consistencycheck::ReportEntry& entry, QWidget* parent);
    std::optional<Character> character() const;
    QString price(double usd) const;

    BookEditorProvider& m_book;
    ConsistencyCheckEnv m_env;
    std::optional<QString> m_selected;
    bool m_resultsShown = false;
    bool m_running = false;
    std::optional<QString> m_error;
    QList<consistencycheck::ReportEntry> m_entries;
    int m_done = 0;
    int m_total = 0;
    int m_sent = 0;
    QList<QByteArray> m_thumbnails;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_main = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_content = nullptr;
    QToolButton* m_again = nullptr;
    ConsistencyLaserScan* m_scan = nullptr;
    QWidget* m_scanMascot = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_progressText = nullptr;
};

/// Opens the check as the modal screen "consistency" over `window` and
/// answers the screen (null without a window).
ConsistencyCheckScreen* showConsistencyCheck(QWidget* window, BookEditorProvider& book, ConsistencyCheckEnv env);
