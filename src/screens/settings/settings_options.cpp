/*
 * Builds three sections of the settings screen from switches and segmented choices that write
 * straight to their holders. The shared base class keeps a list of refreshers, small functions
 * that copy the stored value, and where needed the visibility, back into a row. A user's change
 * runs the write and then refresh(), so the controls show what is really stored, also after a
 * refused write. refresh() ends with setWidthClass(), which adapts the rows to the last known
 * width. The subclasses add their rows in display order and call refresh() once at the end of
 * their constructors.
 */
#include "screens/settings/settings_options.h"

#include "l10n/app_localizations.h"
#include "models/feature_module.h"
#include "providers/cloud_provider.h"
#include "providers/layout_visibility_provider.h"
#include "providers/settings_provider.h"
#include "screens/pdf_preview/print_margin_guide.h"
#include "screens/settings/settings_rows.h"
#include "services/screenshot/screenshot_controller.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "widgets/file_dialogs.h"
#include "widgets/hotkey_recorder.h"
#include "widgets/segmented_choice.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Used for both reading and writing the quit switch below. The window's close handling works with
// the same flag, so a changed key here would separate the two.
const QString kQuitConfirmKey = QStringLiteral("quit.confirm");

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("settingsDivider"));
    QPalette p = line->palette();
    QColor c = p.color(QPalette::Mid);
    c.setAlphaF(0.4F);
    // A plain frame line is painted in the WindowText colour, which is why the faded Mid colour is
    // stored under that role.
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

// The cast is unchecked. It holds because the SettingsOptionsSection constructor installs a
// QVBoxLayout before a subclass constructor adds its rows; replacing that layout with another kind
// would break it.
QVBoxLayout* columnOf(QWidget* section)
{
    return static_cast<QVBoxLayout*>(section->layout());
}

/// Runs a write of the settings holder; a refused write is reported, never swallowed.
void writeGuarded(QWidget* context, const std::function<void()>& write)
{
    // Catches whatever the write throws, so no exception escapes into Qt's signal handling. The
    // control is not put back here; callers do that with refresh().
    try {
        write();
    } catch (...) {
        showSnack(context, uiTexts(context).settingsSaveFailed(errorSnackText(std::current_exception())),
                  SnackKind::error);
    }
}

/// A segmented control whose segments keep their label and icon, so that
/// narrow windows can drop the icons and the chosen one can carry a check.
struct SegmentEntry {
    QString value;
    QString label;
    QString icon;
};

// Builds the control and leaves each segment's plain label and icon name on its button as
// properties. dressSegments() needs these originals because it overwrites the visible text and
// icon.
SegmentedChoice* makeChoice(const QList<SegmentEntry>& entries, const QString& current, QWidget* parent)
{
    QList<SegmentedChoice::Segment> segments;
    const QColor color = parent->palette().color(QPalette::ButtonText);
    for (const SegmentEntry& s : entries)
        segments.append({s.value, s.label, materialicons::icon(s.icon, color, 18), {}});
    auto* control = new SegmentedChoice(segments, current, parent);
    // The chosen segment's check is part of its label here (dressSegments).
    control->setCheckMarks(false);
    for (const SegmentEntry& s : entries) {
        // Skips an entry for which the control returns no button.
        if (QAbstractButton* b = control->button(s.value)) {
            b->setProperty("segmentLabel", s.label);
            b->setProperty("segmentIcon", s.icon);
        }
    }
    return control;
}

/// Labels (with a check on the chosen segment when asked) and icons for the width class.
void dressSegments(SegmentedChoice* control, bool icons, bool check)
{
    const QColor color = control->palette().color(QPalette::ButtonText);
    // The text is built from the stored label, not from the text now shown, so repeated calls do
    // not pile up check marks. A chosen "Low" becomes "✓ Low", and after another segment is chosen
    // it goes back to "Low".
    for (QAbstractButton* b : control->buttons()) {
        const QString label = b->property("segmentLabel").toString();
        const bool chosen = b->isChecked();
        b->setText(check && chosen ? QStringLiteral("✓ ") + label : label);
        b->setIcon(icons ? materialicons::icon(b->property("segmentIcon").toString(), color, 18) : QIcon());
    }
}

} // namespace

// Maps a stored value to a segment that exists. The comparison is exact, so "high" stays "high",
// while "HIGH", an empty text or an unknown word gives "low". Only the display is affected; the
// stored value changes when the user picks a segment.
QString imageQualityChoice(const QString& stored)
{
    if (stored == QLatin1String("medium") || stored == QLatin1String("high"))
        return stored;
    return QStringLiteral("low");
}

// Only "png" selects PNG; anything else, for example "jpg" or an empty text, shows as "jpeg".
QString printImageFormatChoice(const QString& stored)
{
    return stored == QLatin1String("png") ? stored : QStringLiteral("jpeg");
}

// Only "pdf" selects the PDF mode; any other stored text falls back to "order".
QString printGuideModeChoice(const QString& stored)
{
    return stored == QLatin1String("pdf") ? stored : QStringLiteral("order");
}

// --- SettingsOptionsSection -------------------------------------------------

SettingsOptionsSection::SettingsOptionsSection(SettingsOptionsDeps deps, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    // Subclasses append their rows to this layout through columnOf(), so it has to exist before
    // their constructors run.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
}

// Adds one row whose state comes from read() and goes out through write(). The optional shown()
// decides its visibility and is asked again on each refresh; without it the row's visibility is
// left alone. read, write and shown are kept for as long as the row lives, so the objects they
// capture must outlive this section.
SettingSwitch* SettingsOptionsSection::addSwitch(const QString& title, const QString& description,
                                                 std::function<bool()> read, std::function<void(bool)> write,
                                                 const QString& iconText, int indent, std::function<bool()> shown)
{
    // The write may cause this section to be deleted, so the handler checks the guarded pointer
    // before the write and again before refresh().
    QPointer<SettingsOptionsSection> self(this);
    auto* row = new SettingSwitch(title, description, read(), nullptr, iconText, indent, this);
    row->setOnChange([self, write](bool on) {
        if (!self)
            return;
        writeGuarded(self, [&] { write(on); });
        // A refused write or a holder that does not notify still shows the true value.
        if (self)
            self->refresh();
    });
    columnOf(this)->addWidget(row);
    m_switches.append(row);
    addRefresher([row, read, shown] {
        row->setValue(read());
        if (shown)
            row->setVisible(shown());
    });
    // The refresher above first runs with the next refresh(), so the visibility is also set once
    // right away.
    if (shown)
        row->setVisible(shown());
    return row;
}

// Values come first and the width class last, because dressSegments() looks at which segment is
// checked and would otherwise mark the previous choice. All refreshers run after a single change,
// which lets one switch show or hide other rows.
void SettingsOptionsSection::refresh()
{
    for (const auto& refresher : m_refreshers)
        refresher();
    setWidthClass(m_width);
}

void SettingsOptionsSection::setWidthClass(int width)
{
    // Remembered so that refresh() can apply the same width again without being told it.
    m_width = width;
    applySettingsCompact(this, width < kSettingsCompactWidth);
    const bool icons = width >= kSettingsSegmentIconWidth;
    // The same condition controls icons and check mark: wide windows get both, narrower ones show
    // the bare labels.
    for (SegmentedChoice* control : m_iconSegments)
        dressSegments(control, icons, icons);
}

// Finds a row by its visible title, so the text must be the translated one. With equal titles the
// first row added wins; null means there is no such row.
SettingSwitch* SettingsOptionsSection::switchRow(const QString& title) const
{
    for (SettingSwitch* row : m_switches)
        if (row->titleLabel()->text() == title)
            return row;
    return nullptr;
}

// Looks up a control by the key it was registered under, such as "image_quality"; an unknown key
// gives null.
SegmentedChoice* SettingsOptionsSection::choice(const QString& key) const
{
    for (const auto& [k, control] : m_choices)
        if (k == key)
            return control;
    return nullptr;
}

// --- the "OpenAI" card's image options --------------------------------------

ImageOptionsSection::ImageOptionsSection(SettingsOptionsDeps deps, QWidget* parent)
    : SettingsOptionsSection(std::move(deps), parent)
{
    setObjectName(QStringLiteral("settingsImageOptions"));
    SettingsProvider* s = m_deps.settings;
    // Each row here needs the settings provider, so without it the section stays empty.
    if (!s)
        return;
    const AppLocalizations& t = uiTexts(this);
    QVBoxLayout* column = columnOf(this);

    addSwitch(t.settingsScrQuickTitle(), t.settingsScrQuickDesc(), [s] { return s->quickGenerate(); },
              [s](bool on) { s->setQuickGenerate(on); });
    column->addWidget(divider(this));

    column->addWidget(new SettingLabel(t.settingsScrQualityTitle(), t.settingsScrQualityDesc(), this));
    auto* quality = makeChoice({{QStringLiteral("low"), t.settingsScrQualityLow(), QStringLiteral("bolt")},
                                {QStringLiteral("medium"), t.settingsScrQualityMedium(), QStringLiteral("balance")},
                                {QStringLiteral("high"), t.settingsScrQualityHigh(), QStringLiteral("auto_awesome")}},
                               imageQualityChoice(s->imageQuality()), this);
    quality->setObjectName(QStringLiteral("settingsImageQuality"));
    column->addWidget(quality, 0, Qt::AlignLeft);
    addChoice(QStringLiteral("image_quality"), quality);
    // Registered controls are the ones setWidthClass() relabels; this one has three segments.
    addIconSegments(quality);
    // The refresh after the write puts the control back if the setter refused. With "medium"
    // stored and "high" clicked, a throwing setter leaves "medium" stored, and the refresher
    // selects it again.
    connect(quality, &SegmentedChoice::chosen, this, [this, s](const QString& value) {
        writeGuarded(this, [&] { s->setImageQuality(value); });
        refresh();
    });
    // The stored text goes through the same mapping as at construction, so an unknown value
    // selects "low" here too.
    addRefresher([quality, s] { quality->setValue(imageQualityChoice(s->imageQuality())); });

    // The anatomy row always shows its description, also in narrow windows.
    SettingSwitch* anatomy = addSwitch(t.settingsScrAnatomyTitle(), t.settingsScrAnatomyDesc(),
                                       [s] { return s->autoAnatomyCheck(); },
                                       [s](bool on) { s->setAutoAnatomyCheck(on); }, QStringLiteral("🧍"));
    anatomy->setAlwaysShowDescription(true);

    column->addWidget(new SettingLabel(t.settingsScrFormatTitle(), t.settingsScrFormatDesc(), this));
    auto* format = makeChoice({{QStringLiteral("jpeg"), t.settingsScrFormatJpeg(), QStringLiteral("compress")},
                               {QStringLiteral("png"), t.settingsScrFormatPng(), QStringLiteral("hd")}},
                              printImageFormatChoice(s->printImageFormat()), this);
    format->setObjectName(QStringLiteral("settingsPrintImageFormat"));
    column->addWidget(format, 0, Qt::AlignLeft);
    addChoice(QStringLiteral("print_image_format"), format);
    connect(format, &SegmentedChoice::chosen, this, [this, s](const QString& value) {
        writeGuarded(this, [&] { s->setPrintImageFormat(value); });
        refresh();
    });
    // The mapping ensures that setValue() gets one of the two values the control was built with.
    addRefresher([format, s] { format->setValue(printImageFormatChoice(s->printImageFormat())); });

    auto* guideLabel = new SettingLabel(t.settingsScrGuideTitle(), t.settingsScrGuideDesc(), this);
    // Made as a child of the label row and then handed to it as its trailing widget, so it is
    // deleted with that row.
    auto* help = new PrintMarginHelpButton(guideLabel, m_deps.prefs);
    help->setIconSize(QSize(20, 20));
    guideLabel->addTrailing(help);
    column->addWidget(guideLabel);
    auto* guide = makeChoice({{QStringLiteral("order"), t.settingsScrGuideOrder(), QStringLiteral("local_shipping")},
                              {QStringLiteral("pdf"), t.settingsScrGuidePdf(), QStringLiteral("picture_as_pdf")}},
                             printGuideModeChoice(s->printGuideMode()), this);
    guide->setObjectName(QStringLiteral("settingsPrintGuideMode"));
    column->addWidget(guide, 0, Qt::AlignLeft);
    addChoice(QStringLiteral("print_guide_mode"), guide);
    connect(guide, &SegmentedChoice::chosen, this, [this, s](const QString& value) {
        writeGuarded(this, [&] { s->setPrintGuideMode(value); });
        refresh();
    });
    addRefresher([guide, s] { guide->setValue(printGuideModeChoice(s->printGuideMode())); });
    refresh();
}

// --- "Hilfe & Spielereien" --------------------------------------------------

FunOptionsSection::FunOptionsSection(SettingsOptionsDeps deps, QWidget* parent)
    : SettingsOptionsSection(std::move(deps), parent)
{
    setObjectName(QStringLiteral("settingsFunOptions"));
    const AppLocalizations& t = uiTexts(this);
    QVBoxLayout* column = columnOf(this);
    SettingsProvider* s = m_deps.settings;
    // The settings rows come in two blocks, here and near the end, because rows appear in the
    // order they are added and the screenshot and help text rows belong between them.
    if (s) {
        addSwitch(t.settingsScrPlayfulTitle(), t.settingsScrPlayfulDesc(), [s] { return s->playfulEffects(); },
                  [s](bool on) { s->setPlayfulEffects(on); });
        addSwitch(t.settingsScrTipsTitle(), t.settingsScrTipsDesc(), [s] { return s->pumTips(); },
                  [s](bool on) { s->setPumTips(on); });
    }

    if (ScreenshotController* shots = m_deps.screenshots) {
        CloudProvider* cloud = m_deps.cloud;
        // Without a cloud provider this gives false, so the screenshot rows stay hidden. It is
        // asked again on each refresh, so a session that changes later shows its effect with the
        // next one.
        auto admin = [cloud] { return cloud && cloud->isAdminSession(); };
        addSwitch(t.settingsScrShotTitle(), t.settingsScrShotDesc(), [shots] { return shots->enabled(); },
                  [shots](bool on) { shots->setEnabled(on); }, QStringLiteral("📸"), 0, admin);
        // Folder and hotkey need both conditions: an admin with screenshots switched off sees just
        // the switch, and anyone else sees none of the three. Switching screenshots on reveals
        // both at once, because the switch handler refreshes the whole section.
        auto rowsShown = [admin, shots] { return admin() && shots->enabled(); };

        m_dirRow = new QWidget(this);
        m_dirRow->setObjectName(QStringLiteral("settingsShotDirRow"));
        auto* dirLayout = new QHBoxLayout(m_dirRow);
        dirLayout->setContentsMargins(0, 6, 0, 6);
        dirLayout->setSpacing(12);
        auto* folder = new QLabel(QStringLiteral("📁"), m_dirRow);
        folder->setFixedWidth(24);
        dirLayout->addWidget(folder);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        texts->addWidget(new QLabel(t.settingsScrShotDirTitle(), m_dirRow));
        auto* dirText = new QLabel(m_dirRow);
        dirText->setObjectName(QStringLiteral("settingsShotDirText"));
        dirText->setTextFormat(Qt::PlainText);
        dirText->setWordWrap(true);
        texts->addWidget(dirText);
        dirLayout->addLayout(texts, 1);
        auto* pick = new QPushButton(t.settingsScrShotDirPick(), m_dirRow);
        pick->setObjectName(QStringLiteral("settingsShotDirPick"));
        pick->setFlat(true);
        dirLayout->addWidget(pick);
        connect(pick, &QPushButton::clicked, this, &FunOptionsSection::pickScreenshotDir);
        column->addWidget(m_dirRow);

        auto* hotkey = new ScreenshotHotkeyField(*shots, this);
        hotkey->setObjectName(QStringLiteral("settingsShotHotkey"));
        column->addWidget(hotkey);
        // Copied into a local so that the refresher captures the row itself instead of this
        // section.
        QWidget* dirRow = m_dirRow;
        const QString none = t.settingsScrShotDirNone();
        addRefresher([dirRow, hotkey, dirText, shots, rowsShown, none] {
            const bool shown = rowsShown();
            dirRow->setVisible(shown);
            hotkey->setVisible(shown);
            const std::optional<QString>& dir = shots->dir();
            // A missing folder and an empty path are treated alike: both show the "none" text.
            dirText->setText(dir && !dir->isEmpty() ? *dir : none);
        });
    }

    if (LayoutVisibilityProvider* v = m_deps.visibility)
        addSwitch(t.settingsScrHelpTextsTitle(), t.settingsScrHelpTextsDesc(), [v] { return v->showHelpTexts(); },
                  [v](bool on) { v->setShowHelpTexts(on); });
    if (s) {
        addSwitch(t.settingsScrGreetingTitle(), t.settingsScrGreetingDesc(), [s] { return s->showGreeting(); },
                  [s](bool on) { s->setShowGreeting(on); });
        addSwitch(t.settingsScrBatteryTitle(), t.settingsScrBatteryDesc(), [s] { return s->batterySaver(); },
                  [s](bool on) { s->setBatterySaver(on); });
    }
    refresh();
}

// Asks for a folder and stores it. A cancelled dialog and a missing chooseFolder function both end
// up as no value and change nothing.
void FunOptionsSection::pickScreenshotDir()
{
    if (!m_deps.screenshots)
        return;
    const QString title = uiTexts(this).settingsScrShotDirPick();
    QPointer<FunOptionsSection> self(this);
    const std::optional<QString> chosen =
        m_deps.files.chooseFolder ? m_deps.files.chooseFolder(this, title) : std::nullopt;
    // The section may be destroyed while the dialog is open, so the guarded pointer is checked
    // before a member is used again.
    if (!self || !chosen)
        return;
    m_deps.screenshots->setDir(*chosen);
    // Brings the new path into the folder row, whose text is written by its refresher.
    refresh();
}

// --- "Funktionen" -----------------------------------------------------------

FeatureOptionsSection::FeatureOptionsSection(SettingsOptionsDeps deps, QWidget* parent)
    : SettingsOptionsSection(std::move(deps), parent)
{
    setObjectName(QStringLiteral("settingsFeatureOptions"));
    const AppLocalizations& t = uiTexts(this);
    QVBoxLayout* column = columnOf(this);
    SettingsProvider* s = m_deps.settings;
    LayoutPrefs* prefs = m_deps.prefs;
    if (s) {
        addSwitch(t.settingsScrVoiceTitle(), t.settingsScrVoiceDesc(), [s] { return s->useVoiceRecordings(); },
                  [s](bool on) { s->setUseVoiceRecordings(on); });
        // Shared by the two indented rows below, which are hidden while voice recordings are off.
        // Hiding them does not change their stored values, so they come back as they were.
        auto voiceOn = [s] { return s->useVoiceRecordings(); };
        addSwitch(t.settingsScrEnhanceTitle(), t.settingsScrEnhanceDesc(), [s] { return s->enhanceRecordings(); },
                  [s](bool on) { s->setEnhanceRecordings(on); }, {}, 16, voiceOn);
        addSwitch(t.settingsScrVoicesTitle(), t.settingsScrVoicesDesc(), [s] { return s->characterVoices(); },
                  [s](bool on) { s->setCharacterVoices(on); }, {}, 16, voiceOn);
    }
    if (prefs) {
        // Read from the preference store on every refresh: the window's close
        // handling and its "Nicht mehr anzeigen" write the same flag.
        addSwitch(t.settingsScrQuitTitle(), t.settingsScrQuitDesc(),
                  [prefs] { return prefs->flag(kQuitConfirmKey, true); },
                  [prefs](bool on) { prefs->setFlag(kQuitConfirmKey, on); });
    }
    if (s) {
        addSwitch(t.settingsScrFindGameTitle(), t.settingsScrFindGameDesc(), [s] { return s->useFindGame(); },
                  [s](bool on) { s->setUseFindGame(on); });
        addSwitch(t.settingsScrColoringTitle(), t.settingsScrColoringDesc(), [s] { return s->useColoringPage(); },
                  [s](bool on) { s->setUseColoringPage(on); });
        addSwitch(t.settingsScrAnnotateTitle(), t.settingsScrAnnotateDesc(), [s] { return s->useAnnotateImage(); },
                  [s](bool on) { s->setUseAnnotateImage(on); });
        addSwitch(t.settingsScrLektoratTitle(), t.settingsScrLektoratDesc(), [s] { return s->useLektorat(); },
                  [s](bool on) { s->setUseLektorat(on); });
        addSwitch(t.settingsScrLanguageToolTitle(), t.settingsScrLanguageToolDesc(),
                  [s] { return s->useLanguageTool(); }, [s](bool on) { s->setUseLanguageTool(on); });
        // An empty host reserves the place directly below the LanguageTool switch. The tile comes
        // and goes, and adding it to the column itself would put it at the end.
        m_tileHost = new QWidget(this);
        m_tileHost->setObjectName(QStringLiteral("settingsGrammarTileHost"));
        auto* hostLayout = new QVBoxLayout(m_tileHost);
        // The side margins match the indent of 16 used for the dependent switches above.
        hostLayout->setContentsMargins(16, 0, 16, 0);
        column->addWidget(m_tileHost);
        // The tile follows the switch because the switch handler ends in refresh(), which runs
        // this function with the others.
        addRefresher([this] { syncGrammarTile(); });

        addSwitch(t.settingsScrRemoteTitle(), t.settingsScrRemoteDesc(), [s] { return s->useRemoteControl(); },
                  [s](bool on) { s->setUseRemoteControl(on); });
        CloudProvider* cloud = m_deps.cloud;
        addSwitch(t.settingsScrRoleChooserTitle(), t.settingsScrRoleChooserDesc(),
                  [s] { return s->roleChooserAtStart(); }, [s](bool on) { s->setRoleChooserAtStart(on); }, {}, 0,
                  [cloud] { return cloud && cloud->backendReady(); });
        for (FeatureModule module : featureModulesInSettingsOrder())
            addSwitch(featureModuleLabel(module), {}, [s, module] { return s->isModuleEnabled(module); },
                      [s, module](bool on) { s->setModuleEnabled(module, on); });
    }
    refresh();
}

// Makes the tile exist exactly while LanguageTool is on and a factory is given. It runs on each
// refresh, so it acts only on a change: an existing tile stays while the switch is on, together
// with text typed but not yet saved, and switching off and on again makes a new one.
void FeatureOptionsSection::syncGrammarTile()
{
    const bool on = m_deps.settings && m_deps.settings->useLanguageTool() && m_deps.makeGrammarTile;
    if (on && !m_tile) {
        // Made anew on every switch-on, so the tile reads the stored server settings again.
        m_tile = m_deps.makeGrammarTile(m_tileHost);
        // The factory may return null; the host then stays hidden, and the next refresh tries
        // again.
        if (m_tile)
            m_tileHost->layout()->addWidget(m_tile);
    } else if (!on && m_tile) {
        // Deleting the widget also takes it out of the host's layout. The pointer must be cleared,
        // because the checks above use it to tell whether a tile exists.
        delete m_tile;
        m_tile = nullptr;
    }
    // An empty host would still take up the column's spacing, so it is hidden with the tile.
    m_tileHost->setVisible(m_tile != nullptr);
}

#include "moc_settings_options.cpp"
