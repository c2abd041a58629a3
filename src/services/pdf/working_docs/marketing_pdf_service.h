#pragma once

#include "models/book_setup.h"
#include "models/marketing_kit.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

/// The marketing kit as a working document ("Marketing-Kit"): title block
/// with the three choices it was made with, then slogan, blurbs, selling
/// points, posts, bio, press text, teaser, keywords and categories, each
/// only when it has content. A new service object per build.
class MarketingPdfService {
public:
    /// A font that cannot be loaded fails the future.
    QFuture<QByteArray> buildPdf(QString author, QString title, MarketingKit kit, BookLanguage language,
                                 MarketingPlatform platform, MarketingTone tone);
};
