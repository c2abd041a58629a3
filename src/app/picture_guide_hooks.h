#pragma once

class LayoutPrefs;
class QObject;

/// Lets the prompt composer open the picture guides (its help buttons show
/// once this ran). The guides keep their sizes in `prefs` while `owner`
/// (which outlives nothing that owns the prefs) is alive.
void installPictureGuides(QObject* owner, LayoutPrefs* prefs);
