#pragma once

#include "book_editor_fixture.h"
#include "services/prompts/prompt_builder.h"
#include "support/fake_image_generator.h"

#include <QFile>
#include <QString>
#include <functional>
#include <vector>

/// The book fixture with a scripted image service and the real prompt
/// builder, for the cover and special page jobs.
class BookEditorAssetFixture : public BookEditorFixture {
protected:
    BookEditorAssetFixture()
    {
        imageGenerator = &images;
        promptBuilder = &prompts;
    }

    Project storedBook() { return *repo.loadProject(book->project().id); }
    /// The slot's stored versions of every image set, newest first.
    std::vector<AssetImageVersion> versions(const QString& slot)
    {
        return repo.loadAssetImageVersions(book->project().id, slot);
    }
    /// Changes the stored book row before the book is opened.
    void changeBook(const QString& bookId, const std::function<void(Project&)>& change)
    {
        Project row = *repo.loadProject(bookId);
        change(row);
        repo.updateProject(row);
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = temp.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    FakeImageGenerator images;
    PromptBuilder prompts;
};
