-- Bilvaro backend, part 3: administration, AI usage and keys, print
-- services, audit and mail log.
--
-- Every admin_* procedure runs as security definer (it reads across
-- accounts or touches locked tables) and first checks that the caller's
-- profile has the role `admin` and is not blocked. Procedures answering
-- {"ok": ...} refuse with {"ok": false, "reason": "forbidden"}; procedures
-- answering a list or an object raise "forbidden" (SQLSTATE 42501), which
-- the program reports as a refused call.
-- Credentials and API keys live in Supabase Vault, never in a table in clear;
-- the status procedures tell only whether a value is set.

-- -------------------------------------------------------------- settings

-- Plain settings: AI pricing, alarm thresholds, active print services and
-- the print services' non-secret options. Administrators only, through the
-- procedures; the edge functions read them with the service role.
create table public.app_settings (
  key text primary key,
  value jsonb not null,
  updated_at timestamptz not null default now()
);
alter table public.app_settings enable row level security;
create trigger app_settings_touch before update on public.app_settings
  for each row execute function private.touch_updated_at();

insert into public.app_settings (key, value) values
  ('ai_pricing', '{"margin_factor": 1.0, "currency": "EUR", "usd_rate": 1.0, "rate_auto": false}'),
  ('usage_thresholds', '{"images_per_day": 0, "tokens_per_day": 0}'),
  ('pod_services', '{"lulu": true, "expresta": true, "epubli": true, "peecho": false}'),
  ('lulu', '{"sandbox": true, "require_payment": true, "margin_percent": 0, "margin_fixed": 0}'),
  ('expresta', '{"sandbox": true}'),
  ('peecho', '{"sandbox": true}'),
  ('paypal', '{"sandbox": true}');

create function private.setting(p_key text) returns jsonb
language sql stable security definer set search_path = ''
as $$ select coalesce((select s.value from public.app_settings s where s.key = p_key), '{}'::jsonb) $$;

create function private.merge_setting(p_key text, p_value jsonb) returns void
language sql security definer set search_path = ''
as $$
  insert into public.app_settings as s (key, value) values (p_key, jsonb_strip_nulls(p_value))
  on conflict (key) do update set value = s.value || jsonb_strip_nulls(excluded.value)
$$;

-- Stores a secret under its name; a null value keeps the stored one.
create function private.put_secret(p_name text, p_value text) returns void
language plpgsql security definer set search_path = ''
as $$
declare
  v_id uuid;
begin
  if p_value is null then
    return;
  end if;
  select id into v_id from vault.secrets where name = p_name;
  if v_id is null then
    perform vault.create_secret(p_value, p_name, 'Bilvaro');
  else
    perform vault.update_secret(v_id, p_value, p_name, 'Bilvaro');
  end if;
end $$;

create function private.has_secret(p_name text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from vault.decrypted_secrets d
                 where d.name = p_name and coalesce(d.decrypted_secret, '') <> '')
$$;

-- ------------------------------------------------------------ usage logs

-- One row per AI call, written by the AI edge functions (service role).
create table public.ai_usage (
  id bigint generated always as identity primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  kind text not null check (kind in ('image_generate', 'image_edit', 'text', 'tts')),
  images integer not null default 0,
  tokens bigint not null default 0,
  created_at timestamptz not null default now()
);
create index on public.ai_usage (user_id, created_at);
create index on public.ai_usage (created_at);

-- One row per export or print order.
create table public.export_usage (
  id bigint generated always as identity primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  kind text not null,
  created_at timestamptz not null default now()
);
create index on public.export_usage (user_id, created_at);

-- Administrative events and open issues (stuck print orders, alarms).
create table public.admin_audit (
  id uuid primary key default gen_random_uuid(),
  action text not null,
  actor_id uuid references auth.users (id) on delete set null,
  target_id uuid references auth.users (id) on delete set null,
  detail jsonb not null default '{}'::jsonb,
  resolved boolean not null default false,
  at timestamptz not null default now()
);
create index on public.admin_audit (at);

-- Mails sent by the edge functions; read through the mail-log function.
create table public.mail_log (
  id uuid primary key default gen_random_uuid(),
  to_addresses text[] not null,
  from_address text not null,
  subject text not null default '',
  body_html text,
  provider_id text,
  last_event text,
  created_at timestamptz not null default now()
);
create index on public.mail_log (created_at desc);

-- Central OpenAI keys: the key itself is in the Vault.
create table public.openai_keys (
  id uuid primary key default gen_random_uuid(),
  label text not null default '',
  secret_id uuid not null,
  key_tail text not null,
  active boolean not null default false,
  created_at timestamptz not null default now()
);
create unique index openai_keys_one_active on public.openai_keys ((true)) where active;

alter table public.ai_usage enable row level security;
alter table public.export_usage enable row level security;
alter table public.admin_audit enable row level security;
alter table public.mail_log enable row level security;
alter table public.openai_keys enable row level security;

-- An account reads its own usage; administrators read everything. Nobody
-- but the service role writes the logs directly.
create policy ai_usage_select on public.ai_usage for select to authenticated
  using (user_id = auth.uid() or private.is_admin());
create policy export_usage_select on public.export_usage for select to authenticated
  using (user_id = auth.uid() or private.is_admin());
create policy admin_audit_select on public.admin_audit for select to authenticated
  using (private.is_admin());
create policy mail_log_select on public.mail_log for select to authenticated
  using (private.is_admin());
grant select on public.ai_usage, public.export_usage, public.admin_audit, public.mail_log to authenticated;
-- app_settings and openai_keys: no policy at all; only procedures and the
-- service role reach them.

create function private.audit(p_action text, p_target uuid, p_detail jsonb) returns void
language sql security definer set search_path = ''
as $$
  insert into public.admin_audit (action, actor_id, target_id, detail)
  values (p_action, auth.uid(), p_target, coalesce(p_detail, '{}'::jsonb))
$$;

create function private.require_admin() returns void
language plpgsql stable security definer set search_path = ''
as $$
begin
  if not private.is_admin() then
    raise exception 'forbidden' using errcode = '42501';
  end if;
end $$;

create function private.refused() returns jsonb
language sql immutable as $$ select jsonb_build_object('ok', false, 'reason', 'forbidden') $$;

-- -------------------------------------------------------- users, dashboard

create function public.admin_stats() returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
  perform private.require_admin();
  return jsonb_build_object(
    'users_total', (select count(*) from auth.users),
    'new_users_30d', (select count(*) from auth.users where created_at > now() - interval '30 days'),
    'images_30d', (select coalesce(sum(images), 0) from public.ai_usage where created_at > now() - interval '30 days'),
    'images_24h', (select coalesce(sum(images), 0) from public.ai_usage where created_at > now() - interval '24 hours'),
    'exports_30d', (select count(*) from public.export_usage where created_at > now() - interval '30 days'),
    'audit_24h', (select count(*) from public.admin_audit where at > now() - interval '24 hours'),
    'prints_total', (select count(*) from public.pod_orders),
    'issues_open', (select count(*) from public.admin_audit where not resolved and action = 'pod_order_stuck'));
end $$;

create function public.admin_usage_series(p_days integer) returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  v_days integer := least(greatest(coalesce(p_days, 30), 1), 366);
begin
  perform private.require_admin();
  return (
    select jsonb_agg(jsonb_build_object(
             'day', to_char(d, 'YYYY-MM-DD'),
             'images', (select coalesce(sum(images), 0) from public.ai_usage a where a.created_at::date = d),
             'exports', (select count(*) from public.export_usage e where e.created_at::date = d),
             'new_users', (select count(*) from auth.users u where u.created_at::date = d))
           order by d)
    from generate_series(current_date - (v_days - 1), current_date, interval '1 day') g(ts),
         lateral (select g.ts::date d) x);
end $$;

create function public.admin_list_users(p_search text default null, p_role text default null,
                                        p_filter text default null, p_sort text default 'email',
                                        p_limit integer default 100, p_offset integer default 0)
returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  v_search text := nullif(trim(coalesce(p_search, '')), '');
begin
  perform private.require_admin();
  return coalesce((
    select jsonb_agg(r.o order by r.n)
    from (
      select row_number() over (order by
               case when p_sort = 'created' then extract(epoch from u.created_at) end desc nulls last,
               case when p_sort = 'lastseen' then extract(epoch from u.last_sign_in_at) end desc nulls last,
               case when p_sort = 'usage' then t.tokens end desc nulls last,
               lower(u.email), u.id) n,
             jsonb_build_object(
               'user_id', u.id, 'email', u.email, 'role', coalesce(p.role, 'autor'),
               'blocked', coalesce(p.blocked, false), 'tester', coalesce(p.tester, false),
               'image_quota_used', coalesce(p.image_quota_used, 0),
               'export_quota_used', coalesce(p.export_quota_used, 0),
               'ai_tokens_used', t.tokens,
               'storage_quota_mb', coalesce(p.storage_quota_mb, 0), 'storage_used_mb', coalesce(p.storage_used_mb, 0),
               'created_at', u.created_at, 'last_sign_in_at', u.last_sign_in_at) o
      from auth.users u
      left join public.user_profiles p on p.user_id = u.id
      cross join lateral (select coalesce(sum(a.tokens), 0) tokens from public.ai_usage a where a.user_id = u.id) t
      where (v_search is null or u.email ilike '%' || replace(replace(replace(v_search, '\', '\\'), '%', '\%'), '_', '\_') || '%')
        and (p_role is null or coalesce(p.role, 'autor') = p_role)
        and (p_filter is null
             or (p_filter = 'blocked' and coalesce(p.blocked, false))
             or (p_filter = 'tester' and coalesce(p.tester, false)))
      order by n
      limit least(greatest(coalesce(p_limit, 100), 1), 1000) offset greatest(coalesce(p_offset, 0), 0)
    ) r), '[]'::jsonb);
end $$;

create function public.admin_update_user(p_user_id uuid, p_role text, p_blocked boolean, p_tester boolean)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  if not private.is_admin() then
    return private.refused();
  end if;
  if p_role is null or p_role not in ('autor', 'lektorat', 'kinomodus', 'nur_lesen', 'admin') then
    return jsonb_build_object('ok', false, 'reason', 'invalid_role');
  end if;
  -- An administrator cannot lock himself out of the console.
  if p_user_id = auth.uid() and (p_role <> 'admin' or coalesce(p_blocked, false)) then
    return jsonb_build_object('ok', false, 'reason', 'self_demotion');
  end if;
  insert into public.user_profiles as p (user_id, role, blocked, tester)
  select u.id, p_role, coalesce(p_blocked, false), coalesce(p_tester, false) from auth.users u where u.id = p_user_id
  on conflict (user_id) do update set role = excluded.role, blocked = excluded.blocked, tester = excluded.tester;
  if not found then
    return jsonb_build_object('ok', false, 'reason', 'not_found');
  end if;
  perform private.audit('user_updated', p_user_id,
                        jsonb_build_object('role', p_role, 'blocked', p_blocked, 'tester', p_tester));
  return jsonb_build_object('ok', true);
end $$;

create function public.admin_list_image_usage(p_user_id uuid, p_days integer default 60) returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
  perform private.require_admin();
  return coalesce((
    select jsonb_agg(jsonb_build_object('day', to_char(d, 'YYYY-MM-DD'), 'count', n) order by d)
    from (select created_at::date d, sum(images) n from public.ai_usage
          where user_id = p_user_id and images > 0
            and created_at >= current_date - least(greatest(coalesce(p_days, 60), 1), 366)
          group by 1) s), '[]'::jsonb);
end $$;

create function public.admin_list_export_usage(p_user_id uuid, p_days integer default 60) returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
  perform private.require_admin();
  return coalesce((
    select jsonb_agg(jsonb_build_object('day', to_char(d, 'YYYY-MM-DD'), 'count', n) order by d)
    from (select created_at::date d, count(*) n from public.export_usage
          where user_id = p_user_id
            and created_at >= current_date - least(greatest(coalesce(p_days, 60), 1), 366)
          group by 1) s), '[]'::jsonb);
end $$;

-- ------------------------------------------------------ AI usage, pricing

create function public.admin_ai_usage_report(p_days integer default 14, p_image_threshold integer default null,
                                             p_token_threshold integer default null)
returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  v_days integer := least(greatest(coalesce(p_days, 14), 1), 366);
  v_limits jsonb := private.setting('usage_thresholds');
  v_images bigint := coalesce(p_image_threshold, (v_limits ->> 'images_per_day')::bigint, 0);
  v_tokens bigint := coalesce(p_token_threshold, (v_limits ->> 'tokens_per_day')::bigint, 0);
begin
  perform private.require_admin();
  return jsonb_build_object(
    'days', v_days, 'image_threshold', v_images, 'token_threshold', v_tokens,
    'rows', coalesce((
      select jsonb_agg(jsonb_build_object(
               'user_id', s.user_id, 'email', u.email,
               'images_window', s.images_window, 'images_today', s.images_today,
               'tokens_window', s.tokens_window, 'tokens_today', s.tokens_today,
               'images_avg', round(s.images_window::numeric / v_days, 2),
               'tokens_avg', s.tokens_window / v_days,
               'anomaly', s.images_today > 3 * greatest(s.images_window::numeric / v_days, 1)
                          or s.tokens_today > 3 * greatest(s.tokens_window::numeric / v_days, 1000),
               'over_threshold', (v_images > 0 and s.images_today > v_images)
                                 or (v_tokens > 0 and s.tokens_today > v_tokens))
             order by s.tokens_window desc, s.images_window desc)
      from (select a.user_id,
                   sum(a.images) images_window, sum(a.tokens) tokens_window,
                   sum(a.images) filter (where a.created_at >= current_date) images_today,
                   sum(a.tokens) filter (where a.created_at >= current_date) tokens_today
            from public.ai_usage a
            where a.created_at >= current_date - (v_days - 1)
            group by a.user_id) s
      join auth.users u on u.id = s.user_id), '[]'::jsonb));
end $$;

create function public.admin_set_usage_thresholds(p_images_per_day bigint, p_tokens_per_day bigint) returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  if not private.is_admin() then
    return private.refused();
  end if;
  if coalesce(p_images_per_day, 0) < 0 or coalesce(p_tokens_per_day, 0) < 0 then
    return jsonb_build_object('ok', false, 'reason', 'invalid_value');
  end if;
  perform private.merge_setting('usage_thresholds', jsonb_build_object(
    'images_per_day', coalesce(p_images_per_day, 0), 'tokens_per_day', coalesce(p_tokens_per_day, 0)));
  return jsonb_build_object('ok', true);
end $$;

-- Every signed-in account reads the display pricing.
create function public.get_ai_pricing() returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
  if auth.uid() is null then
    raise exception 'not_signed_in' using errcode = '42501';
  end if;
  return private.setting('ai_pricing');
end $$;

create function public.admin_set_ai_pricing(p_margin_factor numeric, p_currency text, p_usd_rate numeric,
                                            p_rate_auto boolean)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  if not private.is_admin() then
    return private.refused();
  end if;
  if p_margin_factor is null or p_margin_factor <= 0 or p_usd_rate is null or p_usd_rate <= 0
     or coalesce(p_currency, '') !~ '^[A-Z]{3}$' then
    return jsonb_build_object('ok', false, 'reason', 'invalid_value');
  end if;
  perform private.merge_setting('ai_pricing', jsonb_build_object(
    'margin_factor', p_margin_factor, 'currency', p_currency, 'usd_rate', p_usd_rate,
    'rate_auto', coalesce(p_rate_auto, false)));
  return jsonb_build_object('ok', true);
end $$;

-- ---------------------------------------------------- monitoring, issues

create function public.admin_monitoring() returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  v_pricing jsonb := private.setting('ai_pricing');
begin
  perform private.require_admin();
  return jsonb_build_object(
    'generated_at', to_char(now() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
    'supabase', jsonb_build_object(
      'db_mb', round(pg_database_size(current_database()) / 1048576.0, 1),
      'storage_mb', (select round(coalesce(sum((o.metadata ->> 'size')::bigint), 0) / 1048576.0, 1) from storage.objects o),
      'storage_files', (select count(*) from storage.objects),
      'projects', (select count(*) from public.projects),
      'scenes', (select count(*) from public.scenes),
      'image_versions', (select count(*) from public.image_versions),
      'synced_users_24h', (select count(distinct user_id) from public.projects where synced_at > now() - interval '24 hours'),
      'synced_users_7d', (select count(distinct user_id) from public.projects where synced_at > now() - interval '7 days'),
      'sync_locks_active', (select count(*) from public.sync_locks where expires_at > now()),
      'tombstones', (select count(*) from public.tombstones),
      'buckets', coalesce((select jsonb_agg(jsonb_build_object('bucket', b.bucket_id, 'files', b.files, 'mb', b.mb))
                           from (select bucket_id, count(*) files,
                                        round(coalesce(sum((metadata ->> 'size')::bigint), 0) / 1048576.0, 1) mb
                                 from storage.objects group by bucket_id) b), '[]'::jsonb),
      'top_users', coalesce((select jsonb_agg(jsonb_build_object('email', u.email, 'files', t.files, 'mb', t.mb)
                                              order by t.mb desc)
                             from (select (storage.foldername(name))[1] folder, count(*) files,
                                          round(coalesce(sum((metadata ->> 'size')::bigint), 0) / 1048576.0, 1) mb
                                   from storage.objects group by 1 order by 3 desc limit 10) t
                             left join auth.users u on u.id::text = t.folder), '[]'::jsonb),
      'tables', coalesce((select jsonb_agg(jsonb_build_object('table', c.relname, 'rows', c.reltuples::bigint,
                                                              'mb', round(pg_total_relation_size(c.oid) / 1048576.0, 1)))
                          from pg_class c join pg_namespace n on n.oid = c.relnamespace
                          where n.nspname = 'public' and c.relkind = 'r'), '[]'::jsonb)),
    'users', jsonb_build_object(
      'total', (select count(*) from auth.users),
      'new_7d', (select count(*) from auth.users where created_at > now() - interval '7 days'),
      'new_30d', (select count(*) from auth.users where created_at > now() - interval '30 days'),
      'active_24h', (select count(*) from auth.users where last_sign_in_at > now() - interval '24 hours'),
      'active_7d', (select count(*) from auth.users where last_sign_in_at > now() - interval '7 days'),
      'active_30d', (select count(*) from auth.users where last_sign_in_at > now() - interval '30 days'),
      'testers', (select count(*) from public.user_profiles where tester),
      'blocked', (select count(*) from public.user_profiles where blocked),
      'roles', coalesce((select jsonb_object_agg(role, n) from (select role, count(*) n from public.user_profiles group by role) r),
                        '{}'::jsonb)),
    'ai', jsonb_build_object(
      'images_24h', (select coalesce(sum(images), 0) from public.ai_usage where created_at > now() - interval '24 hours'),
      'images_7d', (select coalesce(sum(images), 0) from public.ai_usage where created_at > now() - interval '7 days'),
      'images_30d', (select coalesce(sum(images), 0) from public.ai_usage where created_at > now() - interval '30 days'),
      'images_total', (select coalesce(sum(images), 0) from public.ai_usage),
      'images_generate_30d', (select coalesce(sum(images), 0) from public.ai_usage
                              where kind = 'image_generate' and created_at > now() - interval '30 days'),
      'images_edit_30d', (select coalesce(sum(images), 0) from public.ai_usage
                          where kind = 'image_edit' and created_at > now() - interval '30 days'),
      'text_tokens_7d', (select coalesce(sum(tokens), 0) from public.ai_usage where kind = 'text' and created_at > now() - interval '7 days'),
      'text_tokens_30d', (select coalesce(sum(tokens), 0) from public.ai_usage where kind = 'text' and created_at > now() - interval '30 days'),
      'tts_tokens_7d', (select coalesce(sum(tokens), 0) from public.ai_usage where kind = 'tts' and created_at > now() - interval '7 days'),
      'tts_tokens_30d', (select coalesce(sum(tokens), 0) from public.ai_usage where kind = 'tts' and created_at > now() - interval '30 days'),
      'text_calls_30d', (select count(*) from public.ai_usage where kind = 'text' and created_at > now() - interval '30 days'),
      'tts_calls_30d', (select count(*) from public.ai_usage where kind = 'tts' and created_at > now() - interval '30 days'),
      'keys_configured', (select count(*) from public.openai_keys),
      'margin_factor', v_pricing -> 'margin_factor', 'usd_rate', v_pricing -> 'usd_rate',
      'currency', coalesce(v_pricing ->> 'currency', 'EUR'),
      'top_users_30d', coalesce((select jsonb_agg(jsonb_build_object('email', u.email, 'images', t.images) order by t.images desc)
                                 from (select user_id, sum(images) images from public.ai_usage
                                       where created_at > now() - interval '30 days' group by 1 order by 2 desc limit 10) t
                                 join auth.users u on u.id = t.user_id), '[]'::jsonb)),
    'exports', jsonb_build_object(
      'exports_30d', (select count(*) from public.export_usage where created_at > now() - interval '30 days'),
      'exports_total', (select count(*) from public.export_usage),
      'by_kind_30d', coalesce((select jsonb_object_agg(kind, n) from (select kind, count(*) n from public.export_usage
                                                                     where created_at > now() - interval '30 days' group by 1) k),
                              '{}'::jsonb)),
    'print', jsonb_build_object(
      'orders_30d', (select count(*) from public.pod_orders where created_at > now() - interval '30 days'),
      'orders_total', (select count(*) from public.pod_orders),
      'issues_open', (select count(*) from public.admin_audit where not resolved and action = 'pod_order_stuck'),
      'lulu_configured', private.has_secret('lulu_client_key') and private.has_secret('lulu_client_secret'),
      'lulu_sandbox', coalesce((private.setting('lulu') ->> 'sandbox')::boolean, true),
      'by_status', coalesce((select jsonb_object_agg(status, n) from (select status, count(*) n from public.pod_orders group by 1) s),
                            '{}'::jsonb)),
    'feedback', jsonb_build_object(
      'open', (select count(*) from public.feedback where status = 'open'),
      'bugs_open', (select count(*) from public.feedback where status = 'open' and kind = 'bug'),
      'ideas_open', (select count(*) from public.feedback where status = 'open' and kind = 'idea'),
      'planned', (select count(*) from public.feedback where status = 'planned'),
      'done', (select count(*) from public.feedback where status = 'done'),
      'rejected', (select count(*) from public.feedback where status = 'rejected'),
      'votes', (select count(*) from public.feedback_votes),
      'comments', (select count(*) from public.feedback_comments)));
end $$;

create function public.admin_open_issues() returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
  perform private.require_admin();
  return coalesce((
    select jsonb_agg(jsonb_build_object('id', a.id, 'action', a.action, 'actor_email', actor.email,
                                        'target_email', target.email, 'detail', a.detail, 'at', a.at)
                     order by a.at desc)
    from public.admin_audit a
    left join auth.users actor on actor.id = a.actor_id
    left join auth.users target on target.id = a.target_id
    where not a.resolved and a.action = 'pod_order_stuck'), '[]'::jsonb);
end $$;

-- Answers the bare value true when the issue was marked, false otherwise.
create function public.admin_resolve_audit(p_id uuid, p_resolved boolean default true) returns boolean
language plpgsql security definer set search_path = ''
as $$
begin
  if not private.is_admin() then
    return false;
  end if;
  update public.admin_audit set resolved = coalesce(p_resolved, true) where id = p_id;
  return found;
end $$;

-- ------------------------------------------------------- print services

-- Which print services the program offers; every signed-in account reads it.
create function public.pod_active_services() returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
  if auth.uid() is null then
    raise exception 'not_signed_in' using errcode = '42501';
  end if;
  return private.setting('pod_services');
end $$;

create function public.admin_set_pod_service_active(p_service text, p_active boolean) returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  if not private.is_admin() then
    return private.refused();
  end if;
  if p_service is null or p_service not in ('lulu', 'expresta', 'epubli', 'peecho') then
    return jsonb_build_object('ok', false, 'reason', 'unknown_service');
  end if;
  perform private.merge_setting('pod_services', jsonb_build_object(p_service, coalesce(p_active, false)));
  return jsonb_build_object('ok', true);
end $$;

-- What an account needs to know of a managed print service: never a secret.
create function private.pod_status(p_service text) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select case p_service
    when 'lulu' then jsonb_build_object(
      'configured', private.has_secret('lulu_client_key') and private.has_secret('lulu_client_secret'),
      'sandbox', coalesce((private.setting('lulu') ->> 'sandbox')::boolean, true),
      'require_payment', coalesce((private.setting('lulu') ->> 'require_payment')::boolean, true),
      'margin_percent', coalesce((private.setting('lulu') ->> 'margin_percent')::numeric, 0),
      'margin_fixed', coalesce((private.setting('lulu') ->> 'margin_fixed')::numeric, 0))
    when 'expresta' then jsonb_build_object(
      'configured', private.has_secret('expresta_email') and private.has_secret('expresta_password'),
      'sandbox', coalesce((private.setting('expresta') ->> 'sandbox')::boolean, true))
    when 'peecho' then jsonb_build_object(
      'configured', private.has_secret('peecho_api_key') and private.has_secret('peecho_secret'),
      'sandbox', coalesce((private.setting('peecho') ->> 'sandbox')::boolean, true))
    when 'paypal' then jsonb_build_object(
      'sandbox', coalesce((private.setting('paypal') ->> 'sandbox')::boolean, true),
      'sandbox_configured', private.has_secret('paypal_sandbox_client_id') and private.has_secret('paypal_sandbox_secret'),
      'live_configured', private.has_secret('paypal_live_client_id') and private.has_secret('paypal_live_secret'))
  end
$$;

-- What a signed-in user may read of a print service's set-up.
create function private.signed_in_pod_status(p_service text) returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
  if auth.uid() is null then
    raise exception 'not_signed_in' using errcode = '42501';
  end if;
  return private.pod_status(p_service);
end $$;

create function public.lulu_status() returns jsonb
language sql stable security definer set search_path = ''
as $$ select private.signed_in_pod_status('lulu') $$;

create function public.expresta_status() returns jsonb
language sql stable security definer set search_path = ''
as $$ select private.signed_in_pod_status('expresta') $$;

create function public.peecho_status() returns jsonb
language sql stable security definer set search_path = ''
as $$ select private.signed_in_pod_status('peecho') $$;

create function public.admin_lulu_status() returns jsonb
language plpgsql stable security definer set search_path = ''
as $$ begin perform private.require_admin(); return private.pod_status('lulu'); end $$;

create function public.admin_expresta_status() returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
  perform private.require_admin();
  return private.pod_status('expresta')
         || jsonb_build_object('email', (select d.decrypted_secret from vault.decrypted_secrets d
                                         where d.name = 'expresta_email'));
end $$;

create function public.admin_peecho_status() returns jsonb
language plpgsql stable security definer set search_path = ''
as $$ begin perform private.require_admin(); return private.pod_status('peecho'); end $$;

create function public.admin_paypal_status() returns jsonb
language plpgsql stable security definer set search_path = ''
as $$ begin perform private.require_admin(); return private.pod_status('paypal'); end $$;

create function public.admin_set_lulu_credentials(p_client_key text default null, p_client_secret text default null,
                                                  p_sandbox boolean default true, p_margin_percent numeric default null,
                                                  p_margin_fixed numeric default null,
                                                  p_require_payment boolean default true)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  if not private.is_admin() then
    return private.refused();
  end if;
  if coalesce(p_margin_percent, 0) < 0 or coalesce(p_margin_fixed, 0) < 0 then
    return jsonb_build_object('ok', false, 'reason', 'invalid_value');
  end if;
  perform private.put_secret('lulu_client_key', nullif(p_client_key, ''));
  perform private.put_secret('lulu_client_secret', nullif(p_client_secret, ''));
  perform private.merge_setting('lulu', jsonb_build_object(
    'sandbox', p_sandbox, 'require_payment', p_require_payment,
    'margin_percent', p_margin_percent, 'margin_fixed', p_margin_fixed));
  perform private.audit('lulu_config', null, jsonb_build_object('sandbox', p_sandbox));
  return jsonb_build_object('ok', true);
end $$;

create function public.admin_set_expresta_credentials(p_email text default null, p_password text default null,
                                                      p_sandbox boolean default true)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  if not private.is_admin() then
    return private.refused();
  end if;
  perform private.put_secret('expresta_email', nullif(trim(p_email), ''));
  perform private.put_secret('expresta_password', nullif(p_password, ''));
  perform private.merge_setting('expresta', jsonb_build_object('sandbox', p_sandbox));
  return jsonb_build_object('ok', true);
end $$;

create function public.admin_set_peecho_credentials(p_api_key text default null, p_secret text default null,
                                                    p_sandbox boolean default true)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  if not private.is_admin() then
    return private.refused();
  end if;
  perform private.put_secret('peecho_api_key', nullif(p_api_key, ''));
  perform private.put_secret('peecho_secret', nullif(p_secret, ''));
  perform private.merge_setting('peecho', jsonb_build_object('sandbox', p_sandbox));
  return jsonb_build_object('ok', true);
end $$;

create function public.admin_set_paypal_config(p_sandbox boolean default true, p_sandbox_client_id text default null,
                                               p_sandbox_secret text default null, p_live_client_id text default null,
                                               p_live_secret text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  if not private.is_admin() then
    return private.refused();
  end if;
  perform private.put_secret('paypal_sandbox_client_id', nullif(p_sandbox_client_id, ''));
  perform private.put_secret('paypal_sandbox_secret', nullif(p_sandbox_secret, ''));
  perform private.put_secret('paypal_live_client_id', nullif(p_live_client_id, ''));
  perform private.put_secret('paypal_live_secret', nullif(p_live_secret, ''));
  perform private.merge_setting('paypal', jsonb_build_object('sandbox', p_sandbox));
  return jsonb_build_object('ok', true);
end $$;

create function public.admin_list_pod_orders(p_limit integer default 100) returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
  perform private.require_admin();
  return coalesce((
    select jsonb_agg(to_jsonb(o) - 'user_id' || jsonb_build_object('user_id', o.user_id, 'email', u.email)
                     order by o.created_at desc)
    from (select * from public.pod_orders order by created_at desc
          limit least(greatest(coalesce(p_limit, 100), 1), 1000)) o
    left join auth.users u on u.id = o.user_id), '[]'::jsonb);
end $$;

-- An account records or updates one of its own print orders. Security
-- invoker: the table's own-row policies apply.
create function public.pod_order_register(p_provider text, p_order_id text, p_external_id text default null,
                                          p_title text default '', p_quantity integer default 1,
                                          p_status text default '', p_eta_min date default null,
                                          p_eta_max date default null)
returns jsonb
language plpgsql security invoker set search_path = ''
as $$
begin
  if auth.uid() is null then
    return jsonb_build_object('ok', false, 'reason', 'not_signed_in');
  end if;
  if coalesce(p_provider, '') = '' or coalesce(p_order_id, '') = '' then
    return jsonb_build_object('ok', false, 'reason', 'invalid_order');
  end if;
  insert into public.pod_orders as o (user_id, provider, provider_order_id, external_id, title, quantity, status,
                                      eta_min, eta_max)
  values (auth.uid(), p_provider, p_order_id, p_external_id, coalesce(p_title, ''), greatest(coalesce(p_quantity, 1), 1),
          coalesce(p_status, ''), p_eta_min, p_eta_max)
  on conflict (user_id, provider, provider_order_id) do update
    set title = excluded.title, quantity = excluded.quantity, status = excluded.status,
        external_id = coalesce(excluded.external_id, o.external_id),
        eta_min = coalesce(excluded.eta_min, o.eta_min), eta_max = coalesce(excluded.eta_max, o.eta_max);
  return jsonb_build_object('ok', true);
end $$;

-- The backend's word on the caller's orders (status labels from the webhook).
create function public.pod_order_statuses(p_provider text, p_ids text[]) returns jsonb
language sql stable security invoker set search_path = ''
as $$
  select coalesce(jsonb_agg(jsonb_build_object(
           'provider_order_id', o.provider_order_id, 'status_label', o.status,
           'status_message', o.status_message, 'tracking_urls', o.tracking_urls,
           'eta_min', o.eta_min, 'eta_max', o.eta_max)), '[]'::jsonb)
  from public.pod_orders o
  where o.user_id = auth.uid() and o.provider = p_provider and o.provider_order_id = any (p_ids)
$$;

create policy export_usage_insert_own on public.export_usage for insert to authenticated
  with check (user_id = auth.uid());
grant insert on public.export_usage to authenticated;

-- Counts a placed print order of the caller. Security invoker.
create function public.log_print_order(p_service text) returns jsonb
language plpgsql security invoker set search_path = ''
as $$
begin
  if auth.uid() is null then
    return jsonb_build_object('ok', false, 'reason', 'not_signed_in');
  end if;
  insert into public.export_usage (user_id, kind) values (auth.uid(), 'print:' || coalesce(p_service, ''));
  return jsonb_build_object('ok', true);
end $$;

-- ---------------------------------------------------- central OpenAI keys

create function public.admin_list_openai_keys() returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
  perform private.require_admin();
  return coalesce((select jsonb_agg(jsonb_build_object('id', k.id, 'label', k.label, 'active', k.active,
                                                       'key_tail', k.key_tail) order by k.created_at)
                   from public.openai_keys k), '[]'::jsonb);
end $$;

create function public.admin_add_openai_key(p_label text, p_key text, p_activate boolean default false) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_key text := trim(coalesce(p_key, ''));
  v_secret uuid;
  v_id uuid := gen_random_uuid();
begin
  if not private.is_admin() then
    return private.refused();
  end if;
  if length(v_key) < 20 then
    return jsonb_build_object('ok', false, 'reason', 'invalid_key');
  end if;
  v_secret := vault.create_secret(v_key, 'openai_key_' || v_id, 'Bilvaro central OpenAI key');
  if p_activate then
    update public.openai_keys set active = false where active;
  end if;
  insert into public.openai_keys (id, label, secret_id, key_tail, active)
  values (v_id, coalesce(p_label, ''), v_secret, right(v_key, 4), coalesce(p_activate, false));
  return jsonb_build_object('ok', true, 'id', v_id);
end $$;

create function public.admin_activate_openai_key(p_id uuid) returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  if not private.is_admin() then
    return private.refused();
  end if;
  if not exists (select 1 from public.openai_keys where id = p_id) then
    return jsonb_build_object('ok', false, 'reason', 'not_found');
  end if;
  update public.openai_keys set active = false where active and id <> p_id;
  update public.openai_keys set active = true where id = p_id;
  return jsonb_build_object('ok', true);
end $$;

create function public.admin_delete_openai_key(p_id uuid) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_secret uuid;
begin
  if not private.is_admin() then
    return private.refused();
  end if;
  delete from public.openai_keys where id = p_id returning secret_id into v_secret;
  if v_secret is null then
    return jsonb_build_object('ok', false, 'reason', 'not_found');
  end if;
  delete from vault.secrets where id = v_secret;
  return jsonb_build_object('ok', true);
end $$;

-- The active central key for a signed-in, unblocked account; null key when
-- none is active.
create function public.get_active_openai_key() returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
  if auth.uid() is null or coalesce((select p.blocked from public.user_profiles p where p.user_id = auth.uid()), false) then
    raise exception 'forbidden' using errcode = '42501';
  end if;
  return jsonb_build_object('key', (select d.decrypted_secret from public.openai_keys k
                                    join vault.decrypted_secrets d on d.id = k.secret_id where k.active));
end $$;

grant execute on function
  public.admin_stats(), public.admin_usage_series(integer),
  public.admin_list_users(text, text, text, text, integer, integer),
  public.admin_update_user(uuid, text, boolean, boolean),
  public.admin_list_image_usage(uuid, integer), public.admin_list_export_usage(uuid, integer),
  public.admin_ai_usage_report(integer, integer, integer), public.admin_set_usage_thresholds(bigint, bigint),
  public.get_ai_pricing(), public.admin_set_ai_pricing(numeric, text, numeric, boolean),
  public.admin_monitoring(), public.admin_open_issues(), public.admin_resolve_audit(uuid, boolean),
  public.pod_active_services(), public.admin_set_pod_service_active(text, boolean),
  public.lulu_status(), public.expresta_status(), public.peecho_status(),
  public.admin_lulu_status(), public.admin_expresta_status(), public.admin_peecho_status(), public.admin_paypal_status(),
  public.admin_set_lulu_credentials(text, text, boolean, numeric, numeric, boolean),
  public.admin_set_expresta_credentials(text, text, boolean),
  public.admin_set_peecho_credentials(text, text, boolean),
  public.admin_set_paypal_config(boolean, text, text, text, text),
  public.admin_list_pod_orders(integer),
  public.pod_order_register(text, text, text, text, integer, text, date, date),
  public.pod_order_statuses(text, text[]), public.log_print_order(text),
  public.admin_list_openai_keys(), public.admin_add_openai_key(text, text, boolean),
  public.admin_activate_openai_key(uuid), public.admin_delete_openai_key(uuid),
  public.get_active_openai_key()
to authenticated;

-- Supabase grants every new function to anon by default: nothing here is
-- for a signed-out caller.
revoke execute on all functions in schema public from anon, public;
