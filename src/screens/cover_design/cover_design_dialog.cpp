#include "screens/cover_design/cover_design_dialog.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/settings_provider.h"
#include "records/tables.h"
#include "screens/cover_design/cover_preview.h"
#include "screens/cover_design/cover_series.h"
#include "screens/cover_design/design_frame.h"
#include "screens/cover_design/spine_design.h"
#include "services/pod/cover_page_size.h"
#include "services/prompts/back_cover_layout_prompt.h"
#include "services/prompts/prompt_builder.h"
#include "utils/cover_color.h"
#include "widgets/asset_image_timeline.h"
#include "l10n/enum_labels.h"
#include "widgets/asset_subjects_panel.h"
#include "widgets/confirm_dialog.h"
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
#include <QFontDatabase>
#include <QGridLayout>
#include <QPainter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>
#include <QtConcurrent/QtConcurrent>
#include <cmath>

namespace {

QString coverTemplateTitle(const AppLocalizations& t, CoverTemplate v)
{
    switch (v) {
    case CoverTemplate::classic: return t.coverTemplateClassic();
    case CoverTemplate::hero: return t.coverTemplateHero();
    case CoverTemplate::bottomTitle: return t.coverTemplateBottomTitle();
    case CoverTemplate::banner: return t.coverTemplateBanner();
    case CoverTemplate::framed: return t.coverTemplateFramed();
    case CoverTemplate::custom: return t.coverTemplateCustom();
    }
    return {};
}

QString coverTemplateInfo(const AppLocalizations& t, CoverTemplate v)
{
    switch (v) {
    case CoverTemplate::classic: return t.coverTemplateClassicInfo();
    case CoverTemplate::hero: return t.coverTemplateHeroInfo();
    case CoverTemplate::bottomTitle: return t.coverTemplateBottomTitleInfo();
    case CoverTemplate::banner: return t.coverTemplateBannerInfo();
    case CoverTemplate::framed: return t.coverTemplateFramedInfo();
    case CoverTemplate::custom: return t.coverTemplateCustomInfo();
    }
    return {};
}

QString coverLetteringTitle(const AppLocalizations& t, CoverLettering v)
{
    switch (v) {
    case CoverLettering::automatic: return t.coverLetteringAuto();
    case CoverLettering::playful: return t.coverLetteringPlayful();
    case CoverLettering::fairytale: return t.coverLetteringFairytale();
    case CoverLettering::bold: return t.coverLetteringBold();
    case CoverLettering::classic: return t.coverLetteringClassic();
    case CoverLettering::crayon: return t.coverLetteringCrayon();
    }
    return {};
}

QString coverElementTitle(const AppLocalizations& t, CoverElement e)
{
    switch (e) {
    case CoverElement::title: return t.coverElementTitle();
    case CoverElement::subtitle: return t.coverElementSubtitle();
    case CoverElement::author: return t.coverElementAuthor();
    case CoverElement::publisher: return t.coverElementPublisher();
    case CoverElement::isbn: return t.coverElementIsbn();
    }
    return {};
}

QLabel* coverHint(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

QPushButton* coverChip(const QString& text, bool selected, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCheckable(true);
    b->setChecked(selected);
    return b;
}

/// A row of chips that wraps into lines of `perLine`.
QWidget* coverChipRows(const QList<QPushButton*>& chips, int perLine, QWidget* parent)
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

QString coverErrorText(std::exception_ptr error)
{
    return errorSnackText(error);
}

/// The stand-in of the shop thumbnails and the wrap strips: one picture
/// (or colour) scaled into a fixed box.
class CoverThumbView : public QWidget {
public:
    CoverThumbView(QImage image, QColor fill, QSize size, QWidget* parent)
        : QWidget(parent), m_image(std::move(image)), m_fill(fill)
    {
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_fill);
        if (!m_image.isNull())
            p.drawImage(rect(), m_image);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QImage m_image;
    QColor m_fill;
};

QImage coverImageFrom(const std::shared_ptr<const QByteArray>& bytes, const std::optional<QString>& path)
{
    if (bytes)
        return QImage::fromData(*bytes);
    if (path)
        return QImage(*path);
    return {};
}

} // namespace

CoverDesignSeams CoverDesignSeams::standard()
{
    CoverDesignSeams s;
    s.confirm = [](QWidget* parent, const QString& message, const QString& title, const QString& confirm) {
        ConfirmOptions o;
        o.confirmLabel = confirm;
        o.destructive = false;
        return showConfirmDialog(parent, nullptr, message, title, o);
    };
    s.pickColor = [](QWidget* parent, const QString& hex, const QString& title, const std::optional<QString>& image) {
        return pickSpineColor(parent, hex, title, image);
    };
    s.askSeriesName = [](QWidget* parent) { return ::askSeriesName(parent); };
    return s;
}

CoverDesignDialog::CoverDesignDialog(BookEditorProvider& book, CoverDesignEnv env, bool allowGenerate,
                                     CoverDesignSeams seams, QWidget* parent)
    : QWidget(parent), m_book(book), m_env(std::move(env)), m_allowGenerate(allowGenerate), m_seams(std::move(seams)),
      m_state(CoverDesignState::fromProject(book.project())), m_flags(CoverDesignViewFlags::read(m_env.prefs))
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
    close->setObjectName(QStringLiteral("coverDesignClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(t.coverDesignCloseTooltip());
    connect(close, &QToolButton::clicked, this, [this] { save(false); });
    bar->addWidget(close);
    auto* title = new QLabel(t.coverDesignTitle(), this);
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    tf.setBold(true);
    title->setFont(tf);
    bar->addWidget(title, 1);
    auto* series = new QToolButton(this);
    series->setObjectName(QStringLiteral("coverSeriesMenu"));
    series->setText(QStringLiteral("📚"));
    series->setToolTip(t.seriesMenuTooltip());
    series->setPopupMode(QToolButton::InstantPopup);
    m_seriesMenu = new QMenu(series);
    connect(m_seriesMenu, &QMenu::aboutToShow, this, &CoverDesignDialog::fillSeriesMenu);
    series->setMenu(m_seriesMenu);
    bar->addWidget(series);
    auto* saveButton = new QPushButton(t.designSave(), this);
    saveButton->setObjectName(QStringLiteral("coverDesignSave"));
    saveButton->setFlat(true);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(false); });
    bar->addWidget(saveButton);
    if (m_allowGenerate) {
        auto* generate = new QPushButton(QStringLiteral("✨ ") + QString(t.coverDesignSaveGenerate()).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        generate->setObjectName(QStringLiteral("coverDesignSaveGenerate"));
        generate->setDefault(true);
        connect(generate, &QPushButton::clicked, this, [this] { save(true); });
        bar->addWidget(generate);
    }
    outer->addLayout(bar);

    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("coverDesignBanner"));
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
    auto* split = new DesignSplit(QStringLiteral("coverDesign.split"), m_env.prefs, m_previewScroll, m_settingsScroll,
                                  this);
    outer->addWidget(split, 1);
    m_split = split;
    m_narrowScroll = new QScrollArea(this);
    m_narrowScroll->setWidgetResizable(true);
    m_narrowScroll->setFrameShape(QFrame::NoFrame);
    m_narrowScroll->hide();
    outer->addWidget(m_narrowScroll, 1);

    connect(&m_book, &BookEditorProvider::changed, this, &CoverDesignDialog::scheduleRebuild);
    auto* back = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace), this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, &CoverDesignDialog::requestClose);
    rebuild();
}

CoverDesignDialog::~CoverDesignDialog()
{
    // The view flags are remembered only when the dialog goes.
    m_flags.write(m_env.prefs);
}

QString CoverDesignDialog::publisherName() const
{
    return m_env.settings ? m_env.settings->imprint().publisherName.trimmed() : QString();
}

QString CoverDesignDialog::printGuideMode() const
{
    return m_env.settings ? m_env.settings->printGuideMode() : QStringLiteral("order");
}

bool CoverDesignDialog::aiAllowed()
{
    return ensureAiAllowed(this, m_env.access ? *m_env.access : appAiAccess());
}

QStringList CoverDesignDialog::expectedTexts() const
{
    return m_state.expectedTexts(m_book.project(), publisherName());
}

CoverDesignDialog::Source CoverDesignDialog::currentSource()
{
    if (m_sample)
        return m_sample;
    if (const std::optional<QString> path = m_book.coverImage())
        return *path;
    return std::monostate{};
}

std::optional<ImageTextCheck> CoverDesignDialog::shownCheck()
{
    if (!m_textCheck || currentSource() != m_checkedKey)
        return std::nullopt;
    return m_textCheck;
}

void CoverDesignDialog::scheduleRebuild()
{
    if (m_rebuildQueued || m_closed)
        return;
    m_rebuildQueued = true;
    QPointer<CoverDesignDialog> self(this);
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

void CoverDesignDialog::rebuild()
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

    const int previewScrollY = m_previewScroll->verticalScrollBar() ? m_previewScroll->verticalScrollBar()->value() : 0;
    const int settingsScrollY = m_settingsScroll->verticalScrollBar() ? m_settingsScroll->verticalScrollBar()->value() : 0;
    // Before it has a size of its own the dialog is laid out wide.
    m_narrow = (testAttribute(Qt::WA_Resized) || isVisible()) && width() < 600;
    m_split->setVisible(!m_narrow);
    m_narrowScroll->setVisible(m_narrow);
    m_previewColumn = new QWidget;
    m_previewColumn->setObjectName(QStringLiteral("coverDesignPreviewColumn"));
    auto* pc = new QVBoxLayout(m_previewColumn);
    pc->setContentsMargins(16, 16, 16, 16);
    buildPreviewColumn(pc);
    pc->addStretch();
    if (!m_narrow)
        m_previewScroll->setWidget(m_previewColumn);
    m_settingsColumn = new QWidget;
    m_settingsColumn->setObjectName(QStringLiteral("coverDesignSettingsColumn"));
    auto* sc = new QVBoxLayout(m_settingsColumn);
    sc->setContentsMargins(16, 12, 16, 24);
    buildSettings(sc);
    sc->addStretch();
    if (m_narrow) {
        auto* both = new QWidget;
        auto* list = new QVBoxLayout(both);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(12);
        list->addWidget(m_previewColumn);
        list->addWidget(m_settingsColumn);
        m_narrowScroll->setWidget(both);
    } else {
        m_settingsScroll->setWidget(m_settingsColumn);
    }
    m_previewScroll->verticalScrollBar()->setValue(previewScrollY);
    m_settingsScroll->verticalScrollBar()->setValue(settingsScrollY);
}

void CoverDesignDialog::buildPreviewColumn(QVBoxLayout* column)
{
    const AppLocalizations& t = uiTexts(this);
    const Project& p = m_book.project();
    QWidget* host = m_previewColumn;

    CoverPreviewInput in;
    in.picture = coverImageFrom(m_sample, m_book.coverImage());
    in.background = covercolor::coverColorOf(m_state.colorHex);
    in.aspect = coverAspectOf(p);
    in.showTexts = m_flags.showOverlays && !m_state.textInImage;
    in.textColor = m_state.textColor;
    in.luminances = m_cellLuminance;
    in.shadow = m_state.textShadow;
    in.scrim = m_state.scrim;
    in.align = m_state.titleAlign;
    const BookFont font = enumFromName<BookFont>(m_state.titleFont.isEmpty() ? p.fontFamily : m_state.titleFont);
    in.fontFamily = family(font);
    in.texts = {{m_state.titleCell, p.title.trimmed(), true},
                {m_state.subtitleCell, p.subtitle.trimmed(), false},
                {m_state.authorCell, p.author.trimmed(), false},
                {m_state.publisherCell, publisherName(), false},
                {m_state.isbnCell, p.isbn.trimmed(), false}};
    in.guidesShown = m_flags.showGuides;
    in.guides = coverGuideValues(coverPageMm(p).width, p.bleedMarginActive ? p.coverBleedMarginMm : 0.0,
                                 printGuideMode());

    auto* previewBox = new QWidget(host);
    auto* stack = new QGridLayout(previewBox);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* preview = new CoverPreviewView(in);
    preview->setObjectName(QStringLiteral("coverPreview"));
    m_preview = preview;
    auto* zoom = new HoverWidgetZoom(preview, 2, previewBox);
    zoom->setMaxChildWidth(560);
    zoom->setEnabledZoom(!m_generating);
    stack->addWidget(zoom, 0, 0, Qt::AlignLeft | Qt::AlignTop);

    // The preview tools at the top right.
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
         m_flags.showOverlays, [this] { m_flags.showOverlays = !m_flags.showOverlays; }, QStringLiteral("toolTexts"));
    tool(QStringLiteral("🛒"), t.coverToolShop() + (m_flags.shopView ? t.coverToolOn() : t.coverToolOff()),
         m_flags.shopView, [this] { m_flags.shopView = !m_flags.shopView; }, QStringLiteral("toolShop"));
    tool(QStringLiteral("✂"), t.coverToolGuides() + (m_flags.showGuides ? t.coverToolOn() : t.coverToolOff()),
         m_flags.showGuides, [this] { m_flags.showGuides = !m_flags.showGuides; }, QStringLiteral("toolGuides"));
    tool(QStringLiteral("📖"), t.coverToolWrap() + (m_flags.wrapView ? t.coverToolOn() : t.coverToolOff()),
         m_flags.wrapView, [this] { m_flags.wrapView = !m_flags.wrapView; }, QStringLiteral("toolWrap"));
    tl->addStretch();
    stack->addWidget(tools, 0, 0, Qt::AlignRight | Qt::AlignTop);
    if (m_generating) {
        auto* veil = new QFrame(previewBox);
        veil->setObjectName(QStringLiteral("coverBusyVeil"));
        veil->setStyleSheet(QStringLiteral("#coverBusyVeil { background: rgba(0,0,0,138); border-radius: 12px; }"));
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
        auto* l = coverHint(legend.join(QStringLiteral(" · ")), host);
        l->setObjectName(QStringLiteral("coverGuideLegend"));
        column->addWidget(l);
    }
    if (m_flags.shopView) {
        column->addWidget(coverHint(t.coverShopHint(), host));
        const QImage shot = preview->grab().toImage();
        const QSize size(120, int(std::lround(120 / std::max(0.1, in.aspect))));
        auto* row = new QHBoxLayout;
        for (bool gray : {false, true}) {
            auto* cell = new QVBoxLayout;
            QImage img = gray ? shot.convertToFormat(QImage::Format_Grayscale8) : shot;
            cell->addWidget(new CoverThumbView(img, in.background, size, host));
            cell->addWidget(new QLabel(gray ? t.coverShopGray() : t.coverShopColor(), host), 0, Qt::AlignHCenter);
            row->addLayout(cell);
        }
        row->addStretch();
        column->addLayout(row);
    }
    if (m_flags.wrapView)
        column->addWidget(buildWrapPanel());

    if (!m_sample) {
        const std::optional<double> mismatch = designframe::aspectMismatch(m_book.coverImage(), coverPageMm(p));
        if (mismatch && *mismatch >= designframe::kMismatchHintFrom) {
            auto* hint = coverHint(t.coverAspectCutHint(int(std::lround(*mismatch * 100))), host);
            hint->setObjectName(QStringLiteral("coverAspectHint"));
            column->addWidget(hint);
            auto* reformat = new QPushButton(t.coverAspectReformat(), host);
            const PageSizeMm page = coverPageMm(p);
            QPointer<CoverDesignDialog> self(this);
            connect(reformat, &QPushButton::clicked, this, [self, page] {
                if (!self)
                    return;
                reformatAssetAspect(self, self->m_book, QStringLiteral("cover"), int(std::lround(page.width)),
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
            b->setObjectName(QStringLiteral("coverDraft%1").arg(i));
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
        error->setObjectName(QStringLiteral("coverDesignError"));
        error->setWordWrap(true);
        error->setStyleSheet(QStringLiteral("color:#B3261E;"));
        column->addWidget(error);
    }
    if (m_state.textInImage && (m_sample || m_book.coverImage()) && !expectedTexts().isEmpty())
        column->addWidget(buildCheckPanel());

    CoverActionEnv actionEnv;
    actionEnv.prefs = m_env.prefs;
    actionEnv.settings = m_env.settings;
    column->addWidget(new AssetImageTimeline(m_book, QStringLiteral("cover"), actionEnv, AssetTimelineSeams::standard(),
                                             host));
}

QWidget* CoverDesignDialog::buildDraftControls()
{
    const AppLocalizations& t = uiTexts(this);
    auto* box = new QWidget(m_previewColumn);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    if (!m_sample) {
        auto* make = new QPushButton(QStringLiteral("✨ ") + t.coverDraftMake(), box);
        make->setObjectName(QStringLiteral("coverDraftMake"));
        make->setEnabled(!m_generating);
        connect(make, &QPushButton::clicked, this, [this] { makeDrafts(); });
        row->addWidget(make);
        auto* count = new QComboBox(box);
        count->setObjectName(QStringLiteral("coverDraftCount"));
        count->setToolTip(t.coverDraftCountTip());
        for (int n = 1; n <= 4; ++n)
            count->addItem(t.coverDraftCountItem(n), n);
        count->setCurrentIndex(m_flags.draftCount - 1);
        count->setEnabled(!m_generating);
        connect(count, &QComboBox::activated, this, [this](int index) {
            m_flags.draftCount = std::clamp(index + 1, 1, 4);
        });
        row->addWidget(count);
    } else {
        auto* adopt = new QPushButton(QStringLiteral("✔ ") + t.coverDraftAdopt(), box);
        adopt->setObjectName(QStringLiteral("coverDraftAdopt"));
        adopt->setEnabled(!m_generating);
        connect(adopt, &QPushButton::clicked, this, [this] { adoptDraft(); });
        auto* again = new QPushButton(QStringLiteral("⟳ ") + t.coverDraftAgain(), box);
        again->setObjectName(QStringLiteral("coverDraftAgain"));
        again->setEnabled(!m_generating);
        connect(again, &QPushButton::clicked, this, [this] { makeDrafts(); });
        auto* discard = new QPushButton(t.coverDraftDiscard(), box);
        discard->setObjectName(QStringLiteral("coverDraftDiscard"));
        discard->setEnabled(!m_generating);
        connect(discard, &QPushButton::clicked, this, [this] { discardDrafts(); });
        row->addWidget(adopt);
        row->addWidget(again);
        row->addWidget(discard);
    }
    row->addStretch();
    column->addLayout(row);
    QString hint = m_sample ? t.coverDraftHintDraft() : t.coverDraftHintNone();
    if (!m_state.textInImage)
        hint += QLatin1Char(' ') + t.coverDraftHintPdf();
    auto* hintLabel = coverHint(hint, box);
    hintLabel->setObjectName(QStringLiteral("coverDraftHint"));
    hintLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(hintLabel);
    return box;
}

QWidget* CoverDesignDialog::buildCheckPanel()
{
    const AppLocalizations& t = uiTexts(this);
    auto* box = new QWidget(m_previewColumn);
    box->setObjectName(QStringLiteral("coverCheckPanel"));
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
        button(t.coverCheckStart(), QStringLiteral("coverCheckStart"), [this] { checkLettering(); });
    } else if (!check->mismatches.isEmpty()) {
        column->addWidget(new QLabel(t.coverCheckDiffers(), box));
        for (const TextMismatch& m : check->mismatches) {
            const QString line = m.found ? t.coverCheckFound(m.expected, *m.found) : t.coverCheckMissing(m.expected);
            auto* l = new QLabel(QStringLiteral("✗ ") + line, box);
            l->setStyleSheet(QStringLiteral("color:#B3261E;"));
            column->addWidget(l);
        }
        if (m_sample)
            column->addWidget(coverHint(t.coverCheckDraftHint(), box));
        else
            button(t.coverCheckFix(), QStringLiteral("coverCheckFix"), [this] { fixLettering(); });
        button(t.coverCheckAgain(), QStringLiteral("coverCheckAgain"), [this] { checkLettering(); });
    } else {
        auto* ok = new QLabel(QStringLiteral("✓ ") + t.coverTextCheckOk(check->matched.join(QStringLiteral(", "))), box);
        ok->setStyleSheet(QStringLiteral("color:#2E7D32;"));
        column->addWidget(ok);
        button(t.coverCheckAgain(), QStringLiteral("coverCheckAgain"), [this] { checkLettering(); });
    }
    return box;
}

QWidget* CoverDesignDialog::buildWrapPanel()
{
    const AppLocalizations& t = uiTexts(this);
    auto* box = new QWidget(m_previewColumn);
    box->setObjectName(QStringLiteral("coverWrapPanel"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 6, 0, 6);
    const Project& p = m_book.project();
    const PageSizeMm page = coverPageMm(p);
    const double spine = spinedesign::spineMm(p, m_book.bookScenes(), m_env.interiorPageCount);
    const int h = 120;
    const double pxPerMm = page.height > 0 ? h / page.height : 0.5;
    const int pageW = std::max(1, int(std::lround(page.width * pxPerMm)));
    const int spineW = std::max(3, int(std::lround(spine * pxPerMm)));
    const QColor bg = covercolor::coverColorOf(m_state.colorHex);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(new CoverThumbView(coverImageFrom(nullptr, m_book.backCoverImage()), bg, {pageW, h}, box));
    row->addWidget(new CoverThumbView({}, bg, {spineW, h}, box));
    row->addWidget(new CoverThumbView(coverImageFrom(m_sample, m_book.coverImage()), bg, {pageW, h}, box));
    row->addStretch();
    column->addLayout(row);
    column->addWidget(coverHint(t.coverDesignWrapHint(QLocale(QLocale::German).toString(spine, 'f', 1)), box));
    auto* panorama = new QPushButton(t.coverPanoramaButton(), box);
    panorama->setObjectName(QStringLiteral("coverPanorama"));
    panorama->setEnabled(!m_generating);
    connect(panorama, &QPushButton::clicked, this, [this] { runPanorama(); });
    column->addWidget(panorama, 0, Qt::AlignLeft);
    return box;
}

void CoverDesignDialog::buildSettings(QVBoxLayout* column)
{
    const AppLocalizations& t = uiTexts(this);
    QWidget* host = m_settingsColumn;
    const Project& p = m_book.project();

    if (m_appliedSeriesName) {
        auto* applied = new QLabel(t.seriesApplied(*m_appliedSeriesName), host);
        applied->setObjectName(QStringLiteral("coverSeriesApplied"));
        applied->setWordWrap(true);
        applied->setStyleSheet(QStringLiteral("background: palette(alternate-base); padding: 8px; border-radius: 8px;"));
        column->addWidget(applied);
    }
    column->addWidget(designframe::sectionHeader(t.coverDesignTextModeHeader(), host));
    {
        auto* ai = coverChip(t.coverDesignAiPaints(), m_state.textInImage, host);
        ai->setObjectName(QStringLiteral("coverModeAi"));
        auto* pdf = coverChip(t.coverDesignPdfLays(), !m_state.textInImage, host);
        pdf->setObjectName(QStringLiteral("coverModePdf"));
        connect(ai, &QPushButton::clicked, this, [this] { setTextInImage(true); });
        connect(pdf, &QPushButton::clicked, this, [this] { setTextInImage(false); });
        column->addWidget(coverChipRows({ai, pdf}, 2, host));
        column->addWidget(coverHint(m_state.textInImage ? t.coverDesignAiHint() : t.coverDesignPdfHint(), host));
    }

    column->addWidget(designframe::sectionHeader(t.coverDesignLayoutHeader(), host));
    {
        QList<QPushButton*> tiles;
        for (CoverTemplate v : enumValues<CoverTemplate>()) {
            auto* tile = coverChip(coverTemplateTitle(t, v), m_state.coverTemplate == v, host);
            tile->setObjectName(QStringLiteral("coverTemplate_") + enumName(v));
            tile->setToolTip(coverTemplateInfo(t, v));
            tile->setMinimumWidth(104);
            connect(tile, &QPushButton::clicked, this, [this, v] { applyTemplate(v); });
            tiles << tile;
        }
        column->addWidget(coverChipRows(tiles, 3, host));
        column->addWidget(coverHint(coverTemplateInfo(t, m_state.coverTemplate), host));
    }

    column->addWidget(new AssetSubjectsPanel(m_book, QStringLiteral("cover"), m_env.prefs, host));

    column->addWidget(designframe::sectionHeader(t.coverDesignTextsHeader(), host));
    {
        QList<QPushButton*> chips;
        for (CoverElement e : kCoverElements) {
            auto* chip = coverChip(coverElementTitle(t, e), m_state.cellOf(e) >= 0, host);
            chip->setObjectName(QStringLiteral("coverElement%1").arg(int(e)));
            connect(chip, &QPushButton::toggled, this, [this, e](bool on) { toggleElement(e, on); });
            chips << chip;
        }
        column->addWidget(coverChipRows(chips, 5, host));
        if (m_state.subtitleCell >= 0 && p.subtitle.trimmed().isEmpty()) {
            auto* l = new QLabel(t.coverDesignNoSubtitle(), host);
            l->setWordWrap(true);
            l->setStyleSheet(QStringLiteral("color:#B3261E;"));
            column->addWidget(l);
        }
    }

    column->addWidget(designframe::sectionHeader(t.coverDesignTitleFontHeader(), host));
    if (m_state.textInImage) {
        QList<QPushButton*> chips;
        for (CoverLettering v : enumValues<CoverLettering>()) {
            auto* chip = coverChip(coverLetteringTitle(t, v), m_state.lettering == v, host);
            connect(chip, &QPushButton::clicked, this, [this, v] {
                m_state.lettering = v;
                scheduleRebuild();
            });
            chips << chip;
        }
        column->addWidget(coverChipRows(chips, 3, host));
    } else {
        auto* fonts = new QComboBox(host);
        fonts->setObjectName(QStringLiteral("coverTitleFont"));
        fonts->addItem(t.coverDesignTitleFontBook(), QString());
        for (BookFont f : enumValues<BookFont>()) {
            fonts->addItem(label(f), enumName(f));
            QFont font(family(f));
            font.setPixelSize(16);
            fonts->setItemData(fonts->count() - 1, font, Qt::FontRole);
        }
        fonts->setCurrentIndex(std::max(0, fonts->findData(m_state.titleFont)));
        connect(fonts, &QComboBox::activated, this, [this, fonts](int i) {
            m_state.titleFont = fonts->itemData(i).toString();
            scheduleRebuild();
        });
        column->addWidget(fonts);
        column->addWidget(designframe::sectionHeader(t.coverDesignPdfTextHeader(), host));
        column->addWidget(new QLabel(t.coverDesignTextColor(), host));
        QList<QPushButton*> segments;
        const QList<std::pair<QString, QString>> colors{{QString(), t.coverDesignTextColorAuto()},
                                                        {QStringLiteral("white"), t.coverDesignTextColorLight()},
                                                        {QStringLiteral("dark"), t.coverDesignTextColorDark()}};
        for (const auto& [value, text] : colors) {
            auto* seg = coverChip(text, m_state.textColor == value, host);
            connect(seg, &QPushButton::clicked, this, [this, value] {
                m_state.textColor = value;
                scheduleRebuild();
            });
            segments << seg;
        }
        column->addWidget(coverChipRows(segments, 3, host));
        column->addWidget(coverHint(t.coverDesignAutoColorHint(), host));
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
        slider->setObjectName(QStringLiteral("coverScrim"));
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
    }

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
        addRow(t.promptDlgRowPerspective(), QStringLiteral("coverMoodPerspective"), sc.perspective,
               enumValues<Perspective>(), [&t](Perspective v) { return PerspectiveL10n::displayLabel(v, t); },
               pick(sc.perspective));
        addRow(t.promptDlgRowShotSize(), QStringLiteral("coverMoodShot"), sc.shotSize, enumValues<ShotSize>(),
               [&t](ShotSize v) { return ShotSizeL10n::displayLabel(v, t); }, pick(sc.shotSize));
        addRow(t.promptDlgRowMood(), QStringLiteral("coverMoodMood"), sc.mood, enumValues<Mood>(),
               [&t](Mood v) { return MoodL10n::displayLabel(v, t); }, pick(sc.mood));
        addRow(t.promptDlgRowDayTime(), QStringLiteral("coverMoodDayTime"), sc.dayTime, enumValues<DayTime>(),
               [&t](DayTime v) { return DayTimeL10n::displayLabel(v, t); }, pick(sc.dayTime));
        addRow(t.promptDlgRowWeather(), QStringLiteral("coverMoodWeather"), sc.weather, enumValues<Weather>(),
               [&t](Weather v) { return WeatherL10n::displayLabel(v, t); }, pick(sc.weather));
        column->addLayout(grid);
    }

    if (m_state.coverTemplate == CoverTemplate::custom) {
        column->addWidget(designframe::sectionHeader(t.coverDesignGridTitle(), host));
        column->addWidget(coverHint(t.coverDesignGridSubtitle(), host));
        column->addWidget(new CoverGridPlacer(
            [this](CoverElement e) { return m_state.cellOf(e); },
            [this](CoverElement e, int cell) {
                m_state.setCell(e, cell);
                scheduleRebuild();
            },
            [&t](CoverElement e) { return coverElementTitle(t, e); }, t.coverDesignGridOff(), m_gridChosen, host));
        column->addWidget(designframe::sectionHeader(t.coverDesignLookHeader(), host));
        column->addWidget(new QLabel(t.designAlignLabel(), host));
        QList<QPushButton*> aligns;
        const QList<std::pair<QString, QString>> parts{{QStringLiteral("left"), t.designAlignLeft()},
                                                       {QStringLiteral("center"), t.designAlignCenter()},
                                                       {QStringLiteral("right"), t.designAlignRight()}};
        for (const auto& [key, text] : parts) {
            auto* b = coverChip(text, m_state.titleAlign == key, host);
            connect(b, &QPushButton::clicked, this, [this, key] {
                m_state.titleAlign = key;
                scheduleRebuild();
            });
            aligns << b;
        }
        column->addWidget(coverChipRows(aligns, 3, host));
    }

    column->addWidget(designframe::sectionHeader(t.spineBackgroundLabel(), host));
    column->addWidget(coverHint(t.coverDesignBackgroundHint(), host));
    {
        auto* row = new QHBoxLayout;
        auto* swatch = new QLabel(host);
        swatch->setFixedSize(40, 40);
        swatch->setStyleSheet(QStringLiteral("background:%1; border:1px solid palette(mid); border-radius:10px;")
                                  .arg(covercolor::coverColorOf(m_state.colorHex).name()));
        auto* code = new QLabel(colorwheel::hexOf(colorwheel::hsvOf(covercolor::coverColorOf(m_state.colorHex))), host);
        code->setObjectName(QStringLiteral("coverColorCode"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setBold(true);
        code->setFont(mono);
        auto* pick = new QPushButton(QStringLiteral("🎨 ") + t.designColorPick(), host);
        pick->setObjectName(QStringLiteral("coverColorPick"));
        connect(pick, &QPushButton::clicked, this, [this] { pickBackground(); });
        row->addWidget(swatch);
        row->addWidget(code);
        row->addWidget(pick);
        if (!m_state.colorHex.trimmed().isEmpty()) {
            auto* reset = new QPushButton(t.designColorReset(), host);
            reset->setObjectName(QStringLiteral("coverColorReset"));
            reset->setFlat(true);
            connect(reset, &QPushButton::clicked, this, [this] { setColorHex({}); });
            row->addWidget(reset);
        }
        row->addStretch();
        column->addLayout(row);
    }
}

void CoverDesignDialog::fillSeriesMenu()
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

void CoverDesignDialog::saveSeries()
{
    if (!m_seams.askSeriesName || !m_env.prefs)
        return;
    QPointer<CoverDesignDialog> self(this);
    const std::optional<QString> name = m_seams.askSeriesName(this);
    if (!self || !name || name->trimmed().isEmpty())
        return;
    SeriesTemplate entry;
    entry.name = name->trimmed();
    entry.cover = SeriesTemplate::coverOf(m_state.draftProject(m_book.project()));
    entry.back = m_pendingBack ? *m_pendingBack : SeriesTemplate::backOf(m_book.project());
    SeriesTemplate::save(*m_env.prefs, entry);
    m_appliedSeriesName.reset();
    scheduleRebuild();
}

void CoverDesignDialog::applySeries(const SeriesTemplate& chosen)
{
    coverseries::applyToState(m_state, chosen.cover);
    m_pendingBack = chosen.back;
    m_appliedSeriesName = chosen.name;
    scheduleRebuild();
}

void CoverDesignDialog::toggleElement(CoverElement element, bool on)
{
    if ((m_state.cellOf(element) >= 0) == on)
        return;
    m_state.toggle(element, on);
    scheduleRebuild();
}

void CoverDesignDialog::applyTemplate(CoverTemplate value)
{
    m_state.applyTemplate(value);
    scheduleRebuild();
}

void CoverDesignDialog::setTextInImage(bool on)
{
    m_state.textInImage = on;
    scheduleRebuild();
}

void CoverDesignDialog::setColorHex(const QString& hex)
{
    m_state.colorHex = hex;
    scheduleRebuild();
}

void CoverDesignDialog::pickBackground()
{
    if (!m_seams.pickColor)
        return;
    if (const auto picked =
            m_seams.pickColor(this, m_state.colorHex, uiTexts(this).spineBackgroundLabel(), m_book.coverImage()))
        setColorHex(*picked);
}

void CoverDesignDialog::updateLuminance()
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
    QPointer<CoverDesignDialog> self(this);
    std::shared_ptr<const QByteArray> bytes;
    QString path;
    if (auto* b = std::get_if<std::shared_ptr<const QByteArray>>(&source))
        bytes = *b;
    else
        path = std::get<QString>(source);
    QtConcurrent::run([bytes, path]() -> std::optional<coverink::CellLuminances> {
        if (bytes)
            return coverink::cellLuminances(*bytes);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return coverink::cellLuminances(file.readAll());
    })
        .then(qApp,
              [self, source](const std::optional<coverink::CellLuminances>& grid) {
                  // A result for a source that is no longer current is dropped.
                  if (!self || self->m_luminanceKey != source)
                      return;
                  self->m_cellLuminance = grid;
                  if (auto* preview = qobject_cast<CoverPreviewView*>(self->m_preview))
                      preview->setLuminances(grid);
              })
        .onFailed(qApp, [] {});
}

QString CoverDesignDialog::coverPrompt(const Project& draft) const
{
    CoverPromptInput in;
    in.title = draft.title;
    in.style = draft.stylePrompt;
    in.setting = draft.setting;
    in.withStyleReference = !const_cast<BookEditorProvider&>(m_book).styleReferenceImages().isEmpty();
    in.characters = m_book.assetCharacterContext(QStringLiteral("cover"));
    in.places = m_book.assetPlacesContext(QStringLiteral("cover"));
    in.elements = m_book.assetElementsContext(QStringLiteral("cover"));
    in.perspective = m_state.scene.perspective;
    in.shotSize = m_state.scene.shotSize ? promptPhrase(*m_state.scene.shotSize) : QString();
    in.mood = m_state.scene.mood ? promptPhrase(*m_state.scene.mood) : QString();
    in.dayTime = m_state.scene.dayTime ? promptPhrase(*m_state.scene.dayTime) : QString();
    in.weather = m_state.scene.weather ? promptPhrase(*m_state.scene.weather) : QString();
    in.colorMode = enumFromName<ColorMode>(draft.colorMode);
    in.textInImage = draft.coverTextInImage;
    in.textLayout = coverLayoutPromptFor(draft, publisherName(), printGuideMode());
    const PromptBuilder fallback;
    const PromptBuilder* builder = m_book.promptBuilder() ? m_book.promptBuilder() : &fallback;
    return builder->coverPrompt(in);
}

QFuture<void> CoverDesignDialog::makeDrafts()
{
    if (m_generating || !aiAllowed())
        return QtFuture::makeReadyFuture();
    const Project draft = m_state.draftProject(m_book.project());
    const QString prompt = coverPrompt(draft);
    m_generating = true;
    m_errorText.reset();
    scheduleRebuild();
    QList<QFuture<QByteArray>> calls;
    for (int i = 0; i < m_flags.draftCount; ++i) {
        try {
            calls << m_book.assetSample(QStringLiteral("cover"), prompt);
        } catch (...) {
            calls << QtFuture::makeExceptionalFuture<QByteArray>(std::current_exception());
        }
    }
    QPointer<CoverDesignDialog> self(this);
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
            // One failed request fails the whole batch; earlier drafts stay.
            self->m_errorText = coverErrorText(failure);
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

QFuture<void> CoverDesignDialog::adoptDraft()
{
    if (!m_sample || m_generating)
        return QtFuture::makeReadyFuture();
    m_generating = true;
    scheduleRebuild();
    QPointer<CoverDesignDialog> self(this);
    QFuture<void> job;
    try {
        job = m_book.adoptAssetSample(QStringLiteral("cover"), *m_sample, m_samplePrompt);
    } catch (...) {
        job = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return job.then(qApp, [self](QFuture<void> f) {
        if (!self)
            return;
        self->m_generating = false;
        try {
            f.waitForFinished();
            self->m_sample.reset();
            self->m_drafts.clear();
        } catch (...) {
            self->m_errorText = coverErrorText(std::current_exception());
        }
        self->scheduleRebuild();
    });
}

void CoverDesignDialog::discardDrafts()
{
    m_sample.reset();
    m_drafts.clear();
    scheduleRebuild();
}

void CoverDesignDialog::chooseDraft(int index)
{
    if (index < 0 || index >= m_drafts.size())
        return;
    m_sample = m_drafts[index];
    scheduleRebuild();
}

QFuture<void> CoverDesignDialog::checkLettering()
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
    QByteArray bytes;
    if (auto* b = std::get_if<std::shared_ptr<const QByteArray>>(&source)) {
        bytes = **b;
    } else {
        QFile file(std::get<QString>(source));
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    QPointer<CoverDesignDialog> self(this);
    QFuture<QStringList> reading;
    try {
        reading = m_env.readImageTexts(bytes);
    } catch (...) {
        reading = QtFuture::makeExceptionalFuture<QStringList>(std::current_exception());
    }
    return reading.then(qApp, [self, source, expected](QFuture<QStringList> f) {
        if (!self)
            return;
        // A check that a newer one has overtaken leaves the newer one's state alone.
        if (self->m_checkedKey != source)
            return;
        self->m_checking = false;
        try {
            self->m_textCheck = checkImageTexts(expected, f.result());
        } catch (...) {
            self->m_errorText = coverErrorText(std::current_exception());
        }
        self->scheduleRebuild();
    });
}

QFuture<void> CoverDesignDialog::fixLettering()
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
        job = m_book.editCover(PromptBuilder::textFixPrompt(check->mismatches), options);
    } catch (...) {
        job = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    QPointer<CoverDesignDialog> self(this);
    return job
        .then(qApp,
              [self](QFuture<void> f) -> QFuture<void> {
                  if (!self)
                      return QtFuture::makeReadyFuture();
                  try {
                      f.waitForFinished();
                  } catch (...) {
                      self->m_errorText = coverErrorText(std::current_exception());
                  }
                  self->m_checking = false;
                  return self->checkLettering();
              })
        .unwrap();
}

QFuture<void> CoverDesignDialog::runPanorama()
{
    if (m_generating || !aiAllowed())
        return QtFuture::makeReadyFuture();
    const AppLocalizations& t = uiTexts(this);
    if (!m_seams.confirm || !m_seams.confirm(this, t.coverPanoramaMessage(), t.coverPanoramaTitle(),
                                             t.coverPanoramaConfirm()))
        return QtFuture::makeReadyFuture();
    const Project draft = m_state.draftProject(m_book.project());
    PanoramaPromptInput in;
    in.backLayout = backCoverLayoutPromptFor(draft, publisherName());
    in.coverLayout = coverLayoutPromptFor(draft, publisherName());
    in.characters = m_book.assetCharacterContext(QStringLiteral("cover"));
    in.places = m_book.assetPlacesContext(QStringLiteral("cover"));
    in.elements = m_book.assetElementsContext(QStringLiteral("cover"));
    in.colorMode = enumFromName<ColorMode>(draft.colorMode);
    in.setting = draft.setting;
    in.style = draft.stylePrompt;
    in.title = draft.title;
    in.withStyleReference = !m_book.styleReferenceImages().isEmpty();
    in.textInImage = draft.coverTextInImage || draft.backCoverTextInImage;
    const PromptBuilder fallback;
    const PromptBuilder* builder = m_book.promptBuilder() ? m_book.promptBuilder() : &fallback;
    const QString prompt = builder->panoramaWrapPrompt(in);
    const PageSizeMm page = coverPageMm(draft);
    const double spine = spinedesign::spineMm(draft, m_book.bookScenes(), m_env.interiorPageCount);
    m_generating = true;
    m_errorText.reset();
    scheduleRebuild();
    QFuture<void> job;
    try {
        job = m_book.generatePanoramaWrap(prompt, page.height, page.width, spine);
    } catch (...) {
        job = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    QPointer<CoverDesignDialog> self(this);
    return job.then(qApp, [self](QFuture<void> f) {
        if (!self)
            return;
        self->m_generating = false;
        try {
            f.waitForFinished();
            self->m_sample.reset();
            self->m_drafts.clear();
        } catch (...) {
            self->m_errorText = coverErrorText(std::current_exception());
        }
        self->scheduleRebuild();
    });
}

QFuture<void> CoverDesignDialog::save(bool generate)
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
    if (m_pendingBack) {
        // The applied template's back part follows the cover fields.
        QPointer<BookEditorProvider> book(&m_book);
        const Json back = *m_pendingBack;
        write = write
                    .then(qApp,
                          [book, back]() -> QFuture<void> {
                              if (!book)
                                  return QtFuture::makeReadyFuture();
                              return book->updateBookDetails(coverseries::backUpdate(book->project(), back));
                          })
                    .unwrap();
    }
    QPointer<CoverDesignDialog> self(this);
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
            self->m_errorText = uiTexts(self).designSaveFailed(coverErrorText(std::current_exception()));
            self->scheduleRebuild();
            return;
        }
        self->finish(generate);
    });
}

void CoverDesignDialog::requestClose()
{
    if (m_closed)
        return;
    if (m_saveFailed) {
        const AppLocalizations& t = uiTexts(this);
        if (m_seams.confirm && m_seams.confirm(this, t.designDiscardMessage(), t.designDiscardTitle(),
                                               t.designDiscardConfirm()))
            finish(false);
        return;
    }
    save(false);
}

void CoverDesignDialog::finish(bool generate)
{
    if (m_closed)
        return;
    m_closed = true;
    m_result = generate;
    m_flags.write(m_env.prefs);
    if (m_onClosed)
        m_onClosed(generate);
    if (ModalScreen* modal = ModalScreen::of(this))
        modal->finish(generate);
}

void CoverDesignDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if ((testAttribute(Qt::WA_Resized) || isVisible()) && (width() < 600) != m_narrow)
        scheduleRebuild();
}

void CoverDesignDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace && (event->modifiers() & Qt::ControlModifier)) {
        requestClose();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool showCoverDesignDialog(QWidget* parent, BookEditorProvider& book, const CoverDesignEnv& env, bool allowGenerate)
{
    QWidget* window = parent ? parent->window() : nullptr;
    if (!window)
        return false;
    auto* dialog = new CoverDesignDialog(book, env, allowGenerate);
    dialog->setFocus();
    const std::optional<QVariant> result =
        showModalScreen(window, dialog, QStringLiteral("coverLayoutDialog"), env.prefs, 900, 760);
    return result && result->toBool();
}
