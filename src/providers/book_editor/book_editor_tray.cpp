// The book's tray ("Ablage"): loose documents, pictures and notes, read on
// first use, and what is made from them (PNG copies, colouring pages, scenes).

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "data/safe_paths.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_session.h"
#include "providers/book_editor/book_tray_controller.h"
#include "providers/book_editor/book_tray_rules.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace trayrules {

namespace {

/// Content types whose files the desktop would run rather than show.
const QStringList& codeRunningMimeTypes()
{
    // Some kinds stand here under two names, such as JavaScript under application and text,
    // because the MIME database may report either.
    static const QStringList types = {
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-csh"),
        QStringLiteral("application/x-perl"),
        QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-ruby"),
        QStringLiteral("application/x-php"),
        QStringLiteral("text/x-tcl"),
        QStringLiteral("application/javascript"),
        QStringLiteral("text/javascript"),
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/x-java-jnlp-file"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/x-bat"),
        QStringLiteral("application/vnd.microsoft.portable-executable"),
        QStringLiteral("application/x-appimage"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-deb"),
        QStringLiteral("application/vnd.debian.binary-package"),
        QStringLiteral("application/x-rpm"),
        QStringLiteral("application/x-flatpak"),
        QStringLiteral("application/vnd.flatpak.ref"),
        QStringLiteral("application/x-snap"),
    };
    return types;
}

// inherits accepts the type itself and anything derived from it, so a subtype of a listed type is
// caught without being listed. It does not work the other way: plain text is a parent of many
// script types and still passes. An unknown type counts as not running code.
bool trayMimeRunsCode(const QMimeType& type)
{
    if (!type.isValid())
        return false;
    for (const QString& code : codeRunningMimeTypes())
        if (type.inherits(code))
            return true;
    return false;
}

} // namespace

// Answers true at the first sign found, beginning with the name and the permissions and ending
// with the MIME types. False means only that none of these signs was present.
bool wouldRunCode(const QString& path)
{
    const QFileInfo info(path);
    // Checked by name and in any case, so "Game.DESKTOP" is caught even if its content looks like
    // plain text.
    if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return true;
    // One execute bit for anybody is enough, so a PDF that was marked executable is turned down as
    // well.
    if (info.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser))
        return true;
    // peek leaves the two bytes in place. A file shorter than that cannot match, and one that
    // cannot be opened goes on to the checks below.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.peek(2) == "#!")
        return true;
    // Both readings: a desktop may go by either the name or the content.
    const QMimeDatabase mimes;
    // MatchContent ignores the name, so a shell script saved as notes.txt is recognised by what is
    // in it.
    if (trayMimeRunsCode(mimes.mimeTypeForFile(path, QMimeDatabase::MatchContent)))
        return true;
    // One name can fit several types, and a single code-running type among them is enough. An
    // empty list gives false.
    const QList<QMimeType> byName = mimes.mimeTypesForFileName(info.fileName());
    return std::any_of(byName.begin(), byName.end(), trayMimeRunsCode);
}

// Only the last suffix counts, in any case: "Report.PDF" passes, "report.pdf.sh" does not, and a
// name without a suffix is refused. The name must also be a plain segment, because
// openAssetDocument goes on to turn it into a path.
bool isOpenableDocumentName(const QString& name)
{
    static const QStringList kinds = {QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"),
                                      QStringLiteral("odt"), QStringLiteral("rtf"), QStringLiteral("txt")};
    if (!safepaths::isPlainSegment(name))
        return false;
    return kinds.contains(QFileInfo(name).suffix().toLower());
}

} // namespace trayrules

namespace {

/// The prompt that turns a picture into a colouring page.
const QString kColoringPagePrompt = QStringLiteral(
    "Wandle dieses Bild in eine Ausmalvorlage für ein Kinder-Malbuch um: klare, gleichmäßige schwarze "
    "Konturlinien auf reinweißem Hintergrund. Keine Farben, keine Schattierungen, keine Grautöne oder "
    "gefüllten Flächen — nur saubere Umrisslinien zum Ausmalen. Behalte Motiv, Komposition und alle "
    "Figuren und Objekte unverändert bei.");

// Returns nothing on success and otherwise the message to show, the same convention as
// openAssetDocument. fromLocalFile is needed because characters such as # in a file name would
// otherwise be read as part of the URL syntax.
std::optional<QString> openWithDesktop(const QString& path)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return std::nullopt;
    return repositoryTexts().bookTrayFileNotOpened();
}

/// What the worker found out about a tray document before it is handed on.
struct TrayDocumentCheck {
    // Stays empty if the document was refused or is not a file. runsCode then keeps its default
    // and says nothing, so the path has to be looked at first.
    std::optional<QString> path;
    bool runsCode = false;
};

} // namespace

BookTrayController::BookTrayController(BookEditorProvider& book, BookSession& session, ProjectRepository& repository,
                                       RepositoryExecutor& executor, TimerSource& timers)
    : BookController(book, session, repository, executor), m_timers(timers)
{
}

BookTrayController::~BookTrayController() = default;

// Loading and the list ---------------------------------------------------------------

QFuture<void> BookTrayController::ensureAssetsLoaded()
{
    // Once the list is loaded further calls cost nothing. Calls made before that each start their
    // own read, and the first one to finish wins.
    if (m_assetsLoaded)
        return QtFuture::makeReadyFuture();
    auto self = m_book.shared_from_this();
    return m_executor.run([&repo = m_repository, bookId = m_project.id] { return repo.loadAssets(bookId); })
        .then(&m_book, [self, this](std::vector<BookAsset> loaded) {
            // A second read that was started in the meantime ends here, so it cannot replace a
            // list that may have changed since.
            if (m_assetsLoaded)
                return;
            // Items added while the read was on its way stay in front.
            std::vector<BookAsset> added;
            // An item found in both lists is taken from the loaded one. With 1, 2 loaded and 3, 2
            // held, the result is 3, 1, 2.
            for (const BookAsset& held : m_assets)
                if (std::none_of(loaded.begin(), loaded.end(), [&](const BookAsset& a) { return a.id == held.id; }))
                    added.push_back(held);
            loaded.insert(loaded.begin(), added.begin(), added.end());
            m_assets = std::move(loaded);
            // Set only after a successful read; if the read throws, the flag stays false and the
            // next call tries again.
            m_assetsLoaded = true;
            m_session.notify(BookChange::Tray);
        });
}

// Replaces an item in its place or puts a new one in front. It sends no notification, so that is
// left to the caller.
void BookTrayController::placeAsset(const BookAsset& asset)
{
    for (BookAsset& held : m_assets)
        if (held.id == asset.id) {
            held = asset;
            return;
        }
    m_assets.insert(m_assets.begin(), asset);
}

// Asks the disk on each call and accepts only regular files, so a folder of that name gives no
// picture.
std::optional<QString> BookTrayController::assetImage(const BookAsset& asset) const
{
    const std::optional<QString> path = m_book.fileForName(asset.imageFile);
    if (!path || !QFileInfo(*path).isFile())
        return std::nullopt;
    return path;
}

// Adding -----------------------------------------------------------------------------

QFuture<void> BookTrayController::addAssetDocument(const QString& path)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    // The continuation uses this as well, while self keeps only the book alive. That holds as long
    // as the book owns this controller.
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, path] {
            return repo.addDocumentAsset(bookId, path, QString());
        })
        .then(&m_book, [self, this](const BookAsset& asset) {
            // New items go to the front, even if the tray has not been read yet;
            // ensureAssetsLoaded then keeps them there.
            m_assets.insert(m_assets.begin(), asset);
            m_session.notify(BookChange::Tray);
        });
}

// Group and title are trimmed while they are captured, so the repository gets them without outer
// spaces. The path is passed on unchanged.
QFuture<void> BookTrayController::addAssetImageFromFile(const QString& path, bool convertTiff, const QString& group,
                                                        const QString& title)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, path, convertTiff, group = group.trimmed(),
              title = title.trimmed()] { return repo.addImageAssetFromFile(bookId, path, convertTiff, group, title); })
        .then(&m_book, [self, this](const BookAsset& asset) {
            // Evicted before the notification, because listeners may ask for the picture as soon
            // as they hear of it and should not get an older answer for the same name.
            if (asset.imageFile)
                self->evict(*asset.imageFile);
            m_assets.insert(m_assets.begin(), asset);
            m_session.notify(BookChange::Tray | BookChange::Pictures);
        });
}

// Differs from addAssetImageFromFile only in where the picture comes from.
// createColoringAssetFromFile ends here as well.
QFuture<void> BookTrayController::addAssetImageFromBytes(const QByteArray& bytes, const QString& group,
                                                         const QString& title)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, bytes, group = group.trimmed(), title = title.trimmed()] {
            return repo.addImageAssetFromBytes(bookId, bytes, group, title);
        })
        .then(&m_book, [self, this](const BookAsset& asset) {
            if (asset.imageFile)
                self->evict(*asset.imageFile);
            m_assets.insert(m_assets.begin(), asset);
            m_session.notify(BookChange::Tray | BookChange::Pictures);
        });
}

QFuture<void> BookTrayController::addAssetNote(const QString& note, const QString& title)
{
    // One of the two texts is enough: a note of only spaces with the title "Ideas" is stored with
    // an empty note, but two blank texts store nothing.
    if (m_session.isLocked() || (note.trimmed().isEmpty() && title.trimmed().isEmpty()))
        return QtFuture::makeReadyFuture();
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, note = note.trimmed(), title = title.trimmed()] {
            return repo.addNoteAsset(bookId, note, title);
        })
        .then(&m_book, [self, this](const BookAsset& asset) {
            m_assets.insert(m_assets.begin(), asset);
            m_session.notify(BookChange::Tray);
        });
}

// Changing and deleting ---------------------------------------------------------------

QFuture<void> BookTrayController::updateAssetDetails(const BookAsset& asset, const AssetDetails& details)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    // Fields that are not set keep the value of the asset passed in, not of the stored row as in
    // updateCharacterInfo. The caller therefore has to pass a current asset, or older values are
    // written back.
    BookAsset changed = asset;
    changed.title = details.title.value_or(asset.title);
    changed.note = details.note.value_or(asset.note);
    changed.group = details.group.value_or(asset.group);
    changed.createdAt = details.createdAt.value_or(asset.createdAt);
    auto self = m_book.shared_from_this();
    return m_executor.run([&repo = m_repository, changed] { return repo.updateAsset(changed); })
        .then(&m_book, [self, this](const BookAsset& stored) {
            // The item keeps its place in the list; if it was removed meanwhile, nothing is added.
            for (BookAsset& held : m_assets)
                if (held.id == stored.id)
                    held = stored;
            m_session.notify(BookChange::Tray);
        });
}

QFuture<void> BookTrayController::deleteAsset(const BookAsset& asset)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    auto self = m_book.shared_from_this();
    // The asset is captured whole, because its picture name is still needed after the row has been
    // deleted.
    return m_executor.run([&repo = m_repository, asset] { repo.deleteAsset(asset); })
        .then(&m_book, [self, this, asset] {
            // The cached picture goes before the notification, so no listener is shown the deleted
            // one.
            if (asset.imageFile)
                self->evict(*asset.imageFile);
            std::erase_if(m_assets, [&](const BookAsset& a) { return a.id == asset.id; });
            m_session.notify(BookChange::Tray | BookChange::Pictures);
        });
}

QFuture<void> BookTrayController::convertAssetToPng(const BookAsset& asset)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    auto self = m_book.shared_from_this();
    // Decoding and encoding happen on the repository's worker.
    return m_executor.run([&repo = m_repository, asset] { return repo.convertAssetToPng(asset); })
        .then(&m_book, [self, this](const BookAsset& converted) {
            // Uses the name in the converted row, since that is the file listeners will ask for
            // next.
            if (converted.imageFile)
                self->evict(*converted.imageFile);
            // Matched by id, so the converted picture takes the place of the old one in the list.
            for (BookAsset& held : m_assets)
                if (held.id == converted.id)
                    held = converted;
            m_session.notify(BookChange::Tray | BookChange::Pictures);
        });
}

// Opening a document --------------------------------------------------------------------

QFuture<std::optional<QString>> BookTrayController::openAssetDocument(const BookAsset& asset)
{
    // `docFile` arrives by synchronisation as well: only a plain name of a
    // document kind inside this book's folder is handed to the desktop.
    std::optional<QString> stored;
    // A refused name leaves stored empty, and the user then gets the same message as for a missing
    // file.
    if (asset.docFile && trayrules::isOpenableDocumentName(*asset.docFile))
        stored = m_book.fileForName(asset.docFile);
    auto self = m_book.shared_from_this();
    // The checks read the disk and the content of the file, so they run on the worker. Only the
    // path is captured; the repository is not needed.
    return m_executor
        .run([stored] {
            TrayDocumentCheck check;
            const std::optional<QString>& path = stored;
            if (!path || !QFileInfo(*path).isFile())
                return check;
            check.path = path;
            // Tray rows and files also arrive by synchronisation: nothing that
            // would start a program goes to the desktop.
            check.runsCode = trayrules::wouldRunCode(*path);
            return check;
        })
        .then(&m_book, [self, this](const TrayDocumentCheck& check) -> std::optional<QString> {
            // The order matters: without a path there is nothing to open, and a file that would
            // start a program must be turned down before the opener is reached.
            if (!check.path)
                return repositoryTexts().bookTrayFileNotFound();
            if (check.runsCode)
                return repositoryTexts().bookTrayFileRunsCode();
            // An opener that has been set takes the place of the desktop and follows the same
            // convention, with nothing returned for success.
            return m_documentOpener ? m_documentOpener(*check.path) : openWithDesktop(*check.path);
        });
}

// Pictures and scenes made from the tray -------------------------------------------------

QFuture<void> BookTrayController::createColoringAssetFromFile(const QString& file)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    auto self = m_book.shared_from_this();
    // The continuation itself returns a future, and unwrap joins the two, so the caller's future
    // finishes only when the page is in the tray. addAssetImageFromBytes checks the lock again, so
    // a page that arrives after the book was locked is dropped.
    return m_book.editImage(kColoringPagePrompt, {file})
        .then(&m_book,
              [self, this](const QByteArray& bytes) {
                  return addAssetImageFromBytes(bytes, QString(), repositoryTexts().bookTrayColoringTitle());
              })
        .unwrap();
}

// Returns the id of the new scene, or an empty string if the book is locked. The tray item itself
// stays as it is.
QFuture<QString> BookTrayController::createSceneFromAsset(const BookAsset& asset)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture(QString());
    // What is taken over depends on the kind: a note gives the scene text and an image gives the
    // picture. From any other kind only the title is used, which becomes the idea in all cases.
    const QString text = asset.kind == QLatin1String("note") ? asset.note : QString();
    // An image whose file is missing gives nothing here, and the scene is then created without a
    // picture.
    const std::optional<QString> image =
        asset.kind == QLatin1String("image") ? assetImage(asset) : std::optional<QString>();
    // Carries both results of the worker through one future.
    struct Inserted {
        QString id;
        std::vector<Scene> scenes;
    };
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, idea = asset.title, text] {
            // The number of stored scenes is the position behind the last one: with five scenes at
            // positions 0 to 4 the new one goes to 5. It is counted in the same job that inserts.
            const qint64 end = static_cast<qint64>(repo.loadScenes(bookId).size());
            Inserted out;
            out.id = repo.insertSceneAt(bookId, end, idea, text).id;
            // Read again after the insert, so the book takes over the scenes as they are stored,
            // including the new one.
            out.scenes = repo.loadScenes(bookId);
            return out;
        })
        .then(&m_book,
              [self, this, image](Inserted inserted) {
                  // The book takes the new list before the picture is set, because
                  // setSceneImageFromFile is given the id of a scene the book did not know until
                  // now.
                  self->takeReloadedScenes(std::move(inserted.scenes));
                  // Without a picture a finished future stands in, so both cases go on through the
                  // same continuation.
                  QFuture<void> imported = image ? self->sceneImages().setSceneImageFromFile(inserted.id, *image) : QtFuture::makeReadyFuture();
                  return imported.then(self.get(), [self, this, id = inserted.id] {
                      // Sent once, after the picture is in place, so listeners see the scene and
                      // its picture together. If the import fails with an exception, this step is
                      // skipped and the error reaches the caller through the future.
                      m_session.notify(BookChange::Scenes | BookChange::Tray | BookChange::Pictures);
                      return id;
                  });
              })
        .unwrap();
}
