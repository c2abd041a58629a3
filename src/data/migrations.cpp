/*
 * Describes the database's upgrade path as data: for each schema version a list of actions, namely
 * new columns, new tables, data statements and markers for index and grid work. Nothing here runs
 * SQL; buildSteps fills the list through a small chained builder, and schemaUpgradeSteps builds it
 * once and hands out that same list. Two functions produce SQL text from it or beside it:
 * cellRemapStatements converts cover cells from a 3x3 to a 5x5 grid, and schemaStatementsAtVersion
 * recreates an older schema by taking the current tables and leaving out what later steps bring. A
 * new column or table therefore has to appear both in the table schemas and in a step.
 */
#include "data/migrations.h"

#include "data/schema/tables.h"

#include <QSet>

namespace {

// Data statements of the steps, quoted as earlier releases ran them.
const char* const k8a = "UPDATE scenes SET created_at = updated_at WHERE created_at IS NULL";
// Fills only rows that have no creation time yet, with the last update as the nearest known time.
// Rows that already have one are left alone.
const char* const k8b = "UPDATE characters SET created_at = updated_at WHERE created_at IS NULL";
const char* const k8c = "UPDATE story_entities SET created_at = updated_at WHERE created_at IS NULL";
// Each subject's single reference file becomes its primary reference image row.
const char* const k8d =
    "INSERT INTO reference_images (id, project_id, owner_kind, owner_id, file_name, is_primary, sort_index, "
    "created_at) SELECT id || '__ref', project_id, 'character', id, reference_image_file, 1, 0, updated_at "
    "FROM characters WHERE reference_image_file IS NOT NULL";
// Same as for the characters, except that owner_kind comes from the row's own kind. The new id is
// derived from the owner: entity "e1" gets the image row "e1__ref".
const char* const k8e =
    "INSERT INTO reference_images (id, project_id, owner_kind, owner_id, file_name, is_primary, sort_index, "
    "created_at) SELECT id || '__ref', project_id, kind, id, reference_image_file, 1, 0, updated_at "
    "FROM story_entities WHERE reference_image_file IS NOT NULL";
// The reverse of the step 8 fill: here updated_at is taken from created_at. k8d and k8e insert
// without naming updated_at, so where it is still NULL on those rows this statement fills it: a
// character last updated at 500 gets an image row created at 500, then updated_at 500.
const char* const k21a = "UPDATE reference_images SET updated_at = created_at WHERE updated_at IS NULL";
const char* const k21b = "UPDATE book_assets SET updated_at = created_at WHERE updated_at IS NULL";
const char* const k21c = "UPDATE image_versions SET updated_at = created_at WHERE updated_at IS NULL";
// A scene's active version is the first version showing its current image file.
const char* const k22a = "UPDATE scenes SET active_image_version_id = (  SELECT iv.id FROM image_versions iv   "
                         "WHERE iv.scene_id = scenes.id     AND iv.file_name = scenes.image_file LIMIT 1) "
                         "WHERE image_file IS NOT NULL";
// The back-cover show flags become cells of the 3x3 grid (6, 7, 8 = bottom row).
const char* const k76a =
    "UPDATE projects SET back_cover_author_cell = CASE WHEN back_cover_show_author THEN 7 ELSE -1 END, "
    "back_cover_publisher_cell = CASE WHEN back_cover_show_publisher THEN 7 ELSE -1 END, "
    "back_cover_isbn_cell = CASE WHEN back_cover_show_meta THEN 8 ELSE -1 END, "
    "back_cover_url_cell = CASE WHEN back_cover_show_meta THEN 6 ELSE -1 END, "
    "back_cover_barcode_cell = CASE WHEN back_cover_show_isbn_barcode THEN 6 ELSE -1 END";

/// Collects the steps in the order they are declared.
class StepBuilder {
public:
    // The builder owns nothing and writes straight into the given step, so the step must outlive
    // the chain of calls.
    explicit StepBuilder(UpgradeStep& step) : m_step(step) {}

    // Each column becomes an action of its own, in the order listed.
    StepBuilder& add(const char* table, std::initializer_list<const char*> columns)
    {
        for (const char* column : columns)
            push({UpgradeAction::Kind::AddColumn, QString::fromLatin1(table), QString::fromLatin1(column), {}});
        return *this;
    }
    // The action carries the table's name alone; its columns are not recorded in the step.
    StepBuilder& create(const char* table)
    {
        return push({UpgradeAction::Kind::CreateTable, QString::fromLatin1(table), {}, {}});
    }
    // The texts are read as Latin-1, so a statement should stay plain ASCII; a UTF-8 character
    // would turn into several wrong ones.
    StepBuilder& statements(std::initializer_list<const char*> sql)
    {
        for (const char* text : sql)
            push({UpgradeAction::Kind::Statement, {}, {}, QString::fromLatin1(text)});
        return *this;
    }
    // This action and the two below are bare markers without table, column or SQL; whoever carries
    // out the steps has to act on the kind alone.
    StepBuilder& indexes() { return push({UpgradeAction::Kind::IndexList, {}, {}, {}}); }
    StepBuilder& primaryReferenceIndex() { return push({UpgradeAction::Kind::PrimaryReferenceIndex, {}, {}, {}}); }
    StepBuilder& cellRemap() { return push({UpgradeAction::Kind::CellRemap, {}, {}, {}}); }

private:
    StepBuilder& push(UpgradeAction action)
    {
        m_step.actions.push_back(std::move(action));
        return *this;
    }
    // Refers to an element of the vector in buildSteps. A chain has to be finished before the next
    // step is appended, since a growing vector may move its elements.
    UpgradeStep& m_step;
};

// Steps stand in ascending version order, and the order of calls inside a step counts as well:
// columns and tables come before the statements that fill them.
std::vector<UpgradeStep> buildSteps()
{
    std::vector<UpgradeStep> steps;
    // Room for the 97 steps below, versions 2 to 99 without 93, so the vector does not reallocate
    // while it is filled.
    steps.reserve(97);
    // Appends an empty step and returns a builder bound to it, so that each line below reads as
    // one version.
    const auto step = [&](int version) -> StepBuilder {
        steps.push_back(UpgradeStep{version, {}});
        return StepBuilder(steps.back());
    };
    step(2).add("scenes", {"layout"});
    step(3).add("projects", {"summary", "setting", "max_pages", "min_words", "max_words", "color_mode",
        "font_family"}).create("characters").create("image_versions");
    step(4).add("projects", {"source_story"});
    step(5).create("story_entities");
    step(6).add("scenes", {"title"}).create("book_assets");
    step(7).add("scenes", {"page_mode"}).add("projects", {"cover_show_title", "cover_show_author"});
    // The statements must stay last: they write the created_at columns and the reference_images
    // table that this same step adds.
    step(8).add("projects", {"back_cover_image_file", "back_cover_text", "page_format", "custom_width_mm",
        "custom_height_mm"}).add("scenes", {"text_align", "created_at"}).add("characters",
        {"created_at"}).add("story_entities", {"created_at"}).add("book_assets", {"title", "doc_file",
        "doc_name"}).create("reference_images").statements({k8a, k8b, k8c, k8d, k8e});
    step(9).create("scene_refs");
    step(10).add("image_versions", {"style"});
    step(11).add("projects", {"generated_image_count"});
    step(12).add("book_assets", {"group"});
    step(13).add("projects", {"image_aspect", "image_resolution"});
    step(14).add("scenes", {"contains_text", "text_content"}).add("story_entities", {"contains_text", "text_content"});
    step(15).create("sync_tombstones").create("sync_state");
    step(16).add("projects", {"published_at"});
    step(17).add("projects", {"locked"});
    step(18).add("projects", {"subtitle"});
    step(19).add("projects", {"cover_prompt", "cover_style"}).add("reference_images", {"prompt", "style"});
    step(20).add("scenes", {"blank_before", "blank_after"});
    // The columns come first because the three statements fill them; the index actions follow once
    // the rows have their values.
    step(21).add("reference_images", {"updated_at"}).add("book_assets", {"updated_at"}).add("image_versions",
        {"updated_at"}).statements({k21a, k21b, k21c}).indexes().primaryReferenceIndex();
    // k22a writes the column added just before it. A scene whose image file matches none of its
    // versions gets NULL from the subquery.
    step(22).add("scenes", {"active_image_version_id"}).statements({k22a});
    step(23).add("projects", {"isbn"});
    step(24).add("projects", {"dedication_text"});
    step(25).add("projects", {"edition", "printed_in", "show_imprint"});
    step(26).add("projects", {"cover_title_position", "cover_fit", "cover_scrim", "back_cover_layout", "back_cover_fit",
        "back_cover_show_meta"});
    step(27).add("scenes", {"image_effect", "text_effect"});
    step(28).add("scenes", {"sound_effect", "particle_effect", "audio_file", "presenter_note", "find_label", "find_x",
        "find_y", "find_radius"});
    step(29).add("characters", {"aliases", "note", "category"}).add("story_entities", {"aliases", "note", "category"});
    step(30).add("scenes", {"reviewed"});
    step(31).add("projects", {"status"});
    step(32).add("projects", {"cinema_settings"});
    step(33).add("projects", {"author_photo_file"});
    step(34).create("authors").add("projects", {"author_id"});
    step(35).add("projects", {"show_author_page", "author_bio"});
    step(36).add("projects", {"language"});
    step(37).add("projects", {"dedication_symbol"});
    step(38).add("projects", {"author_gender"}).add("authors", {"gender"});
    step(39).add("scenes", {"original_image_version_id"});
    step(40).add("projects", {"author_bio_align", "author_photo_position"});
    step(41).add("projects", {"spine_show_title", "spine_show_author", "spine_show_publisher", "spine_title_align",
        "spine_author_align", "spine_publisher_align"});
    step(42).create("asset_image_versions");
    step(43).add("projects", {"cover_show_publisher", "back_cover_show_author", "back_cover_show_publisher"});
    step(44).add("projects", {"pod_sku"});
    step(45).add("projects", {"cover_refs", "back_refs"});
    step(46).add("projects", {"back_cover_show_summary"});
    step(47).add("projects", {"cover_color"});
    step(48).add("scenes", {"prompt_blocks"});
    step(49).add("scenes", {"image_aspect"});
    step(50).add("projects", {"generated_draft_count", "generated_standard_count", "generated_high_count"});
    step(51).add("projects", {"line_height"});
    step(52).add("scenes", {"editor_notes"});
    step(53).add("projects", {"style_reference_files"});
    step(54).add("projects", {"tts_voice"});
    step(55).add("scenes", {"alt_text"});
    step(56).add("projects", {"cover_audio_file", "dedication_audio_file"});
    step(57).add("scenes", {"narration_sfx_before", "narration_sfx_after"});
    step(58).add("projects", {"marketing_kit"});
    step(59).add("projects", {"story_bible"});
    step(60).add("projects", {"plot"});
    step(61).add("projects", {"book_format", "text_status"}).create("story_versions");
    step(62).add("projects", {"plot_structure"});
    step(63).add("projects", {"cover_title_align", "back_cover_text_align"});
    step(64).add("scenes", {"content_template_version_id"});
    step(65).add("projects", {"cover_template_version_id", "back_template_version_id"});
    step(66).add("projects", {"show_dedication"});
    step(67).add("projects", {"drop_cap"});
    step(68).add("projects", {"show_page_numbers"});
    step(69).add("projects", {"bleed_margin_active", "bleed_margin_mm", "cover_bleed_margin_mm"});
    step(70).add("projects", {"cover_page_width_mm", "cover_page_height_mm"});
    step(71).add("projects", {"spine_width_mm"});
    step(72).add("projects", {"back_cover_show_isbn_barcode"});
    step(73).create("isbn_pool");
    step(74).add("projects", {"spine_text_color", "spine_font_family"});
    step(75).add("projects", {"cover_title_cell", "cover_author_cell", "cover_publisher_cell", "cover_isbn_cell"});
    // k76a reads show flags that came with steps 26, 43 and 72, so it cannot move ahead of them.
    // It sets five of the six new columns; the blurb cell is not among them and keeps its column
    // default, which cellRemapStatements takes into account.
    step(76).add("projects", {"back_cover_blurb_cell", "back_cover_author_cell", "back_cover_publisher_cell",
        "back_cover_isbn_cell", "back_cover_url_cell", "back_cover_barcode_cell"}).statements({k76a});
    step(77).create("scene_text_versions");
    step(78).add("scenes", {"page_type"});
    // Has to follow steps 75 and 76, which bring the cell columns, and may run only once on a
    // database: cell 8 becomes 24, and a second pass would turn 24 into 80, far outside the 5x5
    // grid.
    step(79).cellRemap();
    step(80).add("projects", {"back_cover_text_in_image"});
    step(81).add("projects", {"cover_text_in_image"});
    step(82).create("imprints");
    step(83).add("projects", {"show_publisher_page", "listed_in_publisher", "publisher_order", "publisher_format_label",
        "publisher_year"});
    step(84).add("imprints", {"publisher_heading", "publisher_show_covers"});
    step(85).add("projects", {"special_page_font_family"});
    // The table of sets arrives together with the columns that name a set; step 87 gives the same
    // set_id to two more tables.
    step(86).create("image_sets").add("image_versions", {"set_id"}).add("projects", {"active_image_set_id"});
    step(87).add("reference_images", {"set_id"}).add("asset_image_versions", {"set_id"});
    step(88).add("image_sets", {"style_ref_files"});
    step(89).add("projects", {"publisher_use_image", "publisher_style_ref_file", "publisher_image_file",
        "author_use_image", "author_style_ref_file", "author_image_file", "dedication_use_image",
        "dedication_style_ref_file", "dedication_image_file"});
    step(90).add("projects", {"publisher_prompt"});
    step(91).add("reference_images", {"view_kind"});
    step(92).add("scenes", {"hidden"});
    // There is no step 93, so a step must be looked up by its version and not by its position:
    // version 92 is at index 90, version 94 at index 91.
    step(94).add("projects", {"dedication_page_side"});
    step(95).add("projects", {"back_cover_title_cell", "back_cover_template"});
    step(96).add("projects", {"cover_subtitle_cell", "cover_template", "cover_lettering"});
    step(97).add("projects", {"cover_text_color", "cover_text_shadow", "cover_title_font", "cover_scene_choices",
        "back_cover_use_cover"});
    step(98).add("projects", {"back_cover_blurb", "back_cover_text_color", "back_cover_text_shadow",
        "back_cover_text_font", "back_cover_scrim", "back_cover_scene_choices", "back_cover_age_text",
        "back_cover_age_cell", "back_cover_qr_url", "back_cover_qr_cell", "back_cover_logo_cell",
        "back_cover_series_text", "back_cover_series_cell", "back_cover_quote_text", "back_cover_quote_cell",
        "back_cover_price_addon", "back_cover_logo_file"});
    // The highest version in the list. A later step goes below this line with a higher number,
    // which keeps the order ascending.
    step(99).add("projects", {"back_cover_lettering"});
    return steps;
}

} // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<UpgradeStep>& schemaUpgradeSteps()
{
    static const std::vector<UpgradeStep> steps = buildSteps();
    return steps;
}

// The order is part of the contract: cellRemapStatements goes by position, with the four cover
// cells at 0 to 3 and the blurb cell at 4. Cell columns from steps after 79, such as
// cover_subtitle_cell, do not belong here, because they arrive after the grid has changed and must
// not be converted.
const QStringList& coverCellColumns()
{
    static const QStringList columns{
        QStringLiteral("cover_title_cell"),          QStringLiteral("cover_author_cell"),
        QStringLiteral("cover_publisher_cell"),      QStringLiteral("cover_isbn_cell"),
        QStringLiteral("back_cover_blurb_cell"),     QStringLiteral("back_cover_author_cell"),
        QStringLiteral("back_cover_publisher_cell"), QStringLiteral("back_cover_isbn_cell"),
        QStringLiteral("back_cover_url_cell"),       QStringLiteral("back_cover_barcode_cell"),
    };
    return columns;
}

// One UPDATE for each column that still holds 3x3 numbers, where from is the version the upgrade
// started at. Starting at 74 gives five statements, at 75 nine, and from 76 on all ten. The last
// five columns are converted in each case: even when step 76 has only just added them, k76a has
// filled them with 3x3 numbers.
QStringList cellRemapStatements(int from)
{
    // Columns added by this same upgrade already hold a 5x5 default: the four
    // cover cells come with step 75, the blurb cell with step 76.
    QStringList statements;
    for (qsizetype i = 0; i < coverCellColumns().size(); ++i) {
        if (i < 4 && from < 75)
            continue;
        if (i == 4 && from < 76)
            continue;
        const QString& c = coverCellColumns()[i];
        // Rows and columns 0, 1, 2 become 0, 2, 4 of the larger grid, so corners stay corners and
        // the centre stays the centre: cell 4 gives 1 * 10 + 1 * 2 = 12, and cell 7 gives 2 * 10 +
        // 1 * 2 = 22. This relies on SQL's integer division. Negative values, such as the -1 that
        // k76a writes for a flag that is off, are kept, and NULL stays NULL.
        statements.append(QStringLiteral("UPDATE projects SET ") + c + QStringLiteral(" = CASE WHEN ") + c
                          + QStringLiteral(" < 0 THEN ") + c + QStringLiteral(" ELSE (") + c
                          + QStringLiteral(" / 3) * 10 + (") + c + QStringLiteral(" % 3) * 2 END"));
    }
    return statements;
}

// Works backwards from the current schema, so the definitions are those of today, and only tables
// come out, without indexes or data. Version 1 gives the tables and columns that no step adds; 99
// or higher leaves nothing out.
QStringList schemaStatementsAtVersion(int version)
{
    QSet<QString> createdLater;
    QSet<QString> addedLater; // "table.column"
    // Only steps above the asked version count, so the version's own step is included. For version
    // 34 the authors table is there, but without gender, which step 38 adds.
    for (const UpgradeStep& step : schemaUpgradeSteps()) {
        for (const UpgradeAction& action : step.actions) {
            if (action.kind == UpgradeAction::Kind::CreateTable && step.version > version)
                createdLater.insert(action.table);
            if (action.kind == UpgradeAction::Kind::AddColumn && step.version > version)
                addedLater.insert(action.table + QLatin1Char('.') + action.column);
        }
    }
    QStringList statements;
    for (const TableSchema* table : allTableSchemas()) {
        const QString name = QString::fromLatin1(table->sqlName);
        // A table created later is dropped as a whole, whatever its columns say.
        if (createdLater.contains(name))
            continue;
        QStringList parts;
        // Columns keep the order of the current schema, which can differ from a database that
        // gained them one by one at the end of the table.
        for (const ColumnDef& column : table->columns) {
            if (!addedLater.contains(name + QLatin1Char('.') + QLatin1String(column.sqlName)))
                parts.append(column.definitionSql());
        }
        // The key is written as a table constraint, which also allows keys of several columns.
        // Each table must name at least one, because an empty PRIMARY KEY () is not valid SQL.
        QStringList key;
        for (const char* column : table->primaryKey)
            key.append(QLatin1Char('"') + QLatin1String(column) + QLatin1Char('"'));
        // The three texts go in with a single arg call, so a "%1" that happened to stand inside a
        // column definition would not be replaced in turn.
        statements.append(QStringLiteral("CREATE TABLE \"%1\" (%2, PRIMARY KEY (%3))")
                              .arg(name, parts.join(QStringLiteral(", ")), key.join(QStringLiteral(", "))));
    }
    return statements;
}
