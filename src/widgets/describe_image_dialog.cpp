/*
 * Shows a dialog that asks an ImageDescriber about one picture and displays the answer or the
 * error text. The first show and each accepted change of mode call run(), which marks the dialog
 * as loading and starts the request; a continuation on the application's event loop stores the
 * outcome and ends the loading state. The widgets are never set piecemeal: sync() derives them
 * from the members, so a change to the mode, loading, result or error members needs a sync() after
 * it. showDescribeImageDialog is the way in and reports the closing as a future.
 */
#include "widgets/describe_image_dialog.h"

#include "services/openai/image_describer.h"
#include "widgets/ai_availability.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <memory>

namespace {

// The default branch serves the plain content mode and also any mode the dialog does not offer.
QString describeModeLabel(const AppLocalizations& l, DescribeMode mode)
{
    switch (mode) {
    case DescribeMode::styleOnly:
        return l.imgDescribeStyleOnly();
    case DescribeMode::contentDetailed:
        return l.imgDescribeDetailed();
    default:
        return l.imgDescribeContent();
    }
}

/// A wrapped radio label: a click on it picks its option.
class DescribeModeCaption : public QLabel {
public:
    DescribeModeCaption(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), m_onClick(std::move(onClick))
    {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on the press of the left button, without waiting for the release.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

/// The interface's language as a book language (German for the German interface).
BookLanguage describeLanguageOf(const AppLocalizations& l)
{
    // Keeps the part before the first underscore: "de_AT" becomes "de".
    return enumFromName<BookLanguage>(l.localeName().section(QLatin1Char('_'), 0, 0));
}

} // namespace

// The describer is kept by reference and must outlive the dialog. The image is kept by value,
// since each change of mode sends it again.
DescribeImageDialog::DescribeImageDialog(const ImageDescriber& describer, QByteArray image, QString knownSubjects,
                                         QWidget* parent)
    : QDialog(parent), m_describer(describer), m_image(std::move(image)), m_knownSubjects(std::move(knownSubjects))
{
    setObjectName(QStringLiteral("describeImageDialog"));
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.imgDescribeTitle());
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialogHeading(l.imgDescribeTitle(), content));
    for (std::size_t i = 0; i < offeredModes.size(); ++i) {
        const DescribeMode mode = offeredModes[i];
        // The longest label does not fit 460 pixels: the text wraps beside its radio marker.
        auto* row = new QHBoxLayout;
        auto* button = new QRadioButton(content);
        button->setAccessibleName(describeModeLabel(l, mode));
        // Going through click() makes the button emit clicked(), so caption and marker share one
        // path.
        auto* caption = new DescribeModeCaption(describeModeLabel(l, mode), content, [button] { button->click(); });
        row->addWidget(button, 0, Qt::AlignTop);
        row->addWidget(caption, 1);
        m_modes[i] = button;
        layout->addLayout(row);
        // clicked() comes from user input and click(), not from setChecked(); with toggled() the
        // setChecked() calls in sync() would come back here.
        connect(button, &QRadioButton::clicked, this, [this, mode] {
            chooseMode(mode);
            sync(); // a refused choice puts the marker back
        });
    }
    layout->addSpacing(8);
    m_spinner = createSpinnerArc(32, 3.5, content);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_text = new QLabel(content);
    m_text->setObjectName(QStringLiteral("describeResult"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(m_text);
    layout->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_copy = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-copy")), l.imgAiCopy(), this);
    m_close = new QPushButton(l.imgAiClose(), this);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_close);
    outer->addLayout(buttons);
    connect(m_copy, &QPushButton::clicked, this, &DescribeImageDialog::copyResult);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    applyDialogWidth(this, 460, parent);
    resize(width(), 340);
    // Has to come last, as it touches widgets created above. The loading flag starts as true, so
    // the spinner is already set up for the first show.
    sync();
}

// Null for a mode that is not offered.
QRadioButton* DescribeImageDialog::modeButton(DescribeMode mode) const
{
    for (std::size_t i = 0; i < offeredModes.size(); ++i) {
        if (offeredModes[i] == mode)
            return m_modes[i];
    }
    return nullptr;
}

void DescribeImageDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing the dialog again after a hide must not send a second request.
    if (!m_started) {
        m_started = true;
        run();
    }
}

// Choosing the current mode starts no new request, even after an error.
void DescribeImageDialog::chooseMode(DescribeMode mode)
{
    if (m_loading || mode == m_mode)
        return;
    m_mode = mode;
    run();
}

void DescribeImageDialog::run()
{
    // Set before the request starts, so that chooseMode refuses changes until the answer is in and
    // two runs never overlap.
    m_loading = true;
    m_error.reset();
    sync();
    QFuture<QString> answer;
    try {
        answer = m_describer.describeImage(m_image, m_knownSubjects, describeLanguageOf(uiTexts(this)), m_mode);
    } catch (...) {
        // A call that throws at once becomes a failed future, so both kinds of failure end in the
        // continuation below and the loading state is always left.
        answer = QtFuture::makeExceptionalFuture<QString>(std::current_exception());
    }
    // The application is the continuation's context (a dead context is not allowed);
    // the guard drops the answer once the dialog has closed.
    QPointer<DescribeImageDialog> self(this);
    // Taking the future and not its value lets this run after a failure too; result() then
    // rethrows inside the try block.
    answer.then(qApp, [self](QFuture<QString> done) {
        if (!self)
            return;
        try {
            self->m_result = done.result();
        } catch (...) {
            self->m_error = errorSnackText(std::current_exception());
        }
        self->m_loading = false;
        self->sync();
        emit self->runFinished();
    });
}

void DescribeImageDialog::sync()
{
    const AppLocalizations& l = uiTexts(this);
    // The radio buttons share a parent and exclude each other, so checking the one for the current
    // mode also clears a marker the user has just set elsewhere.
    for (std::size_t i = 0; i < offeredModes.size(); ++i)
        m_modes[i]->setChecked(offeredModes[i] == m_mode);
    m_spinner->setVisible(m_loading);
    m_text->setVisible(!m_loading);
    QPalette pal = m_text->palette();
    // An error wins over a stored result. Both branches set the colour, so the error colour does
    // not stay on after a later success.
    if (m_error) {
        m_text->setText(l.sceneEditorError(*m_error));
        pal.setColor(QPalette::WindowText, uicolor::error(this));
    } else {
        m_text->setText(m_result.value_or(QString()));
        pal.setColor(QPalette::WindowText, uicolor::text(this));
    }
    m_text->setPalette(pal);
    m_copy->setVisible(m_result.has_value() && !m_loading);
}

void DescribeImageDialog::copyResult()
{
    // The same condition that shows the copy button, tested here because the method is public.
    if (!m_result || m_loading)
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(*m_result);
    showSnack(this, uiTexts(this).imgDescribeCopied(), SnackKind::success);
}

// Without a context or without permission for AI the future is already finished, so callers can
// chain on it in either case.
QFuture<void> showDescribeImageDialog(QWidget* context, const ImageDescriber& describer, const QByteArray& image,
                                      const QString& knownSubjects)
{
    if (!context || !ensureAiAllowed(context))
        return QtFuture::makeReadyFuture();
    auto* dialog = new DescribeImageDialog(describer, image, knownSubjects, context->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Shared because both handlers below need the promise and a QPromise cannot be copied.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [promise] { promise->finish(); });
    // Covers a dialog destroyed with its parent, which never emits finished(). After a normal
    // close the check avoids finishing twice.
    QObject::connect(dialog, &QObject::destroyed, [promise] {
        if (!promise->future().isFinished())
            promise->finish();
    });
    dialog->open();
    return promise->future();
}

#include "moc_describe_image_dialog.cpp"
