#pragma once

#include "models/story_bible.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

/// The consistency bible as a working document ("Konsistenz-Bibel"): tone,
/// figures, places, objects, plot course and fixed facts, each section only
/// when it has content. A new service object per build.
class StoryBiblePdfService {
public:
    /// `title` is the book title as stored; a font that cannot be loaded
    /// fails the future.
    QFuture<QByteArray> buildPdf(StoryBible bible, QString title);
};
