/*
 * Runs the common part of the cover design dialogs: preview, settings, AI drafts, lettering check,
 * series templates and saving. The state lives in members and the columns are rebuilt from it: a
 * handler changes a member and calls `scheduleRebuild`, which folds several calls into one later
 * rebuild. Longer jobs set a busy flag, start, and in their continuation check that the dialog
 * still exists before they touch it. Errors of a job end as a text in the dialog. Leaving goes
 * through `save` and then `finish`, which takes effect once and silences the jobs still running.
 */
#include "screens/cover_design/design_dialog_base.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/settings_provider.h"
#include "screens/cover_design/cover_series.h"
#include "screens/cover_design/design_frame.h"
#include "screens/cover_design/cover_layout_preview.h"
#include "screens/cover_design/design_panels.h"
#include "screens/cover_design/preview_tools.h"
#include "screens/cover_design/spine_design.h"
#include "services/pod/cover_page_size.h"
#include "utils/cover_color.h"
#include "services/prompts/back_cover_layout_prompt.h"
#include "services/prompts/cover_layout_prompt.h"
#include "services/prompts/prompt_builder.h"
#include "widgets/asset_image_timeline.h"
#include "utils/async.h"
#include "widgets/confirm_dialog.h"
#include "widgets/cover_color_editor.h"
#include "widgets/dialog_answer.h"
#include "widgets/flow_layout.h"
#include "widgets/hover_widget_zoom.h"
#include "widgets/mascot_animation.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/upscale_asset_action.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QWidgetAction>
#include <cmath>

namespace {

// Gives the bytes of a draft directly and reads a saved picture from its path. No source and an
// unreadable file both give an empty array, so callers cannot tell them apart.
QByteArray designSourceBytes(const CoverDesignDialogBase::Source& source)
{
    // The pointer is dereferenced without a check: a source may hold a draft only when that draft
    // is set, as `currentSource` ensures.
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

// Wraps the callback style of `askConfirm` in a future, so that the dialog can chain on the
// answer. A test or another host can pass its own questions object instead.
QFuture<bool> DialogCoverDesignQuestions::confirm(QWidget* parent, const QString& message, const QString& title,
                                                  const QString& confirmLabel)
{
    ConfirmOptions o;
    o.confirmLabel = confirmLabel;
    o.destructive = false;
    return answerLater<bool>(
        [&](auto answered) { askConfirm(parent, nullptr, message, title, o, parent, std::move(answered)); });
}

// Bridges the colour picker's callback to a future in the same way as `confirm`.
QFuture<std::optional<QString>> DialogCoverDesignQuestions::pickColor(QWidget* parent, const QString& hex,
                                                                      const QString& title,
                                                                      const std::optional<QString>& image)
{
    return answerLater<std::optional<QString>>(
        [&](auto picked) { pickSpineColor(parent, hex, title, image, std::move(picked)); });
}

QFuture<std::optional<QString>> DialogCoverDesignQuestions::askSeriesName(QWidget* parent)
{
    // The leading `::` picks the free function; without it the name would find this method, which
    // would call itself forever.
    return ::askSeriesName(parent);
}

// Builds only the fixed frame of bar, banner and scroll areas; `rebuild` fills the columns. The
// initialisers depend on member order: `m_questions` reads `m_ownQuestions`, and `m_flags` reads
// `m_env` and `m_kind`, so those must be declared earlier. A `questions` object passed in is not
// owned and must outlive the dialog; without one the dialog makes its own.
CoverDesignDialogBase::CoverDesignDialogBase(BookEditorProvider& book, CoverDesignEnv env, bool allowGenerate,
                                             CoverDesignQuestions* questions, DesignDialogKind kind, QWidget* parent)
    : QWidget(parent), m_book(book), m_env(std::move(env)), m_allowGenerate(allowGenerate),
      m_ownQuestions(questions ? nullptr : std::make_unique<DialogCoverDesignQuestions>()),
      m_questions(questions ? questions : m_ownQuestions.get()), m_kind(std::move(kind)), m_flags(DesignViewFlags::read(m_env.prefs, m_kind.prefsPrefix))
{
    // `shared_from_this` throws when no shared pointer owns the book, so the hold is optional
    // here.
    try {
        m_bookHold = book.shared_from_this();
    } catch (const std::bad_weak_ptr&) {
        // A book not held by a shared pointer (tests) lives as long as its owner.
    }
    // Lets the dialog itself take the keyboard focus, which `openDesignDialog` gives it and
    // `keyPressEvent` relies on.
    setFocusPolicy(Qt::StrongFocus);
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    auto* close = new QToolButton(this);
    close->setObjectName(objectName("DesignClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(t.coverDesignCloseTooltip());
    // The close button saves too; it does not discard. After a failed save it tries the write
    // again, while the keyboard shortcut asks whether to leave.
    connect(close, &QToolButton::clicked, this, [this] { save(false); });
    markModalCloseButton(close);
    bar->addWidget(close);
    auto* title = new QLabel(m_kind.title, this);
    QFont tf = title->font();
    tf = uifont::scaled(tf, 1.3);
    tf.setBold(true);
    title->setFont(tf);
    bar->addWidget(title, 1);
    auto* series = new QToolButton(this);
    series->setObjectName(objectName("SeriesMenu"));
    series->setText(QStringLiteral("🔖"));
    series->setToolTip(t.seriesMenuTooltip());
    series->setPopupMode(QToolButton::InstantPopup);
    m_seriesMenu = new QMenu(series);
    // The templates are read afresh every time the menu opens.
    connect(m_seriesMenu, &QMenu::aboutToShow, this, &CoverDesignDialogBase::fillSeriesMenu);
    series->setMenu(m_seriesMenu);
    bar->addWidget(series);
    auto* saveButton = new QPushButton(t.designSave(), this);
    saveButton->setObjectName(objectName("DesignSave"));
    saveButton->setFlat(true);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(false); });
    bar->addWidget(saveButton);
    if (m_allowGenerate) {
        // Qt reads a single `&` in a button text as a shortcut mark, so it is doubled: "Save & go"
        // has to be passed as "Save && go" to show the sign.
        auto* generate = new QPushButton(
            QStringLiteral("✨ ") + QString(t.coverDesignSaveGenerate()).replace(QLatin1Char('&'), QStringLiteral("&&")),
            this);
        generate->setObjectName(objectName("DesignSaveGenerate"));
        generate->setDefault(true);
        connect(generate, &QPushButton::clicked, this, [this] { save(true); });
        bar->addWidget(generate);
    }
    outer->addLayout(bar);

    m_banner = new QLabel(this);
    m_banner->setObjectName(objectName("DesignBanner"));
    m_banner->setWordWrap(true);
    m_banner->setContentsMargins(16, 6, 16, 6);
    m_banner->setStyleSheet(QStringLiteral("color:#B3261E; font-weight:600;"));
    outer->addWidget(m_banner);

    // A resizable scroll area lets its column follow the width of the viewport, so texts wrap
    // instead of running out sideways.
    auto scroll = [](QWidget* parentWidget) {
        auto* s = new QScrollArea(parentWidget);
        s->setWidgetResizable(true);
        s->setFrameShape(QFrame::NoFrame);
        return s;
    };
    m_previewScroll = scroll(nullptr);
    m_settingsScroll = scroll(nullptr);
    auto* split = new DesignSplit(m_kind.prefsPrefix + QStringLiteral("split"), m_env.prefs, m_previewScroll,
                                  m_settingsScroll, this);
    outer->addWidget(split, 1);
    m_split = split;
    // Both layouts exist for the whole life of the dialog; `rebuild` shows the split or this
    // single area, depending on the width.
    m_narrowScroll = scroll(this);
    m_narrowScroll->hide();
    outer->addWidget(m_narrowScroll, 1);

    // Several kinds of change may arrive in a burst; because they go to `scheduleRebuild`, they
    // lead to one rebuild.
    onBookChanged(&m_book, this, BookChange::Covers | BookChange::Details | BookChange::Pictures | BookChange::Jobs | BookChange::ImageSets | BookChange::References, &CoverDesignDialogBase::scheduleRebuild);
    auto* back = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace), this);
    // With this context the shortcut works while a child widget has the focus, not only the dialog
    // itself.
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, &CoverDesignDialogBase::requestClose);
}

// `finish` writes the flags as well; this write covers a dialog that is destroyed without having
// finished.
CoverDesignDialogBase::~CoverDesignDialogBase()
{
    // The view flags are remembered only when the dialog goes.
    m_flags.write(m_env.prefs, m_kind.prefsPrefix);
}

QString CoverDesignDialogBase::publisherName() const
{
    return m_env.settings ? m_env.settings->imprint().publisherName.trimmed() : QString();
}

// Without settings the mode is "order", so the legend then names the cut strip.
QString CoverDesignDialogBase::printGuideMode() const
{
    return m_env.settings ? m_env.settings->printGuideMode() : QStringLiteral("order");
}

bool CoverDesignDialogBase::aiAllowed()
{
    return ensureAiAllowed(this, m_env.access);
}

// Any asset name other than "cover" is treated as the back cover.
std::optional<QString> CoverDesignDialogBase::savedImage() const
{
    return m_kind.asset == QLatin1String("cover") ? m_book.covers().coverImage() : m_book.covers().backCoverImage();
}

// `scene` is captured by reference and written on every change, so it must live at least as long
// as the panel; a local variable of the caller would not do.
QWidget* CoverDesignDialogBase::scenePanel(PromptChoices& scene, QWidget* host)
{
    auto* panel = designpanels::sceneChoicesPanel(m_env.prefs, m_env.blockGuides,
                                                  m_kind.prefsPrefix + QStringLiteral("sceneExpanded"), scene,
                                                  m_kind.prefix, host);
    connect(panel, &designpanels::SceneChoicesPanel::choicesChanged, this, [this, &scene](const PromptChoices& choices) {
        scene = choices;
        scheduleRebuild();
    });
    return panel;
}

// The three values are captured by reference and must outlive the controls. A finished change
// rebuilds everything, while a moving slider refreshes only the preview: a rebuild would replace
// the slider under the mouse.
QWidget* CoverDesignDialogBase::textLookPanel(QString& textColor, bool& shadow, double& scrim, QWidget* host)
{
    auto* controls = designpanels::textLookControls({textColor, shadow, scrim}, m_kind.prefix, host);
    connect(controls, &designpanels::TextLookControls::lookChanged, this,
            [this, &textColor, &shadow, &scrim](const designpanels::TextLook& look) {
                textColor = look.textColor;
                shadow = look.shadow;
                scrim = look.scrim;
                scheduleRebuild();
            });
    connect(controls, &designpanels::TextLookControls::scrimMoved, this, [this, &scrim](double value) {
        // The slider stays while it is dragged; only the preview follows.
        scrim = value;
        refreshPreview();
    });
    return controls;
}

// A draft goes before the saved picture. The result also serves as a key that tells whether an
// async answer still belongs to the shown picture: drafts compare by pointer, saved pictures by
// path.
CoverDesignDialogBase::Source CoverDesignDialogBase::currentSource()
{
    if (m_sample)
        return m_sample;
    if (const std::optional<QString> path = savedImage())
        return *path;
    return std::monostate{};
}

// A result counts only for the picture it was made for. Choosing another draft hides it, and going
// back to the checked one shows it again, because the result itself is kept.
std::optional<ImageTextCheck> CoverDesignDialogBase::shownCheck()
{
    if (!m_textCheck || currentSource() != m_checkedKey)
        return std::nullopt;
    return m_textCheck;
}

// Three calls in one turn of the event loop give one rebuild. The delay also matters for
// ownership: a rebuild deletes the old columns, and one of their buttons may just be sending the
// signal that led here.
void CoverDesignDialogBase::scheduleRebuild()
{
    if (m_rebuildQueued || m_closed)
        return;
    m_rebuildQueued = true;
    QPointer<CoverDesignDialogBase> self(this);
    QMetaObject::invokeMethod(
        qApp,
        [self] {
            if (!self)
                return;
            // Cleared before the rebuild, so a change that comes up while building can queue the
            // next one.
            self->m_rebuildQueued = false;
            self->rebuild();
        },
        Qt::QueuedConnection);
}

// Replaces both columns with new ones made from the current state. Widgets of the old columns are
// gone afterwards, so nothing may keep pointers to them across a rebuild.
void CoverDesignDialogBase::rebuild()
{
    // Runs before the preview is built, so a grid without a picture is already dropped. A grid
    // still to be computed arrives later through `refreshPreview`.
    updateLuminance();
    const AppLocalizations& t = uiTexts(this);
    QStringList banner;
    if (m_book.saving().isLocked())
        banner << t.designBookLocked();
    // Only a failed save is reported in the banner; errors of other jobs appear below the preview.
    if (m_saveFailed && m_errorText)
        banner << *m_errorText;
    m_banner->setText(banner.join(QLatin1Char('\n')));
    m_banner->setVisible(!banner.isEmpty());

    // Remembered now, because `setWidget` deletes the old column and the position goes with it.
    const int previewY = m_previewScroll->verticalScrollBar()->value();
    const int settingsY = m_settingsScroll->verticalScrollBar()->value();
    // Before it has a size of its own the dialog is laid out wide.
    m_narrow = (testAttribute(Qt::WA_Resized) || isVisible()) && width() < 600;
    m_split->setVisible(!m_narrow);
    m_narrowScroll->setVisible(m_narrow);
    // Must be set before `buildPreviewColumn` runs, since the builders use this member as parent
    // for their widgets.
    m_previewColumn = new QWidget;
    m_previewColumn->setObjectName(objectName("DesignPreviewColumn"));
    auto* pc = new QVBoxLayout(m_previewColumn);
    pc->setContentsMargins(16, 16, 16, 16);
    buildPreviewColumn(pc);
    pc->addStretch();
    if (!m_narrow)
        m_previewScroll->setWidget(m_previewColumn);
    m_settingsColumn = new QWidget;
    m_settingsColumn->setObjectName(objectName("DesignSettingsColumn"));
    auto* sc = new QVBoxLayout(m_settingsColumn);
    sc->setContentsMargins(16, 12, 16, 24);
    buildSettings(sc);
    sc->addStretch();
    // The narrow form puts both columns under each other in one scroll area, so they scroll
    // together.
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
    // A scroll bar limits the value to its range, so a position beyond a shorter column ends at
    // the bottom.
    m_previewScroll->verticalScrollBar()->setValue(previewY);
    m_settingsScroll->verticalScrollBar()->setValue(settingsY);
}

// Swaps just the preview section and leaves the settings column alone, so a dragged slider or a
// focused field there survives. Before the first build there is no section and nothing to do.
void CoverDesignDialogBase::refreshPreview()
{
    if (!m_previewSection || m_closed)
        return;
    QLayout* column = m_previewColumn->layout();
    QWidget* fresh = buildPreviewSection();
    QWidget* old = m_previewSection;
    m_previewSection = fresh;
    // `replaceWidget` hands back the layout item of the old widget, which then belongs to the
    // caller; deleting it does not delete the widget.
    delete column->replaceWidget(old, fresh);
    old->hide();
    // Deleted only once control is back in the event loop, because the call may come from a signal
    // inside the old section.
    old->deleteLater();
}

// Builds the part that `refreshPreview` can exchange by itself: the preview with tools and busy
// veil, then legend, shop thumbnails and wrap panel according to the flags. Preview, tools and
// veil share one grid cell and so lie on top of each other; those added later are above.
QWidget* CoverDesignDialogBase::buildPreviewSection()
{
    const AppLocalizations& t = uiTexts(this);
    const Project& p = m_book.project();
    auto* section = new QWidget(m_previewColumn);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);

    auto* previewBox = new QWidget(section);
    auto* stack = new QGridLayout(previewBox);
    stack->setContentsMargins(0, 0, 0, 0);
    QWidget* preview = buildPreview(false);
    preview->setObjectName(objectName("Preview"));
    m_preview = preview;
    auto* zoom = new HoverWidgetZoom(new coverpreview::ScaledPreview(preview), 2, previewBox);
    zoom->setMaxChildWidth(560);
    // No zoom while a job runs, since the veil lies over the preview then.
    zoom->setEnabledZoom(!m_generating);
    stack->addWidget(zoom, 0, 0, Qt::AlignLeft | Qt::AlignTop);

    // The preview tools at the top right, 6 px from the top and right edges.
    auto flip = [this](bool DesignViewFlags::*flag) {
        // The pointer to member lets one lambda serve all four tools. It asks for a rebuild and
        // not just a repaint, because a flag can add or remove whole panels.
        return [this, flag] {
            m_flags.*flag = !(m_flags.*flag);
            scheduleRebuild();
        };
    };
    auto* tools = new PreviewTools({m_flags.showOverlays, m_flags.shopView, m_flags.showGuides, m_flags.wrapView},
                                   previewBox);
    connect(tools, &PreviewTools::overlaysPressed, this, flip(&DesignViewFlags::showOverlays));
    connect(tools, &PreviewTools::shopViewPressed, this, flip(&DesignViewFlags::shopView));
    connect(tools, &PreviewTools::guidesPressed, this, flip(&DesignViewFlags::showGuides));
    connect(tools, &PreviewTools::wrapViewPressed, this, flip(&DesignViewFlags::wrapView));
    // The names follow the order of the buttons; the loop stops at the shorter of the two lists.
    const char* toolNames[] = {"ToolTexts", "ToolShop", "ToolGuides", "ToolWrap"};
    for (int i = 0; i < tools->buttons().size() && i < 4; ++i)
        tools->buttons()[i]->setObjectName(objectName(toolNames[i]));
    tools->setContentsMargins(0, 6, 6, 0);
    // The tools fix their size to their buttons; the margins widen it, or
    // the last column and row of the buttons would be cut.
    tools->setFixedSize(tools->sizeHint());
    tools->setProperty("overlay", true);
    stack->addWidget(tools, 0, 0, Qt::AlignRight | Qt::AlignTop);
    if (m_generating) {
        auto* veil = new QFrame(previewBox);
        veil->setObjectName(objectName("BusyVeil"));
        veil->setProperty("overlay", true);
        veil->setProperty("veil", true);
        // The selector names the veil by its id, so its dark ground does not spread to the
        // animation inside it. The prefix has to match the object name set above.
        veil->setStyleSheet(QStringLiteral("#%1BusyVeil { background: rgba(0,0,0,138); border-radius: 12px; }")
                                .arg(m_kind.prefix));
        // A new preview may not have its final size yet, so the larger of hint and size is taken
        // in each direction.
        veil->setFixedSize(preview->sizeHint().expandedTo(preview->size()));
        auto* veilLayout = new QVBoxLayout(veil);
        auto* spinner = new QProgressBar;
        // A range from 0 to 0 makes Qt show a busy bar without a percentage.
        spinner->setRange(0, 0);
        spinner->setFixedWidth(80);
        veilLayout->addWidget(new MascotAnimation(QStringLiteral("zeichnen"), 110, spinner, veil), 0, Qt::AlignCenter);
        stack->addWidget(veil, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    }
    column->addWidget(previewBox);

    if (m_flags.showGuides) {
        QStringList legend;
        // The cut entry stands for the modes other than "pdf". In "pdf" mode the edge entry needs
        // an active bleed above 0; without one only the safe area and the extra entries remain.
        if (printGuideMode() != QLatin1String("pdf"))
            legend << t.coverLegendCut();
        else if (p.bleedMarginActive && p.coverBleedMarginMm > 0)
            legend << t.coverLegendPdfEdge();
        legend << t.coverLegendSafe() << extraLegend();
        auto* l = designpanels::hint(legend.join(QStringLiteral(" · ")), section);
        l->setObjectName(objectName("GuideLegend"));
        column->addWidget(l);
    }
    if (m_flags.shopView) {
        column->addSpacing(10);
        // The thumbnails receive a function and not a finished widget, as a widget can sit in only
        // one place.
        auto* shop = new ShopThumbnails([this] { return buildPreview(true); }, section);
        shop->setObjectName(objectName("ShopThumbnails"));
        column->addWidget(shop);
    }
    if (m_flags.wrapView)
        column->addWidget(buildWrapPanel());
    return section;
}

// Stacks the column from top to bottom and leaves out what does not apply to the current state.
// The preview section is stored in a member so that it can be exchanged later without this whole
// column.
void CoverDesignDialogBase::buildPreviewColumn(QVBoxLayout* column)
{
    QWidget* host = m_previewColumn;
    m_previewSection = buildPreviewSection();
    column->addWidget(m_previewSection);

    // The hint concerns the saved picture, so it is left out while a draft is shown. Its callbacks
    // go through the guarded pointer because they may run after the dialog has gone.
    if (!m_sample) {
        QPointer<CoverDesignDialogBase> self(this);
        auto* aspectHint = new designpanels::AspectMismatchHint(
            savedImage(), coverPageMm(m_book.project()),
            [self](int width, int height) -> QFuture<void> {
                if (!self)
                    return QtFuture::makeReadyFuture();
                return reformatAssetAspect(self, self->m_book, self->m_kind.asset, width, height,
                                           self->m_env.access);
            },
            m_kind.prefix, host);
        connect(aspectHint, &designpanels::AspectMismatchHint::reformatted, this, [self] {
            if (self)
                self->scheduleRebuild();
        });
        column->addWidget(aspectHint);
    }
    // A single draft leaves nothing to choose, so the picker needs two.
    if (m_drafts.size() > 1) {
        auto* picker = designpanels::draftPicker(m_drafts, m_sample, m_kind.prefix, host);
        // The draft is found by its pointer; one that is no longer in the list gives -1, which
        // `chooseDraft` ignores.
        connect(picker, &designpanels::DraftPicker::picked, this,
                [this](const std::shared_ptr<const QByteArray>& draft) { chooseDraft(int(m_drafts.indexOf(draft))); });
        column->addWidget(picker);
    }
    column->addWidget(buildDraftControls());
    // After a failed save the same text is already in the banner and is not repeated here.
    if (m_errorText && !m_saveFailed) {
        auto* error = new QLabel(*m_errorText, host);
        error->setObjectName(objectName("DesignError"));
        error->setWordWrap(true);
        error->setAlignment(Qt::AlignHCenter);
        error->setStyleSheet(QStringLiteral("color:#B3261E;"));
        column->addWidget(error);
    }
    // A check makes sense only when the lettering is part of the picture, there is a picture, and
    // at least one text is expected in it.
    if (basics().textInImage && (m_sample || savedImage()) && !expectedTexts().isEmpty()) {
        auto* check = designpanels::textCheckPanel(m_checking, shownCheck(), bool(m_sample), m_kind.prefix, host);
        connect(check, &designpanels::TextCheckPanel::checkRequested, this, [this] { checkLettering(); });
        connect(check, &designpanels::TextCheckPanel::fixRequested, this, [this] { fixLettering(); });
        column->addWidget(check);
    }

    CoverActionEnv actionEnv;
    actionEnv.prefs = m_env.prefs;
    actionEnv.settings = m_env.settings;
    actionEnv.viewerPeers = m_env.viewerPeers;
    column->addWidget(new AssetImageTimeline(m_book, m_kind.asset, actionEnv, nullptr, host));
}

// Has two forms: without a draft it offers making some and their number, with a draft it offers
// adopting, repeating and discarding. Switching between them takes a rebuild, which the draft
// methods schedule.
QWidget* CoverDesignDialogBase::buildDraftControls()
{
    const AppLocalizations& t = uiTexts(this);
    auto* box = new QWidget(m_previewColumn);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // The buttons wrap under each other where the column is narrower than
    // their row (a scroll bar takes its share): a row wider than the column
    // would scroll it sideways.
    auto* rowHost = new QWidget(box);
    auto* row = new FlowLayout(rowHost, 6);
    row->setAlignment(Qt::AlignHCenter);
    auto button = [&](const QString& text, const char* name, std::function<void()> run) {
        auto* b = new QPushButton(text, rowHost);
        b->setObjectName(objectName(name));
        // The buttons are fixed at build time, so a job has to schedule a rebuild both when it
        // starts and when it ends, or they would keep their old state.
        b->setEnabled(!m_generating);
        connect(b, &QPushButton::clicked, this, std::move(run));
        row->addWidget(b);
    };
    if (!m_sample) {
        button(QStringLiteral("✨ ") + t.coverDraftMake(), "DraftMake", [this] { makeDrafts(); });
        auto* count = designpanels::draftCountDropdown(m_flags.draftCount, !m_generating, m_kind.prefix, rowHost);
        connect(count, &designpanels::DraftCountDropdown::countChosen, this, [this](int n) { setDraftCount(n); });
        row->addWidget(count);
    } else {
        button(QStringLiteral("✔ ") + m_kind.adoptLabel, "DraftAdopt", [this] { adoptDraft(); });
        button(QStringLiteral("⟳ ") + t.coverDraftAgain(), "DraftAgain", [this] { makeDrafts(); });
        button(t.coverDraftDiscard(), "DraftDiscard", [this] { discardDrafts(); });
    }
    column->addWidget(rowHost);
    QString hint = m_sample ? t.coverDraftHintDraft() : m_kind.noDraftHint;
    if (!basics().textInImage)
        hint += QLatin1Char(' ') + t.coverDraftHintPdf();
    auto* hintLabel = designpanels::hint(hint, box);
    hintLabel->setObjectName(objectName("DraftHint"));
    hintLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(hintLabel);
    return box;
}

QWidget* CoverDesignDialogBase::buildWrapPanel()
{
    const bool front = m_kind.asset == QLatin1String("cover");
    WrapPreviewPanel::Input in;
    in.provider = &m_book;
    in.colorHex = basics().colorHex;
    // The draft goes to the side this dialog designs; the sample of the other side stays unset.
    if (m_sample)
        (front ? in.frontSample : in.backSample) = *m_sample;
    in.busy = m_generating;
    in.interiorPageCount = m_env.interiorPageCount;
    auto* panel = new WrapPreviewPanel(in, m_previewColumn);
    connect(panel, &WrapPreviewPanel::panoramaRequested, this, [this] { runPanorama(); });
    panel->setObjectName(objectName("WrapPanel"));
    // The panel may come without a panorama button, so the name is set only if there is one.
    if (panel->panoramaButton())
        panel->panoramaButton()->setObjectName(objectName("Panorama"));
    return panel;
}

void CoverDesignDialogBase::fillSeriesMenu()
{
    const AppLocalizations& t = uiTexts(this);
    // This runs on every opening; without clearing, the entries would pile up.
    m_seriesMenu->clear();
    m_seriesMenu->addAction(t.seriesMenuSave(), this, [this] { saveSeries(); });
    m_seriesMenu->addSeparator();
    const QList<SeriesTemplate> all = m_env.prefs ? SeriesTemplate::readAll(*m_env.prefs) : QList<SeriesTemplate>{};
    if (all.isEmpty()) {
        m_seriesMenu->addAction(t.seriesMenuEmpty())->setEnabled(false);
        return;
    }
    for (const SeriesTemplate& entry : all) {
        // A plain menu entry cannot hold two buttons, so each row is a widget of its own. Clicks
        // on it do not close the menu, which is why both handlers do so.
        auto* action = new QWidgetAction(m_seriesMenu);
        auto* row = new QWidget(m_seriesMenu);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 2, 4, 2);
        auto* apply = new QPushButton(QStringLiteral("🔖 ") + entry.name, row);
        apply->setFlat(true);
        auto* remove = new QToolButton(row);
        remove->setText(QStringLiteral("🗑"));
        remove->setStyleSheet(QStringLiteral("color:#B3261E;"));
        remove->setToolTip(t.seriesMenuDelete());
        h->addWidget(apply, 1);
        h->addWidget(remove);
        action->setDefaultWidget(row);
        // The name is captured by value, because the list it comes from ends with this method,
        // long before the click.
        connect(apply, &QPushButton::clicked, this, [this, name = entry.name] {
            m_seriesMenu->close();
            // Read again: the template may have gone meanwhile.
            if (!m_env.prefs)
                return;
            for (const SeriesTemplate& now : SeriesTemplate::readAll(*m_env.prefs))
                if (now.name == name) {
                    applySeries(now);
                    return;
                }
        });
        connect(remove, &QToolButton::clicked, this, [this, name = entry.name] {
            if (m_env.prefs)
                SeriesTemplate::remove(*m_env.prefs, name);
            m_seriesMenu->close();
        });
        m_seriesMenu->addAction(action);
    }
}

// Asks for a name and then stores the current design under it. Without preferences there is
// nowhere to store it, so the question is not asked at all.
void CoverDesignDialogBase::saveSeries()
{
    if (!m_env.prefs)
        return;
    QPointer<CoverDesignDialogBase> self(this);
    afterAnswer(m_questions->askSeriesName(this), this, [self](const std::optional<QString>& name) {
        // Much can change while the question is open, so everything is tested again. The name is
        // checked and trimmed here as well, since another questions object need not do so.
        if (!self || self->m_closed || !name || name->trimmed().isEmpty() || !self->m_env.prefs)
            return QtFuture::makeReadyFuture();
        SeriesTemplate::save(*self->m_env.prefs, self->seriesOf(name->trimmed()));
        self->m_appliedSeriesName.reset();
        self->scheduleRebuild();
        return QtFuture::makeReadyFuture();
    });
}

// Computes the brightness of the cells in the background, for the automatic text colour. Lettering
// inside the picture and a fixed colour do not need it, so both return at once and leave key and
// grid as they are.
void CoverDesignDialogBase::updateLuminance()
{
    if (basics().textInImage || !basics().textColor.isEmpty())
        return;
    const Source source = currentSource();
    if (source == m_luminanceKey)
        return;
    // Stored before the work starts: rebuilds that happen meanwhile see the same key and do not
    // start the work a second time.
    m_luminanceKey = source;
    if (std::holds_alternative<std::monostate>(source)) {
        m_cellLuminance.reset();
        return;
    }
    QPointer<CoverDesignDialogBase> self(this);
    // The source is copied into the task, so the worker reads the file or draft without touching
    // the dialog from another thread.
    runWorkerTask([source]() -> std::optional<coverink::CellLuminances> {
        const QByteArray bytes = designSourceBytes(source);
        if (bytes.isEmpty())
            return std::nullopt;
        return coverink::cellLuminances(bytes);
    })
        .then(qApp,
              [self, source](const std::optional<coverink::CellLuminances>& grid) {
                  // A result for a picture that is no longer shown is dropped.
                  if (!self || self->m_luminanceKey != source)
                      return;
                  // Only the preview depends on the grid, so the settings column is not rebuilt.
                  self->m_cellLuminance = grid;
                  self->refreshPreview();
              })
        .onFailed(qApp, [] {});
}

// Requests several drafts at once and shows the first when all have come. A call while a job runs,
// or without permission for AI, ends at once with a finished future. The prompt is built before
// the busy flag is set, so an exception there does not leave the dialog busy.
QFuture<void> CoverDesignDialogBase::makeDrafts()
{
    if (m_generating || !aiAllowed())
        return QtFuture::makeReadyFuture();
    const QString prompt = draftPrompt();
    m_generating = true;
    m_errorText.reset();
    scheduleRebuild();
    // All requests start together; their order is the order they were started in.
    QList<QFuture<QByteArray>> calls;
    for (int i = 0; i < m_flags.draftCount; ++i) {
        // A call that throws at once is turned into a failed future, so both ways of failing meet
        // in the same place below.
        try {
            calls << m_book.covers().assetSample(m_kind.asset, prompt, useCoverReference());
        } catch (...) {
            calls << QtFuture::makeExceptionalFuture<QByteArray>(std::current_exception());
        }
    }
    QPointer<CoverDesignDialogBase> self(this);
    // `whenAll` waits for every request, failed ones included, and does not report failures
    // itself; the loop below finds them through `result`, which throws the stored exception again.
    return QtFuture::whenAll(calls.begin(), calls.end())
        .then(qApp, [self, prompt](const QList<QFuture<QByteArray>>& done) {
            if (!self || self->m_closed)
                return;
            self->m_generating = false;
            QList<std::shared_ptr<const QByteArray>> results;
            std::exception_ptr failure;
            for (const QFuture<QByteArray>& f : done) {
                try {
                    results << std::make_shared<const QByteArray>(f.result());
                } catch (...) {
                    // Keeps the first error in start order, not the first in time. With three
                    // requests of which the second fails, no new draft is taken over, although two
                    // pictures came.
                    if (!failure)
                        failure = std::current_exception();
                }
            }
            if (failure) {
                // One failed request fails the whole batch; earlier drafts stay.
                self->m_errorText = errorSnackText(failure);
                self->scheduleRebuild();
                return;
            }
            self->m_drafts = results;
            // `value(0)` gives a null pointer for an empty list, where an index would be out of
            // range.
            self->m_sample = results.value(0);
            self->m_flags.showOverlays = true;
            // The settings may change before the draft is adopted, so the prompt that really made
            // it is kept for `adoptDraft`.
            self->m_samplePrompt = prompt;
            self->scheduleRebuild();
            // Comes last, because the check looks at the current source, which is now the new
            // draft.
            if (self->basics().textInImage && !self->expectedTexts().isEmpty())
                self->checkLettering();
        });
}

// Hands the shown draft and its prompt to the book. The busy flag set here is cleared in
// `settleImageJob`, so every way onward has to lead there, including an immediate exception.
QFuture<void> CoverDesignDialogBase::adoptDraft()
{
    if (!m_sample || m_generating)
        return QtFuture::makeReadyFuture();
    m_generating = true;
    scheduleRebuild();
    QFuture<void> job;
    try {
        job = m_book.covers().adoptAssetSample(m_kind.asset, *m_sample, m_samplePrompt);
    } catch (...) {
        job = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return settleImageJob(job);
}

// Common end of adopting a draft and making a panorama. The caller sets the busy flag before and
// passes a job that may already have failed.
QFuture<void> CoverDesignDialogBase::settleImageJob(QFuture<void> job)
{
    // Only a job that succeeded drops the drafts; a failure keeps them with its text.
    QPointer<CoverDesignDialogBase> self(this);
    // Taking the future itself as parameter makes the continuation run after a failure too; with a
    // plain callback the busy flag would stay set.
    return job.then(qApp, [self](QFuture<void> f) {
        if (!self || self->m_closed)
            return;
        self->m_generating = false;
        try {
            // The job is finished by now, so this does not block; it only throws a stored
            // exception again.
            f.waitForFinished();
            self->m_sample.reset();
            self->m_drafts.clear();
        } catch (...) {
            self->m_errorText = errorSnackText(std::current_exception());
        }
        self->scheduleRebuild();
    });
}

// Clears both the shown draft and the list; the preview then falls back to the saved picture, if
// there is one.
void CoverDesignDialogBase::discardDrafts()
{
    m_sample.reset();
    m_drafts.clear();
    scheduleRebuild();
}

void CoverDesignDialogBase::chooseDraft(int index)
{
    if (index < 0 || index >= m_drafts.size())
        return;
    m_sample = m_drafts[index];
    scheduleRebuild();
}

// Asking for 9 gives 4, and 0 gives 1. No rebuild is needed, since the count is read when the next
// drafts are made.
void CoverDesignDialogBase::setDraftCount(int count)
{
    m_flags.draftCount = std::clamp(count, 1, 4);
}

// Has the texts in the shown picture read and compares them with the expected ones. Without
// permission, without a reader or without a picture it ends at once and changes nothing.
QFuture<void> CoverDesignDialogBase::checkLettering()
{
    if (!aiAllowed() || !m_env.readImageTexts)
        return QtFuture::makeReadyFuture();
    const Source source = currentSource();
    if (std::holds_alternative<std::monostate>(source))
        return QtFuture::makeReadyFuture();
    // Taken when the check starts, so the answer is compared with the texts that applied to this
    // picture, even if they are edited meanwhile.
    const QStringList expected = expectedTexts();
    m_checking = true;
    m_textCheck.reset();
    // Marks which picture the check belongs to. The continuation compares it to notice a newer
    // check, and `shownCheck` to hide a result that does not fit.
    m_checkedKey = source;
    scheduleRebuild();
    QFuture<QStringList> reading;
    try {
        // Reading the bytes and starting the reader both lie inside the `try`, so a failure
        // reaches the continuation that clears the busy flag.
        reading = m_env.readImageTexts(designSourceBytes(source));
    } catch (...) {
        reading = QtFuture::makeExceptionalFuture<QStringList>(std::current_exception());
    }
    QPointer<CoverDesignDialogBase> self(this);
    return reading.then(qApp, [self, source, expected](QFuture<QStringList> f) {
        // A check that a newer one has overtaken leaves the newer one's state alone.
        if (!self || self->m_closed || self->m_checkedKey != source)
            return;
        self->m_checking = false;
        try {
            // If the reader failed, `result` throws; the check then stays empty and the error text
            // appears instead.
            self->m_textCheck = checkImageTexts(expected, f.result());
        } catch (...) {
            self->m_errorText = errorSnackText(std::current_exception());
        }
        self->scheduleRebuild();
    });
}

// Lets the AI correct the wrong texts in the saved picture and then checks again. It stops when a
// draft is shown, because the edit calls work on the cover in the book, and when there is no
// current check with mismatches.
QFuture<void> CoverDesignDialogBase::fixLettering()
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
        const QString prompt = PromptBuilder::textFixPrompt(check->mismatches);
        job = m_kind.asset == QLatin1String("cover") ? m_book.covers().editCover(prompt, options)
                                                     : m_book.covers().editBackCover(prompt, options);
    } catch (...) {
        job = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    QPointer<CoverDesignDialogBase> self(this);
    // The continuation returns another future, so the result is nested; `unwrap` flattens it, and
    // the caller's future ends only when the second check is done.
    return job
        .then(qApp,
              [self](QFuture<void> f) -> QFuture<void> {
                  if (!self || self->m_closed)
                      return QtFuture::makeReadyFuture();
                  try {
                      f.waitForFinished();
                  } catch (...) {
                      self->m_errorText = errorSnackText(std::current_exception());
                  }
                  // A failed edit still ends with a fresh check of the saved image.
                  self->m_checking = false;
                  // The flag is cleared just before, because `checkLettering` can return early and
                  // would then never clear it. If it does start, it sets the flag again itself.
                  return self->checkLettering();
              })
        .unwrap();
}

// Asks before the panorama is made. An answer that is already there is used without another turn
// of the event loop; its result count is tested first, because a cancelled question is finished
// but holds no answer.
QFuture<void> CoverDesignDialogBase::runPanorama()
{
    if (m_generating || !aiAllowed())
        return QtFuture::makeReadyFuture();
    const AppLocalizations& t = uiTexts(this);
    QFuture<bool> asked =
        m_questions->confirm(this, t.coverPanoramaMessage(), t.coverPanoramaTitle(), t.coverPanoramaConfirm());
    // An answer given at once goes on at once.
    if (asked.isFinished())
        return asked.resultCount() && asked.result() ? startPanorama() : QtFuture::makeReadyFuture();
    QPointer<CoverDesignDialogBase> self(this);
    return asked
        .then(this,
              [self](bool yes) {
                  // The question may have stayed open for a while, so the busy flag is tested
                  // again; a draft run could have started meanwhile.
                  if (!yes || !self || self->m_generating)
                      return QtFuture::makeReadyFuture();
                  return self->startPanorama();
              })
        .unwrap();
}

// Collects the prompt for one picture that spans back, spine and front. Layouts, texts and sizes
// come from `draftProject`, not directly from the stored project.
QFuture<void> CoverDesignDialogBase::startPanorama()
{
    const Project draft = draftProject();
    PanoramaPromptInput in;
    in.backLayout = backCoverLayoutPromptFor(draft, publisherName());
    in.coverLayout = coverLayoutPromptFor(draft, publisherName());
    in.characters = m_book.subjects().assetCharacterContext(m_kind.asset);
    in.places = m_book.subjects().assetPlacesContext(m_kind.asset);
    in.elements = m_book.subjects().assetElementsContext(m_kind.asset);
    in.colorMode = enumFromName<ColorMode>(draft.colorMode);
    in.setting = draft.setting;
    in.style = draft.stylePrompt;
    in.title = draft.title;
    in.withStyleReference = !m_book.references().styleReferenceImages().isEmpty();
    // One picture covers both sides, so lettering on either of them is enough.
    in.textInImage = draft.coverTextInImage || draft.backCoverTextInImage;
    // Stands in when the book has no prompt builder. It has to live in this scope, as the pointer
    // below may refer to it.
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
        // The height is passed before the width; swapping them would compile without complaint, as
        // both are numbers.
        job = m_book.covers().generatePanoramaWrap(prompt, page.height, page.width, spine);
    } catch (...) {
        job = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return settleImageJob(job);
}

// Writes the details and then runs `then`, if one is given. The follow-up gets the book and not
// the dialog, so it still runs when the dialog has closed by then. If the write fails, the
// follow-up is skipped and the error passes on to the returned future.
QFuture<void> CoverDesignDialogBase::writeBookThen(const BookDetailsUpdate& update,
                                                   std::function<QFuture<void>(BookEditorProvider&)> then)
{
    QFuture<void> write = m_book.details().updateBookDetails(update);
    if (!then)
        return write;
    // Guards the follow-up against a book that is destroyed while the write runs.
    QPointer<BookEditorProvider> book(&m_book);
    return write
        .then(qApp,
              [book, then]() -> QFuture<void> {
                  if (!book)
                      return QtFuture::makeReadyFuture();
                  return then(*book);
              })
        .unwrap();
}

// Writes the design and closes the dialog if that worked; `generate` is passed on as its result. A
// second call during the write is ignored, so a double click writes once.
QFuture<void> CoverDesignDialogBase::save(bool generate)
{
    if (m_saving || m_closed)
        return QtFuture::makeReadyFuture();
    m_saving = true;
    QFuture<void> write;
    try {
        write = writeBook();
    } catch (...) {
        write = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    QPointer<CoverDesignDialogBase> self(this);
    return write.then(qApp, [self, generate](QFuture<void> f) {
        if (!self)
            return;
        // Cleared on success and failure alike, so another try is possible after an error.
        self->m_saving = false;
        try {
            f.waitForFinished();
        } catch (...) {
            // The dialog stays open with the error; the next close request
            // offers to leave without saving, so nobody is trapped.
            self->m_saveFailed = true;
            // `rebuild` puts this text into the banner as long as `m_saveFailed` is set, so both
            // are set before it is scheduled.
            self->m_errorText = uiTexts(self).designSaveFailed(errorSnackText(std::current_exception()));
            self->scheduleRebuild();
            return;
        }
        self->finish(generate);
    });
}

// Leaving normally means saving. Only after a failed save does it ask first: yes closes without
// another write, no leaves the dialog open with its changes.
void CoverDesignDialogBase::requestClose()
{
    if (m_closed)
        return;
    if (m_saveFailed) {
        const AppLocalizations& t = uiTexts(this);
        QPointer<CoverDesignDialogBase> self(this);
        afterAnswer(m_questions->confirm(this, t.designDiscardMessage(), t.designDiscardTitle(),
                                         t.designDiscardConfirm()),
                    this, [self](bool yes) {
                        if (yes && self)
                            self->finish(false);
                        return QtFuture::makeReadyFuture();
                    });
        return;
    }
    save(false);
}

// The single way out, both after a save and when changes are discarded. Further calls do nothing,
// so the result is reported once.
void CoverDesignDialogBase::finish(bool generate)
{
    if (m_closed)
        return;
    // Set before the signal, so a listener that calls back into the dialog finds it closed. From
    // here on no rebuild is queued, and the continuations that test the flag drop their results.
    m_closed = true;
    m_result = generate;
    // Written before `closed` is sent, so a listener that opens the next dialog already finds the
    // new flags.
    m_flags.write(m_env.prefs, m_kind.prefsPrefix);
    emit closed(generate);
    if (ModalScreen* modal = ModalScreen::of(this))
        modal->finish(generate);
}

// Rebuilds only when the width crosses 600 px: going from 640 to 580 switches the layout, going on
// to 500 does not. The test has to match the one in `rebuild`, or the two could disagree and
// trigger each other again and again.
void CoverDesignDialogBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if ((testAttribute(Qt::WA_Resized) || isVisible()) && (width() < 600) != m_narrow)
        scheduleRebuild();
}

// Catches the same keys as the shortcut when they arrive as a plain key event on the dialog. Other
// keys go on to the base class.
void CoverDesignDialogBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace && (event->modifiers() & Qt::ControlModifier)) {
        requestClose();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Shows the dialog as a modal screen; the future holds true only if it was closed with a request
// to generate. Closing without a result counts as false.
QFuture<bool> openDesignDialog(QWidget* window, CoverDesignDialogBase* dialog, BookEditorProvider& book,
                               const QString& id, LayoutPrefs* prefs)
{
    dialog->setFocus();
    return answerLater<bool>([&](auto done) {
        // The callback carries a shared pointer, which keeps the book alive until the answer is
        // in. Unlike the constructor, this needs a book owned by a shared pointer, as
        // `shared_from_this` throws otherwise.
        openModalScreen(window, dialog, id, prefs, nullptr,
                        [held = book.shared_from_this(), done](const std::optional<QVariant>& result) {
                            done(result && result->toBool());
                        },
                        900, 760);
    });
}

#include "moc_design_dialog_base.cpp"
