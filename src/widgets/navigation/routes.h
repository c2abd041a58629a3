#pragma once

#include "models/feedback_records.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

class BookEditorProvider;

// The places one screen opens in another feature. A route names the place
// and carries what the opened screen needs; the feature that owns the place
// registers its handler with the Navigator at start-up.
//
// A book route carries the open book's one holder, never owning it. A route
// whose opening answers something declares the answer as `Result`.

/// A screen of a book that needs nothing beyond the book; `Tag` tells them apart.
template <class Tag>
struct BookScreenRoute {
    BookEditorProvider* book = nullptr;
};

/// The cinema, at a start scene or from the beginning.
struct CinemaRoute {
    BookEditorProvider* book = nullptr;
    std::optional<QString> startSceneId;
};
/// The story assistant; the future ends when it closes.
struct StoryAssistantRoute {
    using Result = QFuture<void>;
    BookEditorProvider* book = nullptr;
};
/// The storybook designer, its list filtered to one scene when given.
struct DesignerRoute {
    BookEditorProvider* book = nullptr;
    std::optional<QString> sceneId;
};
/// The subject and tray manager slide-in, on a tab (0 figures … 3 tray) or none.
struct SubjectManagerRoute {
    BookEditorProvider* book = nullptr;
    std::optional<int> tab;
};
/// The front cover design dialog; the future ends once it closed, true when
/// the author asked for a new picture now (offered only with `allowGenerate`).
struct CoverDesignRoute {
    using Result = QFuture<bool>;
    BookEditorProvider* book = nullptr;
    bool allowGenerate = false;
};
/// The back cover design dialog, answering like the front one.
struct BackCoverDesignRoute {
    using Result = QFuture<bool>;
    BookEditorProvider* book = nullptr;
    bool allowGenerate = false;
};
/// "Aus anderem Buch übernehmen": the future ends once the dialog closed, with
/// the number of subjects copied, none when cancelled.
struct CopySubjectsRoute {
    using Result = QFuture<std::optional<int>>;
    BookEditorProvider* book = nullptr;
};
/// The scene editor's "Figur verstecken (Wimmelbild)" page for a scene.
struct HideCharacterRoute {
    BookEditorProvider* book = nullptr;
    QString sceneId;
};
/// The "Coach" of a scene's image idea.
struct PromptCoachRoute {
    BookEditorProvider* book = nullptr;
    QString sceneId;
};
/// The PDF preview of the source story as typed (saved or not).
struct SourceStoryPdfRoute {
    BookEditorProvider* book = nullptr;
    QString text;
};
/// The new book wizard in edit mode for a book; the future ends when it closes.
struct EditInWizardRoute {
    using Result = QFuture<void>;
    QString bookId;
};
/// Asks for the consent to export AI pictures (once for all books); true: go ahead.
struct ExportConsentRoute {
    using Result = QFuture<bool>;
};
/// The print order screen for a book; from the orders list with the quantity
/// and the id of the stored order that is printed again. The screen opens
/// and the call returns at once; `finished` runs once it closed and its
/// writes to the book ended: only then may the caller dispose of the book.
struct OrderPrintedBookRoute {
    BookEditorProvider* book = nullptr;
    std::optional<int> quantity;
    std::optional<QString> reprintOf;
    std::function<void()> finished;
};
/// The settings screen.
struct SettingsRoute {};
/// The app-wide author manager.
struct AuthorManagerRoute {};
/// The account screen (sign-in, sync, sign-out).
struct AccountStatusRoute {};
/// "Fernsteuerung": this device as the remote of a presentation elsewhere.
struct RemoteControlRoute {};
/// The tester feedback board, reporting from where it was opened.
struct FeedbackRoute {
    FeedbackContext from;
};

using ExportHubRoute = BookScreenRoute<struct ExportHubTag>;
using PdfPreviewRoute = BookScreenRoute<struct PdfPreviewTag>;
/// The printable scene list (the working PDF of the scene search bar).
using SceneListPdfRoute = BookScreenRoute<struct SceneListPdfTag>;
using SearchReplaceRoute = BookScreenRoute<struct SearchReplaceTag>;
using AnnotationListRoute = BookScreenRoute<struct AnnotationListTag>;
using ProofreadingRoute = BookScreenRoute<struct ProofreadingTag>;
using ImageSetsRoute = BookScreenRoute<struct ImageSetsTag>;
using PrintOrdersRoute = BookScreenRoute<struct PrintOrdersTag>;
using RestyleAllRoute = BookScreenRoute<struct RestyleAllTag>;
using NarrateBookRoute = BookScreenRoute<struct NarrateBookTag>;
using TranslateBookRoute = BookScreenRoute<struct TranslateBookTag>;
using AltTextsRoute = BookScreenRoute<struct AltTextsTag>;
using ExportArchiveRoute = BookScreenRoute<struct ExportArchiveTag>;
using VersionsRoute = BookScreenRoute<struct VersionsTag>;
using ConsistencyCheckRoute = BookScreenRoute<struct ConsistencyCheckTag>;
using MarketingKitRoute = BookScreenRoute<struct MarketingKitTag>;
using ReadabilityRoute = BookScreenRoute<struct ReadabilityTag>;
using TitleIdeasRoute = BookScreenRoute<struct TitleIdeasTag>;
using NameIdeasRoute = BookScreenRoute<struct NameIdeasTag>;
using StoryBibleRoute = BookScreenRoute<struct StoryBibleTag>;
using ImageCleanupRoute = BookScreenRoute<struct ImageCleanupTag>;
/// Every picture below print resolution redrawn in print quality.
using RenderPrintQualityRoute = BookScreenRoute<struct RenderPrintQualityTag>;
/// Every low-resolution scene picture enlarged to 300 dpi.
using UpscaleAllImagesRoute = BookScreenRoute<struct UpscaleAllImagesTag>;
/// Every stored PNG version converted to JPEG.
using ConvertPngToJpgRoute = BookScreenRoute<struct ConvertPngToJpgTag>;
/// A message with the size of the book's pictures.
using ShowImageSizeRoute = BookScreenRoute<struct ShowImageSizeTag>;
using SpineDesignRoute = BookScreenRoute<struct SpineDesignTag>;

/// Every route of the program. A new route goes here and gets a name in
/// `routeName`; the composition root's registration must then offer it.
using Route = std::variant<CinemaRoute, StoryAssistantRoute, DesignerRoute, SubjectManagerRoute, CoverDesignRoute,
                           BackCoverDesignRoute, CopySubjectsRoute, HideCharacterRoute, PromptCoachRoute,
                           EditInWizardRoute, ExportConsentRoute, SettingsRoute, AuthorManagerRoute,
                           AccountStatusRoute, FeedbackRoute, ExportHubRoute, PdfPreviewRoute, SceneListPdfRoute,
                           SearchReplaceRoute, AnnotationListRoute, ProofreadingRoute, ImageSetsRoute,
                           PrintOrdersRoute, OrderPrintedBookRoute, RestyleAllRoute, NarrateBookRoute,
                           TranslateBookRoute, AltTextsRoute, ExportArchiveRoute, VersionsRoute,
                           ConsistencyCheckRoute, MarketingKitRoute, ReadabilityRoute, TitleIdeasRoute,
                           NameIdeasRoute, StoryBibleRoute, ImageCleanupRoute, RenderPrintQualityRoute,
                           UpscaleAllImagesRoute, ConvertPngToJpgRoute, ShowImageSizeRoute, SpineDesignRoute,
                           SourceStoryPdfRoute, RemoteControlRoute>;

/// The route's name in the log (the alternative's position in `Route`).
const char* routeName(std::size_t index);
