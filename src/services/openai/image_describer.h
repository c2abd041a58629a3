#pragma once

#include "models/book_setup.h"
#include "services/openai/story_tools_types.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

/// What the restyle jobs need of a text service: a description of a
/// picture's content in the book's language, with the known subject names as
/// a hint. Failures arrive as the service's exceptions.
class ImageDescriber {
public:
    virtual ~ImageDescriber() = default;

    virtual QFuture<QString> describeImage(const QByteArray& image, const QString& knownSubjects,
                                           BookLanguage language, DescribeMode mode) const = 0;
};
