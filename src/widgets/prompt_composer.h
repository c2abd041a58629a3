#pragma once

#include "models/prompt_choices.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>

class AppLocalizations;
class LayoutPrefs;
class QAbstractButton;
class QLabel;
class QMenu;
class QToolButton;
class QPushButton;

/// The picture guides of the building blocks, which the program provides
/// once and hands to every panel that offers them; without them the panels
/// show no help buttons.
class PromptBlockGuides {
public:
    virtual ~PromptBlockGuides() = default;
    /// Opens the guide of `block` with the wire name of the current value
    /// (none when nothing is chosen) and returns at once; `picked` gets the
    /// wire name the user picked there, or none, once it closed.
    virtual void openBlockGuide(QWidget* parent, PromptBlock block, const std::optional<QString>& current,
                                std::function<void(std::optional<QString>)> picked) = 0;
};

/// The display name of a chosen style: the first preset with that prompt,
/// else "Eigener Zeichenstil"; "Projektstil" when none is chosen.
QString promptStyleName(const std::optional<QString>& style, const AppLocalizations& l);

/// The building-block panel of the prompt dialog: summary chips, and while
/// open one chip row per visible block plus the style row. It keeps no
/// choices of its own: every change hands a whole new value to `choicesChanged`,
/// and the dialog passes the newest value back through setChoices.
class PromptComposerPanel : public QWidget {
    Q_OBJECT
public:
    /// Opens a style picker with the current style; `picked` gets the choice
    /// once it closed (none: no choice).
    using StylePicker = std::function<void(QWidget* parent, const QString& current,
                                           std::function<void(std::optional<QString>)> picked)>;

    /// `guides`: the blocks' picture guides; none: no help buttons.
    PromptComposerPanel(const PromptChoices& choices, std::set<PromptBlock> visible, LayoutPrefs* prefs,
                        PromptBlockGuides* guides, StylePicker pickStyle = {}, QWidget* parent = nullptr);

    void setChoices(const PromptChoices& choices);
    const PromptChoices& choices() const { return m_choices; }
    bool isExpanded() const { return m_expanded; }
    void toggleExpanded();

    /// A chip tap: selects the value, or clears the block when it is the selected one.
    void tapChip(PromptBlock block, int valueIndex);
    /// Opens the block's picture guide (when the panel has the guides).
    void openGuide(PromptBlock block);
    void chooseStyle();
    void clearStyle();
    void reset();
    /// The template menu's entries (built anew at every opening).
    QMenu* buildTemplateMenu(QWidget* parent);
    /// Asks for a name and stores the current choices under it.
    void saveCurrentAsTemplate();
    void applyTemplate(const PromptChoices& blocks);

    /// The chips of a block's row in value order (empty when the row is hidden).
    QList<QAbstractButton*> chips(PromptBlock block) const { return m_chips.value(block); }
    QToolButton* helpButton(PromptBlock block) const { return m_help.value(block); }
    QList<QLabel*> summaryChips() const { return m_summary; }
    QToolButton* resetButton() const { return m_reset; }
    QToolButton* templatesButton() const { return m_templates; }
    QLabel* styleNameLabel() const { return m_styleName; }
    QWidget* body() const { return m_body; }
    QList<QLabel*> rowLabels() const { return m_rowLabels; }

    /// Width of the label column: "Gesichtsausdruck" in `font`, plus 6.
    static int labelColumnWidth(const QFont& font);

signals:
    /// Every change hands the whole new value.
    void choicesChanged(const PromptChoices& choices);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void refresh();
    void change(const PromptChoices& next);

    PromptChoices m_choices;
    std::set<PromptBlock> m_visible;
    LayoutPrefs* m_prefs;
    PromptBlockGuides* m_guides;
    StylePicker m_pickStyle;
    bool m_expanded = true;

    QWidget* m_header = nullptr;
    QWidget* m_summaryLine = nullptr;
    QLabel* m_hint = nullptr;
    QToolButton* m_templates = nullptr;
    QToolButton* m_reset = nullptr;
    QToolButton* m_arrow = nullptr;
    QWidget* m_body = nullptr;
    QList<QLabel*> m_summary;
    QMap<PromptBlock, QList<QAbstractButton*>> m_chips;
    QMap<PromptBlock, QToolButton*> m_help;
    QList<QLabel*> m_rowLabels;
    QLabel* m_styleName = nullptr;
    QToolButton* m_styleClear = nullptr;
};
