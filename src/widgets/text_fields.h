#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class LayoutPrefs;
class QAbstractScrollArea;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QTextDocument;
class QToolButton;

/// The height at which the multi-line field `field` shows `lines` lines of
/// its font in full: the lines, the document margins and the frame and
/// padding the theme gives the field.
int multiLineFieldHeight(QAbstractScrollArea* field, int lines);

/// One ready-made value of a `PresetTextField`.
struct PresetOption {
    QString label;
    QString value;
};

/// A text field with a drop-down of presets and of the last values the user
/// typed; those are remembered (newest first, trimmed, never a preset) as a
/// JSON array under `prefsKey` in the UI preference store. The text lives in
/// the caller's document, which the field never deletes and which must
/// outlive the field.
class PresetTextField : public QWidget {
    Q_OBJECT
public:
    PresetTextField(QTextDocument* document, QList<PresetOption> presets, LayoutPrefs* prefs,
                    QString prefsKey = QStringLiteral("bookProps.setting.custom"), QString placeholder = {},
                    int maxLines = 2, QString tooltip = {}, int maxCustom = 3, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    QToolButton* menuButton() const { return m_button; }
    /// The drop-down as last built (remembered values, divider, presets); a
    /// recording rebuilds it from the event loop or when it opens.
    QMenu* menu() const { return m_menu; }

    /// The remembered values; anything but a JSON array of values counts as none.
    QStringList loadCustom() const;
    /// Remembers `text` in front unless it is blank, a preset or already in front.
    void recordCustom(const QString& text);
    /// What picking an entry does: the value into the field, caret at its end, recorded.
    void apply(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isPreset(const QString& text) const;
    void rebuildMenu();
    void rebuildIfStale();

    QList<PresetOption> m_presets;
    LayoutPrefs* m_prefs;
    QString m_key;
    int m_maxCustom;
    QPlainTextEdit* m_editor;
    QToolButton* m_button;
    QMenu* m_menu;
    bool m_menuStale = false;
};

/// A one-line floating bar collecting a detail change for an image; the
/// caller runs the edit. At most the first 20 history entries are offered.
class RefineBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int historyLimit = 20;

    /// The optional parts; without them the toggle or the history menu is left out.
    enum Part { NoParts = 0, PositionToggle = 1, HistoryMenu = 2 };
    Q_DECLARE_FLAGS(Parts, Part)

    /// `hintText` empty: the default hint. The history menu shows only with
    /// `HistoryMenu` and a non-empty `history`.
    explicit RefineBar(QString hintText = {}, Parts parts = NoParts, QStringList history = {},
                       QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QString text() const;
    void setText(const QString& text);
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    /// The history menu, or null when none is shown.
    QMenu* historyMenu() const { return m_historyMenu; }
    QToolButton* sendButton() const { return m_send; }
    QWidget* spinner() const { return m_spinner; }
    QToolButton* toggleButton() const { return m_toggle; }

signals:
    /// The send button, or Enter while not busy; the text is the caller's to judge.
    void applyRequested();
    void positionToggleRequested();
    void historyPicked(const QString& entry);

private:
    QLineEdit* m_field;
    QToolButton* m_toggle = nullptr;
    QMenu* m_historyMenu = nullptr;
    QToolButton* m_send;
    QWidget* m_spinner;
    bool m_busy = false;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(RefineBar::Parts)

/// A multi-line field with bold, italic, heading and bullet buttons that
/// write Markdown marks, and a switch to a rendered preview. The text lives
/// in the caller's document, which the field never deletes and which must
/// outlive the field.
class FormattableMemoField : public QWidget {
    Q_OBJECT
public:
    FormattableMemoField(QTextDocument* document, int minLines, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    /// Wraps the selection (or the placeholder "Text" at the caret) and selects the inner text.
    void wrap(const QString& before, const QString& after);
    /// Puts `prefix` at the start of the line the selection starts in; the caret stays by its character.
    void linePrefix(const QString& prefix);

    bool isPreview() const { return m_preview; }
    void setPreview(bool preview);
    /// Bold, italic, heading, bullet, then the preview switch.
    QList<QToolButton*> toolButtons() const { return m_tools; }
    /// The preview's content, rebuilt on every switch to the preview.
    QWidget* previewContent() const { return m_previewContent; }

private:
    QPlainTextEdit* m_editor;
    QStackedWidget* m_stack;
    QWidget* m_previewBox;
    QWidget* m_previewContent = nullptr;
    QList<QToolButton*> m_tools;
    bool m_preview = false;
};
