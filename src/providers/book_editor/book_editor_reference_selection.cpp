// Which reference images go with an image request, and the background cut of
// turnaround sheets into their view files. The selection runs on the UI
// thread on every rebuild of a view, so it only tests files for existence;
// reading and cutting a sheet happens on a worker, once per sheet.

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/reference_selection.h"
#include "providers/book_editor/book_subjects_controller.h"

#include "data/repository_texts.h"
#include "models/enum_names.h"
#include "models/prompt_choices.h"
#include "utils/image_codec.h"
#include "utils/worker_task.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSaveFile>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace refselection {

// Marks a reference row as a whole sheet rather than a single view. turnaroundSheet finds its row
// by this kind, and subjectRefInfos uses it to keep sheets out of the plain pictures and single
// views.
const QString& sheetViewKind()
{
    static const QString kind = QStringLiteral("sheet");
    return kind;
}

// Points the model at the first image given, so it only holds while withContentTemplate puts the
// template at the front of the files.
const QString& contentTemplateLine()
{
    static const QString line = QStringLiteral(
        "Wichtig: Orientiere dich beim Bildinhalt und der Bildkomposition hauptsächlich an der zuerst "
        "angegebenen Vorlagegrafik. Übernimm deren Motiv, Bildaufbau, Perspektive und Anordnung der Elemente "
        "und passe nur die im Text beschriebenen Details an.");
    return line;
}

// The suffix is added to the full name, extension included: "a.png" with index 2 gives
// "a.png.v2.jpg". It works on a path as well as on a bare stored name, and startSheetSplit needs
// both.
QString sheetViewFile(const QString& sheet, int index)
{
    return sheet + QStringLiteral(".v") + QString::number(index) + QStringLiteral(".jpg");
}

// The index is the one in the view's file name, so these cases must keep the order in which the
// split delivers the views. An index outside 0 to 5 gives an empty name.
QString sheetViewName(int index)
{
    const AppLocalizations& t = repositoryTexts();
    switch (index) {
    case 0: return t.bookEditorRefViewFront();
    case 1: return t.bookEditorRefViewThreeQuarter();
    case 2: return t.bookEditorRefViewSide();
    case 3: return t.bookEditorRefViewBack();
    case 4: return t.bookEditorRefViewThreeQuarterBack();
    case 5: return t.bookEditorRefViewSideRight();
    default: return {};
    }
}

// A known view ranks by its enum value, so reordering ReferenceView also reorders the references
// that are sent. Unknown keys share rank 9.
int viewRank(const QString& viewKind)
{
    if (const std::optional<ReferenceView> view = referenceViewFromKey(viewKind))
        return static_cast<int>(*view);
    return 9;
}

// Fills the request up to kMaxReferences in order of importance: style files, then the first entry
// of each subject, then the remaining entries subject by subject. Without style files, subjects A
// with three entries and B with two give A1, B1, A2, A3, B2; a limit of 3 would keep A1, B1, A2,
// so B is not crowded out by A's extra views.
std::vector<ReferenceImageInfo> boundedInfos(const std::vector<ReferenceImageInfo>& style,
                                             const std::vector<std::vector<ReferenceImageInfo>>& subjects)
{
    std::vector<ReferenceImageInfo> out;
    QSet<QString> seen;
    auto take = [&](const ReferenceImageInfo& info) {
        // A file that turns up twice keeps its first label and uses only one place.
        if (int(out.size()) >= kMaxReferences || seen.contains(info.file))
            return;
        seen.insert(info.file);
        out.push_back(info);
    };
    for (const ReferenceImageInfo& info : style)
        take(info);
    for (const std::vector<ReferenceImageInfo>& entries : subjects)
        if (!entries.empty())
            take(entries.front());
    for (const std::vector<ReferenceImageInfo>& entries : subjects)
        for (size_t i = 1; i < entries.size(); ++i)
            take(entries[i]);
    return out;
}

// Keeps the order of the infos. The callers pass a list that is already bounded, so an excluded
// file has used up a place and no other reference moves in for it.
QStringList filesExcluding(const std::vector<ReferenceImageInfo>& infos, const QSet<QString>& exclude)
{
    QStringList files;
    for (const ReferenceImageInfo& info : infos)
        if (!exclude.contains(info.file))
            files << info.file;
    return files;
}

// The template comes on top of the bounded references and is not compared with them; a file that
// is in both is sent twice unless the caller excludes it. Only sentPrompt gets the extra line, so
// the other prompt field still holds the caller's text.
ImageRequestInput withContentTemplate(const std::optional<QString>& templateFile, const QStringList& references,
                                      const QString& prompt)
{
    ImageRequestInput input{references, prompt, prompt};
    if (templateFile) {
        input.files.prepend(*templateFile);
        input.sentPrompt = prompt + QStringLiteral("\n\n") + contentTemplateLine();
    }
    return input;
}

} // namespace refselection

namespace {

const QString& selectionCharacterKind()
{
    static const QString kind = QStringLiteral("character");
    return kind;
}

/// Worker side: reads and cuts a sheet and writes its six views beside it.
/// False when the file is missing or unreadable, the image cannot be cut,
/// or a view cannot be written.
bool cutSheetIntoViews(const QString& sheetPath)
{
    // An exception must end here as false. If it reached the future, the continuation in
    // startSheetSplit would be skipped and the sheet would stay marked as running.
    try {
        QFile file(sheetPath);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const std::optional<imagecodec::TurnaroundSplit> split = imagecodec::splitTurnaroundSheet(file.readAll());
        if (!split || split->views.size() != refselection::kSheetViewCount)
            return false;
        return refselection::writeSheetViews(sheetPath, split->views);
    } catch (...) {
        return false;
    }
}

} // namespace

namespace refselection {

// Stops at the first view that fails; views written before it stay on disk. The position in the
// list becomes the number in the file name.
bool writeSheetViews(const QString& sheetPath, const QList<QByteArray>& views)
{
    for (int i = 0; i < views.size(); ++i) {
        // Written whole or not at all: a half-written view would be sent as a reference.
        QSaveFile out(refselection::sheetViewFile(sheetPath, i));
        // Without commit the temporary file is dropped and an older view of that name stays as it
        // was, so a short write must end before commit is reached.
        if (!out.open(QIODevice::WriteOnly) || out.write(views[i]) != views[i].size() || !out.commit())
            return false;
    }
    return true;
}

} // namespace refselection

// Selection ----------------------------------------------------------------

bool BookReferencesController::selectionExists(const QString& path) const
{
    // The existence cache is a memo of the file system, not state a reader sees.
    return m_book.exists(path);
}

QStringList BookReferencesController::selectionStyleFiles() const
{
    // The style list's existence tests share the holder's cache, as the selection's own do.
    return styleReferenceImages();
}

// The first matching row in stored order wins, and only sheets that belong to the active image set
// count. Whether the file exists is left to the caller.
std::optional<ReferenceImage> BookReferencesController::turnaroundSheet(const QString& subjectId) const
{
    const auto rows = m_referenceImages.constFind(subjectId);
    if (rows == m_referenceImages.constEnd())
        return std::nullopt;
    for (const ReferenceImage& row : *rows)
        if (row.viewKind == refselection::sheetViewKind() && m_book.sets().versionInActiveSet(row.setId))
            return row;
    return std::nullopt;
}

// Tries three sources in turn: a sheet whose file exists, the single view pictures, then the main
// picture alone. The order of the result matters, because boundedInfos gives the first entry
// precedence over the later ones of every subject.
std::vector<ReferenceImageInfo> BookReferencesController::subjectRefInfos(const QString& subjectId, const QString& label,
                                                                    const QString& kind,
                                                                    const std::optional<QString>& mainFile) const
{
    std::vector<ReferenceImageInfo> out;
    // Gives the reference below something to bind to when the subject has no rows, so the rows are
    // never copied.
    const std::vector<ReferenceImage> noRows;
    const auto found = m_referenceImages.constFind(subjectId);
    const std::vector<ReferenceImage>& rows = found == m_referenceImages.constEnd() ? noRows : *found;
    const QString separator = QStringLiteral(" · ");

    const std::optional<ReferenceImage> sheet = turnaroundSheet(subjectId);
    const std::optional<QString> sheetPath = sheet ? m_book.fileForName(sheet->fileName) : std::nullopt;
    if (sheetPath && selectionExists(*sheetPath)) {
        bool viewsOnDisk = true;
        // Only the views that are sent are tested, although a split writes all kSheetViewCount of
        // them.
        for (int i = refselection::kFirstSentView; i <= refselection::kLastSentView; ++i)
            viewsOnDisk = selectionExists(refselection::sheetViewFile(*sheetPath, i)) && viewsOnDisk;
        // The cut runs in the background, so this call still answers with the whole sheet. When
        // the views are written, startSheetSplit notifies and the next selection finds them.
        if (!viewsOnDisk)
            ensureSheetViews(*sheet);
        std::optional<QString> main = mainFile;
        if (main == sheetPath) {
            // The sheet stands in for the subject's picture; another picture of the set takes its place.
            main.reset();
            // Takes the first picture in stored order whose file exists. If there is none, main
            // stays empty and the sheet's own entry leads the list.
            for (const ReferenceImage& row : rows) {
                if (row.viewKind == refselection::sheetViewKind() || !m_book.sets().versionInActiveSet(row.setId))
                    continue;
                const std::optional<QString> path = m_book.fileForName(row.fileName);
                if (path && selectionExists(*path)) {
                    main = path;
                    break;
                }
            }
        }
        if (main)
            out.push_back({*main, label, kind, false});
        // Either the cut views or the whole sheet go out, never both. The last field marks them as
        // coming from a sheet, which sceneSendsTurnaroundSheet reads.
        if (viewsOnDisk) {
            for (int i = refselection::kFirstSentView; i <= refselection::kLastSentView; ++i)
                out.push_back({refselection::sheetViewFile(*sheetPath, i),
                               label + separator + refselection::sheetViewName(i), kind, true});
        } else {
            out.push_back({*sheetPath, label + separator + repositoryTexts().bookEditorRefSheetLabel(), kind, true});
        }
        return out;
    }

    // Rows without a view kind are left out here; such a picture goes out only as the main file,
    // and only when no view is found.
    std::vector<const ReferenceImage*> views;
    for (const ReferenceImage& row : rows)
        if (!row.viewKind.isEmpty() && row.viewKind != refselection::sheetViewKind() && m_book.sets().versionInActiveSet(row.setId))
            views.push_back(&row);
    // The stable sort keeps rows of equal rank in their stored order.
    std::stable_sort(views.begin(), views.end(), [](const ReferenceImage* a, const ReferenceImage* b) {
        return refselection::viewRank(a->viewKind) < refselection::viewRank(b->viewKind);
    });
    for (const ReferenceImage* row : views) {
        const std::optional<QString> path = m_book.fileForName(row->fileName);
        if (!path || !selectionExists(*path))
            continue;
        const std::optional<ReferenceView> view = referenceViewFromKey(row->viewKind);
        // A view kind that is not a known key still sends its picture, under the subject's plain
        // label.
        out.push_back({*path, view ? label + separator + ::label(*view) : label, kind, false});
    }
    if (!out.empty())
        return out;
    // Not tested again: selectedInfos passes a main file only after it has found it on disk.
    if (mainFile)
        out.push_back({*mainFile, label, kind, false});
    return out;
}

// Gathers the entries of each subject and lets boundedInfos cut them to the limit. Characters come
// before places and places before elements, so when places run out, the elements lose theirs
// first.
std::vector<ReferenceImageInfo> BookReferencesController::selectedInfos(const std::vector<Character>& characters,
                                                                  const std::vector<StoryEntity>& places,
                                                                  const std::vector<StoryEntity>& elements) const
{
    const AppLocalizations& t = repositoryTexts();
    auto mainFileOf = [this](const std::optional<QString>& name) -> std::optional<QString> {
        if (!name || name->isEmpty())
            return std::nullopt;
        const std::optional<QString> path = m_book.fileForName(name);
        return path && selectionExists(*path) ? path : std::nullopt;
    };
    std::vector<std::vector<ReferenceImageInfo>> subjects;
    subjects.reserve(characters.size() + places.size() + elements.size());
    for (const Character& c : characters) {
        // Trimming only decides whether the fallback is used; a real name goes into the label
        // unchanged.
        const QString label = c.name.trimmed().isEmpty() ? t.bookEditorRefCharacterFallback() : c.name;
        subjects.push_back(subjectRefInfos(c.id, label, selectionCharacterKind(), mainFileOf(c.referenceImageFile)));
    }
    for (const std::vector<StoryEntity>* list : {&places, &elements})
        for (const StoryEntity& e : *list) {
            const QString label = e.name.trimmed().isEmpty() ? t.bookEditorRefEntityFallback() : e.name;
            subjects.push_back(subjectRefInfos(e.id, label, e.kind, mainFileOf(e.referenceImageFile)));
        }
    std::vector<ReferenceImageInfo> style;
    for (const QString& file : selectionStyleFiles())
        style.push_back({file, t.bookEditorRefStyleLabel(), QStringLiteral("style"), false});
    return refselection::boundedInfos(style, subjects);
}

std::vector<ReferenceImageInfo> BookReferencesController::referenceInfos(const Scene& scene) const
{
    return selectedInfos(m_book.sceneList().charactersInScene(scene.id), m_book.sceneList().entitiesInScene(scene.id, EntityKind::place),
                         m_book.sceneList().entitiesInScene(scene.id, EntityKind::element));
}

std::vector<ReferenceImageInfo> BookReferencesController::referenceInfosForAsset(const QString& slot) const
{
    return selectedInfos(m_book.subjects().charactersForAsset(slot), m_book.subjects().entitiesForAsset(slot, EntityKind::place),
                         m_book.subjects().entitiesForAsset(slot, EntityKind::element));
}

QStringList BookReferencesController::consistencyReferences(const Scene& scene, const QSet<QString>& exclude) const
{
    return refselection::filesExcluding(referenceInfos(scene), exclude);
}

QStringList BookReferencesController::consistencyReferencesForAsset(const QString& slot, const QSet<QString>& exclude) const
{
    return refselection::filesExcluding(referenceInfosForAsset(slot), exclude);
}

// Looks at the bounded list, so a sheet whose entries all fell to the limit does not count. Cut
// views count as much as the whole sheet, and files a request would exclude are not taken into
// account.
bool BookReferencesController::sceneSendsTurnaroundSheet(const Scene& scene) const
{
    const std::vector<ReferenceImageInfo> infos = referenceInfos(scene);
    return std::any_of(infos.begin(), infos.end(), [](const ReferenceImageInfo& info) { return info.fromSheet; });
}

ImageRequestInput BookReferencesController::sceneRequestInput(const Scene& scene, const std::optional<QString>& templateFile,
                                                        const QString& prompt, const QSet<QString>& exclude) const
{
    return refselection::withContentTemplate(templateFile, consistencyReferences(scene, exclude), prompt);
}

ImageRequestInput BookReferencesController::assetRequestInput(const QString& slot, const std::optional<QString>& templateFile,
                                                        const QString& prompt, const QSet<QString>& exclude) const
{
    return refselection::withContentTemplate(templateFile, consistencyReferencesForAsset(slot, exclude), prompt);
}

// Sheet views --------------------------------------------------------------

void BookReferencesController::ensureSheetViews(const ReferenceImage& sheet) const
{
    // Started from the selection, which only reads: the split is the holder's
    // own background bookkeeping.
    const_cast<BookReferencesController*>(this)->startSheetSplit(sheet);
}

// Runs at most one split per sheet at a time. Selection calls this on every rebuild while views
// are missing, so the running and failed sets are what keep it from queuing the same work again
// and again.
void BookReferencesController::startSheetSplit(const ReferenceImage& sheet)
{
    const QString id = sheet.id;
    if (m_sheetSplitsFailed.contains(id) || m_sheetSplitsRunning.contains(id))
        return;
    m_sheetSplitsRunning.insert(id);
    const std::optional<QString> sheetPath = m_book.fileForName(sheet.fileName);
    // A file name that is refused becomes a finished false, so it takes the same path as a failed
    // cut and is remembered as failed.
    QFuture<bool> cut = sheetPath ? runWorkerTask([path = *sheetPath] { return cutSheetIntoViews(path); })
                                  : QtFuture::makeReadyFuture(false);
    auto self = keepAlive();
    // With the book as context the continuation runs on the book's thread, so the sets and the job
    // table are not touched from the worker. The captured self keeps their owner alive until then.
    QFuture<void> job = cut.then(&m_book, [self, id, name = sheet.fileName](bool written) {
        self->m_sheetSplitsRunning.remove(id);
        self->m_sheetSplitJobs.remove(id);
        if (!written) {
            // Not tried again while the book is open; the sheet keeps going out whole.
            self->m_sheetSplitsFailed.insert(id);
            return;
        }
        // The selection has cached these files as missing. Evicting them moves the image epoch,
        // and without that the new views would stay unseen. Evict takes stored names, hence name
        // and not the sheet's path.
        for (int i = 0; i < refselection::kSheetViewCount; ++i)
            self->m_book.evict(refselection::sheetViewFile(name, i));
        // The files are written and the bookkeeping is done by now; a disposed book only skips the
        // notification.
        if (self->m_book.isDisposed())
            return;
        // Raised before the notification, so that whoever reacts to it already reads the new
        // epoch.
        ++self->m_referenceEpoch;
        self->m_session.notify(BookChange::References | BookChange::Pictures);
    });
    // A job that ended at once has already cleaned up after itself.
    if (!job.isFinished())
        m_sheetSplitJobs.insert(id, job);
}
