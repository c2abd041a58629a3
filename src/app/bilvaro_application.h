#pragma once

#include <QApplication>
#include <QString>
#include <functional>

/// The program's application object: an error thrown while an event is
/// handled and caught by nothing else is logged as "Unbehandelter Fehler
/// abgefangen: …" (for a UserError its message and detail), so the program
/// keeps running; a UserError's German message is also shown in the window's
/// message bar.
class BilvaroApplication : public QApplication {
    Q_OBJECT
public:
    BilvaroApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    /// Runs one delivery; an escaping error is reported and answers false.
    /// A UserError's message is shown to the user near `receiver`.
    static bool guardedDelivery(const std::function<bool()>& deliver, QObject* receiver = nullptr);
    /// Shows a German error message in the message bar of `receiver`'s window
    /// (or the active or main window); nothing when there is none.
    static void showToUser(QObject* receiver, const QString& message);

    /// Writes the line for an error that nobody caught.
    static void reportUncaught(const QString& what);
    /// Logs the reason before the runtime ends the process on an error that
    /// left a thread or a noexcept function.
    static void installTerminateHandler();
};

/// German throughout, whatever the desktop's language: the default locale is
/// de_DE, and Qt's own German texts for its standard controls are loaded when
/// they are installed. No translation is chosen from the desktop's locale.
void installGermanLocale(QApplication& app);
