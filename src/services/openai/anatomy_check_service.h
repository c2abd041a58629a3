#pragma once

#include "records/tables.h"
#include "models/ai_records.h"
#include "services/openai/story_tools_core.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <vector>

/// Left, top, right, bottom as fractions (0..1) of the image width or height.
using AnatomyBox = std::array<double, 4>;

/// One figure found by the figure search.
struct AnatomyFigure {
    QString name;
    AnatomyBox box{};
    bool operator==(const AnatomyFigure&) const = default;
};

/// What the crop worker needs: one box per figure and the encoded image.
struct AnatomyCropRequest {
    QList<AnatomyBox> boxes;
    QByteArray image;
};

/// Per box, in box order: the figure crop and the lower-body crop, as JPEG.
using AnatomyCrops = QList<QList<QByteArray>>;

/// The two crops of every box, each scaled so its longer side lies in
/// 1024..1536 (small ones enlarged at most twofold). Plain data in and out,
/// so it can run on a background worker; an undecodable image gives none.
AnatomyCrops cropAnatomyFigures(const AnatomyCropRequest& request);

/// The figures of a figure-search answer: boxes given in per mille are
/// clamped to the image, malformed entries and boxes thinner than 2 % are
/// skipped; text that is not JSON gives none. A name of the wrong type
/// throws ModelJsonError.
QList<AnatomyFigure> readAnatomyFigures(const QString& content);

/// One line per named character: "name: description", or the name alone.
QString anatomyCharacterContext(const std::vector<Character>& characters);

/// Finds anatomical errors in one illustration: a figure search on the whole
/// image, crops of at most six figures on a worker, then one vision check per
/// figure, all at once. Keeps no state between checks.
class AnatomyCheckService {
public:
    using CropCall = std::function<QFuture<AnatomyCrops>(const AnatomyCropRequest&)>;
    static constexpr int maxFigures = 6;

    AnatomyCheckService(ChatCall chat, CropCall crop);

    /// The findings of all figures in figure order. When figure checks fail,
    /// every check is awaited and then the first failure is passed on. An
    /// answer field of the wrong type fails with AiAnswerFormatException.
    QFuture<QList<AnatomyIssue>> check(const QByteArray& image, const QString& characterContext) const;

    /// Request bodies, exposed for tests of their exact shape.
    static Json figureSearchRequest(const QByteArray& image, const QString& characterContext);
    static Json figureCheckRequest(const QList<QByteArray>& crops, const QString& name,
                                   const QString& characterContext);
    /// Issues of a figure-check answer, their location prefixed with the figure's name.
    static QList<AnatomyIssue> readFigureIssues(const QString& content, const QString& name);

private:
    ChatCall m_chat;
    CropCall m_crop;
};
