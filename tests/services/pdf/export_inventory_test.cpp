/*
 * Checks which files an export would miss and how each is worded. Two one-byte files are created,
 * scenes and covers are pointed at existing and absent names, and the list from missingExportFiles
 * is compared entry by entry, first for pictures and then for recordings.
 */
#include "services/pdf/export_inventory.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ExportInventory, NamesEveryMissingFileWithItsUseInBookOrder)
{
    TestTempDir dir;
    for (const QString name : {u"da.jpg"_s, u"ton.mp3"_s}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QString root = dir.path();
    const PdfFileForName fileForName = [root](const std::optional<QString>& name) -> std::optional<QString> {
        if (!name || name->contains(u'/'))
            return std::nullopt; // no plain file name: never found
        return QDir(root).filePath(*name);
    };
    Project project = Project::withDefaults();
    project.coverImageFile = u"cover.png"_s;
    project.backCoverImageFile = u"da.jpg"_s;
    const auto scene = [](const QString& title, std::optional<QString> image, std::optional<QString> audio,
                          bool hidden = false) {
        Scene s = Scene::withDefaults();
        s.title = title;
        s.imageFile = image;
        s.audioFile = audio;
        s.hidden = hidden;
        return s;
    };
    // The second scene is hidden: its absent files are not reported and it takes no number. "Pfad"
    // is therefore fourth in the list but scene 3 in the message.
    const QList<Scene> scenes{scene(u"Am See"_s, u"fehlt.jpg"_s, u"ton.mp3"_s),
                              scene(u"Versteckt"_s, u"weg.jpg"_s, u"weg.mp3"_s, true),
                              scene(QString(), u"da.jpg"_s, u"stumm.mp3"_s),
                              scene(u"Pfad"_s, u"../x.jpg"_s, std::nullopt)};

    const QList<MissingExportFile> pictures = missingExportFiles(project, scenes, fileForName, {});
    // The front cover comes after the scenes. The back cover and the third scene's picture share
    // da.jpg, which exists.
    ASSERT_EQ(pictures.size(), 3);
    EXPECT_EQ(missingExportFileLine(pictures[0]), u"Bild der Szene 1 „Am See“ fehlt: fehlt.jpg"_s);
    EXPECT_EQ(missingExportFileLine(pictures[1]), u"Bild der Szene 3 „Pfad“ fehlt: ../x.jpg"_s);
    EXPECT_EQ(missingExportFileLine(pictures[2]), u"Cover fehlt: cover.png"_s);

    // The flags turn pictures off and recordings on. The scene has no title, so its description
    // ends at the number without quotation marks.
    const QList<MissingExportFile> recordings = missingExportFiles(project, scenes, fileForName, {false, true});
    EXPECT_EQ(recordings, (QList<MissingExportFile>{{u"stumm.mp3"_s, u"Aufnahme der Szene 2"_s}}));
}
