/*
 * Follows a new feedback entry from the form to the server. Image conversion, log redaction and
 * the choice of context are tested as plain functions, then the form by itself, then the screen's
 * create call from dialog to reload. The first create test uses a fake service; the second runs
 * the real service on a scripted backend, so it also checks the upload and the submitted fields,
 * and ends with a manager closing the entry. Both use ScriptedDialogs, where a hook that is set
 * replaces one dialog.
 */
#include "screens/feedback/feedback_new_dialog.h"
#include "screens/feedback/feedback_rules.h"
#include "screens/feedback/feedback_screen.h"

#include "providers/cloud_provider.h"
#include "services/cloud/scripted_backend.h"
#include "services/cloud/supabase_feedback_service.h"

#include "support/event_wait.h"
#include "support/fake_feedback_service.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace feedback;

namespace {

// Encodes in memory, so the tests need no image files; the format name selects the encoder, as in
// "PNG" or "JPEG".
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage sample()
{
    // The sides differ, so a conversion that swapped width and height would be noticed. The format
    // has no alpha channel, which suits JPEG as well.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

// The CRC-32 that PNG demands, computed bit by bit without a table: the register starts with all
// bits set and is inverted at the end. A wrong sum could make a decoder reject the file for that
// reason, before its size matters.
quint32 crc32Of(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        // Without the cast, a byte from 0x80 upwards could be extended with its sign and flip the
        // upper 24 bits of the register.
        crc ^= static_cast<unsigned char>(ch);
        // Each round shifts out the lowest bit. Zero minus that bit is a mask of all ones or all
        // zeros, so the polynomial is applied exactly when the bit was 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Writes one PNG chunk: length, type, data, checksum. The length counts the data alone, while the
// checksum covers type and data. An empty IEND therefore has length 0 and a checksum over its four
// letters. The type must have at least four characters.
void appendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    char len[4];
    qToBigEndian<quint32>(data.size(), len);
    out.append(len, 4);
    QByteArray body(type, 4);
    body += data;
    out += body;
    char crc[4];
    qToBigEndian<quint32>(crc32Of(body), crc);
    out.append(crc, 4);
}

/// A PNG that claims 30000 × 30000 pixels but carries almost no data.
QByteArray hugePngHeader()
{
    // The length is given because this is binary data. The escape \x89 ends before the P, which is
    // no hex digit.
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    // IHDR has exactly 13 bytes: width and height with four each, then bit depth, colour type,
    // compression, filter and interlace. The last three stay 0.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(30000, ihdr.data());
    qToBigEndian<quint32>(30000, ihdr.data() + 4);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 6;  // RGBA
    appendChunk(out, "IHDR", ihdr);
    appendChunk(out, "IDAT", QByteArray::fromHex("789c030000000001"));
    appendChunk(out, "IEND", {});
    return out;
}

// Holds book and scene only. System name and log are left out because submitContext adds them
// later.
FeedbackContext bookContext()
{
    FeedbackContext c;
    c.bookId = QStringLiteral("b1");
    c.bookTitle = QStringLiteral("Mia und der Mond");
    c.sceneId = QStringLiteral("s3");
    c.sceneTitle = QStringLiteral("Die Brücke");
    c.sceneNumber = 3;
    return c;
}

/// A clipboard that holds `bytes`.
class ClipboardImage : public FeedbackSystemImages {
public:
    explicit ClipboardImage(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    std::optional<QByteArray> readClipboard() override { return m_bytes; }

private:
    QByteArray m_bytes;
};

/// A fixed system name and log, no stored keys.
class SystemSources : public FeedbackReportSources {
public:
    explicit SystemSources(QString log) : m_log(std::move(log)) {}
    QString osVersion() const override { return QStringLiteral("Debian GNU/Linux 12"); }
    QString logTail() const override { return m_log; }
    // With no known keys to search for, the redaction in the create tests has to succeed by the
    // patterns alone.
    QStringList secrets() const override { return {}; }

private:
    QString m_log;
};

/// The board's own dialogs, except those a test scripts.
class ScriptedDialogs : public FeedbackBoardDialogs {
public:
    ScriptedDialogs() : FeedbackBoardDialogs(nullptr) {}

    // A hook left empty passes the call on to the real dialog. A hook that is set runs at once
    // inside the call, and its result is wrapped in a finished future.
    std::function<std::optional<QString>(const QString& initial)> onAskText;
    std::function<std::optional<FeedbackDraft>(FeedbackKind, const std::optional<FeedbackContext>&)> onNewEntry;
    std::function<void(const QString&)> onNotify;

    QFuture<std::optional<QString>> askText(QWidget* board, const QString& title, const QString& hint,
                                            const QString& initial, int maxLines) override
    {
        if (!onAskText)
            return FeedbackBoardDialogs::askText(board, title, hint, initial, maxLines);
        return QtFuture::makeReadyFuture(onAskText(initial));
    }
    QFuture<std::optional<FeedbackDraft>> newEntry(QWidget* board, FeedbackKind kind,
                                                   const std::optional<FeedbackContext>& context) override
    {
        if (!onNewEntry)
            return FeedbackBoardDialogs::newEntry(board, kind, context);
        return QtFuture::makeReadyFuture(onNewEntry(kind, context));
    }
    void notify(QWidget* board, const QString& text, SnackKind kind) override
    {
        if (!onNotify)
            return FeedbackBoardDialogs::notify(board, text, kind);
        onNotify(text);
    }
};

} // namespace

TEST(FeedbackSubmitRules, ToPngPassesPngAndConvertsOthers)
{
    const QByteArray png = encoded(sample(), "PNG");
    ASSERT_TRUE(toPng(png));
    // An image that is PNG already must not be encoded again, so the bytes are compared and not
    // just the picture.
    EXPECT_EQ(*toPng(png), png) << "byte for byte";
    const std::optional<QByteArray> fromJpeg = toPng(encoded(sample(), "JPEG"));
    ASSERT_TRUE(fromJpeg);
    EXPECT_TRUE(fromJpeg->startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(*fromJpeg).size(), QSize(40, 30));
    // Bytes that are no image give an empty optional, not an empty PNG.
    EXPECT_FALSE(toPng(QByteArray("nonsense bytes")));
}

TEST(FeedbackSubmitRules, LargeImagesAreBoundedAndScaled)
{
    // The huge header neither allocates 3.6 GB nor hangs: no image comes back.
    EXPECT_TRUE(decodeImageLimited(hugePngHeader()).isNull());
    QImage wide(5000, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    // Passed as BMP so that the image has to go through the conversion. The width of 5000 is
    // reduced to 4096, a factor of 0.8192, which turns the height of 100 into 81.92; the tolerance
    // of 1 allows for rounding.
    const std::optional<QByteArray> png = toPng(encoded(wide, "BMP"));
    ASSERT_TRUE(png);
    const QSize size = QImage::fromData(*png).size();
    EXPECT_EQ(size.width(), 4096);
    EXPECT_NEAR(size.height(), 82, 1);
}

TEST(FeedbackSubmitRules, LogRedaction)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // The first three are found by their form: a word after Bearer, a key starting with sk-, and a
    // token in three parts. The fourth has no telling form and is found only because it is passed
    // in as a known key. The last contains "sk" and a hyphen but must stay whole. The text around
    // a match is kept.
    const Case cases[] = {
        {"Authorization: Bearer abc.def-123", "Authorization: Bearer [entfernt]"},
        {"key=sk-proj-ABCDEF1234567890 used", "key=[entfernt] used"},
        {"token eyJhbGciOi.eyJzdWIiOiIx.c2lnbmF0dXJl end", "token [entfernt] end"},
        {"lt key MYLANGUAGETOOLKEY ok", "lt key [entfernt] ok"},
        {"plain sketch-line stays", "plain sketch-line stays"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(redactLog(QString::fromUtf8(c.in), {QStringLiteral("MYLANGUAGETOOLKEY")}), QString::fromUtf8(c.out));
}

TEST(FeedbackSubmitRules, ContextForBugsAndIdeas)
{
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines << QStringLiteral("line %1 Bearer tok%1").arg(i);
    const QString log = lines.join('\n');
    const FeedbackContext bug =
        submitContext(bookContext(), true, FeedbackKind::bug, QStringLiteral("Debian 12"), log);
    ASSERT_TRUE(bug.logTail);
    // The 80 lines are cut to 60, and none of those may still show a token.
    EXPECT_EQ(bug.logTail->split('\n').size(), 60);
    EXPECT_FALSE(bug.logTail->contains(QStringLiteral("tok")));
    EXPECT_EQ(bug.bookTitle, QStringLiteral("Mia und der Mond"));
    const Json json = bug.toJson();
    EXPECT_TRUE(json.contains("log_tail"));
    EXPECT_TRUE(json.contains("os_version"));

    // The log is passed here too, but an idea does not carry it. With attaching switched off the
    // book is dropped as well, and the system name is all that remains.
    const FeedbackContext idea = submitContext(bookContext(), false, FeedbackKind::idea, QStringLiteral("Debian 12"), log);
    EXPECT_FALSE(idea.logTail);
    EXPECT_FALSE(idea.bookId);
    EXPECT_EQ(idea.osVersion, QStringLiteral("Debian 12"));
}

TEST(FeedbackNewForm, TemplatesSwapOnlyWhileUntouched)
{
    FeedbackNewDialog dialog(FeedbackKind::bug, std::nullopt);
    EXPECT_EQ(dialog.descriptionField()->toPlainText(), descriptionTemplate(FeedbackKind::bug));
    EXPECT_EQ(descriptionTemplate(FeedbackKind::bug),
              "Was habe ich gemacht?\n\n\nWas ist passiert?\n\n\nWas habe ich erwartet?\n");
    // The text still equals the bug template, so it counts as untouched and is swapped.
    dialog.setKind(FeedbackKind::idea);
    EXPECT_EQ(dialog.descriptionField()->toPlainText(), "Was möchte ich erreichen?\n\n\nWie könnte es aussehen?\n");
    dialog.descriptionField()->setPlainText(QStringLiteral("Eigener Text"));
    dialog.setKind(FeedbackKind::bug);
    EXPECT_EQ(dialog.descriptionField()->toPlainText(), "Eigener Text");
    // Blanks alone count as untouched too, so this change of kind brings the template back.
    dialog.descriptionField()->setPlainText(QStringLiteral("   "));
    dialog.setKind(FeedbackKind::idea);
    EXPECT_EQ(dialog.descriptionField()->toPlainText(), descriptionTemplate(FeedbackKind::idea));
}

TEST(FeedbackNewForm, TitleRequiredAndAttachOnlyWithBook)
{
    FeedbackNewDialog noBook(FeedbackKind::idea, std::nullopt);
    EXPECT_EQ(noBook.attachBox(), nullptr);
    EXPECT_FALSE(noBook.submitButton()->isEnabled());
    // Blanks do not make a title, so the button stays disabled.
    noBook.titleField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(noBook.submitButton()->isEnabled());
    // The field cuts 200 characters to its limit of 120, even when the text is set by code.
    noBook.titleField()->setText(QString(200, 'x'));
    EXPECT_EQ(noBook.titleField()->text().size(), 120);
    EXPECT_TRUE(noBook.submitButton()->isEnabled());
    EXPECT_FALSE(noBook.draft().attachContext);

    FeedbackNewDialog withBook(FeedbackKind::idea, bookContext());
    // The box exists only if the form was given a book context, and it starts out checked. Without
    // it the draft says not to attach.
    ASSERT_NE(withBook.attachBox(), nullptr);
    EXPECT_TRUE(withBook.draft().attachContext);
    withBook.attachBox()->setChecked(false);
    EXPECT_FALSE(withBook.draft().attachContext);
}

TEST(FeedbackNewForm, ScreenshotConvertsOnWorkerAndCanBeRemoved)
{
    const QByteArray jpeg = encoded(sample(), "JPEG");
    FeedbackNewDialog dialog(FeedbackKind::idea, std::nullopt, std::make_shared<ClipboardImage>(jpeg));
    // isVisible is true only for a child of a shown window, so the button checks below need the
    // dialog on screen.
    dialog.show();
    dialog.pasteClipboard();
    // The paste call returns before the image is converted; the result arrives through the event
    // loop, so the test has to keep that running.
    ASSERT_TRUE(pumpUntil([&] { return dialog.screenshot().has_value(); }));
    EXPECT_TRUE(dialog.screenshot()->startsWith("\x89PNG"));
    EXPECT_FALSE(dialog.fileButton()->isVisible());
    EXPECT_TRUE(dialog.removeButton()->isVisible());
    dialog.removeButton()->click();
    EXPECT_FALSE(dialog.screenshot());
    EXPECT_TRUE(dialog.fileButton()->isVisible());

    // A failed conversion leaves no change to wait for, so here the test waits for the returned
    // future itself.
    pumpUntilFinished(dialog.attachImage(QByteArray("kaputt")));
    EXPECT_FALSE(dialog.screenshot()) << "undecodable: no screenshot, buttons stay";
}

TEST(FeedbackNewForm, Shot)
{
    uicheck::ThemeScope look;
    // With a book context, so that the picture and the check include the attach box.
    FeedbackNewDialog dialog(FeedbackKind::bug, bookContext());
    dialog.resize(680, 640);
    dialog.titleField()->setText(QStringLiteral("Export bricht bei Szene 3 ab"));
    saveWidgetShot(dialog, "feedback_new_dialog");
    uicheck::expectUiClean(dialog, "feedback_new_dialog");
}

TEST(FeedbackCreate, UploadsSubmitsWithContextAndReloads)
{
    CloudProvider cloud;
    UserProfile p;
    p.tester = true;
    cloud.setSignedIn(AuthUser{QStringLiteral("u1"), QStringLiteral("u1@example.org")}, p);
    FakeFeedbackService service;
    QStringList messages;
    FeedbackScreenDeps deps;
    deps.service = &service;
    deps.cloud = &cloud;
    deps.bookContext = bookContext();
    // Two kinds of secrets, an sk- key and a Bearer token, which must both be gone from the
    // submitted log.
    deps.sources = std::make_shared<SystemSources>(
        QStringLiteral("10:00:00 OPENAI sk-secretsecret123\n10:00:01 Bearer abc"));
    const QByteArray png = encoded(sample(), "PNG");
    // Starts with the kind that is not expected, so the later check passes only if the screen
    // really hands over bug.
    FeedbackKind offeredKind = FeedbackKind::idea;
    auto dialogs = std::make_shared<ScriptedDialogs>();
    dialogs->onNotify = [&](const QString& text) { messages << text; };
    dialogs->onNewEntry = [&](FeedbackKind kind, const std::optional<FeedbackContext>&) {
        offeredKind = kind;
        FeedbackDraft d;
        d.kind = FeedbackKind::bug;
        d.title = QStringLiteral("Absturz");
        d.body = QStringLiteral("Schritte");
        d.attachContext = true;
        d.screenshot = png;
        return std::optional(d);
    };
    deps.dialogs = dialogs;
    FeedbackScreen screen(deps);
    pumpUntil([&] { return !screen.isLoading(); });
    FeedbackFilter f;
    f.kind = FeedbackKind::bug;
    // The active filter decides which kind the form for a new entry starts with.
    screen.setFilter(f);
    const int lists = service.count("list");
    pumpUntilFinished(QFuture<void>(screen.create()));
    EXPECT_EQ(offeredKind, FeedbackKind::bug);
    EXPECT_EQ(service.uploaded, png);
    // The path in the submission is the one the fake returned for the upload, so the image has to
    // be uploaded before the entry is submitted.
    EXPECT_TRUE(service.calls.contains(QStringLiteral("submit:bug,Absturz,uid/shot.png,0.9.4,") + runningPlatform()));
    // Ties this test to Linux, as the next one does by expecting the same platform.
    EXPECT_EQ(runningPlatform(), "linux");
    EXPECT_EQ(service.submittedContext.bookTitle, QStringLiteral("Mia und der Mond"));
    ASSERT_TRUE(service.submittedContext.logTail);
    EXPECT_FALSE(service.submittedContext.logTail->contains(QStringLiteral("secret")));
    EXPECT_FALSE(service.submittedContext.logTail->contains(QStringLiteral("abc")));
    // Comparing the whole list shows that the thanks are the only message.
    EXPECT_EQ(messages, QStringList{Texts::thanks()});
    EXPECT_EQ(service.count("list"), lists + 1);

    // Runs the same draft again with a service that refuses. The error code reaches the user as
    // the tester text.
    service.onSubmit = [] { return FakeFeedbackService::fail<QString>(FeedbackException("not_tester")); };
    pumpUntilFinished(QFuture<void>(screen.create()));
    EXPECT_EQ(messages.last(), Texts::testerText());
}

TEST(FeedbackCreate, TesterFilesABugAndAManagerMarksItDone)
{
    ScriptedBackend backend;
    backend.procedures["feedback_list"] = Json::array();
    backend.procedures["feedback_submit"] = Json{{"ok", true}, {"id", "f-1"}};
    SupabaseFeedbackService service(backend);

    CloudProvider tester;
    UserProfile testerProfile;
    testerProfile.tester = true;
    tester.setSignedIn(AuthUser{QStringLiteral("u-1"), QStringLiteral("t@example.org")}, testerProfile);
    FeedbackScreenDeps deps;
    deps.service = &service;
    deps.cloud = &tester;
    deps.bookContext = bookContext();
    deps.sources = std::make_shared<SystemSources>(QStringLiteral("10:00:00 request with Bearer abc.def"));
    const QByteArray jpeg = encoded(sample(), "JPEG");
    auto dialogs = std::make_shared<ScriptedDialogs>();
    dialogs->onNotify = [](const QString&) {};
    // Builds and fills a real form inside the hook, running the event loop until the image is
    // converted. The draft is returned by value because the form ends with the hook.
    dialogs->onNewEntry = [&](FeedbackKind, const std::optional<FeedbackContext>& context) {
        // The real form converts the picked image on its worker.
        FeedbackNewDialog form(FeedbackKind::bug, context, std::make_shared<ClipboardImage>(jpeg));
        form.titleField()->setText(QStringLiteral("Export bricht ab"));
        form.pasteClipboard();
        pumpUntil([&] { return form.screenshot().has_value(); });
        return std::optional(form.draft());
    };
    deps.dialogs = dialogs;
    {
        // Kept in its own scope, so the tester's board is gone before the account is exchanged for
        // the manager's.
        FeedbackScreen board(deps);
        pumpUntil([&] { return !board.isLoading(); });
        pumpUntilFinished(QFuture<void>(board.create()));
    }
    ASSERT_EQ(backend.uploads.size(), 1);
    EXPECT_EQ(backend.uploads[0].bucket, "feedback");
    // A folder named after the user id, then a name of 36 characters, the length of a UUID without
    // braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^u-1/[0-9a-f-]{36}\\.png$")).match(backend.uploads[0].path).hasMatch())
        << backend.uploads[0].path.toStdString();
    EXPECT_TRUE(backend.uploads[0].bytes.startsWith("\x89PNG"));
    Json submitted;
    // Other procedures are recorded in the same list, so the submission is picked out by its name.
    for (const auto& call : backend.calls)
        if (call.name == "feedback_submit")
            submitted = call.body;
    EXPECT_EQ(submitted["p_kind"], "bug");
    EXPECT_EQ(submitted["p_app_version"], "0.9.4");
    EXPECT_EQ(submitted["p_platform"], "linux");
    // Ties the entry to its image: the submitted path must be the one the file was uploaded to.
    EXPECT_EQ(submitted["p_screenshot_path"], backend.uploads[0].path.toStdString());
    EXPECT_EQ(submitted["p_context"]["book_id"], "b1");
    EXPECT_EQ(submitted["p_context"]["os_version"], "Debian GNU/Linux 12");
    EXPECT_EQ(submitted["p_context"]["log_tail"], "10:00:00 request with Bearer [entfernt]");

    // The manager sees the entry and marks it done in a version.
    backend.procedures["feedback_list"] = Json::array({Json{{"id", "f-1"}, {"kind", "bug"}, {"title", "Export bricht ab"},
                                                            {"status", "open"}, {"votes", 0}}});
    backend.procedures["admin_feedback_set_status"] = Json{{"ok", true}};
    CloudProvider manager;
    UserProfile admin;
    admin.role = UserRole::admin;
    manager.setSignedIn(AuthUser{QStringLiteral("u-2"), QStringLiteral("a@example.org")}, admin);
    deps.cloud = &manager;
    // Accepts the suggested version unchanged, so the 0.9.4 checked at the end is the one the
    // screen filled in.
    dialogs->onAskText = [](const QString& initial) { return std::optional(initial); };
    FeedbackScreen board(deps);
    pumpUntil([&] { return !board.isLoading(); });
    // Must stop the test if the list is empty, because the lines below read the first entry.
    ASSERT_EQ(board.entries().size(), 1);
    // Goes through the card's menu value like a click. It gives no future to wait for, so the test
    // watches the status instead.
    board.card("f-1")->choose(QStringLiteral("status:done"));
    pumpUntil([&] { return board.entries()[0].status == FeedbackStatus::done; });
    EXPECT_EQ(board.entries()[0].doneVersion, "0.9.4");
    EXPECT_EQ(backend.calls.last().body["p_done_version"], "0.9.4");
}
