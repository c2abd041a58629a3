#pragma once

#include <QDialog>
#include <QStringList>

/// "Strukturiert eine Geschichte bauen": how to go through the assistant,
/// from the idea to the finished story, in seven steps and a tip.
class StoryGuideDialog : public QDialog {
    Q_OBJECT
public:
    explicit StoryGuideDialog(QWidget* parent = nullptr);

    /// The seven step texts in order.
    static QStringList stepTexts(const class AppLocalizations& texts);
};
