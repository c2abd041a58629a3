#pragma once

#include "services/pdf/pdf_layout.h"
#include "services/pdf/working_docs/flow_document.h"

#include <QColor>
#include <QDate>
#include <QImage>
#include <QString>

/// The shared frame of the four working documents (scene list, source
/// story, consistency bible, marketing kit): A4 pages, Nunito faces, the
/// palette, wordmark and logo, header, footer and document information.
namespace workdoc {

/// The ink and accent colours of the print documents, the muted text and
/// the hairline (ink at 0.3; the marketing kit uses 0.35).
QColor accent();
QColor ink();
QColor muted();
QColor hair(double opacity = 0.3);

/// "dd.mm.yyyy".
QString fmtDate(const QDate& date);

/// The three Nunito faces; a face that cannot be loaded fails the build
/// (PdfError).
struct Faces {
    pdf::FontRef regular;
    pdf::FontRef bold;
    pdf::FontRef extra;
    pdf::FontRef italic;
    pdf::FontRef boldItalic;
    static Faces load();
    /// The face for a run of text.
    const pdf::FontRef& pick(bool isBold, bool isItalic) const
    {
        return isItalic ? (isBold ? boldItalic : italic) : (isBold ? bold : regular);
    }
};

/// The application logo for the documents, or none when it cannot be read.
pdf::ImageRef loadLogo();
/// Where "assets/icon/app_logo.png" lives for this build, or none.
std::optional<QString> locateLogoAsset();

/// One styled run.
pdf::Span span(const QString& text, const pdf::FontRef& font, double size, const QColor& color,
               double lineHeight = 0, bool italic = false);
/// A paragraph of one run.
pdf::NodePtr line(const QString& text, const pdf::FontRef& font, double size, const QColor& color,
                  int maxLines = 0, pdf::TextAlign align = pdf::TextAlign::left);

/// The frame values that differ per document.
struct FrameValues {
    /// "Szenenliste", "Ursprungsgeschichte", "Konsistenz-Bibel", "Marketing-Kit".
    QString documentName;
    pdf::Insets margins;
    /// Running header on every page (else a first-page header).
    bool runningHeader = true;
    double spaceBelowHeader = 12;
    double footerSpaceAbove = 8;
    double footerGapUnderRule = 5;
    double hairOpacity = 0.3;
};

/// What a document's frame is built from.
struct FrameInput {
    FrameValues values;
    Faces faces;
    pdf::ImageRef logo;
    QString title;
    QString author;
    /// Author in the document information (the bible sets none).
    bool authorInInfo = true;
    QDate date;
    /// The first-page header's own lines between the wordmark row and the rule.
    pdf::NodePtr firstPageLines;
};

/// The frame of one build: the faces, the logo and today's date loaded
/// afresh (a face that cannot be loaded throws PdfError).
FrameInput loadFrame(const FrameValues& values, const QString& title, const QString& author);

/// "Bi" in the accent colour, the rest in ink, extra-bold.
pdf::NodePtr wordmark(const Faces& faces, double size);
pdf::NodePtr runningHeader(const FrameInput& in);
pdf::NodePtr firstPageHeader(const FrameInput& in);
pdf::NodePtr footer(const FrameInput& in, const pdf::FlowPage& page);

/// The document information and the flowing A4 section, serialised.
QByteArray renderDocument(const FrameInput& in, QList<pdf::FlowBlockPtr> blocks);

} // namespace workdoc
