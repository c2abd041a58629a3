#pragma once

#include "models/book_setup.h"
#include "providers/book_editor/book_editor_provider.h"
#include "utils/future_task.h"
#include "widgets/confirm_dialog.h"

#include <QDialog>
#include <QFuture>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AiUsageProvider;
class ImageDescriber;
class LayoutPrefs;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

/// The style a new set is drawn in.
enum class NewSetStyleKind { colouringBook, bundled, free };

/// What the parameter dialog starts with.
struct NewSetParamsInput {
    QString styleLabel;
    QString stylePrompt;
    ColorMode colorMode = ColorMode::color;
    ImageResolution resolution = ImageResolution::standard;
    bool regenerate = true;
    bool keepComposition = false;
    bool refs = true;
    bool cover = true;
    int pages = 0;
    int styleRefs = 0;
    int subjectRefs = 0;
    int covers = 0;
};

/// What the parameter dialog answers ("Erstellen").
struct NewSetParams {
    QString name;
    bool refs = true;
    bool cover = true;
    ImageResolution resolution = ImageResolution::standard;
    bool regenerate = true;
    bool keepComposition = false;
};

/// "Bilderset erstellen": name, quality, mode, what to redraw, test images and the cost summary.
class NewSetParamsDialog : public QDialog {
    Q_OBJECT
public:
    NewSetParamsDialog(NewSetParamsInput input, BookEditorProvider* book, const AiUsageProvider* usage,
                       const ImageDescriber* describer, QWidget* parent = nullptr);

    /// Pages + style references + subject pictures (when chosen) + covers (when chosen).
    int total() const;
    QString summaryText() const;
    NewSetParams params() const;

    QLineEdit* nameField() const { return m_name; }
    QComboBox* qualityBox() const { return m_quality; }
    QCheckBox* regenerateBox() const { return m_regenerate; }
    QCheckBox* keepBox() const { return m_keep; }
    QCheckBox* refsBox() const { return m_refs; }
    QCheckBox* coverBox() const { return m_cover; }
    QLabel* summaryLabel() const { return m_summary; }
    QPushButton* createButton() const { return m_create; }

private:
    void refresh();
    void makePreview(bool fromStyleRef);

    NewSetParamsInput m_in;
    BookEditorProvider* m_book;
    const AiUsageProvider* m_usage;
    const ImageDescriber* m_describer;
    QLineEdit* m_name;
    QComboBox* m_quality;
    QCheckBox* m_regenerate;
    QCheckBox* m_keep;
    QWidget* m_keepRow;
    QCheckBox* m_refs = nullptr;
    QCheckBox* m_cover = nullptr;
    QPushButton* m_styleRefButton;
    QPushButton* m_testButton;
    QLabel* m_preview;
    QLabel* m_summary;
    QPushButton* m_create;
    bool m_busy = false;
};

/// The questions of the sets screen. Each answer ends once its dialog has
/// closed, and is cancelled when the asking widget went first; tests answer
/// at once.
class ImageSetsQuestions {
public:
    virtual ~ImageSetsQuestions() = default;

    virtual QFuture<std::optional<NewSetStyleKind>> chooseStyle(QWidget* parent) = 0;
    /// The sample-style picker: a style prompt or none.
    virtual QFuture<std::optional<QString>> pickStyle(QWidget* parent) = 0;
    virtual QFuture<std::optional<QString>> askFreeStyle(QWidget* parent) = 0;
    virtual QFuture<std::optional<NewSetParams>> askParams(QWidget* parent, const NewSetParamsInput& input) = 0;
    virtual QFuture<bool> confirm(QWidget* parent, const QString& message, const QString& title,
                                  const ConfirmOptions& options) = 0;
    virtual QFuture<std::optional<QString>> askName(QWidget* parent, const QString& current) = 0;
    virtual void showError(QWidget* parent, std::exception_ptr error, const QString& title, const QString& extra) = 0;
};

/// "Bildersets": the image sets of the open book; switch, rename, delete,
/// grid, complete the active variant set and create a new set.
class ImageSetsScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        BookEditorProvider::Ptr book;
        LayoutPrefs* prefs = nullptr;
        AiUsageProvider* usage = nullptr;
        /// The text service that describes images (regenerate mode, style references).
        const ImageDescriber* describer = nullptr;
        /// The confirmed, costed recompute of the active set's style
        /// references; empty: they are redrawn without asking.
        std::function<QFuture<void>(QWidget* context, BookEditorProvider& book)> recomputeStyleRefs;
    };
    static constexpr const char* kModalId = "imageSets";

    /// Without `questions` the screen asks through its own dialogs; given
    /// ones must outlive it.
    explicit ImageSetsScreen(Deps deps, ImageSetsQuestions* questions = nullptr, QWidget* parent = nullptr);
    ~ImageSetsScreen() override;

    void rebuild();
    /// The new-set flow; ends when the run has been reported (or a question
    /// was cancelled).
    QFuture<void> createFlow();
    QFuture<void> fillMissing();
    QFuture<void> computeStyleRefs();
    QFuture<void> recomputeStyleRefs(const QString& setId);
    void rename(const QString& setId);
    void remove(const QString& setId);
    QFuture<void> showSetGrid(const QString& setId);
    void tapSet(const QString& setId);

    QPushButton* newSetButton() const { return m_newSet; }
    QPushButton* fillButton() const { return m_fill; }
    QPushButton* styleRefsButton() const { return m_styleRefs; }
    QLabel* costLine() const { return m_cost; }
    QLabel* noteLine() const { return m_note; }
    /// The menu values of a set's tile, in order.
    QStringList menuValues(const ImageSet& set) const;

signals:
    /// The close button.
    void closeRequested();

private:
    FutureTask<void> createRun();
    QWidget* buildTile(const ImageSet& set);
    QFuture<void> reportCount(QFuture<int> run, const QString& failedTitle, bool pages);

    Deps m_deps;
    std::unique_ptr<ImageSetsQuestions> m_ownQuestions;
    ImageSetsQuestions* m_questions;
    QVBoxLayout* m_list = nullptr;
    QPushButton* m_newSet = nullptr;
    QPushButton* m_fill = nullptr;
    QPushButton* m_styleRefs = nullptr;
    QLabel* m_cost = nullptr;
    QLabel* m_note = nullptr;
    QWidget* m_listHost = nullptr;
};

/// Opens the screen as the modal "imageSets" (at most 640 × 700) of `window`.
void showImageSetsScreen(QWidget* window, ImageSetsScreen::Deps deps);
