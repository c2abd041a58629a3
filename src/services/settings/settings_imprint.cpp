// The imprint part of SettingsService: the row "default" of `imprints`, with
// the one-time move of an older installation's JSON value out of the store.
#include "services/settings/settings_service.h"

#include "utils/constants_deployment.h"
#include "data/imprint_rows.h"
#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "models/imprint_info.h"

namespace {

const QString kImprintId = QStringLiteral("default");

// An empty heading in the row comes back as the default heading, while setImprint stores the
// heading exactly as given, so the row itself may stay empty.
ImprintInfo fromRow(const Imprint& row)
{
    ImprintInfo info;
    info.authorName = row.authorName;
    info.publisherName = row.publisherName;
    info.publisherIsbn = row.publisherIsbn;
    info.email = row.email;
    info.website = row.website;
    info.phone = row.phone;
    info.publisherHeading = row.publisherHeading.isEmpty() ? ImprintInfo::defaultPublisherHeading()
                                                           : row.publisherHeading;
    info.publisherShowCovers = row.publisherShowCovers;
    return info;
}

} // namespace

// Both are kept as plain pointers and not owned, so they must outlive their use here. The imprint
// methods test only m_repository, and setImprint then uses m_executor without a check, which is
// why the two are set together.
void SettingsService::bindRepository(ProjectRepository& repository, RepositoryExecutor& executor)
{
    m_repository = &repository;
    m_executor = &executor;
}

ImprintInfo SettingsService::getImprintRaw()
{
    // Without a bound repository the row is loaded straight from the database. The legacy value is
    // looked up only when there is no row.
    const std::optional<Imprint> row =
        m_repository ? m_repository->loadImprint(kImprintId) : imprintrows::load(m_database, kImprintId);
    if (row)
        return fromRow(*row);
    return migrateLegacyImprint().value_or(ImprintInfo{});
}

std::optional<ImprintInfo> SettingsService::migrateLegacyImprint()
{
    const auto stored = read("imprint_info");
    if (!stored || stored->isEmpty())
        return std::nullopt;
    std::optional<ImprintInfo> imprint;
    if (const auto parsed = json::tryParseObject(*stored)) {
        try {
            imprint = ImprintInfo::fromJson(*parsed);
        } catch (const ModelJsonError&) {
            imprint.reset();
        }
    }
    if (imprint && !imprint->isEmpty()) {
        // The old value goes only once the row holds it: this one-time move
        // waits for its write.
        QFuture<void> stored = setImprint(*imprint);
        // waitForFinished rethrows an exception held by the future, so a failed save skips the
        // removal and the old value stays for the next attempt.
        stored.waitForFinished();
        remove("imprint_info");
        return imprint;
    }
    // A value that does not parse or holds an empty imprint is dropped as well, so the next call
    // returns at the first check.
    remove("imprint_info");
    return std::nullopt;
}

ImprintInfo SettingsService::getImprint()
{
    // The defaults go into this copy and are not stored, so a field left empty follows the
    // deployment's current value.
    ImprintInfo imprint = getImprintRaw();
    if (imprint.authorName.isEmpty())
        imprint.authorName = deployment::defaultAuthorName();
    if (imprint.publisherName.isEmpty())
        imprint.publisherName = QStringLiteral("Brimbel");
    if (imprint.website.isEmpty())
        imprint.website = deployment::makerWebsite();
    return imprint;
}

QFuture<void> SettingsService::setImprint(const ImprintInfo& imprint)
{
    Imprint row = Imprint::withDefaults();
    row.id = kImprintId;
    row.authorName = imprint.authorName;
    row.publisherName = imprint.publisherName;
    row.publisherIsbn = imprint.publisherIsbn;
    row.email = imprint.email;
    row.website = imprint.website;
    row.phone = imprint.phone;
    row.publisherHeading = imprint.publisherHeading;
    row.publisherShowCovers = imprint.publisherShowCovers;
    row.updatedAt = DateTime::now();
    if (!m_repository) {
        imprintrows::save(m_database, row);
        return QtFuture::makeReadyFuture();
    }
    // On the worker itself the save runs inline: migrateLegacyImprint waits for the returned
    // future, and a job queued from here could wait for the very thread it blocks.
    if (m_executor->isWorkerThread()) {
        m_repository->saveImprint(row);
        return QtFuture::makeReadyFuture();
    }
    // The job holds its own copy of the row, so the caller's imprint may go away before the write
    // runs.
    return m_executor->run([repository = m_repository, row] { repository->saveImprint(row); });
}
