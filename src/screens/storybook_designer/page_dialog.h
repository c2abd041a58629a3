#pragma once

#include <QString>

class DesignerContext;
class QWidget;

/// The page dialog of one scene (at most 760 × 820, 24 in from the window
/// edges): a header with the scene title (or its pages' label) and a close
/// button, and the scene's page row. It looks the scene up again on every
/// change of the book and stays empty once the scene is gone. Returns when closed.
void openPageDialog(QWidget* parent, DesignerContext& context, const QString& sceneId);
