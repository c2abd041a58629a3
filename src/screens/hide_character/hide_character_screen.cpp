/*
 * Lets the user mark a circle on a scene's picture and start a job that hides a chosen character
 * there. The picker turns presses into shares of the picture, so the spot does not depend on the
 * window size; the screen owns position and size and pushes them back to the picker for drawing.
 * `rebuild` brings the widgets in line with the book after its changes. `run` checks the choice
 * and passes a snapshot of the input to `attempt`, which starts the job and asks for the screen to
 * be closed once it has ended.
 */
#include "screens/hide_character/hide_character_screen.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "widgets/image_cache.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace hidecharacter {

QRectF displayedRect(QSize imageSize, QSizeF area)
{
    // Guards the divisions below; callers take the empty rectangle to mean that no picture is
    // shown.
    if (imageSize.isEmpty() || area.isEmpty())
        return {};
    // The 1.0 keeps small pictures from growing. A 2000 × 1000 picture in a 500 × 500 area gets
    // min(1, 0.25, 0.5) = 0.25, so it appears as 500 × 250 with its top left at (0, 125).
    const double scale = std::min({1.0, area.width() / imageSize.width(), area.height() / imageSize.height()});
    const QSizeF shown(imageSize.width() * scale, imageSize.height() * scale);
    return {QPointF((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2), shown};
}

QPointF tapFraction(QPointF point, const QRectF& displayed)
{
    // Without a shown picture there is nothing to divide by, so the middle is returned.
    if (displayed.isEmpty())
        return {0.5, 0.5};
    // For a picture shown at (0, 125) with 500 × 250, a press at (125, 250) gives 0.25 across and
    // 125 / 250 = 0.5 down.
    const double x = (point.x() - displayed.left()) / displayed.width();
    const double y = (point.y() - displayed.top()) / displayed.height();
    return {std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
}

MarkerGeometry markerGeometry(QPointF position, double size, QSizeF displayed)
{
    // In a shown size of 500 × 250, position (0.25, 0.5) and size 0.15 give the centre (125, 125)
    // and the radius 0.15 × 250 = 37.5. Using the shorter side keeps the marker a circle whatever
    // the aspect.
    return {QPointF(position.x() * displayed.width(), position.y() * displayed.height()),
            size * std::min(displayed.width(), displayed.height())};
}

} // namespace hidecharacter

HideCharacterPicker::HideCharacterPicker(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("hideCharacterPicker"));
    setMinimumSize(160, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void HideCharacterPicker::setImage(const QString& path, int revision)
{
    const QString key = QStringLiteral("hide-") + path + QLatin1Char('-') + QString::number(revision);
    // The screen calls this on each rebuild; an unchanged path and revision must not request the
    // picture again.
    if (key == m_key)
        return;
    // Set before the request, because the callback compares against it. The previous picture stays
    // visible until the new one arrives.
    m_key = key;
    QPointer<HideCharacterPicker> self(this);
    // Decoded at most 2048 wide; the file's own size decides the shown size.
    ImageCache::instance().request(path, 2048, this, [self, key](const QImage& image, QSize originalSize) {
        // The answer can come after the picker is gone or after another picture was requested; a
        // late one must not replace the newer picture.
        if (!self || self->m_key != key)
            return;
        self->m_image = image;
        self->m_imageSize = originalSize.isValid() ? originalSize : image.size();
        self->update();
    });
}

void HideCharacterPicker::setMarker(QPointF position, double size)
{
    // Emits nothing, so the screen can call it from its own handlers without a loop.
    if (position == m_position && size == m_size)
        return;
    m_position = position;
    m_size = size;
    update();
}

QRectF HideCharacterPicker::displayedRect() const
{
    return hidecharacter::displayedRect(m_imageSize, QSizeF(size()));
}

void HideCharacterPicker::paintEvent(QPaintEvent*)
{
    const QRectF shown = displayedRect();
    if (shown.isEmpty() || m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(shown, m_image);
    const hidecharacter::MarkerGeometry marker = hidecharacter::markerGeometry(m_position, m_size, shown.size());
    p.setBrush(QColor(255, 255, 255, 0x33));
    p.setPen(QPen(QColor(0xFF, 0xC1, 0x07), 2));
    // The marker's centre counts from the picture's top left, so the picture's offset in the
    // widget is added.
    p.drawEllipse(shown.topLeft() + marker.centre, marker.radius, marker.radius);
}

void HideCharacterPicker::mousePressEvent(QMouseEvent* event)
{
    const QRectF shown = displayedRect();
    // The tap area is exactly the shown picture.
    if (event->button() != Qt::LeftButton || shown.isEmpty() || !shown.contains(event->position())) {
        // The base class ignores the press, which lets it travel on to the parent widget.
        QWidget::mousePressEvent(event);
        return;
    }
    emit positionPicked(hidecharacter::tapFraction(event->position(), shown));
}

HideCharacterScreen::HideCharacterScreen(BookEditorProvider& book, const QString& sceneId, QWidget* parent)
    : QWidget(parent)
    , m_book(book)
    , m_sceneId(sceneId)
{
    setObjectName(QStringLiteral("hideCharacterScreen"));
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 8, 6);
    auto* back = new QToolButton(bar);
    back->setText(QStringLiteral("←"));
    back->setToolTip(l.bookEditorScreenBack());
    back->setAccessibleName(l.bookEditorScreenBack());
    back->setAutoRaise(true);
    QFont bf = back->font();
    bf.setPixelSize(20);
    back->setFont(bf);
    connect(back, &QToolButton::clicked, this, &HideCharacterScreen::closeRequested);
    barRow->addWidget(back);
    auto* title = new QLabel(l.imgPanelHideCharacter(), bar);
    QFont tf = title->font();
    tf = uifont::grown(tf, 3);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    barRow->addWidget(title, 1);
    layout->addWidget(bar);

    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);
    m_noImage = new QLabel(l.sceneLbNoImage(), m_stack);
    static_cast<QLabel*>(m_noImage)->setAlignment(Qt::AlignCenter);
    m_noImage->setObjectName(QStringLiteral("hideCharacterNoImage"));
    m_stack->addWidget(m_noImage);

    m_editor = new QWidget(m_stack);
    auto* column = new QVBoxLayout(m_editor);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(10);
    m_picker = new HideCharacterPicker(m_editor);
    // The picker does not move its own circle on a press. The screen stores the position first and
    // hands it back, so both hold the same value.
    connect(m_picker, &HideCharacterPicker::positionPicked, this, [this](QPointF position) {
        m_position = position;
        m_picker->setMarker(m_position, m_size);
    });
    column->addWidget(m_picker, 1);
    m_characters = new QComboBox(m_editor);
    m_characters->setObjectName(QStringLiteral("hideCharacterCharacter"));
    m_characters->setPlaceholderText(l.hideCharPickCharacter());
    m_characters->setAccessibleName(l.hideCharPickCharacter());
    // `activated` comes only from a choice by the user, so refilling the box in `rebuild` does not
    // overwrite the stored id.
    connect(m_characters, &QComboBox::activated, this, [this](int index) {
        const QString id = m_characters->itemData(index).toString();
        m_characterId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    });
    column->addWidget(m_characters);
    m_noCharacters = new QLabel(l.hideCharNoCharacters(), m_editor);
    m_noCharacters->setObjectName(QStringLiteral("hideCharacterNoCharacters"));
    m_noCharacters->setWordWrap(true);
    m_noCharacters->setStyleSheet(QStringLiteral("color:%1;").arg(uicolor::muted(this).name()));
    column->addWidget(m_noCharacters);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(l.hideCharSize(), m_editor));
    m_slider = new QSlider(Qt::Horizontal, m_editor);
    m_slider->setObjectName(QStringLiteral("hideCharacterSize"));
    m_slider->setRange(0, kSliderSteps);
    // Inverse of the mapping in the slider's handler: 0.15 gives 0.10 / 0.35 × 1000 = 285.7,
    // rounded to step 286.
    const auto toStep = [](double size) {
        return qRound((size - hidecharacter::kMinSize) / (hidecharacter::kMaxSize - hidecharacter::kMinSize) *
                      kSliderSteps);
    };
    // Set before the handler is connected, so the size stays exactly 0.15 instead of becoming the
    // 0.1501 that step 286 maps back to.
    m_slider->setValue(toStep(m_size));
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        m_size = hidecharacter::kMinSize +
                 (hidecharacter::kMaxSize - hidecharacter::kMinSize) * double(step) / kSliderSteps;
        m_picker->setMarker(m_position, m_size);
    });
    sizeRow->addWidget(m_slider, 1);
    column->addLayout(sizeRow);
    m_hint = new QLineEdit(m_editor);
    m_hint->setObjectName(QStringLiteral("hideCharacterHint"));
    m_hint->setPlaceholderText(l.hideCharPlaceHint());
    m_hint->setAccessibleName(l.hideCharPlace());
    m_hint->setToolTip(l.hideCharPlace());
    auto* hintLabel = new QLabel(l.hideCharPlace(), m_editor);
    column->addWidget(hintLabel);
    column->addWidget(m_hint);
    m_run = new QPushButton(m_editor);
    m_run->setObjectName(QStringLiteral("hideCharacterRun"));
    m_run->setDefault(true);
    m_run->setMinimumHeight(40);
    // The spinner sits in no layout and is placed by hand inside the button; `rebuild` finds it by
    // its object name, so the two names must match.
    auto* spinner = createSpinnerArc(16, 2, m_run);
    spinner->setObjectName(QStringLiteral("hideCharacterSpinner"));
    spinner->move(12, 12);
    spinner->hide();
    connect(m_run, &QPushButton::clicked, this, [this] { run(); });
    column->addWidget(m_run);
    m_stack->addWidget(m_editor);

    // Status changes alone do not rebuild the page, while an evicted picture has its own signal
    // and does. The direct call at the end fills the page for the first time.
    onBookChanged(&m_book, this, bookchanges::allBut(BookChange::Status), [this] { rebuild(); });
    connect(&m_book, &BookEditorProvider::imageEvicted, this, [this] { rebuild(); });
    rebuild();
}

void HideCharacterScreen::rebuild()
{
    const AppLocalizations& l = uiTexts(this);
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    const std::optional<QString> image = scene ? m_book.sceneImage(*scene) : std::nullopt;
    // A scene that no longer exists and a scene without a picture both end on the notice page; the
    // editor keeps its input for when a picture returns.
    if (!image) {
        m_stack->setCurrentWidget(m_noImage);
        return;
    }
    m_stack->setCurrentWidget(m_editor);
    m_picker->setImage(*image, m_book.imageEpoch());
    m_picker->setMarker(m_position, m_size);

    const std::vector<Character> characters = m_book.characters();
    {
        // Clearing and refilling would otherwise send out index changes for states that exist only
        // halfway through.
        const QSignalBlocker block(m_characters);
        m_characters->clear();
        int current = -1;
        for (const Character& c : characters) {
            // The choice is remembered by id, so it survives renamed or reordered characters. With
            // nothing chosen, the empty optional equals no id.
            if (m_characterId == c.id)
                current = m_characters->count();
            m_characters->addItem(c.name, c.id);
        }
        // The chosen character has left the book: the choice is dropped, and index -1 shows the
        // placeholder again.
        if (current < 0)
            m_characterId.reset();
        m_characters->setCurrentIndex(current);
    }
    m_noCharacters->setVisible(characters.empty());

    // Asked from the book's job controller by scene rather than kept here, so a screen opened
    // while such a job runs starts out disabled.
    const bool busy = m_book.imageJobs().isGeneratingScene(m_sceneId);
    m_characters->setEnabled(!busy);
    m_slider->setEnabled(!busy);
    m_hint->setEnabled(!busy);
    m_run->setEnabled(!busy);
    m_run->setText(busy ? QStringLiteral("     ") + l.hideCharBusy() : QStringLiteral("✨  ") + l.hideCharRun());
    if (auto* spinner = m_run->findChild<QWidget*>(QStringLiteral("hideCharacterSpinner")))
        spinner->setVisible(busy);
}

void HideCharacterScreen::run()
{
    // Looked up anew at the press, so name and reference picture are current. No choice and an id
    // the book does not know lead to the same message.
    const std::optional<Character> character = m_characterId ? m_book.subjects().characterById(*m_characterId) : std::nullopt;
    if (!character) {
        showSnack(this, uiTexts(this).hideCharChooseFirst());
        return;
    }
    attempt(character->name, m_book.fileForName(character->referenceImageFile), m_hint->text(), m_position, m_size);
}

namespace {

QFuture<void> startHiding(BookEditorProvider& book, const QString& sceneId, const QString& name,
                          const std::optional<QString>& referenceFile, const QString& hint, QPointF position,
                          double size)
{
    // Starting the job may throw at once as well as fail later. Turning the throw into a failed
    // future gives callers a single path for both.
    try {
        return book.imageJobs().hideCharacterInScene(name, referenceFile, hint, sceneId, position.x(), position.y(), size);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
}

} // namespace

void HideCharacterScreen::attempt(const QString& name, const std::optional<QString>& referenceFile,
                                  const QString& hint, QPointF position, double size)
{
    QPointer<HideCharacterScreen> self(this);
    // The message outlives the screen, so it goes to the window's host.
    QPointer<QWidget> messages(window());
    // Shared ownership keeps the book alive until the job and a possible retry are through; the
    // scene id is copied because the screen may be gone by then.
    auto book = m_book.shared_from_this();
    const QString sceneId = m_sceneId;
    const auto finish = [self, messages, book, sceneId, name, referenceFile, hint, position,
                         size](std::exception_ptr failure) {
        // A failure is reported only while both the screen and its window still exist.
        if (failure && self && messages) {
            // A retry runs the same attempt again; its own failure stays silent.
            showErrorSnackBar(messages, failure, [book, sceneId, name, referenceFile, hint, position, size] {
                startHiding(*book, sceneId, name, referenceFile, hint, position, size).onFailed(qApp, [] {});
            });
        }
        // Several attempts may end one after another; the flag lets only the first of them ask for
        // closing. It is set before the signal because a receiver may delete the screen.
        if (self && !self->m_closing) {
            self->m_closing = true;
            emit self->closeRequested();
        }
    };
    // Taking the future itself as the parameter makes this step run after a failure too. With qApp
    // as its context it runs on the application's thread and does not depend on the screen's
    // lifetime.
    startHiding(*book, sceneId, name, referenceFile, hint, position, size).then(qApp, [finish](QFuture<void> done) {
        std::exception_ptr failure;
        try {
            // The future has already finished, so this does not block; it is called to rethrow a
            // stored exception.
            done.waitForFinished();
        } catch (...) {
            failure = std::current_exception();
        }
        // Never inside the press that started it: the page may go at once.
        QMetaObject::invokeMethod(qApp, [finish, failure] { finish(failure); }, Qt::QueuedConnection);
    });
}

#include "moc_hide_character_screen.cpp"
