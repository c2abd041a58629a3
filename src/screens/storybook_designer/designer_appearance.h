#pragma once

#include "models/cinema_settings.h"
#include "screens/storybook_designer/extra_pages_env.h"

#include <QDialog>

class BookEditorProvider;
class QAbstractButton;
class QCheckBox;
class QWidget;

/// The picture-share segment (60, 70 or 80) shown for a stored share.
int imageShareSegment(int storedShare);

/// Opens the book appearance dialog and returns when it is closed.
void editDesignerAppearance(QWidget* parent, BookEditorProvider& book, const SpecialPagesEnv& env);

/// Page numbers, first page side, picture share and ornaments of one book;
/// every change is stored at once.
class DesignerAppearanceDialog : public QDialog {
    Q_OBJECT
public:
    DesignerAppearanceDialog(BookEditorProvider& book, const SpecialPagesEnv& env, QWidget* parent = nullptr);

    /// Stores the settings of the last build with the one change.
    void change(const CinemaSettingsChanges& changes);
    void setPageNumbers(bool on);
    /// The settings read at the last build.
    const CinemaSettings& shown() const { return m_shown; }

    QCheckBox* pageNumbersSwitch() const { return m_pageNumbers; }
    QList<QAbstractButton*> sideButtons() const { return m_side; }
    QList<QAbstractButton*> shareButtons() const { return m_share; }
    QCheckBox* flourishSwitch() const { return m_flourish; }
    QList<QAbstractButton*> flourishChips() const { return m_chips; }
    QCheckBox* eggSwitch() const { return m_egg; }

private:
    void rebuild();

    BookEditorProvider& m_book;
    SpecialPagesEnv m_env;
    CinemaSettings m_shown;
    QWidget* m_body = nullptr;
    QCheckBox* m_pageNumbers = nullptr;
    QList<QAbstractButton*> m_side;
    QList<QAbstractButton*> m_share;
    QCheckBox* m_flourish = nullptr;
    QList<QAbstractButton*> m_chips;
    QCheckBox* m_egg = nullptr;
};
