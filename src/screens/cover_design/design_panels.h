#pragma once

#include "models/book_setup.h"
#include "models/prompt_choices.h"
#include "utils/image_text_check.h"
#include "widgets/ai_availability.h"

#include <QByteArray>
#include <QComboBox>
#include <QFrame>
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
class QMouseEvent;
class QPushButton;

/// The small stateless panels both design dialogs are assembled from; each
/// gets its values, signals what the user does and owns nothing.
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
/// The lettering check panel: a start or "again" button asks for a check,
/// the fix button for a corrected image.
class TextCheckPanel : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
signals:
    void checkRequested();
    void fixRequested();
};
/// The lettering check in one of its four forms: running, no result,
/// issues (with fix or the draft hint), all found.
TextCheckPanel* textCheckPanel(bool checking, const std::optional<ImageTextCheck>& check, bool draftShown,
                               const QString& prefix, QWidget* parent);

/// The draft thumbnails; a click on one picks it.
class DraftPicker : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void picked(const std::shared_ptr<const QByteArray>& draft);
};
/// "Entwurf wählen:" and one 64 px thumbnail per draft; the selected one framed thick.
DraftPicker* draftPicker(const QList<std::shared_ptr<const QByteArray>>& drafts,
                         const std::shared_ptr<const QByteArray>& selected, const QString& prefix, QWidget* parent);

/// The number of drafts a run makes; the user's pick signals countChosen.
class DraftCountDropdown : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
signals:
    void countChosen(int count);
};
/// "1×" … "4×"; shows `count` also while disabled.
DraftCountDropdown* draftCountDropdown(int count, bool enabled, const QString& prefix, QWidget* parent);

/// A row of choices of which one is marked; a click on another one chooses it.
class ChoiceRow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void chosen(const QString& value);
};
/// The label and "Links" / "Mitte" / "Rechts".
ChoiceRow* alignChoice(const QString& label, const QString& value, const QString& prefix, QWidget* parent);
/// The accent banner of an applied series template.
QWidget* seriesAppliedBanner(const QString& name, const QString& prefix, QWidget* parent);

/// A frame that signals a left click.
class TapFrame : public QFrame {
    Q_OBJECT
public:
    explicit TapFrame(QWidget* parent = nullptr);
signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
/// A template tile: the mockup in a box of the page aspect (clamped to
/// 0.5 … 2.0) 112 px high, the name under it (bold when marked, at most two
/// lines) and the description as tooltip; a tap signals tapped.
TapFrame* templateTile(QWidget* mockup, double pageAspect, const QString& name, const QString& description,
                       bool marked, const QString& objectName, QWidget* parent);

/// The overlaid-text look both dialogs share.
struct TextLook {
    QString textColor;
    bool shadow = false;
    double scrim = 0;
};
/// The text look controls: a colour or the shadow changed gives the whole
/// look, a slider move only the darkening.
class TextLookControls : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void lookChanged(const designpanels::TextLook& look);
    void scrimMoved(double scrim);
};
/// Text colour "Automatisch" / "Hell" / "Dunkel", the shadow switch and the
/// darkening slider (0 … 0.8 in 8 steps).
TextLookControls* textLookControls(const TextLook& look, const QString& prefix, QWidget* parent);
/// A font choice; the user's pick signals fontChosen with the font's name
/// (empty: the book's font).
class FontMenu : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
signals:
    void fontChosen(const QString& name);
};
/// The book fonts, led by `bookLabel` for the empty choice.
FontMenu* fontMenu(const QString& current, const QString& bookLabel, const QString& name, QWidget* parent);

/// The background row: "Farbwahl" asks for a colour, the reset for none.
class BackgroundRow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void pickRequested();
    void resetRequested();
};
/// The background swatch, its code, "Farbwahl" and, while a colour is set, the reset.
BackgroundRow* backgroundRow(const QString& colorHex, const QString& prefix, QWidget* parent);

/// The subtitle of the image-mood section: the chosen blocks joined by " · ",
/// or the no-choice text.
QString sceneSubtitle(const PromptChoices& choices, QWidget* context);
/// The image-mood section; a chip gives the choices with its block changed.
class SceneChoicesPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void choicesChanged(const PromptChoices& choices);
};
/// The collapsible "Bildstimmung" section with its five chip rows; the
/// expanded flag lives under `prefsKey`. Each row's help button opens its
/// picture guide from `guides`; none: the help buttons are hidden.
SceneChoicesPanel* sceneChoicesPanel(LayoutPrefs* prefs, PromptBlockGuides* guides, const QString& prefsKey,
                                     const PromptChoices& choices, const QString& prefix, QWidget* parent);

/// Texts of the element grid: one label and one initial per element, in
/// element order.
struct GridElements {
    QStringList labels;
    QStringList initials;
};

/// The 5 × 5 placer: element chips, "Aus" while the selected element is on,
/// and the cells with the initials of their elements, where `cellOf` says
/// each element is (-1: off). A tap places the selected element; a tap on
/// its own cell switches it off.
class DesignGridPlacer : public QWidget {
    Q_OBJECT
public:
    DesignGridPlacer(GridElements elements, std::function<int(int)> cellOf, int& selected, const QString& prefix,
                     QWidget* parent = nullptr);

    void choose(int element);
    void tapCell(int cell);
    int selected() const { return m_selected; }
    /// The initials a cell shows, in element order.
    QString cellText(int cell) const;

signals:
    /// `element` is to go to `cell`, -1: off.
    void placed(int element, int cell);

private:
    void refresh();

    GridElements m_elements;
    std::function<int(int)> m_cellOf;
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
    /// reformatted follows its end.
    AspectMismatchHint(std::optional<QString> imagePath, PageSizeMm page,
                       std::function<QFuture<void>(int width, int height)> reformat, const QString& prefix,
                       QWidget* parent = nullptr);

    std::optional<double> fraction() const { return m_fraction; }
    bool isBusy() const { return m_busy; }
    QPushButton* button() const { return m_button; }
    void startReformat();

signals:
    /// The extension has ended, however it went.
    void reformatted();

private:
    void refresh();

    std::optional<double> m_fraction;
    PageSizeMm m_page;
    std::function<QFuture<void>(int, int)> m_reformat;
    bool m_busy = false;
    QLabel* m_text = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace designpanels
