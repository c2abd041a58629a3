#!/usr/bin/env python3
"""Checks the backend migrations on a throwaway PostgreSQL 15 cluster.

Starts a private cluster on a unix socket in a temporary folder (no TCP
port), loads the Supabase stand-in (supabase_shim.sql), applies
backend/supabase/migrations/*.sql in order and checks, as the API roles with
per-user claims, who can see and change what. With --calls it also replays
the requests the program's services sent (recorded by the C++ test
BackendCallRecord) against the migrated schema, one signed-in user per
recorded account, and makes sure that every select, upsert, delete and
procedure call the program's code (under --repo) can send was among them.

Usage: check_backend.py --repo <source root> [--calls <json>] [--drop-policy <name>]...
Exit status 0 when every check passed. A missing PostgreSQL is a failure.
"""
import argparse
import glob
import json
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

PG_BIN = os.environ.get('BILVARO_PG_BIN', '/usr/lib/postgresql/15/bin')
HERE = os.path.dirname(os.path.abspath(__file__))


class SqlError(Exception):
    pass


class Cluster:
    """A PostgreSQL cluster of its own, run by an unprivileged user when we are root."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix='bilvaro-pg-')
        self.data = os.path.join(self.tmp, 'data')
        self.sock = os.path.join(self.tmp, 'sock')
        os.mkdir(self.sock)
        self.runner = []
        if os.geteuid() == 0:
            # PostgreSQL refuses to run as root.
            nobody = pwd.getpwnam('nobody')
            for path in (self.tmp, self.sock):
                os.chown(path, nobody.pw_uid, nobody.pw_gid)
            self.runner = ['setpriv', f'--reuid={nobody.pw_uid}', f'--regid={nobody.pw_gid}', '--clear-groups']

    def run(self, args):
        env = dict(os.environ, LC_ALL='C.UTF-8', HOME=self.tmp)
        proc = subprocess.run(self.runner + args, capture_output=True, text=True, env=env, cwd=self.tmp)
        if proc.returncode != 0:
            raise RuntimeError(f'{args[0]} failed: {proc.stdout}{proc.stderr}')

    def start(self):
        self.run([os.path.join(PG_BIN, 'initdb'), '-D', self.data, '-U', 'postgres', '-A', 'trust', '-E', 'UTF8',
                  '--no-sync', '--no-instructions'])
        opts = f"-c listen_addresses='' -k {self.sock} -c fsync=off -c full_page_writes=off -c synchronous_commit=off"
        self.run([os.path.join(PG_BIN, 'pg_ctl'), '-D', self.data, '-o', opts, '-l', os.path.join(self.tmp, 'log'),
                  '-w', '-t', '30', 'start'])

    def stop(self):
        try:
            self.run([os.path.join(PG_BIN, 'pg_ctl'), '-D', self.data, '-m', 'immediate', '-w', 'stop'])
        finally:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def psql(self, script):
        """Runs a whole script in its own connection; fails on the first error."""
        args = [os.path.join(PG_BIN, 'psql'), '-X', '-q', '-A', '-t', '-h', self.sock, '-U', 'postgres',
                '-d', 'postgres', '-v', 'ON_ERROR_STOP=1', '-f', '-']
        proc = subprocess.run(args, input=script, capture_output=True, text=True)
        if proc.returncode != 0 or 'ERROR:' in proc.stderr:
            raise SqlError(proc.stderr.strip())
        return proc.stdout

    def session(self):
        return Session(self)


class Session:
    """One long-lived psql connection: a statement costs no new process."""
    MARK = '__bilvaro_done__'

    def __init__(self, cluster):
        args = [os.path.join(PG_BIN, 'psql'), '-X', '-q', '-A', '-t', '-h', cluster.sock, '-U', 'postgres',
                '-d', 'postgres', '-v', 'ON_ERROR_STOP=0', '-f', '-']
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, bufsize=1)

    def run(self, script):
        self.proc.stdin.write(script.rstrip() + '\n\\echo ' + self.MARK + '\n')
        self.proc.stdin.flush()
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise SqlError('psql ended: ' + ''.join(lines))
            if line.rstrip('\n') == self.MARK:
                break
            lines.append(line.rstrip('\n'))
        errors = [line for line in lines if 'ERROR:' in line]
        if errors:
            raise SqlError('\n'.join(errors))
        return lines

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def lit(value):
    """A SQL string literal."""
    return "'" + str(value).replace("'", "''") + "'"


class Checks:
    def __init__(self, cluster):
        self.db = cluster.session()
        self.failures = []
        self.count = 0

    # --- running SQL as someone ---
    def as_user(self, uid, sql):
        """Runs `sql` as the API role of `uid` (None: signed out) and answers the last value."""
        if uid is None:
            role, claims = 'anon', json.dumps({'role': 'anon'})
        else:
            role, claims = 'authenticated', json.dumps({'sub': uid, 'role': 'authenticated'})
        head = f"reset role; select set_config('request.jwt.claims', {lit(claims)}, false) \\g /dev/null\nset role {role};\n"
        lines = [line for line in self.db.run(head + sql.rstrip().rstrip(';') + ';') if line != '']
        return lines[-1] if lines else ''

    def admin_sql(self, sql):
        lines = [line for line in self.db.run('reset role;\n' + sql.rstrip().rstrip(';') + ';') if line != '']
        return lines[-1] if lines else ''

    def value(self, uid, sql):
        return self.as_user(uid, sql)

    def json(self, uid, sql):
        text = self.as_user(uid, sql)
        return json.loads(text) if text else None

    def refused(self, uid, sql):
        """The error text when `sql` fails for `uid`, else None."""
        try:
            self.as_user(uid, sql)
            return None
        except SqlError as error:
            return str(error)

    # --- bookkeeping ---
    def check(self, name, condition, detail=''):
        self.count += 1
        if not condition:
            self.failures.append(f'{name}: {detail}')
            print(f'FAIL {name} {detail}')

    def expect_refusal(self, name, uid, sql, fragment):
        error = self.refused(uid, sql)
        self.check(name, error is not None and fragment in error, f'error {error!r}, wanted {fragment!r}')


# ------------------------------------------------------------------ fixtures

SYNC_TABLES = ['projects', 'scenes', 'characters', 'story_entities', 'reference_images', 'book_assets', 'scene_refs',
               'image_sets', 'image_versions', 'asset_image_versions', 'story_versions', 'scene_text_versions',
               'authors', 'isbn_pool', 'imprint']
OWNED_TABLES = SYNC_TABLES + ['tombstones']


def sample_row_sql(c, table):
    """An insert of one minimal row of `table` (the not-null columns without default)."""
    cols = c.admin_sql(f"""
        select string_agg(column_name || ':' || data_type, ',' order by ordinal_position)
        from information_schema.columns
        where table_schema = 'public' and table_name = {lit(table)} and is_nullable = 'NO'
          and column_default is null""").split(',')
    names, values = [], []
    for entry in cols:
        name, kind = entry.split(':', 1)
        names.append(name)
        if name in ('project_id',):
            values.append("'p1'")
        elif name in ('scene_id',):
            values.append("'s1'")
        elif name == 'id':
            values.append({'projects': "'p1'", 'scenes': "'s1'"}.get(table, "'x1'"))
        elif kind == 'text':
            values.append("'t'")
        elif kind in ('bigint', 'integer', 'double precision', 'numeric'):
            values.append('0')
        elif kind == 'boolean':
            values.append('false')
        elif kind.startswith('timestamp'):
            values.append("'2024-01-01T00:00:00Z'")
        else:
            raise RuntimeError(f'no sample value for {table}.{name} ({kind})')
    return f"insert into public.{table} ({', '.join(names)}) values ({', '.join(values)})"


def make_user(c, email, role='autor', tester=False):
    uid = str(uuid.uuid4())
    c.admin_sql(f"insert into auth.users (id, email, last_sign_in_at) values ({lit(uid)}, {lit(email)}, now())")
    c.admin_sql(f"update public.user_profiles set role = {lit(role)}, tester = {str(tester).lower()} "
                f"where user_id = {lit(uid)}")
    return uid


# ------------------------------------------------------------------ checks

def check_owned_tables(c, alice, bob):
    inserts = {t: sample_row_sql(c, t) for t in OWNED_TABLES}
    for user in (alice, bob):
        for table in OWNED_TABLES:
            error = c.refused(user, inserts[table])
            c.check(f'{table}: an account stores a row without naming itself', error is None, str(error))
    for table in OWNED_TABLES:
        c.check(f'{table}: the owner column is filled from the token',
                c.admin_sql(f"select count(*) from public.{table} where user_id = {lit(alice)}") == '1')
        c.check(f'{table}: an account sees only its own rows',
                c.value(alice, f"select count(*) || ':' || count(*) filter (where user_id = {lit(alice)}) "
                               f"from public.{table}") == '1:1')
        c.check(f'{table}: a signed-out caller sees nothing',
                c.value(None, f"select count(*) from public.{table}") == '0')
        c.check(f'{table}: updates reach only the own rows',
                c.value(bob, f"with u as (update public.{table} set synced_at = now() returning user_id) "
                             f"select count(*) filter (where user_id = {lit(alice)}) from u") == '0')
        c.check(f'{table}: deletes reach only the own rows',
                c.value(bob, f"with d as (delete from public.{table} where user_id = {lit(alice)} returning 1) "
                             f"select count(*) from d") == '0')
        c.expect_refusal(f'{table}: a row cannot be written into another account', bob,
                         f"update public.{table} set user_id = {lit(alice)}", 'user_id cannot change')
        c.expect_refusal(f'{table}: a row cannot be inserted for another account', bob,
                         inserts[table].replace(f'insert into public.{table} (', f'insert into public.{table} (user_id, ')
                         .replace(' values (', f" values ({lit(alice)}, "), 'row-level security')
        c.expect_refusal(f'{table}: a signed-out caller writes nothing', None, inserts[table], 'row-level security')
    # The owner deletes and replaces its own rows (the tables under a book
    # before the book goes, below).
    for table in reversed(OWNED_TABLES):
        if table == 'projects':
            continue
        c.check(f'{table}: the owner deletes its own row',
                c.value(alice, f"with d as (delete from public.{table} returning 1) select count(*) from d") == '1')
        c.value(alice, inserts[table])
    # The backend's clock stamps the rows, whatever the client sends.
    stamped = c.value(alice, "update public.authors set synced_at = '2000-01-01', updated_at = null "
                             "where id = 'x1' returning (synced_at > '2020-01-01')::text || (updated_at is not null)::text")
    c.check('synced_at and updated_at are set by the backend', stamped == 'truetrue', stamped)
    # Cascades follow the owner: a deleted book takes only its owner's rows along.
    c.check('the owner deletes its book',
            c.value(alice, "with d as (delete from public.projects where id = 'p1' returning 1) select count(*) from d")
            == '1')
    left = c.admin_sql(f"select count(*) filter (where user_id = {lit(alice)}) || ':' || "
                       f"count(*) filter (where user_id = {lit(bob)}) from public.scenes")
    c.check('deleting a book cascades within the account only', left == '0:1', left)


def check_sync_lock_and_watermark(c, alice, bob):
    call = "select public.try_acquire_sync_lock({}, {})"
    c.check('a free lock is taken', c.value(alice, call.format("'dev-a'", 1)) == 't')
    c.check('the holder renews its lock', c.value(alice, call.format("'dev-a'", 1)) == 't')
    c.check('another device of the account is refused', c.value(alice, call.format("'dev-b'", 600)) == 'f')
    c.check('another account has its own lock', c.value(bob, call.format("'dev-b'", 600)) == 't')
    c.value(alice, "select public.release_sync_lock('dev-b')")
    c.check('only the holder releases the lock', c.value(alice, call.format("'dev-c'", 600)) == 'f')
    time.sleep(1.1)
    c.check('the lock lapses after its time to live', c.value(alice, call.format("'dev-b'", 1)) == 't')
    c.value(alice, "select public.release_sync_lock('dev-b')")
    c.check('a released lock is free', c.value(alice, call.format("'dev-d'", 600)) == 't')
    c.expect_refusal('a signed-out caller cannot take a lock', None, call.format("'x'", 60), 'permission denied')

    c.value(alice, "insert into public.tombstones (id, table_name, row_id, deleted_at) "
                   "values ('wm1', 'scenes', 's9', now())")
    time.sleep(0.01)
    c.value(bob, "update public.isbn_pool set id = id")  # bob's change is newer
    mark = c.value(alice, 'select public.sync_remote_watermark()')
    newest = c.admin_sql("select to_char(max(synced_at) at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"') "
                         f"from public.tombstones where user_id = {lit(alice)}")
    bobs = c.admin_sql("select to_char(max(synced_at) at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"') "
                       f"from public.isbn_pool where user_id = {lit(bob)}")
    c.check("the watermark is the account's own newest change", mark == newest and bobs > mark, f'{mark} {newest} {bobs}')
    carol = make_user(c, 'carol@example.org')
    c.check('an account without rows has no watermark', c.value(carol, 'select public.sync_remote_watermark() is null') == 't')


def check_storage(c, alice, bob, tess, tom, admin):
    put = "insert into storage.objects (bucket_id, name, metadata) values ({}, {}, '{{\"size\": 10}}')"
    c.check('an account uploads into its own folder',
            c.refused(alice, put.format("'book-images'", lit(f'{alice}/p1/a.png'))) is None)
    c.expect_refusal('nobody uploads into another account\'s folder', bob,
                     put.format("'book-images'", lit(f'{alice}/p1/b.png')), 'row-level security')
    c.expect_refusal('a signed-out caller uploads nothing', None,
                     put.format("'book-images'", lit(f'{alice}/p1/c.png')), 'row-level security')
    c.check('another account sees no image of it',
            c.value(bob, "select count(*) from storage.objects where bucket_id = 'book-images'") == '0')
    c.check('a signed-out caller sees no image', c.value(None, 'select count(*) from storage.objects') == '0')
    c.check('another account removes no image of it',
            c.value(bob, "with d as (delete from storage.objects returning 1) select count(*) from d") == '0')
    c.check('another account renames no image of it',
            c.value(bob, f"with u as (update storage.objects set name = {lit(bob + '/x.png')} returning 1) "
                         "select count(*) from u") == '0')
    c.check('the owner sees its image',
            c.value(alice, "select count(*) from storage.objects where bucket_id = 'book-images'") == '1')
    c.check('the owner replaces its image',
            c.value(alice, "with u as (update storage.objects set metadata = '{\"size\": 11}' returning 1) "
                           "select count(*) from u") == '1')
    c.value(alice, put.format("'book-images'", lit(f'{alice}/p1/gone.png')))
    c.check('the owner removes its image',
            c.value(alice, "with d as (delete from storage.objects where name like '%/gone.png' returning 1) "
                           "select count(*) from d") == '1')

    c.expect_refusal('a non-tester uploads no screenshot', alice,
                     put.format("'feedback'", lit(f'{alice}/{uuid.uuid4()}.png')), 'row-level security')
    shot = f'{tess}/{uuid.uuid4()}.png'
    c.check('a tester uploads a screenshot into its folder', c.refused(tess, put.format("'feedback'", lit(shot))) is None)
    c.expect_refusal('a tester uploads no screenshot into another folder', tess,
                     put.format("'feedback'", lit(f'{tom}/{uuid.uuid4()}.png')), 'row-level security')
    c.check('an unattached screenshot stays with its owner',
            c.value(tom, "select count(*) from storage.objects where bucket_id = 'feedback'") == '0')
    spare = f'{tess}/{uuid.uuid4()}.png'
    c.value(tess, put.format("'feedback'", lit(spare)))
    c.check('a tester removes its own screenshot',
            c.value(tess, f"with d as (delete from storage.objects where name = {lit(spare)} returning 1) "
                          "select count(*) from d") == '1')
    return shot


def check_feedback(c, alice, bob, tess, tom, admin, shot):
    submit = ("select public.feedback_submit('bug', 'Absturz', 'Beim Speichern', '0.9.4', 'windows', "
              "'{\"book_title\": \"Fuchs\", \"log_tail\": \"geheimes Protokoll\"}'::jsonb, " + lit(shot) + ")")
    answer = c.json(alice, submit)
    c.check('a non-tester cannot file feedback', answer == {'ok': False, 'reason': 'not_tester'}, str(answer))
    c.expect_refusal('a non-tester cannot read the board', alice, 'select public.feedback_list(null)', 'not_tester')
    answer = c.json(tess, submit)
    c.check('a tester files feedback', answer and answer.get('ok') is True and answer.get('id'), str(answer))
    entry = answer['id'] if answer else ''
    foreign = c.json(tom, submit.replace(lit(shot), lit(f'{tess}/other.png')))
    c.check('a screenshot of another folder is refused', foreign == {'ok': False, 'reason': 'invalid_screenshot'},
            str(foreign))
    board = c.json(tom, 'select public.feedback_list(null)')
    c.check('testers read each other\'s entries on the board', board and board[0]['id'] == entry, str(board))
    c.check('the log excerpt stays hidden from non-managers', board and 'log_tail' not in board[0]['context'], str(board))
    board = c.json(admin, 'select public.feedback_list(null)')
    c.check('managers see the log excerpt', board and board[0]['context'].get('log_tail') == 'geheimes Protokoll')
    c.check('another tester reads an attached screenshot',
            c.value(tom, "select count(*) from storage.objects where bucket_id = 'feedback'") == '1')
    c.check('a non-tester reads no screenshot',
            c.value(alice, "select count(*) from storage.objects where bucket_id = 'feedback'") == '0')
    c.check('the feedback table shows other accounts nothing',
            c.value(tom, 'select count(*) from public.feedback') == '0'
            and c.value(bob, 'select count(*) from public.feedback') == '0'
            and c.value(None, 'select count(*) from public.feedback') == '0')
    error = c.refused(tess, "insert into public.feedback (kind, title) values ('idea', 'x')")
    c.check('nobody writes the feedback table directly',
            error is not None and ('permission denied' in error or 'row-level security' in error), str(error))

    vote = c.json(tom, f"select public.feedback_vote({lit(entry)}, true)")
    c.check('a tester votes', vote == {'ok': True, 'votes': 1}, str(vote))
    c.check('a non-tester cannot vote',
            c.json(alice, f"select public.feedback_vote({lit(entry)}, true)") == {'ok': False, 'reason': 'not_tester'})
    comment = c.json(tom, f"select public.feedback_comment_add({lit(entry)}, 'Bei mir auch')")
    c.check('a tester comments', comment and comment.get('ok') is True, str(comment))
    cid = comment['id'] if comment else str(uuid.uuid4())
    c.check('an account reads its own votes and comments directly',
            c.value(tom, 'select (select count(*) from public.feedback_votes) || \':\' || '
                         '(select count(*) from public.feedback_comments)') == '1:1'
            and c.value(tess, 'select (select count(*) from public.feedback_votes) || \':\' || '
                              '(select count(*) from public.feedback_comments)') == '0:0')
    c.check('a manager reads the feedback tables', c.value(admin, 'select count(*) from public.feedback') == '1')
    c.check('a tester cannot delete another tester\'s comment',
            c.json(tess, f"select public.feedback_comment_delete({lit(cid)})") == {'ok': False, 'reason': 'forbidden'})
    comments = c.json(tess, f"select public.feedback_comments_list({lit(entry)})")
    c.check('the thread tells whose comment it is', comments and comments[0]['mine'] is False, str(comments))

    status = f"select public.admin_feedback_set_status({lit(entry)}, 'planned', 'Kommt in 1.0', null)"
    c.check('a tester cannot change the status', c.json(tess, status) == {'ok': False, 'reason': 'forbidden'})
    c.check('a manager changes the status', c.json(admin, status) == {'ok': True})
    c.check('the status is stored', c.admin_sql(f"select status from public.feedback where id = {lit(entry)}") == 'planned')
    c.check('a tester cannot mark duplicates',
            c.json(tess, f"select public.admin_feedback_set_duplicate({lit(entry)}, null)")
            == {'ok': False, 'reason': 'forbidden'})
    c.check('a tester cannot delete another tester\'s entry',
            c.json(tom, f"select public.feedback_delete({lit(entry)})") == {'ok': False, 'reason': 'forbidden'})
    c.check('new entries count only other testers\' entries',
            c.value(tom, "select public.feedback_new_count('2000-01-01')") == '1'
            and c.value(tess, "select public.feedback_new_count('2000-01-01')") == '0')


def check_admin(c, alice, bob, admin):
    c.expect_refusal('only an admin lists users', alice,
                     'select public.admin_list_users(null, null, null, null, 100, 0)', 'forbidden')
    users = c.json(admin, "select public.admin_list_users('example', null, null, 'email', 100, 0)")
    c.check('an admin lists users', users is not None and len(users) >= 4, str(users))
    c.check('the user search is a plain text match',
            c.json(admin, "select public.admin_list_users('%', null, null, 'email', 100, 0)") == [])
    change = f"select public.admin_update_user({lit(bob)}, 'admin', false, true)"
    c.check('only an admin changes roles', c.json(alice, change) == {'ok': False, 'reason': 'forbidden'})
    c.check('the refused change left the role',
            c.admin_sql(f"select role from public.user_profiles where user_id = {lit(bob)}") == 'autor')
    answer = c.json(admin, f"select public.admin_update_user({lit(bob)}, 'lektorat', false, true)")
    stored = c.admin_sql(f"select role || ':' || tester::text from public.user_profiles where user_id = {lit(bob)}")
    c.check('an admin changes roles', answer == {'ok': True} and stored == 'lektorat:true', f'{answer} {stored}')
    c.check('nobody changes a profile directly',
            c.value(alice, "with u as (update public.user_profiles set role = 'admin' returning 1) "
                           "select count(*) from u") == '0')
    c.check('an account reads only its own profile',
            c.value(alice, f"select count(*) || ':' || count(*) filter (where user_id = {lit(alice)}) "
                           "from public.user_profiles") == '1:1')
    c.check('an admin reads every profile', int(c.value(admin, 'select count(*) from public.user_profiles')) >= 4)

    c.admin_sql(f"insert into public.ai_usage (user_id, kind, images, tokens) values "
                f"({lit(alice)}, 'image_generate', 2, 0), ({lit(bob)}, 'text', 0, 900)")
    c.expect_refusal('only an admin reads AI usage', alice, 'select public.admin_ai_usage_report(14, null, null)',
                     'forbidden')
    report = c.json(admin, 'select public.admin_ai_usage_report(14, null, null)')
    c.check('an admin reads AI usage', report and len(report['rows']) == 2, str(report))
    c.check('an account sees only its own AI usage',
            c.value(alice, f"select count(*) || ':' || count(*) filter (where user_id = {lit(alice)}) "
                           "from public.ai_usage") == '1:1')
    c.check('a signed-out caller sees no usage', c.value(None, 'select count(*) from public.ai_usage') == '0')

    c.check('an admin reads the audit log', int(c.value(admin, 'select count(*) from public.admin_audit')) >= 1
            and c.value(alice, 'select count(*) from public.admin_audit') == '0')
    c.admin_sql("insert into public.mail_log (to_addresses, from_address, subject) "
                "values ('{anna@example.org}', 'noreply@example.org', 'Willkommen')")
    c.check('only an admin reads the mail log', c.value(admin, 'select count(*) from public.mail_log') == '1'
            and c.value(alice, 'select count(*) from public.mail_log') == '0')

    # Print orders: the account's own, registered and updated through the procedure.
    register = ("select public.pod_order_register('lulu', 'job-1', 'book-1-1', 'Fuchs', 2, {}, "
                "'2026-03-08', '2026-03-10')")
    c.check('an account registers its print order', c.json(alice, register.format("'CREATED'")) == {'ok': True})
    c.check('a second register updates the order', c.json(alice, register.format("'SHIPPED'")) == {'ok': True})
    statuses = c.json(alice, "select public.pod_order_statuses('lulu', array['job-1'])")
    c.check('the order statuses are the account\'s own',
            statuses and statuses[0]['status_label'] == 'SHIPPED'
            and c.json(bob, "select public.pod_order_statuses('lulu', array['job-1'])") == [], str(statuses))
    c.check('another account sees no print order of it',
            c.value(alice, 'select count(*) from public.pod_orders') == '1'
            and c.value(bob, 'select count(*) from public.pod_orders') == '0')
    c.check('an admin lists every print order',
            len(c.json(admin, 'select public.admin_list_pod_orders(100)') or []) == 1)
    c.check('a print order is counted', c.json(alice, "select public.log_print_order('lulu')") == {'ok': True}
            and c.value(alice, 'select count(*) from public.export_usage') == '1'
            and c.value(bob, 'select count(*) from public.export_usage') == '0')

    # Secrets never come back.
    c.json(admin, "select public.admin_set_lulu_credentials('ck-1234567890', 'cs-geheim-0987', true, 5, 1, true)")
    status = c.as_user(admin, 'select public.admin_lulu_status()::text')
    c.check('a stored credential shows as configured, never in clear',
            '"configured": true' in status and 'geheim' not in status and 'ck-1234567890' not in status, status)
    c.check('settings and keys are no table an account can read',
            c.refused(admin, 'select count(*) from public.app_settings') is not None
            or c.value(admin, 'select count(*) from public.app_settings') == '0')
    key = 'sk-test-' + 'a' * 30 + 'WXYZ'
    c.json(admin, f"select public.admin_add_openai_key('Haupt', {lit(key)}, true)")
    keys = c.as_user(admin, 'select public.admin_list_openai_keys()::text')
    c.check('the key list shows only the end of a key', 'WXYZ' in keys and key not in keys, keys)
    c.check('a signed-in account gets the active key', c.json(alice, 'select public.get_active_openai_key()') == {'key': key})
    c.expect_refusal('a signed-out caller gets no key', None, 'select public.get_active_openai_key()',
                     'permission denied')


# Who may call each procedure. A procedure missing here fails the check,
# so every new procedure gets its rule.
PROCEDURE_RULES = {
    'try_acquire_sync_lock': 'signed_in', 'release_sync_lock': 'signed_in', 'sync_remote_watermark': 'signed_in',
    'delete_my_account': 'signed_in', 'get_ai_pricing': 'signed_in', 'get_active_openai_key': 'signed_in',
    'pod_active_services': 'signed_in', 'lulu_status': 'signed_in', 'expresta_status': 'signed_in',
    'peecho_status': 'signed_in', 'pod_order_register': 'signed_in', 'pod_order_statuses': 'signed_in',
    'log_print_order': 'signed_in',
    'feedback_list': 'tester', 'feedback_submit': 'tester', 'feedback_vote': 'tester', 'feedback_delete': 'tester',
    'feedback_comments_list': 'tester', 'feedback_comment_add': 'tester', 'feedback_comment_delete': 'tester',
    'feedback_new_count': 'tester',
    'admin_feedback_set_status': 'admin', 'admin_feedback_set_duplicate': 'admin',
}


def check_procedure_rights(c, alice):
    procs = c.admin_sql("""
        select json_agg(json_build_object('name', p.proname, 'args', pg_get_function_identity_arguments(p.oid),
                                          'nargs', p.pronargs, 'definer', p.prosecdef))
        from pg_proc p join pg_namespace n on n.oid = p.pronamespace where n.nspname = 'public'""")
    procs = json.loads(procs)
    for proc in procs:
        name = proc['name']
        rule = PROCEDURE_RULES.get(name, 'admin' if name.startswith('admin_') else None)
        c.check(f'{name}: has a rule for who may call it', rule is not None)
        nulls = ', '.join(['null'] * proc['nargs'])
        call = f'select public.{name}({nulls})::text'
        c.expect_refusal(f'{name}: a signed-out caller is refused', None, call, 'permission denied')
        if rule == 'admin' and name != 'delete_my_account':
            error = c.refused(alice, call)
            answer = None if error else c.as_user(alice, call)
            refused = (error is not None and 'forbidden' in error) or answer == 'false' \
                or (answer and json.loads(answer) == {'ok': False, 'reason': 'forbidden'})
            c.check(f'{name}: refuses a non-admin with "forbidden"', refused, f'{error or answer}')
        if rule == 'tester' and name not in ('feedback_new_count',):
            error = c.refused(alice, call)
            answer = None if error else c.as_user(alice, call)
            refused = (error is not None and 'not_tester' in error) \
                or (answer and json.loads(answer).get('reason') in ('not_tester', 'not_found', 'forbidden'))
            c.check(f'{name}: refuses a non-tester', refused, f'{error or answer}')
    c.check('feedback_new_count: 0 for a non-tester', c.value(alice, "select public.feedback_new_count(null)") == '0')


def check_account_deletion(c, alice, bob):
    before = c.admin_sql(f"select count(*) from public.tombstones where user_id = {lit(bob)}")
    answer = c.json(alice, 'select public.delete_my_account()')
    c.check('an account deletes itself', answer == {'ok': True}, str(answer))
    left = c.admin_sql(' + '.join(f"(select count(*) from public.{t} where user_id = {lit(alice)})"
                                  for t in OWNED_TABLES + ['user_profiles']).join(['select ', '']))
    c.check('its rows go with it', left == '0', left)
    c.check('other accounts keep theirs',
            c.admin_sql(f"select count(*) from public.tombstones where user_id = {lit(bob)}") == before)


# ------------------------------------------------------ the program's calls

def parse_filters(query):
    params, filters = {}, []
    for pair in query.split('&') if query else []:
        key, _, raw = pair.partition('=')
        key = urllib_unquote(key)
        value = urllib_unquote(raw)
        if key in ('select', 'order', 'offset', 'limit', 'on_conflict'):
            params[key] = value
        else:
            op, _, operand = value.partition('.')
            filters.append((key, op, operand))
    return params, filters


def urllib_unquote(text):
    from urllib.parse import unquote
    return unquote(text)  # "+" stays "+", as PostgREST reads it


IDENT = re.compile(r'^[a-z_][a-z0-9_]*$')
OPS = {'eq': '=', 'neq': '<>', 'gt': '>', 'gte': '>=', 'lt': '<', 'lte': '<='}


def ident(name):
    if not IDENT.match(name):
        raise ValueError(f'not a plain name: {name!r}')
    return '"' + name + '"'


def where_sql(filters):
    terms = []
    for column, op, operand in filters:
        if op == 'is':
            terms.append(f"{ident(column)} is {'null' if operand == 'null' else 'not null'}")
        else:
            terms.append(f'{ident(column)} {OPS[op]} {lit(operand)}')
    return (' where ' + ' and '.join(terms)) if terms else ''


def order_sql(order):
    terms = []
    for term in order.split(','):
        parts = term.split('.')
        sql = ident(parts[0])
        sql += ' desc' if 'desc' in parts[1:] else ' asc'
        if 'nullslast' in parts[1:]:
            sql += ' nulls last'
        if 'nullsfirst' in parts[1:]:
            sql += ' nulls first'
        terms.append(sql)
    return ' order by ' + ', '.join(terms)


def rpc_sql(c, name, params):
    """The call PostgREST makes for a procedure with these named parameters."""
    rows = json.loads(c.admin_sql(f"""
        select coalesce(json_agg(json_build_object('names', coalesce(p.proargnames, '{{}}'),
                                                   'types', (select array_agg(format_type(t, null) order by i)
                                                             from unnest(p.proargtypes) with ordinality u(t, i)),
                                                   'defaults', p.pronargdefaults)), '[]')
        from pg_proc p join pg_namespace n on n.oid = p.pronamespace
        where n.nspname = 'public' and p.proname = {lit(name)}"""))
    sent = set(params)
    for fn in rows:
        names, types = fn['names'] or [], fn['types'] or []
        required = set(names[:len(names) - fn['defaults']])
        if sent <= set(names) and required <= sent:
            if not sent:
                return f'select public.{ident(name)}()::text'
            args = ', '.join(f'{ident(k)} := b.{ident(k)}' for k in names if k in sent)
            record = ', '.join(f'{ident(k)} {t}' for k, t in zip(names, types) if k in sent)
            return (f'select public.{ident(name)}({args})::text '
                    f"from json_to_record({lit(json.dumps(params))}::json) as b({record})")
    raise ValueError(f'no procedure {name} takes exactly the parameters {sorted(sent)}')


def request_sql(c, request):
    path, _, query = request['path'].partition('?')
    if not path.startswith('/rest/v1/'):
        return None
    params, filters = parse_filters(query)
    body = json.loads(request['body']) if request.get('body') else None
    if path.startswith('/rest/v1/rpc/'):
        return rpc_sql(c, urllib_unquote(path[len('/rest/v1/rpc/'):]), body or {})
    table = ident(urllib_unquote(path[len('/rest/v1/'):]))
    method = request['method']
    if method == 'GET':
        cols = params.get('select', '*')
        cols = '*' if cols == '*' else ', '.join(ident(x.strip()) for x in cols.split(','))
        sql = f'select {cols} from public.{table}{where_sql(filters)}'
        if 'order' in params:
            sql += order_sql(params['order'])
        if 'limit' in params:
            sql += f" limit {int(params['limit'])}"
        if 'offset' in params:
            sql += f" offset {int(params['offset'])}"
        return f'select count(*) from ({sql}) q'
    if method == 'POST':
        rows = body if isinstance(body, list) else [body]
        cols = sorted({k for row in rows for k in row})
        conflict = [ident(x) for x in params.get('on_conflict', '').split(',') if x]
        col_list = ', '.join(ident(x) for x in cols)
        sql = (f'insert into public.{table} ({col_list}) select {col_list} '
               f'from json_populate_recordset(null::public.{table}, {lit(json.dumps(rows))}::json)')
        if conflict:
            updates = ', '.join(f'{ident(x)} = excluded.{ident(x)}' for x in cols if ident(x) not in conflict) \
                or f'{conflict[0]} = excluded.{conflict[0]}'
            sql += f" on conflict ({', '.join(conflict)}) do update set {updates}"
        return sql
    if method == 'DELETE':
        if not filters:
            raise ValueError('a delete without a filter')
        return f'delete from public.{table}{where_sql(filters)}'
    raise ValueError(f'unexpected method {method}')


def check_program_calls(c, calls_file, repo):
    with open(calls_file, encoding='utf-8') as f:
        recording = json.load(f)
    # Each recorded account is replayed by a signed-in user of its own, made
    # as the sign-up makes one (auth.users, whose trigger adds the profile).
    # Admin and tester, so that role checks let the calls reach the bodies.
    # An account's own deletion ends that user, as it ends the real sign-in.
    users, deleted = {}, set()
    seen = set()
    for i, request in enumerate(recording['requests']):
        label = f"call {i} {request['method']} {request['path'][:120]}"
        try:
            account = request['account']
            sql = request_sql(c, request)
        except (ValueError, KeyError) as error:
            c.check(label, False, repr(error))
            continue
        if sql is None:
            continue
        if account not in users:
            users[account] = make_user(c, f'replay-{account}@example.org', role='admin', tester=True)
        path = request['path'].split('?')[0]
        if path.startswith('/rest/v1/rpc/'):
            seen.add(('rpc', path[len('/rest/v1/rpc/'):]))
        else:
            seen.add((request['method'], path[len('/rest/v1/'):]))
        if path == '/rest/v1/rpc/delete_my_account':
            deleted.add(account)
        error = c.refused(users[account], sql)
        # A refusal by the procedure's own rules is an answer, not a contract fault.
        ok = error is None or any(word in error for word in ('forbidden', 'not_tester', 'not_found'))
        c.check(label, ok, f'{error}\n    SQL: {sql[:400]}')
    print(f'replayed {len(recording["requests"])} recorded requests of {len(users)} accounts')
    for account in sorted(deleted):
        c.check(f'the replayed deletion of account {account} removed it',
                c.admin_sql(f"select count(*) from auth.users where id = {lit(users[account])}") == '0')

    # Every request the program's code can send must have been replayed.
    sites, unknown = program_calls(repo)
    for where, text in unknown:
        c.check(f'{where}: the check cannot tell what {text} sends; name it in DYNAMIC_CALLS', False)
    for (kind, name), where in sorted(sites.items()):
        c.check(f'{where}: {kind} {name} is among the replayed calls', (kind, name) in seen, 'no recorded call reached it')


# The client's request builders (BackendClient) and what each sends, with
# the number of arguments each takes (select of a text cursor takes one).
BUILDERS = {'select': ('GET', 2, 2), 'upsert': ('POST', 3, 3), 'deleteRows': ('DELETE', 2, 2), 'rpc': ('rpc', 1, 2)}
BUILDER_CALL = re.compile(r'(?:\.|->)\s*(select|upsert|deleteRows|rpc)\(')
LITERAL = re.compile(r'^(?:QStringLiteral\(\s*"([a-z][a-z0-9_]*)"\s*\)|u"([a-z][a-z0-9_]*)"_s)$')
# A function definition starts a line: "<type> <Class::>name(<parameters>)".
DEFINITION = re.compile(r'^[A-Za-z_][\w:<>,\s*&]*?\b(\w+)\(([^;{}]*?)\)\s*(?:const\s*)?(?:override\s*)?\n?\{', re.M)


def synced_tables(repo):
    rules = open(os.path.join(repo, 'src', 'services', 'sync', 'remote_columns.rules'), encoding='utf-8').read()
    return set(re.findall(r'^remote \w+ (\w+)$', rules, re.M))


# First arguments that name a table by a variable the sync engine fills
# from the mappers: file, expression, and the tables it can hold.
DYNAMIC_CALLS = {
    ('sync_engine.cpp', 'table'): lambda repo: synced_tables(repo) | {'tombstones'},
    ('sync_engine.cpp', 'mapper->table'): synced_tables,
    ('sync_engine.cpp', 't.entityTable'): synced_tables,
}


def split_args(text, start):
    """The arguments of the call whose '(' is at text[start - 1], as written."""
    args, depth, i, begin = [], 0, start, start
    while i < len(text):
        ch = text[i]
        if ch == '"' and text[i - 1] != "'":
            i += 1
            while text[i] != '"':
                i += 2 if text[i] == '\\' else 1
        elif ch in '([{':
            depth += 1
        elif ch in ')]}':
            if depth == 0:
                last = text[begin:i].strip()
                return args + [last] if last or args else args
            depth -= 1
        elif ch == ',' and depth == 0:
            args.append(text[begin:i].strip())
            begin = i + 1
        i += 1
    return args


# A name, or a call of a function with plain arguments.
IDENT_EXPR = re.compile(r'^[A-Za-z_]\w*(?:\([\w, ]*\))?$')


def enclosing_function(text, pos):
    found = None
    for match in DEFINITION.finditer(text, 0, pos):
        found = match
    return found


def names_of(repo, base, text, pos, expr, depth=0):
    """The names the first argument `expr` at `pos` can hold, or None when unknown."""
    expr = re.sub(r'^std::move\((.*)\)$', r'\1', expr.strip())
    literal = LITERAL.match(expr)
    if literal:
        return {literal.group(1) or literal.group(2)}
    if (base, expr) in DYNAMIC_CALLS:
        return DYNAMIC_CALLS[(base, expr)](repo)
    if not IDENT_EXPR.match(expr) or depth > 4:
        return None
    # A constant of the file.
    constant = re.search(r'\bQString\s+' + re.escape(expr) + r'\s*=\s*QStringLiteral\(\s*"([a-z][a-z0-9_]*)"\s*\)', text)
    if constant:
        return {constant.group(1)}
    # A function of the file that answers the name.
    call = re.match(r'^(\w+)\(.*\)$', expr)
    if call:
        body = re.search(r'^QString ' + call.group(1) + r'\([^)]*\)\n\{.*?\n\}', text, re.M | re.S)
        return set(re.findall(r'return QStringLiteral\("([a-z][a-z0-9_]*)"\)', body.group(0))) if body else None
    # A parameter the enclosing helper was handed: what its callers pass.
    fn = enclosing_function(text, pos)
    if not fn or not re.search(r'\b' + re.escape(expr) + r'\s*(?:=[^,]*)?$', fn.group(2).split(',')[0]):
        return None
    # A helper called from elsewhere (or never) names nothing this check
    # could follow, so it counts as unknown rather than as sending nothing.
    names = None
    for caller in re.finditer(r'(?<![\w:.>])' + fn.group(1) + r'\(', text):
        args = split_args(text, caller.end())
        inner = names_of(repo, base, text, caller.start(), args[0], depth + 1) if args else None
        if inner is None:
            return None
        names = (names or set()) | inner
    return names


def program_calls(repo):
    """Every (request kind, name) the program's code can send, each with the
    first place that sends it, and the call sites whose names are unknown."""
    sites, unknown = {}, []
    paths = glob.glob(os.path.join(repo, 'src', '**', '*.cpp'), recursive=True) \
        + glob.glob(os.path.join(repo, 'src', '**', '*.h'), recursive=True)
    for path in sorted(paths):
        text = open(path, encoding='utf-8').read()
        base = os.path.basename(path)
        for match in BUILDER_CALL.finditer(text):
            kind, low, high = BUILDERS[match.group(1)]
            args = split_args(text, match.end())
            if not low <= len(args) <= high:
                continue
            where = f'{os.path.relpath(path, repo)}:{text.count(chr(10), 0, match.start()) + 1}'
            names = names_of(repo, base, text, match.start(), args[0])
            if names is None:
                unknown.append((where, f'{match.group(1)}({args[0]})'))
                continue
            for name in names:
                sites.setdefault((kind, name), where)
    return sites, unknown


# ------------------------------------------------------------------ main

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--repo', required=True)
    parser.add_argument('--calls')
    parser.add_argument('--drop-policy', action='append', default=[],
                        help='drop this policy after migrating (to see the checks catch it)')
    args = parser.parse_args()
    for tool in ('initdb', 'pg_ctl', 'psql'):
        if not os.access(os.path.join(PG_BIN, tool), os.X_OK):
            print(f'PostgreSQL 15 is missing ({PG_BIN}/{tool}); install postgresql-15 (scripts/install-deps.sh)')
            return 1
    started = time.monotonic()
    cluster = Cluster()
    try:
        cluster.start()
        c = Checks(cluster)
        cluster.psql(open(os.path.join(HERE, 'supabase_shim.sql'), encoding='utf-8').read())
        for migration in sorted(glob.glob(os.path.join(args.repo, 'backend', 'supabase', 'migrations', '*.sql'))):
            try:
                cluster.psql(open(migration, encoding='utf-8').read())
            except SqlError as error:
                print(f'FAIL migration {os.path.basename(migration)}: {error}')
                return 1
        for policy in args.drop_policy:
            target = c.admin_sql(f"select format('%I on %I.%I', policyname, schemaname, tablename) "
                                 f"from pg_policies where policyname = {lit(policy)}")
            if not target:
                print(f'no policy {policy}')
                return 2
            c.admin_sql(f'drop policy {target}')
            print(f'dropped policy {target}')
        c.check('row-level security is on for every table',
                c.admin_sql("select count(*) from pg_tables where schemaname = 'public' and not rowsecurity") == '0')
        alice = make_user(c, 'alice@example.org')
        bob = make_user(c, 'bob@example.org')
        tess = make_user(c, 'tess@example.org', tester=True)
        tom = make_user(c, 'tom@example.org', tester=True)
        admin = make_user(c, 'admin@example.org', role='admin')
        check_owned_tables(c, alice, bob)
        check_sync_lock_and_watermark(c, alice, bob)
        shot = check_storage(c, alice, bob, tess, tom, admin)
        check_feedback(c, alice, bob, tess, tom, admin, shot)
        check_admin(c, alice, bob, admin)
        check_procedure_rights(c, alice)
        if args.calls:
            check_program_calls(c, args.calls, args.repo)
        check_account_deletion(c, alice, bob)
        c.db.close()
    finally:
        cluster.stop()
    print(f'{c.count} checks, {len(c.failures)} failed, {time.monotonic() - started:.1f} s')
    return 1 if c.failures else 0


if __name__ == '__main__':
    sys.exit(main())
