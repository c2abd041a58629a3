#pragma once

#include "data/app_database.h"

#include <QString>
#include <optional>

/// The imprint rows of the local database (the settings keep row "default").
namespace imprintrows {

std::optional<Imprint> load(AppDatabase& db, const QString& id);
/// Insert or update by id, as one statement.
void save(AppDatabase& db, const Imprint& row);

} // namespace imprintrows
