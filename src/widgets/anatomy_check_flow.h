#pragma once

#include "records/tables.h"
#include "models/ai_records.h"
#include "widgets/ai_availability.h"

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;

/// What one anatomy check needs from the screen that starts it.
struct AnatomyCheckRun {
    /// The check of one image (StoryToolsService::checkAnatomy).
    std::function<QFuture<QList<AnatomyIssue>>(const QByteArray& image, const QString& characterContext)> check;
    /// Applies a correction prompt; completes when the edited image is stored.
    std::function<QFuture<void>(const QString& prompt)> applyFix;
    /// The current image bytes, or none when there is no image.
    std::function<QFuture<std::optional<QByteArray>>()> loadImage;
    /// The open book's characters in the book's order.
    std::vector<Character> characters;
    /// After a newly generated image: no availability check, no progress
    /// dialog, no findings dialog, silence when nothing is found.
    bool automatic = false;
};

/// The bytes of an image file, read off the UI thread; none without a path
/// or when the file cannot be read (what AnatomyCheckRun::loadImage answers).
QFuture<std::optional<QByteArray>> loadImageFileBytes(const std::optional<QString>& path);

/// Checks the image, shows the findings and corrects them by image edits
/// with a re-check after each, at most two passes. Every failure of a check
/// or a correction closes the progress dialog and shows an error message.
/// The future finishes when the flow is over.
QFuture<void> runAnatomyCheck(QWidget* context, AnatomyCheckRun run, const AiAccess* access = nullptr);

/// The wait while an image is checked: closed only by the flow.
class AnatomyProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit AnatomyProgressDialog(QWidget* parent);
    /// Closes the dialog for good (the back action and Escape do nothing).
    void finishWait();
    void reject() override;

private:
    bool m_finishing = false;
};

/// The findings of a check, one per line, with the choice to correct them.
class AnatomyFindingsDialog : public QDialog {
    Q_OBJECT
public:
    AnatomyFindingsDialog(const QList<AnatomyIssue>& findings, QWidget* parent);
    QPushButton* fixButton() const { return m_fix; }
    QPushButton* closeButton() const { return m_close; }

private:
    QPushButton* m_fix = nullptr;
    QPushButton* m_close = nullptr;
};
