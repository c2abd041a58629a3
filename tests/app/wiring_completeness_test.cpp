// Every function slot the app fills is either filled by the real start-up or
// listed below with a reason. A struct's callable members are read from its
// header, so a new slot fails here until it is filled or listed.
#include "app/account_openers.h"
#include "app/annotation_list_opener.h"
#include "app/book_jobs_openers.h"
#include "app/cover_design_openers.h"
#include "app/designer_openers.h"
#include "app/image_set_openers.h"
#include "app/new_book_wizard_launch.h"
#include "app/presentation_gate_env.h"
#include "app/root_view.h"
#include "app/settings_openers.h"
#include "app/subject_manager_openers.h"
#include "screens/cinema/cinema_screen.h"
#include "screens/home/home_screen.h"
#include "screens/presentation_gate/presentation_gate_screen.h"
#include "screens/pdf_preview/pdf_preview_screen.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/storybook_designer/designer_context.h"
#include "widgets/image_viewer.h"
#include "screens/storybook_designer/extra_pages_env.h"
#include "widgets/prompt_composer.h"
#include "widgets/screen_hooks.h"
#include "running_app.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

/// Slots that stay empty in the running program, each with its reason.
const QMap<QString, QString>& allowedUnset()
{
    // Keys have the form checkFilled builds, struct name, "::" and member, for example
    // "ImageSetsScreen::Deps::recomputeStyleRefs". The list is empty, so no slot is excused by it.
    // An entry whose slot is filled after all is reported as a problem, which keeps the list from
    // going stale.
    static const QMap<QString, QString> list{};
    return list;
}

/// Slots another change fills; to be emptied once that change is in.
const QMap<QString, QString>& pendingElsewhere()
{
    // Same keys as in allowedUnset(), but an entry here only excuses an empty slot. Once the slot
    // is filled nothing reports the entry, so it has to be removed by hand.
    static const QMap<QString, QString> list{};
    return list;
}

/// The callable members of `structName` ("Outer::Inner" for a nested one)
/// as declared in `header`: std::function members and members of a
/// std::function alias declared in the struct.
QStringList callableMembers(const QString& header, const QString& structName)
{
    // The header is read as text when the test runs, from the source tree relative to the fixtures
    // directory. The tree must therefore be present where the test runs.
    QFile file(QStringLiteral(BILVARO_TEST_FIXTURES "/../../src/") + header);
    // Each failure comes back as a made-up member name rather than an empty list. No slot has such
    // a name, so checkFilled reports it as not listed, and a moved header or renamed struct fails
    // the test instead of passing with nothing to check.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot read %1>").arg(header)};
    const QString text = QString::fromUtf8(file.readAll());
    QString name = structName;
    qsizetype from = 0;
    // For a nested struct the search for the inner name starts behind the outer type's opening
    // brace, so a struct of the same name earlier in the header is not taken. Only the first two
    // parts are used, which allows one level of nesting.
    if (structName.contains(QLatin1String("::"))) {
        const QStringList parts = structName.split(QStringLiteral("::"));
        // Between the name and the brace anything but a semicolon or brace may stand, so a class
        // with base classes matches while a forward declaration does not.
        const QRegularExpressionMatch outer =
            QRegularExpression(QStringLiteral("\\b(class|struct)\\s+%1\\b[^;{]*\\{").arg(parts[0])).match(text);
        if (!outer.hasMatch())
            return {QStringLiteral("<no %1 in %2>").arg(parts[0], header)};
        from = outer.capturedEnd();
        name = parts[1];
    }
    // Here the brace must follow the name directly, so a checked struct has to be declared with
    // the struct keyword and without base classes. Otherwise it is reported as not found.
    const QRegularExpressionMatch open =
        QRegularExpression(QStringLiteral("\\bstruct\\s+%1\\s*\\{").arg(name)).match(text, from);
    if (!open.hasMatch())
        return {QStringLiteral("<no %1 in %2>").arg(structName, header)};
    // Walks to the matching closing brace and stops one character behind it, which is why the
    // length below subtracts 1. For "{a;}" the body starts at 1 and end stops at 4, so 4 - 1 - 1 =
    // 2 characters remain: "a;".
    qsizetype end = open.capturedEnd();
    for (int depth = 1; depth > 0 && end < text.size(); ++end)
        depth += text[end] == u'{' ? 1 : text[end] == u'}' ? -1 : 0;
    QString body = text.mid(open.capturedEnd(), end - 1 - open.capturedEnd());
    // Comments must go before the split, since a semicolon inside one would cut a declaration in
    // two.
    body.remove(QRegularExpression(QStringLiteral("//[^\\n]*")));
    // Statements at the struct's own level; nested structs stay one statement.
    QStringList statements;
    QString current;
    int depth = 0;
    // Only a semicolon outside all inner braces ends a statement. "int a; struct N { int b; };"
    // gives "int a" and "struct N { int b; }", so callables inside N are not taken for members of
    // the outer struct. simplified() turns line breaks into single spaces, which the matching
    // below relies on.
    for (const QChar c : body) {
        depth += c == u'{' ? 1 : c == u'}' ? -1 : 0;
        if (c == u';' && depth == 0) {
            statements << current.simplified();
            current.clear();
        } else {
            current += c;
        }
    }
    // One pass is enough to know the aliases, because C++ needs an alias to be declared before a
    // member uses it.
    QSet<QString> aliases;
    QStringList out;
    static const QRegularExpression alias(QStringLiteral("^using (\\w+) = std::function<"));
    static const QRegularExpression identifier(QStringLiteral("^(\\w+)"));
    for (const QString& s : statements) {
        if (const auto m = alias.match(s); m.hasMatch()) {
            aliases.insert(m.captured(1));
            continue;
        }
        QString rest;
        if (s.startsWith(QLatin1String("std::function<"))) {
            // The template's end is the bracket that brings the count back to 0, not the first
            // one. In "std::function<QList<int>(int)> load = {}" the count goes 1, 2, 1, 0, and
            // the rest is "load = {}", from which the identifier pattern takes "load".
            int angle = 0;
            qsizetype k = 0;
            for (; k < s.size(); ++k) {
                angle += s[k] == u'<' ? 1 : s[k] == u'>' ? -1 : 0;
                if (s[k] == u'>' && angle == 0)
                    break;
            }
            rest = s.mid(k + 1).trimmed();
        } else if (aliases.contains(s.section(u' ', 0, 0))) {
            // The type is a single word here, so everything after the first space begins with the
            // member's name.
            rest = s.section(u' ', 1);
        } else {
            // Other members, interface pointers among them, are not callables and are left out.
            // This is why the test asks for the host objects separately.
            continue;
        }
        if (const auto m = identifier.match(rest); m.hasMatch())
            out << m.captured(1);
    }
    return out;
}

template <class T>
struct Slot {
    QString name;
    std::function<bool(const T&)> isSet;
};
// The name is made from the member itself, so a renamed member stops the build instead of leaving
// a stale string. The bool(...) cast is written out because std::function and smart pointers
// convert to bool only explicitly in a return statement.
#define SLOT(T, member) Slot<T>{QStringLiteral(#member), [](const T& s) { return bool(s.member); }}

/// One filled set: the slots checked, and the callables whose emptiness
/// means a built-in standard (the standard dialog, the system clipboard)
/// rather than a missing feature.
template <class T>
void checkFilled(const QString& structName, const QString& header, const T& filled,
                 const std::vector<Slot<T>>& checked, const QStringList& standardWhenEmpty, QStringList& problems)
{
    // Names in standardWhenEmpty only count as known; whether they are filled is not checked.
    QSet<QString> listed(standardWhenEmpty.begin(), standardWhenEmpty.end());
    for (const Slot<T>& slot : checked) {
        listed.insert(slot.name);
        const QString key = structName + QStringLiteral("::") + slot.name;
        const bool excused = allowedUnset().contains(key) || pendingElsewhere().contains(key);
        // An empty slot is a problem unless one of the two lists excuses it.
        if (!slot.isSet(filled) && !excused)
            problems << key + QStringLiteral(" is not filled by the app");
        if (slot.isSet(filled) && allowedUnset().contains(key))
            problems << key + QStringLiteral(" is filled now: take it off the allow-list");
    }
    // The opposite direction: each callable found in the header must be known to the caller. With
    // both lists empty, as for HomeDeps, the check passes only while the struct declares no
    // callable at all, so the first one added is reported.
    for (const QString& member : callableMembers(header, structName))
        if (!listed.contains(member))
            problems << structName + QStringLiteral("::") + member + QStringLiteral(" is not in this test's list");
}

} // namespace

TEST(WiringCompleteness, EverySlotTheAppFillsIsFilledOrListedWithAReason)
{
    RunningApp app;
    // These are ASSERTs because the code below uses the context and the book; without them there
    // is nothing to inspect. Later gaps are collected in problems instead, so one run names them
    // all.
    ASSERT_TRUE(app.running());
    AppContext& ctx = app.context();
    const QString bookId = app.createBook(QStringLiteral("Verdrahtung"));
    ASSERT_FALSE(bookId.isEmpty());
    BookEditorProvider::Ptr book = app.openBook(bookId);
    ASSERT_TRUE(book);
    QStringList problems;

    using H = HomeDeps;
    const HomeDeps shelf = homeDepsOf(ctx);
    checkFilled<H>("HomeDeps", "screens/home/home_screen.h", shelf, {}, {}, problems);
    // The null check comes first and the offers are asked for only in the other branch, so a
    // missing host gives one clear line and no crash. The later host checks follow the same
    // pattern.
    if (!shelf.host) {
        problems << QStringLiteral("HomeDeps::host is not made by the app");
    } else {
        using Screen = HomeHost::Screen;
        const QList<std::pair<Screen, QString>> screens{{Screen::settings, "settings"},
                                                        {Screen::reorder, "reorder"},
                                                        {Screen::account, "account"},
                                                        {Screen::feedback, "feedback"},
                                                        {Screen::roleSwitch, "roleSwitch"}};
        for (const auto& [screen, name] : screens)
            if (!shelf.host->offers(screen))
                problems << QStringLiteral("HomeHost does not offer ") + name;
    }

    using C = CoverDesignEnv;
    checkFilled<C>("CoverDesignEnv", "screens/cover_design/cover_design_env.h", coverDesignEnvFor(ctx),
                   {SLOT(C, readImageTexts), SLOT(C, interiorPageCount)}, {}, problems);

    using J = BookImageJobServices;
    checkFilled<J>("BookImageJobServices", "screens/book_jobs/book_image_jobs.h", imageJobServicesOf(ctx),
                   {SLOT(J, confirm), SLOT(J, host), SLOT(J, usage)}, {}, problems);

    using S = ImageSetsScreen::Deps;
    checkFilled<S>("ImageSetsScreen::Deps", "screens/image_sets/image_sets_screen.h", imageSetsDepsOf(ctx, *book),
                   {SLOT(S, recomputeStyleRefs)}, {}, problems);

    using K = ImageCleanupScreen::Deps;
    // "confirm" is passed as a callable that may stay empty, so only removeCloudImages has to be
    // filled.
    checkFilled<K>("ImageCleanupScreen::Deps", "screens/cleanup/image_cleanup_screen.h",
                   imageCleanupDepsOf(ctx, *book), {SLOT(K, removeCloudImages)}, {"confirm"}, problems);

    using A = BookAssetsEnv;
    const BookAssetsEnv tray = bookAssetsEnvOf(ctx, *book);
    // The questions are the view's own; the app hands the sketch pad and the AI actions.
    checkFilled<A>("BookAssetsEnv", "screens/book_tray/book_assets_view.h", tray, {}, {}, problems);
    if (!tray.host)
        problems << QStringLiteral("BookTrayHost: not made");
    else if (!tray.host->offersImageAi())
        problems << QStringLiteral("BookTrayHost: the image AI actions are not offered");

    using M = SubjectManagerEnv;
    const SubjectManagerEnv manager = subjectManagerEnvOf(ctx);
    checkFilled<M>("SubjectManagerEnv", "screens/subject_manager/subject_manager_screen.h", manager, {}, {},
                   problems);
    // The copy, the tray and the detection are one interface the app implements.
    if (!manager.host) {
        problems << QStringLiteral("SubjectManagerHost: not made");
    } else {
        if (!manager.host->offersCopySubjects())
            problems << QStringLiteral("SubjectManagerHost: the copy is not offered");
        if (!manager.host->offersSubjectDetection())
            problems << QStringLiteral("SubjectManagerHost: the detection is not offered");
        // The tray is tested by having it built for a parent widget, and a null result counts as
        // missing.
        QWidget trayParent;
        if (!manager.host->trayView(&trayParent, *book))
            problems << QStringLiteral("SubjectManagerHost: no tray view");
    }
    using V = SubjectViewHooks;
    checkFilled<V>("SubjectViewHooks", "screens/subject_manager/reference_lightbox.h", manager.viewHooks,
                   {SLOT(V, analyzeStyle), SLOT(V, checkAnatomy)}, {}, problems);

    using L = LightboxHooks;
    // The subject manager's lightbox has to fill all three slots. The scene editor's lightbox uses
    // the same struct with another expectation below: only removeCloudImages is required, and the
    // other two may be empty.
    const std::vector<Slot<L>> lightboxSlots{SLOT(L, openEditor), SLOT(L, describeImage),
                                             SLOT(L, removeCloudImages)};
    checkFilled<L>("LightboxHooks", "widgets/image_lightbox.h", manager.viewHooks.lightbox, lightboxSlots, {},
                   problems);
    // Kept in a variable because later checks compare its members with each other and with the
    // context; the hosts and guides are compared by identity.
    const SceneEditorEnv scene = appSceneEditorEnv(ctx, *book);
    // The scene's picture pane puts in the image editor and the description itself.
    checkFilled<L>("LightboxHooks", "widgets/image_lightbox.h", scene.imageHooks.lightbox,
                   {SLOT(L, removeCloudImages)}, {"openEditor", "describeImage"}, problems);

    using SE = SceneEditorEnv;
    // host is checked as a slot here, so the block further down that runs only with a host leaves
    // no gap unreported.
    checkFilled<SE>("SceneEditorEnv", "screens/scene_editor/scene_editor_screen.h", scene,
                    {SLOT(SE, host), SLOT(SE, checkAnatomy), SLOT(SE, textAi), SLOT(SE, checkGrammar)},
                    {"generateImage"}, problems);
    using SI = SceneImageHooks;
    checkFilled<SI>("SceneImageHooks", "screens/scene_editor/scene_image_tools.h", scene.imageHooks,
                    {SLOT(SI, host), SLOT(SI, analyzeStyle)},
                    {"generate", "draftRedraw", "checkAnatomy", "capturePhoto", "cameraAvailable", "pickImageFile",
                     "chooseExportPath", "askDelete", "readClipboard", "confirmColoring", "confirmDetailPrompt",
                     "chooseAspect"},
                    problems);
    // The notes list, the designer, the coach, the account and settings
    // screens and the picture column's screens are one host the app makes,
    // handed to the picture column too, offering every one of them.
    if (scene.host) {
        // Compares the objects themselves: a second host of the same type in the picture column
        // would be a problem too.
        if (scene.imageHooks.host != scene.host)
            problems << QStringLiteral("SceneEditorHost: not handed to the picture column");
        using Screen = SceneEditorHost::Screen;
        const QList<std::pair<Screen, QString>> screens{
            {Screen::annotationList, "annotationList"}, {Screen::designer, "designer"},
            {Screen::coach, "coach"},                   {Screen::hideCharacter, "hideCharacter"},
            {Screen::accountStatus, "accountStatus"},   {Screen::settings, "settings"},
            {Screen::trayPicker, "trayPicker"},         {Screen::sketch, "sketch"}};
        for (const auto& [screen, name] : screens)
            if (!scene.host->offers(screen))
                problems << QStringLiteral("SceneEditorHost does not offer ") + name;
    }

    using E = CinemaScreenEnv;
    checkFilled<E>("CinemaScreenEnv", "screens/cinema/cinema_screen.h", *ctx.cinemaEnv,
                   {SLOT(E, showSettings)}, {}, problems);
    // The program and the phone remote reach every presentation as the
    // interfaces the app implements once; the root view offers the next book.
    if (!ctx.cinemaEnv->host)
        problems << QStringLiteral("CinemaHost: not made");
    else if (!ctx.cinemaEnv->host->offersNextBook())
        problems << QStringLiteral("CinemaHost: the next book is not offered");
    // Not chained to the host checks above, so a missing host and a missing remote are both
    // reported in the same run.
    if (!ctx.cinemaEnv->remote)
        problems << QStringLiteral("CinemaRemoteLink: not made");

    using G = PresentationGateEnv;
    checkFilled<G>("PresentationGateEnv", "screens/presentation_gate/presentation_gate_screen.h",
                   presentationGateEnvOf(ctx), {}, {}, problems);
    // The cinema and the admin console are one interface the app implements.
    if (const PresentationGateEnv gate = presentationGateEnvOf(ctx); !gate.host)
        problems << QStringLiteral("PresentationGateHost: not made");
    else if (!gate.host->offersAdminConsole())
        problems << QStringLiteral("PresentationGateHost: the admin console is not offered");

    // The image viewer's peers are one interface the app implements; with
    // the text tools it also describes.
    if (!ctx.imageViewerPeers)
        problems << QStringLiteral("ImageViewerPeers: not made");
    else if (!ctx.imageViewerPeers->canDescribe())
        problems << QStringLiteral("ImageViewerPeers: describe not offered");

    // The picture guides, the book design screens and the presentation's
    // views are interfaces the app implements once and hands to every
    // screen that shows their buttons.
    const HomeDeps home = homeDepsOf(ctx);
    if (!ctx.blockGuides) {
        problems << QStringLiteral("PromptBlockGuides: not made");
    } else {
        // These comparisons make sense only when the guides exist: with a null pointer on both
        // sides they would be equal and prove nothing. Each screen is checked on its own, so two
        // missed hand-overs give two lines.
        if (home.bookEditor.blockGuides != ctx.blockGuides.get())
            problems << QStringLiteral("PromptBlockGuides: not handed to the book editor");
        if (scene.blockGuides != ctx.blockGuides.get())
            problems << QStringLiteral("PromptBlockGuides: not handed to the scene editor");
        if (coverDesignEnvFor(ctx).blockGuides != ctx.blockGuides.get())
            problems << QStringLiteral("PromptBlockGuides: not handed to the cover dialogs");
    }
    if (!ctx.bookDesign) {
        problems << QStringLiteral("BookDesignPeers: not made");
    } else {
        using Layout = BookDesignPeers::Layout;
        // The message shows the layout's enum value as a number, so look it up in
        // BookDesignPeers::Layout.
        for (const Layout layout : {Layout::cover, Layout::backCover, Layout::spine})
            if (!ctx.bookDesign->offersLayout(layout))
                problems << QStringLiteral("BookDesignPeers: layout %1 not offered").arg(int(layout));
        // A missing specialPages is reported as a missed hand-over as well, and the test before
        // the arrow keeps it from being dereferenced.
        if (!ctx.specialPages || ctx.specialPages->bookDesign != ctx.bookDesign.get())
            problems << QStringLiteral("BookDesignPeers: not handed to the designer");
        if (home.bookEditor.bookDesign != ctx.bookDesign.get())
            problems << QStringLiteral("BookDesignPeers: not handed to the book editor");
    }
    if (!ctx.designerCinema) {
        problems << QStringLiteral("DesignerCinemaPeers: not made");
    } else {
        if (!ctx.specialPages || ctx.specialPages->cinema != ctx.designerCinema.get())
            problems << QStringLiteral("DesignerCinemaPeers: not handed to the designer");
        // Parent for the views built below; they are really created, not just asked for.
        QWidget host;
        DesignerCinemaPeers& cinema = *ctx.designerCinema;
        if (!cinema.particleLayer(SceneParticle::snow, &host))
            problems << QStringLiteral("DesignerCinemaPeers: no particle layer");
        // The first page that fails ends the condition, so the later ones are not built and the
        // message does not say which page was missing.
        if (!cinema.dedicationPage(*book, &host) || !cinema.imprintPage(*book, &host) || !cinema.authorPage(*book, &host))
            problems << QStringLiteral("DesignerCinemaPeers: a special page is not drawn");
    }

    // The designer, the PDF preview and the settings list reach the program
    // through interfaces the app implements; the composed program offers all
    // of the designer's views and the settings' links.
    {
        using Offer = DesignerHost::Offer;
        const std::shared_ptr<DesignerHost> designer = appDesignerHost(ctx);
        // With no designer host at all each of the five offers is reported, so five such lines
        // together point to the host rather than to single views.
        for (const Offer offer : {Offer::sceneEditor, Offer::cinema, Offer::printPdf, Offer::sceneListPdf,
                                  Offer::textCuts})
            if (!designer || !designer->offers(offer))
                problems << QStringLiteral("DesignerHost: offer %1 not offered").arg(int(offer));
    }
    // Either missing part, the preview or its host, leads to the same message.
    if (!ctx.pdfPreview || !ctx.pdfPreview->host)
        problems << QStringLiteral("PdfPreviewHost: not made");
    {
        using Link = SettingsAreas::Link;
        const SettingsScreenDeps settings = settingsScreenDepsOf(ctx);
        if (!settings.areas)
            problems << QStringLiteral("SettingsAreas: not made");
        else
            for (const Link link : {Link::authorManager, Link::podSettings})
                if (!settings.areas->offers(link))
                    problems << QStringLiteral("SettingsAreas: link %1 not offered").arg(int(link));
    }

    if (!newBookWizardDeps(ctx).switches)
        problems << QStringLiteral("NewBookWizardSwitches: not made");
    {
        using Screen = AdminConsoleHost::Screen;
        const AdminConsoleEnv console = adminConsoleEnvOf(ctx);
        if (!console.host) {
            problems << QStringLiteral("AdminConsoleHost: not made");
        } else {
            // The flag says whether the service behind a screen exists. Without ctx.admin, neither
            // monitoring nor sentMails is demanded, and without ctx.theme the appearance screen is
            // not, so a missing service does not count as a wiring gap.
            const std::pair<Screen, bool> screens[] = {{Screen::monitoring, bool(ctx.admin)},
                                                       {Screen::sentMails, bool(ctx.admin)},
                                                       {Screen::appearance, bool(ctx.theme)}};
            for (const auto& [screen, withService] : screens)
                if (withService && !console.host->offers(screen))
                    problems << QStringLiteral("AdminConsoleHost: screen %1 not offered").arg(int(screen));
        }
    }

    // An EXPECT, so the limit below is still checked and the book is still disposed of when
    // problems were found.
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    // Limits allowedUnset() only; entries in pendingElsewhere() are not counted.
    EXPECT_LE(allowedUnset().size(), 5) << "the allow-list is for a handful of reasoned exceptions";
    // Called while app and its context still exist, since app was declared first and is destroyed
    // last.
    book->dispose();
}
