#pragma once

#include <QList>
#include <QString>

/// One scene of a demo story: the picture idea and the text read aloud.
struct DemoScene {
    QString idea;
    QString text;
};

struct DemoCharacter {
    QString name;
    QString description;
    bool isProtagonist = false;
};

/// A place or an object of a demo story.
struct DemoSubject {
    QString name;
    QString description;
};

/// A complete example picture book that a new user can create with one click.
struct DemoStory {
    QString title;
    QString summary;
    QString setting;
    QString stylePrompt;
    QList<DemoScene> scenes;
    /// By position; scenes beyond the list have no title.
    QList<QString> sceneTitles;
    QList<DemoCharacter> characters;
    QList<DemoSubject> places;
    QList<DemoSubject> objects;

    /// The scene texts in order, separated by one empty line.
    QString story() const;
    /// The title of scene `index`, empty when the list has none for it.
    QString sceneTitle(int index) const;
};

/// The art style shared by all demo stories.
inline const QString demoStylePrompt =
    QStringLiteral("Aquarell, warme Farben, niedliche Tiere, weiche Pinselstriche, freundliche Kinderbuch-Illustration");

/// The five stories about the dachshund Rasko, in the order they are offered.
const QList<DemoStory>& demoStories();
