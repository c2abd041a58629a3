/*
 * Lets a test play the host that the properties form calls for other screens and services. A test
 * assigns one std::function for each part it needs, offers() reports a part exactly while its
 * function is set, and the matching override forwards the call.
 */
#pragma once

#include "screens/book_properties/project_settings_screen.h"

#include <functional>

/// The program as the book properties form sees it in tests: each part is
/// offered once the test gives it.
class FakeBookPropertiesHost final : public BookPropertiesHost {
public:
    std::function<void(QWidget*)> authorManager;
    std::function<void(QWidget*, double pageAspect)> publisherProgramme;
    std::function<QFuture<QString>(BookLanguage, const QString& story, const QString& title)> summary;
    std::function<QFuture<void>()> storyAssistant;
    std::function<void(QWidget*, const QString& story)> sourceStoryPdf;

    bool offers(Offer offer) const override
    {
        switch (offer) {
        case Offer::authorManager:
            return bool(authorManager);
        case Offer::publisherProgramme:
            return bool(publisherProgramme);
        case Offer::summary:
            return bool(summary);
        case Offer::storyAssistant:
            return bool(storyAssistant);
        case Offer::sourceStoryPdf:
            return bool(sourceStoryPdf);
        }
        // The switch has no default, so compilers that check enum switches can point at an Offer
        // without a case; such a value counts as not offered.
        return false;
    }
    // The overrides forward unchecked: calling one whose function is empty throws
    // std::bad_function_call, so offers() has to be asked first.
    void showAuthorManager(QWidget* parent) override { authorManager(parent); }
    void showPublisherProgramme(QWidget* parent, double pageAspect) override { publisherProgramme(parent, pageAspect); }
    QFuture<QString> summarize(BookLanguage language, const QString& story, const QString& title) override
    {
        return summary(language, story, title);
    }
    QFuture<void> openStoryAssistant() override { return storyAssistant(); }
    void printSourceStory(QWidget* parent, const QString& story) override { sourceStoryPdf(parent, story); }
};
