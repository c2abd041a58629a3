#pragma once

#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class LayoutPrefs;
class QAbstractButton;

/// The remembered size of a modal screen ("modal.<id>" = "900.0,600.0"):
/// a value that does not split into two parts at the comma is ignored as a
/// whole; a part that is no number falls back to its starting value.
QSizeF parseModalSize(const QString& stored, QSizeF starting);
QString formatModalSize(QSizeF size);
/// The size shown in a window: each side clamped to min(360, window − 48) ..
/// window − 48; the stored size is not changed by this.
QSizeF shownModalSize(QSizeF size, QSize window);

/// A dialog that can be moved inside its window by a handle; its middle
/// always stays at least 48 pixels inside the window. The offset from the
/// centred position starts at zero on every opening.
class MovableDialog : public QWidget {
    Q_OBJECT
public:
    explicit MovableDialog(QWidget* child, QWidget* parent = nullptr);

    QPointF offset() const { return m_offset; }
    /// Adds `delta` to the offset, clamped for a window of `window` size.
    void moveBy(QPointF delta, QSize window);
    void moveBy(QPointF delta);
    QWidget* child() const { return m_child; }

signals:
    void offsetChanged();

private:
    QWidget* m_child;
    QPointF m_offset;
};

/// Makes `area` (and everything in it) move its `MovableDialog` when dragged
/// by at least 6 pixels; the pointer events still reach the views in the area.
/// `region` (in the area's coordinates) limits where a press starts a drag.
class MovableDialogHandle : public QObject {
    Q_OBJECT
public:
    MovableDialogHandle(QWidget* area, MovableDialog* dialog, QRect region = {});
    void setRegion(QRect region) { m_region = region; }
    bool isDragging() const { return m_dragging; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_area;
    MovableDialog* m_dialog;
    QRect m_region;
    std::optional<QPointF> m_down;
    QPointF m_last;
    bool m_dragging = false;
};

/// Marks `button` as the close action of the screen it lies in: Escape in a
/// modal screen clicks it, so that leaving asks what the button asks.
void markModalCloseButton(QAbstractButton* button);

/// A large tool shown as a layer inside the main window over a dimmed
/// backdrop: input beneath it is blocked, a click beside it does nothing, it
/// is moved by a strip along its top and resized at its bottom-right grip,
/// and its size is remembered under "modal." + id when a resize ends.
/// Escape closes the topmost modal screen through its screen's marked close
/// button (plainly when the screen marked none).
class ModalScreen : public QWidget {
    Q_OBJECT
public:
    ModalScreen(QWidget* window, QWidget* screen, const QString& id, LayoutPrefs* prefs, QSizeF starting);
    ~ModalScreen() override;

    /// The modal that `inside` lies in, or null.
    static ModalScreen* of(const QWidget* inside);

    /// Closes the modal with `result`.
    void finish(const QVariant& result = {});
    /// What Escape does: clicks the screen's marked close button when it is
    /// shown and enabled, else closes without a result.
    void requestClose();
    /// The close button the screen marked, or null.
    QAbstractButton* closeButton() const;
    std::optional<QVariant> result() const { return m_result; }

    QSizeF size2() const { return {m_w, m_h}; }
    QSize shownSize() const;
    MovableDialog* dialog() const { return m_dialog; }
    QWidget* frame() const { return m_frame; }
    QWidget* grip() const { return m_grip; }
    /// Where the screen's own messages appear (in front of the backdrop).
    QWidget* messageHost() const { return m_host; }
    /// The drag strip in the frame's coordinates.
    QRect dragStrip() const;

    /// Adds a resize movement, each side clamped to 360 .. window − 48.
    void resizeBy(QPointF delta);
    /// Ends a resize: stores the size.
    void endResize();

signals:
    /// Sent once: when the modal is finished, or when it is destroyed before
    /// that (with no result).
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    /// The last shown modal screen of the window, the one in front.
    bool isTopmost() const;

    QPointer<QWidget> m_window;
    QString m_id;
    LayoutPrefs* m_prefs;
    double m_w;
    double m_h;
    MovableDialog* m_dialog;
    QWidget* m_frame;
    QWidget* m_host;
    QWidget* m_grip;
    MovableDialogHandle* m_handle;
    std::optional<QVariant> m_result;
    bool m_closedSent = false;
};

/// Opens `screen` as a modal layer of `window` (sized `maxWidth` × `maxHeight`
/// while nothing is remembered) and returns at once; the modal deletes itself
/// when it closes, and `closed` then gets the value it closed with (none when
/// it was destroyed first, with its window). Nothing is called when `guard` is
/// gone by then.
ModalScreen* openModalScreen(QWidget* window, QWidget* screen, const QString& id, LayoutPrefs* prefs,
                             QObject* guard, std::function<void(std::optional<QVariant>)> closed,
                             double maxWidth = 820, double maxHeight = 720);

/// A dialog body whose size the user drags at its corner grip; the size is
/// read once and stored under key + ".w" / ".h" when a drag ends.
class ResizableDialogContent : public QWidget {
    Q_OBJECT
public:
    ResizableDialogContent(const QString& prefsKey, QWidget* child, LayoutPrefs* prefs, double initialWidth,
                           double initialHeight, double minWidth = 320, double minHeight = 220,
                           double maxWidth = 1000, double maxHeight = 900, QWidget* parent = nullptr);

    QSizeF contentSize() const { return {m_width, m_height}; }
    void resizeBy(QPointF delta);
    void endResize();
    QWidget* grip() const { return m_grip; }

private:
    void apply();

    QString m_key;
    LayoutPrefs* m_prefs;
    double m_minW, m_minH, m_maxW, m_maxH;
    double m_width, m_height;
    QWidget* m_grip;
};

/// The width a dialog gets: window − 80 when that is above 0 and below `width`, else `width`.
int dialogWidthFor(int width, int windowWidth);
/// Gives `dialogBody` its width (and height when given) for the window of `window`.
void applyDialogWidth(QWidget* dialogBody, int width, const QWidget* window, std::optional<int> height = {});

/// Centres its child and lets it be at most `maxWidth` wide.
class ContentWidth : public QWidget {
    Q_OBJECT
public:
    ContentWidth(QWidget* child, int maxWidth, QWidget* parent = nullptr);
};
