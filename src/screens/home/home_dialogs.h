#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class ThemeProvider;

/// The welcome guide's closing choice.
enum class WelcomeAction { none, settings, demoBook, wizard, blankBook };

/// The welcome guide: what Bilvaro does and, with `showActions`, three ways
/// to start. A click outside or "Schließen" answers `none`. The dialog is
/// shown without blocking; `done` runs once when it closes (never when the
/// parent went first). Answers the dialog for tests to drive.
QDialog* showWelcomeDialog(QWidget* parent, bool showActions, std::function<void(WelcomeAction)> done = {});

/// About Bilvaro: wordmark, version and one line on what it is.
QDialog* showNuvikAboutDialog(QWidget* parent);
/// Light, dark or system look and the colour palette of the theme holder.
QDialog* showAppearanceSheet(QWidget* parent, ThemeProvider* theme);
/// "Buchinfos · " + the ISBN; a look-up of the ISBN comes later.
QDialog* showBookInfoDialog(QWidget* parent, const QString& isbn);

/// The three ways to start a new book; answers "wizard", "assistant" or "blank".
QDialog* showNewBookSheet(QWidget* parent, std::function<void(std::optional<QString>)> done);

/// "Leeres Buch anlegen": the title field (pre-filled "Neues Buch"); Enter or
/// "Anlegen" answers the trimmed text, "Abbrechen" none.
class BlankBookDialog : public QDialog {
    Q_OBJECT
public:
    explicit BlankBookDialog(QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QPushButton* createButton() const { return m_create; }
    /// The trimmed text once submitted.
    std::optional<QString> answer() const { return m_answer; }
    void submit();

private:
    QLineEdit* m_field;
    QPushButton* m_create;
    std::optional<QString> m_answer;
};
QDialog* showBlankBookDialog(QWidget* parent, std::function<void(std::optional<QString>)> done);

/// One entry of the demo chooser.
struct DemoChoice {
    QString title;
    QString teaser;
    /// A book of that title is on the shelf already.
    bool exists = false;
};
/// "Beispielbuch wählen": the demos (an existing one disabled, "Bereits
/// angelegt") and the new AI story; answers the index or -1 for the AI story.
QDialog* showDemoChooser(QWidget* parent, const QList<DemoChoice>& demos, std::function<void(std::optional<int>)> done);
