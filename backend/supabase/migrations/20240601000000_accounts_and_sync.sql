-- Bilvaro backend, part 1: accounts, the synchronised tables, tombstones,
-- the sync lock and watermark, print orders and the account deletion.
--
-- Every table keeps each account's rows apart by `user_id`, which the
-- backend fills from the caller's token (`auth.uid()`); the program never
-- sends it. Row-level security is on for every table: the `anon` role sees
-- nothing, an account sees and changes only its own rows. Role rights come
-- from `user_profiles`, read through the helpers in schema `private`, which
-- the API does not expose.

create schema if not exists private;
revoke all on schema private from public;
grant usage on schema private to authenticated, service_role;

-- Functions are callable by nobody unless granted below.
alter default privileges in schema public revoke execute on functions from public;
alter default privileges in schema private revoke execute on functions from public;

-- ---------------------------------------------------------------- profiles

create table public.user_profiles (
  user_id uuid primary key references auth.users (id) on delete cascade,
  role text not null default 'autor'
    check (role in ('autor', 'lektorat', 'kinomodus', 'nur_lesen', 'admin')),
  blocked boolean not null default false,
  tester boolean not null default false,
  storage_quota_mb bigint not null default 1024 check (storage_quota_mb >= 0),
  storage_used_mb bigint not null default 0 check (storage_used_mb >= 0),
  image_quota_used bigint not null default 0,
  export_quota_used bigint not null default 0,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- Role helpers. Security definer: they read the caller's profile past its
-- row-level security (a policy that read user_profiles through its own
-- policies would recurse). They look only at the caller's own row.
create function private.caller_role() returns text
language sql stable security definer set search_path = ''
as $$ select p.role from public.user_profiles p where p.user_id = auth.uid() $$;

create function private.is_admin() returns boolean
language sql stable security definer set search_path = ''
as $$
  select coalesce((select p.role = 'admin' and not p.blocked
                   from public.user_profiles p where p.user_id = auth.uid()), false)
$$;

-- The feedback board's managers are the administrators.
create function private.is_manager() returns boolean
language sql stable security definer set search_path = ''
as $$ select private.is_admin() $$;

-- Testers: the tester flag or the admin role, never a blocked account.
create function private.is_tester() returns boolean
language sql stable security definer set search_path = ''
as $$
  select coalesce((select (p.tester or p.role = 'admin') and not p.blocked
                   from public.user_profiles p where p.user_id = auth.uid()), false)
$$;

grant execute on function private.caller_role(), private.is_admin(), private.is_manager(), private.is_tester()
  to authenticated, service_role;

-- A new account gets its profile at once.
create function private.create_profile() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  insert into public.user_profiles (user_id) values (new.id) on conflict do nothing;
  return new;
end $$;

create trigger on_auth_user_created after insert on auth.users
  for each row execute function private.create_profile();

create function private.touch_updated_at() returns trigger
language plpgsql as $$
begin
  new.updated_at := now();
  return new;
end $$;

create trigger user_profiles_touch before update on public.user_profiles
  for each row execute function private.touch_updated_at();

alter table public.user_profiles enable row level security;
-- Read: the own row; administrators every row. No write policy: role,
-- blocked and tester flags change only through admin_update_user.
create policy user_profiles_read on public.user_profiles for select to authenticated
  using (user_id = auth.uid() or private.is_admin());

-- -------------------------------------------------------- synchronised tables
-- Columns as the program's local tables of the same name (`imprints` is
-- `imprint` here). Key: (user_id, local key); children name their parent
-- together with the owner and go with it.

create table public.projects (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  title text not null,
  subtitle text not null default '',
  author text not null default '',
  style_prompt text not null,
  cover_image_file text,
  style_reference_file text,
  style_reference_files text,
  tts_voice text,
  cover_audio_file text,
  dedication_audio_file text,
  marketing_kit text,
  story_bible text,
  summary text not null default '',
  setting text not null default '',
  max_pages bigint,
  min_words bigint,
  max_words bigint,
  color_mode text not null default 'color',
  font_family text not null default 'nunito',
  special_page_font_family text not null default 'ptSerif',
  active_image_set_id text,
  line_height double precision not null default 1.5,
  drop_cap boolean not null default true,
  show_page_numbers boolean not null default true,
  bleed_margin_active boolean not null default false,
  bleed_margin_mm double precision not null default 7.0,
  cover_bleed_margin_mm double precision not null default 11.0,
  cover_page_width_mm bigint,
  cover_page_height_mm bigint,
  spine_width_mm bigint,
  source_story text not null default '',
  plot text not null default '',
  book_format bigint not null default 4,
  text_status bigint not null default 0,
  plot_structure text,
  cover_show_title boolean not null default true,
  cover_show_author boolean not null default true,
  cover_show_publisher boolean not null default false,
  cover_color text not null default '',
  cover_title_position text not null default 'top',
  cover_fit text not null default 'fill',
  cover_scrim double precision not null default 0.35,
  cover_title_align text not null default 'center',
  cover_title_cell bigint not null default 2,
  cover_author_cell bigint not null default 22,
  cover_publisher_cell bigint not null default -1,
  cover_isbn_cell bigint not null default -1,
  cover_subtitle_cell bigint not null default -1,
  cover_template text not null default 'custom',
  cover_lettering text not null default '',
  cover_text_color text not null default '',
  cover_text_shadow boolean not null default false,
  cover_title_font text not null default '',
  cover_scene_choices text not null default '',
  back_cover_use_cover boolean not null default true,
  back_cover_blurb text not null default '',
  back_cover_text_color text not null default '',
  back_cover_text_shadow boolean not null default false,
  back_cover_text_font text not null default '',
  back_cover_scrim double precision not null default 0.35,
  back_cover_scene_choices text not null default '',
  back_cover_age_text text not null default '',
  back_cover_age_cell bigint not null default -1,
  back_cover_qr_url text not null default '',
  back_cover_qr_cell bigint not null default -1,
  back_cover_logo_cell bigint not null default -1,
  back_cover_series_text text not null default '',
  back_cover_series_cell bigint not null default -1,
  back_cover_quote_text text not null default '',
  back_cover_quote_cell bigint not null default -1,
  back_cover_price_addon text not null default '',
  back_cover_logo_file text,
  back_cover_lettering text not null default '',
  cover_text_in_image boolean not null default true,
  back_cover_layout text not null default 'textTop',
  back_cover_fit text not null default 'fit',
  back_cover_text_align text not null default 'left',
  back_cover_show_meta boolean not null default true,
  back_cover_show_isbn_barcode boolean not null default false,
  back_cover_show_author boolean not null default false,
  back_cover_show_publisher boolean not null default false,
  back_cover_show_summary boolean not null default false,
  back_cover_blurb_cell bigint not null default 12,
  back_cover_author_cell bigint not null default -1,
  back_cover_publisher_cell bigint not null default -1,
  back_cover_isbn_cell bigint not null default 24,
  back_cover_url_cell bigint not null default 20,
  back_cover_barcode_cell bigint not null default -1,
  back_cover_title_cell bigint not null default -1,
  back_cover_template text not null default 'custom',
  back_cover_text_in_image boolean not null default true,
  back_cover_image_file text,
  back_cover_text text not null default '',
  isbn text not null default '',
  dedication_text text not null default '',
  show_dedication boolean not null default true,
  dedication_symbol text not null default '',
  dedication_page_side text not null default '',
  author_gender text not null default '',
  edition text not null default '',
  printed_in text not null default '',
  show_imprint boolean not null default false,
  page_format text not null default 'square',
  custom_width_mm bigint,
  custom_height_mm bigint,
  image_aspect text not null default 'square',
  image_resolution text not null default 'standard',
  generated_image_count bigint not null default 0,
  generated_draft_count bigint not null default 0,
  generated_standard_count bigint not null default 0,
  generated_high_count bigint not null default 0,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  published_at timestamptz,
  locked boolean not null default false,
  cover_prompt text not null default '',
  cover_style text not null default '',
  cover_template_version_id text,
  back_template_version_id text,
  status text not null default 'draft',
  cinema_settings text,
  author_photo_file text,
  author_id text,
  show_author_page boolean not null default false,
  author_bio text not null default '',
  author_bio_align text not null default 'justify',
  author_photo_position text not null default 'left',
  language text not null default 'de',
  show_publisher_page boolean not null default false,
  listed_in_publisher boolean not null default false,
  publisher_order bigint not null default 0,
  publisher_format_label text not null default '',
  publisher_year text not null default '',
  publisher_use_image boolean not null default false,
  publisher_style_ref_file text,
  publisher_image_file text,
  publisher_prompt text not null default '',
  author_use_image boolean not null default false,
  author_style_ref_file text,
  author_image_file text,
  dedication_use_image boolean not null default false,
  dedication_style_ref_file text,
  dedication_image_file text,
  pod_sku text not null default '',
  cover_refs text not null default '',
  back_refs text not null default '',
  spine_show_title boolean not null default true,
  spine_show_author boolean not null default false,
  spine_show_publisher boolean not null default false,
  spine_title_align text not null default 'center',
  spine_author_align text not null default 'left',
  spine_publisher_align text not null default 'right',
  spine_text_color text not null default '',
  spine_font_family text not null default '',
  synced_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.scenes (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  project_id text not null,
  sort_index bigint not null,
  title text not null default '',
  scene_text text not null,
  illustration_idea text not null default '',
  image_file text,
  last_image_prompt text,
  active_image_version_id text,
  original_image_version_id text,
  content_template_version_id text,
  layout text not null default 'imageTopTextBottom',
  page_mode text not null default 'combined',
  page_type text not null default 'normal',
  text_align text not null default 'left',
  contains_text boolean not null default false,
  text_content text not null default '',
  prompt_blocks text,
  image_aspect text,
  blank_before boolean not null default false,
  blank_after boolean not null default false,
  image_effect text,
  text_effect text,
  sound_effect text,
  particle_effect text,
  audio_file text,
  narration_sfx_before text,
  narration_sfx_after text,
  presenter_note text not null default '',
  find_label text not null default '',
  find_x double precision,
  find_y double precision,
  find_radius double precision,
  reviewed boolean not null default false,
  hidden boolean not null default false,
  editor_notes text,
  alt_text text,
  created_at timestamptz,
  updated_at timestamptz not null,
  synced_at timestamptz not null default now(),
  primary key (user_id, id),
  foreign key (user_id, project_id) references public.projects (user_id, id) on delete cascade
);
create index on public.scenes (user_id, project_id);

create table public.characters (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  project_id text not null,
  sort_index bigint not null,
  name text not null,
  description text not null default '',
  is_protagonist boolean not null default false,
  aliases text not null default '',
  note text not null default '',
  category text not null default '',
  reference_image_file text,
  created_at timestamptz,
  updated_at timestamptz not null,
  synced_at timestamptz not null default now(),
  primary key (user_id, id),
  foreign key (user_id, project_id) references public.projects (user_id, id) on delete cascade
);
create index on public.characters (user_id, project_id);

create table public.story_entities (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  project_id text not null,
  kind text not null,
  sort_index bigint not null,
  name text not null,
  description text not null default '',
  aliases text not null default '',
  note text not null default '',
  category text not null default '',
  contains_text boolean not null default false,
  text_content text not null default '',
  reference_image_file text,
  created_at timestamptz,
  updated_at timestamptz not null,
  synced_at timestamptz not null default now(),
  primary key (user_id, id),
  foreign key (user_id, project_id) references public.projects (user_id, id) on delete cascade
);
create index on public.story_entities (user_id, project_id);

create table public.reference_images (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  project_id text not null,
  owner_kind text not null,
  owner_id text not null,
  file_name text not null,
  is_primary boolean not null default false,
  sort_index bigint not null default 0,
  prompt text not null default '',
  style text not null default '',
  created_at timestamptz not null,
  set_id text,
  view_kind text not null default '',
  updated_at timestamptz,
  synced_at timestamptz not null default now(),
  primary key (user_id, id),
  foreign key (user_id, project_id) references public.projects (user_id, id) on delete cascade
);
create index on public.reference_images (user_id, project_id);

create table public.book_assets (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  project_id text not null,
  kind text not null,
  title text not null default '',
  note text not null default '',
  "group" text not null default '',
  image_file text,
  doc_file text,
  doc_name text,
  sort_index bigint not null,
  created_at timestamptz not null,
  updated_at timestamptz,
  synced_at timestamptz not null default now(),
  primary key (user_id, id),
  foreign key (user_id, project_id) references public.projects (user_id, id) on delete cascade
);
create index on public.book_assets (user_id, project_id);

create table public.scene_refs (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  project_id text not null,
  scene_id text not null,
  ref_kind text not null,
  ref_id text not null,
  synced_at timestamptz not null default now(),
  primary key (user_id, scene_id, ref_kind, ref_id),
  foreign key (user_id, project_id) references public.projects (user_id, id) on delete cascade,
  foreign key (user_id, scene_id) references public.scenes (user_id, id) on delete cascade
);
create index on public.scene_refs (user_id, project_id);
create index on public.scene_refs (user_id, scene_id);

create table public.image_sets (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  project_id text not null,
  name text not null default '',
  style_label text not null default '',
  style_prompt text not null default '',
  color_mode text not null default 'color',
  style_ref_files text not null default '',
  sort_index bigint not null default 0,
  created_at timestamptz not null,
  updated_at timestamptz,
  synced_at timestamptz not null default now(),
  primary key (user_id, id),
  foreign key (user_id, project_id) references public.projects (user_id, id) on delete cascade
);
create index on public.image_sets (user_id, project_id);

create table public.image_versions (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  scene_id text not null,
  file_name text not null,
  prompt text not null default '',
  style text not null default '',
  source text not null default 'generate',
  created_at timestamptz not null,
  updated_at timestamptz,
  set_id text,
  synced_at timestamptz not null default now(),
  primary key (user_id, id),
  foreign key (user_id, scene_id) references public.scenes (user_id, id) on delete cascade
);
create index on public.image_versions (user_id, scene_id);

create table public.asset_image_versions (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  project_id text not null,
  slot text not null,
  file_name text not null,
  prompt text not null default '',
  style text not null default '',
  source text not null default 'generate',
  created_at timestamptz not null,
  set_id text,
  updated_at timestamptz,
  synced_at timestamptz not null default now(),
  primary key (user_id, id),
  foreign key (user_id, project_id) references public.projects (user_id, id) on delete cascade
);
create index on public.asset_image_versions (user_id, project_id);

create table public.story_versions (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  project_id text not null,
  content text not null default '',
  note text not null default '',
  created_at timestamptz not null,
  updated_at timestamptz,
  synced_at timestamptz not null default now(),
  primary key (user_id, id),
  foreign key (user_id, project_id) references public.projects (user_id, id) on delete cascade
);
create index on public.story_versions (user_id, project_id);

create table public.scene_text_versions (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  scene_id text not null,
  project_id text not null,
  field text not null default 'text',
  content text not null default '',
  note text not null default '',
  created_at timestamptz not null,
  updated_at timestamptz,
  synced_at timestamptz not null default now(),
  primary key (user_id, id),
  foreign key (user_id, scene_id) references public.scenes (user_id, id) on delete cascade,
  foreign key (user_id, project_id) references public.projects (user_id, id) on delete cascade
);
create index on public.scene_text_versions (user_id, scene_id);
create index on public.scene_text_versions (user_id, project_id);

create table public.authors (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  name text not null default '',
  first_name text not null default '',
  pseudonym text not null default '',
  photo_file text,
  birth_year bigint,
  bio text not null default '',
  birth_place text not null default '',
  residence text not null default '',
  gender text not null default '',
  created_at timestamptz not null,
  updated_at timestamptz not null,
  synced_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.isbn_pool (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  isbn text not null default '',
  note text not null default '',
  assigned_project_id text,
  assigned_title text not null default '',
  created_at timestamptz not null,
  updated_at timestamptz not null,
  synced_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.imprint (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null default 'default',
  author_name text not null default '',
  publisher_name text not null default '',
  publisher_isbn text not null default '',
  email text not null default '',
  website text not null default '',
  phone text not null default '',
  publisher_heading text not null default '',
  publisher_show_covers boolean not null default false,
  updated_at timestamptz not null,
  synced_at timestamptz not null default now(),
  primary key (user_id, id)
);
create table public.tombstones (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null,
  table_name text not null,
  row_id text not null,
  project_id text,
  deleted_at timestamptz not null,
  synced_at timestamptz not null default now(),
  primary key (user_id, id)
);
create index on public.tombstones (user_id, deleted_at);

-- The backend's own clock stamps every stored row: the pull cursors filter
-- on it, and a client clock can be wrong or an edit can arrive late.
create function private.stamp_synced_at() returns trigger
language plpgsql as $$
begin
  new.synced_at := now();
  return new;
end $$;

-- A row that arrives without its own change time takes the backend's.
create function private.fill_updated_at() returns trigger
language plpgsql as $$
begin
  if new.updated_at is null then
    new.updated_at := now();
  end if;
  return new;
end $$;

-- The owner can never be moved to another account.
create function private.keep_owner() returns trigger
language plpgsql as $$
begin
  if tg_op = 'UPDATE' and new.user_id is distinct from old.user_id then
    raise exception 'user_id cannot change' using errcode = '42501';
  end if;
  return new;
end $$;

do $$
declare
  t text;
begin
  foreach t in array array['projects', 'scenes', 'characters', 'story_entities', 'reference_images', 'book_assets',
                           'scene_refs', 'image_sets', 'image_versions', 'asset_image_versions', 'story_versions',
                           'scene_text_versions', 'authors', 'isbn_pool', 'imprint', 'tombstones']
  loop
    execute format('create trigger %I before insert or update on public.%I '
                   'for each row execute function private.stamp_synced_at()', t || '_synced_at', t);
    execute format('create trigger %I before update on public.%I '
                   'for each row execute function private.keep_owner()', t || '_owner', t);
    execute format('create index on public.%I (user_id, synced_at)', t);
    if exists (select 1 from information_schema.columns
               where table_schema = 'public' and table_name = t and column_name = 'updated_at') then
      execute format('create trigger %I before insert or update on public.%I '
                     'for each row execute function private.fill_updated_at()', t || '_updated_at', t);
    end if;
    execute format('alter table public.%I enable row level security', t);
    execute format('create policy %I on public.%I for select to authenticated using (user_id = auth.uid())',
                   t || '_select_own', t);
    execute format('create policy %I on public.%I for insert to authenticated with check (user_id = auth.uid())',
                   t || '_insert_own', t);
    execute format('create policy %I on public.%I for update to authenticated '
                   'using (user_id = auth.uid()) with check (user_id = auth.uid())', t || '_update_own', t);
    execute format('create policy %I on public.%I for delete to authenticated using (user_id = auth.uid())',
                   t || '_delete_own', t);
    execute format('grant select, insert, update, delete on public.%I to authenticated', t);
  end loop;
end $$;

-- ------------------------------------------------------------- sync lock

create table public.sync_locks (
  user_id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
  owner text not null,
  expires_at timestamptz not null
);
alter table public.sync_locks enable row level security;
create policy sync_locks_own on public.sync_locks for all to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());
grant select, insert, update, delete on public.sync_locks to authenticated;

-- True when no other device of the account holds an unexpired lock; the
-- lock then belongs to p_owner for p_ttl_seconds (1 … 3600).
create function public.try_acquire_sync_lock(p_owner text, p_ttl_seconds integer)
returns boolean
language plpgsql security invoker set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
  v_ttl integer := least(greatest(coalesce(p_ttl_seconds, 600), 1), 3600);
  v_now timestamptz := clock_timestamp();
  v_taken integer;
begin
  if v_uid is null then
    raise exception 'not_signed_in' using errcode = '42501';
  end if;
  if coalesce(p_owner, '') = '' then
    raise exception 'p_owner is required' using errcode = '22023';
  end if;
  insert into public.sync_locks as l (user_id, owner, expires_at)
  values (v_uid, p_owner, v_now + make_interval(secs => v_ttl))
  on conflict (user_id) do update
    set owner = excluded.owner, expires_at = excluded.expires_at
    where l.owner = excluded.owner or l.expires_at <= v_now;
  get diagnostics v_taken = row_count;
  return v_taken > 0;
end $$;

-- Frees the account's lock when p_owner holds it.
create function public.release_sync_lock(p_owner text)
returns void
language plpgsql security invoker set search_path = ''
as $$
begin
  if auth.uid() is null then
    raise exception 'not_signed_in' using errcode = '42501';
  end if;
  delete from public.sync_locks where user_id = auth.uid() and owner = p_owner;
end $$;

-- The newest backend change of the caller's account (synced rows and
-- tombstones), as ISO 8601 UTC text with microseconds; null without rows.
create function public.sync_remote_watermark()
returns text
language plpgsql stable security invoker set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
  v_newest timestamptz;
begin
  if v_uid is null then
    raise exception 'not_signed_in' using errcode = '42501';
  end if;
  select max(m) into v_newest from (
    select max(synced_at) m from public.projects where user_id = v_uid
    union all select max(synced_at) from public.scenes where user_id = v_uid
    union all select max(synced_at) from public.characters where user_id = v_uid
    union all select max(synced_at) from public.story_entities where user_id = v_uid
    union all select max(synced_at) from public.reference_images where user_id = v_uid
    union all select max(synced_at) from public.book_assets where user_id = v_uid
    union all select max(synced_at) from public.scene_refs where user_id = v_uid
    union all select max(synced_at) from public.image_sets where user_id = v_uid
    union all select max(synced_at) from public.image_versions where user_id = v_uid
    union all select max(synced_at) from public.asset_image_versions where user_id = v_uid
    union all select max(synced_at) from public.story_versions where user_id = v_uid
    union all select max(synced_at) from public.scene_text_versions where user_id = v_uid
    union all select max(synced_at) from public.authors where user_id = v_uid
    union all select max(synced_at) from public.isbn_pool where user_id = v_uid
    union all select max(synced_at) from public.imprint where user_id = v_uid
    union all select max(synced_at) from public.tombstones where user_id = v_uid
  ) s;
  if v_newest is null then
    return null;
  end if;
  return to_char(v_newest at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"');
end $$;

grant execute on function public.try_acquire_sync_lock(text, integer), public.release_sync_lock(text),
  public.sync_remote_watermark() to authenticated;

-- ------------------------------------------------------------ print orders

create table public.pod_orders (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  provider text not null,
  provider_order_id text not null,
  external_id text,
  title text not null default '',
  quantity integer not null default 1,
  status text not null default '',
  status_message text,
  tracking_urls jsonb not null default '[]'::jsonb,
  eta_min date,
  eta_max date,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  primary key (user_id, provider, provider_order_id)
);
create index on public.pod_orders (user_id, created_at desc);
create trigger pod_orders_touch before update on public.pod_orders
  for each row execute function private.touch_updated_at();
alter table public.pod_orders enable row level security;
-- The account's own orders; administrators read all (the console's list).
create policy pod_orders_select on public.pod_orders for select to authenticated
  using (user_id = auth.uid() or private.is_admin());
create policy pod_orders_insert_own on public.pod_orders for insert to authenticated
  with check (user_id = auth.uid());
create policy pod_orders_update_own on public.pod_orders for update to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());
grant select, insert, update on public.pod_orders to authenticated;

-- ------------------------------------------------------- account deletion

-- Deletes the caller's account and, through the cascades, every row of it.
-- Security definer: an account cannot delete its auth.users row itself.
-- The program removes the account's files afterwards with its own session.
create function public.delete_my_account()
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
begin
  if v_uid is null then
    return jsonb_build_object('ok', false, 'reason', 'not_signed_in');
  end if;
  delete from auth.users where id = v_uid;
  return jsonb_build_object('ok', true);
end $$;
grant execute on function public.delete_my_account() to authenticated;
