#pragma once

#include "screens/isbn_admin/isbn_pool_rules.h"

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

/// One line of text with OK and "Abbrechen"; with ISBN checking, OK and
/// Enter only while the trimmed text is a valid ISBN.
class IsbnTextPrompt : public QDialog {
    Q_OBJECT
public:
    IsbnTextPrompt(const QString& title, const QString& hint, const QString& initial, bool validateIsbn,
                   QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* okButton() const { return m_ok; }
    QLabel* errorLabel() const { return m_error; }
    QString text() const;

private:
    void refresh();
    bool m_validate;
    QLineEdit* m_field;
    QLabel* m_error;
    QPushButton* m_ok;
};

/// Counts the title number of a base ISBN up to an end number and offers
/// the numbers not yet known.
class IsbnCountUpDialog : public QDialog {
    Q_OBJECT
public:
    IsbnCountUpDialog(const QString& storedBase, isbnpool::CountUpBase base, QSet<QString> known,
                      QWidget* parent = nullptr);

    QLineEdit* endField() const { return m_end; }
    QLabel* statusLabel() const { return m_status; }
    QPushButton* addButton() const { return m_add; }
    const isbnpool::CountUpPlan& plan() const { return m_plan; }

private:
    void refresh();
    isbnpool::CountUpBase m_base;
    QSet<QString> m_known;
    isbnpool::CountUpPlan m_plan;
    QLineEdit* m_end;
    QLabel* m_status;
    QPushButton* m_add;
};

/// The recognised numbers for correction before they are imported; rows
/// whose check digit was recomputed carry a warning.
class IsbnReviewDialog : public QDialog {
    Q_OBJECT
public:
    IsbnReviewDialog(const std::vector<isbnpool::RecognisedRow>& rows, QWidget* parent = nullptr);

    int rowCount() const { return int(m_rows.size()); }
    QLineEdit* rowField(int index) const { return m_rows.at(size_t(index)).field; }
    bool rowValid(int index) const;
    bool rowMarkedCorrected(int index) const { return m_rows.at(size_t(index)).corrected; }
    void addRow(const QString& text = {}, bool corrected = false);
    void removeRow(int index);
    QPushButton* importButton() const { return m_import; }
    /// The trimmed texts of the valid rows, in order.
    QStringList importable() const;

private:
    struct Row {
        QWidget* widget;
        QLineEdit* field;
        bool corrected;
    };
    void refresh();
    std::vector<Row> m_rows;
    QVBoxLayout* m_list;
    QPushButton* m_import;
};

/// The parts of an ISBN explained on an example.
class IsbnStructureDialog : public QDialog {
    Q_OBJECT
public:
    explicit IsbnStructureDialog(QWidget* parent = nullptr);
    /// The example's parts: prefix, group, publisher, title, check digit.
    static QStringList exampleParts();
};
