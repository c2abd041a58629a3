/*
 * Provides the fixture for the dialog tests, which acts as the dialogs' host and as their question
 * window at once. env() hands a dialog pointers to the fixture itself; each AI call a dialog makes
 * then lands in a ScriptedRequest, which records the inputs and returns an unfinished future. The
 * test finishes it with answer() or fail() and calls settleEvents() so that the dialog can react.
 * Questions, prompts and chosen files are answered from plain fields that a test sets beforehand.
 */
#pragma once

#include "providers/book_editor/book_editor_fixture.h"
#include "screens/text_tools/text_tools_env.h"
#include "services/settings/layout_prefs.h"
#include "support/temp_dir.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QCoreApplication>
#include <QPromise>
#include <QStringList>
#include <memory>
#include <stdexcept>

/// One scripted AI request: records each call's inputs and answers the
/// latest when told.
template <class T, class... Args>
struct ScriptedRequest {
    // The inputs are held by value, so they show what was sent even if the dialog changes its data
    // later. QPromise cannot be copied, so it is held by a shared pointer, which keeps Call
    // copyable for QList.
    struct Call {
        std::tuple<Args...> args;
        std::shared_ptr<QPromise<T>> promise;
    };
    QList<Call> calls;

    // Returns a started but unfinished future, which keeps the dialog in its waiting state until
    // the test decides the outcome.
    QFuture<T> call(const Args&... args)
    {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        calls.push_back({std::tuple<Args...>(args...), promise});
        return promise->future();
    }
    // Needs at least one recorded call, and one that has not been finished yet. Earlier calls
    // cannot be answered once a newer one exists.
    void answer(T value)
    {
        calls.last().promise->addResult(std::move(value));
        calls.last().promise->finish();
    }
    // Takes the same preconditions as answer(). The text may be empty but not null, since it is
    // converted through std::string. Whoever reads the future's result gets the UserError thrown.
    void fail(const char* text)
    {
        calls.last().promise->setException(std::make_exception_ptr(UserError(QString::fromStdString(text))));
        calls.last().promise->finish();
    }
};

/// The book fixture with an env whose AI requests, file chooser and
/// questions are scripted.
class TextToolsFixture : public BookEditorFixture, public TextToolsHost, public TextToolsQuestions {
protected:
    // The timers come from a base class, which is constructed before this member.
    TextToolsFixture() : prefs(std::make_unique<LayoutPrefs>(timers)) {}

    // The result holds raw pointers and lambdas bound to this fixture, so a dialog using it must
    // not outlive the test.
    TextToolsEnv env()
    {
        TextToolsEnv e;
        e.host = this;
        e.questions = this;
        e.prefs = prefs.get();
        e.files.saveFile = [this](QWidget*, const QString& title, const QString& suggested, const QString&) {
            // Title and suggested name are joined into one string, such as "Konsistenz-Bibel
            // speichern / konsistenz-bibel.md", so that one comparison covers both.
            saveTitles << title + QStringLiteral(" / ") + suggested;
            return savePath;
        };
        e.files.openPath = [this](const QString& path) {
            opened << path;
            return true;
        };
        return e;
    }

    QFuture<StoryBible> generateBible(const QString& characters, BookLanguage language, const QString& text) override
    {
        return generate.call(characters, language, text);
    }
    QFuture<QStringList> checkBible(const StoryBible& bible, BookLanguage language, const QString& text) override
    {
        return check.call(bible, language, text);
    }
    QFuture<ReadabilityReport> analyzeReadability(BookLanguage language, const QList<ReadabilityPage>& pages,
                                                  const QString& wholeText, const QString& targetAge) override
    {
        return analyze.call(language, pages, wholeText, targetAge);
    }
    QFuture<QString> reviseText(const QString& instruction, BookLanguage language, const QString& text) override
    {
        return revise.call(instruction, language, text);
    }
    QFuture<QString> simplerWord(const QString& context, BookLanguage language, const QString& word) override
    {
        return simpler.call(context, language, word);
    }
    QFuture<QList<NameProposal>> generateNames(const QString& context, const QString& wish, const QString& kind,
                                               BookLanguage language) override
    {
        return names.call(context, wish, kind, language);
    }
    QFuture<QList<TitleProposal>> suggestTitles(const QString& characters, BookLanguage language,
                                                const QString& story, const QString& summary) override
    {
        return titles.call(characters, language, story, summary);
    }
    QFuture<PromptCoaching> coachImagePrompt(const QString& bibleContext, const QString& characters,
                                             const QString& idea, BookLanguage language,
                                             const QString& sceneText) override
    {
        return coach.call(bibleContext, characters, idea, language, sceneText);
    }
    // Ready at once with fixed bytes, so an export test checks the file handling and not the PDF's
    // content.
    QFuture<QByteArray> biblePdf(const StoryBible&, const QString&) override
    {
        return QtFuture::makeReadyFuture(QByteArray("%PDF-1.4 test"));
    }
    bool canEdit() const override { return editable; }

    std::optional<QString> promptText(QWidget*, const QString& title, const QString&, bool) override
    {
        // Scripted answers are used up from the front; when none are left, nullopt is returned.
        prompts << title;
        if (promptAnswers.isEmpty())
            return std::optional<QString>();
        return std::optional<QString>(promptAnswers.takeFirst());
    }
    std::optional<BibleCharacter> editCharacter(QWidget*, const BibleCharacter&) override { return std::nullopt; }
    bool ask(QWidget*, const QString& title, const QString& text, const QString& yes, const QString& no) override
    {
        // Recorded in this order, so index 1 is the text and index 2 the yes label. The return
        // value is answerYes even when that label is empty.
        questions << QStringList{title, text, yes, no};
        return answerYes;
    }

    // Handling one event can queue another, as when a finished future triggers a slot that posts
    // more work, so several rounds are run. For work that may take longer, tests wait with
    // pumpUntil().
    static void settleEvents()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    // Without a visible snack the result is a null string, which equals "" and is empty, so it can
    // be used directly as a wait condition.
    static QString snackOf(QWidget* w)
    {
        SnackBarView* snack = SnackHost::of(w)->current();
        return snack ? snack->message() : QString();
    }

    std::unique_ptr<LayoutPrefs> prefs;
    ScriptedRequest<StoryBible, QString, BookLanguage, QString> generate;
    ScriptedRequest<QStringList, StoryBible, BookLanguage, QString> check;
    ScriptedRequest<ReadabilityReport, BookLanguage, QList<ReadabilityPage>, QString, QString> analyze;
    ScriptedRequest<QString, QString, BookLanguage, QString> revise;
    ScriptedRequest<QString, QString, BookLanguage, QString> simpler;
    ScriptedRequest<QList<NameProposal>, QString, QString, QString, BookLanguage> names;
    ScriptedRequest<QList<TitleProposal>, QString, BookLanguage, QString, QString> titles;
    ScriptedRequest<PromptCoaching, QString, QString, QString, BookLanguage, QString> coach;
    // The path the file chooser returns; nullopt, the initial state, acts as a cancelled dialog.
    std::optional<QString> savePath;
    QStringList saveTitles;
    QStringList opened;
    // Answers canEdit() alone and is independent of lock(), so a test can set either one.
    bool editable = true;
    // Applies to each later question until it is changed, so by default dialogs go ahead with what
    // they ask.
    bool answerYes = true;
    QList<QStringList> questions;
    QStringList prompts;
    QStringList promptAnswers;
};
