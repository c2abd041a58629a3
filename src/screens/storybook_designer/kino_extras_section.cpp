/*
 * Builds the collapsible section that edits one scene's effects, sound, particles, presenter note,
 * find game and narration sounds. rebuild() reads the switches, lays out the controls they allow
 * and ends in refresh(), which copies the scene's values into them. A user's choice goes straight
 * to the book's page settings, and the book's change notice calls refresh() to bring controls,
 * summary and preview buttons in line. A settings change, or page text appearing or vanishing,
 * leads back to rebuild(). Controls of a part that is switched off are null, so refresh() tests
 * the pointers before it uses them.
 */
#include "screens/storybook_designer/kino_extras_section.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_page_settings_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/settings_provider.h"
#include "screens/storybook_designer/find_spot_dialog.h"
#include "screens/storybook_designer/page_audio_rows.h"
#include "services/audio/scene_audio.h"
#include "utils/scene_markup.h"
#include "widgets/flow_layout.h"
#include "widgets/widget_texts.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

// Without settings the defaults of the struct stand, so all four extras are offered; with settings
// each flag is overwritten.
KinoExtrasSwitches KinoExtrasSwitches::from(const SpecialPagesEnv& env)
{
    KinoExtrasSwitches s;
    if (const SettingsProvider* settings = env.settings) {
        s.cinema = settings->isModuleEnabled(FeatureModule::cinema);
        s.remoteControl = settings->useRemoteControl();
        s.findGame = settings->useFindGame();
        s.voiceRecordings = settings->useVoiceRecordings();
    }
    return s;
}

namespace {

// Text made of blanks alone counts as none. rebuild() and refresh() both use this test, and they
// have to agree: refresh() rebuilds whenever its answer differs from the one rebuild() stored.
bool kinoSceneHasText(const Scene& scene)
{
    return !scene.sceneText.trimmed().isEmpty();
}

/// A stored effect that the choice does not offer counts as none.
IntroEffect kinoOfferedEffect(const std::optional<QString>& stored, const QList<IntroEffect>& offered)
{
    const IntroEffect e = enumFromName<IntroEffect>(stored);
    return offered.contains(e) ? e : IntroEffect::none;
}

} // namespace

// Collects the parts in a fixed order and joins them: a scene with a sound and a filled find label
// gives two items with one dot between them. An extra whose switch is off is left out even if the
// scene still stores a value for it.
QString kinoExtrasSummary(const Scene& scene, const KinoExtrasSwitches& switches, const AppLocalizations& t)
{
    QStringList items;
    if (switches.cinema) {
        // Goes through the same filter as the box in refresh(), so the summary does not name an
        // effect that the box shows as none.
        const IntroEffect image = kinoOfferedEffect(scene.imageEffect, imageIntroEffectChoices());
        if (image != IntroEffect::none)
            items << t.kinoImageEffect() + QStringLiteral(": ") + label(image);
        const IntroEffect text = kinoOfferedEffect(scene.textEffect, textIntroEffectChoices());
        // A text effect can stay stored after the page text is gone; it is listed only while there
        // is text for it to act on.
        if (kinoSceneHasText(scene) && text != IntroEffect::none)
            items << t.kinoTextEffect() + QStringLiteral(": ") + label(text);
        // Sound and particle need no filter by offered values, because their boxes hold every
        // value of the enum.
        const SceneSound sound = enumFromName<SceneSound>(scene.soundEffect);
        if (sound != SceneSound::none)
            items << label(sound);
        const SceneParticle particle = enumFromName<SceneParticle>(scene.particleEffect);
        if (particle != SceneParticle::none)
            items << label(particle);
    }
    if (switches.findGame && !scene.findLabel.trimmed().isEmpty())
        items << t.kinoSummaryFindGame();
    // The file name is optional and may also be present but empty; both count as no recording.
    if (switches.voiceRecordings && scene.audioFile && !scene.audioFile->isEmpty())
        items << t.kinoSummaryAudio();
    if (switches.remoteControl && !scene.presenterNote.trimmed().isEmpty())
        items << t.kinoPresenterNote();
    return items.isEmpty() ? t.kinoSummaryNone() : items.join(QStringLiteral(" · "));
}

namespace {

// Each item shows the translated label and carries the enum's name as its data. Handlers and
// kinoSelect() work with the data, so neither the order of the items nor the language affects what
// is stored.
template <class E>
QComboBox* kinoChoice(const QList<E>& values, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (E v : values)
        box->addItem(label(v), enumName(v));
    return box;
}

// Counts from 0 up to enumCount and casts each number, which relies on the enum's values being
// consecutive and starting at 0.
template <class E>
QList<E> kinoAllValues()
{
    QList<E> out;
    for (int i = 0; i < enumCount<E>(); ++i)
        out << E(i);
    return out;
}

// Selects the item whose data equals the name. A null box is accepted, and a name that is not in
// the box falls back to the first item.
void kinoSelect(QComboBox* box, const QString& name)
{
    if (!box)
        return;
    // Keeps the box silent while it follows the book. The handlers listen to activated, which only
    // a user's choice emits, so a refresh does not write back to the book.
    const QSignalBlocker block(box);
    const int i = box->findData(name);
    // findData gives -1 for an unknown name; passing that on would leave the box with no selection
    // and currentData() without a value.
    box->setCurrentIndex(i < 0 ? 0 : i);
}

// Stacks a small caption over the control. The layout moves the control into the new wrapper, so
// from then on the wrapper owns it and not the parent it was created with.
QWidget* kinoLabelled(const QString& caption, QWidget* control, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* l = new QLabel(caption, w);
    l->setStyleSheet(QStringLiteral("font-size:11px;"));
    col->addWidget(l);
    col->addWidget(control);
    return w;
}

/// A line of choices, each with its button beside it, that wraps onto
/// further lines on a narrow page instead of pushing the section wider
/// than the dialog that holds it.
class KinoPairs {
public:
    // The flow layout is built on m_line, so m_line must stay declared before m_flow. The object
    // itself may live on the stack: the line widget belongs to the parent and remains when the
    // object goes out of scope.
    explicit KinoPairs(QWidget* parent)
        : m_line(new QWidget(parent))
        , m_flow(new FlowLayout(m_line, 8))
    {
    }
    // Wraps both widgets in one child of the line, so that a line break falls between pairs and
    // does not part a choice from its button.
    void add(QWidget* labelled, QWidget* button)
    {
        auto* pair = new QWidget(m_line);
        auto* row = new QHBoxLayout(pair);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(labelled);
        // The button is optional. Aligned to the bottom, it sits beside the control and not beside
        // the caption above it.
        if (button)
            row->addWidget(button, 0, Qt::AlignBottom);
        m_flow->addWidget(pair);
    }
    QWidget* line() const { return m_line; }

private:
    QWidget* m_line;
    FlowLayout* m_flow;
};

} // namespace

// Header, summary and body widget are made once and stay for the section's whole life; rebuild()
// replaces only what is inside the body. Both subscriptions are made before the first rebuild(),
// which also fills in the values.
KinoExtrasSection::KinoExtrasSection(BookEditorProvider& book, const QString& sceneId, const SpecialPagesEnv& env,
                                     bool expandedAtStart, QWidget* parent)
    : QWidget(parent), m_book(book), m_sceneId(sceneId), m_env(env), m_expanded(expandedAtStart)
{
    setObjectName(QStringLiteral("kinoExtrasSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QToolButton(this);
    m_header->setObjectName(QStringLiteral("kinoExtrasHeader"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_header->setAutoRaise(true);
    m_header->setCheckable(true);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setStyleSheet(QStringLiteral("QToolButton{text-align:left;font-weight:600;padding:2px 0;}"));
    // A checkable button flips its own check mark on a click, so setExpanded() sets it again from
    // m_expanded, which is the state that counts.
    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    column->addWidget(m_header);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("kinoExtrasSummary"));
    m_summary->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(uicolor::muted(this).name()));
    m_summary->setContentsMargins(26, 0, 0, 0);
    column->addWidget(m_summary);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("kinoExtrasBody"));
    column->addWidget(m_body);
    // Limited to the kinds of change named here; other notices of the book do not cause a refresh.
    onBookChanged(&m_book, this, BookChange::Details | BookChange::Covers | BookChange::Pictures | BookChange::Scenes, &KinoExtrasSection::refresh);
    // Settings decide which controls exist, so their changes need rebuild() and not just
    // refresh().
    if (m_env.settings)
        connect(m_env.settings, &SettingsProvider::changed, this, &KinoExtrasSection::rebuild);
    rebuild();
}

QString KinoExtrasSection::summaryText() const { return m_summary->text(); }

// Brings check mark, title arrow and body visibility in line with the flag. It is also called at
// the end of rebuild(), where the flag is unchanged but the texts or switches may differ.
void KinoExtrasSection::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_header->setChecked(expanded);
    // A button reads "&" as a shortcut mark; the title shows it as written.
    QString title = uiTexts(this).kinoExtrasTitle();
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    m_header->setText(QStringLiteral("🎞  ") + title +
                      (expanded ? QStringLiteral("  ▾") : QStringLiteral("  ▸")));
    // With all switches off the body stays hidden even when the section is marked as expanded; the
    // mark is kept for when a switch comes back on.
    m_body->setVisible(expanded && m_switches.any());
}

// Replaces the contents of the body in this order: read switches and scene, retire the old
// widgets, clear the pointers, build what the switches allow, then apply expansion and values. If
// the scene is not found the controls are still built, but refresh() leaves them without values
// from it.
void KinoExtrasSection::rebuild()
{
    const AppLocalizations& t = uiTexts(this);
    m_switches = KinoExtrasSwitches::from(m_env);
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    // Remembered so that refresh() can tell when text has appeared or gone since this build.
    m_hasText = scene && kinoSceneHasText(*scene);
    setVisible(m_switches.any());

    // The body is built anew only when what it offers changes; values follow in refresh().
    if (QLayout* old = m_body->layout()) {
        // Later, not now: the change may come from a signal of one of these widgets.
        for (QWidget* w : m_body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Taking the widget out of the body at once keeps it from being found by the next
            // rebuild, although it is deleted only when control returns to the event loop.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // A widget that still has a layout refuses a new one, so the old layout must be gone
        // before the QVBoxLayout below is created.
        delete old;
    }
    // The old widgets are about to go. Parts that are not built again have to read as null, which
    // is how refresh() and the accessors see that they are absent.
    m_cinemaPart = nullptr;
    m_imageEffect = m_textEffect = m_sound = m_particle = m_sfxBefore = m_sfxAfter = nullptr;
    m_imagePreview = m_textPreview = m_soundPlay = m_particlePreview = m_sfxBeforePlay = m_sfxAfterPlay = nullptr;
    m_note = nullptr;
    m_findRow = nullptr;
    m_recorder = nullptr;

    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 4, 0, 8);
    body->setSpacing(0);
    DesignerCinemaPeers* cinema = m_env.cinema;
    // The handlers take the book's address and a copy of the id, not references to locals of this
    // function, which will have ended when they run.
    BookEditorProvider* book = &m_book;
    const QString id = m_sceneId;

    if (m_switches.cinema) {
        KinoPairs effects(m_body);
        m_imageEffect = kinoChoice(imageIntroEffectChoices(), m_body);
        m_imageEffect->setObjectName(QStringLiteral("kinoImageEffect"));
        m_imagePreview = new QPushButton(t.kinoEffectPreview(), m_body);
        // Without the presentation's views there is nothing to preview with, so the button is
        // hidden while the choice still works.
        m_imagePreview->setVisible(cinema != nullptr);
        effects.add(kinoLabelled(t.kinoImageEffect(), m_imageEffect, m_body), m_imagePreview);
        // setSceneEffects() takes both effects at once. The text effect is therefore read afresh
        // from the book and passed back; taking it from its box would fail on a page without text,
        // where that box does not exist.
        connect(m_imageEffect, &QComboBox::activated, this, [this, book, id] {
            const std::optional<Scene> s = book->sceneById(id);
            book->pageSettings().setSceneEffects(id, enumFromName<IntroEffect>(m_imageEffect->currentData().toString()),
                                  s ? enumFromName<IntroEffect>(s->textEffect) : IntroEffect::none);
        });
        connect(m_imagePreview, &QPushButton::clicked, this, [this, cinema] {
            if (cinema)
                cinema->showIntroEffectPreview(
                    this, enumFromName<IntroEffect>(m_imageEffect->currentData().toString()), false, QString());
        });
        // The text effect control exists only for a page with text, so its pointers can be null
        // while the image effect's are set.
        if (m_hasText) {
            m_textEffect = kinoChoice(textIntroEffectChoices(), m_body);
            m_textEffect->setObjectName(QStringLiteral("kinoTextEffect"));
            m_textPreview = new QPushButton(t.kinoEffectPreview(), m_body);
            m_textPreview->setVisible(cinema != nullptr);
            effects.add(kinoLabelled(t.kinoTextEffect(), m_textEffect, m_body), m_textPreview);
            // The mirror of the image handler: the image effect comes from the book, the text
            // effect from the box.
            connect(m_textEffect, &QComboBox::activated, this, [this, book, id] {
                const std::optional<Scene> s = book->sceneById(id);
                book->pageSettings().setSceneEffects(id, s ? enumFromName<IntroEffect>(s->imageEffect) : IntroEffect::none,
                                      enumFromName<IntroEffect>(m_textEffect->currentData().toString()));
            });
            // Previews the choice on the page's own words with the markup removed, read at the
            // time of the click so that later edits show.
            connect(m_textPreview, &QPushButton::clicked, this, [this, cinema, book, id] {
                const std::optional<Scene> s = book->sceneById(id);
                if (cinema)
                    cinema->showIntroEffectPreview(this,
                                                   enumFromName<IntroEffect>(m_textEffect->currentData().toString()),
                                                   true, s ? markupToPlain(s->sceneText) : QString());
            });
        }
        body->addWidget(effects.line());
        body->addSpacing(10);

        KinoPairs sounds(m_body);
        m_sound = kinoChoice(kinoAllValues<SceneSound>(), m_body);
        m_sound->setObjectName(QStringLiteral("kinoSound"));
        m_soundPlay = new QPushButton(t.kinoPlaySound(), m_body);
        sounds.add(kinoLabelled(t.kinoSound(), m_sound, m_body), m_soundPlay);
        connect(m_sound, &QComboBox::activated, this, [this, book, id] {
            book->pageSettings().setSceneSound(id, enumFromName<SceneSound>(m_sound->currentData().toString()));
        });
        connect(m_soundPlay, &QPushButton::clicked, this,
                [this] { previewSceneSound(enumFromName<SceneSound>(m_sound->currentData().toString())); });
        m_particle = kinoChoice(kinoAllValues<SceneParticle>(), m_body);
        m_particle->setObjectName(QStringLiteral("kinoParticle"));
        m_particlePreview = new QPushButton(t.kinoParticlePreview(), m_body);
        m_particlePreview->setVisible(cinema != nullptr);
        sounds.add(kinoLabelled(t.kinoParticle(), m_particle, m_body), m_particlePreview);
        connect(m_particle, &QComboBox::activated, this, [this, book, id] {
            book->pageSettings().setSceneParticle(id, enumFromName<SceneParticle>(m_particle->currentData().toString()));
        });
        connect(m_particlePreview, &QPushButton::clicked, this, [this, cinema] {
            showParticlePreview(this, cinema, enumFromName<SceneParticle>(m_particle->currentData().toString()));
        });
        body->addWidget(sounds.line());
    }
    if (m_switches.remoteControl) {
        body->addSpacing(10);
        m_note = new QLineEdit(m_body);
        m_note->setObjectName(QStringLiteral("kinoPresenterNote"));
        m_note->setPlaceholderText(t.kinoPresenterNote());
        m_note->setToolTip(t.kinoPresenterNote());
        // setText does not emit textEdited, so filling the field does not count as typing and
        // writes nothing to the book.
        m_note->setText(scene ? scene->presenterNote : QString());
        connect(m_note, &QLineEdit::textEdited, this,
                [book, id](const QString& text) { book->pageSettings().setScenePresenterNote(id, text); });
        body->addWidget(m_note);
    }
    if (m_switches.findGame) {
        body->addSpacing(8);
        m_findRow = new FindGameRow(m_book, m_sceneId, m_body);
        body->addWidget(m_findRow);
    }
    if (m_switches.voiceRecordings) {
        body->addSpacing(4);
        m_recorder = new AudioRecorderRow(m_book, m_sceneId, m_env, m_body);
        body->addWidget(m_recorder);
        body->addSpacing(10);
        KinoPairs sfx(m_body);
        // Builds one box with its play button and stores both in the members passed by reference.
        // Called twice, it differs only in caption, object name and the before flag that tells the
        // book which of the two sounds to set.
        auto addSfx = [&](QComboBox*& box, QPushButton*& play, const QString& caption, bool before) {
            box = new QComboBox(m_body);
            // The data here is key(v) and not enumName(v) as in the other boxes, so refresh() has
            // to select by key() as well.
            for (NarrationSfx v : kinoAllValues<NarrationSfx>())
                box->addItem(label(v), key(v));
            box->setObjectName(before ? QStringLiteral("kinoSfxBefore") : QStringLiteral("kinoSfxAfter"));
            play = new QPushButton(t.kinoPlaySound(), m_body);
            sfx.add(kinoLabelled(caption, box, m_body), play);
            // The handlers keep the box's own address. The member behind the reference is cleared
            // by the next rebuild, while the old box lives on until its deletion.
            QComboBox* b = box;
            connect(box, &QComboBox::activated, this,
                    [book, id, b, before] { book->pageSettings().setSceneNarrationSfx(id, b->currentData().toString(), before); });
            connect(play, &QPushButton::clicked, this,
                    [b] { previewNarrationSfx(narrationSfxFromKey(b->currentData().toString())); });
        };
        addSfx(m_sfxBefore, m_sfxBeforePlay, t.kinoSfxBefore(), true);
        addSfx(m_sfxAfter, m_sfxAfterPlay, t.kinoSfxAfter(), false);
        body->addWidget(sfx.line());
    }
    // Expansion comes first because the switches may have changed what the body can show;
    // refresh() then fills the new controls.
    setExpanded(m_expanded);
    refresh();
}

// Copies the scene into the existing controls without replacing them. A scene that is no longer in
// the book leaves the section as it was.
void KinoExtrasSection::refresh()
{
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    if (!scene)
        return;
    // rebuild() stores the new answer before it calls refresh() again, so that inner call finds
    // both equal and the recursion ends there.
    if (kinoSceneHasText(*scene) != m_hasText) {
        // The text effect choice comes and goes with the page text.
        rebuild();
        return;
    }
    m_summary->setText(kinoExtrasSummary(*scene, m_switches, uiTexts(this)));
    m_summary->setToolTip(m_summary->text());
    if (m_imageEffect) {
        const IntroEffect image = kinoOfferedEffect(scene->imageEffect, imageIntroEffectChoices());
        kinoSelect(m_imageEffect, enumName(image));
        // None has nothing to show, so its preview is switched off; the other preview and play
        // buttons follow the same rule.
        m_imagePreview->setEnabled(image != IntroEffect::none);
    }
    if (m_textEffect) {
        const IntroEffect text = kinoOfferedEffect(scene->textEffect, textIntroEffectChoices());
        kinoSelect(m_textEffect, enumName(text));
        m_textPreview->setEnabled(text != IntroEffect::none);
    }
    // Sound and particle controls are created together, so one test covers both and their buttons.
    if (m_sound) {
        const SceneSound sound = enumFromName<SceneSound>(scene->soundEffect);
        kinoSelect(m_sound, enumName(sound));
        m_soundPlay->setEnabled(sound != SceneSound::none);
        const SceneParticle particle = enumFromName<SceneParticle>(scene->particleEffect);
        kinoSelect(m_particle, enumName(particle));
        m_particlePreview->setEnabled(particle != SceneParticle::none);
    }
    // The note the author is typing stays as typed; its writes reach the book one by one.
    if (m_note && !m_note->hasFocus() && m_note->text() != scene->presenterNote) {
        const QSignalBlocker block(m_note);
        m_note->setText(scene->presenterNote);
    }
    // The four narration controls are also built as a group, and the stored keys are turned into
    // enum values before they are compared with none.
    if (m_sfxBefore) {
        const NarrationSfx before = narrationSfxFromKey(scene->narrationSfxBefore);
        const NarrationSfx after = narrationSfxFromKey(scene->narrationSfxAfter);
        kinoSelect(m_sfxBefore, key(before));
        kinoSelect(m_sfxAfter, key(after));
        m_sfxBeforePlay->setEnabled(before != NarrationSfx::none);
        m_sfxAfterPlay->setEnabled(after != NarrationSfx::none);
    }
    // A locked book: the body is dimmed and inert; the tile still opens.
    const bool locked = m_book.saving().isLocked();
    m_body->setEnabled(!locked);
    if (locked) {
        // The body outlives a rebuild and so does its effect. An existing one is reused instead of
        // being replaced on each refresh.
        auto* dim = qobject_cast<QGraphicsOpacityEffect*>(m_body->graphicsEffect());
        if (!dim) {
            dim = new QGraphicsOpacityEffect(m_body);
            m_body->setGraphicsEffect(dim);
        }
        dim->setOpacity(0.6);
    } else if (m_body->graphicsEffect()) {
        // Setting no effect also deletes the old one, which brings the body back to full opacity.
        m_body->setGraphicsEffect(nullptr);
    }
}

QWidget* createKinoExtrasSection(BookEditorProvider& book, const QString& sceneId, const SpecialPagesEnv& env,
                                 bool expandedAtStart, QWidget* parent)
{
    return new KinoExtrasSection(book, sceneId, env, expandedAtStart, parent);
}

// Shows a dialog with the particle layer in a box of fixed size and does not wait for it. Without
// views, or for none, it does nothing.
void showParticlePreview(QWidget* parent, DesignerCinemaPeers* cinema, SceneParticle particle)
{
    if (!cinema || particle == SceneParticle::none)
        return;
    const AppLocalizations& t = uiTexts(parent);
    auto* dialog = new QDialog(parent);
    // The dialog is opened without waiting, so it has to delete itself on closing; otherwise it
    // would stay with the parent.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(label(particle));
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(dialogHeading(label(particle), dialog));
    auto* box = new QWidget(dialog);
    box->setFixedSize(320, 220);
    box->setObjectName(QStringLiteral("particlePreviewBox"));
    // The selector names this box alone, so its background and rounded corners are not inherited
    // by the layer inside it.
    box->setStyleSheet(QStringLiteral("#particlePreviewBox{background:#3B2A20;border-radius:12px;}"));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(cinema->particleLayer(particle, box));
    column->addWidget(box);
    auto* buttons = new QDialogButtonBox(dialog);
    // A button with the reject role makes the button box emit rejected, which is connected to
    // close() just below.
    buttons->addButton(t.kinoClose(), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    column->addWidget(buttons);
    dialog->open();
}

#include "moc_kino_extras_section.cpp"
