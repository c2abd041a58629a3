// bilvaro-export: the interior, cover and wrap-cover PDFs of one book, its
// scene list, e-book, audiobook and film, and the clean-up of one recording,
// for checking the output without the application window.
#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "data/safe_paths.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_versions_controller.h"
#include "services/audio/recording_enhancement.h"
#include "services/audiobook/audiobook_export_service.h"
#include "services/epub/epub_export_service.h"
#include "services/pdf/export_inventory.h"
#include "services/pdf/pdf_export_service.h"
#include "services/pdf/working_docs/scene_list_pdf_service.h"
#include "utils/allocator_arenas.h"
#include "utils/pod_page_count.h"
#include "services/video/video_export_service.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <exception>

namespace {

// The stream is built on first use and shared by every message, warning and progress line of this
// tool, so they come out in call order. It buffers text; Qt::endl is what pushes a line out to
// stderr.
QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

std::optional<double> optionalNumber(const QCommandLineParser& args, const QString& name)
{
    if (!args.isSet(name))
        return std::nullopt;
    bool ok = false;
    const double value = args.value(name).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Failure is an exception rather than an empty array, so an empty file and an unreadable one stay
// distinct. The message is held as UTF-8, which is why the handlers in main() decode what() with
// fromUtf8.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Datei konnte nicht gelesen werden: " + path.toStdString());
    return file.readAll();
}

// Prints its own message and returns false, so callers only turn the result into an exit code. An
// existing file of that name is replaced, and a write that takes fewer bytes than given counts as
// a failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        err() << "Datei konnte nicht geschrieben werden: " << path << Qt::endl;
        return false;
    }
    return true;
}

// Turns an asynchronous service call into a blocking one while the event loop of this thread keeps
// running. Simply waiting on the future could hang, because work that is posted back to the main
// thread would never be delivered.
template <class T>
T await(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more pass hands out events that were still queued when the future finished, such as late
    // progress reports, before the caller moves on.
    QCoreApplication::processEvents();
    // result() rethrows an exception stored in the future, so a failure inside a service reaches
    // the try block in main().
    return future.result();
}

} // namespace

// Picks one of several jobs from the options. The recording clean-up comes first and ends the run;
// e-book, audiobook, scene list and film each return from their own branch; interior, cover and
// wrap share the tail and can be made together. Exit code 2 means a required option is missing, 1
// that the job failed, 0 that it ran through.
int main(int argc, char** argv)
{
    boundAllocatorArenas();
    // The symbol and ornament rasters need the font machinery of the GUI
    // library, but no window: run headless unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen in this constructor, so the environment variable has to be set
    // before it.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bilvaro-export"));

    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Druck-PDFs eines Buchs (Innenteil, Cover, Umschlag)."));
    args.addHelpOption();
    // With a value name the option expects an argument; without one it is a plain switch that is
    // only tested with isSet(). The help texts contain umlauts and are therefore decoded as UTF-8,
    // while the names are plain ASCII.
    const auto opt = [&](const char* name, const char* help, const char* value = nullptr) {
        args.addOption(value ? QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(help),
                                                  QString::fromLatin1(value))
                             : QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(help)));
    };
    opt("db", "Datenbankdatei", "datei");
    opt("images", "Bilder-Stammordner", "ordner");
    opt("book", "Buch-ID (ohne: das erste Buch)", "id");
    opt("out", "Zielordner", "ordner");
    opt("publisher", "Verlagsname für Cover und Rücken", "name");
    opt("bleed", "Beschnitt in mm", "mm");
    opt("crop-marks", "Schnittmarken");
    opt("page-multiple", "Seitenzahl auf ein Vielfaches runden", "n");
    opt("pad-to", "Mindestseitenzahl", "n");
    opt("cover-at-end", "Vorderes Cover ans Ende");
    opt("back-cover-at-start", "Rückseite gleich nach dem Cover");
    opt("no-cover", "Ohne vorderes Cover im Innenteil");
    opt("no-back-cover", "Ohne Rückseite im Innenteil");
    opt("force-back-cover", "Rückseite auch ohne Bild und Text");
    opt("no-page-numbers", "Ohne Seitenzahlen");
    opt("dpi", "Bildauflösung", "dpi");
    opt("jpeg-quality", "JPEG-Qualität", "q");
    opt("format", "Papierformat statt dem des Buchs", "name");
    opt("trim-width", "Endformat-Breite in mm", "mm");
    opt("trim-height", "Endformat-Höhe in mm", "mm");
    opt("spine", "Rückenbreite in mm", "mm");
    opt("caliper", "Papierstärke je Blatt in mm", "mm");
    opt("cover-frame", "Farbrand des Einzelcovers in mm", "mm");
    opt("only", "Nur eines von: interior, cover, wrap, scenelist, epub, audiobook, film", "teil");
    opt("compact", "Szenenliste in kompakter Ansicht");
    opt("with-idea", "Szenenliste mit Bildidee");
    opt("fixed", "E-Book mit festem Layout");
    opt("cinematic", "Film mit Zoom und Überblendungen");
    opt("seconds", "Sekunden je Filmseite", "s");
    opt("enhance", "Eine Aufnahme aufbereiten (WAV) und nach --out schreiben", "datei");
    // Ends the process itself for --help and for unknown options, so the code below only sees
    // options declared above. Required ones are not known to the parser and are checked by hand
    // for each job.
    args.process(app);

    // The recording clean-up needs no book.
    if (args.isSet(QStringLiteral("enhance"))) {
        // Here --out names the target file; in the book jobs further down it names a folder.
        if (!args.isSet(QStringLiteral("out"))) {
            err() << "Bitte --out (Zieldatei) angeben." << Qt::endl;
            return 2;
        }
        try {
            const QByteArray input = readFile(args.value(QStringLiteral("enhance")));
            const QByteArray output = enhanceRecordingWav(input);
            // Compares the data pointers, not the contents. QByteArray shares its data between
            // copies, so equal pointers mean the clean-up handed the input back untouched.
            // constData() matters because data() could detach and make the pointers differ. The
            // unchanged bytes are still written to the target, and the run counts as a success.
            if (output.constData() == input.constData())
                err() << "Die Aufnahme ist kein 16-Bit-WAV und bleibt unverändert." << Qt::endl;
            return writeFile(args.value(QStringLiteral("out")), output) ? 0 : 1;
        } catch (const std::exception& e) {
            err() << QString::fromUtf8(e.what()) << Qt::endl;
            return 1;
        }
    }

    if (!args.isSet(QStringLiteral("db")) || !args.isSet(QStringLiteral("images"))
        || !args.isSet(QStringLiteral("out"))) {
        err() << "Bitte --db, --images und --out angeben." << Qt::endl;
        return 2;
    }
    // One handler covers the database, the repository and every awaited service. The database
    // handle is declared before the repository that works on it, so it is destroyed after it.
    try {
        auto database = AppDatabase::openFile(args.value(QStringLiteral("db")));
        DriftProjectRepository repository(*database, args.value(QStringLiteral("images")));
        QString bookId = args.value(QStringLiteral("book"));
        // An empty --book value is treated like a missing one: the first entry of the summaries is
        // taken, in the order the repository returns them.
        if (bookId.isEmpty()) {
            const auto summaries = repository.loadProjectSummaries();
            if (summaries.empty()) {
                err() << "Die Datenbank enthält kein Buch." << Qt::endl;
                return 1;
            }
            bookId = summaries.front().project.id;
        }
        const std::optional<Project> project = repository.loadProject(bookId);
        if (!project) {
            err() << "Buch nicht gefunden: " << bookId << Qt::endl;
            return 1;
        }
        // Hidden scenes are dropped once here. The missing-file check, the interior and the film
        // all use this filtered list, and the scene index of a text cut is looked up in it too.
        QList<Scene> scenes;
        for (const Scene& s : repository.loadScenes(bookId))
            if (!s.hidden)
                scenes << s;
        const QString bookDir = QDir(repository.rootPath()).filePath(bookId);
        // Only plain file names are joined onto the book folder: stored names
        // may come from archives and synchronisation.
        const PdfFileForName fileForName = [bookDir](const std::optional<QString>& name) -> std::optional<QString> {
            // Gives nullopt for a missing name and for one that is not a single path segment. A
            // returned path says nothing about whether the file exists; callers that need that
            // check it themselves. The folder is captured by value, so the function can be copied
            // into the build arguments.
            if (!name || !safepaths::isPlainSegment(*name))
                return std::nullopt;
            return QDir(bookDir).filePath(*name);
        };
        // Every file the book names but the folder lacks is named before
        // anything is written: the export leaves a placeholder or drops it.
        const auto warnMissing = [&](ExportFileNeeds needs) {
            for (const MissingExportFile& file : missingExportFiles(*project, scenes, fileForName, needs))
                err() << "Warnung: " << missingExportFileLine(file) << Qt::endl;
        };
        const QString outDir = args.value(QStringLiteral("out"));
        QDir().mkpath(outDir);
        const QString publisher = args.value(QStringLiteral("publisher"));
        const QString only = args.value(QStringLiteral("only"));
        // The two flags are opposites: "audiobook" gives {false, true}, while any other value,
        // including none, gives {true, false}.
        warnMissing(ExportFileNeeds{only != u"audiobook", only == u"audiobook"});
        if (only == u"epub" || only == u"audiobook") {
            // The open book gathers these exactly as the editor does.
            RepositoryExecutor executor;
            // Loaded through the provider instead of using the project and scenes from above,
            // because the e-book builder and the scene file lookup belong to it. The executor is
            // declared first so that it outlives the book.
            const BookEditorProvider::Ptr book =
                await(BookEditorProvider::load(repository, executor, nullptr, nullptr, bookId));
            if (only == u"epub") {
                EpubExportService epubs;
                const EpubLayout layout =
                    args.isSet(QStringLiteral("fixed")) ? EpubLayout::fixed : EpubLayout::reflowable;
                ImprintInfo imprint;
                imprint.publisherName = args.value(QStringLiteral("publisher"));
                const QByteArray bytes = await(book->versions().buildEpub(epubs, imprint, layout));
                // The two layouts get different file names, so exporting one does not overwrite
                // the other in the same folder.
                return writeFile(QDir(outDir).filePath(layout == EpubLayout::fixed ? QStringLiteral("book-fixed.epub") : QStringLiteral("book.epub")), bytes) ? 0 : 1;
            }
            // Paths are collected in scene order. A scene without a recording, or whose file is
            // not on disk, is skipped, so the list can be shorter than the book; only an entirely
            // empty list stops the export.
            QStringList recordings;
            for (const Scene& scene : book->bookScenes())
                if (const auto path = book->fileForName(scene.audioFile); path && QFileInfo(*path).isFile())
                    recordings << *path;
            if (recordings.isEmpty()) {
                err() << "Das Buch hat keine Aufnahmen." << Qt::endl;
                return 1;
            }
            AudiobookExportService audiobooks;
            const QString folder = QDir(outDir).filePath(audiobookFolderName(project->title));
            QDir().mkpath(folder);
            const AudiobookExportResult result = await(audiobooks.exportBook(
                project->title, project->author,
                [](AudiobookStep step, int done, int total) {
                    // Indexed by the numeric value of AudiobookStep, so the order here has to
                    // follow the enumerators, and a new step needs a name as well.
                    static const char* const names[] = {"read", "join", "encode"};
                    err() << names[int(step)] << " " << done << "/" << total << Qt::endl;
                },
                folder, recordings));
            err() << "Hörbuch in " << result.folder << Qt::endl;
            return 0;
        }
        if (only == u"scenelist") {
            // Every scene of the book, hidden ones included, as the editor prints it.
            SceneListPdfInput list;
            list.title = project->title;
            list.author = project->author;
            // Loads the scenes again because the list built earlier has already lost the hidden
            // ones.
            for (const Scene& s : repository.loadScenes(bookId))
                list.scenes << s;
            // Stricter than fileForName: the path must also belong to an existing file, otherwise
            // the image counts as not set.
            const auto existing = [&fileForName](const std::optional<QString>& name) -> std::optional<QString> {
                const std::optional<QString> path = fileForName(name);
                return path && QFileInfo(*path).isFile() ? path : std::nullopt;
            };
            list.coverImage = existing(project->coverImageFile);
            list.backCoverImage = existing(project->backCoverImageFile);
            list.compact = args.isSet(QStringLiteral("compact"));
            list.withIdea = args.isSet(QStringLiteral("with-idea"));
            // Only the exact code "de" turns hyphenation on; a value such as "de-AT" leaves it
            // off.
            list.hyphenate = project->language == QLatin1String("de");
            list.sceneImageOf = [&existing](const Scene& scene) { return existing(scene.imageFile); };
            // Waiting inside this statement keeps the temporary service alive until the PDF is
            // done, and also the local lookup functions that the list refers to.
            const QByteArray bytes = await(SceneListPdfService().buildPdf(std::move(list)));
            return writeFile(QDir(outDir).filePath(QStringLiteral("scenelist.pdf")), bytes) ? 0 : 1;
        }

        // The arguments and options set up from here on serve both the interior and the film; the
        // wrap cover later takes its bleed and trim size from the same options.
        PdfExportService service;
        PdfBuildArgs build;
        build.project = *project;
        build.scenes = scenes;
        build.fileForName = fileForName;
        build.imprint.publisherName = publisher;
        PdfBuildOptions options;
        options.bleedMm = optionalNumber(args, QStringLiteral("bleed")).value_or(0);
        options.cropMarks = args.isSet(QStringLiteral("crop-marks"));
        // The conversion cuts off decimals: "4.8" becomes 4. Without the option the multiple is 1.
        options.pageMultiple = int(optionalNumber(args, QStringLiteral("page-multiple")).value_or(1));
        options.padToPages = int(optionalNumber(args, QStringLiteral("pad-to")).value_or(0));
        options.coverAtEnd = args.isSet(QStringLiteral("cover-at-end"));
        options.backCoverAtStart = args.isSet(QStringLiteral("back-cover-at-start"));
        options.includeCover = !args.isSet(QStringLiteral("no-cover"));
        options.includeBackCover = !args.isSet(QStringLiteral("no-back-cover"));
        options.forceBackCover = args.isSet(QStringLiteral("force-back-cover"));
        options.showPageNumbers = !args.isSet(QStringLiteral("no-page-numbers"));
        options.imageDpi = optionalNumber(args, QStringLiteral("dpi")).value_or(300);
        options.jpegQuality = int(optionalNumber(args, QStringLiteral("jpeg-quality")).value_or(95));
        if (args.isSet(QStringLiteral("format")))
            options.pageFormat = args.value(QStringLiteral("format"));
        // Both trim sizes stay optional, so "not given" reaches the service as such instead of as
        // a zero width or height.
        options.trimWidthMm = optionalNumber(args, QStringLiteral("trim-width"));
        options.trimHeightMm = optionalNumber(args, QStringLiteral("trim-height"));
        options.onProgress = [](const PdfBuildProgress& p) {
            err() << enumName(p.phase) << " " << p.done << "/" << p.total << Qt::endl;
        };
        // The print ends a text that does not fit at its last whole line;
        // every such page is named, the film inherits the same pages.
        options.onTextCuts = [&scenes](const QList<PdfTextCut>& cuts) {
            for (const PdfTextCut& cut : cuts) {
                // The index is checked against both ends of the list, since a cut need not belong
                // to a scene. In that case, or when the scene has no title, the warning goes out
                // without the title suffix.
                const QString title = cut.sceneIndex >= 0 && cut.sceneIndex < scenes.size()
                                          ? scenes[cut.sceneIndex].title.trimmed()
                                          : QString();
                err() << "Warnung: " << pdfTextCutMessage(cut);
                if (!title.isEmpty())
                    err() << QString::fromUtf8(" (Szene „%1“)").arg(title);
                err() << Qt::endl;
            }
        };

        // Counted with the same cover switches, padding and multiple as the interior options,
        // because the wrap cover is built for this number of pages. If the two drifted apart, the
        // wrap would be laid out for a different book block.
        const int pageCount = padPageCount(
            PdfExportService::interiorPageCount(build.project, scenes,
                                                {false, options.includeBackCover, options.includeCover}),
            options.padToPages, options.pageMultiple);
        if (only == u"film") {
            // The film's pages come from the book PDF at its own resolution.
            options.imageDpi = VideoExportService::kDpi;
            VideoExportRequest film;
            film.title = project->title;
            film.cinematic = args.isSet(QStringLiteral("cinematic"));
            film.secondsPerPage = optionalNumber(args, QStringLiteral("seconds")).value_or(12);
            film.pdf = await(service.buildPdf(build, options));
            // The second argument is the fallback name for the slug; the suffix keeps the film's
            // folder apart from other output in the target folder.
            film.folder = QDir(outDir).filePath(titleSlug(project->title, QStringLiteral("buch")) + u"-film");
            QDir().mkpath(film.folder);
            film.onProgress = [](const FilmProgress& p) {
                // Has to follow the order of the stage enumerators, as the value is used directly
                // as the index.
                static const char* const names[] = {"raster", "music", "encode"};
                err() << names[int(p.stage)] << " " << p.done << "/" << p.total << Qt::endl;
            };
            const VideoExportResult result = await(VideoExportService().exportFilm(film));
            // A run that could not encode the film still ends with 0; the message then names the
            // folder and the number of images.
            err() << result.frames << " Bilder in " << result.folder
                  << (result.encoded ? " · film.mp4 geschrieben" : " · ohne ffmpeg nicht kodiert") << Qt::endl;
            return 0;
        }
        // Without --only the three print files are made one after the other, and the first one
        // that cannot be written ends the run. Files finished before that stay in the folder.
        if (only.isEmpty() || only == u"interior") {
            if (!writeFile(QDir(outDir).filePath(QStringLiteral("interior.pdf")), await(service.buildPdf(build, options))))
                return 1;
        }
        if (only.isEmpty() || only == u"cover") {
            PdfCoverOptions cover;
            cover.project = *project;
            cover.publisherName = publisher;
            cover.fileForName = fileForName;
            // Only a positive number switches the frame on. Zero, a negative value or unreadable
            // text leaves the cover options at their defaults, and --bleed has no influence on
            // this single cover.
            if (const auto frame = optionalNumber(args, QStringLiteral("cover-frame")); frame && *frame > 0) {
                cover.bleed = true;
                cover.frameMm = *frame;
            }
            if (!writeFile(QDir(outDir).filePath(QStringLiteral("cover.pdf")), await(service.buildCoverPdf(cover))))
                return 1;
        }
        if (only.isEmpty() || only == u"wrap") {
            PdfWrapCoverOptions wrap;
            wrap.pageCount = pageCount;
            wrap.project = *project;
            wrap.publisherName = publisher;
            wrap.fileForName = fileForName;
            // The command line wins over the width stored with the book: --spine 4.5 beats a
            // stored 6. Even --spine 0 counts as given, since only an empty optional falls
            // through. If neither exists, the field stays empty and the page count and paper
            // thickness are still passed along.
            wrap.spineWidthMm = optionalNumber(args, QStringLiteral("spine"));
            if (!wrap.spineWidthMm && project->spineWidthMm)
                wrap.spineWidthMm = double(*project->spineWidthMm);
            wrap.bleedMm = options.bleedMm;
            wrap.caliperMm = optionalNumber(args, QStringLiteral("caliper")).value_or(0.12);
            wrap.trimWidthMm = options.trimWidthMm;
            wrap.trimHeightMm = options.trimHeightMm;
            if (!writeFile(QDir(outDir).filePath(QStringLiteral("wrap.pdf")), await(service.buildWrapCoverPdf(wrap))))
                return 1;
        }
    } catch (const std::exception& e) {
        // Also receives exceptions that await() rethrows from the services, so a failed build ends
        // here with a message and exit code 1.
        err() << "Export fehlgeschlagen: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    return 0;
}
