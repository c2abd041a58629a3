-- Bilvaro backend, part 2: the testers' feedback board.
--
-- Testers (profile flag `tester`, or role `admin`, and not blocked) read the
-- board and write entries, votes and comments; managers (role `admin`) set
-- status, notes and duplicate marks and may delete any entry or comment.
-- The tables show an account only its own rows; the board's shared view
-- comes from the procedures, which hide the log excerpt from non-managers.

create table public.feedback (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  kind text not null check (kind in ('bug', 'idea')),
  title text not null check (length(title) between 1 and 300),
  body text not null default '' check (length(body) <= 20000),
  status text not null default 'open' check (status in ('open', 'planned', 'done', 'rejected')),
  admin_note text,
  done_version text,
  duplicate_of uuid references public.feedback (id) on delete set null,
  app_version text not null default '',
  platform text not null default '',
  context jsonb not null default '{}'::jsonb,
  screenshot_path text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  last_activity timestamptz not null default now()
);
create index on public.feedback (user_id);
create index on public.feedback (created_at);
create trigger feedback_touch before update on public.feedback
  for each row execute function private.touch_updated_at();

create table public.feedback_votes (
  feedback_id uuid not null references public.feedback (id) on delete cascade,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  primary key (feedback_id, user_id)
);

create table public.feedback_comments (
  id uuid primary key default gen_random_uuid(),
  feedback_id uuid not null references public.feedback (id) on delete cascade,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  body text not null check (length(body) between 1 and 10000),
  created_at timestamptz not null default now()
);
create index on public.feedback_comments (feedback_id, created_at);

alter table public.feedback enable row level security;
alter table public.feedback_votes enable row level security;
alter table public.feedback_comments enable row level security;

-- Direct access: own rows; managers read everything. Writes go through the
-- procedures below (they check the tester and manager rights).
create policy feedback_select on public.feedback for select to authenticated
  using (user_id = auth.uid() or private.is_manager());
create policy feedback_votes_select on public.feedback_votes for select to authenticated
  using (user_id = auth.uid() or private.is_manager());
create policy feedback_comments_select on public.feedback_comments for select to authenticated
  using (user_id = auth.uid() or private.is_manager());
grant select on public.feedback, public.feedback_votes, public.feedback_comments to authenticated;

-- One entry as the board reads it. The log excerpt stays with managers.
create function private.feedback_row(f public.feedback, p_manager boolean) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'id', f.id, 'kind', f.kind, 'title', f.title, 'body', f.body, 'status', f.status,
    'admin_note', f.admin_note, 'done_version', f.done_version, 'duplicate_of', f.duplicate_of,
    'duplicate_of_title', (select d.title from public.feedback d where d.id = f.duplicate_of),
    'app_version', f.app_version, 'platform', f.platform,
    'context', case when p_manager then f.context else f.context - 'log_tail' end,
    'screenshot_path', f.screenshot_path,
    'votes', (select count(*) from public.feedback_votes v where v.feedback_id = f.id),
    'voted', exists (select 1 from public.feedback_votes v where v.feedback_id = f.id and v.user_id = auth.uid()),
    'comment_count', (select count(*) from public.feedback_comments c where c.feedback_id = f.id),
    'mine', f.user_id = auth.uid(),
    'created_at', f.created_at, 'updated_at', f.updated_at, 'last_activity', f.last_activity)
$$;

-- Security definer in the board procedures: testers read every tester's
-- entries, which the table policies do not show them.

create function public.feedback_list(p_kind text default null) returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  v_manager boolean := private.is_manager();
begin
  if not private.is_tester() then
    raise exception 'not_tester' using errcode = '42501';
  end if;
  return coalesce((
    select jsonb_agg(private.feedback_row(f, v_manager) order by f.last_activity desc, f.id)
    from public.feedback f
    where p_kind is null or f.kind = p_kind), '[]'::jsonb);
end $$;

create function public.feedback_submit(p_kind text, p_title text, p_body text, p_app_version text default '',
                                       p_platform text default '', p_context jsonb default '{}'::jsonb,
                                       p_screenshot_path text default '')
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
  v_id uuid;
  v_shot text := nullif(trim(coalesce(p_screenshot_path, '')), '');
begin
  if not private.is_tester() then
    return jsonb_build_object('ok', false, 'reason', 'not_tester');
  end if;
  if p_kind is null or p_kind not in ('bug', 'idea') then
    return jsonb_build_object('ok', false, 'reason', 'invalid_kind');
  end if;
  if length(trim(coalesce(p_title, ''))) = 0 then
    return jsonb_build_object('ok', false, 'reason', 'empty_title');
  end if;
  -- A screenshot must lie in the caller's own folder.
  if v_shot is not null and split_part(v_shot, '/', 1) <> v_uid::text then
    return jsonb_build_object('ok', false, 'reason', 'invalid_screenshot');
  end if;
  insert into public.feedback (user_id, kind, title, body, app_version, platform, context, screenshot_path)
  values (v_uid, p_kind, trim(p_title), coalesce(p_body, ''), coalesce(p_app_version, ''), coalesce(p_platform, ''),
          case when jsonb_typeof(p_context) = 'object' then p_context else '{}'::jsonb end, v_shot)
  returning id into v_id;
  return jsonb_build_object('ok', true, 'id', v_id);
end $$;

create function public.feedback_vote(p_feedback_id uuid, p_vote boolean) returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  if not private.is_tester() then
    return jsonb_build_object('ok', false, 'reason', 'not_tester');
  end if;
  if not exists (select 1 from public.feedback where id = p_feedback_id) then
    return jsonb_build_object('ok', false, 'reason', 'not_found');
  end if;
  if p_vote then
    insert into public.feedback_votes (feedback_id, user_id) values (p_feedback_id, auth.uid()) on conflict do nothing;
  else
    delete from public.feedback_votes where feedback_id = p_feedback_id and user_id = auth.uid();
  end if;
  update public.feedback set last_activity = now() where id = p_feedback_id;
  return jsonb_build_object('ok', true, 'votes',
                            (select count(*) from public.feedback_votes where feedback_id = p_feedback_id));
end $$;

-- The author or a manager deletes an entry.
create function public.feedback_delete(p_id uuid) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_owner uuid;
begin
  select user_id into v_owner from public.feedback where id = p_id;
  if v_owner is null then
    return jsonb_build_object('ok', false, 'reason', 'not_found');
  end if;
  if not (private.is_manager() or (v_owner = auth.uid() and private.is_tester())) then
    return jsonb_build_object('ok', false, 'reason', 'forbidden');
  end if;
  delete from public.feedback where id = p_id;
  return jsonb_build_object('ok', true);
end $$;

create function public.feedback_comments_list(p_feedback_id uuid) returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
  if not private.is_tester() then
    raise exception 'not_tester' using errcode = '42501';
  end if;
  return coalesce((
    select jsonb_agg(jsonb_build_object(
             'id', c.id, 'body', c.body, 'created_at', c.created_at, 'mine', c.user_id = auth.uid(),
             'author_email', u.email,
             'author_is_manager', coalesce(p.role = 'admin', false))
           order by c.created_at, c.id)
    from public.feedback_comments c
    left join auth.users u on u.id = c.user_id
    left join public.user_profiles p on p.user_id = c.user_id
    where c.feedback_id = p_feedback_id), '[]'::jsonb);
end $$;

create function public.feedback_comment_add(p_feedback_id uuid, p_body text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_id uuid;
begin
  if not private.is_tester() then
    return jsonb_build_object('ok', false, 'reason', 'not_tester');
  end if;
  if length(trim(coalesce(p_body, ''))) = 0 then
    return jsonb_build_object('ok', false, 'reason', 'empty_body');
  end if;
  if not exists (select 1 from public.feedback where id = p_feedback_id) then
    return jsonb_build_object('ok', false, 'reason', 'not_found');
  end if;
  insert into public.feedback_comments (feedback_id, user_id, body)
  values (p_feedback_id, auth.uid(), trim(p_body)) returning id into v_id;
  update public.feedback set last_activity = now() where id = p_feedback_id;
  return jsonb_build_object('ok', true, 'id', v_id);
end $$;

create function public.feedback_comment_delete(p_id uuid) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_owner uuid;
begin
  select user_id into v_owner from public.feedback_comments where id = p_id;
  if v_owner is null then
    return jsonb_build_object('ok', false, 'reason', 'not_found');
  end if;
  if not (private.is_manager() or (v_owner = auth.uid() and private.is_tester())) then
    return jsonb_build_object('ok', false, 'reason', 'forbidden');
  end if;
  delete from public.feedback_comments where id = p_id;
  return jsonb_build_object('ok', true);
end $$;

create function public.admin_feedback_set_status(p_id uuid, p_status text, p_admin_note text default null,
                                                 p_done_version text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  if not private.is_manager() then
    return jsonb_build_object('ok', false, 'reason', 'forbidden');
  end if;
  if p_status is null or p_status not in ('open', 'planned', 'done', 'rejected') then
    return jsonb_build_object('ok', false, 'reason', 'invalid_status');
  end if;
  -- A null note or version keeps the stored one; an empty text clears it.
  update public.feedback
     set status = p_status,
         admin_note = case when p_admin_note is null then admin_note else nullif(p_admin_note, '') end,
         done_version = case when p_done_version is null then done_version else nullif(p_done_version, '') end,
         last_activity = now()
   where id = p_id;
  if not found then
    return jsonb_build_object('ok', false, 'reason', 'not_found');
  end if;
  return jsonb_build_object('ok', true);
end $$;

create function public.admin_feedback_set_duplicate(p_id uuid, p_of uuid default null) returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  if not private.is_manager() then
    return jsonb_build_object('ok', false, 'reason', 'forbidden');
  end if;
  if p_of = p_id then
    return jsonb_build_object('ok', false, 'reason', 'invalid_original');
  end if;
  if p_of is not null and not exists (select 1 from public.feedback where id = p_of) then
    return jsonb_build_object('ok', false, 'reason', 'not_found');
  end if;
  update public.feedback set duplicate_of = p_of, last_activity = now() where id = p_id;
  if not found then
    return jsonb_build_object('ok', false, 'reason', 'not_found');
  end if;
  return jsonb_build_object('ok', true);
end $$;

-- Entries of other testers created after p_since; 0 for non-testers.
create function public.feedback_new_count(p_since timestamptz) returns integer
language sql stable security definer set search_path = ''
as $$
  select case when private.is_tester() then
    (select count(*)::integer from public.feedback f
      where f.created_at > coalesce(p_since, '-infinity') and f.user_id <> auth.uid())
  else 0 end
$$;

grant execute on function
  public.feedback_list(text),
  public.feedback_submit(text, text, text, text, text, jsonb, text),
  public.feedback_vote(uuid, boolean),
  public.feedback_delete(uuid),
  public.feedback_comments_list(uuid),
  public.feedback_comment_add(uuid, text),
  public.feedback_comment_delete(uuid),
  public.admin_feedback_set_status(uuid, text, text, text),
  public.admin_feedback_set_duplicate(uuid, uuid),
  public.feedback_new_count(timestamptz)
to authenticated;
