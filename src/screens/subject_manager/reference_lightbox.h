#pragma once

#include "models/ai_records.h"
#include "records/tables.h"
#include "widgets/ai_availability.h"
#include "widgets/ablage_image_picker.h"
#include "widgets/image_ai_actions.h"
#include "widgets/image_lightbox.h"
#include "widgets/prompt_dialog.h"
#include "screens/subject_manager/regenerate_offer.h"

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BookEditorProvider;
class ImageDescriber;
class LayoutPrefs;
class QLabel;
class QPushButton;
class QToolButton;
class RefineBar;
class SettingsProvider;
struct ConfirmOptions;

/// The answer of the delete question.
enum class DeleteReferenceAnswer { none, deleteOnly, archive };

/// The delete question itself: "Abbrechen", "Nur löschen" (l) and
/// "In Ablage verschieben" (v); any other way of closing it is no answer.
class DeleteReferenceDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeleteReferenceDialog(QWidget* parent = nullptr);
    DeleteReferenceAnswer answer() const { return m_answer; }
    void answerWith(DeleteReferenceAnswer answer);
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* archiveButton() const { return m_archive; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    DeleteReferenceAnswer m_answer = DeleteReferenceAnswer::none;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_archive = nullptr;
};

/// How the delete question is run; empty: modally (tests answer it).
using DeleteReferenceAsk = std::function<void(DeleteReferenceDialog& dialog)>;

/// The dialogs, the clipboard and the error report of the subject views:
/// the platform's file dialogs, the system clipboard, the shared prompt
/// dialog and confirmation and the image error dialog. Tests derive from it
/// to answer some of them.
class SubjectViewDialogs {
public:
    virtual ~SubjectViewDialogs() = default;
    /// The open-file dialog for one image; none when cancelled.
    virtual std::optional<QString> pickImageFile(QWidget* parent, const QString& title);
    /// The open-file dialog for several images, in the chosen order; empty list when cancelled.
    virtual QStringList pickImageFiles(QWidget* parent, const QString& title);
    /// The clipboard's picture; none when there is none or it cannot be read.
    virtual std::optional<QByteArray> readClipboard();
    /// Confirms an image prompt (`options` carry the view's preferences and
    /// book); none when cancelled. The dialog goes with `parent`.
    virtual QFuture<std::optional<QString>> confirmPrompt(QWidget* parent, const QString& prompt,
                                                          const QString& title, PromptDialogOptions options);
    /// A yes/no question remembering "Nicht mehr fragen" in `prefs`.
    virtual QFuture<bool> confirm(QWidget* parent, LayoutPrefs* prefs, const QString& message, const QString& title,
                                  const ConfirmOptions& options);
    /// Shows a failed image job.
    virtual void showImageError(QWidget* parent, std::exception_ptr error, const QString& title);

    /// The program's, as described above.
    static SubjectViewDialogs& standard();
};

/// What the subject views borrow from the app and from other screens. Every
/// entry may be empty: the default (the program's dialogs) is used, or, for
/// the AI services, the entry that needs it is left out.
struct SubjectViewHooks {
    /// None: SubjectViewDialogs::standard().
    std::shared_ptr<SubjectViewDialogs> dialogs;
    /// How the tray picker is run (tests answer it).
    AblagePickerRun ablageRun;
    /// Describes a picture (thumbnail menu); empty leaves the entry out.
    const ImageDescriber* describer = nullptr;
    /// Analyses a picture's art style; empty leaves the entry out.
    imageai::StyleAnalyzer analyzeStyle;
    /// Whether the colouring page entry is offered.
    bool coloringPages = false;
    /// The anatomy check of one picture; empty leaves the button out.
    std::function<QFuture<QList<AnatomyIssue>>(const QByteArray& image, const QString& characterContext)>
        checkAnatomy;
    /// Image editor and description dialog of the lightbox.
    LightboxHooks lightbox;
    /// The AI access checks; none: the window's.
    const AiAccess* access = nullptr;
    /// How the delete question of a reference is run; empty: modally.
    DeleteReferenceAsk askDelete;
    /// How the regenerate-scenes question is run; empty: modally.
    RegenerateOfferAsk askRegenerate;
};

/// Everything a subject card, its gallery and the lightbox work on.
struct SubjectViewContext {
    BookEditorProvider* book = nullptr;
    LayoutPrefs* prefs = nullptr;
    const SettingsProvider* settings = nullptr;
    SubjectViewHooks hooks;

    bool aiAvailable() const;
    bool quickGenerate() const;
    /// The access checks the AI actions use; none: the window's.
    const AiAccess* access() const { return hooks.access; }
    /// The views' dialogs: the hooks' or the program's.
    SubjectViewDialogs& dialogs() const;
    /// The prompt as confirmed once the dialog closed (none: cancelled). The
    /// dialog goes with `parent`.
    QFuture<std::optional<QString>> confirmPrompt(QWidget* parent, const QString& prompt, const QString& title,
                                                  PromptDialogOptions options) const;
    std::optional<QByteArray> readClipboard() const;
    /// The answer once the question closed.
    QFuture<bool> confirm(QWidget* parent, const QString& message, const QString& title,
                          const ConfirmOptions& options) const;
    void showImageError(QWidget* parent, std::exception_ptr error, const QString& title) const;
};

/// The references of one subject large over the darkened window, one at a
/// time: step through them, make one the main picture, change a detail by a
/// typed instruction, crop it into a new picture, check the anatomy, have it
/// described or delete it. Its list is its own copy; every change of a
/// picture adds a new reference, which is then shown.
class ReferenceLightbox : public QWidget {
    Q_OBJECT
public:
    ReferenceLightbox(SubjectViewContext context, const QString& kind, std::vector<ReferenceImage> references,
                      int index, QWidget* window);
    ~ReferenceLightbox() override;

    int index() const { return m_index; }
    int count() const { return int(m_refs.size()); }
    const std::vector<ReferenceImage>& references() const { return m_refs; }
    QString primaryId() const { return m_primaryId; }
    bool isClosing() const { return m_closing; }
    /// "Bild {i} / {n}", with " · Hauptbild" for the main picture.
    QString counterText() const;

    void move(int step);
    void makePrimary();
    /// Runs the instruction of the field on the shown picture.
    QFuture<void> applyEdit();
    QFuture<void> checkAnatomy();
    void cropImage();
    QFuture<void> deleteShown();
    void describe();
    void closeBox();

    // Parts, for tests.
    LightboxPicture* picture() const { return m_picture; }
    QLabel* counter() const { return m_counter; }
    QToolButton* previousButton() const { return m_prev; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* anatomyButton() const { return m_anatomyButton; }
    QPushButton* primaryButton() const { return m_primaryButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    RefineBar* instructionBar() const { return m_bar; }
    QWidget* busyLayer() const { return m_busy; }
    QLabel* busyLabel() const { return m_busyText; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void relayout();
    void addResult(const ReferenceImage& row);
    QFuture<void> runEdit(const ReferenceImage& row, const QString& prompt);
    std::optional<QString> fileAt(int index) const;

    SubjectViewContext m_context;
    BookEditorProvider& m_book;
    QString m_kind;
    std::vector<ReferenceImage> m_refs;
    int m_index = 0;
    QString m_primaryId;
    bool m_closing = false;
    QPointer<QWidget> m_window;

    LightboxPicture* m_picture;
    QWidget* m_busy;
    QLabel* m_busyText;
    QToolButton* m_prev;
    QToolButton* m_next;
    QWidget* m_top;
    QLabel* m_counter;
    QToolButton* m_describeButton;
    QToolButton* m_cropButton;
    QToolButton* m_anatomyButton;
    QToolButton* m_closeButton;
    ImageInfoBadge* m_badge;
    QWidget* m_bottom;
    QPushButton* m_primaryButton;
    QPushButton* m_deleteButton;
    RefineBar* m_bar;
    LightboxShortcuts* m_keys;
};

/// Opens the lightbox over `context`'s window on a copy of `references`
/// (at least one) at `index` (clamped).
ReferenceLightbox* showReferenceLightbox(QWidget* context, const SubjectViewContext& view, const QString& kind,
                                         const std::vector<ReferenceImage>& references, int index);

/// Asks and deletes: true when the reference was deleted, false when the
/// author cancelled or nothing could be changed. "In Ablage verschieben"
/// deletes only after the tray copy was stored; a locked book changes nothing.
QFuture<bool> confirmDeleteReference(QWidget* context, BookEditorProvider& book, const QString& kind,
                                     const ReferenceImage& reference, DeleteReferenceAsk ask = {});

/// addAssetImageFromFile that answers whether a tray item was stored: the
/// book state does nothing for a locked book and still ends normally.
QFuture<bool> addTrayImageStored(BookEditorProvider& book, const QString& path, const QString& group = {},
                                 const QString& title = {});

/// Copies the picture into the tray and says "Bild in die Ablage kopiert."
/// only once an item was stored; otherwise an error message in `view`.
QFuture<void> copyImageToTrayReporting(QWidget* view, BookEditorProvider& book, const QString& path);

/// The title of a reference copied to the tray: "Referenzbild: {s}", or
/// "Referenzbild" for an empty name.
QString referenceTrayTitle(const QString& subjectName);
