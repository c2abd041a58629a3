#pragma once

// The reference images that go with an image request: which files, in which
// order, and how a content template goes in front of them.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

/// One reference image offered to, or sent with, an image request. Entries
/// are the same, are de-duplicated and are excluded by their file path.
struct ReferenceImageInfo {
    /// The image file in the book's images folder.
    QString file;
    /// The subject's name, "<name> · <view>" for a view, or the style label.
    QString label;
    /// "style", "character", or the place's or element's kind name.
    QString kind;
    /// A turnaround sheet or one of its views.
    bool fromSheet = false;

    const QString& key() const { return file; }
    bool operator==(const ReferenceImageInfo&) const = default;
};

/// What one image request sends, and the prompt its result is stored with.
struct ImageRequestInput {
    QStringList files;
    /// The prompt that goes out (with the content template line when a template is sent).
    QString sentPrompt;
    /// The caller's prompt: version rows and `lastImagePrompt` never carry the template line.
    QString storedPrompt;
};

namespace refselection {

/// At most this many reference images go with one request (the content template comes on top).
constexpr int kMaxReferences = 8;
/// The views of a turnaround sheet (3 columns × 2 rows, row by row).
constexpr int kSheetViewCount = 6;
/// Views of a sheet that are sent, by index.
constexpr int kFirstSentView = 1;
constexpr int kLastSentView = 3;

/// The stored view kind of a turnaround sheet.
const QString& sheetViewKind();
/// The line appended (after a blank line) to a prompt whose request sends a content template first.
const QString& contentTemplateLine();

/// The file of view `index` of a sheet: the sheet's path or name followed by ".v<index>.jpg".
QString sheetViewFile(const QString& sheet, int index);
/// German name of view `index` of a turnaround sheet ("Vorderansicht" …).
QString sheetViewName(int index);
/// Order of view references: front, left, top, then any other view kind.
int viewRank(const QString& viewKind);

/// Style entries first, then the first entry of every subject, then the
/// subjects' further entries subject by subject; a repeated path keeps its
/// first place; at most `kMaxReferences`.
std::vector<ReferenceImageInfo> boundedInfos(const std::vector<ReferenceImageInfo>& style,
                                             const std::vector<std::vector<ReferenceImageInfo>>& subjects);
/// The files of the entries, in order, without the excluded paths (applied after the cap).
QStringList filesExcluding(const std::vector<ReferenceImageInfo>& infos, const QSet<QString>& exclude);
/// A content template goes in front of the references, and the prompt that
/// goes out asks to follow it; without a template the request is unchanged.
ImageRequestInput withContentTemplate(const std::optional<QString>& templateFile, const QStringList& references,
                                      const QString& prompt);

/// Writes each view, whole or not at all, to the sheet's path followed by
/// ".v<i>.jpg", replacing what was there; false at the first failed write.
bool writeSheetViews(const QString& sheetPath, const QList<QByteArray>& views);

} // namespace refselection
