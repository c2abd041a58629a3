/*
 * Builds a modal dialog that pairs a list of licence entries with a read-only text view. The
 * constructor copies the entries into m_entries and adds one list row per entry in the same order,
 * so a row number doubles as an index into m_entries. The list's selection signal drives
 * showEntry, which fills the text view from that index.
 */
#include "screens/about/license_page.h"

#include "l10n/app_localizations.h"
#include "widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QList<LicenseEntry> builtInLicenseEntries()
{
    // qVersion() reports the Qt library loaded at run time, not the one compiled against.
    return {
        {{QStringLiteral("Qt ") + QString::fromLatin1(qVersion())},
         QStringLiteral("Qt ist unter der GNU Lesser General Public License Version 3 (LGPL-3.0) lizenziert.\n"
                        "https://www.qt.io/licensing/")},
        {{QStringLiteral("Nunito")},
         QStringLiteral("Nunito wird unter der SIL Open Font License, Version 1.1, verwendet.\n"
                        "https://openfontlicense.org")},
    };
}

LicensePage::LicensePage(const QString& applicationName, const QString& version, QWidget* parent)
    : QDialog(parent)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("licensePage"));
    setWindowTitle(t.licensePageTitle());
    setModal(true);
    m_entries = builtInLicenseEntries() + LicenseRegistry::collect();

    auto* column = new QVBoxLayout(this);
    column->addWidget(dialogHeading(t.licensePageTitle(), this));
    auto* caption = new QLabel(t.licensePageVersion(applicationName, version), this);
    caption->setTextFormat(Qt::PlainText);
    column->addWidget(caption);
    auto* row = new QHBoxLayout;
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("licenseList"));
    for (const LicenseEntry& entry : m_entries)
        m_list->addItem(entry.packages.join(QStringLiteral(", ")));
    row->addWidget(m_list, 2);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("licenseText"));
    m_text->setReadOnly(true);
    m_text->setPlaceholderText(m_entries.isEmpty() ? t.licensePageEmpty() : t.licensePageChoose());
    row->addWidget(m_text, 3);
    column->addLayout(row, 1);
    auto* close = new QPushButton(t.aboutClose(), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(close, 0, Qt::AlignRight);
    // Connected before the first row is chosen: setCurrentRow(0) then already passes through
    // showEntry, and the page opens with a text instead of the placeholder.
    connect(m_list, &QListWidget::currentRowChanged, this, &LicensePage::showEntry);
    if (!m_entries.isEmpty())
        m_list->setCurrentRow(0);

    const QWidget* window = parent ? parent->window() : nullptr;
    // Keeps a margin to the window within fixed limits: a 500 by 320 window gives 420 by 300, as
    // 320 - 48 = 272 is raised to the minimum.
    resize(window ? std::min(760, std::max(320, window->width() - 80)) : 760,
           window ? std::min(560, std::max(300, window->height() - 48)) : 560);
}

// Qt reports row -1 when nothing is selected; the range check turns that into an empty text, which
// brings the placeholder back.
void LicensePage::showEntry(int row)
{
    m_text->setPlainText(row >= 0 && row < m_entries.size() ? m_entries.at(row).text : QString());
}

QDialog* showLicensePage(QWidget* parent, const QString& applicationName, const QString& version)
{
    auto* page = new LicensePage(applicationName, version, parent);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->open();
    return page;
}

#include "moc_license_page.cpp"
