// Redrawing the book's pictures into a new image set: the work lists, the two
// drawing modes and their prompts, the four kinds of item, and the run that
// draws style references, subjects and covers one by one and the pages with
// up to three workers, then shows the new set.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "models/book_setup.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_rules.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_restyle_rules.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "services/openai/image_describer.h"
#include "utils/image_codec.h"
#include "utils/worker_task.h"

#include <QFile>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace restylerules {

// Redraws a book's pictures into a new image set, either by editing each picture or by describing
// it and drawing it afresh. A run creates the set, builds a plan of source files, and works
// through style references, subjects and covers one by one, then through the pages with several
// workers. The plan is shared by the steps: finished style references go into the set's row, and
// finished subject pictures become inputs for the pages. A failed item is remembered and skipped,
// while an error outside an item ends the run. At the end the summary is written, the run state is
// cleared and the new set is shown.
QString styleRefGroup() { return repositoryTexts().restyleGroupStyleRef(); }
QString subjectGroup() { return repositoryTexts().restyleGroupSubjects(); }
QString coverGroup() { return repositoryTexts().restyleGroupCovers(); }
QString pageGroup() { return repositoryTexts().restyleGroupPages(); }

namespace {
// Asks for a pure black-and-white drawing in grey scale. Both prompts take the line from here, so
// the two drawing modes word the demand alike.
QString greyScaleLine() { return QStringLiteral("als reine Schwarz-Weiß-Zeichnung in Graustufen, ohne Farben"); }
} // namespace

// Builds the prompt of the editing mode, one instruction per line: keep composition, figures and
// perspective, change only the style. A style of blanks adds no line, and " Aquarell " becomes
// "Stil: Aquarell". The same text is stored with the edited version, so a change here also changes
// what later versions record.
QString restylePrompt(const QString& stylePrompt, ColorMode colorMode)
{
    QStringList lines{QStringLiteral("Wandle dieses Bild in einen neuen Zeichenstil um. Behalte Komposition, Figuren, "
                                     "Perspektive und Bildaufbau exakt bei; ändere ausschließlich den Stil.")};
    if (!stylePrompt.trimmed().isEmpty())
        lines << QStringLiteral("Stil: ") + stylePrompt.trimmed();
    if (colorMode == ColorMode::blackWhite)
        lines << greyScaleLine();
    return lines.join(QLatin1Char('\n'));
}

// Builds the prompt of the redrawing mode, where the picture exists only as a description, so that
// text has to come before the style lines. The last line is present in either case and says
// whether the described arrangement is kept or may be laid out freely.
QString regeneratePrompt(const QString& stylePrompt, ColorMode colorMode, const QString& description,
                         bool keepComposition)
{
    QStringList lines{QStringLiteral("Erzeuge ein neues Kinderbuch-Bild mit folgendem Inhalt:"), description.trimmed()};
    if (!stylePrompt.trimmed().isEmpty())
        lines << QStringLiteral("Zeichenstil: ") + stylePrompt.trimmed();
    if (colorMode == ColorMode::blackWhite)
        lines << greyScaleLine();
    lines << (keepComposition
                  ? QStringLiteral("Behalte die beschriebene Anordnung und Bildkomposition bei.")
                  : QStringLiteral("Die Anordnung darf im neuen Stil frei gestaltet werden; der Inhalt bleibt gleich."));
    return lines.join(QLatin1Char('\n'));
}

// With a free composition the detailed flag has no effect. For example (false, true) gives
// contentLoose, (true, true) contentDetailed and (true, false) content.
DescribeMode describeMode(bool keepComposition, bool detailed)
{
    if (!keepComposition)
        return DescribeMode::contentLoose;
    return detailed ? DescribeMode::contentDetailed : DescribeMode::content;
}

// A blank name is replaced by the text for unnamed subjects before the label is built. A kind that
// is neither character nor place is labelled as an element.
QString subjectLabel(const QString& kind, const QString& name)
{
    const AppLocalizations& t = repositoryTexts();
    const QString shown = name.trimmed().isEmpty() ? t.restyleUnnamed() : name;
    if (kind == QLatin1String("character"))
        return t.restyleSubjectCharacter(shown);
    return kind == QLatin1String("place") ? t.restyleSubjectPlace(shown) : t.restyleSubjectElement(shown);
}

// The number comes as finished text, because the caller may pass a fallback when the page has no
// place in the session.
QString pageStatus(const QString& number, const QString& title)
{
    const AppLocalizations& t = repositoryTexts();
    return title.trimmed().isEmpty() ? t.restylePage(number) : t.restylePageTitled(number, title);
}

// The index counts from 1. A single style reference shows just the group's name; with three of
// them and withTotal off, the second one is shown as number 2 without the total.
QString styleRefStatus(int index, int total, bool withTotal)
{
    if (total == 1)
        return styleRefGroup();
    return withTotal ? repositoryTexts().restyleStyleRefOf(index, total)
                     : repositoryTexts().restyleStyleRefNumbered(index);
}

// Each count of finished items stands directly before its total. All eight values are plain ints,
// so the compiler will not notice two swapped arguments.
QString summary(int subjectsMade, int subjects, int styleRefsMade, int styleRefs, int coversMade, int covers,
                int pagesMade, int pages)
{
    return repositoryTexts().restyleSummary(subjectsMade, subjects, styleRefsMade, styleRefs, coversMade, covers,
                                            pagesMade, pages);
}

// Finds, for one set, the picture that counts as the member for each scene, cover slot and
// subject. It reads storage, so it belongs on the repository's worker. An id without a picture in
// the set has no entry, which callers take as a reason to use the picture shown now.
SetMemberFiles setMemberFiles(ProjectRepository& repo, const QString& bookId, const QString& setId,
                              const QStringList& sceneIds)
{
    SetMemberFiles out;
    // Scene versions come oldest first: the set's last one is its member.
    for (const QString& sceneId : sceneIds)
        for (const ImageVersion& v : repo.loadImageVersions(sceneId))
            if (v.setId == setId)
                out.sceneFiles.insert(sceneId, v.fileName);
    // Slot versions come newest first: the set's first one is its member.
    for (const QString slot : {QStringLiteral("cover"), QStringLiteral("back")})
        for (const AssetImageVersion& v : repo.loadAssetImageVersions(bookId, slot))
            if (v.setId == setId) {
                // Here the first match must win, hence the break. In the scene and gallery loops a
                // later insert replaces an earlier one: versions a and b of the same set leave b.
                out.slotFiles.insert(slot, v.fileName);
                break;
            }
    // Gallery order: the set's last picture of an owner is its member.
    for (const ReferenceImage& r : repo.loadAllReferenceImages(bookId))
        if (r.setId == setId)
            out.ownerFiles.insert(r.ownerId, r.fileName);
    return out;
}

// A loop without blocking: it runs a step, and the continuation on the context calls this function
// again. The condition is tested before each step, so a cancellation lets the current step finish
// and prevents the next. A failed step skips the continuation, which ends the loop and carries the
// error to the caller.
QFuture<void> repeatWhile(QObject* context, std::function<bool()> more, std::function<QFuture<void>()> step)
{
    // The first test happens during the call itself, so an empty list finishes at once without
    // running a step.
    if (!more())
        return QtFuture::makeReadyFuture();
    return step()
        .then(context, [context, more, step] { return repeatWhile(context, more, step); })
        .unwrap();
}

} // namespace restylerules

namespace {

// A cancelled batch also reaches the items as an error; this tells it apart from a real failure,
// so that it is not reported as one.
bool restyleCancelRefusal(const std::exception_ptr& error)
{
    return bookeditor::isBatchCancel(error);
}

QByteArray readRestyleSource(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes instead of an exception, and describeContent
    // passes these on to the describer.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

/// The work lists of one run into a new set, built before its first request,
/// and what the run has made so far.
struct BookImageSetsController::RestylePlan {
    struct Subject {
        QString kind;
        QString label;
        QString ownerId;
        // A resolved path, ready to be read or sent, not the bare file name stored on the subject.
        QString source;
    };
    struct Cover {
        QString label;
        QString slot;
        QString source;
    };
    // Copies of the scenes taken when the run starts, so the work list keeps its length and order
    // while the user goes on editing.
    std::vector<Scene> pages;
    std::vector<Subject> subjects;
    std::vector<Cover> covers;
    QStringList styleSources;
    // True only when the run redraws and a standard set was found; the sources then come from that
    // set where it has a matching file.
    bool fromStandard = false;
    /// Scene id -> file name of its picture in the standard set.
    QHash<QString, QString> standardSceneFiles;

    // The position in the list now worked through one by one. The three lists share it in turn,
    // and it goes back to zero before each.
    size_t nextItem = 0;
    // The head of the page queue shared by the workers. It needs no lock, because the workers read
    // and advance it in the book's context, not on pool threads.
    size_t nextPage = 0;
    // File names of the style references that were really made. They are written into the set's
    // row before the first subject is drawn.
    QStringList newStyleRefs;
    /// Owner id -> file name of its restyled picture.
    QHash<QString, QString> restyledRefs;
    // Only successes count here and in pagesMade; skipped and failed items show as the gap to the
    // list's size in the summary.
    int coversMade = 0;
    int pagesMade = 0;
};

// Run state for views -----------------------------------------------------------

bool BookImageSetsController::restyleRefused() const
{
    // A run is refused while the session is locked, while another image batch has items, or while
    // a run is already going. The last test covers the time before beginBatch, when the batch
    // total does not show this run yet.
    return m_session.isLocked() || m_book.imageJobs().batchTotal() > 0 || m_restyleRunning;
}

QString BookImageSetsController::restyleTierLabel() const
{
    // Shows the quality chosen for the run and falls back to the book's own resolution when no run
    // has set one.
    return shortLabel(m_restyleResolution.value_or(m_book.bookResolution()));
}

QString BookImageSetsController::restyleTierLabelOf(const RestyleJob& job) const
{
    return shortLabel(job.context.tier.value_or(m_book.bookResolution()));
}

void BookImageSetsController::setRestyleStatus(const QString& text)
{
    m_restyleStatus = text;
    // A new status belongs to a new item, so the stage text of the one before is cleared with it.
    m_restyleStage.clear();
    m_session.notify(BookChange::Jobs | BookChange::ImageSets);
}

void BookImageSetsController::setRestyleStage(const QString& text)
{
    m_restyleStage = text;
    m_session.notify(BookChange::Jobs | BookChange::ImageSets);
}

// Records a finished picture for the views. It is called after the picture has been stored, so the
// listed names refer to saved pictures.
void BookImageSetsController::markRestyled(const QString& fileName, const QString& group)
{
    m_lastRestyledFile = fileName;
    m_restyledFiles << fileName;
    m_restyledFileGroups.insert(fileName, group);
}

void BookImageSetsController::startRestyleBatch(int total)
{
    // The batch is opened before the notification, so listeners that ask for the total already get
    // the new one.
    m_book.imageJobs().beginBatch(total);
    m_session.notify(BookChange::Jobs | BookChange::ImageSets);
}

// Clears the state of a running restyle and closes the batch. The lists of restyled files and the
// last summary stay, so the views can still show the outcome; the files are cleared when the next
// run starts.
void BookImageSetsController::endRestyleRun()
{
    m_book.imageJobs().endBatch();
    m_restyleResolution.reset();
    m_restyleRunning = false;
    m_restyleStyleLabel.clear();
    m_restyleStatus.clear();
    m_restyleStage.clear();
    m_session.notify(BookChange::Jobs | BookChange::ImageSets);
}

QString BookImageSetsController::restylePageStatus(const Scene& scene, const QString& fallback) const
{
    // The number follows the page's present place in the session: index 4 is shown as "5". A page
    // that is no longer there has a negative index and gets the fallback, its position in the work
    // list.
    const int index = m_session.indexOfScene(scene.id);
    return restylerules::pageStatus(index >= 0 ? QString::number(index + 1) : fallback, scene.title);
}

// Collects the pictures of the subjects in a scene that this run has already redrawn, as extra
// inputs for the page. Characters come first, then places, then elements, so when there are too
// many it is the later kinds that drop out.
QStringList BookImageSetsController::restylePageRefs(const QString& sceneId, const QHash<QString, QString>& ownerFiles)
{
    QStringList owners;
    for (const Character& c : m_book.sceneList().charactersInScene(sceneId))
        owners << c.id;
    for (const EntityKind kind : {EntityKind::place, EntityKind::element})
        for (const StoryEntity& e : m_book.sceneList().entitiesInScene(sceneId, kind))
            owners << e.id;
    QStringList refs;
    for (const QString& owner : owners) {
        const auto file = ownerFiles.constFind(owner);
        // A subject without a new picture, for instance because its item failed, is left out; its
        // old picture is not sent in its place.
        if (file == ownerFiles.constEnd())
            continue;
        if (const std::optional<QString> path = m_book.existingImageFile(*file))
            refs << *path;
        // Four usable files are the limit. Subjects skipped above do not count, so with two
        // missing pictures among six subjects the other four are all sent.
        if (refs.size() == 4)
            break;
    }
    return refs;
}

// Drawing one picture ---------------------------------------------------------------

QFuture<QString> BookImageSetsController::describeContent(const QString& source, bool detailed, const RestyleJob& job)
{
    // The job is only borrowed for this call, so the values needed later are copied. The describer
    // is a plain pointer and has to stay alive until the request has ended.
    const ImageDescriber* describer = job.describer;
    const QString known = m_book.sceneList().knownSubjectsString();
    const BookLanguage language = enumFromName<BookLanguage>(m_project.language);
    const DescribeMode mode = restylerules::describeMode(job.keepComposition, detailed);
    // Only the reading of the file goes to a worker thread; the request itself is started back in
    // the book's context.
    return runWorkerTask([source] { return readRestyleSource(source); })
        .then(&m_book, [describer, known, language, mode](const QByteArray& bytes) {
            return describer->describeImage(bytes, known, language, mode);
        })
        .unwrap();
}

// Gives the new picture's bytes in one of two ways. Editing sends the source and asks for another
// style in one request. Redrawing makes two requests, a description and then a drawing from it.
// The detailedContent flag matters only for redrawing.
QFuture<QByteArray> BookImageSetsController::produceRestyled(const QString& source, const ImageSet& set,
                                                        const RestyleJob& job, bool detailedContent,
                                                        const QStringList& extraRefs)
{
    ImageRequestOptions options;
    options.lossy = m_book.storeLossy();
    const ColorMode colorMode = enumFromName<ColorMode>(set.colorMode);
    const QString tier = restyleTierLabelOf(job);
    if (!job.redraws()) {
        setRestyleStage(repositoryTexts().restyleStageEdit(tier));
        // The source comes first in the list and the subject pictures after it, since the prompt
        // speaks of this one picture as the one to change.
        return m_book.editImage(restylerules::restylePrompt(set.stylePrompt, colorMode), QStringList{source} + extraRefs,
                         options, m_book.imageJobs().batchJobContext(job.context));
    }
    setRestyleStage(repositoryTexts().restyleStageDescribe());
    auto self = keepAlive();
    return describeContent(source, detailedContent, job)
        .then(&m_book,
              [self, set, job, extraRefs, options, colorMode, tier](const QString& description) {
                  const QString prompt = restylerules::regeneratePrompt(set.stylePrompt, colorMode, description,
                                                                        job.keepComposition);
                  self->setRestyleStage(repositoryTexts().restyleStageRedraw(tier));
                  // The source itself is not sent: the description carries its content.
                  return extraRefs.isEmpty() ? self->m_book.generateImage(prompt, options, self->m_book.imageJobs().batchJobContext(job.context))
                                             : self->m_book.editImage(prompt, extraRefs, options, self->m_book.imageJobs().batchJobContext(job.context));
              })
        .unwrap();
}

QString BookImageSetsController::restyleStoredPrompt(const ImageSet& set, const RestyleJob& job) const
{
    // A redrawn picture stores this fixed word and not its prompt, which holds a description made
    // for that one picture. An edited picture stores the full prompt.
    return job.redraws() ? QStringLiteral("regenerate")
                         : restylerules::restylePrompt(set.stylePrompt, enumFromName<ColorMode>(set.colorMode));
}

// Turns a failed item into an empty result, so that one bad picture does not stop the others. The
// error is kept on the batch, where a later one replaces it; a cancellation is not recorded.
QFuture<std::optional<QString>> BookImageSetsController::keepRestyleItemError(QFuture<std::optional<QString>> item)
{
    auto self = keepAlive();
    // Taking the future itself lets this continuation run after a failure; with a plain value as
    // parameter it would be skipped.
    return item.then(&m_book, [self](QFuture<std::optional<QString>> done) -> std::optional<QString> {
        if (const std::exception_ptr error = bookeditor::failureOf(done)) {
            if (!restyleCancelRefusal(error))
                self->m_book.imageJobs().setLastBatchError(error);
            return std::nullopt;
        }
        return done.result();
    });
}

// The four kinds of item ----------------------------------------------------------

QFuture<std::optional<QString>> BookImageSetsController::restyleItem(const QString& source, const ImageSet& set,
                                                                const RestyleJob& job, bool detailedContent,
                                                                const QStringList& extraRefs, bool showStages,
                                                                const QString& group, RestyleStore store)
{
    // A cancelled run answers with an empty result before any request is made, the same answer a
    // failed item gives.
    if (m_book.imageJobs().isBatchCancelRequested())
        return QtFuture::makeReadyFuture(std::optional<QString>());
    // Decides only whether the upscaling stage is announced. The bytes go through
    // autoUpscaleForPrint in either case.
    const bool forPrint = m_book.bookResolution() == ImageResolution::high;
    auto self = keepAlive();
    // The chain every kind of item shares: draw, upscale, store, mark. The kinds differ only in
    // the store function they pass in, so a new kind needs no pipeline of its own.
    QFuture<std::optional<QString>> item =
        produceRestyled(source, set, job, detailedContent, extraRefs)
            .then(&m_book,
                  [self, forPrint, showStages](const QByteArray& bytes) {
                      if (forPrint && showStages)
                          self->setRestyleStage(repositoryTexts().restyleStageUpscale());
                      return self->m_book.autoUpscaleForPrint(bytes);
                  })
            .unwrap()
            .then(&m_book,
                  [self, showStages, store](const QByteArray& bytes) {
                      if (showStages)
                          self->setRestyleStage(repositoryTexts().restyleStageSaving());
                      // The store function runs on the repository's worker. It may use only the
                      // repository handed to it and its own captured copies, not the controller's
                      // state.
                      return self->m_executor.run(
                          [&repo = self->m_repository, store, bytes] { return store(repo, bytes); });
                  })
            .unwrap()
            .then(&m_book, [self, group](const QString& name) {
                // Marking waits until storing has returned a name, so a picture that could not be
                // saved does not appear among the restyled files.
                self->markRestyled(name, group);
                return std::optional<QString>(name);
            });
    return keepRestyleItemError(item);
}

// The options shared by style references, covers and pages. The set id is what makes the stored
// version a member of the new set; subject pictures use another options type and pass the id
// separately.
ImageVersionOptions BookImageSetsController::restyleVersionOptions(const ImageSet& set, const RestyleJob& job) const
{
    ImageVersionOptions options;
    options.lossy = m_book.storeLossy();
    options.prompt = restyleStoredPrompt(set, job);
    options.setId = set.id;
    options.style = set.stylePrompt;
    return options;
}

QFuture<std::optional<QString>> BookImageSetsController::restyleStyleRef(const QString& source, const ImageSet& set,
                                                                    const RestyleJob& job)
{
    // The options are built now and captured by value, because the set and the job are only
    // borrowed for the call while storing happens much later.
    const ImageVersionOptions options = restyleVersionOptions(set, job);
    // Style references need no detailed description and no subject pictures, and they are the one
    // kind that announces the upscaling and saving stages.
    return restyleItem(source, set, job, false, {}, true, restylerules::styleRefGroup(),
                       [bookId = m_project.id, options](ProjectRepository& repo, const QByteArray& bytes) {
                           return repo.addAssetImageVersion(bookId, QStringLiteral("style"), bytes,
                                                            QStringLiteral("edit"), options)
                               .fileName;
                       });
}

QFuture<std::optional<QString>> BookImageSetsController::restyleReference(const QString& kind, const QString& ownerId,
                                                                     const QString& source, const ImageSet& set,
                                                                     const RestyleJob& job)
{
    ReferenceImageOptions options;
    // The new picture is added without the primary mark, so it does not claim the main place in a
    // gallery that also holds the pictures of other sets.
    options.isPrimary = false;
    options.prompt = restyleStoredPrompt(set, job);
    options.style = set.stylePrompt;
    auto self = keepAlive();
    return restyleItem(source, set, job, true, {}, false, restylerules::subjectGroup(),
                       [bookId = m_project.id, kind, ownerId, setId = set.id, options](ProjectRepository& repo,
                                                                                      const QByteArray& bytes) {
                           // The captured options are constant inside the lambda, so the extension
                           // is set on a copy once the bytes are known.
                           ReferenceImageOptions named = options;
                           // Named after what the bytes are: a lossy answer is JPEG.
                           named.extension =
                               imagecodec::isJpegBytes(bytes) ? QStringLiteral("jpg") : QStringLiteral("png");
                           return repo.addReferenceImageFromBytes(bookId, kind, ownerId, bytes, setId, named)
                               .fileName;
                       })
        .then(&m_book,
              [self, ownerId](const std::optional<QString>& made) {
                  // The gallery shows the new picture once the set is switched to.
                  return made ? self->m_book.references().refreshOwnerRefs(ownerId).then([made] { return made; })
                              : QtFuture::makeReadyFuture(made);
              })
        .unwrap();
}

QFuture<std::optional<QString>> BookImageSetsController::restyleAsset(const QString& slot, const QString& source,
                                                                 const ImageSet& set, const RestyleJob& job)
{
    // The slot is "cover" or "back", the same names setMemberFiles looks up, so a later run can
    // find these pictures as members of the set.
    const ImageVersionOptions options = restyleVersionOptions(set, job);
    return restyleItem(source, set, job, false, {}, false, restylerules::coverGroup(),
                       [bookId = m_project.id, slot, options](ProjectRepository& repo, const QByteArray& bytes) {
                           return repo.addAssetImageVersion(bookId, slot, bytes, QStringLiteral("edit"), options)
                               .fileName;
                       });
}

// Redraws one page. The source is the override when there is one, which is how a run starts from
// the standard set, and otherwise the scene's current picture. A blank name or a missing file
// gives an empty result without an error, so the page still counts as handled but not as made.
QFuture<std::optional<QString>> BookImageSetsController::restyleOneInBatch(const Scene& scene, const ImageSet& set,
                                                                      const QStringList& refs,
                                                                      const std::optional<QString>& sourceOverride,
                                                                      const RestyleJob& job)
{
    if (m_book.imageJobs().isBatchCancelRequested())
        return QtFuture::makeReadyFuture(std::optional<QString>());
    const std::optional<QString> name = sourceOverride ? sourceOverride : scene.imageFile;
    const std::optional<QString> source = name && !name->trimmed().isEmpty() ? m_book.fileForName(name) : std::nullopt;
    // A missing source is no error: the page is skipped.
    if (!source || !QFile::exists(*source))
        return QtFuture::makeReadyFuture(std::optional<QString>());
    const ImageVersionOptions options = restyleVersionOptions(set, job);
    // Pages ask for the detailed description and send the redrawn subjects along, which keeps a
    // figure alike from page to page.
    return restyleItem(*source, set, job, true, refs, false, restylerules::pageGroup(),
                       [bookId = m_project.id, sceneId = scene.id, options](ProjectRepository& repo,
                                                                            const QByteArray& bytes) {
                           return repo.addImageVersion(bookId, sceneId, bytes, QStringLiteral("edit"), options)
                               .fileName;
                       });
}

// Creating a set by restyle -----------------------------------------------------------

QFuture<std::optional<ImageSet>> BookImageSetsController::createImageSetByRestyle(
    ColorMode colorMode, bool includeCovers, bool includeSubjects, bool keepComposition, const QString& name,
    ImageResolution quality, bool regenerate, const QString& styleLabel, const QString& stylePrompt,
    const ImageDescriber* describer)
{
    // Redrawing cannot work without a describer, so that combination is refused before any state
    // changes. Editing does not use one and accepts null.
    if (restyleRefused() || (regenerate && !describer))
        return QtFuture::makeReadyFuture(std::optional<ImageSet>());
    // Set before the first asynchronous step, so a second call made while the set is still being
    // created is refused.
    m_restyleRunning = true;
    const RestyleJob job{m_book.jobContextFor(quality), regenerate, keepComposition, describer};
    m_restyleResolution = quality;
    // The results of the previous run were kept for the views and are dropped only now that a new
    // run is certain to start.
    m_lastRestyledFile.reset();
    m_restyledFiles.clear();
    m_restyledFileGroups.clear();
    m_restyleStyleLabel = styleLabel;

    auto plan = std::make_shared<RestylePlan>();
    // Scenes without a picture never enter the plan, so they count neither in the progress nor in
    // the summary.
    for (const Scene& scene : m_scenes)
        if (scene.imageFile && !scene.imageFile->trimmed().isEmpty())
            plan->pages.push_back(scene);

    auto self = keepAlive();
    QFuture<std::optional<ImageSet>> run =
        createImageSet(colorMode, name, styleLabel, stylePrompt)
            .then(&m_book,
                  [self, job, plan, includeCovers, includeSubjects](const std::optional<ImageSet>& created) {
                      if (!created) {
                          // Without a new set no batch was started, but the running flag is up and
                          // must come down again, or further runs would be refused.
                          self->endRestyleRun();
                          return QtFuture::makeReadyFuture(std::optional<ImageSet>());
                      }
                      const std::optional<ImageSet> standard = self->lastStandardSet();
                      // The editing mode works on the pictures shown now. Only redrawing goes back
                      // to the standard set, and only when there is one.
                      plan->fromStandard = job.regenerate && standard.has_value();
                      QStringList sceneIds;
                      for (const Scene& scene : plan->pages)
                          sceneIds << scene.id;
                      // The lookup needs storage and goes to the worker; when the standard set is
                      // not used, a finished future with empty maps keeps the rest of the chain
                      // the same.
                      QFuture<restylerules::SetMemberFiles> members =
                          plan->fromStandard
                              ? self->m_executor.run([&repo = self->m_repository, bookId = self->m_project.id,
                                                      setId = standard->id, sceneIds] {
                                    return restylerules::setMemberFiles(repo, bookId, setId, sceneIds);
                                })
                              : QtFuture::makeReadyFuture(restylerules::SetMemberFiles{});
                      return members
                          .then(&self->m_book,
                                [self, job, plan, includeCovers, includeSubjects, standard,
                                 set = *created](const restylerules::SetMemberFiles& m) {
                                    // A standard picture whose file is gone falls back to the one shown now.
                                    auto fromStandard = [&](const QHash<QString, QString>& files, const QString& key,
                                                            const QString& shown) {
                                        // The standard picture is used only when all three hold:
                                        // the run uses that set, the key has a member there, and
                                        // its file exists. Otherwise the shown picture, already
                                        // known to exist, is the source.
                                        if (plan->fromStandard)
                                            if (const auto found = files.constFind(key); found != files.constEnd())
                                                if (const auto path = self->m_book.existingImageFile(*found))
                                                    return *path;
                                        return shown;
                                    };
                                    if (includeSubjects) {
                                        // The subject's current picture decides whether the
                                        // subject is on the list. One without an existing picture
                                        // is left out, even when the standard set holds a picture
                                        // of it.
                                        for (const Character& c : self->m_characters)
                                            if (const auto path = self->m_book.existingImageFile(c.referenceImageFile))
                                                plan->subjects.push_back(
                                                    {QStringLiteral("character"),
                                                     restylerules::subjectLabel(QStringLiteral("character"), c.name),
                                                     c.id, fromStandard(m.ownerFiles, c.id, *path)});
                                        for (const EntityKind kind : {EntityKind::place, EntityKind::element})
                                            for (const StoryEntity& e : self->m_book.subjects().entitiesOf(kind))
                                                if (const auto path = self->m_book.existingImageFile(e.referenceImageFile))
                                                    plan->subjects.push_back({e.kind,
                                                                              restylerules::subjectLabel(e.kind, e.name),
                                                                              e.id,
                                                                              fromStandard(m.ownerFiles, e.id, *path)});
                                    }
                                    if (includeCovers) {
                                        const std::pair<QString, std::optional<QString>> coverSlots[] = {
                                            {QStringLiteral("cover"), self->m_project.coverImageFile},
                                            {QStringLiteral("back"), self->m_project.backCoverImageFile}};
                                        // A slot is listed only when its current picture exists on
                                        // disk, so a book with a front cover alone plans one
                                        // cover.
                                        for (const auto& [slot, file] : coverSlots)
                                            if (const auto path = self->m_book.existingImageFile(file))
                                                plan->covers.push_back(
                                                    {slot == QLatin1String("cover")
                                                         ? repositoryTexts().restyleCover()
                                                         : repositoryTexts().restyleBackCover(),
                                                     slot, fromStandard(m.slotFiles, slot, *path)});
                                    }
                                    plan->styleSources = self->m_book.references().styleReferenceImages();
                                    if (plan->fromStandard) {
                                        QStringList standardRefs;
                                        for (const QString& file : imagerules::decodeFileList(standard->styleRefFiles))
                                            if (const auto path = self->m_book.existingImageFile(file))
                                                standardRefs << *path;
                                        // The standard set's style references replace the current
                                        // ones only when at least one of their files still exists;
                                        // an empty list would leave the run without style sources.
                                        if (!standardRefs.isEmpty())
                                            plan->styleSources = standardRefs;
                                        plan->standardSceneFiles = m.sceneFiles;
                                    }
                                    return self->runRestyleInto(set, job, plan);
                                })
                          .unwrap();
                  })
            .unwrap();
    return run.then(&m_book, [self](QFuture<std::optional<ImageSet>> done) {
        if (const std::exception_ptr error = bookeditor::failureOf(done)) {
            // An escaping error ends the run without summary and without the switch.
            if (self->m_restyleRunning)
                self->endRestyleRun();
            std::rethrow_exception(error);
        }
        return done.result();
    });
}

QFuture<std::optional<ImageSet>> BookImageSetsController::runRestyleInto(const ImageSet& set, const RestyleJob& job,
                                                                    std::shared_ptr<RestylePlan> plan)
{
    // The total covers all four lists: 3 subjects, 2 style references, 2 covers and 12 pages make
    // 19 steps. It has to match what the loops count, or the progress would not reach its end.
    startRestyleBatch(
        int(plan->subjects.size() + plan->styleSources.size() + plan->covers.size() + plan->pages.size()));

    auto self = keepAlive();
    // Shared between the steps, because storing the style references replaces the row, and the
    // items after that must work with the stored version.
    auto target = std::make_shared<ImageSet>(set);
    // Counts an item as handled whether it was made, skipped or failed; successes are counted
    // apart in the plan.
    auto itemDone = [self] {
        self->m_book.imageJobs().batchItemDone();
        self->m_session.notify(BookChange::Jobs | BookChange::ImageSets);
    };
    // One item at a time from one list, until it is used up or the run is cancelled.
    auto oneByOne = [self, plan](size_t count, std::function<QFuture<void>(size_t)> step) {
        // The counter is left at the end of the previous list, so without this reset the next list
        // would begin too late or not at all.
        plan->nextItem = 0;
        return restylerules::repeatWhile(
            &self->m_book, [self, plan, count] { return !self->m_book.imageJobs().isBatchCancelRequested() && plan->nextItem < count; },
            [plan, step] { return step(plan->nextItem++); });
    };

    const int styleTotal = int(plan->styleSources.size());
    // The style references come first because their names belong to the set's row, which the later
    // steps then use in its stored form.
    return oneByOne(plan->styleSources.size(),
                    [self, plan, target, job, itemDone, styleTotal](size_t i) {
                        self->setRestyleStatus(restylerules::styleRefStatus(int(i) + 1, styleTotal, false));
                        return self->restyleStyleRef(plan->styleSources.at(i), *target, job)
                            .then(&self->m_book, [plan, itemDone](const std::optional<QString>& made) {
                                if (made)
                                    plan->newStyleRefs << *made;
                                itemDone();
                            });
                    })
        .then(&m_book,
              [self, plan, target] {
                  // When none was made, the set keeps the row it was created with and nothing is
                  // written.
                  if (plan->newStyleRefs.isEmpty())
                      return QtFuture::makeReadyFuture();
                  ImageSet row = *target;
                  row.styleRefFiles = imagerules::encodeFileList(plan->newStyleRefs).value_or(QString());
                  return self->m_executor.run([&repo = self->m_repository, row] { return repo.upsertImageSet(row); })
                      .then(&self->m_book, [self, target](const ImageSet& stored) {
                          *target = stored;
                          self->placeImageSet(stored, false);
                      });
              })
        .unwrap()
        .then(&m_book,
              [self, plan, target, job, itemDone, oneByOne] {
                  // Subjects are finished before the first page starts, because the pages take the
                  // redrawn subjects as input from restyledRefs.
                  return oneByOne(plan->subjects.size(), [self, plan, target, job, itemDone](size_t i) {
                      const RestylePlan::Subject subject = plan->subjects.at(i);
                      self->setRestyleStatus(subject.label);
                      return self->restyleReference(subject.kind, subject.ownerId, subject.source, *target, job)
                          .then(&self->m_book, [plan, itemDone, owner = subject.ownerId](const std::optional<QString>& made) {
                              // Recorded under the owner's id, the key by which restylePageRefs
                              // finds the picture.
                              if (made)
                                  plan->restyledRefs.insert(owner, *made);
                              itemDone();
                          });
                  });
              })
        .unwrap()
        .then(&m_book,
              [self, plan, target, job, itemDone, oneByOne] {
                  return oneByOne(plan->covers.size(), [self, plan, target, job, itemDone](size_t i) {
                      const RestylePlan::Cover cover = plan->covers.at(i);
                      self->setRestyleStatus(cover.label);
                      return self->restyleAsset(cover.slot, cover.source, *target, job)
                          .then(&self->m_book, [plan, itemDone](const std::optional<QString>& made) {
                              // An empty result leaves coversMade alone, while the progress still
                              // moves on.
                              if (made)
                                  ++plan->coversMade;
                              itemDone();
                          });
                  });
              })
        .unwrap()
        .then(&m_book,
              [self, plan, target, job, itemDone] {
                  // Pages share one queue; at most three are drawn at once.
                  plan->nextPage = 0;
                  QList<QFuture<void>> workers;
                  // Not more workers than pages: two pages start two, and an empty list starts
                  // none.
                  const size_t count = std::min<size_t>(3, plan->pages.size());
                  for (size_t w = 0; w < count; ++w)
                      workers << restylerules::repeatWhile(
                          &self->m_book,
                          [self, plan] { return !self->m_book.imageJobs().isBatchCancelRequested() && plan->nextPage < plan->pages.size(); },
                          [self, plan, target, job, itemDone] {
                              // Taking the position and moving the head on happen in one go in the
                              // book's context, before anything asynchronous, so two workers
                              // cannot get the same page.
                              const size_t position = plan->nextPage++;
                              const Scene scene = plan->pages.at(position);
                              self->setRestyleStatus(self->restylePageStatus(scene, QString::number(position + 1)));
                              const QStringList refs = self->restylePageRefs(scene.id, plan->restyledRefs);
                              // Left empty, it makes restyleOneInBatch use the scene's own
                              // picture, as happens for a page without a member in the standard
                              // set.
                              std::optional<QString> sourceOverride;
                              if (plan->fromStandard)
                                  if (const auto found = plan->standardSceneFiles.constFind(scene.id);
                                      found != plan->standardSceneFiles.constEnd())
                                      sourceOverride = *found;
                              return self->restyleOneInBatch(scene, *target, refs, sourceOverride, job)
                                  .then(&self->m_book, [plan, itemDone](const std::optional<QString>& made) {
                                      if (made)
                                          ++plan->pagesMade;
                                      itemDone();
                                  });
                          });
                  // Without workers there is nothing to wait for, so the chain goes straight on to
                  // the summary.
                  if (workers.isEmpty())
                      return QtFuture::makeReadyFuture();
                  // Waits until every worker has ended, even if one fails early, so that no page
                  // is still being drawn when the run is closed. The first failure in the order of
                  // the list is then passed on.
                  return QtFuture::whenAll(workers.begin(), workers.end())
                      .then(&self->m_book, [](const QList<QFuture<void>>& ended) {
                          for (const QFuture<void>& worker : ended)
                              if (const std::exception_ptr error = bookeditor::failureOf(worker))
                                  std::rethrow_exception(error);
                      });
              })
        .unwrap()
        .then(&m_book,
              [self, plan, target] {
                  // A cancelled run gets here too, since cancelling only stops the loops. Its
                  // summary shows fewer pictures made than planned, and the partly filled set is
                  // still shown.
                  self->m_lastRestyleSummary = restylerules::summary(
                      int(plan->restyledRefs.size()), int(plan->subjects.size()), int(plan->newStyleRefs.size()),
                      int(plan->styleSources.size()), plan->coversMade, int(plan->covers.size()), plan->pagesMade,
                      int(plan->pages.size()));
                  // Ending the run before the switch lowers the running flag first, and an error
                  // in the switch then finds the state already cleared.
                  self->endRestyleRun();
                  return self->switchImageSet(target->id).then(&self->m_book, [self, target] {
                      if (self->setSceneIds())
                          self->refreshSetImageCounts();
                      // Returns a copy of the row as last stored, including the style references
                      // written during the run.
                      return std::optional<ImageSet>(*target);
                  });
              })
        .unwrap();
}
