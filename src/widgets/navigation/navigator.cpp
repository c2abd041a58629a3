/*
 * Implements the untyped side of route opening: a `Route` variant is unpacked here and passed to
 * the typed `open` in the header, which looks up the handler by the alternative's index. When that
 * lookup finds none, control comes back here to log the route's name and tell the user.
 */
#include "widgets/navigation/navigator.h"

#include "l10n/app_localizations.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcNavigator, "bilvaro.navigator")

} // namespace

const char* routeName(std::size_t index)
{
    // Must keep the order of the alternatives in `Route`: index 0 is `CinemaRoute`, index 2
    // `DesignerRoute`.
    static constexpr const char* names[] = {
        "CinemaRoute",         "StoryAssistantRoute",   "DesignerRoute",         "SubjectManagerRoute",
        "CoverDesignRoute",    "BackCoverDesignRoute",  "CopySubjectsRoute",     "HideCharacterRoute",
        "PromptCoachRoute",    "EditInWizardRoute",     "ExportConsentRoute",    "SettingsRoute",
        "AuthorManagerRoute",  "AccountStatusRoute",    "FeedbackRoute",         "ExportHubRoute",
        "PdfPreviewRoute",     "SceneListPdfRoute",     "SearchReplaceRoute",    "AnnotationListRoute",
        "ProofreadingRoute",   "ImageSetsRoute",        "PrintOrdersRoute",      "OrderPrintedBookRoute",
        "RestyleAllRoute",     "NarrateBookRoute",      "TranslateBookRoute",    "AltTextsRoute",
        "ExportArchiveRoute",  "VersionsRoute",         "ConsistencyCheckRoute", "MarketingKitRoute",
        "ReadabilityRoute",    "TitleIdeasRoute",       "NameIdeasRoute",        "StoryBibleRoute",
        "ImageCleanupRoute",   "RenderPrintQualityRoute", "UpscaleAllImagesRoute", "ConvertPngToJpgRoute",
        "ShowImageSizeRoute",  "SpineDesignRoute",      "SourceStoryPdfRoute",  "RemoteControlRoute",
    };
    // Compares only the counts; two swapped names still compile and would mislabel the log.
    static_assert(std::size(names) == routeCount, "every route needs its name");
    return index < routeCount ? names[index] : "?";
}

Navigator::Navigator()
    : m_table(std::make_shared<Table>())
{
}

bool Navigator::offers(std::size_t index) const
{
    // The bound is tested first, so an index such as `std::variant_npos` gives false instead of
    // reading past the array.
    return index < routeCount && m_table->handlers[index].has_value();
}

void Navigator::open(QWidget* context, const Route& route) const
{
    // `typed` has the concrete route type, so the template overload is the exact match and this
    // function does not call itself.
    std::visit([this, context](const auto& typed) { (void)open(context, typed); }, route);
}

void Navigator::reportUnregistered(QWidget* context, std::size_t index) const
{
    qCWarning(lcNavigator) << "no screen registered for" << routeName(index);
    // With a null context only the log entry is made.
    if (context)
        showSnack(context, uiTexts(context).navigatorRouteUnavailable(), SnackKind::error);
}
