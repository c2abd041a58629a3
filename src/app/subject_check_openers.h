#pragma once

class AppContext;

/// Fills the entries of the AI subject checks: the subject detection's AI
/// request, the book editor's consistency check and the scene editor's
/// hiding of a character.
void installSubjectCheckOpeners(AppContext& context);
