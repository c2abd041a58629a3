#pragma once

#include "screens/book_editor/cover_side_card.h"

/// "Buchcover" in the header of the scene list: the front cover with every
/// way to make or change it (AI from a composed or stored prompt, a prompt
/// from the whole story, 2 to 4 candidates to pick from, an AI edit, the
/// figure check, a file, the clipboard, the cover and spine design dialogs).
class CoverCard : public CoverSideCard {
    Q_OBJECT
public:
    CoverCard(BookEditorProvider& book, CoverCardEnv env, QWidget* parent = nullptr);

    QString summaryText() const override;
    /// The prompt the dialogs start with: the stored cover prompt unless
    /// `fresh`, else the prompt composed from the stored choices.
    QString initialPrompt(bool fresh) const;

    QFuture<void> generate(bool fresh = false);
    QFuture<void> fromStory();
    QFuture<void> variants();
    QFuture<void> openLayout();

protected:
    QFuture<void> runOwn(const QString& key) override;

private:
    /// The story flow once its question was answered (none: declined).
    QFuture<void> fromConfirmedStory(const std::optional<QString>& confirmed);
    /// The variants once their prompt was confirmed (none: cancelled).
    QFuture<void> variantsOf(const std::optional<QString>& prompt);
};
