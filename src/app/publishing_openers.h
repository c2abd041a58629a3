#pragma once

class AppContext;
class QWidget;
struct AuthorManagerDeps;
struct IsbnAdminDeps;
struct PublisherProgrammeArgs;

/// What the author manager and the ISBN pool get from the program's holders.
AuthorManagerDeps authorManagerDepsOf(AppContext& context);
IsbnAdminDeps isbnAdminDepsOf(AppContext& context);
/// Registers the author manager and the marketing kit.
void installPublishingOpeners(AppContext& context);
/// Opens the publisher programme over the program's shelf and settings.
void openPublisherProgramme(AppContext& context, QWidget* parent, const PublisherProgrammeArgs& args);
