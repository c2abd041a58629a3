/*
 * Lets the user choose one of the pictures in a book's tray and delivers the file through a
 * future. The two entry functions wait until the tray is loaded, then open the dialog from the
 * event loop if the calling widget still exists. The dialog makes one tile per candidate, builds
 * the grid anew when the book changes and lays it out again when its viewport is resized. A
 * clicked tile stores its file and accepts the dialog, which answers the future. The book is held
 * by reference or plain pointer all the way, so it must outlive the whole flow.
 */
#include "widgets/ablage_image_picker.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_tray_controller.h"
#include "widgets/image_cache.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QPromise>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Sizes in pixels: the largest tile edge, the gap between tiles, and the width requested from the
// image cache, which is twice the largest edge.
constexpr int kPickMaxTile = 140;
constexpr int kPickGap = 10;
constexpr int kPickDecodeWidth = 280;

} // namespace

std::vector<AblagePickCandidate> ablagePickCandidates(const BookEditorProvider& book)
{
    std::vector<AblagePickCandidate> out;
    for (const BookAsset& a : book.tray().assets()) {
        if (a.kind != QLatin1String("image"))
            continue;
        // Names arrive by synchronisation too: only plain names in the book folder.
        const std::optional<QString> file = book.tray().assetImage(a);
        // The title is trimmed here, so one made of blanks becomes empty and its tile draws no
        // band.
        if (file)
            out.push_back({*file, a.title.trimmed()});
    }
    return out;
}

// The tile ------------------------------------------------------------------------------

AblagePickTile::AblagePickTile(const AblagePickCandidate& candidate, QWidget* parent)
    : QAbstractButton(parent), m_candidate(candidate)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(candidate.title);
    // Until this callback has set `m_image`, paintEvent draws only the tinted ground, with the
    // title band if there is one.
    ImageCache::instance().request(candidate.file, kPickDecodeWidth, this, [this](const QImage& image, QSize) {
        m_image = image;
        update();
    });
}

void AblagePickTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 10, 10);
    p.setClipPath(clip);
    p.fillRect(rect(), uicolor::withAlpha(uicolor::primary(this), 0.08));
    if (!m_image.isNull()) {
        // Scales until the tile is covered and centres the result; the clip cuts the overhang. A
        // 200×100 picture on a 140 pixel tile becomes 280×140 and starts at x = -70.
        const QSizeF s = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height()), m_image);
    }
    if (hasBand()) {
        QFont f = font();
        f.setPixelSize(11);
        p.setFont(f);
        const QFontMetrics fm(f);
        const int band = fm.height() + 8;
        const QRect bandRect(0, height() - band, width(), band);
        p.fillRect(bandRect, QColor(0, 0, 0, int(0.54 * 255)));
        p.setPen(Qt::white);
        p.drawText(bandRect.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(m_candidate.title, Qt::ElideRight, width() - 12));
    }
    if (underMouse() || hasFocus()) {
        // The ring must not be cut by the rounded clip. It is 2 pixels wide and inset by 1, so its
        // outer edge meets the tile's edge.
        p.setClipping(false);
        p.setPen(QPen(uicolor::primary(this), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
}

// The dialog ----------------------------------------------------------------------------

AblageImagePickerDialog::AblageImagePickerDialog(BookEditorProvider& book, QWidget* parent)
    : QDialog(parent), m_book(book)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(t.trayPickTitle());
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("📥  ") + t.trayPickTitle(), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold = uifont::scaled(bold, 1.2);
    title->setFont(bold);
    layout->addWidget(title);
    auto* content = new QWidget(this);
    content->setFixedSize(560, 420);
    auto* stack = new QStackedLayout(content);
    m_scroll = new QScrollArea(content);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area does not resize its widget by itself here, so the grid's width has to follow
    // the viewport through eventFilter.
    m_scroll->viewport()->installEventFilter(this);
    m_noImages = new QLabel(t.trayPickNoImages(), content);
    m_noImages->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_scroll);
    stack->addWidget(m_noImages);
    layout->addWidget(content);
    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(t.sharedCancel(), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog follows the book state: a picture added or converted while it is open shows up.
    onBookChanged(&m_book, this, BookChange::Tray | BookChange::Pictures, &AblageImagePickerDialog::rebuild);
    rebuild();
}

void AblageImagePickerDialog::rebuild()
{
    if (m_grid) {
        // Takes the old grid back from the scroll area, since setWidget would otherwise delete it
        // at once. With deleteLater the old tiles live until control returns to the event loop,
        // even if one of them is still emitting a signal.
        m_scroll->takeWidget();
        m_grid->hide();
        m_grid->deleteLater();
    }
    // These pointers belong to the old grid and must not be used once it is given up.
    m_tiles.clear();
    m_grid = new QWidget;
    for (const AblagePickCandidate& c : ablagePickCandidates(m_book)) {
        auto* tile = new AblagePickTile(c, m_grid);
        connect(tile, &QAbstractButton::clicked, this, [this, file = c.file] { choose(file); });
        m_tiles << tile;
    }
    m_scroll->setWidget(m_grid);
    // The cast relies on the scroll area being a direct child of the content widget, whose layout
    // is the stack made in the constructor.
    auto* stack = static_cast<QStackedLayout*>(m_scroll->parentWidget()->layout());
    stack->setCurrentWidget(m_tiles.isEmpty() ? static_cast<QWidget*>(m_noImages) : m_scroll);
    layoutTiles();
    // A widget given to a scroll area that is already visible stays hidden until it is shown
    // explicitly.
    m_grid->show();
    // The tiles are made after the button: Tab reaches them first.
    tabAfter(m_grid, {m_cancel});
}

void AblageImagePickerDialog::layoutTiles()
{
    if (!m_grid)
        return;
    // The lower bound keeps the tile size positive while the viewport is still very narrow.
    const int width = std::max(100, m_scroll->viewport()->width());
    // Rounding up gives enough columns that no tile exceeds the largest edge. For a width of 560:
    // 570 / 150 = 3.8, so 4 columns, and (560 - 30) / 4 gives tiles of 132.
    const int columns = std::max(1, int(std::ceil(double(width + kPickGap) / double(kPickMaxTile + kPickGap))));
    const int tile = (width - kPickGap * (columns - 1)) / columns;
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setGeometry((i % columns) * (tile + kPickGap), (i / columns) * (tile + kPickGap), tile, tile);
    // Rounds up, so a last row that is partly filled counts: 6 tiles in 4 columns make 2 rows, and
    // a height of 2 * 132 + 10 = 274. Without tiles the height falls back to 1.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    m_grid->resize(width, std::max(1, rows * tile + std::max(0, rows - 1) * kPickGap));
}

bool AblageImagePickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutTiles();
    return QDialog::eventFilter(watched, event);
}

QStringList AblageImagePickerDialog::shownFiles() const
{
    QStringList out;
    for (const AblagePickTile* tile : m_tiles)
        out << tile->candidate().file;
    return out;
}

bool AblageImagePickerDialog::showsNoImagesText() const
{
    return m_tiles.isEmpty() && m_noImages->text() == uiTexts(this).trayPickNoImages();
}

void AblageImagePickerDialog::choose(const QString& file)
{
    // Must be set before accept(), which emits finished; the handler connected there reads
    // chosen() at once.
    m_chosen = file;
    accept();
}

// The flows ---------------------------------------------------------------------------------

namespace {

using PickedFile = std::optional<QString>;

PickedFile pickedFile(const AblageImagePickerDialog& dialog, int code)
{
    // The result code decides, so a cancelled dialog yields nothing.
    return code == QDialog::Accepted ? dialog.chosen() : std::nullopt;
}

/// Opens the picker and answers once it closes; a picker taken down with its
/// window answers nothing chosen.
QFuture<PickedFile> runAblagePicker(QWidget* context, BookEditorProvider& book, const AblagePickerRun& run)
{
    if (run) {
        // The run answers the dialog before it returns.
        AblageImagePickerDialog dialog(book, context);
        run(dialog);
        // The dialog was never opened by this function, so its result stays Rejected unless `run`
        // accepts it, for example through choose().
        return QtFuture::makeReadyFuture(pickedFile(dialog, dialog.result()));
    }
    auto* dialog = new AblageImagePickerDialog(book, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Shared because two handlers can answer, and the promise has to live until the last of them
    // is gone.
    auto promise = std::make_shared<QPromise<PickedFile>>();
    promise->start();
    const auto answer = [promise](const PickedFile& file) {
        // The first answer wins. After a normal close the dialog is also deleted, and the empty
        // answer from destroyed must not follow the real one.
        if (promise->future().isFinished())
            return;
        promise->addResult(file);
        promise->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, answer](int code) { answer(pickedFile(*dialog, code)); });
    // Covers a dialog deleted without finishing. The receiver is qApp and the lambda does not
    // touch the dialog, which is already being torn down at that moment.
    QObject::connect(dialog, &QObject::destroyed, qApp, [answer] { answer(std::nullopt); });
    dialog->open();
    return promise->future();
}

} // namespace

/// The book's tray, loaded; the answer always comes from the event loop, so
/// the picker never opens inside the call that asked for it and a caller
/// that goes right after asking gets nothing.
static QFuture<void> trayLoadedLater(BookEditorProvider& book)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    book.tray().ensureAssetsLoaded()
        .then(qApp, [promise] {
            // Queued even though this already runs in qApp's thread: a tray that was loaded before
            // could otherwise finish the future within the caller's own call.
            QMetaObject::invokeMethod(qApp, [promise] { promise->finish(); }, Qt::QueuedConnection);
        })
        .onFailed(qApp, [promise] {
            // Has to be fetched here, while the exception is being handled; in the queued lambda
            // there is no current exception any more.
            const std::exception_ptr error = std::current_exception();
            QMetaObject::invokeMethod(
                qApp,
                [promise, error] {
                    promise->setException(error);
                    promise->finish();
                },
                Qt::QueuedConnection);
        });
    return out;
}

QFuture<std::optional<QString>> pickAblageImage(QWidget* context, BookEditorProvider& book, AblagePickerRun run)
{
    // The widget can be destroyed while the tray loads; the guarded pointer then reads as null and
    // the flow ends with no file.
    QPointer<QWidget> caller(context);
    BookEditorProvider* state = &book;
    // A failed load skips the continuation and surfaces as the exception of the returned future.
    // unwrap() flattens the future inside a future that the continuation produces.
    return trayLoadedLater(book)
        .then(qApp,
              [caller, state, run]() -> QFuture<PickedFile> {
                  if (!caller)
                      return QtFuture::makeReadyFuture(PickedFile());
                  return runAblagePicker(caller, *state, run);
              })
        .unwrap();
}

QFuture<std::optional<QString>> pickAblageImageOrHint(QWidget* context, BookEditorProvider& book,
                                                      AblagePickerRun run)
{
    QPointer<QWidget> caller(context);
    BookEditorProvider* state = &book;
    return trayLoadedLater(book)
        .then(qApp,
              [caller, state, run]() -> QFuture<PickedFile> {
                  if (!caller)
                      return QtFuture::makeReadyFuture(PickedFile());
                  const std::vector<BookAsset> assets = state->tray().assets();
                  // Checks only the kind, not whether a file is available. If the tray has image
                  // items but none yields a candidate, the picker still opens and shows its own
                  // text instead of the grid.
                  const bool anyImage = std::any_of(assets.begin(), assets.end(), [](const BookAsset& a) {
                      return a.kind == QLatin1String("image");
                  });
                  if (!anyImage) {
                      showSnack(caller, uiTexts(caller).trayPickNoImages());
                      return QtFuture::makeReadyFuture(PickedFile());
                  }
                  return runAblagePicker(caller, *state, run);
              })
        .unwrap();
}

#include "moc_ablage_image_picker.cpp"
