#pragma once

#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class BookEditorProvider;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

/// The spot of a page's find game: what to find and where, as shares of the picture.
struct FindSpot {
    QString label;
    double x = 0;
    double y = 0;
    double radius = 0.12;
};

namespace findspot {
constexpr double kMinRadius = 0.05;
constexpr double kMaxRadius = 0.3;
constexpr double kDefaultRadius = 0.12;
/// Ring of the marker, across.
constexpr double kMarkerSize = 28;

/// Where a picture of `imageSize` shows when fitted into `box` with its aspect kept.
QRectF displayedPictureRect(const QSizeF& box, const QSizeF& imageSize);
/// The spot a tap at `tap` (box coordinates) sets, as shares of the shown
/// picture; none for a tap beside the picture.
std::optional<QPointF> spotForTap(const QPointF& tap, const QSizeF& box, const QSizeF& imageSize);
/// The marker's centre in box coordinates.
QPointF markerCentre(const QPointF& spot, const QSizeF& box, const QSizeF& imageSize);
} // namespace findspot

/// The picture the author taps to place the spot, with the marker ring.
class FindSpotPicture : public QWidget {
    Q_OBJECT
public:
    FindSpotPicture(const QImage& image, QWidget* parent = nullptr);
    void setSpot(const std::optional<QPointF>& spot);
    const std::optional<QPointF>& spot() const { return m_spot; }
    QRectF pictureRect() const;
    QSize sizeHint() const override;

signals:
    void tapped(QPointF spot);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_image;
    std::optional<QPointF> m_spot;
};

/// "Wimmelspiel festlegen": the label, the spot in the picture and the hit
/// radius; edits a copy and answers it only on "Speichern".
class FindSpotDialog : public QDialog {
    Q_OBJECT
public:
    FindSpotDialog(const QString& imageFile, const QString& label, std::optional<double> x, std::optional<double> y,
                   std::optional<double> radius, QWidget* parent = nullptr);

    /// The spot to store; none unless "Speichern" can be pressed.
    std::optional<FindSpot> result() const;
    double radius() const { return m_radius; }
    void setRadius(double radius);

    QLineEdit* labelField() const { return m_label; }
    FindSpotPicture* picture() const { return m_picture; }
    QSlider* radiusSlider() const { return m_slider; }
    QPushButton* saveButton() const { return m_save; }

private:
    void refresh();

    QLineEdit* m_label = nullptr;
    FindSpotPicture* m_picture = nullptr;
    QSlider* m_slider = nullptr;
    QPushButton* m_save = nullptr;
    double m_radius = findspot::kDefaultRadius;
};

/// Answers once the dialog has closed.
using FindSpotAnswer = std::function<void(std::optional<FindSpot>)>;

/// Opens the dialog window-modal; `done` gets the spot on "Speichern", none
/// otherwise, while `parent` lives.
void showFindSpotDialog(QWidget* parent, const QString& imageFile, const QString& label, std::optional<double> x,
                        std::optional<double> y, std::optional<double> radius, FindSpotAnswer done);

/// The find game line of a page's extras: what is hidden, "Entfernen",
/// "Festlegen"/"Ändern" (only with a picture).
class FindGameRow : public QWidget {
    Q_OBJECT
public:
    using DialogRunner = std::function<void(QWidget* parent, const QString& imageFile, const QString& label,
                                            std::optional<double> x, std::optional<double> y,
                                            std::optional<double> radius, FindSpotAnswer done)>;

    FindGameRow(BookEditorProvider& book, const QString& sceneId, QWidget* parent = nullptr);
    /// Replaces the dialog (tests).
    void setDialogRunner(DialogRunner runner) { m_runner = std::move(runner); }
    void refresh();
    /// Opens the dialog and stores its answer once it closes.
    void edit();
    void clear();

    QLabel* text() const { return m_text; }
    QToolButton* clearButton() const { return m_clear; }
    QPushButton* editButton() const { return m_edit; }

private:
    BookEditorProvider& m_book;
    QString m_sceneId;
    DialogRunner m_runner;
    QLabel* m_text = nullptr;
    QToolButton* m_clear = nullptr;
    QPushButton* m_edit = nullptr;
};
