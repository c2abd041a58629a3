#pragma once

#include "data/app_wide_store.h"
#include "data/archive_store.h"
#include "data/book_store.h"
#include "data/image_store.h"
#include "data/scene_store.h"
#include "data/subject_store.h"
#include "data/sync_store.h"
#include "data/table_watch.h"

/// The single gateway to the local book data: every row of the book tables
/// and every file under the images root is read and written through it.
///
/// Its operations are declared by area in the interfaces it joins; code that
/// needs one area only can hold that interface instead of the whole gateway.
///
/// Calls are synchronous and may be run off the UI thread by the caller (the
/// archive import, moving the root and the storage listing take a while).
/// Failures arrive as RepositoryException (a UserError): a German message for
/// the user and, for database failures, the SQLite text as detail. Every
/// write of one operation is one transaction: it happens whole or not at all.
class ProjectRepository : public SyncStore,
                          public BookStore,
                          public SceneStore,
                          public ArchiveStore,
                          public ImageStore,
                          public SubjectStore,
                          public AppWideStore {
public:
    ~ProjectRepository() override = default;

    /// Where committed writes and pulled sync batches are announced.
    virtual TableChangeNotifier& changeNotifier() = 0;
};
