#include "app/bilvaro_application.h"

#include "utils/app_log.h"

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
    return guardedDelivery([&] { return QApplication::notify(receiver, event); });
}

bool BilvaroApplication::guardedDelivery(const std::function<bool()>& deliver)
{
    try {
        return deliver();
    } catch (const std::exception& e) {
        reportUncaught(QString::fromUtf8(e.what()));
    } catch (...) {
        reportUncaught(QStringLiteral("unbekannter Fehler"));
    }
    return false;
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
