#pragma once

#include "models/book_setup.h"
#include "models/prompt_choices.h"
#include "utils/image_text_check.h"
#include "widgets/ai_availability.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BookEditorProvider;
class LayoutPrefs;
class PromptBlockGuides;
class QLabel;
class QPushButton;

/// The small stateless panels both design dialogs are assembled from; each
/// gets its values and callbacks and owns nothing.
namespace designpanels {

/// A muted, wrapping hint line.
QLabel* hint(const QString& text, QWidget* parent);
/// A checkable push button standing for a choice chip.
QPushButton* chip(const QString& text, bool selected, QWidget* parent);
/// Chips in rows of `perLine`.
QWidget* chipRows(const QList<QPushButton*>& chips, int perLine, QWidget* parent);
/// A green check or a red cross before a small text.
/// `textName` names the text label (default "checkLineText").
QWidget* checkLine(bool ok, const QString& text, QWidget* parent, const QString& textName = {});

/// A text of a lettering issue: above 60 characters its first 57 and "…".
QString cutCheckText(const QString& text);
/// The line of one issue: „expected“ – nicht im Bild gefunden / – im Bild steht „found“.
QString checkIssueLine(const TextMismatch& issue, QWidget* context);
/// The lettering check in one of its four forms: running, no result,
/// issues (with fix or the draft hint), all found.
QWidget* textCheckPanel(bool checking, const std::optional<ImageTextCheck>& check, bool draftShown,
                        std::function<void()> onCheck, std::function<void()> onFix, const QString& prefix,
                        QWidget* parent);

/// "Entwurf wählen:" and one 64 px thumbnail per draft; the selected one framed thick.
QWidget* draftPicker(const QList<std::shared_ptr<const QByteArray>>& drafts,
                     const std::shared_ptr<const QByteArray>& selected,
                     std::function<void(const std::shared_ptr<const QByteArray>&)> onPick, const QString& prefix,
                     QWidget* parent);
/// "1×" … "4×"; shows `count` also while disabled.
QWidget* draftCountDropdown(int count, bool enabled, std::function<void(int)> onChanged, const QString& prefix,
                            QWidget* parent);
/// The label and "Links" / "Mitte" / "Rechts".
QWidget* alignChoice(const QString& label, const QString& value, std::function<void(const QString&)> onChanged,
                     const QString& prefix, QWidget* parent);
/// The accent banner of an applied series template.
QWidget* seriesAppliedBanner(const QString& name, const QString& prefix, QWidget* parent);

/// A template tile: the mockup in a box of the page aspect (clamped to
/// 0.5 … 2.0) 112 px high, the name under it (bold when marked, at most two
/// lines) and the description as tooltip; a tap calls `onTap`.
QWidget* templateTile(QWidget* mockup, double pageAspect, const QString& name, const QString& description,
                      bool marked, std::function<void()> onTap, const QString& objectName, QWidget* parent);

/// The overlaid-text look both dialogs share.
struct TextLook {
    QString textColor;
    bool shadow = false;
    double scrim = 0;
};
/// Text colour "Automatisch" / "Hell" / "Dunkel", the shadow switch and the
/// darkening slider (0 … 0.8 in 8 steps). A slider move calls `onScrim`, the
/// others `onChanged`.
QWidget* textLookControls(const TextLook& look, std::function<void(const TextLook&)> onChanged,
                          std::function<void(double)> onScrim, const QString& prefix, QWidget* parent);
/// The book fonts, led by `bookLabel` for the empty choice.
QWidget* fontMenu(const QString& current, const QString& bookLabel, std::function<void(const QString&)> onChosen,
                  const QString& name, QWidget* parent);
/// The background swatch, its code, "Farbwahl" and, while a colour is set, the reset.
QWidget* backgroundRow(const QString& colorHex, std::function<void()> onPick, std::function<void()> onReset,
                       const QString& prefix, QWidget* parent);

/// The subtitle of the image-mood section: the chosen blocks joined by " · ",
/// or the no-choice text.
QString sceneSubtitle(const PromptChoices& choices, QWidget* context);
/// The collapsible "Bildstimmung" section with its five chip rows; the
/// expanded flag lives under `prefsKey`. Each row's help button opens its
/// picture guide from `guides`; none: the help buttons are hidden.
QWidget* sceneChoicesPanel(LayoutPrefs* prefs, PromptBlockGuides* guides, const QString& prefsKey,
                           const PromptChoices& choices, std::function<void(const PromptChoices&)> onChanged,
                           const QString& prefix, QWidget* parent);

/// Texts of the element grid: one label and one initial per element, in
/// element order.
struct GridElements {
    QStringList labels;
    QStringList initials;
};

/// The 5 × 5 placer: element chips, "Aus" while the selected element is on,
/// and the cells with the initials of their elements. A tap places the
/// selected element; a tap on its own cell switches it off.
class DesignGridPlacer : public QWidget {
    Q_OBJECT
public:
    DesignGridPlacer(GridElements elements, std::function<int(int)> cellOf, std::function<void(int, int)> onPlace,
                     int& selected, const QString& prefix, QWidget* parent = nullptr);

    void choose(int element);
    void tapCell(int cell);
    int selected() const { return m_selected; }
    /// The initials a cell shows, in element order.
    QString cellText(int cell) const;

private:
    void refresh();

    GridElements m_elements;
    std::function<int(int)> m_cellOf;
    std::function<void(int, int)> m_onPlace;
    /// Kept by the dialog, so the choice outlives a rebuild of the placer.
    int& m_selected;
    QList<QPushButton*> m_chips;
    QList<QPushButton*> m_cells;
    QPushButton* m_off = nullptr;
};

/// How much of the saved image the print cuts away, shown from 6 % on, with
/// a button that lets the AI extend the image to the page.
class AspectMismatchHint : public QWidget {
    Q_OBJECT
public:
    /// `reformat` runs the extension (width and height in whole millimetres);
    /// `done` follows its end.
    AspectMismatchHint(std::optional<QString> imagePath, PageSizeMm page,
                       std::function<QFuture<void>(int width, int height)> reformat, std::function<void()> done,
                       const QString& prefix, QWidget* parent = nullptr);

    std::optional<double> fraction() const { return m_fraction; }
    bool isBusy() const { return m_busy; }
    QPushButton* button() const { return m_button; }
    void startReformat();

private:
    void refresh();

    std::optional<double> m_fraction;
    PageSizeMm m_page;
    std::function<QFuture<void>(int, int)> m_reformat;
    std::function<void()> m_done;
    bool m_busy = false;
    QLabel* m_text = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace designpanels
