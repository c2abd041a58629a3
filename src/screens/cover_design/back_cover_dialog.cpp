/*
 * Lets the user design the back cover on a working copy, m_state, which is read from the book at
 * the start and goes back to it in writeBook. Controls write into m_state and then either schedule
 * a rebuild, when the choice changes which settings are shown, or just refresh the preview, when
 * the field being typed in has to survive. Preview, prompt and series template are all derived
 * from that copy, so they show edits the book does not have yet. An applied series also leaves
 * front cover settings in m_pendingCover, which are written after the back cover's own update.
 */
#include "screens/cover_design/back_cover_dialog.h"

#include "l10n/app_localizations.h"
#include "l10n/enum_labels.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/settings_provider.h"
#include "records/tables.h"
#include "screens/cover_design/back_cover_layout_preview.h"
#include "widgets/back_cover_layout_mockup.h"
#include "widgets/flow_layout.h"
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
#include "widgets/dialog_answer.h"
#include "widgets/hover_widget_zoom.h"
#include "widgets/mascot_animation.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/upscale_asset_action.h"
#include "widgets/widget_texts.h"
#include "widgets/file_dialogs.h"
#include "screens/cover_design/design_panels.h"
#include "widgets/text_fields.h"

#include <QPointer>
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

/// The fixed initials of the back elements in the grid, in element order.
const QStringList& backElementInitials()
{
    // The position in this list is the element's number: buildGridPlacer hands the list over
    // beside the labels and casts the placer's int straight to BackElement. A new element needs
    // its entry at the matching place.
    static const QStringList initials{QStringLiteral("T"),  QStringLiteral("K"), QStringLiteral("Au"),
                                      QStringLiteral("V"),  QStringLiteral("I"), QStringLiteral("W"),
                                      QStringLiteral("S"),  QStringLiteral("Al"), QStringLiteral("QR"),
                                      QStringLiteral("L"),  QStringLiteral("R"), QStringLiteral("Z")};
    return initials;
}

/// The maker's address of the QR field and the website line, as the print
/// uses it; empty while the build names none (no line, a blank QR field).
QString backMakerWebsite()
{
    // Trimmed so that a value of nothing but spaces counts as no address.
    return deployment::makerWebsite().trimmed();
}

} // namespace

// The texts for the base class are looked up through the parent or the application, because they
// are needed before this object is constructed and uiTexts(this) cannot be used yet.
BackCoverDesignDialog::BackCoverDesignDialog(BookEditorProvider& book, CoverDesignEnv env, bool allowGenerate,
                                             BackCoverQuestions* questions, QWidget* parent)
    : CoverDesignDialogBase(book, std::move(env), allowGenerate, questions,
                            {QStringLiteral("back"), QStringLiteral("back"), QStringLiteral("backDesign."),
                             uiTexts(parent ? static_cast<QObject*>(parent) : qApp).backDesignTitle(),
                             uiTexts(parent ? static_cast<QObject*>(parent) : qApp).backDraftAdopt(),
                             uiTexts(parent ? static_cast<QObject*>(parent) : qApp).backDraftHintNone()},
                            parent),
      m_backQuestions(questions),
      m_state(BackCoverDesignState::fromProject(book.project(), backMakerWebsite()))
{
    // The first build has to wait for this body: buildPreview and buildSettings read m_state,
    // which is initialised after the base class, and a virtual call from the base constructor
    // would not reach them.
    rebuild();
}

// The blurb is the book's summary and has no copy in m_state, so this dialog shows and measures it
// but does not edit it. Trimming makes a summary of only spaces count as empty.
QString BackCoverDesignDialog::blurb() const
{
    return m_book.project().summary.trimmed();
}

QStringList BackCoverDesignDialog::expectedTexts() const
{
    return m_state.expectedTexts(m_book.project(), publisherName());
}

// Gives the project as it would look with the working copy laid over it. Code that must see
// unsaved choices, such as draftPrompt and seriesOf, reads this and not the book's own project.
Project BackCoverDesignDialog::draftProject() const
{
    return m_state.draftProject(m_book.project());
}

QStringList BackCoverDesignDialog::extraLegend() const
{
    // A cell of 0 or more means the element is placed, a negative one that it is off the cover.
    // The same test decides throughout the dialog which chips are on and which inputs appear.
    if (m_state.cellOf(BackElement::barcode) >= 0)
        return {uiTexts(this).backDesignLegendBarcode()};
    return {};
}

// Collects what the preview draws: layout choices from m_state, title, author, ISBN and page
// measures from the book. A setting that is not copied here, such as the price or the use of the
// front cover, has no effect on the preview.
BackCoverLayoutPreviewInput BackCoverDesignDialog::previewInput(bool bare) const
{
    const Project& p = m_book.project();
    BackCoverLayoutPreviewInput in;
    in.backFile = savedImage();
    if (m_sample)
        in.sampleBytes = *m_sample;
    in.textInImage = m_state.textInImage;
    in.overlays = m_flags.showOverlays;
    in.showLabel = !bare;
    // A bare preview drops the label and the guides whatever the flags say, while the overlays
    // still follow their own flag.
    in.guides = m_flags.showGuides && !bare;
    // A stored bleed width counts only while the bleed margin is switched on; otherwise the
    // preview gets 0.
    in.coverBleedMm = p.bleedMarginActive ? p.coverBleedMarginMm : 0.0;
    in.guideMode = printGuideMode();
    in.pageWidthMm = coverPageMm(p).width;
    in.textColor = m_state.textColor;
    in.luminances = m_cellLuminance;
    in.textShadow = m_state.textShadow;
    // An empty font name is passed on as an empty family and is not sent through enumFromName, so
    // that "no own font" stays distinct from a named one. The title font below follows the same
    // rule but comes from the book's front cover setting.
    in.textFontFamily = m_state.textFont.isEmpty() ? QString() : family(enumFromName<BookFont>(m_state.textFont));
    in.titleFontFamily = p.coverTitleFont.isEmpty() ? QString() : family(enumFromName<BookFont>(p.coverTitleFont));
    in.title = p.title;
    in.blurb = blurb();
    in.isbnText = p.isbn;
    in.author = p.author;
    in.publisher = publisherName();
    in.textAlign = m_state.textAlign;
    in.scrim = m_state.scrim;
    in.titleCell = m_state.cellOf(BackElement::title);
    in.blurbCell = m_state.cellOf(BackElement::blurb);
    in.authorCell = m_state.cellOf(BackElement::author);
    in.publisherCell = m_state.cellOf(BackElement::publisher);
    in.isbnCell = m_state.cellOf(BackElement::isbn);
    in.urlCell = m_state.cellOf(BackElement::url);
    in.barcodeCell = m_state.cellOf(BackElement::barcode);
    in.ageText = m_state.ageText;
    in.ageCell = m_state.cellOf(BackElement::age);
    in.seriesText = m_state.seriesText;
    in.seriesCell = m_state.cellOf(BackElement::series);
    in.quoteText = m_state.quoteText;
    in.quoteCell = m_state.cellOf(BackElement::quote);
    // A blank QR address shows no code, whatever the cell.
    in.qrCell = m_state.qrUrl.trimmed().isEmpty() ? -1 : m_state.cellOf(BackElement::qr);
    in.logoFile = m_book.fileForName(m_state.logoFile);
    in.logoCell = m_state.cellOf(BackElement::logo);
    in.aspect = designframe::coverAspectOf(p);
    in.backgroundColor = covercolor::coverColorOf(m_state.colorHex);
    in.website = backMakerWebsite();
    return in;
}

QWidget* BackCoverDesignDialog::buildPreview(bool bare)
{
    return buildBackCoverLayoutPreview(previewInput(bare));
}

// Fills the settings column from top to bottom out of the current m_state. Several parts depend on
// it: the text look or the lettering, the inputs of placed elements, and the grid for the custom
// layout. That is why handlers that change the mode, the layout or an element's cell must schedule
// a rebuild.
void BackCoverDesignDialog::buildSettings(QVBoxLayout* column)
{
    using namespace designpanels;
    const AppLocalizations& t = uiTexts(this);
    QWidget* host = m_settingsColumn;

    if (m_appliedSeriesName)
        column->addWidget(seriesAppliedBanner(*m_appliedSeriesName, QStringLiteral("back"), host));
    column->addWidget(designframe::sectionHeader(t.backDesignTextModeHeader(), host));
    {
        auto* ai = chip(QStringLiteral("✨ ") + t.coverDesignAiPaints(), m_state.textInImage, host);
        ai->setObjectName(QStringLiteral("backModeAi"));
        auto* pdf = chip(QStringLiteral("▤ ") + t.coverDesignPdfLays(), !m_state.textInImage, host);
        pdf->setObjectName(QStringLiteral("backModePdf"));
        // Each chip sets its mode outright instead of flipping it, so a click on the one already
        // chosen leaves the mode as it is.
        connect(ai, &QPushButton::clicked, this, [this] { setTextInImage(true); });
        connect(pdf, &QPushButton::clicked, this, [this] { setTextInImage(false); });
        column->addWidget(chipRows({ai, pdf}, 2, host));
        column->addWidget(hint(m_state.textInImage ? t.backDesignAiHint() : t.coverDesignPdfHint(), host));
    }

    column->addWidget(designframe::sectionHeader(t.coverDesignLayoutHeader(), host));
    {
        auto* tiles = new QWidget(host);
        auto* flow = new FlowLayout(tiles, 8);
        // All mock-ups share this one snapshot of the cells and the alignment; only the layout v
        // differs between them. The barcode's cell is handed over separately.
        BackCoverCells cells;
        cells.align = m_state.textAlign;
        cells.ageCell = m_state.cellOf(BackElement::age);
        cells.authorCell = m_state.cellOf(BackElement::author);
        cells.blurbCell = m_state.cellOf(BackElement::blurb);
        cells.isbnCell = m_state.cellOf(BackElement::isbn);
        cells.publisherCell = m_state.cellOf(BackElement::publisher);
        cells.quoteCell = m_state.cellOf(BackElement::quote);
        cells.seriesCell = m_state.cellOf(BackElement::series);
        cells.titleCell = m_state.cellOf(BackElement::title);
        const double aspect = designframe::coverAspectOf(m_book.project());
        for (BackCoverTextLayout v : enumValues<BackCoverTextLayout>()) {
            TapFrame* tile = templateTile(new BackCoverLayoutMockup(v, m_state.cellOf(BackElement::barcode), cells,
                                                                    backCoverMockupShown(cells)),
                                          aspect, backCoverLayoutName(t, v), backCoverLayoutDescription(t, v),
                                          m_state.layout == v, QStringLiteral("backLayout_") + enumName(v), tiles);
            connect(tile, &TapFrame::tapped, this, [this, v] { applyTemplate(v); });
            flow->addWidget(tile);
        }
        column->addWidget(tiles);
        column->addWidget(hint(backCoverLayoutDescription(t, m_state.layout), host));
    }
    {
        auto* useCover = new QCheckBox(QStringLiteral("⚭ ") + t.backDesignUseCover(), host);
        useCover->setObjectName(QStringLiteral("backUseCover"));
        useCover->setChecked(m_state.useCover);
        // Only the flag is stored, with no refresh, because neither the preview nor another part
        // of this column depends on it.
        connect(useCover, &QCheckBox::toggled, this, [this](bool on) { m_state.useCover = on; });
        column->addWidget(useCover);
        column->addWidget(hint(m_book.covers().coverImage() ? t.backDesignUseCoverSome() : t.backDesignUseCoverNone(), host));
    }
    column->addWidget(new AssetSubjectsPanel(m_book, QStringLiteral("back"), m_env.prefs, host));

    column->addWidget(scenePanel(m_state.scene, host));

    column->addWidget(designframe::sectionHeader(t.coverDesignTextsHeader(), host));
    {
        QList<QPushButton*> chips;
        for (BackElement e : kBackElements) {
            auto* c = chip(backElementLabel(t, e), m_state.cellOf(e) >= 0, host);
            c->setObjectName(QStringLiteral("backElement%1").arg(int(e)));
            // Connected after the chip has received its initial state, so building the column does
            // not itself toggle elements.
            connect(c, &QPushButton::toggled, this, [this, e](bool on) { toggleElement(e, on); });
            chips << c;
        }
        column->addWidget(chipRows(chips, 4, host));
    }
    buildElementInputs(column);

    // Colour, shadow, scrim and font belong to text that is laid over the picture. When the text
    // is painted into the image there is nothing to lay, and a lettering style is offered instead.
    if (!m_state.textInImage) {
        column->addWidget(designframe::sectionHeader(t.coverDesignPdfTextHeader(), host));
        column->addWidget(textLookPanel(m_state.textColor, m_state.textShadow, m_state.scrim, host));
        column->addWidget(new QLabel(t.backDesignBlurbFont(), host));
        FontMenu* fonts = fontMenu(m_state.textFont, t.coverDesignTitleFontBook(), QStringLiteral("backBlurbFont"), host);
        connect(fonts, &FontMenu::fontChosen, this, [this](const QString& name) {
            m_state.textFont = name;
            scheduleRebuild();
        });
        column->addWidget(fonts);
    } else {
        column->addWidget(designframe::sectionHeader(t.coverDesignTitleFontHeader(), host));
        // The empty value is the "same" choice. It is spelled out only in the object name,
        // backLettering_same; m_state.lettering itself stays empty.
        QList<std::pair<QString, QString>> letterings{{QString(), t.backDesignLetteringSame()},
                                                      {QStringLiteral("auto"), t.coverLetteringAuto()},
                                                      {QStringLiteral("playful"), t.coverLetteringPlayful()},
                                                      {QStringLiteral("fairytale"), t.coverLetteringFairytale()},
                                                      {QStringLiteral("bold"), t.coverLetteringBold()},
                                                      {QStringLiteral("classic"), t.coverLetteringClassic()},
                                                      {QStringLiteral("crayon"), t.coverLetteringCrayon()}};
        QList<QPushButton*> chips;
        for (const auto& [value, text] : letterings) {
            auto* c = chip(text, m_state.lettering == value, host);
            c->setObjectName(QStringLiteral("backLettering_") + (value.isEmpty() ? QStringLiteral("same") : value));
            // The value is copied into the handler, since a reference to the loop's binding would
            // dangle by the time of the click.
            connect(c, &QPushButton::clicked, this, [this, value = value] {
                m_state.lettering = value;
                scheduleRebuild();
            });
            chips << c;
        }
        column->addWidget(chipRows(chips, 3, host));
    }

    column->addWidget(designframe::sectionHeader(t.spineBackgroundLabel(), host));
    column->addWidget(hint(t.backDesignBackgroundHint(), host));
    BackgroundRow* background = backgroundRow(m_state.colorHex, QStringLiteral("back"), host);
    connect(background, &BackgroundRow::pickRequested, this, [this] {
        // Colours are picked from the back image, else from the front one.
        std::optional<QString> picture = m_book.covers().backCoverImage();
        if (!picture)
            picture = m_book.covers().coverImage();
        // The answer may arrive after the dialog is gone, so the handler keeps a guarded pointer
        // and not this.
        QPointer<BackCoverDesignDialog> self(this);
        afterAnswer(m_questions->pickColor(this, m_state.colorHex, uiTexts(this).spineBackgroundLabel(), picture),
                    this, [self](const std::optional<QString>& picked) {
                        // No answer leaves the colour untouched. That differs from the reset
                        // below, which does store a value: the empty one.
                        if (self && picked)
                            self->setColorHex(*picked);
                        return QtFuture::makeReadyFuture();
                    });
    });
    connect(background, &BackgroundRow::resetRequested, this, [this] { setColorHex({}); });
    column->addWidget(background);

    // The grid appears only for the custom layout. Since placeInGrid switches to that layout
    // itself, the grid is still there after an element has been placed.
    if (m_state.layout == BackCoverTextLayout::custom)
        buildGridPlacer(column);
}

// Adds inputs just for elements that have a cell. Leaving an input out does not clear the
// element's text in m_state at this point. The quote, the logo and the barcode are built by hand
// because they need more than the single line addElementField offers.
void BackCoverDesignDialog::buildElementInputs(QVBoxLayout* column)
{
    const AppLocalizations& t = uiTexts(this);
    QWidget* host = m_settingsColumn;
    if (m_state.cellOf(BackElement::blurb) >= 0) {
        const QString text = blurb();
        auto* info = designpanels::hint(QStringLiteral("💡 ") + (text.isEmpty() ? t.backDesignNoSummary() : t.backDesignBlurbIsSummary()),
                              host);
        info->setObjectName(QStringLiteral("backBlurbInfo"));
        column->addWidget(info);
        if (!text.isEmpty()) {
            const int count = backBlurbWordCount(text);
            const int limit = backBlurbWordLimit(m_state.textInImage);
            // A count equal to the limit still fits. The limit depends on the text mode, so the
            // same summary can pass in one mode and be too long in the other; the result is only
            // shown here and blocks nothing.
            const bool fits = count <= limit;
            auto* words = designpanels::checkLine(fits, fits ? t.backDesignBlurbWords(count)
                                                   : (m_state.textInImage ? t.backDesignBlurbTooLongAi(count, limit)
                                                                          : t.backDesignBlurbTooLongPdf(count, limit)),
                                        host, QStringLiteral("backBlurbWords"));
            column->addWidget(words);
        }
    }
    addElementField(column, BackElement::age, m_state.ageText, t.backElementAge(), t.backDesignAgeHint(), QStringLiteral("backAgeField"));
    addElementField(column, BackElement::series, m_state.seriesText, t.backDesignSeriesLabel(), t.backDesignSeriesHint(),
          QStringLiteral("backSeriesField"));
    if (m_state.cellOf(BackElement::quote) >= 0) {
        column->addWidget(new QLabel(t.backDesignQuoteLabel(), host));
        auto* quote = new QPlainTextEdit(m_state.quoteText, host);
        quote->setObjectName(QStringLiteral("backQuoteField"));
        quote->setPlaceholderText(t.backDesignQuoteHint());
        quote->setFixedHeight(multiLineFieldHeight(quote, 2));
        // Refreshes only the preview, because a rebuild would replace this field and take the
        // cursor with it. The starting text is set in the constructor, before the connection, so
        // it does not count as an edit.
        connect(quote, &QPlainTextEdit::textChanged, this, [this, quote] {
            m_state.quoteText = quote->toPlainText();
            refreshPreview();
        });
        column->addWidget(quote);
    }
    addElementField(column, BackElement::qr, m_state.qrUrl, t.backDesignQrLabel(), QStringLiteral("https://"), QStringLiteral("backQrField"),
          t.backDesignQrHelp());
    if (m_state.cellOf(BackElement::logo) >= 0) {
        auto* row = new QHBoxLayout;
        // The thumbnail is left out when the stored name resolves to no file; the button stays, so
        // another logo can be picked.
        if (const std::optional<QString> file = m_book.fileForName(m_state.logoFile)) {
            auto* logo = new QLabel(host);
            logo->setObjectName(QStringLiteral("backLogoImage"));
            logo->setFixedSize(60, 40);
            // Scaled to fit inside 60 by 40 with its proportions kept: a 300 by 100 logo becomes
            // 60 by 20, a square one 40 by 40.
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
        // The check reads the ISBN of the book, which this dialog does not edit. The three lines
        // after it are passed as true and state fixed properties of the barcode; only this one is
        // computed.
        const bool valid = backIsbn13Valid(m_book.project());
        auto* isbnLine = designpanels::checkLine(valid, valid ? t.backDesignIsbnValid() : t.backDesignIsbnInvalid(),
                                                 host, QStringLiteral("backIsbnCheck"));
        column->addWidget(isbnLine);
        column->addWidget(designpanels::checkLine(true, t.backDesignEanSize(), host));
        column->addWidget(designpanels::checkLine(true, t.backDesignQuietZones(), host));
        column->addWidget(designpanels::checkLine(true, t.backDesignInsideSafe(), host));
        column->addWidget(new QLabel(t.backDesignPriceLabel(), host));
        auto* price = new QLineEdit(m_state.priceAddon, host);
        price->setObjectName(QStringLiteral("backPriceField"));
        price->setMaxLength(5);
        // Zero digits must be allowed, or the field could not be emptied again. The text is
        // filtered once more on its way into m_state, so the stored addon does not rest on the
        // validator alone.
        price->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), price));
        // No preview refresh follows, as the price is not part of the preview's input.
        connect(price, &QLineEdit::textChanged, this,
                [this](const QString& value) { m_state.priceAddon = backPriceAddonFiltered(value); });
        column->addWidget(price);
        column->addWidget(designpanels::hint(t.backDesignPriceHelp(), host));
    }
}

// Adds a labelled line for a placed element and ties it to target. The handler keeps a reference
// to target and writes through it on later edits, so callers must pass a string that outlives the
// field, as the members of m_state do; a local string would dangle.
void BackCoverDesignDialog::addElementField(QVBoxLayout* column, BackElement element, QString& target,
                                            const QString& label, const QString& placeholder, const QString& name,
                                            const QString& help)
{
    if (m_state.cellOf(element) < 0)
        return;
    QWidget* host = m_settingsColumn;
    column->addWidget(new QLabel(label, host));
    auto* edit = new QLineEdit(target, host);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    // Typing edits the working copy and redraws the preview, keeping the field.
    connect(edit, &QLineEdit::textEdited, this, [this, &target](const QString& value) {
        target = value;
        refreshPreview();
    });
    column->addWidget(edit);
    if (!help.isEmpty())
        column->addWidget(designpanels::hint(help, host));
}

void BackCoverDesignDialog::buildGridPlacer(QVBoxLayout* column)
{
    using namespace designpanels;
    const AppLocalizations& t = uiTexts(this);
    QWidget* host = m_settingsColumn;
    column->addWidget(designframe::sectionHeader(t.coverDesignGridTitle(), host));
    column->addWidget(hint(t.coverDesignGridSubtitle(), host));
    GridElements elements;
    for (BackElement e : kBackElements)
        elements.labels << backElementLabel(t, e);
    elements.initials = backElementInitials();
    // The placer asks for each cell through this callback, so it reads m_state at the moment it
    // needs the value and holds no copy that could go stale.
    auto* placer = new DesignGridPlacer(
        elements, [this](int e) { return m_state.cellOf(BackElement(e)); }, m_gridChosen, QStringLiteral("back"), host);
    connect(placer, &DesignGridPlacer::placed, this, [this](int e, int cell) { placeInGrid(BackElement(e), cell); });
    column->addWidget(placer);
    column->addWidget(designframe::sectionHeader(t.coverDesignLookHeader(), host));
    ChoiceRow* align = alignChoice(t.designAlignLabel(), m_state.textAlign, QStringLiteral("back"), host);
    connect(align, &ChoiceRow::chosen, this, [this](const QString& value) {
        m_state.textAlign = value;
        scheduleRebuild();
    });
    column->addWidget(align);
}

// Builds the template to be saved from what the user sees now. After a series has been applied its
// cover part is still pending and not in the book, so the pending one is preferred; otherwise
// saving right after applying would mix the new back with the old front settings.
SeriesTemplate BackCoverDesignDialog::seriesOf(const QString& name) const
{
    SeriesTemplate entry;
    entry.name = name;
    entry.cover = m_pendingCover ? *m_pendingCover : SeriesTemplate::coverOf(m_book.project());
    entry.back = SeriesTemplate::backOf(draftProject());
    return entry;
}

void BackCoverDesignDialog::applySeries(const SeriesTemplate& chosen)
{
    // The callback tells whether a logo name from the template is usable in this book: it must
    // resolve to a path, and a regular file must exist there. A name that resolves to a deleted
    // file answers false.
    m_state.applySeries(chosen.back, [this](const QString& name) {
        const std::optional<QString> file = m_book.fileForName(name);
        return file && QFileInfo(*file).isFile();
    });
    // Only remembered here. The front cover of the book stays unchanged until writeBook, so
    // closing without adopting leaves it alone.
    m_pendingCover = chosen.cover;
    m_appliedSeriesName = chosen.name;
    scheduleRebuild();
}

void BackCoverDesignDialog::toggleElement(BackElement element, bool on)
{
    // Does nothing when the element is already in the wanted state. An element sitting in cell 4
    // and switched on again keeps cell 4, and no rebuild is scheduled.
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
    // A rebuild is needed and not just a new preview, because the mode decides between the text
    // look and the lettering section and also sets the blurb's word limit.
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
    // Once an element has been placed by hand the cells no longer follow a template, so the layout
    // becomes custom whatever it was before.
    m_state.layout = BackCoverTextLayout::custom;
    scheduleRebuild();
}

// Builds the prompt from the draft project, so it describes the unsaved design. Publisher, blurb
// and guide mode come from the same sources as in previewInput, which keeps the picture that is
// asked for in line with the preview.
QString BackCoverDesignDialog::draftPrompt() const
{
    const Project draft = draftProject();
    BackCoverPromptInput in;
    fillPromptScene(in, draft, m_state.scene);
    in.textInImage = draft.backCoverTextInImage;
    in.layout = backCoverLayoutPromptFor(draft, publisherName(), blurb(), printGuideMode());
    // Stands in when the book has no prompt builder. It must stay in this scope until the last
    // line, as builder may point at it.
    const PromptBuilder fallback;
    const PromptBuilder* builder = m_book.promptBuilder() ? m_book.promptBuilder() : &fallback;
    return builder->backCoverPrompt(in);
}

// Asks for a picture file, imports it into the book and then puts the imported name into m_state.
// Cancelling, a failed import and a dialog closed meanwhile all end in a finished future with
// nothing changed.
QFuture<void> BackCoverDesignDialog::pickLogo()
{
    QPointer<BackCoverDesignDialog> self(this);
    const std::optional<QString> path =
        m_backQuestions ? m_backQuestions->pickLogoFile(this)
                        : FileDialogs::standard().openFile(this, QString(), QStringLiteral("*.png *.jpg *.jpeg *.webp"));
    // The file question can run its own event loop, in which the dialog may be destroyed. self is
    // therefore tested first, before m_book is touched.
    if (!self || !path || path->isEmpty())
        return QtFuture::makeReadyFuture();
    QFuture<std::optional<QString>> import;
    // An import that throws at once is turned into an empty result, so it takes the same path as
    // one that finishes without a name.
    try {
        import = m_book.covers().importBackCoverLogo(*path);
    } catch (...) {
        import = QtFuture::makeReadyFuture(std::optional<QString>());
    }
    // The application is the context, so the continuation runs on its thread and is not tied to
    // the dialog's lifetime; self and isClosed then decide whether there is still a design to
    // change.
    return import
        .then(qApp,
              [self](const std::optional<QString>& name) {
                  // A failed import changes nothing.
                  if (!self || self->isClosed() || !name)
                      return;
                  self->m_state.logoFile = *name;
                  // The logo may have been switched off while the import was running. It then gets
                  // its preset cell so that the new picture shows; a logo that is already placed
                  // stays where it is.
                  if (self->m_state.cellOf(BackElement::logo) < 0)
                      self->m_state.setCell(BackElement::logo, self->m_state.presetCell(BackElement::logo));
                  self->scheduleRebuild();
              })
        .onFailed(qApp, [] {});
}

QFuture<void> BackCoverDesignDialog::writeBook()
{
    // The applied template's cover part reads the book as just updated, so
    // a template colour wins over the dialog's.
    std::function<QFuture<void>(BookEditorProvider&)> cover;
    // Without an applied series the step stays an empty function. Otherwise it captures the
    // settings by value, since it runs later and must not depend on the dialog still holding them.
    if (m_pendingCover)
        cover = [json = *m_pendingCover](BookEditorProvider& book) { return coverseries::applyCoverSettings(book, json); };
    // The update is taken from m_state at this moment, so edits made while the book is being
    // written are not part of it.
    return writeBookThen(m_state.toUpdate(), cover);
}

QFuture<bool> showBackCoverDesignDialog(QWidget* parent, BookEditorProvider& book, const CoverDesignEnv& env,
                                        bool allowGenerate)
{
    // Any widget will do as parent, since its top-level window carries the dialog. Without one the
    // answer is false at once and no dialog is created.
    QWidget* window = parent ? parent->window() : nullptr;
    if (!window)
        return QtFuture::makeReadyFuture(false);
    return openDesignDialog(window, new BackCoverDesignDialog(book, env, allowGenerate), book,
                            QStringLiteral("backCoverLayoutDialog"), env.prefs);
}

#include "moc_back_cover_dialog.cpp"
