#pragma once

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/settings_provider.h"
#include "screens/cover_design/back_cover_dialog.h"
#include "screens/cover_design/cover_design_env.h"
#include "support/fake_ai_access.h"
#include "services/prompts/prompt_builder.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/fake_image_generator.h"
#include "widgets/snack_bar.h"

#include <QCoreApplication>
#include <QWidget>
#include <memory>

/// The design dialogs' questions answered at once with the values a test
/// points them at; a question without one is answered no / none.
class ScriptedDesignQuestions : public BackCoverQuestions {
public:
    /// The titles of the yes/no questions, when given.
    QStringList* asked = nullptr;
    const bool* yes = nullptr;
    const std::optional<QString>* color = nullptr;
    const std::optional<QString>* seriesName = nullptr;
    const std::optional<QString>* logo = nullptr;

    QFuture<bool> confirm(QWidget*, const QString&, const QString& title, const QString&) override
    {
        if (asked)
            *asked << title;
        return QtFuture::makeReadyFuture(yes && *yes);
    }
    QFuture<std::optional<QString>> pickColor(QWidget*, const QString&, const QString&,
                                              const std::optional<QString>&) override
    {
        return QtFuture::makeReadyFuture(color ? *color : std::optional<QString>());
    }
    QFuture<std::optional<QString>> askSeriesName(QWidget*) override
    {
        return QtFuture::makeReadyFuture(seriesName ? *seriesName : std::optional<QString>());
    }
    std::optional<QString> pickLogoFile(QWidget*) override { return logo ? *logo : std::nullopt; }
};

/// An open book, settings, preferences, a fake image generator and a fake
/// lettering reader for the design dialogs; the dialog under test is `Dialog`.
template <class Dialog>
class DesignDialogFixture : public BookEditorFixture {
protected:
    DesignDialogFixture() : settingsService(*settingsDb, secure), settings(settingsService)
    {
        imageGenerator = &images;
        promptBuilder = &prompts;
        prefs.load(temp.filePath(QStringLiteral("prefs")));
        host = std::make_unique<QWidget>();
        host->resize(1000, 760);
        SnackHost::install(host.get(), host.get());
        env.prefs = &prefs;
        env.settings = &settings;
        env.access = &access;
        env.readImageTexts = [this](const QByteArray&) {
            ++reads;
            return QtFuture::makeReadyFuture(readLines);
        };
    }
    ~DesignDialogFixture() override
    {
        dialog.reset();
        host.reset();
        QCoreApplication::processEvents();
    }

    /// Shows a made dialog at the dialogs' usual size.
    Dialog& show(std::unique_ptr<Dialog> made)
    {
        dialog = std::move(made);
        dialog->resize(1000, 760);
        dialog->show();
        QCoreApplication::processEvents();
        return *dialog;
    }
    Project storedBook() { return *repo.loadProject(book->project().id); }
    template <class T>
    T* find(const QString& name)
    {
        return dialog->template findChild<T*>(name);
    }
    void pump()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        drain();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<AppDatabase> settingsDb = AppDatabase::inMemory();
    InMemorySecureStore secure;
    SettingsService settingsService;
    SettingsProvider settings;
    FakeImageGenerator images;
    PromptBuilder prompts;
    LayoutPrefs prefs;
    FakeAiAccess access{true, true};
    CoverDesignEnv env;
    std::unique_ptr<QWidget> host;
    /// What the dialog under test is answered with; it outlives the dialog.
    ScriptedDesignQuestions answers;
    std::unique_ptr<Dialog> dialog;
    QStringList questions;
    bool answerYes = true;
    QStringList readLines;
    int reads = 0;
};
