#pragma once

#include "screens/book_editor/cover_side_card.h"

/// "Buchrückseite" after the cover card: the back-cover picture with a note
/// whether a back-cover text exists; AI from a composed prompt, a prompt from
/// the whole story (with a blurb the AI writes for the layout when the book
/// has none; that blurb only shapes the prompt and is never stored), an AI
/// edit, the figure check, a file, the clipboard and the back-cover design.
class BackCoverCard : public CoverSideCard {
    Q_OBJECT
public:
    BackCoverCard(BookEditorProvider& book, CoverCardEnv env, QWidget* parent = nullptr);

    QString summaryText() const override;

    QFuture<void> generate();
    QFuture<void> fromStory();
    QFuture<void> openLayout();

protected:
    QFuture<void> runOwn(const QString& key) override;

private:
    /// The story flow once its question was answered (none: declined).
    QFuture<void> fromConfirmedStory(const std::optional<QString>& confirmed);
};
