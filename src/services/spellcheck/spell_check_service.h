#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class Hunspell;
class QRegularExpression;

/// One misspelled word of a checked text.
struct Misspelling {
    int start = 0;
    int length = 0;
    bool operator==(const Misspelling&) const = default;
};

/// Spell checking over the system's Hunspell dictionaries ("de_DE", "en_US"
/// in the dictionary folder). A dictionary is read off the UI thread the first
/// time a language is asked for and then shared by every service object;
/// until it is there, and when it is missing, `check` reports nothing.
/// `ready` is emitted once the current language can be checked.
class SpellCheckService : public QObject {
    Q_OBJECT
public:
    /// The folder of the Hunspell dictionaries of Debian.
    static QString defaultDictionaryDir();
    /// "en-US" for the book language "en", "de-DE" for any other.
    static QString languageForBook(const QString& bookLanguage);

    explicit SpellCheckService(const QString& dictionaryDir = defaultDictionaryDir(), QObject* parent = nullptr);
    ~SpellCheckService() override;

    /// A BCP 47 tag ("de-DE", "en-US"); starts reading its dictionary when needed.
    void setLanguage(const QString& language);
    const QString& language() const { return m_language; }
    /// The dictionary of the current language is read and usable.
    bool isReady() const;
    /// The reading of the current language's dictionary, finished when ready or missing.
    QFuture<void> whenLoaded() const;

    /// A word as the checker sees it: a run of letters with inner apostrophes
    /// and hyphens.
    static const QRegularExpression& wordPattern();

    /// The misspelled words of `text`; none while no dictionary is ready.
    QList<Misspelling> check(const QString& text) const;
    bool isCorrect(const QString& word) const;
    /// Hunspell's replacement words for `word`, best first, at most `max`;
    /// none while no dictionary is ready.
    QStringList suggest(const QString& word, int max) const;

    /// One language's dictionary, shared by every service object.
    struct Dictionary;

signals:
    void ready();

private:
    std::shared_ptr<Dictionary> m_dictionary;
    QString m_dir;
    QString m_language;
};
