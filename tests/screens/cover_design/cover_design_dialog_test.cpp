#include "screens/cover_design/cover_design_dialog.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"

#include "screens/cover_design/design_dialog_fixture.h"
#include "providers/book_editor/book_cover_rules.h"
#include "providers/settings_provider.h"
#include "services/pod/cover_page_size.h"
#include "screens/cover_design/cover_layout_preview.h"
#include "screens/cover_design/cover_series.h"
#include "screens/cover_design/spine_design.h"
#include "services/prompts/prompt_builder.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/fake_image_generator.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/cover_color_editor.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest/QTest>
#include <QToolButton>

class CoverDesignDialogTest : public DesignDialogFixture<CoverDesignDialog> {
protected:
    CoverDesignDialog& open(bool allowGenerate = false)
    {
        if (!book)
            openBook();
        answers.asked = &questions;
        answers.yes = &answerYes;
        answers.color = &pickedColor;
        return show(std::make_unique<CoverDesignDialog>(*book, env, allowGenerate, &answers, host.get()));
    }

    std::optional<QString> pickedColor;
};

TEST_F(CoverDesignDialogTest, EveryClosePathWritesTheRowOnce)
{
    const struct {
        const char* path;
        bool generate;
    } rows[] = {{"close", false}, {"save", false}, {"ctrlBackspace", false}, {"request", false}, {"generate", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        open(true).applyTemplate(CoverTemplate::banner);
        const int writes = repo.projectWrites;
        const QString path = QString::fromLatin1(r.path);
        if (path == "close")
            find<QToolButton>(QStringLiteral("coverDesignClose"))->click();
        else if (path == "save")
            find<QPushButton>(QStringLiteral("coverDesignSave"))->click();
        else if (path == "generate")
            find<QPushButton>(QStringLiteral("coverDesignSaveGenerate"))->click();
        else if (path == "ctrlBackspace") {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::ControlModifier);
            QApplication::sendEvent(dialog.get(), &key);
        } else
            dialog->requestClose();
        pump();
        EXPECT_TRUE(dialog->isClosed());
        EXPECT_EQ(dialog->result(), r.generate);
        EXPECT_EQ(repo.projectWrites - writes, 1);
        EXPECT_EQ(storedBook().coverTemplate, QStringLiteral("banner"));
        dialog.reset();
        // The next opening starts from what was stored.
        await(book->details().updateBookDetails([] {
            BookDetailsUpdate u;
            u.coverTemplate = QStringLiteral("custom");
            return u;
        }()));
    }
}

TEST_F(CoverDesignDialogTest, NewBookOpensOnCustomWithTitleAndAuthor)
{
    CoverDesignDialog& d = open();
    EXPECT_EQ(d.state().coverTemplate, CoverTemplate::custom);
    EXPECT_EQ(d.state().titleCell, 2);
    EXPECT_EQ(d.state().authorCell, 22);
    EXPECT_NE(find<QPushButton>(QStringLiteral("coverGridCell2")), nullptr);
}

TEST_F(CoverDesignDialogTest, FailedSaveStaysOpenThenOffersToLeave)
{
    CoverDesignDialog& d = open();
    const QString id = book->project().id;
    repo.deleteProject(id);
    d.save();
    pump();
    EXPECT_FALSE(d.isClosed());
    ASSERT_TRUE(d.errorText());
    EXPECT_TRUE(d.errorText()->startsWith(QStringLiteral("Speichern fehlgeschlagen")));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("coverDesignBanner"))->isVisibleTo(&d));
    answerYes = false;
    d.requestClose();
    pump();
    EXPECT_FALSE(d.isClosed());
    ASSERT_EQ(questions, QStringList{QStringLiteral("Änderungen verwerfen?")});
    answerYes = true;
    d.requestClose();
    pump();
    EXPECT_TRUE(d.isClosed());
    EXPECT_EQ(d.result(), false);
}

TEST_F(CoverDesignDialogTest, LockedBookSaysChangesAreNotStored)
{
    openBook();
    const QString before = storedBook().coverTemplate;
    lock();
    CoverDesignDialog& d = open();
    auto* banner = find<QLabel>(QStringLiteral("coverDesignBanner"));
    EXPECT_TRUE(banner->isVisibleTo(&d));
    EXPECT_EQ(banner->text(), QStringLiteral("Das Buch ist gesperrt – Änderungen werden nicht gespeichert."));
    d.applyTemplate(CoverTemplate::hero);
    d.save();
    pump();
    EXPECT_TRUE(d.isClosed());
    EXPECT_EQ(storedBook().coverTemplate, before);
}

TEST_F(CoverDesignDialogTest, ViewFlagsAndDraftCountAreWrittenWhenTheDialogGoes)
{
    prefs.setString(QStringLiteral("coverDesign.drafts"), QStringLiteral("7"));
    CoverDesignDialog& d = open();
    EXPECT_EQ(d.viewFlags().draftCount, 4);
    find<QToolButton>(QStringLiteral("coverToolGuides"))->click();
    pump();
    EXPECT_FALSE(prefs.flag(QStringLiteral("coverDesign.guides"), false));
    EXPECT_NE(find<QLabel>(QStringLiteral("coverGuideLegend")), nullptr);
    dialog.reset();
    EXPECT_TRUE(prefs.flag(QStringLiteral("coverDesign.guides"), false));
    EXPECT_EQ(prefs.string(QStringLiteral("coverDesign.drafts")), QStringLiteral("4"));
}

TEST_F(CoverDesignDialogTest, ThreeDraftsWithOneFailingLeaveNoneAndTheError)
{
    CoverDesignDialog& d = open();
    d.viewFlags().draftCount = 3;
    images.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(8, 8, Qt::green)));
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Bilddienst überlastet")));
    images.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(8, 8, Qt::blue)));
    await(d.makeDrafts());
    pump();
    EXPECT_EQ(images.calls().size(), 3u);
    EXPECT_TRUE(d.drafts().isEmpty());
    EXPECT_FALSE(d.currentDraft());
    ASSERT_TRUE(d.errorText());
    EXPECT_TRUE(d.errorText()->contains(QStringLiteral("überlastet")));
    EXPECT_FALSE(d.isGenerating());

    // A full batch of three: the first is current and the picker lists three.
    await(d.makeDrafts());
    pump();
    ASSERT_EQ(d.drafts().size(), 3);
    EXPECT_EQ(d.currentDraft(), d.drafts().first());
    EXPECT_NE(find<QToolButton>(QStringLiteral("coverDraft2")), nullptr);
    EXPECT_FALSE(d.errorText());

    // Adopting records a cover version and clears the drafts.
    await(d.adoptDraft());
    pump();
    EXPECT_TRUE(d.drafts().isEmpty());
    EXPECT_TRUE(book->covers().coverImage().has_value());
    EXPECT_EQ(find<QLabel>(QStringLiteral("coverDraftHint"))->text().left(20),
              QStringLiteral("Erzeugt aus den Einstellungen").left(20));
}

TEST_F(CoverDesignDialogTest, LetteringCheckBelongsToItsSourceAndFixesTheAdoptedCover)
{
    openBook();
    await(book->details().updateBookDetails([] {
        BookDetailsUpdate u;
        u.title = QStringLiteral("Mia am Meer");
        u.author = QStringLiteral("Ona Berg");
        u.coverTextInImage = true;
        return u;
    }()));
    CoverDesignDialog& d = open();
    d.viewFlags().draftCount = 2;
    readLines = {QStringLiteral("MIA AM MEHR"), QStringLiteral("Ona Berg")};
    await(d.makeDrafts());
    pump();
    ASSERT_EQ(d.drafts().size(), 2);
    EXPECT_EQ(reads, 1); // started for the new current draft
    ASSERT_TRUE(d.shownCheck());
    EXPECT_EQ(d.shownCheck()->matched, QStringList{QStringLiteral("Ona Berg")});
    ASSERT_EQ(d.shownCheck()->mismatches.size(), 1);
    EXPECT_EQ(find<QPushButton>(QStringLiteral("coverCheckFix")), nullptr); // drafts are not fixed
    d.chooseDraft(1);
    pump();
    EXPECT_FALSE(d.shownCheck());
    EXPECT_NE(find<QPushButton>(QStringLiteral("coverCheckStart")), nullptr);

    await(d.adoptDraft());
    pump();
    await(d.checkLettering());
    pump();
    ASSERT_TRUE(d.shownCheck());
    ASSERT_NE(find<QPushButton>(QStringLiteral("coverCheckFix")), nullptr);
    const std::size_t before = images.calls().size();
    readLines = {QStringLiteral("Mia am Meer"), QStringLiteral("Ona Berg")};
    await(d.fixLettering());
    pump();
    ASSERT_EQ(images.calls().size(), before + 1);
    EXPECT_EQ(images.calls().back().kind, QStringLiteral("edit"));
    EXPECT_TRUE(images.calls().back().prompt.contains(
        PromptBuilder::textFixPrompt({TextMismatch{QStringLiteral("Mia am Meer"), QStringLiteral("mia am mehr")}})
            .left(30)));
    ASSERT_TRUE(d.shownCheck());
    EXPECT_TRUE(d.shownCheck()->mismatches.isEmpty());
    EXPECT_FALSE(d.isChecking());
}

TEST_F(CoverDesignDialogTest, PanoramaAsksThenRecordsBackAndCover)
{
    CoverDesignDialog& d = open();
    answerYes = false;
    await(d.runPanorama());
    EXPECT_TRUE(images.calls().empty());
    EXPECT_FALSE(d.isGenerating());
    answerYes = true;
    // Back, spine and front side by side: the left third is the back cover.
    QImage wrap(600, 300, QImage::Format_RGB32);
    wrap.fill(Qt::red);
    for (int y = 0; y < 300; ++y)
        for (int x = 300; x < 600; ++x)
            wrap.setPixelColor(x, y, Qt::blue);
    images.script(FakeImageGenerator::Outcome::image(pngBytes(wrap)));
    await(d.runPanorama());
    pump();
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(questions.last(), QStringLiteral("Umschlag als Panorama erzeugen?"));
    const PageSizeMm page = coverPageMm(book->project());
    const double spine = spinedesign::spineMm(book->project(), book->bookScenes(), {});
    EXPECT_EQ(images.calls()[0].size, coverrules::panoramaSizeText(page.height, page.width, spine, false));
    EXPECT_FALSE(d.errorText()) << d.errorText().value_or(QString()).toStdString();
    ASSERT_TRUE(book->covers().coverImage());
    ASSERT_TRUE(book->covers().backCoverImage());
    const QImage front(*book->covers().coverImage());
    const QImage back(*book->covers().backCoverImage());
    const QColor f = front.pixelColor(front.width() / 2, front.height() / 2);
    const QColor b = back.pixelColor(back.width() / 2, back.height() / 2);
    EXPECT_GT(f.blue(), 200);
    EXPECT_LT(f.red(), 60);
    EXPECT_GT(b.red(), 200);
    EXPECT_LT(b.blue(), 60);
    const auto backVersions = await(book->covers().assetImageVersions(QStringLiteral("back"))).result();
    const auto coverVersions = await(book->covers().assetImageVersions(QStringLiteral("cover"))).result();
    ASSERT_EQ(backVersions.size(), 1u);
    ASSERT_EQ(coverVersions.size(), 1u);
    EXPECT_LE(backVersions[0].createdAt.microsecondsSinceEpoch(), coverVersions[0].createdAt.microsecondsSinceEpoch());
}

TEST_F(CoverDesignDialogTest, AutomaticTextColourFollowsTheCoverAndIsLightWithoutOne)
{
    CoverDesignDialog& d = open();
    d.setTextInImage(false);
    pump();
    EXPECT_FALSE(d.cellLuminance());
    CoverLayoutPreviewInput in = d.previewInput(false);
    EXPECT_FALSE(coverink::coverTextIsDark(in.textColor, in.luminances, 2));
    await(book->covers().setCoverFromBytes(FakeImageGenerator::png(60, 60, QColor(0xF8, 0xE3, 0xD4))));
    pump();
    ASSERT_TRUE(pumpUntil([&d] { return d.cellLuminance().has_value(); }));
    EXPECT_EQ(d.cellLuminance()->size(), 25);
    in = d.previewInput(false);
    EXPECT_GT(d.cellLuminance()->at(2), 0.62);
    EXPECT_TRUE(in.luminances.has_value());
    EXPECT_EQ(in.textColor, QString());
    EXPECT_TRUE(coverink::coverTextIsDark(in.textColor, in.luminances, 2));
}

TEST_F(CoverDesignDialogTest, PictureMoodIsSavedAsChoices)
{
    CoverDesignDialog& d = open();
    auto* weather = find<QToolButton>(QStringLiteral("coverSceneWeather_cloudy"));
    ASSERT_NE(weather, nullptr);
    weather->click();
    pump();
    ASSERT_TRUE(d.state().scene.weather);
    EXPECT_EQ(enumIndex(*d.state().scene.weather), 1);
    // Choosing the chosen chip again clears the block.
    find<QToolButton>(QStringLiteral("coverSceneWeather_cloudy"))->click();
    pump();
    EXPECT_FALSE(d.state().scene.weather);
    find<QToolButton>(QStringLiteral("coverSceneWeather_cloudy"))->click();
    pump();
    await(d.save());
    pump();
    EXPECT_EQ(PromptChoices::tryDecode(storedBook().coverSceneChoices).value_or(PromptChoices{}).weather,
              d.state().scene.weather);
}

TEST_F(CoverDesignDialogTest, BackgroundPickAndReset)
{
    CoverDesignDialog& d = open();
    pickedColor = QStringLiteral("#112233");
    find<QPushButton>(QStringLiteral("coverColorPick"))->click();
    pump();
    EXPECT_EQ(d.state().colorHex, QStringLiteral("#112233"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("coverColorCode"))->text(), QStringLiteral("#112233"));
    find<QPushButton>(QStringLiteral("coverColorReset"))->click();
    pump();
    EXPECT_EQ(d.state().colorHex, QString());
    EXPECT_EQ(find<QPushButton>(QStringLiteral("coverColorReset")), nullptr);
}

TEST_F(CoverDesignDialogTest, Screenshot)
{
    uicheck::ThemeScope theme;
    openBook();
    await(book->details().updateBookDetails([] {
        BookDetailsUpdate u;
        u.title = QStringLiteral("Mia und der Mondfisch");
        u.author = QStringLiteral("Ona Berg");
        return u;
    }()));
    await(book->covers().setCoverFromBytes(FakeImageGenerator::png(400, 560, QColor(70, 110, 160))));
    prefs.setFlag(QStringLiteral("coverDesign.guides"), true);
    prefs.setFlag(QStringLiteral("coverDesign.wrapView"), true);
    prefs.setFlag(QStringLiteral("coverDesign.shopView"), true);
    host->show();
    open(true);
    pump();
    saveWidgetShot(*dialog, "cover_design_dialog");
    saveWidgetShot(*dialog->previewColumn(), "cover_design_preview_column");
    saveWidgetShot(*dialog->settingsColumn(), "cover_design_settings_column");
    uicheck::expectUiClean(*dialog, "cover_design_dialog");
    dialog->resize(900, dialog->height());
    pump();
    uicheck::expectUiClean(*dialog, "cover_design_dialog_900");
}

class SpineDesignDialogTest : public CoverDesignDialogTest {};

TEST_F(SpineDesignDialogTest, CancelWritesNothingSaveWritesTheTenFields)
{
    openBook();
    const int writes = repo.projectWrites;
    {
        SpineDesignDialog spine(*book, env, host.get());
        spine.fields().thickness = QStringLiteral("14");
        spine.reject();
    }
    EXPECT_EQ(repo.projectWrites, writes);

    SpineDesignDialog spine(*book, env, host.get());
    spine.show();
    auto* autoInk = spine.findChild<QPushButton*>(QStringLiteral("spineAutoInk"));
    ASSERT_NE(autoInk, nullptr);
    EXPECT_EQ(spine.findChild<QPushButton*>(QStringLiteral("spineResetInk")), nullptr);
    autoInk->click();
    pump();
    EXPECT_EQ(spine.fields().textColor, QStringLiteral("#3D2B1F"));
    EXPECT_NE(spine.findChild<QPushButton*>(QStringLiteral("spineResetInk")), nullptr);
    spine.fields().thickness = QStringLiteral("0");
    spine.fields().showAuthor = true;
    await(book->details().updateBookDetails(spine.fields().toUpdate()));
    const Project p = storedBook();
    EXPECT_EQ(p.spineTextColor, QStringLiteral("#3D2B1F"));
    EXPECT_EQ(p.spineWidthMm, std::nullopt);
    EXPECT_TRUE(p.spineShowAuthor);
    EXPECT_EQ(repo.projectWrites, writes + 1);
}

TEST_F(SpineDesignDialogTest, ThicknessAndColourPickReachTheBook)
{
    openBook();
    QTimer::singleShot(0, [this] {
        auto* spine = host->findChild<SpineDesignDialog*>();
        ASSERT_NE(spine, nullptr);
        spine->findChild<QPushButton*>(QStringLiteral("spinePickBackground"))->click();
        QCoreApplication::processEvents();
        // The author turns the picker to a colour and saves it.
        QDialog* picker = nullptr;
        for (QDialog* d : spine->findChildren<QDialog*>())
            if (d->isVisible() && d->windowTitle() == QStringLiteral("Hintergrundfarbe") &&
                d->findChild<CoverColorEditor*>())
                picker = d;
        ASSERT_NE(picker, nullptr);
        emit picker->findChild<CoverColorEditor*>()->colorChanged(QStringLiteral("#223344"));
        for (QAbstractButton* b : picker->findChild<QDialogButtonBox*>()->buttons())
            if (picker->findChild<QDialogButtonBox*>()->buttonRole(b) == QDialogButtonBox::AcceptRole)
                b->click();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        auto* field = spine->findChild<QLineEdit*>(QStringLiteral("spineThickness"));
        field->setText(QString());
        QTest::keyClicks(field, QStringLiteral("9"));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        spine->saveButton()->click();
    });
    await(editSpineLayout(host.get(), *book, env));
    const Project p = storedBook();
    EXPECT_EQ(p.coverColor, QStringLiteral("#223344"));
    EXPECT_EQ(p.spineWidthMm, 9);
}

TEST_F(SpineDesignDialogTest, AChangeKeepsTheScrollPosition)
{
    openBook();
    SpineDesignDialog spine(*book, env, host.get());
    spine.resize(500, 360);
    spine.show();
    pump();
    QScrollBar* bar = spine.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the controls need more room than the dialog has";
    bar->setValue(bar->maximum() / 2);
    const int before = bar->value();
    ASSERT_GT(before, 0);
    auto* autoInk = spine.findChild<QPushButton*>(QStringLiteral("spineAutoInk"));
    ASSERT_NE(autoInk, nullptr);
    autoInk->click();
    pump();
    ASSERT_NE(spine.findChild<QPushButton*>(QStringLiteral("spineResetInk")), nullptr) << "the controls were rebuilt";
    EXPECT_EQ(bar->value(), before);
}

TEST_F(SpineDesignDialogTest, Screenshot)
{
    uicheck::ThemeScope theme;
    openBook();
    await(book->details().updateBookDetails([] {
        BookDetailsUpdate u;
        u.title = QStringLiteral("Mia und der Mondfisch");
        u.author = QStringLiteral("Ona Berg");
        u.spineShowAuthor = true;
        u.spineWidthMm = 14;
        u.coverColor = QStringLiteral("#1E3A5F");
        return u;
    }()));
    SpineDesignDialog spine(*book, env, host.get());
    spine.resize(740, 700);
    saveWidgetShot(spine, "spine_design_dialog");
    uicheck::expectUiClean(spine, "spine_design_dialog");
}

TEST(CoverSeriesRules, ApplyReadsWithFallbacks)
{
    CoverDesignState s;
    s.coverTemplate = CoverTemplate::hero;
    s.lettering = CoverLettering::crayon;
    s.titleAlign = QStringLiteral("left");
    s.authorCell = 22;
    s.scene.mood = Mood{};
    Json cover = Json::object();
    cover["titleCell"] = -1;
    cover["scrim"] = 0.95;
    cover["authorCell"] = "kaputt";
    cover["scene"] = "{kein json";
    coverseries::applyToState(s, cover);
    EXPECT_EQ(s.coverTemplate, CoverTemplate::hero);
    EXPECT_EQ(s.lettering, CoverLettering::automatic); // a template without lettering resets it
    EXPECT_EQ(s.titleCell, -1);
    EXPECT_EQ(s.authorCell, 22);
    EXPECT_DOUBLE_EQ(s.scrim, 0.8);
    EXPECT_TRUE(s.scene.isEmpty());
    EXPECT_EQ(s.titleAlign, QStringLiteral("left"));

    Project p{};
    p.coverScrim = 0.3;
    EXPECT_EQ(coverseries::coverUpdate(p, cover).coverScrim, 0.8);
    EXPECT_EQ(coverseries::coverUpdate(p, cover).coverShowTitle, false);
}

TEST_F(CoverDesignDialogTest, SeriesTemplateAppliesInASecondBookAndKeepsItsBackPart)
{
    openBook();
    await(book->details().updateBookDetails([] {
        BookDetailsUpdate u;
        u.backCoverTemplate = QStringLiteral("column");
        u.backCoverBarcodeCell = 20;
        return u;
    }()));
    std::optional<QString> name = QStringLiteral("Reihe");
    auto openWithName = [this, &name](BookEditorProvider& b) {
        static const bool yes = true;
        answers.seriesName = &name;
        answers.yes = &yes;
        dialog = std::make_unique<CoverDesignDialog>(b, env, false, &answers, host.get());
        return dialog.get();
    };
    CoverDesignDialog* d1 = openWithName(*book);
    d1->applyTemplate(CoverTemplate::banner);
    d1->state().colorHex = QStringLiteral("#223344");
    d1->saveSeries();
    name = QStringLiteral("reihe");
    d1->applyTemplate(CoverTemplate::framed);
    d1->saveSeries();
    name = QStringLiteral("Reihe");
    d1->saveSeries(); // replaces "Reihe", now framed
    QList<SeriesTemplate> all = SeriesTemplate::readAll(prefs);
    ASSERT_EQ(all.size(), 2); // "Reihe" and "reihe" are two templates
    if (all[0].name != QStringLiteral("Reihe"))
        all.swapItemsAt(0, 1);
    ASSERT_EQ(all[0].name, QStringLiteral("Reihe"));
    EXPECT_EQ(SeriesTemplateRead::str(all[0].cover, "template", {}), QStringLiteral("framed"));
    EXPECT_EQ(SeriesTemplateRead::str(all[0].back, "template", {}), QStringLiteral("column"));
    dialog.reset();

    // A second book takes the template over; its back part is written on save.
    BookEditorProvider::Ptr second =
        await(BookEditorProvider::load(repo, executor, &images, &prompts, createBook(), {}, &timers)).result();
    CoverDesignDialog* d2 = openWithName(*second);
    d2->applySeries(all[0]);
    pump();
    ASSERT_EQ(d2->appliedSeriesName(), QStringLiteral("Reihe"));
    EXPECT_NE(d2->findChild<QLabel*>(QStringLiteral("coverSeriesApplied")), nullptr);
    EXPECT_EQ(repo.loadProject(second->project().id)->coverTemplate, second->project().coverTemplate);
    // Saving another template right after applying keeps the applied back part.
    name = QStringLiteral("Kopie");
    d2->saveSeries();
    const QList<SeriesTemplate> after = SeriesTemplate::readAll(prefs);
    auto copy = std::find_if(after.begin(), after.end(), [](const SeriesTemplate& t) { return t.name == "Kopie"; });
    ASSERT_NE(copy, after.end());
    EXPECT_EQ(copy->back, all[0].back);
    await(d2->save());
    pump();
    const Project stored = *repo.loadProject(second->project().id);
    EXPECT_EQ(stored.coverTemplate, QStringLiteral("framed"));
    EXPECT_EQ(stored.coverColor, QStringLiteral("#223344"));
    EXPECT_EQ(stored.backCoverTemplate, QStringLiteral("column"));
    EXPECT_EQ(stored.backCoverBarcodeCell, 20);
    EXPECT_TRUE(stored.backCoverShowIsbnBarcode);
    dialog.reset();
    await(second->dispose());
}

TEST_F(SpineDesignDialogTest, LockedBookSaysChangesAreNotStored)
{
    openBook();
    lock();
    SpineDesignDialog spine(*book, env, host.get());
    auto* note = spine.findChild<QLabel*>(QStringLiteral("designLocked"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Das Buch ist gesperrt – Änderungen werden nicht gespeichert."));
}

TEST_F(CoverDesignDialogTest, ColourEditorKeepsOnlyTheDecodeOfTheCurrentPicture)
{
    const QString red = temp.filePath(QStringLiteral("red.png"));
    const QString blue = temp.filePath(QStringLiteral("blue.png"));
    QImage big(1200, 1200, QImage::Format_RGB32);
    big.fill(Qt::red);
    big.save(red);
    QImage small(20, 20, QImage::Format_RGB32);
    small.fill(Qt::blue);
    small.save(blue);
    QStringList reports;
    CoverColorEditor editor(QString(), red);
    QObject::connect(&editor, &CoverColorEditor::colorChanged, [&reports](const QString& hex) { reports << hex; });
    editor.setInputs(QString(), blue);
    ASSERT_TRUE(pumpUntil([&editor] { return editor.imageDecoded(); }));
    // Let a slower decode of the old picture land, if it would.
    QThreadPool::globalInstance()->waitForDone();
    pump();
    editor.pickOnImage({5, 5}, {10, 10});
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), QStringLiteral("#0000FF"));
}

TEST_F(CoverDesignDialogTest, NarrowWindowsShowOneList)
{
    host->show();
    CoverDesignDialog& d = open();
    d.resize(560, 700);
    pump();
    EXPECT_FALSE(d.findChild<DesignSplit*>()->isVisibleTo(&d));
    EXPECT_TRUE(d.previewColumn()->isVisibleTo(&d));
    EXPECT_TRUE(d.settingsColumn()->isVisibleTo(&d));
    d.resize(900, 700);
    pump();
    EXPECT_TRUE(d.findChild<DesignSplit*>()->isVisibleTo(&d));
}

TEST_F(CoverDesignDialogTest, TheOpenerAnswersTrueOnlyForSaveAndGenerate)
{
    openBook();
    host->show();
    for (const bool generate : {true, false}) {
        QFuture<bool> answered = showCoverDesignDialog(host.get(), *book, env, true);
        EXPECT_FALSE(answered.isFinished()) << "the dialog answers once it closes";
        // The first round's dialog may still await its deferred delete, so
        // take the one that is open now.
        CoverDesignDialog* d = nullptr;
        for (auto* candidate : host->findChildren<CoverDesignDialog*>())
            if (candidate->isVisible())
                d = candidate;
        ASSERT_NE(d, nullptr);
        d->applyTemplate(CoverTemplate::framed);
        d->findChild<QPushButton*>(generate ? QStringLiteral("coverDesignSaveGenerate")
                                            : QStringLiteral("coverDesignSave"))
            ->click();
        EXPECT_EQ(await(answered).result(), generate);
        EXPECT_EQ(storedBook().coverTemplate, QStringLiteral("framed"));
        QCoreApplication::processEvents();
    }
}

TEST_F(CoverDesignDialogTest, ThePreviewAndItsToolsAreWholeAtTheSizeTheProgramShowsTheDialog)
{
    uicheck::ThemeScope theme;
    openBook();
    await(book->covers().setCoverFromBytes(FakeImageGenerator::png(400, 560, QColor(70, 110, 160))));
    host->show();
    open(true);
    // The program shows the dialog at most 900 × 760 in its window; its
    // split then leaves the preview column less than the preview's 320 px.
    QWidget frame(host.get());
    frame.setFixedSize(900, 760);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog.get());
    frame.show();
    pump();
    QWidget* column = dialog->previewColumn();
    EXPECT_LT(column->width(), 320 + 32);
    const auto cut = [column] {
        QStringList out;
        for (QWidget* w : column->findChildren<QWidget*>())
            if (w->isVisibleTo(column) && !w->isWindow() &&
                !w->parentWidget()->rect().adjusted(-1, -1, 1, 1).contains(w->geometry()))
                out << w->metaObject()->className() + QStringLiteral(" ") + w->objectName();
        return out;
    };
    EXPECT_EQ(cut(), QStringList());
    // Once the column scrolls up and down, its tools still fit its width:
    // no second scroll bar sideways.
    auto* scroll = qobject_cast<QScrollArea*>(column->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    uicheck::expectUiClean(*dialog, "cover_design_dialog_in_window");
    EXPECT_EQ(cut(), QStringList());
    layout->removeWidget(dialog.get());
    dialog->setParent(host.get());
}

TEST(SeriesNameQuestion, AnswersTheTrimmedNameOnlyOnSaveAndNeverToAGoneParent)
{
    std::vector<QFuture<std::optional<QString>>> asked;
    // The answers given so far, in the order asked.
    const auto answered = [&asked] {
        std::vector<std::optional<QString>> out;
        for (const auto& f : asked)
            if (f.isFinished() && f.resultCount() > 0)
                out.push_back(f.result());
        return out;
    };
    auto parent = std::make_unique<QWidget>();
    parent->show();
    const auto ask = [&](const QString& typed) -> QDialog* {
        asked.push_back(askSeriesName(parent.get()));
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog)
            dialog->findChild<QLineEdit*>()->setText(typed);
        return dialog;
    };
    QDialog* dialog = ask(QStringLiteral("  Waldreihe "));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(answered().empty()) << "open() returns before the answer";
    dialog->accept();
    dialog = ask(QStringLiteral("   "));
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
    dialog = ask(QStringLiteral("Waldreihe"));
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    const std::vector<std::optional<QString>> answers = answered();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], std::optional<QString>(QStringLiteral("Waldreihe")));
    EXPECT_EQ(answers[1], std::nullopt) << "a blank name is none";
    EXPECT_EQ(answers[2], std::nullopt) << "\"Abbrechen\" is none";

    ASSERT_NE(ask(QStringLiteral("Waldreihe")), nullptr);
    parent.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(answered().size(), 3u) << "the dialog went with its parent, unanswered";
}
