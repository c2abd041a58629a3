#include "services/spellcheck/spell_check_service.h"
#include "utils/worker_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QStringConverter>
#include <hunspell.hxx>
#include <mutex>

/// One language's dictionary; the Hunspell object is made on a worker and
/// used on the UI thread only after the load has finished.
struct SpellCheckService::Dictionary {
    QFuture<void> loaded;
    std::unique_ptr<Hunspell> hunspell;
    bool utf8 = true;
    std::atomic<bool> done{false};
};

namespace {

/// The dictionaries read so far, by folder and file stem; kept for the whole
/// run, as reading one takes far longer than checking with it.
std::mutex spellDictionariesMutex;
QHash<QString, std::shared_ptr<SpellCheckService::Dictionary>>& spellDictionaries()
{
    static QHash<QString, std::shared_ptr<SpellCheckService::Dictionary>> cache;
    return cache;
}

} // namespace

QString SpellCheckService::defaultDictionaryDir()
{
    return QStringLiteral("/usr/share/hunspell");
}

QString SpellCheckService::languageForBook(const QString& bookLanguage)
{
    return bookLanguage == QLatin1String("en") ? QStringLiteral("en-US") : QStringLiteral("de-DE");
}

SpellCheckService::SpellCheckService(const QString& dictionaryDir, QObject* parent)
    : QObject(parent)
    , m_dir(dictionaryDir)
{
}

SpellCheckService::~SpellCheckService() = default;

void SpellCheckService::setLanguage(const QString& language)
{
    if (language == m_language && m_dictionary)
        return;
    m_language = language;
    // Only the two shapes of a plain tag name a file ("de-DE" -> "de_DE").
    static const QRegularExpression tag(QStringLiteral("^[a-z]{2,3}[-_][A-Z]{2}$"));
    const QString stem = tag.match(language).hasMatch() ? QString(language).replace(QLatin1Char('-'), QLatin1Char('_'))
                                                        : QString();
    const QString key = m_dir + QLatin1Char('/') + stem;
    std::shared_ptr<Dictionary> dict;
    {
        std::lock_guard lock(spellDictionariesMutex);
        dict = spellDictionaries().value(key);
        if (!dict) {
            dict = std::make_shared<Dictionary>();
            spellDictionaries().insert(key, dict);
            const QString aff = QDir(m_dir).filePath(stem + QStringLiteral(".aff"));
            const QString dic = QDir(m_dir).filePath(stem + QStringLiteral(".dic"));
            dict->loaded = runWorkerTask([dict = std::weak_ptr<Dictionary>(dict), aff, dic, stem] {
                auto d = dict.lock();
                if (!d)
                    return;
                if (!stem.isEmpty() && QFileInfo::exists(aff) && QFileInfo::exists(dic)) {
                    auto h = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(),
                                                        QFile::encodeName(dic).constData());
                    d->utf8 = QString::fromStdString(h->get_dict_encoding()).compare(QLatin1String("UTF-8"),
                                                                                     Qt::CaseInsensitive) == 0;
                    d->hunspell = std::move(h);
                }
                d->done = true;
            });
        }
    }
    m_dictionary = dict;
    QPointer<SpellCheckService> self(this);
    // Weak: the future that runs this belongs to the dictionary itself.
    const auto tell = [self, weak = std::weak_ptr<Dictionary>(dict)] {
        const std::shared_ptr<Dictionary> d = weak.lock();
        if (self && d && self->m_dictionary == d && d->hunspell)
            emit self->ready();
    };
    // A dictionary read before is done already, and a continuation would run
    // inside this call, before the caller could connect: it is told from the
    // event loop instead.
    if (dict->loaded.isFinished())
        QMetaObject::invokeMethod(QCoreApplication::instance(), tell, Qt::QueuedConnection);
    else
        dict->loaded.then(QCoreApplication::instance(), tell);
}

bool SpellCheckService::isReady() const
{
    return m_dictionary && m_dictionary->done && m_dictionary->hunspell;
}

QFuture<void> SpellCheckService::whenLoaded() const
{
    return m_dictionary ? m_dictionary->loaded : QtFuture::makeReadyFuture();
}

bool SpellCheckService::isCorrect(const QString& word) const
{
    if (!isReady())
        return true;
    const Dictionary& d = *m_dictionary;
    const std::string bytes = d.utf8 ? word.toStdString() : word.toLatin1().toStdString();
    return d.hunspell->spell(bytes);
}

const QRegularExpression& SpellCheckService::wordPattern()
{
    static const QRegularExpression words(QStringLiteral("[\\p{L}]+(?:['’-][\\p{L}]+)*"));
    return words;
}

QStringList SpellCheckService::suggest(const QString& word, int max) const
{
    QStringList out;
    if (!isReady() || max <= 0)
        return out;
    const Dictionary& d = *m_dictionary;
    const std::string bytes = d.utf8 ? word.toStdString() : word.toLatin1().toStdString();
    for (const std::string& s : d.hunspell->suggest(bytes)) {
        if (out.size() >= max)
            break;
        out << (d.utf8 ? QString::fromStdString(s) : QString::fromLatin1(s.data(), qsizetype(s.size())));
    }
    return out;
}

QList<Misspelling> SpellCheckService::check(const QString& text) const
{
    QList<Misspelling> out;
    if (!isReady())
        return out;
    // Words are runs of letters, with inner apostrophes and hyphens; digits
    // and single letters are not checked.
    for (auto it = wordPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString word = m.captured(0);
        if (word.size() < 2)
            continue;
        if (!isCorrect(word))
            out.push_back({int(m.capturedStart(0)), int(m.capturedLength(0))});
    }
    return out;
}

#include "moc_spell_check_service.cpp"
