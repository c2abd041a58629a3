#include "app/bilvaro_application.h"

#include "utils/app_log.h"
#include "utils/user_error.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QWidget>
#include <chrono>

#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

BilvaroApplication::BilvaroApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool BilvaroApplication::notify(QObject* receiver, QEvent* event)
{
    return guardedDelivery([&] { return QApplication::notify(receiver, event); }, receiver);
}

bool BilvaroApplication::guardedDelivery(const std::function<bool()>& deliver, QObject* receiver)
{
    try {
        return deliver();
    } catch (const UserError& e) {
        reportUncaught(e.detail().isEmpty() ? e.userMessage()
                                            : e.userMessage() + QStringLiteral(" (") + e.detail() + QLatin1Char(')'));
        showToUser(receiver, e.userMessage());
    } catch (const std::exception& e) {
        reportUncaught(QString::fromUtf8(e.what()));
        // The technical text stays in the log; the author learns that the
        // action did not happen, in words of the program's own.
        showToUser(receiver, uiTexts(receiver).uncaughtErrorSnack());
    } catch (...) {
        reportUncaught(QStringLiteral("unbekannter Fehler"));
        showToUser(receiver, uiTexts(receiver).uncaughtErrorSnack());
    }
    // Not handled: the event did not do what it was sent for.
    return false;
}

void BilvaroApplication::showToUser(QObject* receiver, const QString& message)
{
    // The window the failed event belonged to, else the active one; without
    // either the main window's host, and with no host at all only the log.
    QWidget* context = nullptr;
    if (auto* widget = qobject_cast<QWidget*>(receiver); widget && widget->window()->isVisible())
        context = widget;
    else if (QWidget* active = QApplication::activeWindow())
        context = active;
    try {
        showSnack(context, message, SnackKind::error, std::chrono::seconds(8));
    } catch (...) {
        // The failure is in the log already; a second one must not escape here.
    }
}

void BilvaroApplication::reportUncaught(const QString& what)
{
    qWarning().noquote() << QStringLiteral("Unbehandelter Fehler abgefangen: ") + what;
}

void BilvaroApplication::installTerminateHandler()
{
    std::set_terminate([] {
        QString what = QStringLiteral("unbekannter Fehler");
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                what = QString::fromUtf8(e.what());
            } catch (...) {
            }
        }
        const QString line = QStringLiteral("Unbehandelter Fehler abgefangen: ") + what;
        AppLog::add(line);
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
        std::abort();
    });
}

void installGermanLocale(QApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto* qtTexts = new QTranslator(&app);
    if (qtTexts->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
}

#include "moc_bilvaro_application.cpp"
