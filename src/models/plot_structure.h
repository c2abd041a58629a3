#pragma once

#include "models/model_json_error.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// One beat of a plot (act, turning point, step of a story model).
struct PlotBeat {
    QString title;
    /// Empty when none.
    QString content;
    /// Scenes that realise the beat.
    QStringList sceneIds;

    /// Throws ModelJsonError when a field has the wrong type.
    static PlotBeat fromJson(const Json& object);
    /// `title` always; `content` and `sceneIds` only when not empty.
    Json toJson() const;
    bool operator==(const PlotBeat&) const = default;
};

/// A book's plot structure, stored as JSON in its `plot_structure` column.
struct PlotStructure {
    /// Name of the template it came from or given by the author; empty when none.
    QString name;
    QList<PlotBeat> beats;

    /// Absent for blank, unreadable or wrongly typed text. Never throws.
    static std::optional<PlotStructure> decode(const std::optional<QString>& text);
    Json toJson() const;
    /// Absent when the structure is empty, which clears the column.
    std::optional<QString> encode() const;
    /// True when the name is blank and there are no beats.
    bool isEmpty() const;

    bool operator==(const PlotStructure&) const = default;
};

/// A built-in story structure template of the story assistant.
struct StoryStructure {
    QString name;
    QString summary;
    /// A "## " heading line and one "- " line per beat, no trailing line break.
    QString templateText;
    /// Help paragraph for the picker's info dialog.
    QString explanation;
    /// Suited to books for young children.
    bool youngReaders = false;

    /// The beats of the template, without scene links.
    QList<PlotBeat> toBeats() const;

    /// The 15 templates in picker order.
    static const QList<StoryStructure>& all();
};
