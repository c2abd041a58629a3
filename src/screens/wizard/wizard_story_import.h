#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class NewBookWizardQuestions;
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
    /// Picks and reads the file (none: the program's file dialog and the
    /// story file loader).
    NewBookWizardQuestions* questions = nullptr;
};

/// The story step's file import: a file picked or dropped on the story field
/// is read into it; the field's frame is outlined while files hover over it.
class WizardStoryImport : public QObject {
    Q_OBJECT
public:
    WizardStoryImport(WizardStoryImportLinks links, QObject* parent);

    void loadFromFile();
    void importStoryFile(const QString& path);
    /// A drop on the story field: the first file is imported.
    void dropFiles(const QStringList& paths);
    bool isDragOver() const { return m_dragOver; }

signals:
    /// A file's text was read into the story field.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setDragOver(bool on);
    void paintFrame();

    WizardStoryImportLinks m_links;
    bool m_dragOver = false;
};
