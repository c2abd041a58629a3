/*
 * Checks how an exception becomes text for the user and how the dialog offers it.
 * describeImageError turns an exception_ptr into a short message and line-by-line details, which
 * the dialog's copy button puts on the clipboard after any extra text.
 */
#include "widgets/image_error_dialog.h"

#include "services/backend/cloud_exceptions.h"
#include "services/openai/openai_exception.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

QStringList detailLines(std::exception_ptr error) { return describeImageError(error).details.split('\n'); }

} // namespace

TEST(ImageErrorDialog, ClassifiesEachKindOfError)
{
    // Of these cases only OpenAiException adds status and timeout lines. A leading "Exception: "
    // is cut from the message once, so the second one in the plain case stays.
    const struct {
        const char* name;
        std::exception_ptr error;
        QString message;
        QStringList details;
    } cases[] = {
        {"rate limit", std::make_exception_ptr(OpenAiException(429, QStringLiteral("Rate limit"))), "Rate limit",
         {"Typ: OpenAiException", "HTTP-Status: 429", "Timeout: nein", "Meldung: Rate limit"}},
        {"relayed image", std::make_exception_ptr(ManagedImageException(QStringLiteral("Kontingent leer"))),
         "Kontingent leer", {"Typ: ManagedImageException", "Meldung: Kontingent leer"}},
        {"plain", std::make_exception_ptr(std::runtime_error("Exception: Datei fehlt. Exception: zweite bleibt")),
         "Datei fehlt. Exception: zweite bleibt",
         {"Typ: std::runtime_error", "Meldung: Datei fehlt. Exception: zweite bleibt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageErrorInfo info = describeImageError(c.error);
        EXPECT_EQ(info.message, c.message);
        EXPECT_EQ(info.details.split('\n'), c.details);
    }
}

TEST(ImageErrorDialog, ATimeOutWithoutStatusReadsUnknownAndYes)
{
    const QStringList lines = detailLines(std::make_exception_ptr(OpenAiException::timeout()));
    // Asserted first, because the indexing below would run past a shorter list.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], "HTTP-Status: unbekannt");
    EXPECT_EQ(lines[2], "Timeout: ja");
}

TEST(ImageErrorDialog, CopyTakesExtraAndDetailsButNotTheTitleAndStaysOpen)
{
    ImageErrorDialog dialog(std::make_exception_ptr(std::runtime_error("kaputt")), "Seiten konnten nicht ergänzt werden",
                            "Erzeugt: Seiten 2/5");
    // Shown first, because a child of a hidden window reports isVisible() as false whatever its
    // own state.
    dialog.show();
    EXPECT_FALSE(dialog.detailsToggle()->isChecked());
    EXPECT_FALSE(dialog.detailsBox()->isVisible());
    dialog.copyButton()->click();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied, "Erzeugt: Seiten 2/5\n\nTyp: std::runtime_error\nMeldung: kaputt");
    EXPECT_FALSE(copied.contains("Seiten konnten"));
    EXPECT_TRUE(dialog.isVisible());
    dialog.detailsToggle()->click();
    EXPECT_TRUE(dialog.detailsBox()->isVisible());
    dialog.closeButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    // Without extra text the blank separating line goes too, leaving just the details.
    EXPECT_EQ(imageErrorCopyText(dialog.info(), {}), dialog.info().details);
}
