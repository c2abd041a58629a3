/*
 * Checks how sent e-mails are turned into readable text, grouped by recipient, searched and shown.
 * The rule tests call plain functions on a small sample, while the view tests build the screen or
 * the detail dialog on a fake service. Answers are queued on that service before the widget is
 * constructed, because construction already starts the load. Each view test then pumps events
 * until loading has ended before it looks at the result.
 */
#include "screens/sent_mails/sent_mails_screen.h"

#include "support/event_wait.h"
#include "support/fake_admin_service.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace sent_mails;

namespace {

// All sample mails fall in March 2025 and differ only in the values passed in; an omitted event
// stays empty.
SentMail mail(const QString& id, QStringList to, const QString& subject, int day, const QString& event = {})
{
    SentMail m;
    m.id = id;
    m.to = std::move(to);
    m.from = QStringLiteral("noreply@bilvaro.example");
    m.subject = subject;
    m.createdAt = DateTime::utc(2025, 3, day, 9, 30);
    m.lastEvent = event;
    return m;
}

// The capital A in the first mail is deliberate input: the same address in lower case follows in
// the other two, so grouping has to ignore case. The last two events count as not delivered.
QList<SentMail> sample()
{
    return {mail("m1", {"Anna@example.org", "ben@example.org"}, "Willkommen", 3, "delivered"),
            mail("m2", {"anna@example.org"}, "Rechnung März", 5, "bounced"),
            mail("m3", {"anna@example.org"}, "Passwort", 6, "complained")};
}

} // namespace

TEST(SentMailsRules, HtmlToText)
{
    struct Case {
        const char* html;
        const char* text;
    };
    // The cases fix several rules at once. A closing cell becomes two spaces, and blank space at
    // the end is dropped. Longer runs of line breaks shrink to two, so at most one empty line
    // remains between blocks. Tags match in any letter case and with a space or slash inside.
    const Case cases[] = {
        {"<p>Hallo</p><p>Welt</p>", "Hallo\nWelt"},
        {"Zeile<br/>zwei<BR>drei<br >vier", "Zeile\nzwei\ndrei\nvier"},
        {"<table><tr><td>a</td><td>b</td></tr></table>", "a  b"},
        {"<div>x</div>\n\n\n\n<div>y</div>", "x\n\ny"},
        {"Tom &amp; Jerry &lt;3 &quot;hi&quot; &#39;s&nbsp;x", "Tom & Jerry <3 \"hi\" 's x"},
        {"&amp;lt;b&amp;gt; bleibt", "&lt;b&gt; bleibt"},
        {"<H2>Titel</H2>Text", "Titel\nText"},
    };
    // The double-escaped case requires each entity to be decoded only once: &amp;lt; becomes &lt;
    // and must not go on to become an angle bracket.
    for (const Case& c : cases)
        EXPECT_EQ(htmlToText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
}

// Event names are matched without regard to case. An unknown event keeps its own spelling in the
// muted colour, and an empty one shows a dash.
TEST(SentMailsRules, EventLabels)
{
    struct Case {
        const char* event;
        const char* label;
        QColor color;
    };
    // Three different made-up colours, so that swapping two of the arguments inside eventStyle
    // would make a case fail.
    const QColor primary(1, 2, 3), muted(4, 5, 6), error(7, 8, 9);
    const Case cases[] = {
        {"DELIVERED", "zugestellt", QColor(0x38, 0x8E, 0x3C)},
        {"opened", "geöffnet", QColor(0x38, 0x8E, 0x3C)},
        {"clicked", "Link geklickt", QColor(0x38, 0x8E, 0x3C)},
        {"sent", "versendet", primary},
        {"Scheduled", "in Warteschlange", muted},
        {"delivery_delayed", "verzögert", QColor(0xEF, 0x6C, 0x00)},
        {"bounced", "unzustellbar", error},
        {"complained", "als Spam gemeldet", error},
        {"failed", "fehlgeschlagen", error},
        {"", "–", muted},
        {"Weird_Event", "Weird_Event", muted},
    };
    for (const Case& c : cases) {
        const EventStyle s = eventStyle(QString::fromUtf8(c.event), primary, muted, error);
        EXPECT_EQ(s.label, QString::fromUtf8(c.label)) << c.event;
        EXPECT_EQ(s.color, c.color) << c.event;
    }
}

// Three mails give four group entries, because the first one has two recipients and is listed
// under both.
TEST(SentMailsRules, GroupsSearchAndSummary)
{
    const QList<SentMail> mails = sample();
    const QList<SentMailGroup> groups = groupSentMails(mails);
    ASSERT_EQ(groups.size(), 2);
    // The group carries the lower-case form of the address, although its first mail spells it with
    // a capital.
    EXPECT_EQ(groups[0].recipient, "anna@example.org");
    EXPECT_EQ(groups[0].mails.size(), 3);
    EXPECT_EQ(groups[1].mails.size(), 1) << "a two-recipient mail is in both groups";
    // The two are the bounced and the complained mail; the delivered one is not counted.
    EXPECT_TRUE(groupLine(groups[0]).endsWith(" · 2 nicht zugestellt"));
    EXPECT_TRUE(groupLine(groups[1]).startsWith("1 E-Mail · zuletzt "));
    // Recipients are counted once each across the mails, so four address entries come to 2. The
    // flag in the second argument adds the note that only the latest mails were loaded.
    EXPECT_EQ(summaryLine(mails, false), "3 E-Mails an 2 Empfänger · neueste zuerst");
    EXPECT_EQ(summaryLine(mails, true), "3 E-Mails an 2 Empfänger · neueste zuerst · nur die letzten 3 geladen");
    // The query is trimmed and compared without case; the next check shows that recipient
    // addresses are searched too.
    EXPECT_EQ(searchMails(mails, "  RECHNUNG ").size(), 1);
    EXPECT_EQ(searchMails(mails, "ben@").size(), 1);
    EXPECT_EQ(formatTime(std::nullopt), "–");
    // The time is built from local parts, so the expected text does not depend on the machine's
    // time zone.
    EXPECT_EQ(formatTime(DateTime::local(2025, 3, 5, 8, 7)), "05.03.2025 08:07");
}

// Plain text wins over HTML and is trimmed. The literal word "null" counts as missing, so the HTML
// is converted instead, and with neither present a placeholder is returned.
TEST(SentMailsRules, DetailContent)
{
    EXPECT_EQ(mailContent(Json{{"text", "  Hallo  "}, {"html", "<p>x</p>"}}), "Hallo");
    EXPECT_EQ(mailContent(Json{{"text", "null"}, {"html", "<p>Aus HTML</p>"}}), "Aus HTML");
    EXPECT_EQ(mailContent(Json::object()), "(kein Inhalt)");
}

TEST(SentMailsScreenView, LoadSearchFoldAndErrors)
{
    FakeAdminService service;
    service.listSentMails_.push(SentMailList{sample(), true});
    SentMailsScreen screen(service);
    pumpUntil([&] { return !screen.isLoading(); });
    EXPECT_EQ(screen.groups().size(), 2);
    EXPECT_TRUE(screen.summary()->text().endsWith(" · nur die letzten 3 geladen"));
    // Only the third mail matches, and it went to one address, so the second group disappears and
    // the first shrinks to one mail. The summary goes on counting what was loaded.
    screen.searchField()->setText(QStringLiteral("passwort"));
    ASSERT_EQ(screen.groups().size(), 1);
    EXPECT_EQ(screen.groups()[0].mails.size(), 1);
    EXPECT_TRUE(screen.summary()->text().startsWith("3 E-Mails an 2 Empfänger")) << "totals stay";
    screen.searchField()->setText(QStringLiteral("gibt es nicht"));
    EXPECT_EQ(screen.bodyText(), "Keine E-Mail passt zur Suche.");

    service.listSentMails_.pushFailure(QStringLiteral("HTTP 500"));
    screen.load();
    pumpUntil([&] { return !screen.isLoading(); });
    // The search that matches nothing is still in the field here, so this also shows that a load
    // error takes precedence over the no-match text.
    EXPECT_EQ(screen.bodyText(), "Die E-Mails konnten nicht geladen werden:\nHTTP 500");
    EXPECT_TRUE(screen.summary()->isVisibleTo(&screen)) << "the earlier load still counts";

    // Nothing is queued on this service, and the load then ends with an empty list instead of an
    // error.
    FakeAdminService empty;
    SentMailsScreen none(empty);
    pumpUntil([&] { return !none.isLoading(); });
    EXPECT_EQ(none.bodyText(), "Noch keine E-Mails versendet.");
}

TEST(SentMailsScreenView, KeysWorkAnywhereInTheScreen)
{
    FakeAdminService service;
    service.listSentMails_.push(SentMailList{sample(), false});
    SentMailsScreen screen(service);
    bool closed = false;
    QObject::connect(&screen, &SentMailsScreen::closeRequested, [&] { closed = true; });
    screen.show();
    // A widget reports focus only inside the active window, so without this the check after Ctrl+F
    // could fail.
    QApplication::setActiveWindow(&screen);
    pumpUntil([&] { return !screen.isLoading(); });
    screen.setFocus();
    QTest::keyClick(&screen, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(screen.searchField()->hasFocus());
    // The key goes to the search field, where a line edit would normally delete a word. The screen
    // has to take it first and ask to be closed.
    QTest::keyClick(screen.searchField(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(closed);
}

TEST(SentMailsScreenView, DetailShowsTextAndCopiesAddress)
{
    FakeAdminService service;
    service.sentMailDetail_.push(Json{{"text", ""}, {"html", "<p>Hallo &amp; willkommen</p>"}});
    const SentMail m = sample()[0];
    SentMailDetailDialog dialog(m, service);
    // The dialog shows an ellipsis until the detail has arrived, so a change of that text marks
    // the end of loading.
    pumpUntil([&] { return dialog.content()->text() != QStringLiteral("…"); });
    EXPECT_EQ(dialog.content()->text(), "Hallo & willkommen");
    // Decoded mail text can contain angle brackets, and a label that detects its format could
    // render them as markup.
    EXPECT_EQ(dialog.content()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(dialog.header()->text().contains("Status: delivered"));
    dialog.copyAddress();
    // All recipients are copied, joined by commas and in the spelling of the mail, not in the
    // lower-case form used for groups.
    EXPECT_EQ(QApplication::clipboard()->text(), "Anna@example.org, ben@example.org");
    ASSERT_EQ(service.count("sentMailDetail"), 1);
}
