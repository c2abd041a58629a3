#!/usr/bin/env python3
"""Generates the German text catalogue (AppLocalizations, AppLocalizationsDe and
the key table) from src/l10n/app_de.tsv.

Usage: gen_l10n.py <app_de.tsv> <output dir>
Writes <output dir>/l10n/app_localizations.h, app_localizations_de.h,
app_localizations_de.cpp and app_localization_table.cpp (only when changed).

Every line of the table is checked: a placeholder that names no parameter, a
parameter that the text never uses, a plural without an "other" form, an empty
text or a duplicate key stops the build with the line number.
"""
import os
import re
import sys

KINDS = {
    'num':  dict(cpp='qint64',          arg='qint64 {n}',           fmt='QString::number({n})'),
    'text': dict(cpp='QString',         arg='const QString& {n}',   fmt='{n}'),
    'any':  dict(cpp='QVariant',        arg='const QVariant& {n}',  fmt='{n}.toString()'),
    'real': dict(cpp='double',          arg='double {n}',           fmt='numfmt::shortestDouble({n})'),
}
KIND_ENUM = {'num': 'Num', 'text': 'Text', 'any': 'Any', 'real': 'Real'}
CPP_KEYWORDS = {'delete', 'new', 'default', 'class', 'namespace', 'operator', 'this', 'template'}


class TableError(Exception):
    pass


class Message:
    def __init__(self, line_no, key, kinds, parts):
        self.line_no, self.key, self.kinds, self.parts = line_no, key, kinds, parts
        counts = {k: kinds.count(k) for k in kinds}
        seen = {}
        self.params = []
        for k in kinds:
            seen[k] = seen.get(k, 0) + 1
            name = k if counts[k] == 1 else f'{k}{seen[k]}'
            self.params.append((k, name))

    @property
    def plain(self):
        return not self.kinds

    def signature(self):
        return ', '.join(KINDS[k]['arg'].format(n=n) for k, n in self.params)


def unescape(text, line_no):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == '\\':
            nxt = text[i + 1:i + 2]
            if nxt == 'n':
                out.append('\n')
            elif nxt == '\\':
                out.append('\\')
            else:
                raise TableError(f'line {line_no}: unknown escape "\\{nxt}"')
            i += 2
            continue
        out.append(c)
        i += 1
    return ''.join(out)


def parse_template(src, line_no):
    """Returns a list of parts: ('lit', text), ('arg', name) or
    ('plural', name, {selector: parts})."""
    pos = 0

    def parse_seq(stop_at_close):
        nonlocal pos
        parts, lit = [], []
        while pos < len(src):
            c = src[pos]
            if c == '}':
                if stop_at_close:
                    break
                raise TableError(f'line {line_no}: unmatched "}}"')
            if c == '{':
                if lit:
                    parts.append(('lit', unescape(''.join(lit), line_no)))
                    lit = []
                parts.append(parse_placeholder())
                continue
            lit.append(c)
            pos += 1
        if lit:
            parts.append(('lit', unescape(''.join(lit), line_no)))
        return parts

    def parse_placeholder():
        nonlocal pos
        m = re.compile(r'\{([a-z]+[0-9]*)(\}|, plural, )').match(src, pos)
        if not m:
            raise TableError(f'line {line_no}: malformed placeholder at "{src[pos:pos + 20]}"')
        name = m.group(1)
        pos = m.end()
        if m.group(2) == '}':
            return ('arg', name)
        forms = {}
        while True:
            while pos < len(src) and src[pos] == ' ':
                pos += 1
            if pos < len(src) and src[pos] == '}':
                pos += 1
                break
            sm = re.compile(r'(=0|=1|other)\{').match(src, pos)
            if not sm:
                raise TableError(f'line {line_no}: malformed plural form in {name} at "{src[pos:pos + 20]}"')
            sel = sm.group(1)
            if sel in forms:
                raise TableError(f'line {line_no}: plural form {sel} given twice')
            pos = sm.end()
            forms[sel] = parse_seq(True)
            if pos >= len(src) or src[pos] != '}':
                raise TableError(f'line {line_no}: unterminated plural form {sel}')
            pos += 1
        if 'other' not in forms:
            raise TableError(f'line {line_no}: plural of {name} needs an "other" form')
        return ('plural', name, forms)

    return parse_seq(False)


def walk(parts):
    for p in parts:
        yield p
        if p[0] == 'plural':
            for form in p[2].values():
                yield from walk(form)


def parse_table(path):
    messages, keys = [], set()
    with open(path, encoding='utf-8') as f:
        for line_no, raw in enumerate(f, 1):
            line = raw.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            cols = line.split('\t')
            if len(cols) != 3:
                raise TableError(f'line {line_no}: expected 3 tab-separated columns, got {len(cols)}')
            key, params, template = cols
            if not re.fullmatch(r'[a-z][A-Za-z0-9]*', key) or key in CPP_KEYWORDS:
                raise TableError(f'line {line_no}: bad key "{key}"')
            if key in keys:
                raise TableError(f'line {line_no}: duplicate key "{key}"')
            keys.add(key)
            kinds = [] if params == '-' else params.split(',')
            for k in kinds:
                if k not in KINDS:
                    raise TableError(f'line {line_no}: unknown parameter kind "{k}"')
            if not template.strip():
                raise TableError(f'line {line_no}: empty text for "{key}"')
            msg = Message(line_no, key, kinds, parse_template(template, line_no))
            names = {n: k for k, n in msg.params}
            used = set()
            for p in walk(msg.parts):
                if p[0] in ('arg', 'plural'):
                    if p[1] not in names:
                        raise TableError(f'line {line_no}: "{key}" has no parameter {{{p[1]}}}')
                    if p[0] == 'plural' and names[p[1]] != 'num':
                        raise TableError(f'line {line_no}: plural over {p[1]}, which is no number')
                    used.add(p[1])
            unused = [n for n in names if n not in used]
            if unused:
                raise TableError(f'line {line_no}: "{key}" never uses {", ".join(unused)}')
            messages.append(msg)
    return messages


def cpp_string(text):
    out = []
    for c in text:
        if c == '\\':
            out.append('\\\\')
        elif c == '"':
            out.append('\\"')
        elif c == '\n':
            out.append('\\n')
        else:
            out.append(c)
    return 'QStringLiteral("' + ''.join(out) + '")'


def emit_parts(parts, msg, indent):
    names = {n: k for k, n in msg.params}
    lines = []
    for p in parts:
        if p[0] == 'lit':
            lines.append(f'{indent}out += {cpp_string(p[1])};')
        elif p[0] == 'arg':
            lines.append(f'{indent}out += {KINDS[names[p[1]]]["fmt"].format(n=p[1])};')
        else:
            name, forms = p[1], p[2]
            branches = []
            if '=0' in forms:
                branches.append((f'{name} == 0', forms['=0']))
            if '=1' in forms:
                branches.append((f'{name} == 1', forms['=1']))
            first = True
            for cond, form in branches:
                kw = 'if' if first else '} else if'
                lines.append(f'{indent}{kw} ({cond}) {{')
                lines.extend(emit_parts(form, msg, indent + '    '))
                first = False
            if branches:
                lines.append(f'{indent}}} else {{')
                lines.extend(emit_parts(forms['other'], msg, indent + '    '))
                lines.append(f'{indent}}}')
            else:
                lines.extend(emit_parts(forms['other'], msg, indent))
    return lines


def gen_base_header(messages):
    decls = []
    for m in messages:
        decls.append(f'    virtual QString {m.key}({m.signature()}) const = 0;')
    return f'''// Generated by tools/gen_l10n.py from src/l10n/app_de.tsv. Do not edit.
#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>

class QObject;

/// The message catalogue of the user interface. Plain texts are accessors
/// without arguments; messages build their text from fixed pieces and the
/// arguments (numbers as plain digits, texts unchanged). German is the only
/// implementation (AppLocalizationsDe).
class AppLocalizations {{
public:
    explicit AppLocalizations(QString localeName) : m_localeName(std::move(localeName)) {{}}
    virtual ~AppLocalizations() = default;
    AppLocalizations(const AppLocalizations&) = delete;
    AppLocalizations& operator=(const AppLocalizations&) = delete;

    /// Canonical name of the catalogue's locale ("de").
    const QString& localeName() const {{ return m_localeName; }}

    /// The catalogue of the nearest AppLocalizationsScope at or above
    /// `context` in the object tree. Throws std::logic_error when there is
    /// none: every screen lives below the root view's scope.
    static const AppLocalizations& of(const QObject* context);
    /// The same, or null when there is no scope (a part not yet placed).
    static const AppLocalizations* find(const QObject* context);

{chr(10).join(decls)}

private:
    QString m_localeName;
}};

/// The catalogue for `locale`: German for language "de" whatever the country
/// part ("de_AT", "de_CH"); throws std::invalid_argument naming any other locale.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale);
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& localeName);
'''


def gen_de_header(messages):
    decls = [f'    QString {m.key}({m.signature()}) const override;' for m in messages]
    return f'''// Generated by tools/gen_l10n.py from src/l10n/app_de.tsv. Do not edit.
#pragma once

#include "l10n/app_localizations.h"

/// The German catalogue.
class AppLocalizationsDe final : public AppLocalizations {{
public:
    explicit AppLocalizationsDe(QString localeName = QStringLiteral("de"))
        : AppLocalizations(std::move(localeName)) {{}}

{chr(10).join(decls)}
}};
'''


def gen_de_source(messages):
    bodies = []
    for m in messages:
        if m.plain:
            text = ''.join(p[1] for p in m.parts)
            bodies.append(f'QString AppLocalizationsDe::{m.key}() const\n{{\n    return {cpp_string(text)};\n}}\n')
            continue
        body = ['    QString out;'] + emit_parts(m.parts, m, '    ') + ['    return out;']
        bodies.append(f'QString AppLocalizationsDe::{m.key}({m.signature()}) const\n{{\n' + '\n'.join(body) + '\n}\n')
    return ('// Generated by tools/gen_l10n.py from src/l10n/app_de.tsv. Do not edit.\n'
            '#include "l10n/app_localizations_de.h"\n\n'
            '#include "utils/number_format.h"\n\n'
            + '\n'.join(bodies))


def gen_catalogue_source(messages):
    rows = []
    for m in messages:
        kinds = ', '.join(f'L10nParam::{KIND_ENUM[k]}' for k in m.kinds)
        args = []
        for i, (k, _n) in enumerate(m.params):
            conv = {'num': 'catalogue_detail::toNum', 'text': 'catalogue_detail::toText',
                    'any': 'catalogue_detail::toAny', 'real': 'catalogue_detail::toReal'}[k]
            args.append(f'{conv}(a, {i})')
        call = f'l.{m.key}({", ".join(args)})'
        rows.append(f'        {{"{m.key}", {{{kinds}}}, '
                    f'[](const AppLocalizations& l, [[maybe_unused]] const QStringList& a) {{ return {call}; }}}},')
    return f'''// Generated by tools/gen_l10n.py from src/l10n/app_de.tsv. Do not edit.
#include "l10n/app_localization_catalogue.h"

const std::vector<L10nEntry>& appLocalizationCatalogue()
{{
    static const std::vector<L10nEntry> entries = {{
{chr(10).join(rows)}
    }};
    return entries;
}}
'''


def write_if_changed(path, text):
    if os.path.exists(path) and open(path, encoding='utf-8').read() == text:
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    src, out_dir = sys.argv[1], sys.argv[2]
    try:
        messages = parse_table(src)
    except TableError as e:
        sys.exit(f'{src}: {e}')
    base = os.path.join(out_dir, 'l10n')
    write_if_changed(os.path.join(base, 'app_localizations.h'), gen_base_header(messages))
    write_if_changed(os.path.join(base, 'app_localizations_de.h'), gen_de_header(messages))
    write_if_changed(os.path.join(base, 'app_localizations_de.cpp'), gen_de_source(messages))
    write_if_changed(os.path.join(base, 'app_localization_table.cpp'), gen_catalogue_source(messages))


if __name__ == '__main__':
    main()
