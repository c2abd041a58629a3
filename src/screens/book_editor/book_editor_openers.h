#pragma once

#include "models/feedback_records.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

class BookEditorProvider;
class QWidget;

/// The screens of other features that the book editor opens, filled by the
/// app as those features exist. Each receives the open book's one holder
/// (never owning it) and the view to open over. An entry left empty takes
/// its button and menu entry away, as if its module were switched off.
struct BookEditorOpeners {
    using BookScreen = std::function<void(QWidget* context, BookEditorProvider& book)>;

    /// The cinema, at a start scene or from the beginning.
    std::function<void(QWidget* context, BookEditorProvider& book, const std::optional<QString>& startSceneId)> cinema;
    /// The story assistant; the future ends when it closes.
    std::function<QFuture<void>(QWidget* context, BookEditorProvider& book)> storyAssistant;
    BookScreen designer;
    BookScreen exportHub;
    /// The subject and tray manager slide-in, on a tab (0 figures … 3 tray) or none.
    std::function<void(QWidget* context, BookEditorProvider& book, std::optional<int> tab)> managerSlideIn;
    BookScreen pdfPreview;
    BookScreen searchReplace;
    BookScreen annotationList;
    BookScreen proofreading;
    BookScreen imageSets;
    BookScreen printOrders;
    BookScreen orderPrintedBook;
    BookScreen regenerateAllInStyle;
    BookScreen narrateBook;
    BookScreen translateBook;
    BookScreen altTexts;
    BookScreen exportArchive;
    std::function<void(QWidget* context)> settings;
    /// The app-wide author manager.
    std::function<void(QWidget* context)> authorManager;
    /// The account screen (sign-in, sync, sign-out).
    std::function<void(QWidget* context)> accountStatus;
    std::function<void(QWidget* context, const FeedbackContext& book)> feedback;

    /// Shows a page over the editor (the scene editor of narrow windows);
    /// empty: such pages are not offered.
    std::function<void(QWidget* page)> pushPage;
    /// Takes such a page away again (its back button).
    std::function<void(QWidget* page)> closePage;
    /// Puts `next` in the place of the shown `page` (a move to the neighbour
    /// scene); `page` goes without closing. Empty: close, then push.
    std::function<void(QWidget* page, QWidget* next)> replacePage;

    // The further targets of the book menu ("Mehr"); an empty one hides its row.
    /// The new book wizard in edit mode for the book of that id; the future ends when it closes.
    std::function<QFuture<void>(QWidget* context, const QString& bookId)> editInWizard;
    /// Asks for the consent to export AI pictures (once for all books); true: go ahead.
    std::function<QFuture<bool>(QWidget* context)> exportConsent;
    BookScreen versions;
    BookScreen consistencyCheck;
    BookScreen marketingKit;
    BookScreen readability;
    BookScreen titleIdeas;
    BookScreen nameIdeas;
    BookScreen storyBible;
    BookScreen imageCleanup;
    /// The printable scene list (the working PDF of the scene search bar).
    BookScreen sceneListPdf;

    // Whole-book picture jobs of the book menu (empty: the row is hidden).
    /// Every picture below print resolution redrawn in print quality.
    BookScreen renderPrintQuality;
    /// Every low-resolution scene picture enlarged to 300 dpi.
    BookScreen upscaleAllImages;
    /// Every stored PNG version converted to JPEG.
    BookScreen convertPngToJpg;
    /// A message with the size of the book's pictures.
    BookScreen showImageSize;
    // The design dialogs of the cover cards. The front and back dialogs
    // answer true when the author asked for a new picture now (offered only
    // with `allowGenerate`). Empty: the card hides its "Layout" or
    // "Buchrücken" action.
    std::function<bool(QWidget* context, BookEditorProvider& book, bool allowGenerate)> coverDesign;
    std::function<bool(QWidget* context, BookEditorProvider& book, bool allowGenerate)> backCoverDesign;
    BookScreen spineDesign;
    // Image sets and storage housekeeping ("Bilder aufräumen" is `imageCleanup` above).
    /// "Aus anderem Buch übernehmen": the number of subjects copied, none when cancelled.
    std::function<std::optional<int>(QWidget* context, BookEditorProvider& book)> copySubjects;

    /// The scene editor's "Figur verstecken (Wimmelbild)" page for a scene; empty: the entry is left out.
    std::function<void(QWidget* context, BookEditorProvider& book, const QString& sceneId)> hideCharacter;
    /// The scene editor's "Coach" of a scene's image idea; empty: no such button.
    std::function<void(QWidget* context, BookEditorProvider& book, const QString& sceneId)> promptCoach;
    /// The storybook designer opened for one scene (the list then starts
    /// filtered to it); empty: `designer` opens without a scene.
    std::function<void(QWidget* context, BookEditorProvider& book, const QString& sceneId)> designerAtScene;
};
