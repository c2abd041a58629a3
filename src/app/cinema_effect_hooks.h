#pragma once

/// Hands the designer the presentation's effect views: the intro-effect
/// preview dialog and the particle layer of its particle preview.
void installCinemaEffectHooks();
