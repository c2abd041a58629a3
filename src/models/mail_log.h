#pragma once

#include "utils/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// One e-mail the backend sent, with its last delivery event.
struct SentMail {
    QString id;
    /// Recipients.
    QStringList to;
    QString from;
    QString subject;
    std::optional<DateTime> createdAt;
    /// The last delivery event the mail service reported ("delivered", …).
    QString lastEvent;

    /// Lenient: every value is taken by its text form; never throws.
    static SentMail fromJson(const Json& object);
    /// Bounced, failed or complained.
    bool failed() const;
    bool operator==(const SentMail&) const = default;
};

/// The mails of one recipient, newest first.
struct SentMailGroup {
    /// The lower-cased recipient address.
    QString recipient;
    QList<SentMail> mails;

    /// The time of the newest mail; none for an empty group.
    std::optional<DateTime> latest() const;
};

/// Key of the group of mails without any recipient.
QString noRecipientKey();

/// Mails grouped by lower-cased recipient, each group and the groups newest first.
QList<SentMailGroup> groupSentMails(const QList<SentMail>& mails);
