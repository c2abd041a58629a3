/*
 * Shows where images are stored and how much space each project takes, and lets the user switch to
 * another folder. loadPaths() and loadUsage() run the repository calls on the executor and store
 * the results in members, from which refresh() and refreshUsage() fill the widgets. Choosing a
 * folder, by suggestion or dialog, just sets m_pendingPath; the switch happens in apply(), which
 * then runs both loads again. While m_applying is set, the controls for choosing and applying are
 * locked. UsageRow draws one project's share as a bar, and formatBytes() writes the sizes.
 */
#include "screens/settings/settings_storage_card.h"

#include "screens/settings/settings_card_parts.h"
#include "data/repository_executor.h"
#include "services/settings/settings_service.h"
#include "theme/material_icons.h"
#include "widgets/file_dialogs.h"
#include "widgets/flow_layout.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Steps are 1024, with a decimal comma and one decimal below 100. So 1023 gives "1023 B", 1536
// gives 1536 / 1024 = "1,5 KB", and 153600 gives "150 KB". The loop stops at TB, the last entry of
// `units`, so larger values just get more digits.
QString formatBytes(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    QString number = QString::number(value, 'f', value < 100.0 ? 1 : 0);
    // One decimal can round up to 100.0 ("99,96" KB): written as the whole number then.
    if (value < 100.0 && number == QLatin1String("100.0"))
        number = QStringLiteral("100");
    number.replace(QLatin1Char('.'), QLatin1Char(','));
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

// ---------------------------------------------------------------- UsageRow

UsageRow::UsageRow(const QString& title, double fraction, const QString& sizeText, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_fraction(std::clamp(fraction, 0.0, 1.0))
    , m_sizeText(sizeText)
{
    // m_title keeps the full title because the label later holds the shortened one, and the
    // tooltip shows it uncut. The fraction is clamped to 0..1, so the bar cannot run past its
    // track.
    setObjectName(QStringLiteral("storageUsageRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    m_titleLabel = new QLabel(this);
    // Titles are shown literally; by default QLabel would guess and could render one that looks
    // like markup as rich text.
    m_titleLabel->setTextFormat(Qt::PlainText);
    // Ignored lets the layout make the label narrower than its text. Otherwise a long title would
    // force the row wide, and resizeEvent() would have nothing to shorten.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_titleLabel->setToolTip(title);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPixelSize(13);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setText(title);
    line->addWidget(m_titleLabel, 1);
    auto* size = new QLabel(sizeText, this);
    size->setTextFormat(Qt::PlainText);
    QFont sizeFont = size->font();
    sizeFont.setPixelSize(12);
    size->setFont(sizeFont);
    QPalette muted = size->palette();
    muted.setColor(QPalette::WindowText, uicolor::muted(this));
    size->setPalette(muted);
    line->addWidget(size);
    column->addLayout(line);
    // Room for the bar, which paintEvent draws below the text line.
    column->addSpacing(6);
}

// Shortens from m_title, not from the label's present text, so a row that grows wider again gets
// its characters back.
void UsageRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // One line, cut to the width the row grants.
    m_titleLabel->setText(m_titleLabel->fontMetrics().elidedText(m_title, Qt::ElideRight, m_titleLabel->width()));
}

void UsageRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Matches the constructor's layout: the 10 px bottom margin plus the 6 px spacer put the track
    // 16 px above the lower edge. In a row 40 px high it covers y 24 to 30. Changing the margin or
    // the spacer means changing this too.
    const QRectF track(0, height() - 16, width(), 6);
    QPainterPath back;
    back.addRoundedRect(track, 3, 3);
    p.fillPath(back, uicolor::withAlpha(uicolor::outlineVariant(this), 0.45));
    if (m_fraction > 0) {
        QRectF filled = track;
        // At least as wide as the bar is high, so that the rounded ends keep their shape. On a
        // track of 200 px a fraction of 0.01 would be 2 px and is drawn as 6; a fraction of 0
        // draws the track alone.
        filled.setWidth(std::max(6.0, track.width() * m_fraction));
        QPainterPath bar;
        bar.addRoundedRect(filled, 3, 3);
        p.fillPath(bar, uicolor::primary(this));
    }
}

// ---------------------------------------------------------------- StorageCard


StorageCard::StorageCard(StorageCardDeps deps, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("settingsStorageCard"));
    // Callers may pass their own source of suggestions; the platform's folders are the default.
    if (!m_deps.suggestions)
        m_deps.suggestions = [] { return StoragePaths::suggestions(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The body is built at once: the card's state lives in its views even
    // while it is folded.
    m_unadoptedBody.reset(buildBody());
    m_card = new CollapsibleCard(QStringLiteral("📁"), uiTexts(this).settingsCardsStorageTitle(),
                                 QString::fromLatin1(kExpandedKey), m_deps.prefs,
                                 [this] { return m_unadoptedBody.release(); }, true, QString(), nullptr, this);
    layout->addWidget(m_card);
    refresh();
    refreshUsage();
    // Both loads start at once; neither is waited for.
    loadPaths();
    loadUsage();
}

StorageCard::~StorageCard() = default;

// Creates the widgets and sets m_path, m_rows, m_pick and the other view members, but fills in no
// state. The body has no parent here, so colours and texts are looked up through `this`.
QWidget* StorageCard::buildBody()
{
    const AppLocalizations& t = uiTexts(this);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(settingscards::mutedLabel(t.settingsCardsStorageIntro(), body, this));

    QWidget* pathBox = settingscards::tintedBox(QStringLiteral("storagePathBox"), body, this);
    auto* pathRow = new QVBoxLayout(pathBox);
    pathRow->setContentsMargins(12, 10, 12, 10);
    m_path = new QLabel(pathBox);
    m_path->setObjectName(QStringLiteral("storagePath"));
    m_path->setTextFormat(Qt::PlainText);
    m_path->setWordWrap(true);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_path->setFont(mono);
    pathRow->addWidget(m_path);
    column->addWidget(pathBox);

    QWidget* usageBox = settingscards::tintedBox(QStringLiteral("storageUsageBox"), body, this);
    auto* usageColumn = new QVBoxLayout(usageBox);
    usageColumn->setContentsMargins(12, 10, 12, 4);
    usageColumn->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* donut = new QLabel(usageBox);
    donut->setPixmap(materialicons::pixmap(QStringLiteral("donut_small"), uicolor::primary(this), 20));
    head->addWidget(donut);
    m_usageHeading = new QLabel(usageBox);
    m_usageHeading->setObjectName(QStringLiteral("storageUsageHeading"));
    m_usageHeading->setTextFormat(Qt::PlainText);
    QFont bold = m_usageHeading->font();
    bold.setBold(true);
    m_usageHeading->setFont(bold);
    head->addWidget(m_usageHeading, 1);
    m_usageSpinner = createSpinnerArc(16, 2, usageBox);
    head->addWidget(m_usageSpinner);
    m_refresh = new QToolButton(usageBox);
    m_refresh->setObjectName(QStringLiteral("storageRecompute"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(materialicons::icon(QStringLiteral("refresh"), uicolor::primary(this), 18));
    m_refresh->setToolTip(t.settingsCardsStorageRecompute());
    m_refresh->setAccessibleName(t.settingsCardsStorageRecompute());
    connect(m_refresh, &QToolButton::clicked, this, [this] { loadUsage(); });
    head->addWidget(m_refresh);
    usageColumn->addLayout(head);
    m_empty = settingscards::mutedLabel(t.settingsCardsStorageEmpty(), usageBox, this);
    m_empty->setObjectName(QStringLiteral("storageEmpty"));
    m_empty->setContentsMargins(0, 0, 0, 6);
    usageColumn->addWidget(m_empty);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    usageColumn->addLayout(m_rows);
    column->addWidget(usageBox);

    m_suggestionHost = new QWidget(body);
    auto* buttons = new FlowLayout(m_suggestionHost, 8);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_pick = new QPushButton(t.settingsCardsStoragePick(), m_suggestionHost);
    m_pick->setObjectName(QStringLiteral("storagePick"));
    m_pick->setIcon(materialicons::icon(QStringLiteral("folder_open"), uicolor::primary(this), 18));
    connect(m_pick, &QPushButton::clicked, this, &StorageCard::pickFolder);
    buttons->addWidget(m_pick);
    column->addWidget(m_suggestionHost);

    m_pendingRow = new QWidget(body);
    auto* pending = new QHBoxLayout(m_pendingRow);
    pending->setContentsMargins(0, 0, 0, 0);
    pending->setSpacing(8);
    m_move = new QCheckBox(t.settingsCardsStorageMove(), m_pendingRow);
    m_move->setObjectName(QStringLiteral("storageMove"));
    // Set before the connection below, so that the initial state does not call back into
    // setMoveExisting().
    m_move->setChecked(m_moveExisting);
    connect(m_move, &QCheckBox::toggled, this, &StorageCard::setMoveExisting);
    pending->addWidget(m_move, 1);
    m_applySpinner = createSpinnerArc(18, 2, m_pendingRow);
    pending->addWidget(m_applySpinner);
    m_apply = new QPushButton(t.settingsCardsStorageApply(), m_pendingRow);
    m_apply->setObjectName(QStringLiteral("storageApply"));
    m_apply->setDefault(true);
    m_apply->setIcon(materialicons::icon(QStringLiteral("check"), uicolor::primary(this), 18));
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
    pending->addWidget(m_apply);
    column->addWidget(m_pendingRow);
    return body;
}

// The plain title stands until a first usage result has arrived; after that the total is part of
// it, so the size can be read while the card is folded.
QString StorageCard::titleText() const
{
    const AppLocalizations& t = uiTexts(this);
    if (!m_usage)
        return t.settingsCardsStorageTitle();
    return t.settingsStorageTitleWithSize(formatBytes(m_usage->totalBytes));
}

QList<UsageRow*> StorageCard::usageRows() const
{
    QList<UsageRow*> rows;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (auto* row = qobject_cast<UsageRow*>(m_rows->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

// Rebuilds the buttons from m_suggestions. The static_cast relies on buildBody() having given
// m_suggestionHost a FlowLayout.
void StorageCard::refreshSuggestions()
{
    auto* flow = static_cast<FlowLayout*>(m_suggestionHost->layout());
    for (QPushButton* old : std::as_const(m_suggestionButtons)) {
        flow->removeWidget(old);
        delete old;
    }
    m_suggestionButtons.clear();
    // The suggestions come before "Ordner wählen …".
    flow->removeWidget(m_pick);
    for (const StoragePathOption& option : std::as_const(m_suggestions)) {
        auto* button = new QPushButton(option.label, m_suggestionHost);
        button->setObjectName(QStringLiteral("storageSuggestion"));
        button->setIcon(materialicons::icon(QStringLiteral("drive_folder_upload"), uicolor::primary(this), 18));
        button->setToolTip(option.path);
        // Captured as a copy, because `option` refers to an entry of m_suggestions, which the next
        // loadPaths() replaces.
        const QString path = option.path;
        connect(button, &QPushButton::clicked, this, [this, path] { choose(path); });
        flow->addWidget(button);
        m_suggestionButtons.append(button);
    }
    flow->addWidget(m_pick);
}

void StorageCard::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    m_card->setTitle(titleText());
    // A chosen folder that is not applied yet takes precedence over the current one; the loading
    // text appears while neither is known.
    m_path->setText(m_pendingPath ? *m_pendingPath : m_currentPath ? *m_currentPath : t.settingsCardsStorageLoading());
    for (QPushButton* button : std::as_const(m_suggestionButtons))
        button->setEnabled(!m_applying);
    m_pick->setEnabled(!m_applying);
    m_pendingRow->setVisible(m_pendingPath.has_value());
    m_move->setEnabled(!m_applying);
    m_apply->setEnabled(!m_applying);
    // The tick gives way to the spinner beside the button while the switch is running.
    m_apply->setIcon(m_applying ? QIcon() : materialicons::icon(QStringLiteral("check"), uicolor::primary(this), 18));
    m_applySpinner->setVisible(m_applying);
}

// Rebuilds the usage part from m_usage. With no result yet it shows a total of "0 B" and no rows.
void StorageCard::refreshUsage()
{
    const AppLocalizations& t = uiTexts(this);
    m_card->setTitle(titleText());
    m_usageHeading->setText(t.settingsUsedImageStorage(formatBytes(m_usage ? m_usage->totalBytes : 0)));
    m_usageSpinner->setVisible(m_usageLoading);
    m_refresh->setVisible(!m_usageLoading);
    // Needs a result with no projects; before the first result the card does not claim that the
    // storage is empty.
    m_empty->setVisible(m_usage && m_usage->projects.empty());

    // takeAt() hands over the layout item but not its widget, so both are deleted. Without this
    // the rows of the previous run would stay above the new ones.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_usage)
        return;
    const qint64 total = m_usage->totalBytes;
    // With a total of 200 bytes, a project of 50 gets 0.25. A total of 0 gives 0 instead of a
    // division by zero.
    const auto fractionOf = [total](qint64 bytes) { return total > 0 ? double(bytes) / double(total) : 0.0; };
    const auto& entries = m_usage->projects;
    // The first kShownRows entries get a row each, in the order the repository delivers them;
    // nothing is sorted here.
    const int shown = std::min<int>(kShownRows, int(entries.size()));
    for (int i = 0; i < shown; ++i) {
        const ProjectStorageEntry& e = entries[size_t(i)];
        m_rows->addWidget(new UsageRow(e.title, fractionOf(e.bytes), formatBytes(e.bytes), this));
    }
    // The remaining entries are summed into one closing row, which is left out when they add up to
    // nothing.
    qint64 rest = 0;
    for (size_t i = size_t(shown); i < entries.size(); ++i)
        rest += entries[i].bytes;
    if (rest > 0)
        m_rows->addWidget(new UsageRow(t.settingsCardsStorageMore(), fractionOf(rest), formatBytes(rest), this));
}

FutureTask<void> StorageCard::loadPaths()
{
    if (!m_deps.repository || !m_deps.executor)
        co_return;
    // The worker gets the repository pointer and a copy of the function, not `this`, so it does
    // not touch the card from another thread.
    ProjectRepository* repository = m_deps.repository;
    auto suggestions = m_deps.suggestions;
    struct Paths {
        QString current;
        QList<StoragePathOption> suggestions;
    };
    // Asking the platform for its folders may wait; the root path needs the repository.
    // (Each future is made before its co_await: no temporary lives across a suspension.)
    QFuture<Paths> reading = m_deps.executor->run([repository, suggestions] {
        return Paths{repository->currentImagesRootPath(), suggestions ? suggestions() : QList<StoragePathOption>{}};
    });
    const Paths paths = co_await awaitFuture(this, reading);
    m_currentPath = paths.current;
    m_suggestions = paths.suggestions;
    // The buttons must exist before refresh() runs, because refresh() sets their enabled state.
    refreshSuggestions();
    refresh();
}

FutureTask<void> StorageCard::loadUsage()
{
    if (!m_deps.repository || !m_deps.executor)
        co_return;
    // A counter, because loads can overlap, for example when the one from the constructor is still
    // running as apply() starts another. The count goes 1, 2, then back to 1 when the first ends,
    // so the spinner stays until the second brings it to 0.
    ++m_usageLoads;
    m_usageLoading = true;
    refreshUsage();
    ProjectRepository* repository = m_deps.repository;
    std::optional<ImageStorageUsage> computed;
    QFuture<ImageStorageUsage> walking = m_deps.executor->run([repository] { return repository->imageStorageUsage(); });
    try {
        computed = co_await awaitFuture(this, walking);
    } catch (...) {
        // The figures shown before stay; the user can ask again.
    }
    --m_usageLoads;
    m_usageLoading = m_usageLoads > 0;
    // Moving out of an optional leaves it engaged, so the same test below still tells whether a
    // result came in.
    if (computed)
        m_usage = std::move(computed);
    refreshUsage();
    if (computed)
        emit usageShown();
}

// Marks the folder as pending and shows the row with the apply button; nothing is moved or saved
// yet. Blank paths are refused, but trimming serves that test alone and the path is kept as given.
void StorageCard::choose(const QString& path)
{
    if (m_applying || path.trimmed().isEmpty())
        return;
    m_pendingPath = path;
    refresh();
}

void StorageCard::pickFolder()
{
    if (m_applying)
        return;
    const AppLocalizations& t = uiTexts(this);
    std::optional<QString> picked;
    bool available = bool(m_deps.files.chooseFolder);
    if (available) {
        try {
            picked = m_deps.files.chooseFolder(this, t.settingsCardsStoragePickTitle());
        } catch (...) {
            available = false;
        }
    }
    // Covers both a missing chooser and one that throws. A cancelled dialog is a different case:
    // it yields no path or an empty one and passes without a message.
    if (!available) {
        showSnack(this, t.settingsCardsStoragePickUnavailable());
        return;
    }
    if (picked && !picked->isEmpty())
        choose(*picked);
}

// Called by the checkbox and from code. Setting the box from code emits toggled and leads back
// here once; by then the box matches, so it ends there.
void StorageCard::setMoveExisting(bool move)
{
    m_moveExisting = move;
    if (m_move->isChecked() != move)
        m_move->setChecked(move);
}

FutureTask<void> StorageCard::apply()
{
    if (!m_pendingPath || m_applying || !m_deps.repository || !m_deps.executor)
        co_return;
    m_applying = true;
    refresh();
    // Path and choice are copied before the first suspension, so the running switch keeps its
    // values even if setMoveExisting() is called meanwhile.
    const QString path = *m_pendingPath;
    const bool move = m_moveExisting;
    ProjectRepository* repository = m_deps.repository;
    std::optional<QString> failure;
    try {
        QFuture<void> switching = m_deps.executor->run([repository, path, move] { repository->setImagesRoot(path, move); });
        co_await awaitFuture(this, switching);
        // Saved after the repository has switched; if setImagesRoot() throws, the setting keeps
        // the old folder.
        if (m_deps.settings)
            m_deps.settings->setImagesRootPath(path);
        QFuture<void> paths = loadPaths().future();
        co_await awaitFuture(this, paths);
        // Cleared after loadPaths() has stored the new current path, so the label does not fall
        // back to the old folder in between. A failure before this line leaves the pending row in
        // place for another try.
        m_pendingPath.reset();
        refresh();
        // The controls stay locked until the recount is done as well. loadUsage() catches a failed
        // count itself, so that does not turn a successful switch into an error message.
        QFuture<void> usage = loadUsage().future();
        co_await awaitFuture(this, usage);
    } catch (...) {
        failure = errorSnackText(std::current_exception());
    }
    // Reached after success and failure alike, since the catch stores the text instead of
    // returning; otherwise the card would stay locked.
    m_applying = false;
    refresh();
    const AppLocalizations& t = uiTexts(this);
    showSnack(this, failure ? t.settingsCardsError(*failure) : t.settingsCardsStorageSaved());
}

#include "moc_settings_storage_card.cpp"
