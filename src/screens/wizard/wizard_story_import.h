#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QFrame;
class QPlainTextEdit;
class QWidget;

/// What the story import takes from the wizard around it.
struct WizardStoryImportLinks {
    /// The wizard: the file dialog and snacks show over it.
    QWidget* host = nullptr;
    QPlainTextEdit* story = nullptr;
    /// The frame around the story field that takes the drops.
    QFrame* frame = nullptr;
    /// Redraws the wizard (the story changed).
    std::function<void()> changed;
    /// Picks the file (empty: the program's file dialog).
    std::function<std::optional<QString>(QWidget* parent)> pickStoryFile;
    /// Reads a story file off the UI thread (empty: the story file loader).
    std::function<QFuture<QString>(const QString& path)> loadStoryFile;
};

/// The story step's file import: a file picked or dropped on the story field
/// is read into it; the field's frame is outlined while files hover over it.
class WizardStoryImport : public QObject {
public:
    WizardStoryImport(WizardStoryImportLinks links, QObject* parent);

    void loadFromFile();
    void importStoryFile(const QString& path);
    /// A drop on the story field: the first file is imported.
    void dropFiles(const QStringList& paths);
    bool isDragOver() const { return m_dragOver; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setDragOver(bool on);
    void paintFrame();

    WizardStoryImportLinks m_links;
    bool m_dragOver = false;
};
