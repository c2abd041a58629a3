/*
 * Runs the full-page image editor, its region name prompt and its margin dialog. The screen object
 * holds the editing state, and an action such as a turn or a brush stroke changes that state and
 * then calls syncViews, which writes it into the buttons, the slider and the canvas. What the
 * canvas and the slider report comes back through the same setters. The picture arrives from a
 * worker, with a spinner showing until then. A save copies the state, renders PNG bytes on a
 * worker, passes them to the opener's callback and returns to the page once that callback's future
 * is done, and the busy flag turns away a second save meanwhile.
 */
#include "screens/image_edit/image_edit_screen.h"

#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtDebug>
#include <cmath>
#include <exception>

using namespace imageedit;

namespace {

constexpr int kEditBrushSteps = 1000;
// Both limits are fractions of the rotated image's width: on a picture 1000 pixels wide the radius
// runs from 5 to 100 pixels.
constexpr double kEditBrushMin = 0.005;
constexpr double kEditBrushMax = 0.1;

// Takes the icon from the desktop theme and falls back to the widget style's own icon where the
// theme has none, so a button does not end up blank.
QIcon editIcon(const QWidget* w, const char* themeName, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName), w->style()->standardIcon(fallback));
}

enum class EditGlyph { rotateLeft, rotateRight, cropFree, undo };

/// The app bar's glyphs, drawn in white for the black page (the desktop
/// theme has no pair of mirrored rotation arrows to rely on).
QIcon editGlyph(EditGlyph glyph)
{
    // Drawn larger than the 22 pixels at which editBarButton shows it, so the glyph is scaled down
    // rather than up.
    constexpr int kSize = 48;
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen pen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const bool mirrored = glyph == EditGlyph::rotateLeft;
    if (mirrored) {
        // Both arrows share one drawing. Shifting first and flipping second maps x to 48 − x, so
        // the arrow tip at 33 lands on 15; in the opposite order the mirrored drawing would fall
        // outside the pixmap.
        p.translate(kSize, 0);
        p.scale(-1, 1);
    }
    switch (glyph) {
    case EditGlyph::rotateLeft:
    case EditGlyph::rotateRight: {
        // A three-quarter circle turning clockwise with its arrow head at the top.
        const QRectF ring(10, 10, 28, 28);
        // Qt measures arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at the top (90) and the negative span runs clockwise by 270 degrees to
        // the left side, leaving the upper left quarter open.
        p.drawArc(ring, 90 * 16, -270 * 16);
        QPainterPath head;
        head.moveTo(24, 3);
        head.lineTo(33, 10);
        head.lineTo(24, 17);
        p.setBrush(Qt::white);
        p.drawPath(head);
        break;
    }
    case EditGlyph::cropFree:
        for (const QPointF& c : {QPointF(8, 8), QPointF(40, 8), QPointF(8, 40), QPointF(40, 40)}) {
            // The signs make both strokes of a corner point towards the middle at 24: the corner
            // (40, 8) gets sx = −1 and sy = 1, hence lines to (30, 8) and (40, 18).
            const double sx = c.x() < 24 ? 1 : -1;
            const double sy = c.y() < 24 ? 1 : -1;
            p.drawLine(c, c + QPointF(10 * sx, 0));
            p.drawLine(c, c + QPointF(0, 10 * sy));
        }
        break;
    case EditGlyph::undo: {
        // A hook arrow: a curve to the right whose head points back.
        QPainterPath curve;
        curve.moveTo(36, 38);
        curve.cubicTo(36, 18, 28, 16, 12, 18);
        p.drawPath(curve);
        QPainterPath head;
        head.moveTo(4, 18);
        head.lineTo(14, 10);
        head.lineTo(14, 26);
        head.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(head);
        break;
    }
    }
    // The drawing is finished before the icon takes its copy of the pixmap.
    p.end();
    return QIcon(pixmap);
}

QToolButton* editBarButton(QWidget* parent, const QIcon& icon, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setIcon(icon);
    b->setIconSize(QSize(22, 22));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
}

// An already finished future for save calls that have nothing to do, so callers can chain on it as
// on a real save.
QFuture<void> editReadyVoid()
{
    return QtFuture::makeReadyFuture();
}

/// Save failures belong to the opener's callback; what nobody caught is logged here.
void logEditFailure(QFuture<void> save)
{
    // The handler touches no widget and therefore needs no context object or guard. A cancelled
    // future does not count as failed, so a dropped name prompt logs nothing.
    save.onFailed([](const std::exception& e) { qWarning().noquote() << "image editor: save failed:" << e.what(); });
}

/// The name of a saved region: a text field, Enter or "Speichern" answers it trimmed.
class RegionNameDialog : public QDialog {
public:
    RegionNameDialog(const QString& proposal, QWidget* parent) : QDialog(parent)
    {
        const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
        setWindowTitle(l.imgEditNameTitle());
        auto* root = new QVBoxLayout(this);
        root->addWidget(dialogHeading(l.imgEditNameTitle(), this));
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(this);
        icon->setPixmap(editIcon(this, "insert-text", QStyle::SP_FileDialogDetailedView).pixmap(20, 20));
        row->addWidget(icon);
        auto* column = new QVBoxLayout;
        auto* caption = new QLabel(l.imgEditNameLabel(), this);
        column->addWidget(caption);
        m_field = new QLineEdit(proposal, this);
        m_field->setObjectName(QStringLiteral("regionName"));
        column->addWidget(m_field);
        row->addLayout(column, 1);
        root->addLayout(row);
        auto* buttons = new QDialogButtonBox(this);
        auto* cancel = buttons->addButton(l.sharedCancel(), QDialogButtonBox::RejectRole);
        auto* save = buttons->addButton(l.imgEditNameSave(), QDialogButtonBox::AcceptRole);
        save->setDefault(true);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(save, &QPushButton::clicked, this, &QDialog::accept);
        connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
        root->addWidget(buttons);
        applyDialogWidth(this, 420, parent);
        m_field->setFocus();
    }
    QString name() const { return m_field->text().trimmed(); }

private:
    // A child of the dialog, so name() has to be read while the dialog still exists.
    QLineEdit* m_field;
};

} // namespace

// ---- ImageEditScreen -----------------------------------------------------

ImageEditScreen::ImageEditScreen(ImageEditOptions options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("imageEditScreen"));
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.imgEditTitle());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    // The tool buttons lie dark on the dark screen, with light labels.
    pal.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
    pal.setColor(QPalette::ButtonText, Qt::white);
    setPalette(pal);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 6, 8, 6);
    m_back = editBarButton(bar, editIcon(this, "go-previous", QStyle::SP_ArrowBack), l.imgEditBack());
    connect(m_back, &QToolButton::clicked, this, &QDialog::reject);
    barLayout->addWidget(m_back);
    auto* title = new QLabel(l.imgEditTitle(), bar);
    QFont f = title->font();
    f = uifont::scaled(f, 1.3);
    f.setBold(true);
    title->setFont(f);
    barLayout->addWidget(title);
    barLayout->addStretch(1);
    m_rotateLeft = editBarButton(bar, editGlyph(EditGlyph::rotateLeft), l.imgEditRotateLeft());
    m_rotateRight = editBarButton(bar, editGlyph(EditGlyph::rotateRight), l.imgEditRotateRight());
    m_reset = editBarButton(bar, editGlyph(EditGlyph::cropFree), l.imgEditResetSelection());
    m_undo = editBarButton(bar, editGlyph(EditGlyph::undo), l.imgEditUndo());
    connect(m_rotateLeft, &QToolButton::clicked, this, [this] { rotate(-1); });
    connect(m_rotateRight, &QToolButton::clicked, this, [this] { rotate(1); });
    connect(m_reset, &QToolButton::clicked, this, &ImageEditScreen::resetSelection);
    connect(m_undo, &QToolButton::clicked, this, &ImageEditScreen::undo);
    for (QToolButton* b : {m_rotateLeft, m_rotateRight, m_reset, m_undo})
        barLayout->addWidget(b);
    root->addWidget(bar);

    // The order of the pages matters: syncViews selects them by index, 0 for the spinner, 1 for
    // the error text and 2 for the body that buildBody adds last.
    m_stack = new QStackedWidget(this);
    auto* waiting = new QWidget(m_stack);
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(createSpinnerArc(40, 4, waiting), 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);
    m_error = new QLabel(l.imgEditLoadFailed(), m_stack);
    m_error->setObjectName(QStringLiteral("imageEditError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_stack->addWidget(m_error);
    buildBody();
    root->addWidget(m_stack, 1);

    // Comes after buildBody because it writes to the canvas, the tool buttons and the save buttons
    // without testing most of them for null. Loading starts last, so its result finds a complete
    // page.
    syncViews();
    startLoad();
}

ImageEditScreen::~ImageEditScreen() = default;

void ImageEditScreen::buildBody()
{
    const AppLocalizations& l = uiTexts(parentWidget() ? static_cast<QObject*>(parentWidget()) : this);
    auto* body = new QWidget(m_stack);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 16, 16, 12);
    m_canvas = new ImageEditCanvas(body);
    m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // What the canvas reports is stored in the screen first and goes back to the canvas through
    // syncViews. The screen's copy is the one a save renders.
    connect(m_canvas, &ImageEditCanvas::selectionChanged, this, &ImageEditScreen::setSelection);
    connect(m_canvas, &ImageEditCanvas::opAdded, this, &ImageEditScreen::addOp);
    layout->addWidget(m_canvas, 1);

    auto* tools = new QHBoxLayout;
    tools->addStretch(1);
    auto* group = new QButtonGroup(body);
    group->setExclusive(true);
    // The order must match the enum Tool (crop 0, erase 1, whiteRect 2), since the loop index is
    // cast to a Tool and also serves as the index into m_tools.
    const std::pair<QString, QIcon> toolLooks[] = {
        {l.imgEditToolCrop(), editIcon(this, "transform-crop", QStyle::SP_TitleBarNormalButton)},
        {l.imgEditToolErase(), editIcon(this, "draw-brush", QStyle::SP_DialogResetButton)},
        {l.imgEditToolWhiteRect(), editIcon(this, "draw-rectangle", QStyle::SP_FileIcon)},
    };
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(body);
        b->setText(toolLooks[i].first);
        b->setIcon(toolLooks[i].second);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setCheckable(true);
        group->addButton(b, i);
        tools->addWidget(b);
        m_tools[i] = b;
        // The clicked signal comes from a click and not from setChecked, so syncViews can set the
        // check marks without ending up here again.
        connect(b, &QToolButton::clicked, this, [this, i] { chooseTool(static_cast<Tool>(i)); });
    }
    m_brushGroup = new QWidget(body);
    m_brushGroup->setFixedWidth(220);
    auto* brushLayout = new QHBoxLayout(m_brushGroup);
    brushLayout->setContentsMargins(8, 0, 0, 0);
    auto* brushIcon = new QLabel(m_brushGroup);
    brushIcon->setPixmap(editIcon(this, "draw-brush", QStyle::SP_DialogResetButton).pixmap(18, 18));
    brushLayout->addWidget(brushIcon);
    m_brush = new QSlider(Qt::Horizontal, m_brushGroup);
    m_brush->setRange(0, kEditBrushSteps);
    m_brush->setAccessibleName(l.imgEditBrushSize());
    // Maps the slider linearly onto the radius: 0 gives 0.005, 500 gives 0.0525 and 1000 gives
    // 0.1. The product is a double before the division, so nothing is cut off to a whole number.
    connect(m_brush, &QSlider::valueChanged, this, [this](int v) {
        setBrushRadius(kEditBrushMin + (kEditBrushMax - kEditBrushMin) * v / kEditBrushSteps);
    });
    brushLayout->addWidget(m_brush, 1);
    tools->addWidget(m_brushGroup);
    m_extend = new QPushButton(editIcon(this, "view-fullscreen", QStyle::SP_TitleBarMaxButton), l.imgEditExtend(), body);
    connect(m_extend, &QPushButton::clicked, this, &ImageEditScreen::editBorder);
    tools->addWidget(m_extend);
    tools->addStretch(1);
    layout->addLayout(tools);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    const QString saveLabel = m_options.saveLabel.isEmpty() ? l.imgEditSaveCopy() : m_options.saveLabel;
    // Only an opener that takes regions gets the buttons for saving a region and for finishing.
    // Otherwise m_saveRegion and m_done stay null, which is why syncViews tests them, and the
    // plain save becomes the default button.
    if (m_options.onSaveRegion) {
        m_save = new QPushButton(editIcon(this, "edit-copy", QStyle::SP_DialogSaveButton), saveLabel, body);
        m_saveRegion =
            new QPushButton(editIcon(this, "list-add", QStyle::SP_FileDialogNewFolder), l.imgEditSaveRegion(), body);
        m_saveRegion->setDefault(true);
        m_done = new QPushButton(editIcon(this, "emblem-ok", QStyle::SP_DialogApplyButton), l.imgEditDone(), body);
        m_done->setFlat(true);
        connect(m_saveRegion, &QPushButton::clicked, this, [this] { logEditFailure(saveRegion()); });
        connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
        bottom->addWidget(m_save);
        bottom->addWidget(m_saveRegion);
        bottom->addWidget(m_done);
    } else {
        m_save = new QPushButton(editIcon(this, "dialog-ok-apply", QStyle::SP_DialogApplyButton), saveLabel, body);
        m_save->setDefault(true);
        bottom->addWidget(m_save);
    }
    connect(m_save, &QPushButton::clicked, this, [this] { logEditFailure(saveCopy()); });
    bottom->addStretch(1);
    layout->addLayout(bottom);
    m_stack->addWidget(body);
}

void ImageEditScreen::startLoad()
{
    // Continuations run in the application's context; the guard stops them once the page is gone.
    QPointer<ImageEditScreen> self(this);
    loadImageAsync(m_options.file).then(qApp, [self](QFuture<QImage> done) {
        if (!self)
            return;
        // The continuation receives the future rather than the image, so it also runs after a
        // failed load, and result() throws the worker's exception here.
        try {
            self->m_image = done.result();
            self->m_canvas->setImage(self->m_image);
        } catch (const std::exception& e) {
            // Without a picture nothing here can work: say so instead of waiting for ever.
            qWarning().noquote() << e.what();
            // m_image stays null in this case, so isLoaded() remains false, the error page shows
            // and the actions that need a picture return early.
            self->m_loadFailed = true;
        }
        self->syncViews();
        // Sent after a failed load too; a listener tells the two outcomes apart with isLoaded() or
        // loadFailed().
        emit self->imageLoaded();
    });
}

void ImageEditScreen::syncViews()
{
    // Writes the whole state out instead of tracking what changed, so it can be called after any
    // change and as often as needed. A new piece of state that has a widget belongs here as well.
    const bool loaded = isLoaded();
    m_stack->setCurrentIndex(loaded ? 2 : (m_loadFailed ? 1 : 0));
    m_rotateLeft->setEnabled(loaded);
    m_rotateRight->setEnabled(loaded);
    m_reset->setEnabled(loaded);
    m_undo->setEnabled(!m_ops.empty());
    // Qt ignores an attempt to uncheck the checked button of an exclusive group, but checking
    // another one clears it. The loop therefore ends with the right button checked whether the new
    // tool comes before or after the old one.
    for (int i = 0; i < 3; ++i)
        m_tools[i]->setChecked(static_cast<Tool>(i) == m_tool);
    m_brushGroup->setVisible(m_tool == Tool::erase);
    {
        // Without the blocker setValue would call setBrushRadius, which calls this method again
        // and replaces the radius by its nearest slider step: 0.05 gives 473.68, rounded to 474,
        // which maps back to about 0.05003.
        const QSignalBlocker block(m_brush);
        m_brush->setValue(int(std::lround((m_radius - kEditBrushMin) / (kEditBrushMax - kEditBrushMin) * kEditBrushSteps)));
    }
    // While a save runs, the save, extend and done buttons are locked. Turning and painting stay
    // possible, as the render works on its own copy of the state.
    m_extend->setEnabled(!m_busy && loaded);
    m_save->setEnabled(!m_busy && loaded);
    if (m_saveRegion)
        m_saveRegion->setEnabled(!m_busy && loaded);
    if (m_done) {
        // Finishing is offered once at least one region has been saved; until then the back button
        // is the way out.
        m_done->setVisible(m_regionsSaved >= 1);
        m_done->setEnabled(!m_busy);
    }
    m_canvas->setQuarterTurns(m_turns);
    m_canvas->setSelection(m_selection);
    m_canvas->setMargins(m_margins);
    m_canvas->setTool(m_tool);
    m_canvas->setBrushRadius(m_radius);
    m_canvas->setOps(m_ops);
}

QAbstractButton* ImageEditScreen::toolButton(Tool tool) const
{
    return m_tools[static_cast<int>(tool)];
}

RenderInput ImageEditScreen::renderInput() const
{
    // The values are matched to RenderInput by position, so their order must follow its fields.
    // The result is a snapshot: the edits are copied and the image shares its pixels until one
    // side changes them, so later edits do not reach a running render.
    return RenderInput{m_image, m_turns, m_selection, m_margins, m_ops};
}

void ImageEditScreen::rotate(int delta)
{
    if (!isLoaded())
        return;
    // Keeps the turns within 0 to 3 for negative steps too, because % keeps the sign in C++: from
    // 0 a left turn gives −1, plus 4 is 3; from 3 a right turn gives 4, which ends at 0.
    m_turns = ((m_turns + delta) % 4 + 4) % 4;
    // The old selection was also measured on the image before the turn. The margins stay, being
    // fractions of whatever selection is current.
    m_selection = initialSelection();
    // The edits lie in the rotated image's coordinates; after a turn they would land elsewhere.
    m_ops.clear();
    syncViews();
}

void ImageEditScreen::resetSelection()
{
    // Leaves the turns, the margins and the white edits as they are.
    m_selection = initialSelection();
    syncViews();
}

void ImageEditScreen::undo()
{
    // Calling pop_back on an empty vector is undefined behaviour. The list holds white edits only,
    // so turns, selection changes and margins cannot be undone here.
    if (m_ops.empty())
        return;
    m_ops.pop_back();
    syncViews();
}

void ImageEditScreen::chooseTool(Tool tool)
{
    m_tool = tool;
    // Both painting tools work on the whole picture, so an earlier crop is given up. Going back to
    // the crop tool does not restore it; the whole image stays selected until the next drag or
    // reset.
    if (tool != Tool::crop)
        m_selection = wholeSelection();
    syncViews();
}

void ImageEditScreen::setSelection(const QRectF& selection)
{
    m_selection = selection;
    syncViews();
}

void ImageEditScreen::setBrushRadius(double radius)
{
    // The clamp also keeps the slider position worked out in syncViews within 0 to 1000.
    m_radius = std::clamp(radius, kEditBrushMin, kEditBrushMax);
    syncViews();
}

void ImageEditScreen::setMargins(const Margins& margins)
{
    m_margins = margins;
    syncViews();
}

void ImageEditScreen::addOp(const PaintOp& op)
{
    // New edits go to the end, which is where undo takes them from.
    m_ops.push_back(op);
    syncViews();
}

void ImageEditScreen::setBusy(bool busy)
{
    // Each save sets this to true before rendering and to false in its last continuation, which
    // runs after a failure as well.
    m_busy = busy;
    syncViews();
}

QFuture<void> ImageEditScreen::saveCopy()
{
    // Checked here as well as through the disabled button, since other code can call this
    // directly. The caller gets a finished future, which looks the same as a completed save.
    if (m_busy || !isLoaded() || !m_options.onSave)
        return editReadyVoid();
    setBusy(true);
    const AppLocalizations& l = uiTexts(this);
    const QString message = m_options.savedMessage.isEmpty() ? l.imgEditSavedCopy() : m_options.savedMessage;
    // Copied out of the options because the continuation may run after the page and its options
    // are gone; the bytes still reach the opener then.
    auto onSave = m_options.onSave;
    QPointer<ImageEditScreen> self(this);
    // The callback returns a future of its own, so unwrap is needed for the last step to wait
    // until the opener has finished saving and not merely started. If rendering fails, the
    // callback is skipped and the exception travels on to the last step.
    return renderPngAsync(renderInput())
        .then(qApp, [onSave](const QByteArray& png) { return onSave(png); })
        .unwrap()
        .then(qApp, [self, message](QFuture<void> done) {
            // Busy is released before the result is looked at, because the next call throws after
            // a failed save and the page would otherwise stay locked.
            if (self)
                self->setBusy(false);
            done.waitForFinished(); // a failure continues to the caller from here
            if (!self)
                return;
            // The page closes right after this, so the message goes to the parent where there is
            // one.
            showSnack(self->parentWidget() ? self->parentWidget() : self.data(), message);
            self->accept();
        });
}

QString ImageEditScreen::nameProposal(const QString& baseName, const QString& pattern)
{
    // The pattern is copied because replace changes the string in place. With the pattern "{text}
    // – Ausschnitt", the base name "Blume" gives "Blume – Ausschnitt".
    return baseName.trimmed().isEmpty() ? QString() : QString(pattern).replace(QStringLiteral("{text}"), baseName);
}

QFuture<std::optional<QString>> ImageEditScreen::askName(const QString& proposal)
{
    // A dialog gone unanswered drops the promise, which cancels the future.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    auto* dialog = new RegionNameDialog(proposal, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The slot shares ownership of the promise, which must outlive this function. With the dialog
    // as context the slot goes away together with it, and the name is read while the dialog still
    // exists.
    connect(dialog, &QDialog::finished, dialog, [dialog, promise](int code) {
        // Cancelling gives no value, whereas accepting a blank field gives an empty string, which
        // counts as an answer.
        promise->addResult(code == QDialog::Accepted ? std::optional<QString>(dialog->name()) : std::nullopt);
        promise->finish();
    });
    // open() returns at once, so the answer has to come through the future.
    dialog->open();
    return promise->future();
}

QFuture<void> ImageEditScreen::saveRegion()
{
    if (m_busy || !isLoaded() || !m_options.onSaveRegion)
        return editReadyVoid();
    const AppLocalizations& l = uiTexts(this);
    const QString proposal = m_options.baseName.trimmed().isEmpty() ? QString() : l.imgEditRegionSuffix(m_options.baseName);
    QPointer<ImageEditScreen> self(this);
    // The page is not busy while the name is being asked; saveRegionAs sets the flag once
    // rendering starts. unwrap makes the returned future finish with the save and not with the
    // closing of the name dialog. A cancelled dialog ends in a finished future with nothing saved.
    return askName(proposal)
        .then(this,
              [self](const std::optional<QString>& name) {
                  // The picture may have changed meanwhile; saving checks it again.
                  return self && name ? self->saveRegionAs(*name) : editReadyVoid();
              })
        .unwrap();
}

QFuture<void> ImageEditScreen::saveRegionAs(const QString& name)
{
    if (m_busy || !isLoaded() || !m_options.onSaveRegion)
        return editReadyVoid();
    QPointer<ImageEditScreen> self(this);
    setBusy(true);
    auto onSaveRegion = m_options.onSaveRegion;
    return renderPngAsync(renderInput())
        .then(qApp, [onSaveRegion, n = name](const QByteArray& png) { return onSaveRegion(png, n); })
        .unwrap()
        .then(qApp, [self](QFuture<void> done) {
            if (self)
                self->setBusy(false);
            done.waitForFinished();
            if (!self)
                return;
            // Reached only after a successful save, since waitForFinished throws otherwise. The
            // second syncViews is needed because setBusy already ran one before the count went up,
            // and the done button would stay hidden after the first region.
            const int saved = ++self->m_regionsSaved;
            self->syncViews();
            const AppLocalizations& texts = uiTexts(self);
            showSnack(self, saved == 1 ? texts.imgEditRegionSavedFirst() : texts.imgEditRegionSavedCount(saved));
        });
}

void ImageEditScreen::editBorder()
{
    if (m_busy || !isLoaded())
        return;
    auto* dialog = new ImageExtendDialog(m_image, m_turns, m_selection, m_margins, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog works on its own margins, and they are taken over on accept only, so cancelling
    // leaves the page unchanged.
    connect(dialog, &QDialog::accepted, this, [this, dialog] { setMargins(dialog->margins()); });
    dialog->open();
}

// ---- ImageExtendDialog ---------------------------------------------------

ImageExtendDialog::ImageExtendDialog(const QImage& image, int quarterTurns, const QRectF& selection,
                                     const Margins& margins, QWidget* parent)
    : QDialog(parent), m_margins(margins)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.imgEditExtendTitle());
    auto* root = new QVBoxLayout(this);
    root->addWidget(dialogHeading(l.imgEditExtendTitle(), this));
    const int width = dialogWidthFor(460, parent && parent->window() ? parent->window()->width() : 0);
    auto* ground = new QWidget(this);
    ground->setAutoFillBackground(true);
    QPalette pal = ground->palette();
    pal.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
    ground->setPalette(pal);
    // A fixed square, so the room for the preview does not change as the margins do: a dialog
    // width of 460 gives 436 by 436.
    ground->setFixedSize(width - 24, width - 24);
    auto* groundLayout = new QVBoxLayout(ground);
    m_preview = new BorderPreview(image, quarterTurns, selection, ground);
    groundLayout->addWidget(m_preview);
    root->addWidget(ground, 0, Qt::AlignHCenter);
    root->addSpacing(12);
    // The rows run top, bottom, left, right, unlike the fields of Margins, which start with left
    // and right. This list, the pointers in the slider handler and the values in sync() must keep
    // the same order, or a slider would move the wrong margin.
    const QString captions[] = {l.imgEditMarginTop(), l.imgEditMarginBottom(), l.imgEditMarginLeft(),
                                l.imgEditMarginRight()};
    for (int row = 0; row < 4; ++row) {
        auto* line = new QHBoxLayout;
        auto* caption = new QLabel(captions[row], this);
        caption->setFixedWidth(64);
        line->addWidget(caption);
        m_sliders[row] = new QSlider(Qt::Horizontal, this);
        m_sliders[row]->setRange(0, 50);
        m_sliders[row]->setSingleStep(1);
        m_sliders[row]->setPageStep(5);
        line->addWidget(m_sliders[row], 1);
        m_values[row] = new QLabel(this);
        m_values[row]->setFixedWidth(44);
        m_values[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(m_values[row]);
        root->addLayout(line);
        connect(m_sliders[row], &QSlider::valueChanged, this, [this, row](int v) {
            // Dividing by 100.0 keeps the fraction: 25 becomes 0.25, where a whole-number division
            // would give 0.
            double* fields[] = {&m_margins.top, &m_margins.bottom, &m_margins.left, &m_margins.right};
            *fields[row] = v / 100.0;
            sync();
        });
    }
    auto* buttons = new QHBoxLayout;
    m_reset = new QPushButton(l.imgEditReset(), this);
    m_cancel = new QPushButton(l.sharedCancel(), this);
    m_apply = new QPushButton(l.imgEditApply(), this);
    m_apply->setDefault(true);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    root->addLayout(buttons);
    // Clears only the dialog's own margins; the page sees the change once the dialog is accepted.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_margins = Margins{};
        sync();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &QDialog::accept);
    setFixedWidth(width);
    // Shows the margins passed in, and has to wait until the preview and all four rows exist.
    sync();
}

QString ImageExtendDialog::percentText(const QObject* context, double value)
{
    // Rounds because a percentage may fall just below its whole number in floating point: 0.29 ×
    // 100 is slightly less than 29, and cutting it off would show 28.
    return uiTexts(context).imgEditPercent(std::lround(value * 100));
}

void ImageExtendDialog::sync()
{
    const double values[] = {m_margins.top, m_margins.bottom, m_margins.left, m_margins.right};
    for (int row = 0; row < 4; ++row) {
        // Without the blocker setValue would run the slider's handler, which writes the rounded
        // value back and calls sync again. A margin of 0.125 shows as 13 here but stays 0.125
        // until that slider is moved.
        const QSignalBlocker block(m_sliders[row]);
        m_sliders[row]->setValue(int(std::lround(values[row] * 100)));
        m_values[row]->setText(percentText(this, values[row]));
        m_sliders[row]->setToolTip(m_values[row]->text());
    }
    m_preview->setMargins(m_margins);
}

void showImageEditScreen(QWidget* context, ImageEditOptions options)
{
    // The parent is the window around the context widget, and saveCopy later shows its message
    // there. Without a context the page has no parent and shows the message on itself.
    auto* screen = new ImageEditScreen(std::move(options), context ? context->window() : nullptr);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->setWindowState(screen->windowState() | Qt::WindowMaximized);
    screen->open();
}

#include "moc_image_edit_screen.cpp"
