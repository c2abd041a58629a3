/*
 * Sets up the surroundings that plot tab and chat tests run in. Widgets under test hang below
 * `host` and share one set of timers with the preferences, the snack bars and the AI client, so a
 * test moves time on by hand. storedBook() and storedStructure() read from the repository, not
 * from the open editor, and so show what was really saved. For AI calls a test sets a canned
 * stream with streamAnswer(), lets the request reach the loopback server and then reads it with
 * lastPrompts().
 */
#pragma once

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/cloud_provider.h"
#include "providers/settings_provider.h"
#include "services/openai/openai_client.h"
#include "services/openai/story_tools_service.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/loopback_http.h"
#include "widgets/snack_bar.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QWidget>
#include <memory>

/// An open book on a hand-driven clock, the UI preferences, the settings
/// (AI availability switchable), a story tools service whose AI is a
/// loopback server, and the writing assistant's texts, for the plot tab and
/// the mascot chat.
class StoryAssistantPartsFixture : public BookEditorFixture {
protected:
    // The initialisers depend on the order of the members: settingsDb and secure come before
    // settingsService, and server before client, which takes the base URL while it is being built.
    StoryAssistantPartsFixture()
        : settingsService(*settingsDb, secure), settings(settingsService),
          client([] { return std::make_unique<QNetworkAccessManager>(); }, server.baseUrl(), timers), tools(client)
    {
        prefs.load(temp.filePath(QStringLiteral("prefs")));
        settings.bindManagedAi([this] { return std::optional<bool>(aiOn); });
        client.setApiKeyProvider([] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("sk-test"))); });
        // QPlainTextEdit needs a document whose layout is a QPlainTextDocumentLayout. Each layout
        // is a child of its document and is deleted with it.
        for (QTextDocument* doc : {&story, &plot, &notes})
            doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
        host = std::make_unique<QWidget>();
        host->resize(900, 700);
        SnackHost::install(host.get(), host.get());
        SnackHost::setTimerSource(&timers);
    }
    ~StoryAssistantPartsFixture() override
    {
        // Widgets go first, while the timers and documents they use still exist. The timer source
        // is cleared afterwards because it is static and would outlast this fixture's timers.
        host.reset();
        SnackHost::setTimerSource(nullptr);
        QCoreApplication::processEvents();
    }

    // Several rounds are run because one handled event may post the next; the second batch
    // delivers what drain() set off.
    void pump()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        drain();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    // Dereferences `book` and the loaded project unchecked, so a book must be open and stored.
    Project storedBook() { return *repo.loadProject(book->project().id); }
    std::optional<PlotStructure> storedStructure() { return PlotStructure::decode(storedBook().plotStructure); }
    void setAi(bool on)
    {
        // The callback bound in the constructor reads this flag, so it has to change before the
        // refresh.
        aiOn = on;
        settings.refreshAiAvailability();
    }
    /// Makes the session one that may not edit.
    void readOnlySession()
    {
        UserProfile profile;
        profile.role = UserRole::nurLesen;
        cloud.setSignedIn(AuthUser{QStringLiteral("u1"), {}}, profile);
    }

    /// Answers every chat request with these fragments as a stream.
    void streamAnswer(const QStringList& fragments)
    {
        // The fragments are captured by value since the handler runs after this call has returned.
        // A fragment "Hallo" becomes the event `data:
        // {"choices":[{"delta":{"content":"Hallo"}}]}`, and `[DONE]` ends the stream.
        server.setHandler([fragments](const RecordedHttpRequest&, QTcpSocket* socket) {
            QByteArray body;
            for (const QString& f : fragments) {
                const Json chunk{{"choices", Json::array({Json{{"delta", Json{{"content", f.toStdString()}}}}})}};
                body += "data: " + QByteArray::fromStdString(chunk.dump()) + "\n\n";
            }
            body += "data: [DONE]\n\n";
            socket->write(LoopbackHttpServer::head(200, "text/event-stream", std::nullopt) + body);
            socket->flush();
            socket->disconnectFromHost();
        });
    }
    /// The chat messages of the last request ({system, user}).
    std::pair<QString, QString> lastPrompts() const
    {
        // Needs at least one recorded request, whose body holds two messages or more.
        const RecordedHttpRequest& r = server.requests().last();
        const Json body = Json::parse(r.body.toStdString());
        return {QString::fromStdString(body["messages"][0]["content"].get<std::string>()),
                QString::fromStdString(body["messages"][1]["content"].get<std::string>())};
    }

    std::unique_ptr<AppDatabase> settingsDb = AppDatabase::inMemory();
    InMemorySecureStore secure;
    SettingsService settingsService;
    SettingsProvider settings;
    LayoutPrefs prefs{timers};
    bool aiOn = true;
    CloudProvider cloud;
    LoopbackHttpServer server;
    OpenAiClient client;
    StoryToolsService tools;
    QTextDocument story;
    QTextDocument plot;
    QTextDocument notes;
    std::unique_ptr<QWidget> host;
};
