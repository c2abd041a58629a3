#pragma once

#include "models/ai_records.h"
#include "widgets/anatomy_check_flow.h"
#include "models/book_setup.h"
#include "models/prompt_choices.h"
#include "widgets/ai_availability.h"
#include "widgets/confirm_dialog.h"
#include "widgets/image_viewer.h"
#include "widgets/navigation/navigator.h"
#include "widgets/prompt_dialog.h"

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AdaptiveActionBar;
class AiUsageProvider;
class AssetImageTimeline;
class AssetSubjectsPanel;
class BookEditorProvider;
class CloudProvider;
class CollapsibleCard;
class FadeInImageFile;
class HoverImagePreview;
class ImageDropZone;
class LayoutPrefs;
class PromptBlockGuides;
class MascotAnimation;
class QLabel;
class QPushButton;
class ScenePrintDpiBadge;
class SettingsProvider;

/// Which side of the book a cover card works on.
enum class CoverSide { front, back };

/// The AI text tools of the cover cards (StoryToolsService) and the figure
/// check of one picture.
class CoverCardTools {
public:
    virtual ~CoverCardTools() = default;

    virtual QFuture<QString> suggestCoverPrompt(ColorMode colorMode, BookLanguage language, const QString& story,
                                                const QString& stylePrompt, bool hasStyleReferences) = 0;
    virtual QFuture<QString> suggestBackCoverPrompt(ColorMode colorMode, BookLanguage language, const QString& story,
                                                    const QString& stylePrompt, bool hasStyleReferences) = 0;
    virtual QFuture<QString> summarizeBlurb(BookLanguage language, const QString& story, const QString& title) = 0;
    virtual QFuture<QList<AnatomyIssue>> checkAnatomy(const QByteArray& image, const QString& characterContext) = 0;
};

/// The questions the cover cards ask and the clipboard they paste from,
/// answered at once; tests hand their own.
class CoverCardQuestions {
public:
    virtual ~CoverCardQuestions() = default;

    /// The prompt dialog: the confirmed prompt, none when cancelled.
    virtual std::optional<QString> prompt(QWidget* parent, const QString& prompt, const QString& title,
                                          PromptDialogOptions options) = 0;
    virtual bool confirm(QWidget* parent, const QString& message, const QString& title,
                         const ConfirmOptions& options) = 0;
    /// The file dialog for one image: the path, empty when cancelled.
    virtual QString pickImageFile(QWidget* parent, const QString& title) = 0;
    /// Stands in for the system clipboard when pasting.
    virtual QImage readClipboard() = 0;
};

/// The two questions of the cover variants, answered at once; tests hand their own.
class CoverVariantQuestions {
public:
    virtual ~CoverVariantQuestions() = default;

    /// "Wie viele Varianten?": 2, 3 or 4, none when closed otherwise.
    virtual std::optional<int> askVariantCount(QWidget* parent) = 0;
    /// "Cover auswählen": the index of the picked candidate, none for "Abbrechen".
    virtual std::optional<int> pickCandidate(QWidget* parent, const QStringList& files) = 0;
};

/// What the cover cards need of the app. A design route the navigator does
/// not offer withholds its action; without questions the program's dialogs
/// ask and the system clipboard is read.
struct CoverCardEnv {
    LayoutPrefs* prefs = nullptr;
    /// The views the image viewer opens; none: their actions are left out.
    ImageViewerPeers* viewerPeers = nullptr;
    /// The building blocks' picture guides of the prompt dialog; none: no help buttons.
    PromptBlockGuides* blockGuides = nullptr;
    const SettingsProvider* settings = nullptr;
    /// The session; a read-only one edits nothing. None: editing allowed.
    const CloudProvider* cloud = nullptr;
    const AiUsageProvider* usage = nullptr;
    /// The access checks; none: the window's (aiAccessOf).
    const AiAccess* access = nullptr;
    /// The AI text tools; none: the story actions and "Anatomie prüfen" are left out.
    std::shared_ptr<CoverCardTools> tools;
    /// The design dialogs (cover, back cover, spine): the future of a cover
    /// design ends once it closed, true when the author asked for a new picture now.
    Navigator navigator;
    CoverCardQuestions* questions = nullptr;
    CoverVariantQuestions* variantQuestions = nullptr;
};

/// One action of a cover card as the book allows it right now.
struct CoverCardAction {
    /// "generate", "fromStory", "edit", "layout", "spine", "variants", "pick",
    /// "paste", "copy", "saveAs", "anatomy", "cancel".
    QString key;
    QString label;
    bool enabled = true;
    /// In the "Mehr" menu rather than on the bar.
    bool inMenu = false;
};

/// What decides the actions of a cover card.
struct CoverCardFacts {
    bool hasImage = false;
    bool generating = false;
    /// `aiButtonsEnabled`.
    bool aiButtons = true;
    /// Not locked and not a read-only session.
    bool editable = true;
    bool storyTools = true;
    bool design = true;
    bool spine = true;
    bool anatomy = true;
};

/// The actions of the front ("Buchcover") or back ("Buchrückseite") card in
/// bar order, the main button first. AI actions need AI buttons and no
/// running generation of that side; on a locked book (or in a read-only
/// session) every action that would make, import or edit a picture is
/// disabled, since the book state would not take the result.
QList<CoverCardAction> coverCardActions(CoverSide side, const CoverCardFacts& facts);

/// The trimmed texts of the visible scenes that are not empty, a blank line between them.
QString coverStoryText(const BookEditorProvider& book);
/// The story proposal: the answer trimmed, the lettering sentence and, when
/// there is one, a blank line and the layout text.
QString coverStoryProposal(const QString& answer, bool textInImage, const QString& layoutText);

/// The square header thumbnail of a cover card: the picture cropped to fill
/// (decoded 72 px wide, a 260 px hover preview) or the fallback icon.
class CoverHeaderThumb : public QWidget {
    Q_OBJECT
public:
    CoverHeaderThumb(const QString& fallbackIcon, QWidget* parent = nullptr);
    void setImage(const std::optional<QString>& file, int revision);
    FadeInImageFile* image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_icon;
    FadeInImageFile* m_image;
    HoverImagePreview* m_hover;
};

/// The 132 px square preview of a cover card: placeholder, the picture with
/// its print-dpi badge, and the drawing veil while the side is generated.
class CoverCardPreview : public QWidget {
    Q_OBJECT
public:
    CoverCardPreview(CoverSide side, QWidget* parent = nullptr);

    void setImage(const std::optional<QString>& file, int revision);
    void setPageSize(double widthMm, double heightMm);
    void setGenerating(bool generating);
    bool isGenerating() const;
    bool hasImage() const { return m_hasImage; }
    FadeInImageFile* image() const { return m_image; }
    ScenePrintDpiBadge* dpiBadge() const { return m_badge; }
    QWidget* veil() const { return m_veil; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CoverSide m_side;
    bool m_hasImage = false;
    FadeInImageFile* m_image;
    ScenePrintDpiBadge* m_badge;
    QWidget* m_veil;
    MascotAnimation* m_mascot = nullptr;
};

/// "Wie viele Varianten?" with the buttons 2, 3 and 4.
class CoverVariantCountDialog : public QDialog {
    Q_OBJECT
public:
    explicit CoverVariantCountDialog(QWidget* parent = nullptr);
    QList<QPushButton*> countButtons() const { return m_buttons; }
    std::optional<int> count() const { return m_count; }

private:
    QList<QPushButton*> m_buttons;
    std::optional<int> m_count;
};

/// "Cover auswählen": the candidates in two columns inside a 560 px wide
/// dialog; a tap picks one, "Abbrechen" none.
class CoverCandidateDialog : public QDialog {
    Q_OBJECT
public:
    CoverCandidateDialog(const QStringList& files, QWidget* parent = nullptr);
    /// The tiles in order; each carries its file as property "candidateFile".
    QList<QWidget*> tiles() const { return m_tiles; }
    QPushButton* cancelButton() const { return m_cancel; }
    void pick(int index);
    std::optional<int> picked() const { return m_picked; }

private:
    QList<QWidget*> m_tiles;
    QPushButton* m_cancel = nullptr;
    std::optional<int> m_picked;
};

/// What the front and back cover cards share: a collapsible card whose body,
/// built on first expansion, is the preview (a drop target: drop, Ctrl+V,
/// Ctrl+C) beside the action bar, the version strip and the subject panel of
/// the side. Holds no state of the book: every notification rebuilds it.
class CoverSideCard : public QWidget {
    Q_OBJECT
public:
    ~CoverSideCard() override;

    CoverSide side() const { return m_side; }
    /// "cover" or "back".
    QString slot() const;
    BookEditorProvider& book() const { return m_book; }
    const CoverCardEnv& env() const { return m_env; }

    CollapsibleCard* card() const { return m_card; }
    CoverHeaderThumb* headerThumb() const { return m_thumb; }
    /// Null until the card was first expanded.
    QWidget* body() const;
    CoverCardPreview* preview() const { return m_preview; }
    ImageDropZone* dropZone() const { return m_drop; }
    AdaptiveActionBar* actionBar() const { return m_bar; }
    QPushButton* mainButton() const { return m_main; }
    AssetImageTimeline* timeline() const { return m_timeline; }
    AssetSubjectsPanel* subjectsPanel() const { return m_subjects; }

    /// The actions the card offers now.
    QList<CoverCardAction> actions() const;
    std::optional<CoverCardAction> action(const QString& key) const;
    /// Runs the action as its button or menu entry does (nothing when it is absent or disabled).
    void trigger(const QString& key);
    /// The collapsed summary line.
    virtual QString summaryText() const = 0;

    /// The stored composer choices of the side (empty when none or unreadable).
    PromptChoices storedChoices() const;
    /// The side's prompt for `choices`; `blurbOverride` stands in for a missing back-cover blurb.
    QString compose(const PromptChoices& choices, const std::optional<QString>& blurbOverride = std::nullopt) const;
    /// The side's layout text (the blurb override for the back).
    QString layoutText(const std::optional<QString>& blurbOverride = std::nullopt) const;

    // The shared flows; each future ends when the flow is over.
    QFuture<void> pickFile();
    QFuture<void> paste();
    void copyImage();
    void saveAs();
    QFuture<void> edit();
    QFuture<void> checkAnatomy(bool automatic);
    QFuture<void> dropFile(const QString& path);
    void openViewer();

signals:
    /// A flow of the card ended (tests wait for it).
    void flowFinished();

protected:
    CoverSideCard(BookEditorProvider& book, CoverSide side, CoverCardEnv env, QWidget* parent);
    /// Builds the collapsible card; the derived constructor calls it.
    void buildCard(const QString& icon, const QString& title, const QString& prefsKey);
    /// The side-specific actions ("generate", "fromStory", "variants", "layout", "spine").
    virtual QFuture<void> runOwn(const QString& key) = 0;

    std::optional<QString> currentImage() const;
    bool isGenerating() const;
    bool editable() const;
    const AiAccess& access() const;
    bool settingOn(const char* which) const;
    /// The prompt dialog (or its seam): the future ends once it closed, with
    /// the confirmed prompt or none. `keep` lives until the dialog has gone.
    QFuture<std::optional<QString>> askPrompt(const QString& prompt, const QString& title, PromptDialogOptions options,
                                              std::shared_ptr<void> keep = {});
    /// The yes/no question (or its seam): the future ends once it closed.
    QFuture<bool> askConfirm(const QString& message, const QString& title, const ConfirmOptions& options);
    /// Goes on with `go(answer)`: at once when the answer is there already (a
    /// seam's, a question skipped by its skip flag), else once it comes while
    /// the card lives. An answer that never came (its dialog went) ends the
    /// flow with nothing done.
    QFuture<void> goOn(QFuture<std::optional<QString>> answer,
                       std::function<QFuture<void>(const std::optional<QString>&)> go);
    /// The prompt dialog options of the side: composer, references (optional), quality, format.
    PromptDialogOptions promptOptions(std::function<QString(const PromptChoices&)> compose, bool withReferences,
                                      QSet<QString>* excluded);
    /// Generates the side from `prompt`; a failure offers "Wiederholen". Then
    /// the automatic figure check when asked for and the picture changed.
    QFuture<void> generateFrom(const QString& prompt, const QSet<QString>& excluded, bool checkAfter);
    /// The prompt dialog with the side's references, then the generation of the confirmed prompt.
    QFuture<void> promptAndGenerate(const QString& prompt, const QString& title,
                                    std::function<QString(const PromptChoices&)> composeFn, bool checkAfter);
    /// The joined story for a story flow once the author confirmed it; none
    /// without scene text (after the hint) or when declined.
    QFuture<std::optional<QString>> confirmedStory(const QString& skipKey, const QString& title,
                                                   const QString& message);
    QFuture<void> finished(QFuture<void> flow);

private:
    /// The picture edit once its instruction was given (none: cancelled).
    QFuture<void> editWith(const std::optional<QString>& instruction);
    QWidget* buildBody(QWidget* host);
    void refresh();
    void rebuildBar();

    BookEditorProvider& m_book;
    CoverSide m_side;
    CoverCardEnv m_env;
    CollapsibleCard* m_card = nullptr;
    CoverHeaderThumb* m_thumb = nullptr;
    CoverCardPreview* m_preview = nullptr;
    HoverImagePreview* m_hover = nullptr;
    ImageDropZone* m_drop = nullptr;
    QWidget* m_barHost = nullptr;
    AdaptiveActionBar* m_bar = nullptr;
    QPushButton* m_main = nullptr;
    AssetImageTimeline* m_timeline = nullptr;
    AssetSubjectsPanel* m_subjects = nullptr;
    QString m_barSignature;
};
