#pragma once

#include "models/plot_structure.h"
#include "screens/story_assistant/story_structure_picker.h"
#include "theme/app_theme.h"

#include <QPointer>
#include <QWidget>

class BookEditorProvider;
class CloudProvider;
class LayoutPrefs;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTextDocument;
class QToolButton;
class StoryStructureOutline;
class StoryStructurePicker;
class TimerSource;

/// Whether the writing assistant may change the book's texts: not while the
/// book is locked, nor in a session that may not edit (`cloud` may be null).
bool storyAssistantWritable(const BookEditorProvider& provider, const CloudProvider* cloud);

/// The colour roles of the theme `widget` shows (its palette's accent and brightness).
ColorScheme storyAssistantScheme(const QWidget* widget);

/// The plot tab of the writing assistant: the button "Strukturvorlage" with
/// the chip of the chosen structure, the structure outline, and the plot
/// field on the screen's plot document (which the screen owns and saves).
/// Follows the book state by itself; read-only while the book may not be
/// written (the outline, the template button and the chip's delete too).
class StoryPlotTab : public QWidget {
    Q_OBJECT
public:
    /// `plot` must outlive the tab. `cloud` may be null (no session rules).
    StoryPlotTab(BookEditorProvider& provider, LayoutPrefs& prefs, CloudProvider* cloud, TimerSource& timers,
                 QTextDocument* plot, QWidget* parent = nullptr);
    ~StoryPlotTab() override;

    /// Opens the template picker (non-blocking); a chosen template is inserted.
    void pickStructure();
    /// Appends the template's outline to the plot (after one empty line when
    /// the plot is not blank), stores its beats as the book's plot structure
    /// and asks for the plot tab.
    void insertStructure(const StoryStructure& structure);
    /// Removes the plot structure (the chip's delete); the plot text stays.
    void removeStructure();

    /// Reads the book state again (also done on every change of the book).
    void refresh();
    bool isWritable() const { return m_writable; }

    // For the screen and tests.
    QPlainTextEdit* plotEditor() const { return m_plotEditor; }
    QPushButton* structureButton() const { return m_structureButton; }
    /// The chip "Struktur: …"; hidden without a named structure.
    QWidget* structureChip() const { return m_chip; }
    QLabel* structureChipLabel() const { return m_chipLabel; }
    QToolButton* structureChipDelete() const { return m_chipDelete; }
    /// The outline of the stored structure; null while it has no beats.
    StoryStructureOutline* outline() const { return m_outline; }
    /// The picker while it is open.
    StoryStructurePicker* openPicker() const { return m_picker; }

signals:
    /// The screen should show this tab (after a template was inserted).
    void plotTabRequested();

private:
    void applyWritable();

    BookEditorProvider& m_provider;
    LayoutPrefs& m_prefs;
    CloudProvider* m_cloud;
    TimerSource& m_timers;
    QTextDocument* m_plot;
    bool m_writable = true;
    QPushButton* m_structureButton = nullptr;
    QWidget* m_chip = nullptr;
    QLabel* m_chipLabel = nullptr;
    QToolButton* m_chipDelete = nullptr;
    QLabel* m_outlineLabel = nullptr;
    QWidget* m_outlineBox = nullptr;
    StoryStructureOutline* m_outline = nullptr;
    QPlainTextEdit* m_plotEditor = nullptr;
    QPointer<StoryStructurePicker> m_picker;
};
