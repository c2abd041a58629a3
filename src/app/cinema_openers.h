#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ActiveCinemaExit;
class AppContext;
class BookEditorProvider;
struct CinemaScreenOptions;
class QObject;
class QWidget;

/// Hands the presentation what it reaches of the app (preferences, app
/// settings, shelf order, wake lock, microphone, edit rights) and fills its
/// openers: the book editor's cinema command, the narration recorder of the
/// designer and the scene editor.
void installCinemaOpeners(AppContext& context);

/// The designer's page row: the presentation at that scene, without the countdown.
void openDesignerCinema(AppContext& app, QWidget* context, BookEditorProvider& book,
                        const std::optional<QString>& sceneId);

/// The presentation with the app's env (the presentation gate's books).
void openAppCinema(AppContext& app, QWidget* context, BookEditorProvider& book, const CinemaScreenOptions& options,
                   std::function<void()> closed = {});

/// "Nächstes Buch" at the end of a presentation: the presentation is left
/// and, once it has gone, `openBookWithCinema` opens that book's page with
/// its cinema in place of the current one (nothing happens after `owner` went).
void installCinemaNextBook(AppContext& context, QObject* owner,
                           std::function<void(const QString& bookId)> openBookWithCinema);
