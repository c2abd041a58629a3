/*
 * Lets the user set what to find in a scene's picture and where. FindGameRow shows the current
 * state and opens the dialog through its runner; FindSpotDialog gathers label, spot and radius,
 * and its result() is the one test for whether they can be saved. The answer travels back through
 * a callback, and the row writes it to the book. Spots are kept as shares from 0 to 1 of the
 * picture, and the findspot functions convert between these and widget coordinates, so a spot
 * holds at any widget size.
 */
#include "screens/storybook_designer/find_spot_dialog.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_page_settings_controller.h"
#include "widgets/modal_screen.h"
#include "widgets/widget_texts.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace findspot {

QRectF displayedPictureRect(const QSizeF& box, const QSizeF& imageSize)
{
    // An empty rectangle is the signal for "no picture shown"; spotForTap() and the painting test
    // for it.
    if (box.isEmpty() || imageSize.isEmpty())
        return {};
    // A 400 x 400 picture in a box of 420 x 280 shows as 280 x 280, starting at x = 70.
    const QSizeF shown = imageSize.scaled(box, Qt::KeepAspectRatio);
    return {QPointF((box.width() - shown.width()) / 2.0, (box.height() - shown.height()) / 2.0), shown};
}

std::optional<QPointF> spotForTap(const QPointF& tap, const QSizeF& box, const QSizeF& imageSize)
{
    // The picture is letterboxed inside its box: a tap is read against the
    // picture itself, so the spot lands on what the author tapped.
    const QRectF r = displayedPictureRect(box, imageSize);
    // Also guards the divisions by width and height below.
    if (r.isEmpty())
        return std::nullopt;
    // Half a pixel of tolerance for taps right on the edge; the clamp below brings them back into
    // 0 to 1. With the picture starting at x = 70, a tap at 69.6 gives x = 0, while one at 60 is
    // refused.
    constexpr double slack = 0.5;
    if (tap.x() < r.left() - slack || tap.x() > r.right() + slack || tap.y() < r.top() - slack ||
        tap.y() > r.bottom() + slack)
        return std::nullopt;
    // With the 280 x 280 picture at x = 70, a tap at (210, 70) gives (0.5, 0.25).
    const double x = std::clamp((tap.x() - r.left()) / r.width(), 0.0, 1.0);
    const double y = std::clamp((tap.y() - r.top()) / r.height(), 0.0, 1.0);
    return QPointF(x, y);
}

// The inverse of spotForTap(), using the same rectangle, so the ring appears where the tap was.
QPointF markerCentre(const QPointF& spot, const QSizeF& box, const QSizeF& imageSize)
{
    const QRectF r = displayedPictureRect(box, imageSize);
    return {r.left() + spot.x() * r.width(), r.top() + spot.y() * r.height()};
}

} // namespace findspot

FindSpotPicture::FindSpotPicture(const QImage& image, QWidget* parent) : QWidget(parent), m_image(image)
{
    setObjectName(QStringLiteral("findSpotPicture"));
    setCursor(Qt::CrossCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed while the width follows the dialog, so the margins beside the picture
    // can change; the rectangle is therefore worked out anew for each paint and tap.
    setFixedHeight(280);
}

QSize FindSpotPicture::sizeHint() const { return {420, 280}; }

void FindSpotPicture::setSpot(const std::optional<QPointF>& spot)
{
    m_spot = spot;
    update();
}

QRectF FindSpotPicture::pictureRect() const
{
    return findspot::displayedPictureRect(QSizeF(size()), QSizeF(m_image.size()));
}

void FindSpotPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = pictureRect();
    if (!r.isEmpty()) {
        QPainterPath clip;
        clip.addRoundedRect(r, 8, 8);
        p.save();
        p.setClipPath(clip);
        p.drawImage(r, m_image);
        p.restore();
    }
    if (m_spot) {
        const QPointF c = findspot::markerCentre(*m_spot, QSizeF(size()), QSizeF(m_image.size()));
        p.setPen(QPen(QColor(0xFF, 0xC1, 0x07), 3));
        p.setBrush(Qt::NoBrush);
        // The pen is 3 wide and centred on the ellipse, so a diameter of 25 gives a ring of 28
        // across, which is kMarkerSize.
        const double d = findspot::kMarkerSize - 3;
        p.drawEllipse(c, d / 2, d / 2);
    }
}

void FindSpotPicture::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<QPointF> spot =
        findspot::spotForTap(event->position(), QSizeF(size()), QSizeF(m_image.size()));
    if (!spot)
        return;
    // The spot is stored before the signal goes out, because the dialog's refresh() reads it back
    // through spot() and not from the signal's argument.
    setSpot(spot);
    emit tapped(*spot);
}

namespace {

constexpr int kFindSliderSteps = 1000;

// Maps a radius to a slider step, with values outside the range going to the nearest end. The
// default 0.12 gives (0.12 - 0.05) / 0.25 = 0.28, so step 280.
int findSliderPos(double radius)
{
    const double share = (radius - findspot::kMinRadius) / (findspot::kMaxRadius - findspot::kMinRadius);
    return int(std::lround(std::clamp(share, 0.0, 1.0) * kFindSliderSteps));
}

QImage findSpotImage(const QString& file)
{
    QImageReader reader(file);
    // Applies the orientation stored in the file, so shares are measured on the upright picture.
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // Large pictures are shrunk while decoding to save memory: 4000 x 3000 is read as 1200 x 900.
    // If the reader can't tell the size, the picture is read in full. The bound is square, so a
    // rotation applied afterwards still fits it.
    if (size.isValid() && (size.width() > 1200 || size.height() > 1200)) {
        size.scale(1200, 1200, Qt::KeepAspectRatio);
        reader.setScaledSize(size);
    }
    return reader.read();
}

} // namespace

FindSpotDialog::FindSpotDialog(const QString& imageFile, const QString& label, std::optional<double> x,
                               std::optional<double> y, std::optional<double> radius, QWidget* parent)
    : QDialog(parent), m_radius(radius.value_or(findspot::kDefaultRadius))
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(t.findSpotTitle());
    auto* column = new QVBoxLayout(this);
    column->addWidget(dialogHeading(t.findSpotTitle(), this));
    m_label = new QLineEdit(label, this);
    m_label->setPlaceholderText(t.findSpotLabelHint());
    m_label->setToolTip(t.findSpotLabelHint());
    column->addWidget(m_label);
    column->addSpacing(12);
    auto* instruction = new QLabel(t.findSpotInstruction(), this);
    instruction->setStyleSheet(QStringLiteral("font-size:12px;"));
    column->addWidget(instruction);
    column->addSpacing(6);
    m_picture = new FindSpotPicture(findSpotImage(imageFile), this);
    // A spot needs both coordinates; with just one stored, the dialog starts without a marker.
    if (x && y)
        m_picture->setSpot(QPointF(*x, *y));
    column->addWidget(m_picture);
    column->addSpacing(8);
    auto* radiusRow = new QHBoxLayout;
    radiusRow->addWidget(new QLabel(t.findSpotRadius(), this));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, kFindSliderSteps);
    // Set before valueChanged is connected, so that a stored radius is not rounded to a slider
    // step merely by opening the dialog.
    m_slider->setValue(findSliderPos(m_radius));
    radiusRow->addWidget(m_slider, 1);
    column->addLayout(radiusRow);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(t.designCancel(), QDialogButtonBox::RejectRole);
    m_save = buttons->addButton(t.designSave(), QDialogButtonBox::AcceptRole);
    // Accepts only with a complete result, the same condition that enables the save button.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (result())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    connect(m_label, &QLineEdit::textChanged, this, &FindSpotDialog::refresh);
    connect(m_picture, &FindSpotPicture::tapped, this, &FindSpotDialog::refresh);
    // One slider step is 0.25 / 1000 = 0.00025, so step 280 gives 0.05 + 0.07 = 0.12. The save
    // button does not depend on the radius, so no refresh is needed.
    connect(m_slider, &QSlider::valueChanged, this, [this](int pos) {
        m_radius = findspot::kMinRadius +
                   (findspot::kMaxRadius - findspot::kMinRadius) * double(pos) / kFindSliderSteps;
    });
    applyDialogWidth(this, 420 + 48, parent);
    // Sets the button's first state, as the label and spot were filled in before their signals
    // were connected.
    refresh();
}

void FindSpotDialog::setRadius(double radius)
{
    // The order matters: moving the slider overwrites m_radius with a value rounded to a step, and
    // the next line then puts the exact one back, held within the limits.
    m_slider->setValue(findSliderPos(radius));
    m_radius = std::clamp(radius, findspot::kMinRadius, findspot::kMaxRadius);
}

// Hides QDialog::result(), so a call through a FindSpotDialog pointer gives the spot and not the
// dialog code. A label of blanks counts as missing.
std::optional<FindSpot> FindSpotDialog::result() const
{
    const QString label = m_label->text().trimmed();
    const std::optional<QPointF> spot = m_picture->spot();
    if (label.isEmpty() || !spot)
        return std::nullopt;
    return FindSpot{label, spot->x(), spot->y(), m_radius};
}

void FindSpotDialog::refresh()
{
    m_save->setEnabled(result().has_value());
}

void showFindSpotDialog(QWidget* parent, const QString& imageFile, const QString& label, std::optional<double> x,
                        std::optional<double> y, std::optional<double> radius, FindSpotAnswer done)
{
    auto* dialog = new FindSpotDialog(imageFile, label, x, y, radius, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // With the parent as context, the connection ends when the parent is destroyed and done is not
    // called. Deletion on close is deferred to the event loop, so the dialog's fields can still be
    // read in this handler.
    QObject::connect(dialog, &QDialog::finished, parent ? static_cast<QObject*>(parent) : dialog,
                     [dialog, done = std::move(done)](int code) {
                         done(code == QDialog::Accepted ? dialog->result() : std::nullopt);
                     });
    dialog->open();
}

FindGameRow::FindGameRow(BookEditorProvider& book, const QString& sceneId, QWidget* parent)
    : QWidget(parent), m_book(book), m_sceneId(sceneId), m_runner(showFindSpotDialog)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("findGameRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_text = new QLabel(this);
    m_text->setStyleSheet(QStringLiteral("font-size:12px;"));
    row->addWidget(m_text, 1);
    m_clear = new QToolButton(this);
    m_clear->setText(QStringLiteral("✕"));
    m_clear->setToolTip(t.findGameRemove());
    m_clear->setAutoRaise(true);
    connect(m_clear, &QToolButton::clicked, this, &FindGameRow::clear);
    row->addWidget(m_clear);
    m_edit = new QPushButton(this);
    m_edit->setFlat(true);
    connect(m_edit, &QPushButton::clicked, this, &FindGameRow::edit);
    row->addWidget(m_edit);
    // The row follows the book through this subscription, which is why edit() and clear() do not
    // update the widgets themselves.
    onBookChanged(&m_book, this, bookchanges::allBut(BookChange::Status), &FindGameRow::refresh);
    refresh();
}

namespace {
// The radius is not required: a game with a label and both coordinates counts as set.
bool findGameActive(const Scene& s)
{
    return !s.findLabel.trimmed().isEmpty() && s.findX && s.findY;
}
} // namespace

void FindGameRow::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    // The scene is looked up by id each time, as it may have been changed or removed; a missing
    // one shows as inactive with editing disabled.
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    const bool active = scene && findGameActive(*scene);
    m_text->setText(active ? t.designerFindGameActive(scene->findLabel) : t.findGameInactive());
    m_clear->setVisible(active);
    m_edit->setText(QStringLiteral("👆 ") + (active ? t.findGameChange() : t.findGameSet()));
    m_edit->setEnabled(scene && m_book.fileForName(scene->imageFile).has_value() &&
                       !(scene->imageFile && scene->imageFile->trimmed().isEmpty()));
}

void FindGameRow::edit()
{
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    if (!scene)
        return;
    // Checked here as well as in refresh(), because edit() is public and can be called without the
    // button.
    const std::optional<QString> image = m_book.fileForName(scene->imageFile);
    if (!image || !m_runner)
        return;
    // The answer can come long after this call returns, when the row may already be gone.
    QPointer<FindGameRow> self(this);
    m_runner(this, *image, scene->findLabel, scene->findX, scene->findY, scene->findRadius,
             [self](std::optional<FindSpot> spot) {
                 // No spot means the dialog was cancelled, and the stored game stays as it is.
                 if (self && spot)
                     self->m_book.pageSettings().setSceneFindGame(self->m_sceneId, spot->label, spot->x, spot->y, spot->radius);
             });
}

void FindGameRow::clear()
{
    // An empty label and no coordinates is a state findGameActive() reads as no game.
    m_book.pageSettings().setSceneFindGame(m_sceneId, QString(), std::nullopt, std::nullopt, std::nullopt);
}

#include "moc_find_spot_dialog.cpp"
