#pragma once

#include "models/ai_records.h"
#include "models/book_setup.h"
#include "screens/proofread/proofread_rules.h"
#include "services/openai/story_tools_types.h"
#include "widgets/file_dialogs.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class BookEditorProvider;
class LayoutPrefs;
class QLabel;
class QProgressBar;
class QVariantAnimation;
class QVBoxLayout;
class ProofreadingScreen;

/// What a proofreading run reports while the AI reads. It may outlive the
/// screen that asked; its reports then go nowhere.
class ProofreadProgress {
public:
    virtual ~ProofreadProgress() = default;
    /// The consistency pass over all pages began.
    virtual void consistencyBegan() = 0;
    /// Page `index` of `count` is being read.
    virtual void pageRead(int index, int count) = 0;
};

/// What the proofreading screen reaches of the app: the AI run and its
/// cost summary, the session's role and the scene editor.
class ProofreadingHost {
public:
    virtual ~ProofreadingHost() = default;
    /// Whether the AI can read the book; without it every run fails.
    virtual bool canProofread() const = 0;
    /// The AI run over `items`, reporting to `progress`.
    virtual QFuture<QList<ProofFinding>> proofread(const QSet<ProofCategory>& categories, BookLanguage language,
                                                   const QList<ProofSceneItem>& items,
                                                   std::shared_ptr<ProofreadProgress> progress) = 0;
    /// One cost summary for the whole run.
    virtual void beginCostBatch() = 0;
    virtual void endCostBatch() = 0;
    /// The display text of a cost.
    virtual QString formatPrice(double usd) const = 0;
    /// False while the signed-in role may not change the book.
    virtual bool canEdit() const = 0;
    /// Opens the scene editor at the quote, over the screen.
    virtual void openScene(ProofreadingScreen& screen, const QString& sceneId, const QString& quote) = 0;
};

/// The two questions of the findings: the screen's own dialogs, each
/// answering once it closed; a test overrides what it scripts.
class ProofreadingQuestions {
public:
    virtual ~ProofreadingQuestions() = default;
    /// A question with two buttons; true for "Übernehmen".
    virtual QFuture<bool> confirm(QWidget* parent, const QString& title, const QString& text);
    /// "Vorschlag bearbeiten"; none on "Abbrechen".
    virtual QFuture<std::optional<QString>> editSuggestion(QWidget* parent, const QString& suggestion);
};

/// What the proofreading screen borrows from the app.
struct ProofreadingEnv {
    LayoutPrefs* prefs = nullptr;
    FileDialogs files = FileDialogs::standard();
    /// None: every run fails, costs show with four decimals and " $", the
    /// role never stops editing and a scene does not open.
    std::shared_ptr<ProofreadingHost> host;
    /// None: the screen's own.
    std::shared_ptr<ProofreadingQuestions> questions;
};

/// The mascot walking to and fro with a magnifier while the AI reads
/// (3 s each way, eased), leaving fading footprints.
class PumDetective : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWayMs = 3000;
    explicit PumDetective(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {280, 132}; }
    /// The eased position 0..1 and the direction of the current frame.
    double eased() const;
    bool walkingBack() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* m_c;
};

/// "Pummelwicht-Lektorat": the AI proofreads every scene text of the book;
/// the findings are then worked through one by one (apply with preview,
/// edit, ignore, restore, undo, apply all), filtered and exported. Which
/// findings are done or ignored is kept per book in the UI preferences.
class ProofreadingScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { start, progress, error, results, none };

    ProofreadingScreen(BookEditorProvider& book, ProofreadingEnv env, QWidget* parent = nullptr);
    ~ProofreadingScreen() override;

    BookEditorProvider& book() const { return m_book; }
    View view() const;
    QList<ProofCategory> categories() const { return m_categories; }
    void toggleCategory(ProofCategory category);
    double estimatedCostUsd() const;
    QString progressText() const;
    const QList<ProofFinding>& findings() const { return m_findings; }
    QList<ProofFinding> visibleFindings() const;
    const proofread::Marks& marks() const { return m_marks; }
    bool canUndo(const ProofFinding& f) const { return m_undo.contains(f.fingerprint()); }
    int openCount() const;
    /// Corrections write the book: off while it is locked or read-only.
    bool canChangeText() const;
    void setHideResolved(bool on);
    void setShowDismissed(bool on);

    void run();
    void applySuggestion(const ProofFinding& finding);
    void editSuggestion(const ProofFinding& finding);
    void applyAll();
    void undo(const ProofFinding& finding);
    void dismiss(const ProofFinding& finding);
    void restore(const ProofFinding& finding);
    void exportReport();

signals:
    void closeRequested();

private:
    /// The progress a run reports, to the screen while it lives.
    class RunProgress;
    void loadState();
    void persistSets();
    void redraw();
    void updateProgress();
    std::optional<Scene> sceneFor(const ProofFinding& finding) const;
    QList<ProofFinding> applyAllCandidates() const;
    /// Applies every candidate once applying all was confirmed.
    void applyAllNow();
    QWidget* buildStart();
    QWidget* buildProgress();
    QWidget* buildError();
    QWidget* buildNone();
    QWidget* buildResults();
    QWidget* buildChips(QWidget* parent);
    QWidget* buildCard(const ProofFinding& finding, QWidget* parent);

    BookEditorProvider& m_book;
    ProofreadingEnv m_env;
    bool m_started = false;
    bool m_busy = false;
    std::optional<QString> m_error;
    QList<ProofFinding> m_findings;
    int m_progressDone = 0;
    int m_progressTotal = 0;
    bool m_consistencyPhase = false;
    proofread::Marks m_marks;
    QHash<QString, proofread::ChangedSpan> m_undo;
    bool m_hideResolved = false;
    bool m_showDismissed = false;
    QList<ProofCategory> m_categories;

    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_again = nullptr;
    QLabel* m_progressLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
};

/// Opens the screen as the modal screen "proofread" over `window`; returns when it closes.
void showProofreadingScreen(QWidget* window, BookEditorProvider& book, ProofreadingEnv env);
