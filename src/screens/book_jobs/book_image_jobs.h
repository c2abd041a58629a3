#pragma once

#include "models/book_setup.h"
#include "screens/book_jobs/book_job_support.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <memory>

class AiUsageProvider;
class BookEditorProvider;
class QWidget;

/// What the whole-book picture jobs ask of the program; the app implements
/// it, tests put a fake in.
class BookImageJobHost {
public:
    virtual ~BookImageJobHost() = default;
    /// A picture's description in the book's language.
    virtual QFuture<QString> altText(const QByteArray& image, BookLanguage language) = 0;
    /// AI may run (own key or backend route).
    virtual bool aiAvailable() const = 0;
    /// Removes the replaced files of the book from its cloud copy (ready at
    /// once when there is none).
    virtual QFuture<void> removeCloudImages(const QString& bookId, const QStringList& fileNames) = 0;
};

/// What the whole-book picture jobs get.
/// Each job returns at once; its future ends with the job (a job whose view
/// goes away meanwhile is dropped, without its messages).
struct BookImageJobServices {
    JobConfirm confirm;
    std::shared_ptr<BookImageJobHost> host;
    const AiUsageProvider* usage = nullptr;
    /// Decimal comma (German interface) in sizes.
    bool germanNumbers = true;
};

/// Image descriptions of every scene with a picture (hidden ones too), one
/// request after the other; "Abbrechen" stops before the next picture.
QFuture<void> generateBookAltTexts(QWidget* context, BookEditorProvider& book, const BookImageJobServices& services);
/// Every scene with a text or an idea drawn anew in the current style.
QFuture<void> regenerateBookInStyle(QWidget* context, BookEditorProvider& book, const BookImageJobServices& services);
/// Pictures below print resolution redrawn in print quality; refused while a batch runs.
QFuture<void> renderBookPrintQuality(QWidget* context, BookEditorProvider& book, const BookImageJobServices& services);
/// Low-resolution scene pictures enlarged to 300 dpi at the book's page size.
QFuture<void> upscaleBookImages(QWidget* context, BookEditorProvider& book, const BookImageJobServices& services);
/// Every PNG version converted to JPEG; the replaced files leave the cloud too.
QFuture<void> convertBookPngToJpg(QWidget* context, BookEditorProvider& book, const BookImageJobServices& services);
/// "Bilder dieses Buches: …".
QFuture<void> showBookImageSize(QWidget* context, BookEditorProvider& book, const BookImageJobServices& services);
