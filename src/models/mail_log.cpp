/*
 * Reads sent mails from JSON and sorts them into one group per recipient. Reading takes values by
 * their text form, so unexpected types do not throw. Grouping files a mail once under each
 * different recipient, so a mail to three people appears in three groups. The mails inside the
 * groups are sorted first, because the order of the groups is taken from each group's first mail.
 */
#include "models/mail_log.h"
#include "models/json_read.h"

#include <QSet>
#include <algorithm>

namespace {

QString textOf(const Json& o, const char* key)
{
    const Json* v = jsonread::member(o, key);
    return v ? jsonread::textForm(*v) : QString();
}

// A mail without a time counts as the epoch and so sorts behind mails dated after 1970.
qint64 sortTime(const std::optional<DateTime>& t) { return t ? t->microsecondsSinceEpoch() : 0; }

} // namespace

SentMail SentMail::fromJson(const Json& o)
{
    SentMail m;
    m.id = textOf(o, "id");
    // Accepts both a list of recipients and a single value; a blank single value leaves the list
    // empty.
    if (const Json* to = jsonread::member(o, "to")) {
        if (to->is_array()) {
            for (const Json& r : *to)
                m.to << jsonread::textForm(r).trimmed();
        } else if (const QString one = jsonread::textForm(*to).trimmed(); !one.isEmpty()) {
            m.to << one;
        }
    }
    m.from = textOf(o, "from");
    m.subject = textOf(o, "subject");
    if (const Json* created = jsonread::member(o, "created_at")) {
        QString text = jsonread::textForm(*created);
        // Puts the ISO separator in place of the first space: "2024-05-01 10:00:00" becomes
        // "2024-05-01T10:00:00" before parsing.
        if (const qsizetype space = text.indexOf(QLatin1Char(' ')); space >= 0)
            text[space] = QLatin1Char('T');
        m.createdAt = DateTime::parseIso8601(text);
    }
    m.lastEvent = textOf(o, "last_event");
    return m;
}

bool SentMail::failed() const
{
    const QString event = lastEvent.toLower();
    return event == QLatin1String("bounced") || event == QLatin1String("failed")
        || event == QLatin1String("complained");
}

std::optional<DateTime> SentMailGroup::latest() const
{
    if (mails.isEmpty())
        return std::nullopt;
    // Relies on the mails being sorted newest first, as groupSentMails leaves them.
    return mails.first().createdAt;
}

QString noRecipientKey() { return QStringLiteral("(ohne Empfänger)").toLower(); }

QList<SentMailGroup> groupSentMails(const QList<SentMail>& mails)
{
    QList<SentMailGroup> groups;
    QHash<QString, qsizetype> indexOf;
    for (const SentMail& mail : mails) {
        // Lower-cased below, this placeholder has to equal noRecipientKey(), so both texts must be
        // changed together.
        const QStringList recipients = mail.to.isEmpty() ? QStringList{QStringLiteral("(ohne Empfänger)")} : mail.to;
        QSet<QString> seen;
        for (const QString& r : recipients) {
            const QString key = r.toLower();
            // Recipients that differ only in case share a key; without this check the mail would
            // appear twice in one group.
            if (seen.contains(key))
                continue;
            seen.insert(key);
            auto it = indexOf.constFind(key);
            if (it == indexOf.constEnd()) {
                // The size before the append is the new group's position, 0 for the first.
                // Positions are stored because growing the list can move its elements.
                it = indexOf.insert(key, groups.size());
                groups << SentMailGroup{key, {}};
            }
            groups[*it].mails << mail;
        }
    }
    const auto newestFirst = [](const SentMail& a, const SentMail& b) {
        return sortTime(a.createdAt) > sortTime(b.createdAt);
    };
    // Must come before the groups are sorted, since latest() reads the first mail. Stable sorting
    // keeps mails of equal time in input order.
    for (SentMailGroup& g : groups)
        std::stable_sort(g.mails.begin(), g.mails.end(), newestFirst);
    std::stable_sort(groups.begin(), groups.end(), [](const SentMailGroup& a, const SentMailGroup& b) {
        return sortTime(a.latest()) > sortTime(b.latest());
    });
    return groups;
}
