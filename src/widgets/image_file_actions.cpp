/*
 * Copies images to and from the system clipboard and saves an image file as PNG. The clipboard
 * functions work on encoded bytes and report by return value; the two file functions take an
 * optional path, check that it exists, and report each outcome in a snack. Only a cancelled save,
 * or a window that vanished during it, ends silently.
 */
#include "widgets/image_file_actions.h"

#include "l10n/app_localizations.h"
#include "utils/image_codec.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "widgets/file_dialogs.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QSaveFile>

namespace {

// Compares the eight-byte PNG signature only; what follows it is not checked.
bool isPngFile(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8));
}

} // namespace

bool writeClipboardImage(const QByteArray& bytes)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    QImage image;
    // The format is recognised from the bytes. A failed decode returns before the clipboard is
    // touched, so its old content stays.
    if (!clipboard || !image.loadFromData(bytes) || image.isNull())
        return false;
    clipboard->setImage(image);
    return true;
}

std::optional<QByteArray> readClipboardImage()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return std::nullopt;
    const QImage image = clipboard->image();
    if (image.isNull())
        return std::nullopt;
    const QByteArray png = imagecodec::encodePng(image);
    // An empty encoder result counts as no image, so a returned value is never empty.
    return png.isEmpty() ? std::nullopt : std::optional<QByteArray>(png);
}

void copyImageFileToClipboard(QWidget* context, const std::optional<QString>& file, const QString& label)
{
    const AppLocalizations& l = uiTexts(context);
    if (!file || !QFile::exists(*file)) {
        showSnack(context, l.imageNothingToCopy(), SnackKind::error);
        return;
    }
    QFile f(*file);
    const bool ok = f.open(QIODevice::ReadOnly) && writeClipboardImage(f.readAll());
    if (ok)
        showSnack(context, l.imageCopiedToClipboard(label.isEmpty() ? l.imageDefaultLabel() : label),
                  SnackKind::success);
    else
        showSnack(context, l.imageCopyFailed(), SnackKind::error);
}

// "a/b: c" becomes "a_b_ c.png"; a name of blanks only becomes "Bild.png".
QString suggestedPngName(const QString& name)
{
    QString safe = name;
    for (QChar& c : safe) {
        if (QStringLiteral("<>:\"/\\|?*").contains(c))
            c = u'_';
    }
    safe = safe.trimmed();
    if (safe.isEmpty())
        safe = QStringLiteral("Bild");
    return safe + QStringLiteral(".png");
}

void saveImageFileAsPng(QWidget* context, const std::optional<QString>& file, const QString& name,
                        std::function<QString(QWidget*, const QString&)> choosePath)
{
    const AppLocalizations& l = uiTexts(context);
    if (!file || !QFile::exists(*file)) {
        showSnack(context, l.imageNothingToSave(), SnackKind::error);
        return;
    }
    const QString suggested = suggestedPngName(name);
    // The chooser may run an event loop in which the window is destroyed. The guard then turns
    // null; testing context as well keeps a call made without a window from looking like a
    // destroyed one.
    QPointer<QWidget> guarded = context;
    QString target = choosePath
        ? choosePath(context, suggested)
        : askSaveFileName(context, l.imageSaveTitle(), suggested, QStringLiteral("PNG (*.png)"));
    if (target.isEmpty() || (context && !guarded))
        return;
    // The check ignores case: "photo.PNG" stays, "photo.jpg" becomes "photo.jpg.png".
    if (!target.toLower().endsWith(QLatin1String(".png")))
        target += QStringLiteral(".png");
    // An empty error means success so far: each step below runs only while it is empty, and it
    // picks the final snack.
    QString error;
    QFile source(*file);
    if (!source.open(QIODevice::ReadOnly)) {
        error = source.errorString();
    } else {
        QByteArray bytes = source.readAll();
        if (!isPngFile(bytes)) {
            // A stored JPEG (or another format) becomes a real PNG, not a misnamed copy.
            QImage image;
            bytes = image.loadFromData(bytes) ? imagecodec::encodePng(image) : QByteArray();
            if (bytes.isEmpty())
                error = uiTexts(nullptr).imageFileUnreadable();
        }
        if (error.isEmpty()) {
            // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
            // failed write leaves an existing file intact.
            QSaveFile out(target);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
                error = out.errorString();
        }
    }
    if (error.isEmpty())
        showSnack(context, l.imageSaved(target), SnackKind::success);
    else
        showSnack(context, l.imageSaveFailed(error), SnackKind::error);
}
