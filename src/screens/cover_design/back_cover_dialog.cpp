#include "screens/cover_design/back_cover_dialog.h"

#include "l10n/app_localizations.h"
#include "l10n/enum_labels.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/settings_provider.h"
#include "records/tables.h"
#include "screens/cover_design/cover_preview.h"
#include "screens/cover_design/cover_series.h"
#include "screens/cover_design/design_frame.h"
#include "screens/cover_design/spine_design.h"
#include "services/pod/cover_page_size.h"
#include "services/prompts/prompt_builder.h"
#include "services/settings/layout_prefs.h"
#include "utils/constants_deployment.h"
#include "utils/cover_color.h"
#include "widgets/asset_image_timeline.h"
#include "widgets/asset_subjects_panel.h"
#include "widgets/cover_color_editor.h"
#include "widgets/hover_widget_zoom.h"
#include "widgets/mascot_animation.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/upscale_asset_action.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>
#include <QWidgetAction>
#include <QtConcurrent/QtConcurrent>
#include <cmath>

namespace {

QString backLayoutTitle(const AppLocalizations& t, BackCoverTextLayout v)
{
    switch (v) {
    case BackCoverTextLayout::classic: return t.backLayoutClassic();
    case BackCoverTextLayout::column: return t.backLayoutColumn();
    case BackCoverTextLayout::sign: return t.backLayoutSign();
    case BackCoverTextLayout::frame: return t.backLayoutFrame();
    case BackCoverTextLayout::custom: return t.backLayoutCustom();
    }
    return {};
}

QString backLayoutInfo(const AppLocalizations& t, BackCoverTextLayout v)
{
    switch (v) {
    case BackCoverTextLayout::classic: return t.backLayoutClassicInfo();
    case BackCoverTextLayout::column: return t.backLayoutColumnInfo();
    case BackCoverTextLayout::sign: return t.backLayoutSignInfo();
    case BackCoverTextLayout::frame: return t.backLayoutFrameInfo();
    case BackCoverTextLayout::custom: return t.backLayoutCustomInfo();
    }
    return {};
}

QString backElementLabel(const AppLocalizations& t, BackElement e)
{
    switch (e) {
    case BackElement::title: return t.backElementTitle();
    case BackElement::blurb: return t.backElementBlurb();
    case BackElement::author: return t.backElementAuthor();
    case BackElement::publisher: return t.backElementPublisher();
    case BackElement::isbn: return t.backElementIsbn();
    case BackElement::url: return t.backElementUrl();
    case BackElement::barcode: return t.backElementBarcode();
    case BackElement::age: return t.backElementAge();
    case BackElement::qr: return t.backElementQr();
    case BackElement::logo: return t.backElementLogo();
    case BackElement::series: return t.backElementSeries();
    case BackElement::quote: return t.backElementQuote();
    }
    return {};
}

QLabel* backHint(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

QPushButton* backChip(const QString& text, bool selected, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCheckable(true);
    b->setChecked(selected);
    return b;
}

QWidget* backChipRows(const QList<QPushButton*>& chips, int perLine, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    for (int i = 0; i < chips.size(); ++i) {
        chips[i]->setParent(box);
        grid->addWidget(chips[i], i / perLine, i % perLine);
    }
    return box;
}

QLabel* backCheckLine(bool passed, const QString& text, QWidget* parent)
{
    auto* l = new QLabel((passed ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) + text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(passed ? QStringLiteral("color:#2E7D32;") : QStringLiteral("color:#B3261E;"));
    return l;
}

QByteArray backBytesOf(const CoverDesignDialog::Source& source)
{
    if (auto* b = std::get_if<std::shared_ptr<const QByteArray>>(&source))
        return **b;
    if (auto* path = std::get_if<QString>(&source)) {
        QFile file(*path);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return {};
}

} // namespace

BackCoverSeams BackCoverSeams::standard()
{
    BackCoverSeams s;
    s.pickLogoFile = [](QWidget* parent) -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(),
                                                          QStringLiteral("*.png *.jpg *.jpeg *.webp"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    return s;
}

BackCoverDesignDialog::BackCoverDesignDialog(BookEditorProvider& book, CoverDesignEnv env, bool allowGenerate,
                                             BackCoverSeams seams, QWidget* parent)
    : QWidget(parent), m_book(book), m_env(std::move(env)), m_allowGenerate(allowGenerate), m_seams(std::move(seams)),
      m_state(BackCoverDesignState::fromProject(book.project(), deployment::makerWebsite())),
      m_flags(BackCoverViewFlags::read(m_env.prefs))
{
    try {
        m_bookHold = book.shared_from_this();
    } catch (const std::bad_weak_ptr&) {
        // A book not held by a shared pointer (tests) lives as long as its owner.
    }
    setFocusPolicy(Qt::StrongFocus);
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("backDesignClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(t.coverDesignCloseTooltip());
    connect(close, &QToolButton::clicked, this, [this] { save(false); });
    bar->addWidget(close);
    auto* title = new QLabel(t.backDesignTitle(), this);
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    tf.setBold(true);
    title->setFont(tf);
    bar->addWidget(title, 1);
    auto* series = new QToolButton(this);
    series->setObjectName(QStringLiteral("backSeriesMenu"));
    series->setText(QStringLiteral("📚"));
    series->setToolTip(t.seriesMenuTooltip());
    series->setPopupMode(QToolButton::InstantPopup);
    m_seriesMenu = new QMenu(series);
    connect(m_seriesMenu, &QMenu::aboutToShow, this, &BackCoverDesignDialog::fillSeriesMenu);
    series->setMenu(m_seriesMenu);
    bar->addWidget(series);
    auto* saveButton = new QPushButton(t.designSave(), this);
    saveButton->setObjectName(QStringLiteral("backDesignSave"));
    saveButton->setFlat(true);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(false); });
    bar->addWidget(saveButton);
    if (m_allowGenerate) {
        auto* generate = new QPushButton(
            QStringLiteral("✨ ") + QString(t.coverDesignSaveGenerate()).replace(QLatin1Char('&'), QStringLiteral("&&")),
            this);
        generate->setObjectName(QStringLiteral("backDesignSaveGenerate"));
        generate->setDefault(true);
        connect(generate, &QPushButton::clicked, this, [this] { save(true); });
        bar->addWidget(generate);
    }
    outer->addLayout(bar);

    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("backDesignBanner"));
    m_banner->setWordWrap(true);
    m_banner->setContentsMargins(16, 6, 16, 6);
    m_banner->setStyleSheet(QStringLiteral("color:#B3261E; font-weight:600;"));
    outer->addWidget(m_banner);

    m_previewScroll = new QScrollArea;
    m_previewScroll->setWidgetResizable(true);
    m_previewScroll->setFrameShape(QFrame::NoFrame);
    m_settingsScroll = new QScrollArea;
    m_settingsScroll->setWidgetResizable(true);
    m_settingsScroll->setFrameShape(QFrame::NoFrame);
    auto* split = new DesignSplit(QStringLiteral("backDesign.split"), m_env.prefs, m_previewScroll, m_settingsScroll,
                                  this);
    outer->addWidget(split, 1);
    m_split = split;
    m_narrowScroll = new QScrollArea(this);
    m_narrowScroll->setWidgetResizable(true);
    m_narrowScroll->setFrameShape(QFrame::NoFrame);
    m_narrowScroll->hide();
    outer->addWidget(m_narrowScroll, 1);

    connect(&m_book, &BookEditorProvider::changed, this, &BackCoverDesignDialog::scheduleRebuild);
    auto* back = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace), this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, &BackCoverDesignDialog::requestClose);
    rebuild();
}

BackCoverDesignDialog::~BackCoverDesignDialog()
{
    m_flags.write(m_env.prefs);
}

QString BackCoverDesignDialog::publisherName() const
{
    return m_env.settings ? m_env.settings->imprint().publisherName.trimmed() : QString();
}

QString BackCoverDesignDialog::printGuideMode() const
{
    return m_env.settings ? m_env.settings->printGuideMode() : QStringLiteral("order");
}

bool BackCoverDesignDialog::aiAllowed()
{
    return ensureAiAllowed(this, m_env.access ? *m_env.access : appAiAccess());
}

QString BackCoverDesignDialog::blurb() const
{
    return m_book.project().summary.trimmed();
}

QStringList BackCoverDesignDialog::expectedTexts() const
{
    return m_state.expectedTexts(m_book.project(), publisherName());
}

Project BackCoverDesignDialog::draftProject() const
{
    return m_state.draftProject(m_book.project());
}

BackCoverDesignDialog::Source BackCoverDesignDialog::currentSource()
{
    if (m_sample)
        return m_sample;
    if (const std::optional<QString> path = m_book.backCoverImage())
        return *path;
    return std::monostate{};
}

std::optional<ImageTextCheck> BackCoverDesignDialog::shownCheck()
{
    if (!m_textCheck || currentSource() != m_checkedKey)
        return std::nullopt;
    return m_textCheck;
}

void BackCoverDesignDialog::scheduleRebuild()
{
    if (m_rebuildQueued || m_closed)
        return;
    m_rebuildQueued = true;
    QPointer<BackCoverDesignDialog> self(this);
    QMetaObject::invokeMethod(
        qApp,
        [self] {
            if (!self)
                return;
            self->m_rebuildQueued = false;
            self->rebuild();
        },
        Qt::QueuedConnection);
}

void BackCoverDesignDialog::rebuild()
{
    updateLuminance();
    const AppLocalizations& t = uiTexts(this);
    QStringList banner;
    if (m_book.isLocked())
        banner << t.designBookLocked();
    if (m_saveFailed && m_errorText)
        banner << *m_errorText;
    m_banner->setText(banner.join(QLatin1Char('\n')));
    m_banner->setVisible(!banner.isEmpty());

    const int previewY = m_previewScroll->verticalScrollBar()->value();
    const int settingsY = m_settingsScroll->verticalScrollBar()->value();
    m_narrow = (testAttribute(Qt::WA_Resized) || isVisible()) && width() < 600;
    m_split->setVisible(!m_narrow);
    m_narrowScroll->setVisible(m_narrow);
    m_previewColumn = new QWidget;
    m_previewColumn->setObjectName(QStringLiteral("backDesignPreviewColumn"));
    auto* pc = new QVBoxLayout(m_previewColumn);
    pc->setContentsMargins(16, 16, 16, 16);
    buildPreviewColumn(pc);
    pc->addStretch();
    if (!m_narrow)
        m_previewScroll->setWidget(m_previewColumn);
    m_settingsColumn = new QWidget;
    m_settingsColumn->setObjectName(QStringLiteral("backDesignSettingsColumn"));
    auto* sc = new QVBoxLayout(m_settingsColumn);
    sc->setContentsMargins(16, 12, 16, 24);
    buildSettings(sc);
    sc->addStretch();
    if (m_narrow) {
        auto* both = new QWidget;
        auto* list = new QVBoxLayout(both);
        list->setContentsMargins(0, 0, 0, 0);
        list->addWidget(m_previewColumn);
        list->addWidget(m_settingsColumn);
        m_narrowScroll->setWidget(both);
    } else {
        m_settingsScroll->setWidget(m_settingsColumn);
    }
    m_previewScroll->verticalScrollBar()->setValue(previewY);
    m_settingsScroll->verticalScrollBar()->setValue(settingsY);
}

void BackCoverDesignDialog::buildPreviewColumn(QVBoxLayout* column)
{
    const AppLocalizations& t = uiTexts(this);
    const Project& p = m_book.project();
    QWidget* host = m_previewColumn;
    const std::optional<QString> backFile = m_book.backCoverImage();

    CoverPreviewInput in;
    if (m_sample)
        in.picture = QImage::fromData(*m_sample);
    else if (backFile)
        in.picture = QImage(*backFile);
    in.background = covercolor::coverColorOf(m_state.colorHex);
    in.aspect = coverAspectOf(p);
    in.showTexts = m_flags.showOverlays && !m_state.textInImage;
    in.textColor = m_state.textColor;
    in.luminances = m_cellLuminance;
    in.shadow = m_state.textShadow;
    in.scrim = m_state.scrim;
    in.align = m_state.textAlign;
    in.fontFamily = m_state.textFont.isEmpty() ? QString() : family(enumFromName<BookFont>(m_state.textFont));
    // Plain labels in their cells stand in for the drawn codes and pictures.
    const QString shownText[12] = {p.title.trimmed(),
                                   blurb(),
                                   p.author.trimmed(),
                                   publisherName(),
                                   p.isbn.trimmed().isEmpty() ? QString() : QStringLiteral("ISBN ") + p.isbn.trimmed(),
                                   t.backElementUrl(),
                                   t.backElementBarcode(),
                                   m_state.ageText.trimmed(),
                                   m_state.qrUrl.trimmed().isEmpty() ? QString() : t.backElementQr(),
                                   m_state.logoFile ? t.backElementLogo() : QString(),
                                   m_state.seriesText.trimmed(),
                                   m_state.quoteText.trimmed()};
    for (BackElement e : kBackElements)
        in.texts << CoverPreviewText{m_state.cellOf(e), shownText[size_t(e)], e == BackElement::title};
    in.guidesShown = m_flags.showGuides;
    in.guides = coverGuideValues(coverPageMm(p).width, p.bleedMarginActive ? p.coverBleedMarginMm : 0.0,
                                 printGuideMode());
    // The back cover's trimmed edge is its left one; the barcode field is marked.
    in.guides.guides.outerEdgeRight = false;
    in.guides.guides.markedCell = m_state.cellOf(BackElement::barcode);
    if (in.guides.guides.markedCell >= 0) {
        const PageSizeMm page = coverPageMm(p);
        in.guides.guides.markedWidthFraction = page.width > 0 ? 37.3 / page.width : 0;
        in.guides.guides.markedHeightFraction = page.height > 0 ? 25.9 / page.height : 0;
    }

    auto* previewBox = new QWidget(host);
    auto* stack = new QGridLayout(previewBox);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* preview = new CoverPreviewView(in);
    preview->setObjectName(QStringLiteral("backPreview"));
    m_preview = preview;
    auto* zoom = new HoverWidgetZoom(preview, 2, previewBox);
    zoom->setMaxChildWidth(560);
    zoom->setEnabledZoom(!m_generating);
    stack->addWidget(zoom, 0, 0, Qt::AlignLeft | Qt::AlignTop);

    auto* tools = new QWidget(previewBox);
    auto* tl = new QVBoxLayout(tools);
    tl->setContentsMargins(0, 6, 6, 0);
    tl->setSpacing(2);
    auto tool = [&](const QString& icon, const QString& tip, bool on, std::function<void()> flip, const QString& name) {
        auto* b = new QToolButton(tools);
        b->setObjectName(name);
        b->setText(icon);
        b->setCheckable(true);
        b->setChecked(on);
        b->setToolTip(tip);
        connect(b, &QToolButton::clicked, this, [this, flip] {
            flip();
            scheduleRebuild();
        });
        tl->addWidget(b);
    };
    tool(QStringLiteral("👁"), m_flags.showOverlays ? t.coverToolTextsHide() : t.coverToolTextsShow(),
         m_flags.showOverlays, [this] { m_flags.showOverlays = !m_flags.showOverlays; }, QStringLiteral("backToolTexts"));
    tool(QStringLiteral("🛒"), t.coverToolShop() + (m_flags.shopView ? t.coverToolOn() : t.coverToolOff()),
         m_flags.shopView, [this] { m_flags.shopView = !m_flags.shopView; }, QStringLiteral("backToolShop"));
    tool(QStringLiteral("✂"), t.coverToolGuides() + (m_flags.showGuides ? t.coverToolOn() : t.coverToolOff()),
         m_flags.showGuides, [this] { m_flags.showGuides = !m_flags.showGuides; }, QStringLiteral("backToolGuides"));
    tool(QStringLiteral("📖"), t.coverToolWrap() + (m_flags.wrapView ? t.coverToolOn() : t.coverToolOff()),
         m_flags.wrapView, [this] { m_flags.wrapView = !m_flags.wrapView; }, QStringLiteral("backToolWrap"));
    tl->addStretch();
    stack->addWidget(tools, 0, 0, Qt::AlignRight | Qt::AlignTop);
    if (m_generating) {
        auto* veil = new QFrame(previewBox);
        veil->setObjectName(QStringLiteral("backBusyVeil"));
        veil->setStyleSheet(QStringLiteral("#backBusyVeil { background: rgba(0,0,0,138); border-radius: 12px; }"));
        veil->setFixedSize(preview->size());
        auto* veilLayout = new QVBoxLayout(veil);
        auto* spinner = new QProgressBar;
        spinner->setRange(0, 0);
        spinner->setFixedWidth(80);
        veilLayout->addWidget(new MascotAnimation(QStringLiteral("zeichnen"), 110, spinner, veil), 0, Qt::AlignCenter);
        stack->addWidget(veil, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    }
    column->addWidget(previewBox);

    if (m_flags.showGuides) {
        QStringList legend;
        if (printGuideMode() != QLatin1String("pdf"))
            legend << t.coverLegendCut();
        else if (p.bleedMarginActive && p.coverBleedMarginMm > 0)
            legend << t.coverLegendPdfEdge();
        legend << t.coverLegendSafe();
        if (m_state.cellOf(BackElement::barcode) >= 0)
            legend << t.backDesignLegendBarcode();
        auto* l = backHint(legend.join(QStringLiteral(" · ")), host);
        l->setObjectName(QStringLiteral("backGuideLegend"));
        column->addWidget(l);
    }
    if (m_flags.shopView)
        column->addWidget(backHint(t.coverShopHint(), host));
    if (m_flags.wrapView) {
        const double spine = spinedesign::spineMm(p, m_book.bookScenes(), m_env.interiorPageCount);
        column->addWidget(backHint(t.coverDesignWrapHint(QLocale(QLocale::German).toString(spine, 'f', 1)), host));
    }

    if (!m_sample) {
        const PageSizeMm page = coverPageMm(p);
        const std::optional<double> mismatch = designframe::aspectMismatch(backFile, page);
        if (mismatch && *mismatch >= designframe::kMismatchHintFrom) {
            auto* hint = backHint(t.coverAspectCutHint(int(std::lround(*mismatch * 100))), host);
            hint->setObjectName(QStringLiteral("backAspectHint"));
            column->addWidget(hint);
            auto* reformat = new QPushButton(t.coverAspectReformat(), host);
            QPointer<BackCoverDesignDialog> self(this);
            connect(reformat, &QPushButton::clicked, this, [self, page] {
                if (!self)
                    return;
                reformatAssetAspect(self, self->m_book, QStringLiteral("back"), int(std::lround(page.width)),
                                    int(std::lround(page.height)),
                                    self->m_env.access ? *self->m_env.access : appAiAccess())
                    .then(qApp, [self] {
                        if (self)
                            self->scheduleRebuild();
                    });
            });
            column->addWidget(reformat, 0, Qt::AlignLeft);
        }
    }

    if (m_drafts.size() > 1) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(t.coverDraftPick(), host));
        for (int i = 0; i < m_drafts.size(); ++i) {
            auto* b = new QToolButton(host);
            b->setObjectName(QStringLiteral("backDraft%1").arg(i));
            b->setIconSize(QSize(64, 64));
            b->setIcon(QPixmap::fromImage(QImage::fromData(*m_drafts[i])));
            b->setCheckable(true);
            b->setChecked(m_drafts[i] == m_sample);
            connect(b, &QToolButton::clicked, this, [this, i] { chooseDraft(i); });
            row->addWidget(b);
        }
        row->addStretch();
        column->addLayout(row);
    }
    column->addWidget(buildDraftControls());
    if (m_errorText && !m_saveFailed) {
        auto* error = new QLabel(*m_errorText, host);
        error->setObjectName(QStringLiteral("backDesignError"));
        error->setWordWrap(true);
        error->setAlignment(Qt::AlignHCenter);
        error->setStyleSheet(QStringLiteral("color:#B3261E;"));
        column->addWidget(error);
    }
    if (m_state.textInImage && (m_sample || backFile) && !expectedTexts().isEmpty())
        column->addWidget(buildCheckPanel());

    CoverActionEnv actionEnv;
    actionEnv.prefs = m_env.prefs;
    actionEnv.settings = m_env.settings;
    column->addWidget(new AssetImageTimeline(m_book, QStringLiteral("back"), actionEnv, AssetTimelineSeams::standard(),
                                             host));
}

QWidget* BackCoverDesignDialog::buildDraftControls()
{
    const AppLocalizations& t = uiTexts(this);
    auto* box = new QWidget(m_previewColumn);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto button = [&](const QString& text, const QString& name, std::function<void()> run) {
        auto* b = new QPushButton(text, box);
        b->setObjectName(name);
        b->setEnabled(!m_generating);
        connect(b, &QPushButton::clicked, this, std::move(run));
        row->addWidget(b);
    };
    if (!m_sample) {
        button(QStringLiteral("✨ ") + t.coverDraftMake(), QStringLiteral("backDraftMake"), [this] { makeDrafts(); });
        auto* count = new QComboBox(box);
        count->setObjectName(QStringLiteral("backDraftCount"));
        count->setToolTip(t.coverDraftCountTip());
        for (int n = 1; n <= 4; ++n)
            count->addItem(t.coverDraftCountItem(n), n);
        count->setCurrentIndex(m_flags.draftCount - 1);
        count->setEnabled(!m_generating);
        connect(count, &QComboBox::activated, this, [this](int index) { m_flags.draftCount = std::clamp(index + 1, 1, 4); });
        row->addWidget(count);
    } else {
        button(QStringLiteral("✔ ") + t.backDraftAdopt(), QStringLiteral("backDraftAdopt"), [this] { adoptDraft(); });
        button(QStringLiteral("⟳ ") + t.coverDraftAgain(), QStringLiteral("backDraftAgain"), [this] { makeDrafts(); });
        button(t.coverDraftDiscard(), QStringLiteral("backDraftDiscard"), [this] { discardDrafts(); });
    }
    row->addStretch();
    column->addLayout(row);
    QString hint = m_sample ? t.coverDraftHintDraft() : t.backDraftHintNone();
    if (!m_state.textInImage)
        hint += QStringLiteral("\n\n") + t.coverDraftHintPdf();
    auto* hintLabel = backHint(hint, box);
    hintLabel->setObjectName(QStringLiteral("backDraftHint"));
    hintLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(hintLabel);
    return box;
}

QWidget* BackCoverDesignDialog::buildCheckPanel()
{
    const AppLocalizations& t = uiTexts(this);
    auto* box = new QWidget(m_previewColumn);
    box->setObjectName(QStringLiteral("backCheckPanel"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 6, 0, 6);
    const std::optional<ImageTextCheck> check = shownCheck();
    auto button = [this, box, column](const QString& text, const QString& name, std::function<void()> run) {
        auto* b = new QPushButton(text, box);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, std::move(run));
        column->addWidget(b, 0, Qt::AlignLeft);
    };
    if (m_checking) {
        column->addWidget(new QLabel(t.coverCheckRunning(), box));
    } else if (!check) {
        button(t.coverCheckStart(), QStringLiteral("backCheckStart"), [this] { checkLettering(); });
    } else if (!check->mismatches.isEmpty()) {
        column->addWidget(new QLabel(t.coverCheckDiffers(), box));
        for (const TextMismatch& m : check->mismatches)
            column->addWidget(backCheckLine(false, m.found ? t.coverCheckFound(m.expected, *m.found)
                                                           : t.coverCheckMissing(m.expected),
                                            box));
        if (m_sample)
            column->addWidget(backHint(t.coverCheckDraftHint(), box));
        else
            button(t.coverCheckFix(), QStringLiteral("backCheckFix"), [this] { fixLettering(); });
        button(t.coverCheckAgain(), QStringLiteral("backCheckAgain"), [this] { checkLettering(); });
    } else {
        column->addWidget(backCheckLine(true, t.coverTextCheckOk(check->matched.join(QStringLiteral(", "))), box));
        button(t.coverCheckAgain(), QStringLiteral("backCheckAgain"), [this] { checkLettering(); });
    }
    return box;
}

void BackCoverDesignDialog::buildSettings(QVBoxLayout* column)
{
    const AppLocalizations& t = uiTexts(this);
    QWidget* host = m_settingsColumn;

    if (m_appliedSeriesName) {
        auto* applied = new QLabel(t.seriesApplied(*m_appliedSeriesName), host);
        applied->setObjectName(QStringLiteral("backSeriesApplied"));
        applied->setWordWrap(true);
        applied->setStyleSheet(QStringLiteral("background: palette(alternate-base); padding: 8px; border-radius: 8px;"));
        column->addWidget(applied);
    }
    column->addWidget(designframe::sectionHeader(t.backDesignTextModeHeader(), host));
    {
        auto* ai = backChip(QStringLiteral("✨ ") + t.coverDesignAiPaints(), m_state.textInImage, host);
        ai->setObjectName(QStringLiteral("backModeAi"));
        auto* pdf = backChip(QStringLiteral("▤ ") + t.coverDesignPdfLays(), !m_state.textInImage, host);
        pdf->setObjectName(QStringLiteral("backModePdf"));
        connect(ai, &QPushButton::clicked, this, [this] { setTextInImage(true); });
        connect(pdf, &QPushButton::clicked, this, [this] { setTextInImage(false); });
        column->addWidget(backChipRows({ai, pdf}, 2, host));
        column->addWidget(backHint(m_state.textInImage ? t.backDesignAiHint() : t.coverDesignPdfHint(), host));
    }

    column->addWidget(designframe::sectionHeader(t.coverDesignLayoutHeader(), host));
    {
        QList<QPushButton*> tiles;
        for (BackCoverTextLayout v : enumValues<BackCoverTextLayout>()) {
            auto* tile = backChip(backLayoutTitle(t, v), m_state.layout == v, host);
            tile->setObjectName(QStringLiteral("backLayout_") + enumName(v));
            tile->setToolTip(backLayoutInfo(t, v));
            tile->setMinimumWidth(104);
            connect(tile, &QPushButton::clicked, this, [this, v] { applyTemplate(v); });
            tiles << tile;
        }
        column->addWidget(backChipRows(tiles, 3, host));
        column->addWidget(backHint(backLayoutInfo(t, m_state.layout), host));
    }
    {
        auto* useCover = new QCheckBox(QStringLiteral("⚭ ") + t.backDesignUseCover(), host);
        useCover->setObjectName(QStringLiteral("backUseCover"));
        useCover->setChecked(m_state.useCover);
        connect(useCover, &QCheckBox::toggled, this, [this](bool on) { m_state.useCover = on; });
        column->addWidget(useCover);
        column->addWidget(
            backHint(m_book.coverImage() ? t.backDesignUseCoverSome() : t.backDesignUseCoverNone(), host));
    }
    column->addWidget(new AssetSubjectsPanel(m_book, QStringLiteral("back"), m_env.prefs, host));

    column->addWidget(designframe::sectionHeader(t.coverDesignMoodHeader(), host));
    {
        auto* grid = new QGridLayout;
        int row = 0;
        auto addRow = [&](const QString& label, const QString& name, auto current, auto values, auto labelOf,
                          auto assign) {
            auto* combo = new QComboBox(host);
            combo->setObjectName(name);
            combo->addItem(QStringLiteral("—"), -1);
            for (auto v : values)
                combo->addItem(labelOf(v), enumIndex(v));
            combo->setCurrentIndex(current ? enumIndex(*current) + 1 : 0);
            connect(combo, &QComboBox::activated, this, [this, combo, assign](int i) {
                assign(combo->itemData(i).toInt());
                scheduleRebuild();
            });
            grid->addWidget(new QLabel(label, host), row, 0);
            grid->addWidget(combo, row, 1);
            ++row;
        };
        auto pick = [](auto& field) {
            return [&field](int index) {
                using E = typename std::remove_reference_t<decltype(field)>::value_type;
                if (index < 0)
                    field.reset();
                else
                    field = static_cast<E>(index);
            };
        };
        PromptChoices& sc = m_state.scene;
        addRow(t.promptDlgRowPerspective(), QStringLiteral("backMoodPerspective"), sc.perspective,
               enumValues<Perspective>(), [&t](Perspective v) { return PerspectiveL10n::displayLabel(v, t); },
               pick(sc.perspective));
        addRow(t.promptDlgRowShotSize(), QStringLiteral("backMoodShot"), sc.shotSize, enumValues<ShotSize>(),
               [&t](ShotSize v) { return ShotSizeL10n::displayLabel(v, t); }, pick(sc.shotSize));
        addRow(t.promptDlgRowMood(), QStringLiteral("backMoodMood"), sc.mood, enumValues<Mood>(),
               [&t](Mood v) { return MoodL10n::displayLabel(v, t); }, pick(sc.mood));
        addRow(t.promptDlgRowDayTime(), QStringLiteral("backMoodDayTime"), sc.dayTime, enumValues<DayTime>(),
               [&t](DayTime v) { return DayTimeL10n::displayLabel(v, t); }, pick(sc.dayTime));
        addRow(t.promptDlgRowWeather(), QStringLiteral("backMoodWeather"), sc.weather, enumValues<Weather>(),
               [&t](Weather v) { return WeatherL10n::displayLabel(v, t); }, pick(sc.weather));
        column->addLayout(grid);
    }

    column->addWidget(designframe::sectionHeader(t.coverDesignTextsHeader(), host));
    {
        QList<QPushButton*> chips;
        for (BackElement e : kBackElements) {
            auto* chip = backChip(backElementLabel(t, e), m_state.cellOf(e) >= 0, host);
            chip->setObjectName(QStringLiteral("backElement%1").arg(int(e)));
            connect(chip, &QPushButton::toggled, this, [this, e](bool on) { toggleElement(e, on); });
            chips << chip;
        }
        column->addWidget(backChipRows(chips, 4, host));
    }
    buildElementInputs(column);

    if (!m_state.textInImage) {
        column->addWidget(designframe::sectionHeader(t.coverDesignPdfTextHeader(), host));
        column->addWidget(new QLabel(t.coverDesignTextColor(), host));
        QList<QPushButton*> segments;
        const QList<std::pair<QString, QString>> colors{{QString(), t.coverDesignTextColorAuto()},
                                                        {QStringLiteral("white"), t.coverDesignTextColorLight()},
                                                        {QStringLiteral("dark"), t.coverDesignTextColorDark()}};
        for (const auto& [value, text] : colors) {
            auto* seg = backChip(text, m_state.textColor == value, host);
            connect(seg, &QPushButton::clicked, this, [this, value] {
                m_state.textColor = value;
                scheduleRebuild();
            });
            segments << seg;
        }
        column->addWidget(backChipRows(segments, 3, host));
        column->addWidget(backHint(t.coverDesignAutoColorHint(), host));
        auto* shadow = new QCheckBox(t.coverDesignShadow(), host);
        shadow->setChecked(m_state.textShadow);
        connect(shadow, &QCheckBox::toggled, this, [this](bool on) {
            m_state.textShadow = on;
            scheduleRebuild();
        });
        column->addWidget(shadow);
        auto* scrimRow = new QHBoxLayout;
        scrimRow->addWidget(new QLabel(t.coverDesignScrim(), host));
        auto* slider = new QSlider(Qt::Horizontal, host);
        slider->setObjectName(QStringLiteral("backScrim"));
        slider->setRange(0, 8);
        slider->setValue(int(std::lround(m_state.scrim * 10)));
        auto* value = new QLabel(t.coverDesignPercent(int(std::lround(m_state.scrim * 100))), host);
        connect(slider, &QSlider::valueChanged, this, [this, value](int v) {
            m_state.scrim = v / 10.0;
            value->setText(uiTexts(this).coverDesignPercent(v * 10));
            if (auto* preview = qobject_cast<CoverPreviewView*>(m_preview))
                preview->setScrim(m_state.scrim);
        });
        scrimRow->addWidget(slider, 1);
        scrimRow->addWidget(value);
        column->addLayout(scrimRow);
        column->addWidget(new QLabel(t.backDesignBlurbFont(), host));
        auto* fonts = new QComboBox(host);
        fonts->setObjectName(QStringLiteral("backBlurbFont"));
        fonts->addItem(t.coverDesignTitleFontBook(), QString());
        for (BookFont f : enumValues<BookFont>()) {
            fonts->addItem(label(f), enumName(f));
            QFont font(family(f));
            font.setPixelSize(16);
            fonts->setItemData(fonts->count() - 1, font, Qt::FontRole);
        }
        fonts->setCurrentIndex(std::max(0, fonts->findData(m_state.textFont)));
        connect(fonts, &QComboBox::activated, this, [this, fonts](int i) {
            m_state.textFont = fonts->itemData(i).toString();
            scheduleRebuild();
        });
        column->addWidget(fonts);
    } else {
        column->addWidget(designframe::sectionHeader(t.coverDesignTitleFontHeader(), host));
        QList<std::pair<QString, QString>> letterings{{QString(), t.backDesignLetteringSame()},
                                                      {QStringLiteral("auto"), t.coverLetteringAuto()},
                                                      {QStringLiteral("playful"), t.coverLetteringPlayful()},
                                                      {QStringLiteral("fairytale"), t.coverLetteringFairytale()},
                                                      {QStringLiteral("bold"), t.coverLetteringBold()},
                                                      {QStringLiteral("classic"), t.coverLetteringClassic()},
                                                      {QStringLiteral("crayon"), t.coverLetteringCrayon()}};
        QList<QPushButton*> chips;
        for (const auto& [value, text] : letterings) {
            auto* chip = backChip(text, m_state.lettering == value, host);
            chip->setObjectName(QStringLiteral("backLettering_") + (value.isEmpty() ? QStringLiteral("same") : value));
            connect(chip, &QPushButton::clicked, this, [this, value] {
                m_state.lettering = value;
                scheduleRebuild();
            });
            chips << chip;
        }
        column->addWidget(backChipRows(chips, 3, host));
    }

    column->addWidget(designframe::sectionHeader(t.spineBackgroundLabel(), host));
    column->addWidget(backHint(t.backDesignBackgroundHint(), host));
    {
        auto* row = new QHBoxLayout;
        auto* swatch = new QLabel(host);
        swatch->setFixedSize(40, 40);
        swatch->setStyleSheet(QStringLiteral("background:%1; border:1px solid palette(mid); border-radius:10px;")
                                  .arg(covercolor::coverColorOf(m_state.colorHex).name()));
        auto* code = new QLabel(colorwheel::hexOf(colorwheel::hsvOf(covercolor::coverColorOf(m_state.colorHex))), host);
        code->setObjectName(QStringLiteral("backColorCode"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setBold(true);
        code->setFont(mono);
        auto* pick = new QPushButton(QStringLiteral("🎨 ") + t.designColorPick(), host);
        pick->setObjectName(QStringLiteral("backColorPick"));
        connect(pick, &QPushButton::clicked, this, [this] {
            if (!m_seams.common.pickColor)
                return;
            std::optional<QString> picture = m_book.backCoverImage();
            if (!picture)
                picture = m_book.coverImage();
            if (const auto picked =
                    m_seams.common.pickColor(this, m_state.colorHex, uiTexts(this).spineBackgroundLabel(), picture))
                setColorHex(*picked);
        });
        row->addWidget(swatch);
        row->addWidget(code);
        row->addWidget(pick);
        if (!m_state.colorHex.trimmed().isEmpty()) {
            auto* reset = new QPushButton(t.designColorReset(), host);
            reset->setObjectName(QStringLiteral("backColorReset"));
            reset->setFlat(true);
            connect(reset, &QPushButton::clicked, this, [this] { setColorHex({}); });
            row->addWidget(reset);
        }
        row->addStretch();
        column->addLayout(row);
    }

    if (m_state.layout == BackCoverTextLayout::custom)
        buildGridPlacer(column);
}

void BackCoverDesignDialog::buildElementInputs(QVBoxLayout* column)
{
    const AppLocalizations& t = uiTexts(this);
    QWidget* host = m_settingsColumn;
    if (m_state.cellOf(BackElement::blurb) >= 0) {
        const QString text = blurb();
        auto* info = backHint(QStringLiteral("ⓘ ") + (text.isEmpty() ? t.backDesignNoSummary() : t.backDesignBlurbIsSummary()),
                              host);
        info->setObjectName(QStringLiteral("backBlurbInfo"));
        column->addWidget(info);
        if (!text.isEmpty()) {
            const int count = backBlurbWordCount(text);
            const int limit = backBlurbWordLimit(m_state.textInImage);
            const bool fits = count <= limit;
            auto* words = backCheckLine(fits, fits ? t.backDesignBlurbWords(count)
                                                   : (m_state.textInImage ? t.backDesignBlurbTooLongAi(count, limit)
                                                                          : t.backDesignBlurbTooLongPdf(count, limit)),
                                        host);
            words->setObjectName(QStringLiteral("backBlurbWords"));
            column->addWidget(words);
        }
    }
    // A field edits the working copy; only the preview follows it.
    auto field = [&](BackElement e, QString& target, const QString& label, const QString& hint, const QString& name,
                     const QString& help = {}) {
        if (m_state.cellOf(e) < 0)
            return;
        column->addWidget(new QLabel(label, host));
        auto* edit = new QLineEdit(target, host);
        edit->setObjectName(name);
        edit->setPlaceholderText(hint);
        connect(edit, &QLineEdit::textEdited, this, [this, &target](const QString& value) { target = value; });
        connect(edit, &QLineEdit::editingFinished, this, &BackCoverDesignDialog::scheduleRebuild);
        column->addWidget(edit);
        if (!help.isEmpty())
            column->addWidget(backHint(help, host));
    };
    field(BackElement::age, m_state.ageText, t.backElementAge(), t.backDesignAgeHint(), QStringLiteral("backAgeField"));
    field(BackElement::series, m_state.seriesText, t.backDesignSeriesLabel(), t.backDesignSeriesHint(),
          QStringLiteral("backSeriesField"));
    if (m_state.cellOf(BackElement::quote) >= 0) {
        column->addWidget(new QLabel(t.backDesignQuoteLabel(), host));
        auto* quote = new QPlainTextEdit(m_state.quoteText, host);
        quote->setObjectName(QStringLiteral("backQuoteField"));
        quote->setPlaceholderText(t.backDesignQuoteHint());
        quote->setFixedHeight(quote->fontMetrics().lineSpacing() * 2 + 14);
        connect(quote, &QPlainTextEdit::textChanged, this, [this, quote] { m_state.quoteText = quote->toPlainText(); });
        column->addWidget(quote);
    }
    field(BackElement::qr, m_state.qrUrl, t.backDesignQrLabel(), QStringLiteral("https://"), QStringLiteral("backQrField"),
          t.backDesignQrHelp());
    if (m_state.cellOf(BackElement::logo) >= 0) {
        auto* row = new QHBoxLayout;
        if (const std::optional<QString> file = m_book.fileForName(m_state.logoFile)) {
            auto* logo = new QLabel(host);
            logo->setObjectName(QStringLiteral("backLogoImage"));
            logo->setFixedSize(60, 40);
            logo->setPixmap(QPixmap(*file).scaled(60, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            row->addWidget(logo);
        }
        auto* pick = new QPushButton(QStringLiteral("🖼 ") + (m_state.logoFile ? t.backDesignLogoOther() : t.backDesignLogoPick()),
                                     host);
        pick->setObjectName(QStringLiteral("backLogoPick"));
        connect(pick, &QPushButton::clicked, this, [this] { pickLogo(); });
        row->addWidget(pick);
        row->addStretch();
        column->addLayout(row);
    }
    if (m_state.cellOf(BackElement::barcode) >= 0) {
        column->addWidget(designframe::sectionHeader(t.backDesignBarcodeHeader(), host));
        const bool valid = backIsbn13Valid(m_book.project());
        auto* isbnLine = backCheckLine(valid, valid ? t.backDesignIsbnValid() : t.backDesignIsbnInvalid(), host);
        isbnLine->setObjectName(QStringLiteral("backIsbnCheck"));
        column->addWidget(isbnLine);
        column->addWidget(backCheckLine(true, t.backDesignEanSize(), host));
        column->addWidget(backCheckLine(true, t.backDesignQuietZones(), host));
        column->addWidget(backCheckLine(true, t.backDesignInsideSafe(), host));
        column->addWidget(new QLabel(t.backDesignPriceLabel(), host));
        auto* price = new QLineEdit(m_state.priceAddon, host);
        price->setObjectName(QStringLiteral("backPriceField"));
        price->setMaxLength(5);
        price->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), price));
        connect(price, &QLineEdit::textChanged, this,
                [this](const QString& value) { m_state.priceAddon = backPriceAddonFiltered(value); });
        column->addWidget(price);
        column->addWidget(backHint(t.backDesignPriceHelp(), host));
    }
}

void BackCoverDesignDialog::buildGridPlacer(QVBoxLayout* column)
{
    const AppLocalizations& t = uiTexts(this);
    QWidget* host = m_settingsColumn;
    column->addWidget(designframe::sectionHeader(t.coverDesignGridTitle(), host));
    column->addWidget(backHint(t.coverDesignGridSubtitle(), host));
    QList<QPushButton*> chips;
    for (BackElement e : kBackElements) {
        auto* chip = backChip(backElementLabel(t, e), m_gridChosen == e, host);
        chip->setObjectName(QStringLiteral("backGridChip%1").arg(int(e)));
        connect(chip, &QPushButton::clicked, this, [this, e] {
            m_gridChosen = e;
            scheduleRebuild();
        });
        chips << chip;
    }
    column->addWidget(backChipRows(chips, 4, host));
    if (m_state.cellOf(m_gridChosen) >= 0) {
        auto* off = new QPushButton(t.coverDesignGridOff(), host);
        off->setObjectName(QStringLiteral("backGridOff"));
        connect(off, &QPushButton::clicked, this, [this] { placeInGrid(m_gridChosen, -1); });
        column->addWidget(off, 0, Qt::AlignLeft);
    }
    auto* gridBox = new QWidget(host);
    auto* grid = new QGridLayout(gridBox);
    grid->setSpacing(2);
    for (int cell = 0; cell < 25; ++cell) {
        QStringList codes;
        for (BackElement e : kBackElements)
            if (m_state.cellOf(e) == cell)
                codes << backElementLabel(t, e).left(2);
        auto* b = new QPushButton(codes.join(QLatin1Char(' ')), gridBox);
        b->setObjectName(QStringLiteral("backGridCell%1").arg(cell));
        b->setFixedSize(44, 30);
        b->setCheckable(true);
        b->setChecked(m_state.cellOf(m_gridChosen) == cell);
        connect(b, &QPushButton::clicked, this, [this, cell] {
            placeInGrid(m_gridChosen, m_state.cellOf(m_gridChosen) == cell ? -1 : cell);
        });
        grid->addWidget(b, cell / 5, cell % 5);
    }
    column->addWidget(gridBox, 0, Qt::AlignLeft);
    column->addWidget(designframe::sectionHeader(t.coverDesignLookHeader(), host));
    column->addWidget(new QLabel(t.designAlignLabel(), host));
    QList<QPushButton*> aligns;
    const QList<std::pair<QString, QString>> parts{{QStringLiteral("left"), t.designAlignLeft()},
                                                   {QStringLiteral("center"), t.designAlignCenter()},
                                                   {QStringLiteral("right"), t.designAlignRight()}};
    for (const auto& [key, text] : parts) {
        auto* b = backChip(text, m_state.textAlign == key, host);
        b->setObjectName(QStringLiteral("backAlign_") + key);
        connect(b, &QPushButton::clicked, this, [this, key] {
            m_state.textAlign = key;
            scheduleRebuild();
        });
        aligns << b;
    }
    column->addWidget(backChipRows(aligns, 3, host));
}

void BackCoverDesignDialog::fillSeriesMenu()
{
    const AppLocalizations& t = uiTexts(this);
    m_seriesMenu->clear();
    m_seriesMenu->addAction(t.seriesMenuSave(), this, [this] { saveSeries(); });
    m_seriesMenu->addSeparator();
    const QList<SeriesTemplate> all = m_env.prefs ? SeriesTemplate::readAll(*m_env.prefs) : QList<SeriesTemplate>{};
    if (all.isEmpty()) {
        m_seriesMenu->addAction(t.seriesMenuEmpty())->setEnabled(false);
        return;
    }
    for (const SeriesTemplate& entry : all) {
        auto* action = new QWidgetAction(m_seriesMenu);
        auto* row = new QWidget(m_seriesMenu);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 2, 4, 2);
        auto* apply = new QPushButton(entry.name, row);
        apply->setFlat(true);
        auto* remove = new QToolButton(row);
        remove->setText(QStringLiteral("🗑"));
        remove->setToolTip(t.seriesMenuDelete());
        h->addWidget(apply, 1);
        h->addWidget(remove);
        action->setDefaultWidget(row);
        connect(apply, &QPushButton::clicked, this, [this, entry] {
            m_seriesMenu->close();
            applySeries(entry);
        });
        connect(remove, &QToolButton::clicked, this, [this, name = entry.name] {
            if (m_env.prefs)
                SeriesTemplate::remove(*m_env.prefs, name);
            m_seriesMenu->close();
        });
        m_seriesMenu->addAction(action);
    }
}

void BackCoverDesignDialog::saveSeries()
{
    if (!m_seams.common.askSeriesName || !m_env.prefs)
        return;
    QPointer<BackCoverDesignDialog> self(this);
    const std::optional<QString> name = m_seams.common.askSeriesName(this);
    if (!self || m_closed || !name || name->trimmed().isEmpty())
        return;
    SeriesTemplate entry;
    entry.name = name->trimmed();
    entry.cover = m_pendingCover ? *m_pendingCover : SeriesTemplate::coverOf(m_book.project());
    entry.back = SeriesTemplate::backOf(draftProject());
    SeriesTemplate::save(*m_env.prefs, entry);
    m_appliedSeriesName.reset();
    scheduleRebuild();
}

void BackCoverDesignDialog::applySeries(const SeriesTemplate& chosen)
{
    m_state.applySeries(chosen.back, [this](const QString& name) {
        const std::optional<QString> file = m_book.fileForName(name);
        return file && QFileInfo(*file).isFile();
    });
    m_pendingCover = chosen.cover;
    m_appliedSeriesName = chosen.name;
    scheduleRebuild();
}

void BackCoverDesignDialog::toggleElement(BackElement element, bool on)
{
    if ((m_state.cellOf(element) >= 0) == on)
        return;
    m_state.toggle(element, on);
    scheduleRebuild();
}

void BackCoverDesignDialog::applyTemplate(BackCoverTextLayout value)
{
    m_state.applyTemplate(value);
    scheduleRebuild();
}

void BackCoverDesignDialog::setTextInImage(bool on)
{
    m_state.textInImage = on;
    scheduleRebuild();
}

void BackCoverDesignDialog::setColorHex(const QString& hex)
{
    m_state.colorHex = hex;
    scheduleRebuild();
}

void BackCoverDesignDialog::placeInGrid(BackElement element, int cell)
{
    m_state.setCell(element, cell);
    m_state.layout = BackCoverTextLayout::custom;
    scheduleRebuild();
}

void BackCoverDesignDialog::updateLuminance()
{
    if (m_state.textInImage || !m_state.textColor.isEmpty())
        return;
    const Source source = currentSource();
    if (source == m_luminanceKey)
        return;
    m_luminanceKey = source;
    if (std::holds_alternative<std::monostate>(source)) {
        m_cellLuminance.reset();
        return;
    }
    QPointer<BackCoverDesignDialog> self(this);
    QtConcurrent::run([source]() -> std::optional<coverink::CellLuminances> {
        const QByteArray bytes = backBytesOf(source);
        if (bytes.isEmpty())
            return std::nullopt;
        return coverink::cellLuminances(bytes);
    })
        .then(qApp,
              [self, source](const std::optional<coverink::CellLuminances>& grid) {
                  // A result for a picture that is no longer shown is dropped.
                  if (!self || self->m_luminanceKey != source)
                      return;
                  self->m_cellLuminance = grid;
                  if (auto* preview = qobject_cast<CoverPreviewView*>(self->m_preview))
                      preview->setLuminances(grid);
              })
        .onFailed(qApp, [] {});
}

QString BackCoverDesignDialog::backPrompt(const Project& draft) const
{
    BackCoverPromptInput in;
    in.title = draft.title;
    in.style = draft.stylePrompt;
    in.setting = draft.setting;
    in.withStyleReference = !const_cast<BookEditorProvider&>(m_book).styleReferenceImages().isEmpty();
    in.characters = m_book.assetCharacterContext(QStringLiteral("back"));
    in.places = m_book.assetPlacesContext(QStringLiteral("back"));
    in.elements = m_book.assetElementsContext(QStringLiteral("back"));
    in.perspective = m_state.scene.perspective;
    in.shotSize = m_state.scene.shotSize ? promptPhrase(*m_state.scene.shotSize) : QString();
    in.mood = m_state.scene.mood ? promptPhrase(*m_state.scene.mood) : QString();
    in.dayTime = m_state.scene.dayTime ? promptPhrase(*m_state.scene.dayTime) : QString();
    in.weather = m_state.scene.weather ? promptPhrase(*m_state.scene.weather) : QString();
    in.colorMode = enumFromName<ColorMode>(draft.colorMode);
    in.textInImage = draft.backCoverTextInImage;
    in.layout = backCoverLayoutPromptFor(draft, publisherName(), blurb(), printGuideMode());
    const PromptBuilder fallback;
    const PromptBuilder* builder = m_book.promptBuilder() ? m_book.promptBuilder() : &fallback;
    return builder->backCoverPrompt(in);
}

QFuture<void> BackCoverDesignDialog::makeDrafts()
{
    if (m_generating || !aiAllowed())
        return QtFuture::makeReadyFuture();
    const QString prompt = backPrompt(draftProject());
    m_generating = true;
    m_errorText.reset();
    scheduleRebuild();
    QList<QFuture<QByteArray>> calls;
    for (int i = 0; i < m_flags.draftCount; ++i) {
        try {
            calls << m_book.assetSample(QStringLiteral("back"), prompt, m_state.useCover);
        } catch (...) {
            calls << QtFuture::makeExceptionalFuture<QByteArray>(std::current_exception());
        }
    }
    QPointer<BackCoverDesignDialog> self(this);
    return QtFuture::whenAll(calls.begin(), calls.end()).then(qApp, [self, prompt](const QList<QFuture<QByteArray>>& done) {
        if (!self)
            return;
        self->m_generating = false;
        QList<std::shared_ptr<const QByteArray>> results;
        std::exception_ptr failure;
        for (const QFuture<QByteArray>& f : done) {
            try {
                results << std::make_shared<const QByteArray>(f.result());
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure) {
            // One failed request fails the whole batch.
            self->m_errorText = errorSnackText(failure);
            self->scheduleRebuild();
            return;
        }
        self->m_drafts = results;
        self->m_sample = results.value(0);
        self->m_flags.showOverlays = true;
        self->m_samplePrompt = prompt;
        self->scheduleRebuild();
        if (self->m_state.textInImage && !self->expectedTexts().isEmpty())
            self->checkLettering();
    });
}

QFuture<void> BackCoverDesignDialog::adoptDraft()
{
    if (!m_sample || m_generating)
        return QtFuture::makeReadyFuture();
    m_generating = true;
    scheduleRebuild();
    QFuture<void> job;
    try {
        job = m_book.adoptAssetSample(QStringLiteral("back"), *m_sample, m_samplePrompt);
    } catch (...) {
        job = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    QPointer<BackCoverDesignDialog> self(this);
    return job.then(qApp, [self](QFuture<void> f) {
        if (!self)
            return;
        self->m_generating = false;
        try {
            f.waitForFinished();
            self->m_sample.reset();
            self->m_drafts.clear();
        } catch (...) {
            self->m_errorText = errorSnackText(std::current_exception());
        }
        self->scheduleRebuild();
    });
}

void BackCoverDesignDialog::discardDrafts()
{
    m_sample.reset();
    m_drafts.clear();
    scheduleRebuild();
}

void BackCoverDesignDialog::chooseDraft(int index)
{
    if (index < 0 || index >= m_drafts.size())
        return;
    m_sample = m_drafts[index];
    scheduleRebuild();
}

QFuture<void> BackCoverDesignDialog::checkLettering()
{
    if (!aiAllowed() || !m_env.readImageTexts)
        return QtFuture::makeReadyFuture();
    const Source source = currentSource();
    if (std::holds_alternative<std::monostate>(source))
        return QtFuture::makeReadyFuture();
    const QStringList expected = expectedTexts();
    m_checking = true;
    m_textCheck.reset();
    m_checkedKey = source;
    scheduleRebuild();
    QFuture<QStringList> reading;
    try {
        reading = m_env.readImageTexts(backBytesOf(source));
    } catch (...) {
        reading = QtFuture::makeExceptionalFuture<QStringList>(std::current_exception());
    }
    QPointer<BackCoverDesignDialog> self(this);
    return reading.then(qApp, [self, source, expected](QFuture<QStringList> f) {
        if (!self || self->m_checkedKey != source)
            return;
        self->m_checking = false;
        try {
            self->m_textCheck = checkImageTexts(expected, f.result());
        } catch (...) {
            self->m_errorText = errorSnackText(std::current_exception());
        }
        self->scheduleRebuild();
    });
}

QFuture<void> BackCoverDesignDialog::fixLettering()
{
    const std::optional<ImageTextCheck> check = shownCheck();
    if (!check || check->mismatches.isEmpty() || m_sample)
        return QtFuture::makeReadyFuture();
    m_checking = true;
    scheduleRebuild();
    AssetEditOptions options;
    options.preserveSourceResolution = true;
    QFuture<void> job;
    try {
        job = m_book.editBackCover(PromptBuilder::textFixPrompt(check->mismatches), options);
    } catch (...) {
        job = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    QPointer<BackCoverDesignDialog> self(this);
    return job
        .then(qApp,
              [self](QFuture<void> f) -> QFuture<void> {
                  if (!self)
                      return QtFuture::makeReadyFuture();
                  try {
                      f.waitForFinished();
                  } catch (...) {
                      self->m_errorText = errorSnackText(std::current_exception());
                  }
                  self->m_checking = false;
                  return self->checkLettering();
              })
        .unwrap();
}

QFuture<void> BackCoverDesignDialog::pickLogo()
{
    if (!m_seams.pickLogoFile)
        return QtFuture::makeReadyFuture();
    const std::optional<QString> path = m_seams.pickLogoFile(this);
    if (!path)
        return QtFuture::makeReadyFuture();
    QFuture<std::optional<QString>> import;
    try {
        import = m_book.importBackCoverLogo(*path);
    } catch (...) {
        import = QtFuture::makeReadyFuture(std::optional<QString>());
    }
    QPointer<BackCoverDesignDialog> self(this);
    return import
        .then(qApp,
              [self](const std::optional<QString>& name) {
                  // A failed import changes nothing.
                  if (!self || !name)
                      return;
                  self->m_state.logoFile = *name;
                  if (self->m_state.cellOf(BackElement::logo) < 0)
                      self->m_state.toggle(BackElement::logo, true);
                  self->scheduleRebuild();
              })
        .onFailed(qApp, [] {});
}

QFuture<void> BackCoverDesignDialog::save(bool generate)
{
    if (m_saving || m_closed)
        return QtFuture::makeReadyFuture();
    m_saving = true;
    QFuture<void> write;
    try {
        write = m_book.updateBookDetails(m_state.toUpdate());
    } catch (...) {
        write = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    if (m_pendingCover) {
        // The applied template's cover part reads the book as just updated,
        // so a template colour wins over the dialog's.
        QPointer<BookEditorProvider> book(&m_book);
        const Json cover = *m_pendingCover;
        write = write
                    .then(qApp,
                          [book, cover]() -> QFuture<void> {
                              if (!book)
                                  return QtFuture::makeReadyFuture();
                              return coverseries::applyCoverSettings(*book, cover);
                          })
                    .unwrap();
    }
    QPointer<BackCoverDesignDialog> self(this);
    return write.then(qApp, [self, generate](QFuture<void> f) {
        if (!self)
            return;
        self->m_saving = false;
        try {
            f.waitForFinished();
        } catch (...) {
            // The dialog stays open with the error; the next close request
            // offers to leave without saving, so nobody is trapped.
            self->m_saveFailed = true;
            self->m_errorText = uiTexts(self).designSaveFailed(errorSnackText(std::current_exception()));
            self->scheduleRebuild();
            return;
        }
        self->finish(generate);
    });
}

void BackCoverDesignDialog::requestClose()
{
    if (m_closed)
        return;
    if (m_saveFailed) {
        const AppLocalizations& t = uiTexts(this);
        if (m_seams.common.confirm &&
            m_seams.common.confirm(this, t.designDiscardMessage(), t.designDiscardTitle(), t.designDiscardConfirm()))
            finish(false);
        return;
    }
    save(false);
}

void BackCoverDesignDialog::finish(bool generate)
{
    if (m_closed)
        return;
    m_closed = true;
    m_result = generate;
    m_flags.write(m_env.prefs);
    if (ModalScreen* modal = ModalScreen::of(this))
        modal->finish(generate);
}

void BackCoverDesignDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if ((testAttribute(Qt::WA_Resized) || isVisible()) && (width() < 600) != m_narrow)
        scheduleRebuild();
}

void BackCoverDesignDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace && (event->modifiers() & Qt::ControlModifier)) {
        requestClose();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool showBackCoverDesignDialog(QWidget* parent, BookEditorProvider& book, const CoverDesignEnv& env, bool allowGenerate)
{
    QWidget* window = parent ? parent->window() : nullptr;
    if (!window)
        return false;
    auto* dialog = new BackCoverDesignDialog(book, env, allowGenerate);
    dialog->setFocus();
    const std::optional<QVariant> result =
        showModalScreen(window, dialog, QStringLiteral("backCoverLayoutDialog"), env.prefs, 900, 760);
    return result && result->toBool();
}
