#pragma once

#include "records/tables.h"

#include <QDialog>
#include <vector>

/// "Versionsverlauf": the book's saved story versions, newest first, each a
/// card with time, word count, a two-line preview, "Wiederherstellen" and
/// "Löschen". It only asks; the screen restores and deletes.
class StoryVersionsDialog : public QDialog {
    Q_OBJECT
public:
    /// `canRestore` false (locked book) disables "Wiederherstellen".
    StoryVersionsDialog(std::vector<StoryVersion> versions, bool canRestore, QWidget* parent = nullptr);

    const std::vector<StoryVersion>& versions() const { return m_versions; }

signals:
    void restoreRequested(const StoryVersion& version);
    void deleteRequested(const StoryVersion& version);

private:
    QWidget* tile(const StoryVersion& version, bool canRestore, QWidget* parent);

    std::vector<StoryVersion> m_versions;
};
