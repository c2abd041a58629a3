#pragma once

#include <QString>

struct Project;

/// How far lettering and faces of a drawn cover keep away from the edges
/// that are cut off or folded over the spine, in whole percent of the picture.
struct PrintSafeZone {
    int verticalPercent = 6;
    int outerPercent = 6;
    int spinePercent = 6;

    /// The zone of the book's cover page for a print-guide mode ("pdf" or "order").
    static PrintSafeZone of(const Project& book, const QString& printGuideMode);
    /// The German instruction the cover prompts append; `rightHand` for the
    /// front cover (outer edge right, spine left).
    QString sentence(bool rightHand) const;

    bool operator==(const PrintSafeZone&) const = default;
};

/// The sentence of the book's zone: the source the cover layout prompts ask
/// for (PrintSafeZoneSentence); `front` false for the back cover.
QString printSafeZoneSentence(const Project& book, const QString& printGuideMode, bool front);
