#pragma once

#include <QString>
#include <QStringList>
#include <vector>

/// One change inside a schema upgrade step.
struct UpgradeAction {
    enum class Kind {
        AddColumn,             ///< `table`.`column` with its current definition, kept when present
        CreateTable,           ///< `table` with its current definition, when missing
        Statement,             ///< a data statement, `sql`
        IndexList,             ///< the plain indexes of AppDatabase::indexStatements()
        PrimaryReferenceIndex, ///< one primary reference per owner plus its unique index
        CellRemap,             ///< cover cells from the 3x3 grid to the 5x5 grid
    };
    Kind kind;
    QString table;
    QString column;
    QString sql;
};

/// The changes that bring a file from any lower version up to `version`.
struct UpgradeStep {
    int version;
    std::vector<UpgradeAction> actions;
};

/// The whole schema history, in ascending order of version (2 to 99; there is
/// no step 93). A file at version `from` gets every step whose version is above it.
const std::vector<UpgradeStep>& schemaUpgradeSteps();

/// The cover cell columns moved from the 3x3 to the 5x5 grid by step 79, in order.
const QStringList& coverCellColumns();

/// The statements of the cell remap for a file upgraded from `from`. Columns that
/// the same upgrade has just added hold their 5x5 default and are left out.
QStringList cellRemapStatements(int from);

/// The CREATE TABLE statements of a file written at `version` (1 to 99), as
/// the step history implies: the tables that existed then, each with the
/// columns it had. Used to build files of earlier releases for checks.
QStringList schemaStatementsAtVersion(int version);
