#pragma once

#include "models/book_setup.h"
#include "services/pod/peecho_pod_service.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

class AppLocalizations;
class PodProvider;
class QLabel;
class QPushButton;
class QVBoxLayout;

/// How the picker judges and orders the offerings of the Peecho account.
namespace peechopick {
/// A dynamic-size offering always; otherwise width against width and height
/// against height, each within 1.5 mm (a turned product does not fit).
bool fitsBook(const PeechoOffering& offering, PageSizeMm page);
/// Peecho counts cover and back cover as pages: max pages ≥ pageCount + 2.
bool pagesFit(const PeechoOffering& offering, int pageCount);
/// The sub-types in the order of their groups: "SC", "HC", "LF", then every
/// other one in order of first appearance.
QStringList groupOrder(const QList<PeechoOffering>& offerings);
/// "12,50 €".
QString money(double amount);
/// "{size} · {min}–{max} Seiten", with " · ab {price} + {perPage} je Seite"
/// when the offering has a price.
QString details(const AppLocalizations& t, const PeechoOffering& offering);
/// The first offering in list order that fits the book format; none when none does.
std::optional<qint64> preselect(const QList<PeechoOffering>& offerings, PageSizeMm page);
} // namespace peechopick

/// The Peecho product picker: loads the account's book products through the
/// print-service holder, lists them grouped by kind with size, page range,
/// price and their fit to the book, pre-selects a fitting one and returns the
/// chosen offering's product code.
class PeechoProductPickerDialog : public QDialog {
    Q_OBJECT
public:
    PeechoProductPickerDialog(PodProvider& provider, PageSizeMm pageSizeMm, const QString& initial, int pageCount,
                              QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    const QList<PeechoOffering>& offerings() const { return m_offerings; }
    std::optional<qint64> selectedId() const { return m_selectedId; }
    /// Selects the offering as a tap on its tile does.
    void select(qint64 offeringId);
    /// What "Anwenden" returned.
    const std::optional<QString>& result() const { return m_result; }

    /// The tiles in the order shown, and the group headings.
    const QList<QWidget*>& tiles() const { return m_tiles; }
    const QList<QLabel*>& headings() const { return m_headings; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void load();
    void rebuild();
    QWidget* tile(const PeechoOffering& offering, QWidget* parent);
    void apply();

    PodProvider& m_provider;
    PageSizeMm m_page;
    int m_pageCount = 0;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<PeechoOffering> m_offerings;
    std::optional<qint64> m_selectedId;
    std::optional<QString> m_result;

    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QList<QWidget*> m_tiles;
    QList<QLabel*> m_headings;
    QLabel* m_message = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
};

/// Opens the picker window-modal; ends once it closes with the chosen
/// offering's code, or none when cancelled, dismissed or when the
/// pre-selected offering is no longer in the account. `pageCount`: interior
/// pages without the covers.
QFuture<std::optional<QString>> showPeechoProductPicker(QWidget* parent, PageSizeMm pageSizeMm, const QString& initial,
                                                        int pageCount, PodProvider& provider);
