#pragma once

#include "services/openai/story_tools_types.h"

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QString>
#include <array>
#include <optional>

class ImageDescriber;
class QLabel;
class QPushButton;
class QRadioButton;

/// Lets the user choose what of a picture the AI describes (only the style,
/// only the content, or the content in detail with the known subjects),
/// describes it when opened and again on every change of the choice, and
/// copies the answer. A choice is refused while a description runs.
class DescribeImageDialog : public QDialog {
    Q_OBJECT
public:
    DescribeImageDialog(const ImageDescriber& describer, QByteArray image, QString knownSubjects,
                        QWidget* parent = nullptr);

    /// The modes offered, in their order (`contentLoose` is not).
    static constexpr std::array<DescribeMode, 3> offeredModes{DescribeMode::styleOnly, DescribeMode::content,
                                                              DescribeMode::contentDetailed};

    DescribeMode mode() const { return m_mode; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> result() const { return m_result; }
    std::optional<QString> error() const { return m_error; }
    /// Picks a mode as the radio list does: ignored while loading or when unchanged.
    void chooseMode(DescribeMode mode);
    /// Puts the stored result on the clipboard.
    void copyResult();

    QRadioButton* modeButton(DescribeMode mode) const;
    QLabel* resultLabel() const { return m_text; }
    QWidget* spinner() const { return m_spinner; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* closeButton() const { return m_close; }

signals:
    /// A run ended (after the view was brought up to date).
    void runFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void run();
    void sync();

    const ImageDescriber& m_describer;
    QByteArray m_image;
    QString m_knownSubjects;
    DescribeMode m_mode = DescribeMode::content;
    bool m_loading = true;
    bool m_started = false;
    std::optional<QString> m_result;
    std::optional<QString> m_error;
    std::array<QRadioButton*, 3> m_modes{};
    QWidget* m_spinner = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_close = nullptr;
};

/// Opens the description dialog (window-modal) over `context`; the future
/// ends when it closes. Asks first whether AI may run.
QFuture<void> showDescribeImageDialog(QWidget* context, const ImageDescriber& describer, const QByteArray& image,
                                      const QString& knownSubjects = {});
