// One real run through the sound back end (libmpv with the null output):
// recorded narration plays out, the highlight follows it, pages turn and
// the book starts over.

#include "cinema_session_fixture.h"
#include "services/audio/app_audio_player.h"
#include "services/cinema/cinema_synth.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class CinemaMpvTest : public CinemaSessionTest {
protected:
    CinemaMpvTest()
    {
        AppAudioPlayer::setAudioOutput(QStringLiteral("null"));
        AppAudioPlayer::setAssetRoot(temp.filePath(QStringLiteral("app")));
    }
    ~CinemaMpvTest() override
    {
        session.reset();
        AppAudioPlayer::setAssetRoot(QString());
        QCoreApplication::processEvents();
    }

    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

} // namespace

TEST_F(CinemaMpvTest, RecordedBookReadsItselfFromCoverToEndAndRestarts)
{
    CinemaSettings own;
    own.autoPlaySeconds = 2;
    own.pageTurnEffect = false;
    own.musicOn = true;
    own.endBehavior = CinemaEndBehavior::restart;
    makeBook({{QStringLiteral("Es war einmal ein Hase"), {}, QStringLiteral("scene.wav"), QStringLiteral("combined"),
               QStringLiteral("textOnly")}},
             own, [](Project& p) { p.coverAudioFile = QStringLiteral("cover.wav"); });
    writeFile(*book->fileForName(QStringLiteral("cover.wav")), cinema_synth::toneWav(300, 440, 0.3));
    writeFile(*book->fileForName(QStringLiteral("scene.wav")), cinema_synth::toneWav(1500, 523, 0.3));
    writeFile(AppAudioPlayer::assetPath(asset(CinemaMusic::sterntraum)), cinema_synth::toneWav(4000, 220, 0.2));

    CinemaAudio& channels = CinemaAudio::shared();
    realAudio = &channels;
    CinemaOpenOptions options;
    options.startAtCover = true;
    options.readAloud = true;
    CinemaSession& s = start(options);
    ASSERT_TRUE(s.reading());
    ASSERT_EQ(s.index(), 0);
    ASSERT_EQ(s.narrationQueue().size(), 1u) << "the cover narration";
    EXPECT_EQ(s.sound().playingMusic(), CinemaMusic::sterntraum);

    std::vector<std::pair<int, int>> ranges;
    QObject::connect(&s, &CinemaSession::stateChanged, [&] {
        if (s.spokenWord().active)
            ranges.emplace_back(s.spokenWord().start, s.spokenWord().end);
    });

    // The cover clip plays out; the page turns one second later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.narrationStep() == 1; }, 10000));
    timers.advance(1000);
    ASSERT_EQ(s.index(), 1);
    ASSERT_EQ(s.narrationQueue().size(), 1u);
    EXPECT_TRUE(s.narrationQueue()[0].ref.endsWith(QStringLiteral("scene.wav")));

    // The scene's narration: the highlight walks forward word by word and
    // ends with the whole text read.
    const int length = int(QStringLiteral("Es war einmal ein Hase").size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.spokenWord().end == length && s.narrationStep() == 1; }, 10000));
    ASSERT_GE(ranges.size(), 2u);
    bool sawWord = false;
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(ranges[i].second, ranges[i - 1].second) << "the highlight only moves forward";
        }
        sawWord = sawWord || (ranges[i].first < ranges[i].second);
    }
    EXPECT_TRUE(sawWord) << "a word was highlighted while the clip played";

    // Last view: the book starts over at the cover and reads on.
    timers.advance(1000);
    timers.advance(500);
    EXPECT_EQ(s.index(), 0);
    EXPECT_TRUE(s.reading());
    ASSERT_EQ(s.narrationQueue().size(), 1u);
    EXPECT_TRUE(s.narrationQueue()[0].ref.endsWith(QStringLiteral("cover.wav")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return channels.narrationPlayer().isPlaying(); }, 5000));
}
