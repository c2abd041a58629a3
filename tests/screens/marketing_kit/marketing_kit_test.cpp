/*
 * Checks the marketing rules as plain functions, then the screen that builds, edits and exports a
 * kit. The screen tests run on a fake writer that leaves its promises in the fixture, so a test
 * decides when a request ends and whether it gives a result or an error. After ending one, the
 * test pumps the event loop until the screen has taken the outcome in. The faked desktop functions
 * answer from savePath and record what was opened or copied, so savePath has to be set before an
 * export.
 */
#include "screens/marketing_kit/marketing_kit_screen.h"
#include "screens/marketing_kit/marketing_rules.h"

#include "support/event_wait.h"
#include "support/temp_dir.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

// Named, so that the helpers of test files compiled as one unit do not clash.
namespace marketingkittest {

// Leaves several sections at their defaults, so the tests can see how empty ones are handled. The
// second blurb has a line break of its own, which tells a break inside an entry from the separator
// between entries.
MarketingKit sampleKit()
{
    MarketingKit kit;
    kit.tagline = QStringLiteral("Mut passt in jede Tasche.");
    kit.blurbs = {QStringLiteral("Igel Ida sucht ihr Zuhause."), QStringLiteral("Zwei Zeilen\nüber Ida.")};
    kit.usps = {QStringLiteral("Zum Vorlesen")};
    kit.keywords = {QStringLiteral("Igel"), QStringLiteral("Mut")};
    kit.pressText = QStringLiteral("Ein Buch über Mut.");
    return kit;
}

TEST(MarketingRules, InstructionsFollowKdpToneAndPlatform)
{
    // The keys are plain ASCII, but the expected texts hold umlauts and dashes and so are read as
    // UTF-8. The KDP flag turns "etwa 10" keywords into "GENAU 7" and "3–5" categories into "GENAU
    // 2".
    const struct {
        const char* key;
        bool kdp;
        const char* expected;
    } cases[] = {
        {"keywords", true, "Liefere GENAU 7 Suchbegriffe (KDP-Keywords)."},
        {"keywords", false, "Liefere etwa 10 Suchbegriffe für Buch-Shops."},
        {"categories", true, "Nenne GENAU 2 Buch-Kategorien."},
        {"categories", false, "Nenne 3–5 Genres/Kategorien."},
        {"tagline", false, "Ein einprägsamer Slogan (ein Satz)."},
        {"social", false, "Schreibe 2–3 fertige Social-Media-Posts (für TikTok: kurz, jung, mit Hook am Anfang und "
                          "trendigen Hashtags)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Tone and platform stay the same for the whole table. As the comparison is exact, it also
        // proves that the TikTok hint shows up in the social posts and not in keywords, categories
        // or tagline.
        EXPECT_EQ(marketing::sectionInstruction(QString::fromLatin1(c.key), MarketingTone::warm,
                                                MarketingPlatform::tiktok, c.kdp),
                  QString::fromUtf8(c.expected));
    }
    // Only the tone's label is looked for, so the rest of the blurb instruction can be reworded
    // without breaking this test.
    EXPECT_TRUE(marketing::sectionInstruction(QStringLiteral("blurbs"), MarketingTone::playful,
                                              MarketingPlatform::general, false)
                    .contains(label(MarketingTone::playful)));
}

TEST(MarketingRules, CopyTextsPdfPathAndEncodeKeyOrder)
{
    const MarketingKit kit = sampleKit();
    // Entries are joined by a blank line, while the single break inside the second blurb stays as
    // it is. Keywords are joined by a comma instead.
    EXPECT_EQ(marketing::copyText(kit, QStringLiteral("blurbs")),
              QStringLiteral("Igel Ida sucht ihr Zuhause.\n\nZwei Zeilen\nüber Ida."));
    EXPECT_EQ(marketing::copyText(kit, QStringLiteral("keywords")), QStringLiteral("Igel, Mut"));
    EXPECT_EQ(marketing::copyText(kit, QStringLiteral("tagline")), kit.tagline);
    EXPECT_TRUE(marketing::copyText(kit, QStringLiteral("categories")).isEmpty());

    // The suffix is added, not swapped: "kit.md" becomes "kit.md.pdf". A name that already ends in
    // .PDF is kept, whatever the case of its letters.
    EXPECT_EQ(marketing::pdfPath(QStringLiteral("/tmp/kit")), QStringLiteral("/tmp/kit.pdf"));
    EXPECT_EQ(marketing::pdfPath(QStringLiteral("/tmp/KIT.PDF")), QStringLiteral("/tmp/KIT.PDF"));
    EXPECT_EQ(marketing::pdfPath(QStringLiteral("/tmp/kit.md")), QStringLiteral("/tmp/kit.md.pdf"));

    const QString encoded = kit.encode();
    QStringList keys = {"tagline", "blurbs", "social_posts", "keywords", "categories",
                        "usps",    "author_bio", "press_text", "video_script"};
    // Starts below the lowest possible position, so a first key at 0 would pass too. The quotes
    // around the searched key keep it from matching inside a longer word.
    qsizetype last = -1;
    for (const QString& key : keys) {
        const qsizetype at = encoded.indexOf(u'"' + key + u'"');
        // The sample leaves categories empty, so this also demands that empty sections are
        // written. It stops the test because a position of -1 would make the order check
        // meaningless.
        ASSERT_GE(at, 0) << key.toStdString();
        EXPECT_GT(at, last) << key.toStdString();
        last = at;
    }
    EXPECT_EQ(MarketingKit::decode(encoded), kit);
}

TEST(MarketingRules, MarkdownMatchesTheGoldenText)
{
    // Empty sections get no heading at all. The order differs from the encoded one: sales points
    // and press text come before the keywords here. The second line of a blurb follows without
    // indentation.
    const QString expected = QStringLiteral(
        "# Marketing-Kit: Ida\n\n## Slogan\nMut passt in jede Tasche.\n\n## Klappentexte\n- Igel Ida sucht ihr "
        "Zuhause.\n- Zwei Zeilen\nüber Ida.\n\n## Verkaufsargumente\n- Zum Vorlesen\n\n## Pressetext\nEin Buch über "
        "Mut.\n\n## Keywords\n- Igel\n- Mut\n");
    EXPECT_EQ(sampleKit().toMarkdown(QStringLiteral("Ida")), expected);
}

// The screen holds callbacks that point back into this fixture. Tests therefore keep the screen as
// a local variable, which is destroyed before the fixture is.
class MarketingKitScreenTest : public ::testing::Test {
protected:
    /// Holds each AI request open on the fixture's promises; the PDF is ready at once.
    class FakeWriter : public MarketingKitWriter {
    public:
        explicit FakeWriter(MarketingKitScreenTest& test) : test(test) {}

        QFuture<MarketingKit> generate(const MarketingRequest& r) override
        {
            // Recorded so that a test can prove by the count that a refused generation sent
            // nothing.
            test.requests.push_back(r);
            // Replacing a promise that has not finished cancels its future, so a test should
            // finish one request before it lets the next begin.
            test.whole = std::make_unique<QPromise<MarketingKit>>();
            test.whole->start();
            return test.whole->future();
        }
        QFuture<QStringList> items(const MarketingRequest&, const QString& instruction) override
        {
            // Shared with text(), so the list shows the regenerations in the order they were asked
            // for, whichever kind they were.
            test.instructions << instruction;
            test.items = std::make_unique<QPromise<QStringList>>();
            test.items->start();
            return test.items->future();
        }
        QFuture<QString> text(const MarketingRequest&, const QString& instruction) override
        {
            test.instructions << instruction;
            test.text = std::make_unique<QPromise<QString>>();
            test.text->start();
            return test.text->future();
        }
        QFuture<QByteArray> buildPdf(const MarketingRequest&, const MarketingKit&) override
        {
            // Just the start of a PDF is enough, as the test compares the saved bytes and does not
            // parse them.
            return QtFuture::makeReadyFuture(QByteArray("%PDF-1.4"));
        }

        MarketingKitScreenTest& test;
    };

    MarketingKitDeps deps()
    {
        MarketingKitDeps d;
        d.writer = std::make_shared<FakeWriter>(*this);
        // Reads savePath when the dialog is asked for, not when the deps are built, so a test can
        // change the path between two exports.
        d.files.saveFile = [this](QWidget*, const QString&, const QString&, const QString&) { return savePath; };
        d.files.openPath = [this](const QString& path) {
            opened = path;
            return true;
        };
        d.copyText = [this](const QString& t) { copied = t; };
        return d;
    }
    QString snackText(QWidget* w) const
    {
        // Without a snack bar the answer is an empty string, so a comparison fails with a message
        // instead of crashing.
        SnackBarView* snack = SnackHost::of(w)->current();
        return snack ? snack->message() : QString();
    }
    void finishWhole(const MarketingKit& kit)
    {
        // The result has to go in before finish(), since a finished promise ignores later results.
        whole->addResult(kit);
        whole->finish();
    }

    TestTempDir dir;
    std::vector<MarketingKitDeps::Request> requests;
    std::unique_ptr<QPromise<MarketingKit>> whole;
    std::unique_ptr<QPromise<QStringList>> items;
    std::unique_ptr<QPromise<QString>> text;
    QStringList instructions;
    std::optional<QString> savePath;
    QString opened;
    QString copied;
};

TEST_F(MarketingKitScreenTest, GenerationReplacesTheKitAndARegenerationLocksTheOthers)
{
    uicheck::ThemeScope theme;
    MarketingKitScreen screen(deps());
    EXPECT_EQ(screen.bodyState(), QStringLiteral("list"));
    EXPECT_TRUE(screen.saveButton()->isHidden());
    EXPECT_EQ(screen.generateButton()->text(), QStringLiteral("Marketing-Kit erstellen"));
    // Ticked before generating: the flag must reach both the request and, further down, the
    // instruction for a single section.
    screen.kdpBox()->setChecked(true);
    screen.generate();
    EXPECT_EQ(screen.bodyState(), QStringLiteral("busy"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].kdp);
    EXPECT_EQ(requests[0].tone, MarketingTone::warm);
    finishWhole(sampleKit());
    ASSERT_TRUE(pumpUntil([&] { return !screen.isBusy(); }));
    EXPECT_EQ(screen.kit(), sampleKit());
    EXPECT_TRUE(screen.isUnsaved());
    EXPECT_EQ(screen.revision(), 1);
    EXPECT_EQ(screen.generateButton()->text(), QStringLiteral("Alles neu erstellen"));

    screen.regenerate(QStringLiteral("keywords"));
    // value(0) gives an empty string when nothing was sent, so a missing request fails here
    // without an out-of-range access.
    EXPECT_EQ(instructions.value(0), QStringLiteral("Liefere GENAU 7 Suchbegriffe (KDP-Keywords)."));
    EXPECT_EQ(screen.regenerating(), QStringLiteral("keywords"));
    // Neither another section nor the whole kit can start meanwhile.
    EXPECT_FALSE(screen.regenerateButton(QStringLiteral("tagline"))->isEnabled());
    EXPECT_FALSE(screen.generateButton()->isEnabled());
    // Called directly, because a disabled button only stops clicks. The unchanged counts show that
    // the methods themselves refuse as well.
    screen.generate();
    EXPECT_EQ(requests.size(), 1u);
    screen.regenerate(QStringLiteral("tagline"));
    EXPECT_EQ(instructions.size(), 1);
    items->addResult(QStringList{QStringLiteral("Neu")});
    items->finish();
    ASSERT_TRUE(pumpUntil([&] { return !screen.regenerating(); }));
    // The new list replaces the old one: "Igel, Mut" becomes "Neu", with nothing appended.
    EXPECT_EQ(screen.kit().keywords, QStringList{QStringLiteral("Neu")});
    EXPECT_EQ(screen.revision(), 2);
    EXPECT_TRUE(screen.generateButton()->isEnabled());

    screen.regenerate(QStringLiteral("tagline"));
    // The exception travels through the future to the screen. A failed section shows its message
    // in the snack bar and keeps the old tagline, whereas a failed whole generation switches to
    // the error view.
    text->setException(std::make_exception_ptr(UserError(QStringLiteral("kaputt"))));
    text->finish();
    ASSERT_TRUE(pumpUntil([&] { return !screen.regenerating(); }));
    EXPECT_EQ(snackText(&screen), QStringLiteral("kaputt"));
    EXPECT_EQ(screen.kit().tagline, sampleKit().tagline);
    screen.resize(720, 700);
    saveWidgetShot(screen, "marketing_kit");
    uicheck::expectUiClean(screen, "marketing_kit");
}

TEST_F(MarketingKitScreenTest, FailureShowsTheErrorViewAndExportsFollowThePathRules)
{
    MarketingKitScreen screen(deps());
    screen.generate();
    whole->setException(std::make_exception_ptr(UserError(QStringLiteral("Zeit abgelaufen"))));
    whole->finish();
    ASSERT_TRUE(pumpUntil([&] { return !screen.isBusy(); }));
    EXPECT_EQ(screen.bodyState(), QStringLiteral("error"));
    EXPECT_EQ(screen.errorText(), QStringLiteral("Zeit abgelaufen"));
    // Generating again straight from the error view must work and lead back to the list.
    screen.generate();
    finishWhole(sampleKit());
    ASSERT_TRUE(pumpUntil([&] { return !screen.isBusy(); }));
    EXPECT_EQ(screen.bodyState(), QStringLiteral("list"));

    savePath = dir.filePath(QStringLiteral("kit"));
    screen.exportMarkdown();
    // Opened under the very name the dialog gave, so no suffix is added for Markdown. There is no
    // pumping, so the file must be written by the time exportMarkdown() returns.
    QFile md(*savePath);
    ASSERT_TRUE(md.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(md.readAll()), sampleKit().toMarkdown(QString()));
    EXPECT_EQ(snackText(&screen), QStringLiteral("Als Datei gespeichert."));

    savePath = dir.filePath(QStringLiteral("kit2"));
    screen.exportPdf();
    // The opened path is the sign that the export is through. It carries the added suffix, "kit2"
    // having become "kit2.pdf".
    ASSERT_TRUE(pumpUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, dir.filePath(QStringLiteral("kit2.pdf")));
    QFile pdf(opened);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.readAll(), QByteArray("%PDF-1.4"));
    EXPECT_EQ(snackText(&screen), QStringLiteral("Als PDF gespeichert."));

    screen.setItems(QStringLiteral("usps"), {QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(screen.kit().usps, (QStringList{"A", "B"}));
    screen.copyAll();
    // Copying has to use the edited kit, with A and B as sales points, not the generated one.
    EXPECT_EQ(copied, screen.kit().toMarkdown(QString()));
    EXPECT_EQ(snackText(&screen), QStringLiteral("In die Zwischenablage kopiert."));
}

} // namespace marketingkittest
