#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

/// A book's source story as a working document ("Ursprungsgeschichte"),
/// with headings, bullet lines and paragraphs taken from the text's own
/// light marks. A new service object per build.
class SourceStoryPdfService {
public:
    /// A font that cannot be loaded fails the future.
    QFuture<QByteArray> buildPdf(QString author, QString title, QString text);
};
