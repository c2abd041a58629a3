#!/usr/bin/env python3
"""Generates the row records, update records and table definitions of the
local database from src/data/schema/tables.schema.

Usage: gen_schema.py <tables.schema> <output dir>
       gen_schema.py --remote <tables.schema> <remote_columns.rules> <output dir>
Writes (each only when changed)
  <output dir>/records/tables.{h,cpp}      the plain records, without any database type
  <output dir>/data/schema/tables.{h,cpp}  schemas, column maps and row mappings
or, with --remote,
  <output dir>/services/sync/remote_columns.{h,cpp}  backend column maps of the synchronised tables
"""
import os
import re
import sys

KINDS = {
    'text':    dict(cpp='QString',  read='readText',    readn='readTextOrNull',    zero='QString()'),
    'integer': dict(cpp='qint64',   read='readInteger', readn='readIntegerOrNull', zero='0'),
    'real':    dict(cpp='double',   read='readReal',    readn='readRealOrNull',    zero='0.0'),
    'bool':    dict(cpp='bool',     read='readBool',    readn='readBoolOrNull',    zero='false'),
    'time':    dict(cpp='DateTime', read='readTime',    readn='readTimeOrNull',    zero='DateTime()'),
}
KIND_ENUM = {'text': 'Text', 'integer': 'Integer', 'real': 'Real', 'bool': 'Bool', 'time': 'Time'}


class Column:
    def __init__(self, sql, kind, nullable, ref, default):
        self.sql, self.kind, self.nullable, self.ref, self.default = sql, kind, nullable, ref, default
        self.field = re.sub(r'_([a-z0-9])', lambda m: m.group(1).upper(), sql)

    @property
    def base_type(self):
        return KINDS[self.kind]['cpp']

    @property
    def cpp_type(self):
        return f'std::optional<{self.base_type}>' if self.nullable else self.base_type

    @property
    def constraint(self):
        if self.kind == 'bool':
            return f'CHECK ("{self.sql}" IN (0, 1))'
        if self.ref:
            return f'REFERENCES {self.ref} (id) ON DELETE CASCADE'
        return None

    @property
    def required(self):
        return not self.nullable and self.default is None

    def default_cpp(self):
        d = self.default
        if self.nullable:
            return 'std::nullopt'
        if d is None:
            return KINDS[self.kind]['zero']
        if self.kind == 'text':
            if not (d.startswith("'") and d.endswith("'")):
                raise SystemExit(f'text default of {self.sql} must be quoted: {d}')
            inner = d[1:-1].replace("''", "'")
            return 'QStringLiteral(' + cstr(inner) + ')'
        if self.kind == 'integer':
            int(d)
            return f'qint64({d})'
        if self.kind == 'real':
            float(d)
            if '.' not in d:
                raise SystemExit(f'real default of {self.sql} must keep its decimal point: {d}')
            return d
        if self.kind == 'bool':
            if d not in ('0', '1'):
                raise SystemExit(f'bool default of {self.sql} must be 0 or 1: {d}')
            return 'true' if d == '1' else 'false'
        if self.kind == 'time':
            return 'DateTime::now()'
        raise SystemExit('unknown kind')


class Table:
    def __init__(self, sql, table_class, row, companion, accessor, pk, copywith):
        self.sql, self.table_class, self.row = sql, table_class, row
        self.companion = None if companion == '-' else companion
        self.accessor, self.pk, self.copywith = accessor, pk, copywith
        self.columns = []


def cstr(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def parse(path):
    tables = []
    for lineno, raw in enumerate(open(path, encoding='utf-8'), 1):
        line = raw.rstrip('\n')
        if not line.strip() or line.lstrip().startswith('#'):
            continue
        if line.startswith('table '):
            parts = line.split()
            pk = None
            copywith = False
            for p in parts[6:]:
                if p.startswith('pk='):
                    pk = p[3:].split(',')
                elif p == 'copywith':
                    copywith = True
                else:
                    raise SystemExit(f'{path}:{lineno}: unknown table option {p}')
            tables.append(Table(parts[1], parts[2], parts[3], parts[4], parts[5], pk, copywith))
            continue
        if not tables:
            raise SystemExit(f'{path}:{lineno}: column outside a table')
        m = re.match(r'\s+(\w+)\s+(\w+)\s+(null|notnull)(?:\s+ref\s+(\w+))?(?:\s+default\s+(.+))?\s*$', line)
        if not m:
            raise SystemExit(f'{path}:{lineno}: cannot read column line: {line}')
        sql, kind, nul, ref, default = m.groups()
        if kind not in KINDS:
            raise SystemExit(f'{path}:{lineno}: unknown kind {kind}')
        if nul == 'null' and default is not None:
            raise SystemExit(f'{path}:{lineno}: a nullable column has no DEFAULT')
        tables[-1].columns.append(Column(sql, kind, nul == 'null', ref, default.strip() if default else None))
    for t in tables:
        if len(t.columns) > 256:
            raise SystemExit(f'{t.sql} has more than 256 columns, more than a StatementKey names')
        names = [c.sql for c in t.columns]
        for k in t.pk:
            if k not in names:
                raise SystemExit(f'primary key column {k} missing in {t.sql}')
    return tables


def each_column(w, t, owner, statement):
    """One statement per column; a nullable column's only when it is set or
    `nullToAbsent` is false. `statement(index, column, field)` gives its text."""
    for i, c in enumerate(t.columns):
        field = owner + c.field
        if c.nullable:
            w(f'    if (!nullToAbsent || {field})')
            w('        ' + statement(i, c, field))
        else:
            w('    ' + statement(i, c, field))


def record_header(tables):
    """records/tables.h: the plain records, free of any database type."""
    o = []
    w = o.append
    w('// Generated by tools/gen_schema.py from src/data/schema/tables.schema. Do not edit.')
    w('#pragma once')
    w('')
    w('#include "utils/date_time.h"')
    w('#include "utils/json.h"')
    w('#include "utils/value.h"')
    w('')
    w('#include <QString>')
    w('#include <cstddef>')
    w('#include <optional>')
    w('')
    for t in tables:
        if t.companion:
            w(f'struct {t.companion};')
    w('')
    for t in tables:
        w(f'/// One complete row of `{t.sql}` ({len(t.columns)} columns).')
        w(f'struct {t.row} {{')
        for c in t.columns:
            w(f'    {c.cpp_type} {c.field};')
        w('')
        w('    /// Every field, times as milliseconds since the epoch.')
        w('    Json toJson() const;')
        w('    QString toString() const;')
        w(f'    bool operator==(const {t.row}& other) const;')
        w('    size_t hash() const;')
        w('    /// NOT NULL columns at their DEFAULT, nullable ones null, required ones empty.')
        w(f'    static {t.row} withDefaults();')
        if t.companion:
            w(f'    {t.companion} toCompanion(bool nullToAbsent) const;')
        if t.copywith:
            w('')
            w('    /// Arguments of copyWith: an absent value keeps the field; for a')
            w('    /// nullable field a present nullopt clears it.')
            w('    struct Changes {')
            for c in t.columns:
                if c.sql in t.pk or c.sql == 'created_at':
                    continue
                w(f'        Value<{c.cpp_type}> {c.field};')
            w('    };')
            w(f'    {t.row} copyWith(const Changes& changes) const;')
        w('};')
        w(f'inline size_t qHash(const {t.row}& record, size_t seed = 0) noexcept {{ return record.hash() ^ seed; }}')
        w('')
        if t.companion:
            w(f'/// Any subset of the columns of `{t.sql}`; only present values are written.')
            w(f'struct {t.companion} {{')
            for c in t.columns:
                w(f'    Value<{c.cpp_type}> {c.field};')
            w('    Value<qint64> rowid;')
            w('')
            w('    QString toString() const;')
            w(f'    bool operator==(const {t.companion}& other) const;')
            w('    size_t hash() const;')
            req = [c for c in t.columns if c.required]
            if t.sql == 'imprints':
                args = ', '.join(f'{c.cpp_type} {c.field}' for c in req)
                w('    /// Insert form: the columns required on insert are mandatory.')
                w(f'    static {t.companion} insert({args});')
            w('};')
            w(f'inline size_t qHash(const {t.companion}& record, size_t seed = 0) noexcept {{ return record.hash() ^ seed; }}')
            w('')
    return '\n'.join(o) + '\n'


def gen_header(tables):
    """data/schema/tables.h: the SQL side of the records."""
    o = []
    w = o.append
    w('// Generated by tools/gen_schema.py from src/data/schema/tables.schema. Do not edit.')
    w('#pragma once')
    w('')
    w('#include "data/schema/table_info.h"')
    w('#include "records/tables.h"')
    w('')
    w('#include <array>')
    w('#include <optional>')
    w('')
    for t in tables:
        w(f'template <>')
        w(f'const TableSchema& tableSchemaOf<{t.row}>();')
        if t.companion:
            w(f'template <>')
            w(f'const TableSchema& tableSchemaOf<{t.companion}>();')
        w('')
        w(f'/// Column values of a `{t.row}` in column order; with `nullToAbsent` null fields are left out.')
        w(f'ColumnMap toColumns(const {t.row}& record, bool nullToAbsent);')
        w('/// The columns of toColumns() without building a map: `visit(index, field)`')
        w('/// for each, in column order, `index` counting all columns of the table.')
        w('template <class Visit>')
        w(f'void visitColumns(const {t.row}& record, [[maybe_unused]] bool nullToAbsent, Visit&& visit)')
        w('{')
        each_column(w, t, 'record.', lambda i, c, f: f'visit({i}, {f});')
        w('}')
        if t.companion:
            w(f'/// The present columns of a `{t.companion}`.')
            w(f'ColumnMap toColumns(const {t.companion}& companion);')
        w('')
        w(f'/// Table definition of `{t.sql}`.')
        w(f'class {t.table_class} : public TableInfo {{')
        w('public:')
        w(f'    using Row = {t.row};')
        w(f'    explicit {t.table_class}(AppDatabase* db = nullptr, QString alias = {{}});')
        w(f'    {t.table_class} createAlias(const QString& alias) const;')
        w('    /// Row mapping: each column under "<prefix>.<column>" when a prefix is given.')
        w(f'    {t.row} map(const RowMap& row, const QString& tablePrefix = {{}}) const;')
        w('    /// Row mapping by position: the same record from the current row of a')
        w('    /// statement whose column positions `layout` holds.')
        w(f'    {t.row} map(const SqlRow& row, const ResultLayout& layout) const;')
        w('};')
        w('')
    w(f'/// The {len(tables)} table schemas in creation order.')
    w(f'const std::array<const TableSchema*, {len(tables)}>& allTableSchemas();')
    w('')
    w('/// One table definition per table, bound to a database object, without alias.')
    w('class DatabaseTables {')
    w('public:')
    w('    explicit DatabaseTables(AppDatabase* db)')
    w('        : ' + ', '.join(f'm_{t.accessor}(db)' for t in tables))
    w('    {')
    w('    }')
    for t in tables:
        w(f'    const {t.table_class}& {t.accessor}() const {{ return m_{t.accessor}; }}')
    w('    /// All table definitions in creation order.')
    w(f'    std::array<const TableInfo*, {len(tables)}> allTables() const')
    w('    {')
    w('        return {' + ', '.join(f'&m_{t.accessor}' for t in tables) + '};')
    w('    }')
    w('')
    w('private:')
    for t in tables:
        w(f'    {t.table_class} m_{t.accessor};')
    w('};')
    return '\n'.join(o) + '\n'


def write_expr(c, v):
    return f'sqlconv::write({v})'


def json_expr(c, v):
    if c.nullable:
        inner = json_expr_plain(c, f'(*{v})')
        return f'({v} ? Json({inner}) : Json(nullptr))'
    return json_expr_plain(c, v)


def json_expr_plain(c, v):
    if c.kind == 'text':
        return f'{v}.toStdString()'
    if c.kind == 'time':
        return f'{v}.millisecondsSinceEpoch()'
    return v


def hash_expr(c, v):
    if c.nullable:
        return f'({v} ? ::qHash(*{v}, 1) : size_t(0x5bd1e995))'
    return f'::qHash({v}, 1)'


def record_source(tables):
    """records/tables.cpp: text form, equality, hashes, defaults and copies."""
    o = []
    w = o.append
    w('// Generated by tools/gen_schema.py from src/data/schema/tables.schema. Do not edit.')
    w('#include "records/tables.h"')
    w('#include "records/record_text.h"')
    w('')
    w('namespace {')
    w('inline size_t combineRecordHash(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b9 + (seed << 6) + (seed >> 2)); }')
    w('template <class T>')
    w('QString showRecordValue(const Value<T>& v) { return v.present() ? QStringLiteral("Value(") + recordtext::show(v.value()) + QLatin1Char(\')\') : QStringLiteral("Value.absent()"); }')
    w('} // namespace')
    w('')
    for t in tables:
        w(f'Json {t.row}::toJson() const')
        w('{')
        w('    Json j = Json::object();')
        for c in t.columns:
            w(f'    j["{c.field}"] = {json_expr(c, c.field)};')
        w('    return j;')
        w('}')
        w('')
        w(f'QString {t.row}::toString() const')
        w('{')
        parts = ' + QStringLiteral(", ") + '.join(f'QStringLiteral("{c.field}: ") + recordtext::show({c.field})' for c in t.columns)
        w(f'    return QStringLiteral("{t.row}(") + {parts} + QLatin1Char(\')\');')
        w('}')
        w('')
        w(f'bool {t.row}::operator==(const {t.row}& other) const')
        w('{')
        w('    return ' + '\n        && '.join(f'{c.field} == other.{c.field}' for c in t.columns) + ';')
        w('}')
        w('')
        w(f'size_t {t.row}::hash() const')
        w('{')
        w('    size_t h = 0;')
        for c in t.columns:
            w(f'    h = combineRecordHash(h, {hash_expr(c, c.field)});')
        w('    return h;')
        w('}')
        w('')
        w(f'{t.row} {t.row}::withDefaults()')
        w('{')
        w(f'    {t.row} r;')
        for c in t.columns:
            w(f'    r.{c.field} = {c.default_cpp()};')
        w('    return r;')
        w('}')
        w('')
        if t.companion:
            w(f'{t.companion} {t.row}::toCompanion(bool nullToAbsent) const')
            w('{')
            w(f'    {t.companion} c;')
            each_column(w, t, '', lambda i, c, f: f'c.{f} = {f};')
            w('    return c;')
            w('}')
            w('')
        if t.copywith:
            w(f'{t.row} {t.row}::copyWith(const Changes& changes) const')
            w('{')
            w(f'    {t.row} r = *this;')
            for c in t.columns:
                if c.sql in t.pk or c.sql == 'created_at':
                    continue
                w(f'    if (changes.{c.field}.present())')
                w(f'        r.{c.field} = changes.{c.field}.value();')
            w('    return r;')
            w('}')
            w('')
        if t.companion:
            w(f'QString {t.companion}::toString() const')
            w('{')
            parts = ' + QStringLiteral(", ") + '.join(f'QStringLiteral("{c.field}: ") + showRecordValue({c.field})' for c in t.columns)
            w(f'    return QStringLiteral("{t.companion}(") + {parts} + QStringLiteral(", rowid: ") + showRecordValue(rowid) + QLatin1Char(\')\');')
            w('}')
            w('')
            w(f'bool {t.companion}::operator==(const {t.companion}& other) const')
            w('{')
            w('    return ' + '\n        && '.join(f'{c.field} == other.{c.field}' for c in t.columns) + '\n        && rowid == other.rowid;')
            w('}')
            w('')
            w(f'size_t {t.companion}::hash() const')
            w('{')
            w('    size_t h = 0;')
            for c in t.columns:
                w(f'    if ({c.field}.present())')
                w(f'        h = combineRecordHash(h, {hash_expr(c, c.field + ".value()")} ^ {t.columns.index(c)});')
            w('    if (rowid.present())')
            w('        h = combineRecordHash(h, ::qHash(rowid.value(), 1));')
            w('    return h;')
            w('}')
            w('')
            if t.sql == 'imprints':
                req = [c for c in t.columns if c.required]
                args = ', '.join(f'{c.cpp_type} {c.field}' for c in req)
                w(f'{t.companion} {t.companion}::insert({args})')
                w('{')
                w(f'    {t.companion} c;')
                for c in req:
                    w(f'    c.{c.field} = std::move({c.field});')
                w('    return c;')
                w('}')
                w('')
    return '\n'.join(o) + '\n'


def gen_source(tables):
    """data/schema/tables.cpp: schemas, column maps and row mappings."""
    o = []
    w = o.append
    w('// Generated by tools/gen_schema.py from src/data/schema/tables.schema. Do not edit.')
    w('#include "data/schema/tables.h"')
    w('#include "data/schema/row_reading.h"')
    w('')
    for t in tables:
        cols = 'k' + t.row + 'Columns'
        w(f'static const ColumnDef {cols}[] = {{')
        for c in t.columns:
            d = cstr(c.default) if c.default is not None else 'nullptr'
            cons = cstr(c.constraint) if c.constraint else 'nullptr'
            w(f'    {{"{c.sql}", "{c.field}", ColumnKind::{KIND_ENUM[c.kind]}, {"true" if c.nullable else "false"}, {d}, {cons}}},')
        w('};')
        w(f'static const char* const k{t.row}Key[] = {{' + ', '.join(cstr(k) for k in t.pk) + '};')
        comp = cstr(t.companion) if t.companion else 'nullptr'
        w(f'static const TableSchema k{t.row}Schema{{"{t.sql}", "{t.table_class}", "{t.row}", {comp}, "{t.accessor}", {cols}, k{t.row}Key}};')
        w('')
        w(f'template <>')
        w(f'const TableSchema& tableSchemaOf<{t.row}>() {{ return k{t.row}Schema; }}')
        w('')
        w(f'ColumnMap toColumns(const {t.row}& record, bool nullToAbsent)')
        w('{')
        w('    ColumnMap map;')
        w(f'    map.reserve({len(t.columns)});')
        each_column(w, t, 'record.', lambda i, c, f: f'map.insert(QStringLiteral("{c.sql}"), {write_expr(c, f)});')
        w('    return map;')
        w('}')
        w('')
        if t.companion:
            w(f'template <>')
            w(f'const TableSchema& tableSchemaOf<{t.companion}>() {{ return k{t.row}Schema; }}')
            w('')
            w(f'ColumnMap toColumns(const {t.companion}& companion)')
            w('{')
            w('    ColumnMap map;')
            for c in t.columns:
                w(f'    if (companion.{c.field}.present())')
                w(f'        map.insert(QStringLiteral("{c.sql}"), {write_expr(c, "companion." + c.field + ".value()")});')
            w('    if (companion.rowid.present())')
            w('        map.insert(QStringLiteral("rowid"), companion.rowid.value());')
            w('    return map;')
            w('}')
            w('')
        w(f'{t.table_class}::{t.table_class}(AppDatabase* db, QString alias) : TableInfo(k{t.row}Schema, db, std::move(alias)) {{}}')
        w('')
        w(f'{t.table_class} {t.table_class}::createAlias(const QString& alias) const {{ return {t.table_class}(database(), alias); }}')
        w('')
        w(f'{t.row} {t.table_class}::map(const RowMap& row, const QString& tablePrefix) const')
        w('{')
        w('    const QString p = tablePrefix.isEmpty() ? QString() : tablePrefix + QLatin1Char(\'.\');')
        w(f'    {t.row} r;')
        for c in t.columns:
            if c.nullable:
                w(f'    r.{c.field} = sqlconv::{KINDS[c.kind]["readn"]}(row, p + QStringLiteral("{c.sql}"));')
            else:
                w(f'    r.{c.field} = sqlconv::{KINDS[c.kind]["read"]}(row, p + QStringLiteral("{c.sql}"), "{t.sql}");')
        w('    return r;')
        w('}')
        w('')
        w(f'{t.row} {t.table_class}::map(const SqlRow& row, const ResultLayout& layout) const')
        w('{')
        w(f'    {t.row} r;')
        for i, c in enumerate(t.columns):
            fn = KINDS[c.kind]["readn" if c.nullable else "read"]
            w(f'    r.{c.field} = sqlconv::positional::{fn}(row, layout, {i});')
        w('    return r;')
        w('}')
        w('')
    w(f'const std::array<const TableSchema*, {len(tables)}>& allTableSchemas()')
    w('{')
    w(f'    static const std::array<const TableSchema*, {len(tables)}> schemas{{' + ', '.join(f'&k{t.row}Schema' for t in tables) + '};')
    w('    return schemas;')
    w('}')
    return '\n'.join(o) + '\n'


class RemoteTable:
    def __init__(self, table, remote):
        self.table, self.remote = table, remote
        self.required, self.fallbacks, self.anynumber = set(), {}, set()


def parse_remote(path, tables):
    """The rules file: which tables travel, under which name, and how their
    columns are read back."""
    by_sql = {t.sql: t for t in tables}
    out = []
    for lineno, raw in enumerate(open(path, encoding='utf-8'), 1):
        line = raw.rstrip('\n')
        if not line.strip() or line.lstrip().startswith('#'):
            continue
        parts = line.split()
        if line.startswith('remote '):
            if len(parts) != 3 or parts[1] not in by_sql:
                raise SystemExit(f'{path}:{lineno}: unknown table in {line}')
            out.append(RemoteTable(by_sql[parts[1]], parts[2]))
            continue
        if not out:
            raise SystemExit(f'{path}:{lineno}: rule outside a table')
        rt = out[-1]
        names = {c.sql: c for c in rt.table.columns}
        if parts[0] == 'fallback':
            if len(parts) < 3 or parts[1] not in names:
                raise SystemExit(f'{path}:{lineno}: bad fallback {line}')
            value = line.split(None, 2)[2].strip()
            if names[parts[1]].nullable:
                raise SystemExit(f'{path}:{lineno}: a nullable column takes null, not a fallback')
            rt.fallbacks[parts[1]] = value
            continue
        if parts[0] not in ('required', 'anynumber'):
            raise SystemExit(f'{path}:{lineno}: unknown rule {parts[0]}')
        for name in parts[1:]:
            if name not in names:
                raise SystemExit(f'{path}:{lineno}: unknown column {name} of {rt.table.sql}')
            if parts[0] == 'anynumber' and names[name].kind != 'integer':
                raise SystemExit(f'{path}:{lineno}: {name} is no integer column')
            (rt.required if parts[0] == 'required' else rt.anynumber).add(name)
    return out


def remote_fallback(c, literal):
    """C++ value of a fallback given as SQL literal (or the local default)."""
    probe = Column(c.sql, c.kind, False, None, literal)
    return probe.default_cpp()


def remote_read(rt, c):
    key = cstr(c.sql)
    if c.kind == 'time':
        return f'remote::dateTimeOrNull(m, {key})' if c.nullable else f'remote::dateTime(m, {key})'
    reader = {'text': 'text', 'bool': 'boolean', 'real': 'real',
              'integer': 'anyInteger' if c.sql in rt.anynumber else 'integer'}[c.kind]
    if c.sql in rt.required:
        return f'remote::{reader}(m, {key})'
    if c.nullable:
        return f'remote::{reader}OrNull(m, {key})'
    if c.sql in rt.fallbacks:
        fb = remote_fallback(c, rt.fallbacks[c.sql])
    elif c.default is not None and c.kind != 'time':
        fb = c.default_cpp()
    else:
        fb = KINDS[c.kind]['zero']
    return f'remote::{reader}(m, {key}, {fb})'


def remote_header(rts):
    o = []
    w = o.append
    w('// Generated by tools/gen_schema.py from src/data/schema/tables.schema and')
    w('// src/services/sync/remote_columns.rules. Do not edit.')
    w('#pragma once')
    w('')
    w('#include "records/tables.h"')
    w('#include "utils/json.h"')
    w('')
    w('#include <array>')
    w('')
    w(f'/// Names of the {len(rts)} remote tables in sync order.')
    w(f'const std::array<const char*, {len(rts)}>& remoteTableNames();')
    w('')
    w('/// A new row record from a backend column map; unknown keys are ignored.')
    w('/// Throws RemoteValueError for a missing required value or a value of the wrong kind.')
    w('template <class Row>')
    w('Row fromRemote(const Json& map);')
    w('')
    for rt in rts:
        t = rt.table
        w(f'/// The backend column map of a `{t.sql}` row: all {len(t.columns)} columns, nulls included.')
        w(f'Json toRemote(const {t.row}& row);')
        w('template <>')
        w(f'{t.row} fromRemote<{t.row}>(const Json& map);')
    return '\n'.join(o) + '\n'


def remote_source(rts):
    o = []
    w = o.append
    w('// Generated by tools/gen_schema.py from src/data/schema/tables.schema and')
    w('// src/services/sync/remote_columns.rules. Do not edit.')
    w('#include "services/sync/remote_columns.h"')
    w('#include "services/sync/remote_values.h"')
    w('')
    w(f'const std::array<const char*, {len(rts)}>& remoteTableNames()')
    w('{')
    w(f'    static const std::array<const char*, {len(rts)}> names{{' + ', '.join(cstr(rt.remote) for rt in rts) + '};')
    w('    return names;')
    w('}')
    w('')
    for rt in rts:
        t = rt.table
        w(f'Json toRemote(const {t.row}& row)')
        w('{')
        w('    Json m = Json::object();')
        for c in t.columns:
            w(f'    m[{cstr(c.sql)}] = remote::send(row.{c.field});')
        w('    return m;')
        w('}')
        w('')
        w('template <>')
        w(f'{t.row} fromRemote<{t.row}>(const Json& m)')
        w('{')
        w('    remote::requireObject(m);')
        w(f'    {t.row} r;')
        for c in t.columns:
            w(f'    r.{c.field} = {remote_read(rt, c)};')
        w('    return r;')
        w('}')
        w('')
    return '\n'.join(o) + '\n'


def write_if_changed(path, text):
    if os.path.exists(path) and open(path, encoding='utf-8').read() == text:
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == '--remote':
        tables = parse(sys.argv[2])
        rts = parse_remote(sys.argv[3], tables)
        out = os.path.join(sys.argv[4], 'services', 'sync')
        write_if_changed(os.path.join(out, 'remote_columns.h'), remote_header(rts))
        write_if_changed(os.path.join(out, 'remote_columns.cpp'), remote_source(rts))
        return
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    tables = parse(sys.argv[1])
    records = os.path.join(sys.argv[2], 'records')
    write_if_changed(os.path.join(records, 'tables.h'), record_header(tables))
    write_if_changed(os.path.join(records, 'tables.cpp'), record_source(tables))
    data = os.path.join(sys.argv[2], 'data', 'schema')
    write_if_changed(os.path.join(data, 'tables.h'), gen_header(tables))
    write_if_changed(os.path.join(data, 'tables.cpp'), gen_source(tables))


if __name__ == '__main__':
    main()
