#pragma once

#include "data/schema/record_ops.h"
#include "data/sql/sqlite_connection.h"

/// Row writes shared by the repository's families of operations.
namespace reporows {

/// Writes every column of the row selected by the record's key (nulls as
/// NULL), or inserts the record when there is no such row; one transaction.
template <class R>
void replaceOrInsert(SqliteConnection& c, const R& record)
{
    c.transaction([&] {
        if (!records::replace(c, record))
            records::insert(c, record);
    });
}

} // namespace reporows
