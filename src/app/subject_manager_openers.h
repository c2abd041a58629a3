#pragma once

class AppContext;

/// Fills the book editor's entry for the subject manager slide-in.
void installSubjectManagerOpener(AppContext& context);
