#pragma once

class AppContext;
struct AuthorManagerDeps;
struct IsbnAdminDeps;

/// What the author manager and the ISBN pool get from the program's holders.
AuthorManagerDeps authorManagerDepsOf(AppContext& context);
IsbnAdminDeps isbnAdminDepsOf(AppContext& context);
/// Sets the designer's opener of the publisher programme.
void installPublishingOpeners(AppContext& context);
