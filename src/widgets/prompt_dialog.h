#pragma once

#include "models/book_setup.h"
#include "models/prompt_choices.h"
#include "providers/book_editor/reference_selection.h"

#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class AiUsageProvider;
class AppLocalizations;
class BookEditorProvider;
class CloudProvider;
class LayoutPrefs;
class PromptBlockGuides;
class PromptComposerPanel;
class PromptReferenceList;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class ResizableField;

/// What enables the building blocks in the prompt dialog; made by the caller.
struct PromptComposer {
    /// Builds the whole prompt from choices with the caller's own context.
    /// Called on every block change, so the caller can keep the last value.
    std::function<QString(const PromptChoices&)> compose;
    /// The choices the blocks start with; none means the empty value.
    std::optional<PromptChoices> initialChoices;
    /// The rows shown (always laid out in PromptBlock order).
    std::set<PromptBlock> visibleBlocks;
};

/// The optional arguments of openPromptDialog with their defaults.
struct PromptDialogOptions {
    std::optional<PromptComposer> composer;
    /// Reference images offered; the list is shown only when there are some.
    std::vector<ReferenceImageInfo> references;
    /// Paths switched off. The dialog changes the caller's set in place; null
    /// gives the dialog a set of its own.
    QSet<QString>* excludedReferences = nullptr;
    /// Current quality: enables the quality row and the priced cost line.
    std::optional<ImageResolution> resolution;
    /// Current format: with onAspectChanged enables the format row.
    std::optional<ImageAspect> aspect;
    /// The print page (width, height in mm) for the dpi in the quality tips.
    std::optional<QSizeF> pageSizeMm;
    std::function<void(ImageResolution)> onResolutionChanged;
    std::function<void(ImageAspect)> onAspectChanged;
    /// Enables the turnaround choice.
    std::function<void(bool)> onTurnaroundChanged;
    /// Start state of the direct-call choice when onDirectCallChanged is given.
    bool directCall = false;
    /// The direct-call function; without one the book's own
    /// (BookEditorProvider::setImageForceDirect) is used. Either way the
    /// choice is offered to administrators only.
    std::function<void(bool)> onDirectCallChanged;
    /// Text in the image is required and cannot be switched off.
    bool forceTextInImage = false;
    /// Label of the confirm button; empty shows "Erstellen".
    QString confirmLabel;

    // What the dialog needs of the app; each may be null.
    /// Panel states, field height, history and templates.
    LayoutPrefs* prefs = nullptr;
    /// The cloud session; null counts as "no administrator".
    const CloudProvider* cloud = nullptr;
    /// The open book, for the default direct-call function.
    BookEditorProvider* book = nullptr;
    /// Formats the prices of the cost line.
    const AiUsageProvider* usage = nullptr;
    /// The building blocks' picture guides; none: no help buttons.
    PromptBlockGuides* blockGuides = nullptr;
    /// Opens the style picker with the current style and hands on the choice
    /// once it closed; default the shared picker (openStylePicker).
    std::function<void(QWidget* parent, const QString& current, std::function<void(std::optional<QString>)> picked)>
        pickStyle;
};

/// The body of the prompt dialog with its state while open. Every change
/// function of the options runs at once; a cancel undoes none of them.
class PromptDialog : public QWidget {
    Q_OBJECT
public:
    PromptDialog(const QString& prompt, const QString& title, PromptDialogOptions options,
                 QWidget* parent = nullptr);
    ~PromptDialog() override;

    QString title() const { return m_title; }
    QString text() const;
    bool allowText() const { return m_allowText; }
    const PromptChoices& choices() const { return m_choices; }
    const QSet<QString>& excludedReferences() const { return *m_excluded; }
    std::optional<ImageResolution> resolution() const { return m_resolution; }
    std::optional<ImageAspect> aspect() const { return m_aspect; }
    bool turnaround() const { return m_turnaround; }
    bool directCallOffered() const { return bool(m_directCallFn); }
    bool directCall() const { return m_directCall; }
    const QStringList& history() const { return m_history; }
    /// Offered references not switched off; 0 while a composer style is chosen.
    int activeRefCount() const;

    /// A block change: the prompt is composed anew (hand edits are lost).
    void regenerate(const PromptChoices& choices);
    void setAllowText(bool allow);
    /// Takes a prompt of the history (the style-reference sentence stays as it is).
    void useHistoric(const QString& entry);
    void chooseResolution(ImageResolution resolution);
    void chooseAspect(ImageAspect aspect);
    void setTurnaround(bool on);
    void setDirectCall(bool on);
    /// The reference list changed the excluded set.
    void referencesChanged();
    /// Closes with the trimmed text; blank text keeps the dialog open.
    void confirm();
    void cancel();
    bool isFinished() const { return m_finished; }
    const std::optional<QString>& result() const { return m_result; }

    QPlainTextEdit* field() const { return m_field; }
    ResizableField* fieldBox() const { return m_fieldBox; }
    QCheckBox* allowTextBox() const { return m_allowTextBox; }
    QLabel* allowTextSubtitle() const { return m_allowTextSubtitle; }
    QComboBox* aspectBox() const { return m_aspectBox; }
    QList<QPushButton*> qualitySegments() const { return m_qualitySegments; }
    QCheckBox* turnaroundBox() const { return m_turnaroundBox; }
    QCheckBox* directCallBox() const { return m_directCallBox; }
    QLabel* directCallSubtitle() const { return m_directCallSubtitle; }
    QLabel* costLabel() const { return m_cost; }
    QToolButton* historyButton() const { return m_historyButton; }
    PromptComposerPanel* composerPanel() const { return m_composerPanel; }
    PromptReferenceList* referenceList() const { return m_referenceList; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void finished();

protected:
    /// Closing the body as a window of its own counts as a cancel.
    void closeEvent(QCloseEvent* event) override;

private:
    void build(const QString& title);
    void setFieldText(const QString& text);
    void syncStyleRefClause();
    bool hasComposerStyle() const;
    void redraw();
    void finish(std::optional<QString> result);

    QString m_title;
    PromptDialogOptions m_options;
    QSet<QString> m_ownExcluded;
    QSet<QString>* m_excluded;
    PromptChoices m_choices;
    bool m_allowText = false;
    bool m_hadStyleClause = false;
    std::optional<ImageResolution> m_resolution;
    std::optional<ImageAspect> m_aspect;
    bool m_turnaround = false;
    bool m_directCall = false;
    std::function<void(bool)> m_directCallFn;
    QStringList m_history;
    bool m_finished = false;
    std::optional<QString> m_result;

    QPlainTextEdit* m_field = nullptr;
    ResizableField* m_fieldBox = nullptr;
    QCheckBox* m_allowTextBox = nullptr;
    QLabel* m_allowTextSubtitle = nullptr;
    QComboBox* m_aspectBox = nullptr;
    QList<QPushButton*> m_qualitySegments;
    QCheckBox* m_turnaroundBox = nullptr;
    QCheckBox* m_directCallBox = nullptr;
    QLabel* m_directCallSubtitle = nullptr;
    QLabel* m_cost = nullptr;
    QToolButton* m_historyButton = nullptr;
    PromptComposerPanel* m_composerPanel = nullptr;
    PromptReferenceList* m_referenceList = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

/// Opens the prompt dialog over the window of `parent`; once it closes,
/// `done` gets the confirmed prompt (trimmed), or none when it was cancelled
/// or dismissed (Escape, a click beside it); never once `guard` is gone. It
/// generates nothing itself.
void openPromptDialog(QWidget* parent, const QString& prompt, const QString& title, PromptDialogOptions options,
                      QObject* guard, std::function<void(std::optional<QString>)> done);

/// "2880 × 2880 px", with " · ~348 dpi" when a print page is given.
QString promptResolutionTooltip(ImageAspect aspect, ImageResolution resolution,
                                const std::optional<QSizeF>& pageSizeMm);
/// The cost line under the options.
QString promptCostText(std::optional<ImageResolution> resolution, std::optional<ImageAspect> aspect,
                       const AiUsageProvider* usage, const AppLocalizations& l);
/// The entries of the format row: the current aspect first when it is not
/// one of the nine offered, then the nine.
QList<ImageAspect> promptAspectEntries(ImageAspect current);
