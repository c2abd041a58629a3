#pragma once

#include "widgets/extra_page_image_controls.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <optional>

class BookEditorProvider;
class LayoutPrefs;
class PublisherPagePreview;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace programme {

/// Ends `writing` in the background; a failure shows as an error message on `screen`.
void reportWriteFailure(QWidget* screen, QFuture<void> writing);

} // namespace programme

/// The programme page preview in a box the user opens or closes at its
/// header and makes taller or lower at a drag bar under it. The open state
/// and the height are kept in the layout preferences.
class ProgrammeResizablePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultHeight = 320;

    ProgrammeResizablePreview(LayoutPrefs* prefs, QWidget* parent = nullptr);

    PublisherPagePreview* preview() const { return m_preview; }
    bool isOpen() const { return m_open; }
    /// Opens or closes the box and stores the new state.
    void toggle();
    /// The header's text, without the chevron.
    QString headerText() const;
    QToolButton* header() const { return m_header; }
    QWidget* dragBar() const { return m_bar; }
    /// The box height now, within the limits of the current window height.
    double boxHeight() const;
    /// A drag movement of `dy` pixels; the box follows at once.
    void dragBy(double dy);
    /// Ends a drag: stores the height.
    void endDrag();
    /// The number of books of the shelf, for the closed header.
    void setBookCount(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();
    double windowHeight() const;

    LayoutPrefs* m_prefs;
    bool m_open;
    double m_height;
    int m_count = 0;
    QToolButton* m_header = nullptr;
    QWidget* m_box = nullptr;
    PublisherPagePreview* m_preview = nullptr;
    QWidget* m_bar = nullptr;
    std::optional<double> m_dragFrom;
};

/// The open book's programme page as a picture: the page-image controls of
/// the publisher page, the book's own prompt addition and, when the
/// background exists, the resizable preview over it.
class ProgrammePictureSection : public QWidget {
    Q_OBJECT
public:
    ProgrammePictureSection(BookEditorProvider& book, LayoutPrefs* prefs, SpecialPageImageDialogs* dialogs = nullptr,
                            QWidget* parent = nullptr);

    SpecialPageImageControls* controls() const { return m_controls; }
    QPlainTextEdit* promptField() const { return m_prompt; }
    QWidget* promptBlock() const { return m_promptBlock; }
    ProgrammeResizablePreview* resizablePreview() const { return m_preview; }
    /// Stores the prompt field's trimmed text when it differs from the book's.
    QFuture<void> savePrompt();
    /// Re-reads the book: picture mode, prompt (unless being typed) and background.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitPromptHeight();

    BookEditorProvider& m_book;
    SpecialPageImageControls* m_controls = nullptr;
    QWidget* m_promptBlock = nullptr;
    QPlainTextEdit* m_prompt = nullptr;
    ProgrammeResizablePreview* m_preview = nullptr;
};
