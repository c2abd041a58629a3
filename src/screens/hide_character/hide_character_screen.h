#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

class BookEditorProvider;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;

/// The geometry of the marking view: the picture shown whole and never
/// enlarged, a press mapped to shares of it, the circle drawn over it.
namespace hidecharacter {

constexpr double kMinSize = 0.05;
constexpr double kMaxSize = 0.4;
constexpr double kDefaultSize = 0.15;

/// Where a picture of `imageSize` pixels appears in `area`: centred, scaled
/// down to fit with its aspect kept, at most its own pixel size.
QRectF displayedRect(QSize imageSize, QSizeF area);
/// A press at `point` (in the area's coordinates) as shares of the shown
/// picture's width and height, each clamped to 0..1.
QPointF tapFraction(QPointF point, const QRectF& displayed);

/// The marker inside the shown picture (its coordinates start at its top left).
struct MarkerGeometry {
    QPointF centre;
    double radius = 0;
};
/// Centre = position × shown size; radius = size × the shorter shown side.
MarkerGeometry markerGeometry(QPointF position, double size, QSizeF displayed);

} // namespace hidecharacter

/// Shows the scene picture whole with the hiding circle over it; a press on
/// the picture moves the circle there.
class HideCharacterPicker : public QWidget {
    Q_OBJECT
public:
    explicit HideCharacterPicker(QWidget* parent = nullptr);

    /// The picture at `path`; `revision` makes a replaced file load anew.
    void setImage(const QString& path, int revision);
    void setMarker(QPointF position, double size);
    /// Where the picture is drawn (empty until its size is known).
    QRectF displayedRect() const;
    QSize imageSize() const { return m_imageSize; }

signals:
    void positionPicked(QPointF position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_key;
    QImage m_image;
    QSize m_imageSize;
    QPointF m_position{0.5, 0.5};
    double m_size = hidecharacter::kDefaultSize;
};

/// "Figur verstecken (Wimmelbild)": picks an archive character, a spot and a
/// size on the scene picture, and lets the book paint the character hidden
/// into that circle as a new version. Follows the book state; closes itself
/// (closeRequested) after every attempt.
class HideCharacterScreen : public QWidget {
    Q_OBJECT
public:
    HideCharacterScreen(BookEditorProvider& book, const QString& sceneId, QWidget* parent = nullptr);

    QString sceneId() const { return m_sceneId; }
    QPointF position() const { return m_position; }
    double markerSize() const { return m_size; }
    HideCharacterPicker* picker() const { return m_picker; }
    QComboBox* characterBox() const { return m_characters; }
    QSlider* sizeSlider() const { return m_slider; }
    QLineEdit* hintField() const { return m_hint; }
    QPushButton* runButton() const { return m_run; }
    /// The slider's steps: its range maps onto 0.05..0.4.
    static constexpr int kSliderSteps = 1000;

    /// Starts one hiding attempt with the chosen character.
    void run();

signals:
    void closeRequested();

private:
    void rebuild();
    void attempt(const QString& name, const std::optional<QString>& referenceFile, const QString& hint,
                 QPointF position, double size);

    BookEditorProvider& m_book;
    QString m_sceneId;
    QPointF m_position{0.5, 0.5};
    double m_size = hidecharacter::kDefaultSize;
    std::optional<QString> m_characterId;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_noImage = nullptr;
    QWidget* m_editor = nullptr;
    HideCharacterPicker* m_picker = nullptr;
    QComboBox* m_characters = nullptr;
    QLabel* m_noCharacters = nullptr;
    QSlider* m_slider = nullptr;
    QLineEdit* m_hint = nullptr;
    QPushButton* m_run = nullptr;
    bool m_closing = false;
};
