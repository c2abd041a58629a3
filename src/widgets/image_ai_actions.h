#pragma once

#include "services/openai/story_tools_types.h"
#include "widgets/ai_availability.h"

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QString>
#include <functional>

class BookEditorProvider;
class ImageDescriber;
class LayoutPrefs;
class QPushButton;

/// The AI actions that work on any image file of the open book (a tray
/// image, a subject's reference picture), wherever it lives. Each checks
/// first that AI may run, reports in a snack of `context`, and stops without
/// a word once `context` is gone.
namespace imageai {

/// The style analysis of one picture (StoryToolsService::analyzeStyle).
using StyleAnalyzer = std::function<QFuture<StyleAnalysis>(const QByteArray& image)>;

/// After a confirmation, turns the picture into a colouring page that lands
/// in the tray; "Ausmalbild erstellt." only when a tray item was added.
QFuture<void> createColoringPageFromFile(QWidget* context, BookEditorProvider& book, const QString& file,
                                         const AiAccess* access = nullptr);

/// Describes the picture's art style (detailed and short) and shows both in
/// `ImageStyleResultDialog`, whose adopt action writes the book's style prompt.
QFuture<void> analyzeImageStyleFile(QWidget* context, BookEditorProvider& book, StyleAnalyzer analyze,
                                    const QString& file, const AiAccess* access = nullptr);

/// Opens the description dialog with the book's subject names as known subjects.
QFuture<void> describeImageFile(QWidget* context, const BookEditorProvider& book, const ImageDescriber& describer,
                                const QString& file, const AiAccess* access = nullptr);

/// The book's characters, then places, then objects, trimmed, blanks left
/// out, duplicates kept, joined with ", ".
QString knownSubjectsOf(const BookEditorProvider& book);

/// All bytes of `file` read on a worker; fails with the reason when it cannot be read.
QFuture<QByteArray> readImageFileBytes(const QString& file);

} // namespace imageai

/// The result of a style analysis: the sections "Ausführlich" and "Kurz"
/// (an empty one left out), each copyable or adoptable as the book's style.
class ImageStyleResultDialog : public QDialog {
    Q_OBJECT
public:
    using Adopt = std::function<QFuture<void>(const QString& text)>;
    ImageStyleResultDialog(const QString& detailed, const QString& shortText, Adopt adopt, QWidget* parent = nullptr);

    /// Section 0 is the first shown; null when fewer are shown.
    QPushButton* copyButton(int section) const;
    QPushButton* adoptButton(int section) const;
    int sectionCount() const { return int(m_copy.size()); }
    QPushButton* closeButton() const { return m_close; }

private:
    Adopt m_adopt;
    std::vector<QPushButton*> m_copy;
    std::vector<QPushButton*> m_adoptButtons;
    QPushButton* m_close = nullptr;
};

/// The wait of a style analysis: only the flow closes it.
class StyleAnalysisProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit StyleAnalysisProgressDialog(QWidget* parent);
    void finishWait();
    void reject() override;

private:
    bool m_finishing = false;
};
