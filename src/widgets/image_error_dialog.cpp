/*
 * Turns a caught exception into a short message plus "Key: value" detail lines, and shows both in
 * a dialog whose copy button puts the details on the clipboard. describeImageError rethrows the
 * stored exception to sort it by type; the dialog runs it once while being constructed and keeps
 * the result for its labels and for copying. The details start collapsed behind a toggle.
 * showImageErrorDialog is the entry for callers and leaves the dialog to delete itself on closing.
 */
#include "widgets/image_error_dialog.h"

#include "l10n/app_localizations.h"
#include "services/backend/cloud_exceptions.h"
#include "services/openai/openai_exception.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

/// The readable C++ name of a type ("UserError", "std::runtime_error").
QString imageErrorTypeName(const std::type_info& type)
{
    // The demangler returns a buffer from malloc, hence std::free as the deleter. A status other
    // than 0 means the name could not be demangled; the raw name is then shown, for instance
    // "St13runtime_error" in place of "std::runtime_error".
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
    if (status == 0 && readable)
        return QString::fromUtf8(readable.get());
    return QString::fromUtf8(type.name());
}

QString imageErrorLine(const QString& key, const QString& value) { return key + QStringLiteral(": ") + value; }

} // namespace

// An exception_ptr can only be inspected by rethrowing it, so the classification is done by the
// catch clauses, tried from top to bottom. Each branch sets the message and its own detail lines;
// the message line is added after them for all.
ImageErrorInfo describeImageError(std::exception_ptr error)
{
    const AppLocalizations& t = uiTexts(nullptr);
    ImageErrorInfo info;
    QStringList lines;
    try {
        // Rethrowing a null pointer is undefined behaviour, so a missing error skips the throw and
        // goes on to the "unknown" row below, the same one the catch-all gives.
        if (error)
            std::rethrow_exception(error);
        info.message = t.imgErrUnknown();
        lines << imageErrorLine(t.imgErrLabelType(), t.imgErrUnknown());
    } catch (const OpenAiException& e) {
        // The two specific types have to stay above std::exception: the first matching clause
        // wins, and a general one placed earlier would take any type derived from it.
        info.message = e.message();
        lines << imageErrorLine(t.imgErrLabelType(), QStringLiteral("OpenAiException"))
              << imageErrorLine(t.imgErrLabelStatus(),
                                e.statusCode() ? QString::number(*e.statusCode()) : t.imgErrUnknown())
              << imageErrorLine(t.imgErrLabelTimeout(), e.isTimeout() ? t.imgErrYes() : t.imgErrNo());
    } catch (const ManagedImageException& e) {
        info.message = e.message();
        lines << imageErrorLine(t.imgErrLabelType(), QStringLiteral("ManagedImageException"));
    } catch (const std::exception& e) {
        info.message = QString::fromUtf8(e.what());
        // Removes the first "Exception: " (11 characters) wherever it stands: "Exception: disk
        // full" becomes "disk full". The text and the number have to change together.
        const qsizetype at = info.message.indexOf(QStringLiteral("Exception: "));
        if (at >= 0)
            info.message.remove(at, 11);
        // typeid on a reference to a polymorphic object gives the thrown type, not std::exception,
        // so the details name the actual class.
        lines << imageErrorLine(t.imgErrLabelType(), imageErrorTypeName(typeid(e)));
    } catch (...) {
        info.message = t.imgErrUnknown();
        lines << imageErrorLine(t.imgErrLabelType(), t.imgErrUnknown());
    }
    lines << imageErrorLine(t.imgErrLabelMessage(), info.message);
    info.details = lines.join(QLatin1Char('\n'));
    return info;
}

QString imageErrorCopyText(const ImageErrorInfo& info, const QString& extra)
{
    if (extra.isEmpty())
        return info.details;
    return extra + QStringLiteral("\n\n") + info.details;
}

// The copy text is built from m_info, which works because m_info is declared first in the class:
// members are initialised in declaration order, whatever this list says. The error is not kept;
// later clicks use the two stored results.
ImageErrorDialog::ImageErrorDialog(std::exception_ptr error, const QString& title, const QString& extra,
                                   QWidget* parent)
    : QDialog(parent)
    , m_info(describeImageError(error))
    , m_copyText(imageErrorCopyText(m_info, extra))
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("imageErrorDialog"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(28, 28));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("imageErrorTitle"));
    heading->setWordWrap(true);
    QFont hf = heading->font();
    hf.setBold(true);
    hf = uifont::scaled(hf, 1.2);
    heading->setFont(hf);
    head->addWidget(heading, 1);
    layout->addLayout(head);

    auto* content = new QWidget(this);
    // The fixed width gives the word-wrapped labels a known line length, so opening the details
    // changes the height and not the width of this block.
    content->setFixedWidth(460);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    if (!extra.isEmpty()) {
        auto* extraLabel = new QLabel(extra, content);
        extraLabel->setObjectName(QStringLiteral("imageErrorExtra"));
        extraLabel->setWordWrap(true);
        QFont ef = extraLabel->font();
        ef.setWeight(QFont::DemiBold);
        extraLabel->setFont(ef);
        body->addWidget(extraLabel);
        body->addSpacing(8);
    }
    auto* message = new QLabel(m_info.message, content);
    message->setObjectName(QStringLiteral("imageErrorMessage"));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(message);
    body->addSpacing(12);
    m_toggle = new QToolButton(content);
    m_toggle->setText(t.imgErrTechDetails());
    m_toggle->setCheckable(true);
    m_toggle->setChecked(false);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setAutoRaise(true);
    body->addWidget(m_toggle);
    m_details = new QLabel(m_info.details, content);
    m_details->setObjectName(QStringLiteral("imageErrorDetails"));
    // The member is a plain QWidget pointer, which is all the accessor exposes; the cast is valid
    // because the object was created as a QLabel just above.
    auto* detailsLabel = static_cast<QLabel*>(m_details);
    detailsLabel->setWordWrap(true);
    detailsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The details use 0.85 of the dialog's font size: 20 pixels would give 17.
    mono = uifont::sized(mono, uifont::pixelSize(font()) * 0.85);
    detailsLabel->setFont(mono);
    detailsLabel->setMargin(10);
    // The selector matches by object name, so renaming the label without changing this string
    // loses the background.
    detailsLabel->setStyleSheet(QStringLiteral("QLabel#imageErrorDetails { background: rgba(128,128,128,0.15); "
                                               "border-radius: 8px; }"));
    m_details->setVisible(false);
    body->addWidget(m_details);
    connect(m_toggle, &QToolButton::toggled, this, [this](bool open) {
        m_details->setVisible(open);
        m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        // Lets the dialog grow for the opened details and shrink back when they are hidden again.
        adjustSize();
    });
    layout->addWidget(content);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_copy = new QPushButton(t.imgErrCopy(), this);
    m_copy->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_copy->setIconSize(QSize(18, 18));
    // Push buttons in a dialog are auto-default and take over Enter when focused; turning that off
    // here keeps Enter on the close button.
    m_copy->setAutoDefault(false);
    m_close = new QPushButton(t.imgErrClose(), this);
    m_close->setDefault(true);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_copyText);
        showSnack(this, uiTexts(this).imgErrCopied(), SnackKind::success);
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

void showImageErrorDialog(QWidget* context, std::exception_ptr error, const QString& title, const QString& extra)
{
    // open() returns at once while the dialog stays up window-modal, so it must live on the heap,
    // and WA_DeleteOnClose frees it. Code after this call runs before the user has closed
    // anything.
    auto* dialog = new ImageErrorDialog(error, title, extra, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

#include "moc_image_error_dialog.cpp"
