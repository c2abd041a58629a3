#pragma once

#include <QList>
#include <QRgb>
#include <QString>
#include <optional>

/// The version of the running program, as named in the release notes.
inline const QString currentAppVersion = QStringLiteral("0.9.4");

/// Kind of one change in the release notes.
enum class ChangeKind { added, improved, fixed };

/// "Neu", "Verbessert", "Behoben".
QString changeKindLabel(ChangeKind kind);
QRgb changeKindColor(ChangeKind kind);
/// Code point of the kind's icon in the Material Icons font.
char16_t changeKindIconCodePoint(ChangeKind kind);

struct ReleaseChange {
    ChangeKind kind;
    QString text;
    bool operator==(const ReleaseChange&) const = default;
};

struct ReleaseNotes {
    QString version;
    /// Month and year in German ("Oktober 2026").
    QString date;
    QList<ReleaseChange> changes;
};

/// The program's own release notes, newest first.
const QList<ReleaseNotes>& releaseNotes();

/// Whether the notes have an entry for the running version.
bool hasWhatsNew(const QList<ReleaseNotes>& releases = releaseNotes());

struct ChangeCounts {
    int added = 0;
    int improved = 0;
    int fixed = 0;
    bool operator==(const ChangeCounts&) const = default;
};
ChangeCounts countChanges(const QList<ReleaseNotes>& releases = releaseNotes());

/// Number of releases newer than the version seen last: the index of the
/// first release with that version, 0 when it is empty, absent or unknown.
int whatsNewSinceIndex(const std::optional<QString>& sinceVersion,
                       const QList<ReleaseNotes>& releases = releaseNotes());

/// What the dialog shows for one release.
struct ReleaseSection {
    int releaseIndex = 0;
    /// The changes left by the filter; never empty (empty releases have no section).
    QList<ReleaseChange> changes;
    /// "Neu seit deinem letzten Besuch" above this section.
    bool newHeader = false;
    /// A divider between the new releases and those seen before.
    bool dividerBefore = false;
    /// Newer than the version seen last (shows the badge).
    bool isNew = false;
    bool startsExpanded = false;
};

/// The sections of the dialog for a since-index and a kind filter (none: all kinds).
QList<ReleaseSection> whatsNewSections(int sinceIndex, const std::optional<ChangeKind>& filter,
                                       const QList<ReleaseNotes>& releases = releaseNotes());
