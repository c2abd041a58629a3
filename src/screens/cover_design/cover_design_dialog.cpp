/*
 * Runs the front-cover design dialog on `m_state`, a copy of the book's cover fields taken when
 * the dialog is built. The controls made by `buildSettings` call handlers that change this copy
 * and then `scheduleRebuild`, so what is shown follows from the state. The preview, the draft
 * prompt and the expected texts are derived from the unsaved copy plus the texts still read from
 * the book. `writeBook` turns the copy into one update of the book; a series template's back-cover
 * part waits in `m_pendingBack` until then.
 */
#include "screens/cover_design/cover_design_dialog.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/settings_provider.h"
#include "records/tables.h"
#include "screens/cover_design/cover_layout_preview.h"
#include "widgets/cover_layout_mockup.h"
#include "widgets/flow_layout.h"
#include "screens/cover_design/cover_series.h"
#include "screens/cover_design/design_frame.h"
#include "screens/cover_design/design_panels.h"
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
#include "widgets/dialog_answer.h"
#include "widgets/hover_widget_zoom.h"
#include "widgets/mascot_animation.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/upscale_asset_action.h"
#include "widgets/widget_texts.h"

#include <QPointer>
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

// The switch has no default label, so a compiler that checks enum switches can point out a
// template added without a title. The return behind it only serves values outside the enumerators.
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

// Used twice by `buildSettings`: on each template tile, and again as the hint under the tiles for
// the template currently chosen.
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

// Labels the lettering chips, which are offered only while the lettering is painted into the
// image; the PDF mode offers a font menu instead.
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

// Besides the chips, the grid placer uses these titles and takes their first letter in upper case
// as the initial, so a title "Autor" would be marked "A".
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

} // namespace

// The texts for the base class are looked up through the parent, or the application object without
// one, because `this` is not yet constructed when the base arguments are evaluated.
CoverDesignDialog::CoverDesignDialog(BookEditorProvider& book, CoverDesignEnv env, bool allowGenerate,
                                     CoverDesignQuestions* questions, QWidget* parent)
    : CoverDesignDialogBase(book, std::move(env), allowGenerate, questions,
                            {QStringLiteral("cover"), QStringLiteral("cover"), QStringLiteral("coverDesign."),
                             uiTexts(parent ? static_cast<QObject*>(parent) : qApp).coverDesignTitle(),
                             uiTexts(parent ? static_cast<QObject*>(parent) : qApp).coverDraftAdopt(),
                             uiTexts(parent ? static_cast<QObject*>(parent) : qApp).coverDraftHintNone()},
                            parent),
      m_state(CoverDesignState::fromProject(book.project()))
{
    // Has to come last: `m_state` is initialised after the base class, and the overrides of this
    // class are reached by virtual calls only once the base constructor has finished.
    rebuild();
}

// Titles and names come from the book, while the state only decides which of them are shown;
// editing the design therefore never changes the wording.
QStringList CoverDesignDialog::expectedTexts() const
{
    return m_state.expectedTexts(m_book.project(), publisherName());
}

Project CoverDesignDialog::draftProject() const
{
    return m_state.draftProject(m_book.project());
}

// Combines three sources: the design fields from `m_state`, the texts and page measures from the
// book, and the picture, sample and view flags held by the dialog. Nothing is written back, so it
// can be called at any time for the current state.
CoverLayoutPreviewInput CoverDesignDialog::previewInput(bool bare) const
{
    const Project& p = m_book.project();
    CoverLayoutPreviewInput in;
    in.showLabel = !bare;
    in.textColor = m_state.textColor;
    in.luminances = m_cellLuminance;
    in.textShadow = m_state.textShadow;
    // The empty choice is the book's own font.
    const QString font = m_state.titleFont.isEmpty() ? p.fontFamily : m_state.titleFont;
    // With neither a chosen title font nor a book font the family stays empty, and the name is not
    // looked up as a `BookFont`.
    in.titleFontFamily = font.isEmpty() ? QString() : family(enumFromName<BookFont>(font));
    // Both conditions are needed: the user's flag turns guides on, and a bare preview suppresses
    // them even then.
    in.guides = m_flags.showGuides && !bare;
    // The stored bleed width counts only while the bleed margin is active; a book with 3 mm stored
    // but the margin off gives 0.
    in.coverBleedMm = p.bleedMarginActive ? p.coverBleedMarginMm : 0.0;
    in.guideMode = printGuideMode();
    in.pageWidthMm = coverPageMm(p).width;
    in.coverFile = savedImage();
    // A sample is passed in addition to the saved file, not instead of it; without one
    // `sampleBytes` keeps its default.
    if (m_sample)
        in.sampleBytes = *m_sample;
    in.textInImage = m_state.textInImage;
    in.overlays = m_flags.showOverlays;
    in.title = p.title;
    in.subtitle = p.subtitle;
    in.author = p.author;
    in.publisher = publisherName();
    in.isbnText = p.isbn.trimmed();
    in.titleAlign = m_state.titleAlign;
    in.scrim = m_state.scrim;
    in.titleCell = m_state.titleCell;
    in.subtitleCell = m_state.subtitleCell;
    in.authorCell = m_state.authorCell;
    in.publisherCell = m_state.publisherCell;
    in.isbnCell = m_state.isbnCell;
    in.aspect = designframe::coverAspectOf(p);
    in.backgroundColor = covercolor::coverColorOf(m_state.colorHex);
    return in;
}

QWidget* CoverDesignDialog::buildPreview(bool bare)
{
    return buildCoverLayoutPreview(previewInput(bare));
}

// Fills the column from the current state, top to bottom. Some sections depend on earlier choices:
// the lettering or PDF text controls on the text mode, the placement grid and alignment on the
// custom template. Leaving a section out does not clear its fields in `m_state`.
void CoverDesignDialog::buildSettings(QVBoxLayout* column)
{
    using namespace designpanels;
    const AppLocalizations& t = uiTexts(this);
    QWidget* host = m_settingsColumn;
    const Project& p = m_book.project();

    if (m_appliedSeriesName)
        column->addWidget(seriesAppliedBanner(*m_appliedSeriesName, QStringLiteral("cover"), host));
    column->addWidget(designframe::sectionHeader(t.coverDesignTextModeHeader(), host));
    {
        auto* ai = chip(t.coverDesignAiPaints(), m_state.textInImage, host);
        ai->setObjectName(QStringLiteral("coverModeAi"));
        auto* pdf = chip(t.coverDesignPdfLays(), !m_state.textInImage, host);
        pdf->setObjectName(QStringLiteral("coverModePdf"));
        // Each chip sets its own fixed value instead of inverting the mode, so clicking the chip
        // that is already active leaves the mode as it was.
        connect(ai, &QPushButton::clicked, this, [this] { setTextInImage(true); });
        connect(pdf, &QPushButton::clicked, this, [this] { setTextInImage(false); });
        column->addWidget(chipRows({ai, pdf}, 2, host));
        column->addWidget(hint(m_state.textInImage ? t.coverDesignAiHint() : t.coverDesignPdfHint(), host));
    }

    column->addWidget(designframe::sectionHeader(t.coverDesignLayoutHeader(), host));
    {
        auto* tiles = new QWidget(host);
        auto* flow = new FlowLayout(tiles, 8);
        // Every tile's mockup gets the cells and alignment of the current state, not only the tile
        // of the selected template.
        CoverCells cells;
        cells.align = m_state.titleAlign;
        cells.titleCell = m_state.titleCell;
        cells.subtitleCell = m_state.subtitleCell;
        cells.authorCell = m_state.authorCell;
        cells.publisherCell = m_state.publisherCell;
        cells.isbnCell = m_state.isbnCell;
        const double aspect = designframe::coverAspectOf(p);
        for (CoverTemplate v : enumValues<CoverTemplate>()) {
            TapFrame* tile = templateTile(new CoverLayoutMockup(v, cells, coverMockupShown(cells)), aspect,
                                          coverTemplateTitle(t, v), coverTemplateInfo(t, v), m_state.coverTemplate == v,
                                          QStringLiteral("coverTemplate_") + enumName(v), tiles);
            // `v` is captured by value because the loop variable is gone by the time a tile is
            // tapped.
            connect(tile, &TapFrame::tapped, this, [this, v] { applyTemplate(v); });
            flow->addWidget(tile);
        }
        column->addWidget(tiles);
        column->addWidget(hint(coverTemplateInfo(t, m_state.coverTemplate), host));
    }

    column->addWidget(new AssetSubjectsPanel(m_book, QStringLiteral("cover"), m_env.prefs, host));

    column->addWidget(designframe::sectionHeader(t.coverDesignTextsHeader(), host));
    {
        QList<QPushButton*> chips;
        for (CoverElement e : kCoverElements) {
            // A chip is on exactly when its element has a cell; -1 is the hidden state, and cell 0
            // is a valid place.
            auto* c = chip(coverElementTitle(t, e), m_state.cellOf(e) >= 0, host);
            c->setObjectName(QStringLiteral("coverElement%1").arg(int(e)));
            connect(c, &QPushButton::toggled, this, [this, e](bool on) { toggleElement(e, on); });
            chips << c;
        }
        column->addWidget(chipRows(chips, 5, host));
        // Warns when the subtitle has a place but the book has no text for it. A subtitle of
        // blanks alone counts as missing, matching `expectedTexts`, which leaves it out.
        if (m_state.subtitleCell >= 0 && p.subtitle.trimmed().isEmpty()) {
            auto* l = new QLabel(t.coverDesignNoSubtitle(), host);
            l->setWordWrap(true);
            l->setStyleSheet(QStringLiteral("color:#B3261E;"));
            column->addWidget(l);
        }
    }

    column->addWidget(designframe::sectionHeader(t.coverDesignTitleFontHeader(), host));
    // Painted lettering is chosen as a style, laid-over text as a real font with colour, shadow
    // and darkening. `toUpdate` writes both sets whichever mode is active, so switching modes and
    // back keeps the earlier choice.
    if (m_state.textInImage) {
        QList<QPushButton*> chips;
        for (CoverLettering v : enumValues<CoverLettering>()) {
            auto* c = chip(coverLetteringTitle(t, v), m_state.lettering == v, host);
            connect(c, &QPushButton::clicked, this, [this, v] {
                m_state.lettering = v;
                scheduleRebuild();
            });
            chips << c;
        }
        column->addWidget(chipRows(chips, 3, host));
    } else {
        FontMenu* fonts = fontMenu(m_state.titleFont, t.coverDesignTitleFontBook(), QStringLiteral("coverTitleFont"), host);
        connect(fonts, &FontMenu::fontChosen, this, [this](const QString& name) {
            m_state.titleFont = name;
            scheduleRebuild();
        });
        column->addWidget(fonts);
        column->addWidget(designframe::sectionHeader(t.coverDesignPdfTextHeader(), host));
        column->addWidget(textLookPanel(m_state.textColor, m_state.textShadow, m_state.scrim, host));
    }

    column->addWidget(scenePanel(m_state.scene, host));

    if (m_state.coverTemplate == CoverTemplate::custom) {
        column->addWidget(designframe::sectionHeader(t.coverDesignGridTitle(), host));
        column->addWidget(hint(t.coverDesignGridSubtitle(), host));
        GridElements elements;
        // Labels and initials must be appended in enum order, since the placer below identifies an
        // element by its index and the lambdas cast that index back to `CoverElement`: index 2 is
        // the author.
        for (CoverElement e : kCoverElements) {
            elements.labels << coverElementTitle(t, e);
            elements.initials << coverElementTitle(t, e).left(1).toUpper();
        }
        auto* placer = new DesignGridPlacer(
            elements, [this](int e) { return m_state.cellOf(CoverElement(e)); }, m_gridChosen, QStringLiteral("cover"),
            host);
        connect(placer, &DesignGridPlacer::placed, this,
                [this](int e, int cell) { placeInGrid(CoverElement(e), cell); });
        column->addWidget(placer);
        column->addWidget(designframe::sectionHeader(t.coverDesignLookHeader(), host));
        // Offered for the custom template only, because applying any other template sets the
        // alignment back to "center".
        ChoiceRow* align = alignChoice(t.designAlignLabel(), m_state.titleAlign, QStringLiteral("cover"), host);
        connect(align, &ChoiceRow::chosen, this, [this](const QString& value) {
            m_state.titleAlign = value;
            scheduleRebuild();
        });
        column->addWidget(align);
    }

    column->addWidget(designframe::sectionHeader(t.spineBackgroundLabel(), host));
    column->addWidget(hint(t.coverDesignBackgroundHint(), host));
    BackgroundRow* background = backgroundRow(m_state.colorHex, QStringLiteral("cover"), host);
    connect(background, &BackgroundRow::pickRequested, this, [this] { pickBackground(); });
    // An empty colour stands for the reset; it goes through the same setter as a picked one.
    connect(background, &BackgroundRow::resetRequested, this, [this] { setColorHex({}); });
    column->addWidget(background);
}

// The front part comes from the unsaved draft, so the series gets what the dialog shows. The back
// part is the one of a template applied in this session if there is one, otherwise the book's
// stored back cover.
SeriesTemplate CoverDesignDialog::seriesOf(const QString& name) const
{
    SeriesTemplate entry;
    entry.name = name;
    entry.cover = SeriesTemplate::coverOf(draftProject());
    entry.back = m_pendingBack ? *m_pendingBack : SeriesTemplate::backOf(m_book.project());
    return entry;
}

// Only the front part takes effect in the state at once. The back part has no fields in this
// dialog and is held for `writeBook`; applying a second template replaces the held part of the
// first.
void CoverDesignDialog::applySeries(const SeriesTemplate& chosen)
{
    coverseries::applyToState(m_state, chosen.cover);
    m_pendingBack = chosen.back;
    m_appliedSeriesName = chosen.name;
    scheduleRebuild();
}

void CoverDesignDialog::toggleElement(CoverElement element, bool on)
{
    // An element that already has the wanted visibility is left alone. Without this, switching on
    // a title that sits in cell 7 would move it to its preset cell.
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

// The answer arrives later through a future. The dialog may be gone by then, so the callback holds
// a `QPointer` and checks it before use; an answer without a value leaves the colour unchanged.
void CoverDesignDialog::pickBackground()
{
    QPointer<CoverDesignDialog> self(this);
    afterAnswer(m_questions->pickColor(this, m_state.colorHex, uiTexts(this).spineBackgroundLabel(),
                                       m_book.covers().coverImage()),
                this, [self](const std::optional<QString>& picked) {
                    if (self && picked)
                        self->setColorHex(*picked);
                    return QtFuture::makeReadyFuture();
                });
}

// A hand-placed element no longer follows a preset, so the template becomes custom. It is set
// directly and leaves the other elements in their cells.
void CoverDesignDialog::placeInGrid(CoverElement element, int cell)
{
    m_state.setCell(element, cell);
    m_state.coverTemplate = CoverTemplate::custom;
    scheduleRebuild();
}

// Builds the prompt from the draft project, so unsaved settings count. The mood choices are passed
// from `m_state` in their decoded form.
QString CoverDesignDialog::draftPrompt() const
{
    const Project draft = draftProject();
    CoverPromptInput in;
    fillPromptScene(in, draft, m_state.scene);
    in.textInImage = draft.coverTextInImage;
    in.textLayout = coverLayoutPromptFor(draft, publisherName(), printGuideMode());
    // Stands in when the book has no prompt builder. It must outlive the `coverPrompt` call below,
    // since `builder` may point to it.
    const PromptBuilder fallback;
    const PromptBuilder* builder = m_book.promptBuilder() ? m_book.promptBuilder() : &fallback;
    return builder->coverPrompt(in);
}

QFuture<void> CoverDesignDialog::writeBook()
{
    // The applied template's back part follows the cover fields.
    std::function<QFuture<void>(BookEditorProvider&)> back;
    if (m_pendingBack)
        back = [json = *m_pendingBack](BookEditorProvider& book) {
            return book.details().updateBookDetails(coverseries::backUpdate(book.project(), json));
        };
    // Without an applied series template `back` is an empty function, and only the cover fields
    // are handed over.
    return writeBookThen(m_state.toUpdate(), back);
}

// Without a parent there is no window to open over, so the answer is an already finished false and
// no dialog is created.
QFuture<bool> showCoverDesignDialog(QWidget* parent, BookEditorProvider& book, const CoverDesignEnv& env,
                                    bool allowGenerate)
{
    QWidget* window = parent ? parent->window() : nullptr;
    if (!window)
        return QtFuture::makeReadyFuture(false);
    return openDesignDialog(window, new CoverDesignDialog(book, env, allowGenerate), book,
                            QStringLiteral("coverLayoutDialog"), env.prefs);
}

#include "moc_cover_design_dialog.cpp"
