/*
 * Provides the stores behind the settings: one in memory, one that mixes session memory with a
 * plain JSON file, and one on the system keychain. createPlatformSecureStore() probes the keychain
 * and falls back to the file store if it does not answer properly. The fallback keeps secret keys
 * out of the file and blanks credentials inside the print configuration before saving it. Keychain
 * calls run as jobs on a separate thread while the caller blocks up to a time-out, and failures
 * surface as SecureStoreException.
 */
#include "services/settings/secure_store.h"

#include "utils/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>
#include <QSemaphore>
#include <QThread>
#include <qt6keychain/keychain.h>

namespace {

const QString kFallbackFileName = QStringLiteral("settings-store.json");

/// Members of the print configuration that are credentials.
const char* const kPodConfigSecrets[] = {"lulu_client_key", "lulu_client_secret", "expresta_api_key"};

/// The copy of a value that may go to the plain file.
QString fileCopyOf(const QString& key, const QString& value)
{
    if (key != QLatin1String("pod_config"))
        return value;
    // Text that does not parse as an object cannot have its credentials blanked member by member,
    // so none of it goes to the file.
    auto parsed = json::tryParseObject(value);
    if (!parsed)
        return {};
    for (const char* member : kPodConfigSecrets) {
        // Only members already present are blanked and none are added. For example,
        // {"lulu_client_key":"k","size":"A5"} keeps size and gets an empty lulu_client_key.
        if (parsed->contains(member))
            (*parsed)[member] = "";
    }
    return json::dump(*parsed);
}

// Keys whose value is not secret as a whole but contains credentials. write() keeps the full value
// for the session and a blanked copy in the file.
bool hasCredentialsInside(const QString& key)
{
    return key == QLatin1String("pod_config");
}

} // namespace

// Decides which keys stay out of the fallback file. The two API key names are matched exactly
// because they contain none of the three words; the words are found anywhere in the key regardless
// of case, so "Sync_Token" counts as secret.
bool isSecretSettingKey(const QString& key)
{
    if (key == QLatin1String("openai_api_key") || key == QLatin1String("languagetool_api_key"))
        return true;
    const QString lower = key.toLower();
    return lower.contains(QLatin1String("token")) || lower.contains(QLatin1String("password"))
           || lower.contains(QLatin1String("secret"));
}

// ---- InMemorySecureStore ----

void InMemorySecureStore::check() const
{
    // Called first in each operation, so while m_failing is set a write or removal throws before
    // it changes anything.
    if (m_failing)
        throw SecureStoreException(QStringLiteral("Der Schlüsselspeicher antwortet nicht."));
}

std::optional<QString> InMemorySecureStore::read(const QString& key)
{
    check();
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void InMemorySecureStore::write(const QString& key, const QString& value)
{
    check();
    m_values.insert(key, value);
}

void InMemorySecureStore::remove(const QString& key)
{
    check();
    m_values.remove(key);
}

// ---- SessionFallbackStore ----

SessionFallbackStore::SessionFallbackStore(QString filePath) : m_filePath(std::move(filePath))
{
    loadFile();
}

void SessionFallbackStore::loadFile()
{
    if (m_filePath.isEmpty())
        return;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const auto parsed = json::tryParseObject(QString::fromUtf8(file.readAll()));
    if (!parsed)
        return;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // A secret that reached the file by some other way is not trusted from it.
        if (!it.value().is_string() || isSecretSettingKey(key))
            continue;
        // m_fileOrder and m_fileValues must hold the same keys: saveFile() walks the order list
        // and looks up the values.
        m_fileOrder.append(key);
        m_fileValues.insert(key, QString::fromStdString(it.value().get<std::string>()));
    }
}

// Rewrites the whole file from memory. Without a path it does nothing; a file that cannot be
// opened or committed raises SecureStoreException.
void SessionFallbackStore::saveFile()
{
    if (m_filePath.isEmpty())
        return;
    Json out = Json::object();
    for (const auto& key : m_fileOrder)
        out[key.toStdString()] = m_fileValues.value(key).toStdString();
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw SecureStoreException(QStringLiteral("Einstellungen konnten nicht gespeichert werden: ") + file.errorString());
    // Owner only, set on the temporary file before it replaces the old one.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray::fromStdString(json::dumpUtf8(out)));
    if (!file.commit())
        throw SecureStoreException(QStringLiteral("Einstellungen konnten nicht gespeichert werden: ") + file.errorString());
    QFile::setPermissions(m_filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::optional<QString> SessionFallbackStore::read(const QString& key)
{
    // Session values come first, so pod_config is returned with its credentials during the session
    // that wrote it. After a restart only the blanked file copy is left.
    if (const auto it = m_sessionValues.constFind(key); it != m_sessionValues.constEnd())
        return *it;
    if (isSecretSettingKey(key))
        return std::nullopt;
    if (const auto it = m_fileValues.constFind(key); it != m_fileValues.constEnd())
        return *it;
    return std::nullopt;
}

void SessionFallbackStore::write(const QString& key, const QString& value)
{
    // Secrets end here, held in memory until the store is destroyed.
    if (isSecretSettingKey(key)) {
        m_sessionValues.insert(key, value);
        return;
    }
    if (hasCredentialsInside(key))
        m_sessionValues.insert(key, value);
    // An existing key keeps its place; adding it again would put it in the order list twice.
    if (!m_fileValues.contains(key))
        m_fileOrder.append(key);
    m_fileValues.insert(key, fileCopyOf(key, value));
    saveFile();
}

void SessionFallbackStore::remove(const QString& key)
{
    m_sessionValues.remove(key);
    // The file is rewritten only when it held the key, so removing a pure session value causes no
    // disk access.
    if (m_fileValues.remove(key) > 0) {
        m_fileOrder.removeAll(key);
        saveFile();
    }
}

// ---- KeychainSecureStore ----

namespace {

// With finished false the job gave no answer in time, and the other fields hold only their
// defaults. Callers therefore check finished before they rely on error.
struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

/// The thread the keychain's jobs run on: they answer through signals, which
/// its own event loop delivers while the caller waits without running any.
QThread* keychainThread()
{
    // Created once on first use, as the initialisation of a local static is thread-safe. The
    // thread is shared by all jobs and is not stopped here.
    static QThread* const thread = [] {
        auto* t = new QThread;
        t->setObjectName(QStringLiteral("keychain"));
        t->start();
        return t;
    }();
    return thread;
}

/// Starts the job on the keychain's thread and waits for it at most
/// `timeoutMs`. The caller blocks instead of running a local event loop, so
/// no other slot runs meanwhile. The job deletes itself when it ends, also
/// after a time-out.
JobResult runJob(QKeychain::Job* job, int timeoutMs)
{
    struct Answer {
        JobResult result;
        QSemaphore ready;
    };
    // Shared with the job's thread: a late answer after a time-out lands here.
    auto answer = std::make_shared<Answer>();
    job->setAutoDelete(true);
    // Has to happen on the thread that currently owns the job, before it starts, because Qt only
    // lets an object be pushed away from its own thread.
    job->moveToThread(keychainThread());
    // The direct connection runs the handler on the thread that emits the signal, so it does not
    // depend on the blocked caller. The semaphore is released last, which makes the finished
    // result visible to the waiting thread.
    QObject::connect(
        job, &QKeychain::Job::finished, job,
        [answer](QKeychain::Job* done) {
            answer->result.finished = true;
            answer->result.error = done->error();
            answer->result.errorString = done->errorString();
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                answer->result.text = read->textData();
            answer->ready.release();
        },
        Qt::DirectConnection);
    QMetaObject::invokeMethod(job, [job] { job->start(); }, Qt::QueuedConnection);
    // After a time-out a fresh result is returned instead of the shared one, which the job's
    // thread may be filling at that moment.
    if (!answer->ready.tryAcquire(1, timeoutMs))
        return JobResult{};
    return answer->result;
}

// Turns a failed result into an exception, with separate messages for no answer and for an error
// the keychain reported.
[[noreturn]] void fail(const JobResult& result)
{
    if (!result.finished)
        throw SecureStoreException(QStringLiteral("Der Schlüsselbund antwortet nicht."));
    throw SecureStoreException(QStringLiteral("Schlüsselbund-Fehler: ") + result.errorString);
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs)
{
}

bool KeychainSecureStore::probe(const QString& service, int timeoutMs)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(QStringLiteral("bilvaro_store_probe"));
    const JobResult result = runJob(job, timeoutMs);
    // A missing entry also counts as success, since it shows that the keychain answered. A
    // time-out or any other error means it cannot be used.
    return result.finished && (result.error == QKeychain::NoError || result.error == QKeychain::EntryNotFound);
}

std::optional<QString> KeychainSecureStore::read(const QString& key)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const JobResult result = runJob(job, m_timeoutMs);
    // A missing entry is a normal outcome and gives an empty optional; only time-outs and other
    // errors throw.
    if (result.finished && result.error == QKeychain::EntryNotFound)
        return std::nullopt;
    if (!result.finished || result.error != QKeychain::NoError)
        fail(result);
    return result.text;
}

void KeychainSecureStore::write(const QString& key, const QString& value)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const JobResult result = runJob(job, m_timeoutMs);
    if (!result.finished || result.error != QKeychain::NoError)
        fail(result);
}

void KeychainSecureStore::remove(const QString& key)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const JobResult result = runJob(job, m_timeoutMs);
    // Removing an entry that does not exist already has the wanted result, so it is not treated as
    // a failure.
    if (result.finished && result.error == QKeychain::EntryNotFound)
        return;
    if (!result.finished || result.error != QKeychain::NoError)
        fail(result);
}

// Blocks the calling thread while the probe waits for its answer, so it suits a thread that may
// wait, such as the one on which CachedSecureStore runs its factory.
std::unique_ptr<SecureStore> createPlatformSecureStore(const QString& supportFolder)
{
    if (KeychainSecureStore::probe())
        return std::make_unique<KeychainSecureStore>();
    // A blank folder gives an empty path, with which SessionFallbackStore neither reads nor writes
    // a file and keeps everything in memory.
    const QString file = supportFolder.trimmed().isEmpty() ? QString() : QDir(supportFolder).filePath(kFallbackFileName);
    return std::make_unique<SessionFallbackStore>(file);
}
