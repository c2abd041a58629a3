#pragma once

#include "models/cinema_settings.h"
#include "models/prompt_choices.h"

#include <QString>
#include <functional>
#include <optional>

class BookEditorProvider;
class QWidget;

/// Process-wide openers of screens that views below the app layer cannot
/// reach themselves; the app fills them at start. An empty entry means the
/// screen is not there, and views hide whatever would open it.
struct ScreenHooks {
    // The designer's special pages and page extras reach these screens of
    // other features; an empty entry hides its button or menu entry.
    /// The cinema in recording mode for the scene; returns when it is closed.
    std::function<void(QWidget* parent, BookEditorProvider& book, const QString& sceneId)> recordNarration;
    /// The intro effect playing in a small dialog (on the sample text when given); returns at once.
    std::function<void(QWidget* parent, IntroEffect effect, bool asText, const QString& sampleText)>
        showIntroEffectPreview;
    /// A running particle effect that fills its box.
    std::function<QWidget*(SceneParticle particle, QWidget* parent)> particleLayer;
    using BookDialog = std::function<void(QWidget* parent, BookEditorProvider& book)>;
    BookDialog editCoverLayout;
    BookDialog editBackCoverLayout;
    BookDialog editSpineLayout;
    /// What the publisher programme screen is opened with from a book.
    struct PublisherProgrammeArgs {
        double pageAspect = 1;
        bool showOnThisBook = false;
        std::function<void(bool)> onShowOnThisBook;
        QString bookTitle;
        BookEditorProvider* editor = nullptr;
    };
    std::function<void(QWidget* parent, const PublisherProgrammeArgs& args)> showPublisherProgramme;

    /// The presentation's special pages of a book, drawn for a page of any
    /// size (the designer's hover previews); an empty entry keeps the designer's own miniature.
    using CinemaPageView = std::function<QWidget*(BookEditorProvider& book, QWidget* parent)>;
    CinemaPageView cinemaDedicationPage;
    CinemaPageView cinemaImprintPage;
    CinemaPageView cinemaAuthorPage;

    static ScreenHooks& instance();
};
