/*
 * Lets tests drive and inspect the provider's image work directly: starting generations and edits,
 * asking which size, quality and tier it would use, and faking the state of a batch. Each static
 * call takes the provider it acts on and forwards to it or to its image-job or references
 * controller, so the struct keeps no state.
 */
#pragma once

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_references_controller.h"

#include <QByteArray>
#include <QFuture>
#include <QSize>
#include <QString>
#include <QStringList>

/// Reaches the book state's private image-job members from tests.
struct BookEditorTestPeer {
    using Provider = BookEditorProvider;

    // Options and job default to empty values, so a test names only what it checks. The bytes come
    // later through the future, which the test has to wait for.
    static QFuture<QByteArray> generate(Provider& b, const QString& prompt, const ImageRequestOptions& options = {},
                                        const ImageJobContext& job = {})
    {
        return b.generateImage(prompt, options, job);
    }
    static QFuture<QByteArray> edit(Provider& b, const QString& prompt, const QStringList& files,
                                    const ImageRequestOptions& options = {}, const ImageJobContext& job = {})
    {
        return b.editImage(prompt, files, options, job);
    }
    static ImageJobContext jobContextFor(const Provider& b, ImageResolution tier) { return b.jobContextFor(tier); }
    static QString imageSize(const Provider& b) { return b.imageSize(); }
    static QString sceneImageSize(const Provider& b, const Scene& s) { return b.sceneImageSize(s); }
    static QString imageQuality(const Provider& b) { return b.imageQuality(); }
    static bool storeLossy(const Provider& b) { return b.storeLossy(); }
    static std::pair<double, double> pageSizeMm(const Provider& b) { return b.bookPageSizeMm(); }
    static QFuture<QByteArray> autoUpscale(Provider& b, const QByteArray& bytes) { return b.autoUpscaleForPrint(bytes); }
    static QFuture<QSize> imageSizePx(Provider& b, const QString& file) { return b.imageSizePx(file); }
    static QFuture<ImageResolution> detailEditTier(Provider& b, const QString& file) { return b.detailEditTier(file); }
    static QFuture<void> adoptStyleReference(Provider& b, const QString& name) { return b.references().adoptStyleReferenceIfNone(name); }
    // Writes the two batch fields directly and starts no item, so a test can stand in the middle
    // of a batch, or in one already cancelled, without running it.
    static void setBatch(Provider& b, int total, bool cancelRequested)
    {
        b.imageJobs().m_batchTotal = total;
        b.imageJobs().m_batchCancelRequested = cancelRequested;
    }
    /// What cancelling a running batch does: no new item starts.
    static void requestCancel(Provider& b) { b.imageJobs().m_batchCancelRequested = true; }
};
