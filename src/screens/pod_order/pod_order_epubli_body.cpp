/*
 * Lays out the epubli side of a print order as a column of cards, from product choices and bleed
 * fields to a copyable order sheet, a status line and the actions. The constructor builds the
 * widgets and then calls refresh(), which fills them. User input is written to the shared
 * PodOrderState or its epubli() part, and refresh() brings the state back into the widgets, so the
 * state stays the single source of values. The order sheet is computed by the state and is asked
 * for anew at each refresh and each copy.
 */
#include "screens/pod_order/pod_order_epubli_body.h"
#include "l10n/app_localizations.h"
#include "models/book_setup.h"
#include "models/enum_names.h"
#include "providers/book_editor/book_editor_provider.h"
#include "screens/pod_order/pod_order_preflight_card.h"
#include "screens/pod_order/pod_order_state.h"
#include "services/pod/pod_bookkeeping.h"
#include "theme/material_icons.h"
#include "utils/constants_deployment.h"
#include "widgets/pod_service_info_card.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// A bordered card with an icon and a bold title; the content goes into the returned layout.
QVBoxLayout* epuCard(QWidget* parent, QFrame** frameOut, const QString& icon, const QString& title)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("podEpubliCard"));
    // The selector is limited to the object name because the labels inside are QFrames too and
    // would otherwise get the same border.
    frame->setStyleSheet(QStringLiteral("QFrame#podEpubliCard { border: 1px solid %1; border-radius: 10px; }")
                             .arg(uicolor::outlineVariant(parent).name()));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    // An empty title leaves out the whole head row, and the icon is then ignored. When there is a
    // title, the head row is the first item of the column, which buildSheetCard() relies on.
    if (!title.isEmpty()) {
        auto* head = new QHBoxLayout;
        auto* glyph = new QLabel(frame);
        glyph->setPixmap(materialicons::pixmap(icon, uicolor::primary(parent), 20));
        head->addWidget(glyph);
        auto* caption = new QLabel(title, frame);
        QFont f = caption->font();
        f.setBold(true);
        caption->setFont(f);
        head->addWidget(caption, 1);
        column->addLayout(head);
    }
    *frameOut = frame;
    // Callers need both results: the layout to add content to, and the frame as parent for that
    // content and as the widget to place.
    return column;
}

QLabel* epuText(const QString& text, QWidget* parent, bool muted = false)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text is forced because a label otherwise guesses the format, and a value that looks
    // like markup would be rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    if (muted) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, uicolor::muted(parent));
        label->setPalette(p);
    }
    return label;
}

/// A caption above its field.
QWidget* epuLabelled(const QString& caption, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(epuText(caption, box, true));
    // Adding the field to this layout moves it from its former parent to the box, so the box owns
    // it from here on.
    column->addWidget(field);
    return box;
}

// Fills a box with one entry per enum value and stores the enum index as item data. Selection and
// reading both go through that data, so neither depends on the position of an entry. The handlers
// cast the number straight back to the enum, so enumIndex() has to match the enum's underlying
// values.
template <class E>
QComboBox* epuChoice(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (E value : enumValues<E>())
        box->addItem(epubli::label(value), enumIndex(value));
    return box;
}

// setText() moves the cursor to the end, so an unchanged text is left alone. If the user types a
// digit in the middle, the state receives that same text, the following refresh finds no
// difference, and the cursor stays put.
void epuSyncText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

PodEpubliBody::PodEpubliBody(PodOrderState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("podEpubliBody"));
    // Never squeezed below its natural height: the screen scrolls instead,
    // so no wrapped text of the cards is cut.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    const AppLocalizations& t = uiTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_serviceInfo = new PodServiceInfoCard(PodProviderKind::epubli, state.services().prefs, this);
    column->addWidget(m_serviceInfo);

    // This card passes no title and sets up its own icon row instead, with the icon aligned to the
    // top so that it stays beside the first line of wrapped text.
    QFrame* infoFrame = nullptr;
    QVBoxLayout* info = epuCard(this, &infoFrame, QString(), QString());
    auto* infoRow = new QHBoxLayout;
    auto* infoIcon = new QLabel(infoFrame);
    infoIcon->setPixmap(materialicons::pixmap(QStringLiteral("info_outline"), uicolor::primary(this), 20));
    infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
    m_info = epuText(t.podEpuInfo(deployment::epubliWebsiteHost()), infoFrame);
    infoRow->addWidget(m_info, 1);
    info->addLayout(infoRow);
    column->addWidget(infoFrame);

    column->addWidget(buildDataCard());
    m_preflight = new PodPreflightCard(state, this);
    column->addWidget(m_preflight);
    column->addWidget(buildProductCard());
    column->addWidget(buildSheetCard());

    m_statusBox = new QWidget(this);
    auto* statusRow = new QHBoxLayout(m_statusBox);
    statusRow->setContentsMargins(0, 0, 0, 0);
    m_statusBusy = new QProgressBar(m_statusBox);
    // A range of 0 to 0 makes the bar show running activity instead of a percentage.
    m_statusBusy->setRange(0, 0);
    m_statusBusy->setFixedWidth(60);
    m_statusBusy->setTextVisible(false);
    statusRow->addWidget(m_statusBusy, 0, Qt::AlignTop);
    m_status = epuText(QString(), m_statusBox);
    m_status->setObjectName(QStringLiteral("podEpubliStatus"));
    // Lets the user select the message with the mouse and copy it.
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusRow->addWidget(m_status, 1);
    column->addWidget(m_statusBox);

    column->addWidget(buildActions());
    // Has to come last, because it uses widgets from all the cards above without checking them for
    // null.
    refresh();
}

// The intro and page labels start empty, as their texts depend on the state and are set by
// refresh(). The prepayment line is fixed and is written once here.
QWidget* PodEpubliBody::buildDataCard()
{
    const AppLocalizations& t = uiTexts(this);
    QFrame* frame = nullptr;
    QVBoxLayout* card = epuCard(this, &frame, QStringLiteral("menu_book"), t.podEpuDataTitle());
    m_intro = epuText(QString(), frame);
    card->addWidget(m_intro);
    m_pages = epuText(QString(), frame, true);
    card->addWidget(m_pages);
    m_formatFit = new PodFormatFitBox(m_state, frame);
    card->addWidget(m_formatFit);
    auto* payRow = new QHBoxLayout;
    auto* payIcon = new QLabel(frame);
    payIcon->setPixmap(materialicons::pixmap(QStringLiteral("payment"), uicolor::muted(this), 18));
    payRow->addWidget(payIcon);
    payRow->addWidget(epuText(t.podEpuPrepay(), frame), 1);
    card->addLayout(payRow);
    return frame;
}

QWidget* PodEpubliBody::buildProductCard()
{
    const AppLocalizations& t = uiTexts(this);
    QFrame* frame = nullptr;
    QVBoxLayout* card = epuCard(this, &frame, QStringLiteral("straighten"), t.podEpuProductTitle());
    card->addWidget(epuText(t.podEpuProductIntro(), frame));

    m_binding = epuChoice<BookBinding>(frame);
    m_binding->setObjectName(QStringLiteral("podEpubliBinding"));
    m_color = epuChoice<PrintColor>(frame);
    m_color->setObjectName(QStringLiteral("podEpubliColor"));
    m_paper = epuChoice<EpubliPaper>(frame);
    m_paper->setObjectName(QStringLiteral("podEpubliPaper"));
    auto* choices = new QGridLayout;
    choices->addWidget(epuLabelled(t.podEpuBinding(), m_binding, frame), 0, 0);
    choices->addWidget(epuLabelled(t.podEpuColor(), m_color, frame), 0, 1);
    choices->addWidget(epuLabelled(t.podEpuPaper(), m_paper, frame), 0, 2);
    card->addLayout(choices);
    // `activated` is sent for a user's choice and not for setCurrentIndex(), so a refresh does not
    // echo back into the state. The binding goes through its own method, while colour and paper
    // are plain assignments wrapped in update().
    connect(m_binding, &QComboBox::activated, this, [this](int index) {
        if (!m_refreshing && index >= 0)
            m_state.epubli().chooseEpubliBinding(static_cast<BookBinding>(m_binding->itemData(index).toInt()));
    });
    connect(m_color, &QComboBox::activated, this, [this](int index) {
        // The inner lambda holds the local index by reference, so update() has to run it before
        // returning.
        if (!m_refreshing && index >= 0)
            m_state.update([&] { m_state.color = static_cast<PrintColor>(m_color->itemData(index).toInt()); });
    });
    connect(m_paper, &QComboBox::activated, this, [this](int index) {
        if (!m_refreshing && index >= 0)
            m_state.update(
                [&] { m_state.epubliPaper = static_cast<EpubliPaper>(m_paper->itemData(index).toInt()); });
    });

    const auto bleedField = [&](const char* name) {
        auto* edit = new QLineEdit(frame);
        edit->setObjectName(QLatin1String(name));
        // The hint only steers on-screen keyboards towards numbers. It filters nothing, so the
        // state receives the text exactly as typed.
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        return edit;
    };
    m_interiorBleed = bleedField("podEpubliInteriorBleed");
    m_coverBleed = bleedField("podEpubliCoverBleed");
    auto* bleeds = new QHBoxLayout;
    bleeds->addWidget(epuLabelled(t.podEpuBleedInterior() + QStringLiteral(" (mm)"), m_interiorBleed, frame), 1);
    bleeds->addWidget(epuLabelled(t.podEpuBleedCover() + QStringLiteral(" (mm)"), m_coverBleed, frame), 1);
    card->addLayout(bleeds);
    // `textEdited` reports typing but not setText(), so syncing the field during a refresh does
    // not trigger another update.
    connect(m_interiorBleed, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state.update([&] { m_state.epubli().epubliInteriorBleedCtrl = text; }); });
    connect(m_coverBleed, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state.update([&] { m_state.epubli().epubliCoverBleedCtrl = text; }); });

    auto* guideline = new QHBoxLayout;
    m_guidelineIcon = new QLabel(frame);
    guideline->addWidget(m_guidelineIcon, 0, Qt::AlignTop);
    guideline->addWidget(epuText(t.podEpuGuideline(), frame), 1);
    m_useGuideline = new QPushButton(t.podEpuUseGuideline(), frame);
    m_useGuideline->setFlat(true);
    connect(m_useGuideline, &QPushButton::clicked, this, [this] { m_state.epubli().applyEpubliGuideline(); });
    guideline->addWidget(m_useGuideline, 0, Qt::AlignTop);
    card->addLayout(guideline);

    m_spine = epuText(QString(), frame);
    m_spine->setObjectName(QStringLiteral("podEpubliSpine"));
    QFont bold = m_spine->font();
    bold.setBold(true);
    m_spine->setFont(bold);
    card->addWidget(m_spine);
    return frame;
}

// Creates the card and an empty grid only. The frame and grid are kept in members because
// refreshSheet() adds the rows later, when it knows how many there are.
QWidget* PodEpubliBody::buildSheetCard()
{
    const AppLocalizations& t = uiTexts(this);
    QFrame* frame = nullptr;
    QVBoxLayout* card = epuCard(this, &frame, QStringLiteral("assignment"), t.podEpuSheetTitle());
    auto* copyAll = new QPushButton(materialicons::icon(QStringLiteral("content_copy"), uicolor::primary(this), 18),
                                    t.podEpuSheetCopyAll(), frame);
    copyAll->setObjectName(QStringLiteral("podEpubliCopyAll"));
    copyAll->setFlat(true);
    // Item 0 is the head row made by epuCard(). Its caption takes all the stretch, so a button
    // appended here ends up at the right edge.
    if (auto* head = qobject_cast<QHBoxLayout*>(card->itemAt(0)->layout()))
        head->addWidget(copyAll);
    connect(copyAll, &QPushButton::clicked, this, [this] {
        const AppLocalizations& tx = uiTexts(this);
        QStringList lines;
        // The sheet is read at the time of the click, so the copied text reflects the current
        // choices. Three rows give three lines joined by two line breaks, with none at the end.
        for (const PodEpubliSheetRow& row : m_state.epubli().epubliOrderSheet())
            lines << tx.podEpuSheetLine(row.label, row.value);
        m_state.epubli().copyEpubli(lines.join(QLatin1Char('\n')), tx.podEpuSheetCopied());
    });
    card->addWidget(epuText(t.podEpuSheetIntro(), frame, true));
    m_sheetOwner = frame;
    m_sheetRows = new QGridLayout;
    // Captions keep at least 130 pixels, and spare width goes to the value column.
    m_sheetRows->setColumnMinimumWidth(0, 130);
    m_sheetRows->setColumnStretch(1, 1);
    card->addLayout(m_sheetRows);
    return frame;
}

QWidget* PodEpubliBody::buildActions()
{
    const AppLocalizations& t = uiTexts(this);
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](const QString& text, const QString& icon) {
        auto* b = new QPushButton(materialicons::icon(icon, uicolor::primary(this), 18), text, box);
        return b;
    };
    // "&" would mark a shortcut letter on a button.
    m_export = button(t.podEpuExport().replace(QLatin1Char('&'), QStringLiteral("&&")), QStringLiteral("picture_as_pdf"));
    m_export->setObjectName(QStringLiteral("podEpubliExport"));
    m_export->setDefault(true);
    m_previewInterior = button(t.podOrdPreviewInterior(), QStringLiteral("menu_book"));
    m_previewCover = button(t.podOrdPreviewCover(), QStringLiteral("image"));
    m_openFolder = button(t.podEpuOpenFolder(), QStringLiteral("folder_open"));
    m_openFolder->setObjectName(QStringLiteral("podEpubliOpenFolder"));
    m_print = button(t.podEpuPrint(), QStringLiteral("print"));
    m_print->setToolTip(t.podEpuPrintTip());
    m_publish = button(t.podEpuPublish(), QStringLiteral("public"));
    m_publish->setToolTip(t.podEpuPublishTip());
    m_showLog = button(t.podFilesShowLog(), QStringLiteral("receipt_long"));
    m_showLog->setFlat(true);
    grid->addWidget(m_export, 0, 0, 1, 2);
    grid->addWidget(m_previewInterior, 1, 0);
    grid->addWidget(m_previewCover, 1, 1);
    grid->addWidget(m_print, 2, 0);
    grid->addWidget(m_publish, 2, 1);
    grid->addWidget(m_openFolder, 3, 0);
    grid->addWidget(m_showLog, 3, 1);
    // With this guard the export click does nothing if the state no longer exists.
    QPointer<PodOrderState> state(&m_state);
    connect(m_export, &QPushButton::clicked, this, [state] {
        if (state)
            state->epubli().exportForEpubli();
    });
    // window() is evaluated at the click, since this widget may not yet sit in its final top-level
    // window while the buttons are being built.
    connect(m_previewInterior, &QPushButton::clicked, this, [this] { m_state.previewInterior(window()); });
    connect(m_previewCover, &QPushButton::clicked, this, [this] { m_state.previewCover(window()); });
    connect(m_openFolder, &QPushButton::clicked, this, [this] { m_state.epubli().openEpubliFolder(); });
    connect(m_print, &QPushButton::clicked, this,
            [this] { m_state.epubli().openEpubli(PodOrderEpubli::epubliSiteUrl(QStringLiteral("/login"))); });
    connect(m_publish, &QPushButton::clicked, this,
            [this] { m_state.epubli().openEpubli(PodOrderEpubli::epubliSiteUrl(QStringLiteral("/buch-erstellen"))); });
    connect(m_showLog, &QPushButton::clicked, this, [this] { m_state.printFiles().openLog(); });
    return box;
}

// Copies the whole state into the widgets, so it can be called after any change without knowing
// what changed.
void PodEpubliBody::refresh()
{
    // A call that arrives while a refresh is running returns at once, which stops a nested update
    // from starting the work again.
    if (m_refreshing)
        return;
    m_refreshing = true;
    const AppLocalizations& t = uiTexts(this);
    PodOrderState& s = m_state;
    m_intro->setText(t.podEpubliIntro(formatMm(s.epubli().epubliInteriorBleedMm()), formatMm(s.epubli().epubliCoverBleedMm())));
    m_pages->setText(t.podPagesFormat(s.geometry().pageCount(), s.geometry().trimSize()));
    m_formatFit->refresh(PodProviderKind::epubli);
    m_preflight->refresh(PodProviderKind::epubli);

    // findData() turns the stored enum index into a list position: if index 2 sits in the first
    // entry, position 0 is selected. A value that is not in the list gives -1, which leaves the
    // box without a selection.
    m_binding->setCurrentIndex(m_binding->findData(enumIndex(s.binding)));
    m_color->setCurrentIndex(m_color->findData(enumIndex(s.color)));
    m_paper->setCurrentIndex(m_paper->findData(enumIndex(s.epubliPaper)));
    epuSyncText(m_interiorBleed, s.epubli().epubliInteriorBleedCtrl);
    epuSyncText(m_coverBleed, s.epubli().epubliCoverBleedCtrl);
    // One answer drives both widgets: bleeds that match the guideline show the green check and
    // hide the button, others show the muted info icon and offer the button.
    const bool guideline = s.epubli().epubliBleedIsGuideline();
    m_guidelineIcon->setPixmap(guideline ? materialicons::pixmap(QStringLiteral("check_circle"), QColor(0x2E, 0x7D, 0x32), 18)
                                         : materialicons::pixmap(QStringLiteral("info_outline"), uicolor::muted(this), 18));
    m_useGuideline->setVisible(!guideline);
    // The extra text applies to hardcover only. Other bindings pass an empty string into the spine
    // text.
    const QString hardcover = s.binding == BookBinding::hardcover
                                  ? t.podEpuHardcoverExtra(QString::number(1.5, 'f', 1))
                                  : QString();
    // The spine width is shown with one decimal, so 12.34 becomes "12.3". QString::number() writes
    // a point whatever the locale.
    m_spine->setText(t.podEpuSpineBox(QString::number(s.geometry().spineMm(), 'f', 1), s.geometry().pageCount(),
                                      epubli::label(s.epubliPaper), hardcover));
    refreshSheet();

    // The box follows the presence of a status, so even an empty status text shows it. The busy
    // bar lies inside the box and is therefore visible only while there is a status as well.
    m_statusBox->setVisible(s.status.has_value());
    m_statusBusy->setVisible(s.busy);
    m_status->setText(s.status.value_or(QString()));

    const bool idle = !s.busy;
    // Export also needs an empty list of blockers. The other actions wait only for the running
    // work to end, so previews stay usable while something still blocks the export.
    m_export->setEnabled(idle && s.geometry().blockers().isEmpty());
    for (QPushButton* b : {m_previewInterior, m_previewCover, m_openFolder, m_print, m_publish, m_showLog})
        b->setEnabled(idle);
    // The folder button appears once the state holds a folder.
    m_openFolder->setVisible(s.epubli().epubliFolder.has_value());
    // The log may belong to another provider, so its label is compared as well. The check for an
    // existing log must stay first, since the label is read through it.
    m_showLog->setVisible(s.log && s.log->serviceLabel == podkind::label(PodProviderKind::epubli));
    // Every path past the guard must reach this line. An early return added above it would leave
    // the flag set, and later refreshes and choices in the boxes would be ignored.
    m_refreshing = false;
}

// Adds rows where there are too few, then writes texts and colours into all of them.
void PodEpubliBody::refreshSheet()
{
    const QList<PodEpubliSheetRow> rows = m_state.epubli().epubliOrderSheet();
    // The sheet always has the same rows: they are made once and then only
    // their texts change, so a copy button never goes away under a click.
    while (m_sheetLabels.size() < rows.size()) {
        // The current number of labels is the index of the next row. With no labels and three rows
        // the loop creates rows 0, 1 and 2, and a later call with three rows creates none.
        const int r = int(m_sheetLabels.size());
        QWidget* owner = m_sheetOwner;
        QLabel* label = epuText(QString(), owner, true);
        QFont small = label->font();
        small = uifont::scaled(small, 0.9);
        label->setFont(small);
        QLabel* value = epuText(QString(), owner);
        value->setObjectName(QStringLiteral("podEpubliSheetValue"));
        QFont semi = value->font();
        semi.setWeight(QFont::DemiBold);
        value->setFont(semi);
        auto* copy = new QToolButton(owner);
        copy->setIcon(materialicons::icon(QStringLiteral("content_copy"), uicolor::muted(this), 16));
        copy->setToolTip(uiTexts(this).podEpuSheetCopy());
        copy->setAutoRaise(true);
        // Only the row number is captured, not the value, so a click copies what the sheet says at
        // that moment. The bounds check covers a sheet that has become shorter than this row
        // number.
        connect(copy, &QToolButton::clicked, this, [this, r] {
            const QList<PodEpubliSheetRow> now = m_state.epubli().epubliOrderSheet();
            if (r < now.size())
                m_state.epubli().copyEpubli(now[r].value, uiTexts(this).podEpubliCopied(now[r].label));
        });
        m_sheetRows->addWidget(label, r, 0);
        m_sheetRows->addWidget(value, r, 1);
        m_sheetRows->addWidget(copy, r, 2);
        // Both lists grow together, so one index addresses the label and value of the same row.
        // The append also moves the loop towards its end.
        m_sheetLabels.append(label);
        m_sheetValues.append(value);
    }
    // Indexing by row is valid because the loop above has made at least as many labels as there
    // are rows.
    for (int r = 0; r < rows.size(); ++r) {
        m_sheetLabels[r]->setText(rows[r].label);
        m_sheetValues[r]->setText(rows[r].value);
        QPalette p = m_sheetValues[r]->palette();
        // The colour is set on each pass, flagged or not, so a row whose flag has been cleared
        // returns to the normal text colour.
        p.setColor(QPalette::WindowText, rows[r].flagged ? uicolor::error(this) : uicolor::text(this));
        m_sheetValues[r]->setPalette(p);
    }
}

#include "moc_pod_order_epubli_body.cpp"
