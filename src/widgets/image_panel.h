#pragma once

#include <QFont>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FadeInImageFile;
class HoverImagePreview;
class ImageDropZone;
class LayoutPrefs;
class QLabel;
class QHBoxLayout;
class QPushButton;
class QToolButton;
class QVariantAnimation;
class ResizableField;
class Timer;
class TimerSource;

/// What the scene editor shows in its image panel; rebuilt on every change of the book.
struct ImagePanelInputs {
    /// The scene's current picture when it is on disk (or a file passed instead).
    std::optional<QString> image;
    /// The book's image revision: a rewritten file is read again.
    int imageRevision = 0;
    QString heroTag;
    /// The scene text or the image idea is not blank.
    bool canGenerate = false;
    /// False on a locked book and in a preview: no action bar.
    bool showActions = true;
    bool aiEnabled = false;
    bool cameraAvailable = false;
    bool isStyleReference = false;
    bool generating = false;
    bool retrying = false;
    bool showAnnotate = true;
    bool showHideCharacter = true;
    bool showColoringPage = true;
};

/// Which actions the scene editor offers; one not offered is disabled or
/// left out. Keyed actions are the menu values ("pick", "paste", "copy", …).
/// The panel reports the user's choice by its signals.
struct ImagePanelActions {
    /// A click on the picture opens it (`openRequested`); else the click passes on.
    bool open = false;
    QSet<QString> keyed;

    bool has(const QString& key) const { return keyed.contains(key); }
};

/// The generating overlay's hint after `seconds` ("Bild wird gezeichnet …" …).
QString imagePanelHintText(int seconds, bool retrying);
/// "42s" below a minute, "1:05 min" from then on.
QString imagePanelElapsedText(int seconds);

/// The cover over the picture while it is drawn: the drawing mascot (or the
/// pencil line), a hint that changes with the time, the time and "Abbrechen".
class ImageGeneratingOverlay : public QWidget {
    Q_OBJECT
public:
    ImageGeneratingOverlay(bool retrying, TimerSource& timers, QWidget* parent);
    ~ImageGeneratingOverlay() override;
    void setRetrying(bool retrying);
    int seconds() const { return m_seconds; }
    QString hint() const;
    QString elapsed() const;
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    /// "Abbrechen".
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void update2();

    bool m_retrying;
    int m_seconds = 0;
    std::unique_ptr<Timer> m_tick;
    QLabel* m_hint;
    QLabel* m_time;
    QPushButton* m_cancel;
};

/// A line drawn forward and wiped back with a pencil at its end; the stand-by
/// of the drawing mascot.
class PencilLoader : public QWidget {
    Q_OBJECT
public:
    explicit PencilLoader(QWidget* parent = nullptr);
    /// The share of the wave drawn at animation value `t` (0 … 1).
    static double progressAt(double t);
    void setValue(double t);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_t = 0;
    QVariantAnimation* m_anim;
};

/// "Niedrige Auflösung …" when the picture's longer side is under 1024 px;
/// reads only the file's header, on a worker.
class LowResHint : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinLongSide = 1024;
    explicit LowResHint(QWidget* parent = nullptr);
    void setImage(const QString& path, int revision);
    bool isLow() const { return m_low; }
    /// Whether a picture of this pixel size is too small.
    static bool isLowSize(QSize size);

signals:
    void checked();

private:
    QString m_path;
    int m_revision = -1;
    quint64 m_ticket = 0;
    bool m_low = false;
};

/// The illustration area of one scene: its picture (or "Noch kein Bild"),
/// the style reference chip, the print resolution warning, the generating
/// overlay and the action bar with as many buttons as fit and the menu
/// "Weitere Aktionen". It holds no data: the scene editor sets the inputs
/// again on every change and performs the actions.
class ImagePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultHeight = 320;
    static constexpr double kMinHeight = 160;
    static constexpr double kMaxHeight = 900;
    static constexpr int kDecodeWidth = 1200;

    ImagePanel(ImagePanelActions actions, LayoutPrefs* prefs, TimerSource* timers = nullptr,
               QWidget* parent = nullptr);
    ~ImagePanel() override;

    void setInputs(const ImagePanelInputs& inputs);
    const ImagePanelInputs& inputs() const { return m_inputs; }
    /// Replaces the actions (the scene editor switched scenes).
    void setActions(ImagePanelActions actions);

    /// One secondary action of the bar.
    struct BarAction {
        QString key;
        QString label;
        QString icon;
        QString tooltip;
        bool enabled = false;
    };
    /// "Als Entwurf neu", "Datei wählen", "Einfügen", "Kopieren" as far as listed.
    static std::vector<BarAction> secondaryActions(const ImagePanelInputs& in, const ImagePanelActions& actions,
                                                   double windowWidth);
    /// How the bar is filled: compact below 360 px; the first secondaries that
    /// fit, the first misfit and all after it go to the menu.
    struct BarFit {
        bool compact = false;
        int placed = 0;
    };
    static BarFit fitBar(double barWidth, const QString& primaryLabel, const std::vector<BarAction>& secondaries,
                         const QFont& labelFont);
    /// A button's counted width: 48 when compact, else the label's one-line width + 64.
    static double buttonWidth(const QString& label, const QFont& labelFont, bool compact);
    /// The label-large font the bar measures with.
    static QFont labelLargeFont(const QFont& base);

    /// One entry of the menu "Weitere Aktionen".
    struct MenuEntry {
        enum Kind { item, header, divider, destructive };
        Kind kind = item;
        QString key;
        QString label;
        QString icon;
        bool enabled = true;
    };
    static std::vector<MenuEntry> menuEntries(const ImagePanelInputs& in, const ImagePanelActions& actions,
                                              double windowWidth, const std::vector<BarAction>& overflow);
    /// Reports the action of an offered menu value (`actionRequested`); other values do nothing.
    void dispatch(const QString& key);

    bool primaryEnabled() const;
    QString primaryTooltip() const;
    /// What the bar holds now.
    const std::vector<BarAction>& placedActions() const { return m_placed; }
    const std::vector<BarAction>& overflowActions() const { return m_overflow; }
    bool isCompact() const { return m_compact; }
    std::vector<MenuEntry> currentMenu() const;

    QWidget* imageBox() const { return m_box; }
    ImageDropZone* dropZone() const { return m_drop; }
    HoverImagePreview* hover() const { return m_hover; }
    ResizableField* field() const { return m_field; }
    FadeInImageFile* image() const { return m_image; }
    QString imageKey() const;
    QLabel* placeholder() const { return m_placeholder; }
    QLabel* styleRefChip() const { return m_styleChip; }
    LowResHint* lowResHint() const { return m_lowRes; }
    ImageGeneratingOverlay* overlay() const { return m_overlay; }
    QWidget* actionBar() const { return m_bar; }
    QPushButton* primaryButton() const { return m_primary; }
    QToolButton* menuButton() const { return m_menuButton; }
    /// The row offering to set up AI; made when given inputs first say AI is missing, null before.
    QWidget* setUpRow() const { return m_setUpRow; }
    QPushButton* setUpButton() const { return m_setUpButton; }

signals:
    /// "Bild erzeugen" while it is enabled.
    void generateRequested();
    /// A click on the picture, when `open` is offered.
    void openRequested();
    /// An image file dropped onto the picture area.
    void imageDropped(const QString& path);
    /// "Jetzt einrichten" under a blocked AI.
    void setUpAiRequested();
    /// "Abbrechen" on the generating overlay.
    void cancelRequested();
    /// An offered keyed action of the bar or the menu.
    void actionRequested(const QString& key);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyInputs();
    void buildSetUpRow();
    void rebuildBar();
    void layoutBox();
    void applyDropOptions();
    void openMenu();
    double windowWidth() const;

    ImagePanelActions m_actions;
    LayoutPrefs* m_prefs;
    TimerSource& m_timers;
    ImagePanelInputs m_inputs;

    ResizableField* m_field;
    QWidget* m_box;
    ImageDropZone* m_drop;
    HoverImagePreview* m_hover;
    QLabel* m_placeholder;
    FadeInImageFile* m_image;
    QLabel* m_styleChip;
    LowResHint* m_lowRes;
    ImageGeneratingOverlay* m_overlay = nullptr;
    QWidget* m_bar;
    QHBoxLayout* m_barLayout;
    QPushButton* m_primary = nullptr;
    QToolButton* m_menuButton = nullptr;
    QWidget* m_setUpRow = nullptr;
    QPushButton* m_setUpButton = nullptr;
    // Whether a caller has given inputs yet: the defaults alone say nothing about AI.
    bool m_inputsGiven = false;
    std::vector<BarAction> m_placed;
    std::vector<BarAction> m_overflow;
    bool m_compact = false;
    /// What the bar was last built for (widths, entries, the main button's
    /// state): its buttons are made again only when that changes.
    QString m_barFor;
};
