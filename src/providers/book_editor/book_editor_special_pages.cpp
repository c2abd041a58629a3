// The full-page pictures of the publisher, author and dedication pages: their
// style templates, the generated page images and the author photo.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "models/book_setup.h"
#include "models/enum_names.h"
#include "models/prompt_choices.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <optional>

namespace {

/// The book row columns of one special page.
struct SpecialPageColumns {
    // Pointers to members of Project, not values: they pick a column without a particular book
    // row, so a write can apply them later to the row it is given.
    std::optional<QString> Project::*image;
    std::optional<QString> Project::*styleRef;
    bool Project::*useImage;
};

SpecialPageColumns specialPageColumnsOf(SpecialPageKind kind)
{
    switch (kind) {
    case SpecialPageKind::publisher:
        return {&Project::publisherImageFile, &Project::publisherStyleRefFile, &Project::publisherUseImage};
    case SpecialPageKind::author:
        return {&Project::authorImageFile, &Project::authorStyleRefFile, &Project::authorUseImage};
    case SpecialPageKind::dedication:
        // Leaves the switch for the return at the end, which also gives every path through the
        // function a value.
        break;
    }
    return {&Project::dedicationImageFile, &Project::dedicationStyleRefFile, &Project::dedicationUseImage};
}

} // namespace

std::optional<QString> BookEditorProvider::specialPageImage(SpecialPageKind kind)
{
    // The plain dot binds tighter than .*, so the column is picked first and then read from
    // m_project.
    return existingImageFile(m_project.*specialPageColumnsOf(kind).image);
}

std::optional<QString> BookEditorProvider::specialPageStyleRef(SpecialPageKind kind)
{
    return existingImageFile(m_project.*specialPageColumnsOf(kind).styleRef);
}

std::optional<QString> BookEditorProvider::authorPhotoImage()
{
    return existingImageFile(m_project.authorPhotoFile);
}

BookFont BookEditorProvider::specialPageFont() const
{
    // An empty special page font means that these pages follow the book's font.
    const QString& name =
        m_project.specialPageFontFamily.isEmpty() ? m_project.fontFamily : m_project.specialPageFontFamily;
    return enumFromName<BookFont>(name);
}

QFuture<void> BookEditorProvider::clearSpecialPageImage(SpecialPageKind kind)
{
    // Empties the image column alone; the use flag and the style reference stay as they are.
    return writeProject([column = specialPageColumnsOf(kind).image](Project& p) { p.*column = std::nullopt; });
}

QFuture<void> BookEditorProvider::setSpecialPageUseImage(SpecialPageKind kind, bool use)
{
    // A locked book keeps its flag, and the caller gets a finished future.
    if (isLocked())
        return readyVoid();
    return writeProject([column = specialPageColumnsOf(kind).useImage, use](Project& p) { p.*column = use; });
}

// The worker stores the picture under a base name made from the page kind, and linkStoredImage
// then writes the resulting name into that page's style reference column.
QFuture<void> BookEditorProvider::setSpecialPageStyleRefFromFile(SpecialPageKind kind, const QString& path)
{
    return linkStoredImage(
        m_executor.run([&repo = m_repository, bookId = m_project.id, base = QString(key(kind) + QStringLiteral("stylref")),
                        path] { return repo.importImageFile(bookId, base, path); }),
        [column = specialPageColumnsOf(kind).styleRef](Project& p, const QString& name) { p.*column = name; });
}

// Differs from the file variant in its source alone: the bytes are copied into the job, so the
// caller need not keep them.
QFuture<void> BookEditorProvider::setSpecialPageStyleRefFromBytes(SpecialPageKind kind, const QByteArray& bytes)
{
    return linkStoredImage(
        m_executor.run([&repo = m_repository, bookId = m_project.id, base = QString(key(kind) + QStringLiteral("stylref")),
                        bytes] { return repo.saveImageBytes(bookId, base, bytes); }),
        [column = specialPageColumnsOf(kind).styleRef](Project& p, const QString& name) { p.*column = name; });
}

QFuture<void> BookEditorProvider::setAuthorPhotoFromFile(const QString& path)
{
    return linkStoredImage(m_executor.run([&repo = m_repository, bookId = m_project.id, path] {
                               return repo.importImageFile(bookId, QStringLiteral("authorphoto"), path);
                           }),
                           [](Project& p, const QString& name) { p.authorPhotoFile = name; });
}

// Second half of the three setters above: waits for the stored name, then has link put it into the
// project row. If storing ends in an exception, the continuation is skipped and the row keeps its
// old name.
QFuture<void> BookEditorProvider::linkStoredImage(QFuture<QString> stored,
                                                  std::function<void(Project&, const QString&)> link)
{
    // Keeps the provider alive until the name has arrived.
    auto self = shared_from_this();
    return stored
        .then(this,
              [self, link = std::move(link)](const QString& name) {
                  // The eviction goes before the write that puts the name into the row.
                  self->evict(name);
                  // writeProject returns a future of its own. The unwrap below flattens the nested
                  // futures, so the caller's future finishes with the row write and not already
                  // when it is started.
                  return self->writeProject([link, name](Project& p) { link(p, name); });
              })
        .unwrap();
}
