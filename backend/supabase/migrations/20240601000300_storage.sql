-- Bilvaro backend, part 4: the storage buckets.
--
-- book-images: <uid>/<projectId>/<file>, <uid>/__authors/<file>,
--              <uid>/__pod/<projectId>/<file>
-- feedback:    <uid>/<uuid>.png
-- Both are private. An account reads and writes only below its own folder
-- (the first path segment is its user id). Testers may also read the
-- screenshot of a board entry, and managers every feedback screenshot.

insert into storage.buckets (id, name, public) values
  ('book-images', 'book-images', false),
  ('feedback', 'feedback', false)
on conflict (id) do nothing;

create policy book_images_select_own on storage.objects for select to authenticated
  using (bucket_id = 'book-images' and (storage.foldername(name))[1] = auth.uid()::text);
create policy book_images_insert_own on storage.objects for insert to authenticated
  with check (bucket_id = 'book-images' and (storage.foldername(name))[1] = auth.uid()::text);
create policy book_images_update_own on storage.objects for update to authenticated
  using (bucket_id = 'book-images' and (storage.foldername(name))[1] = auth.uid()::text)
  with check (bucket_id = 'book-images' and (storage.foldername(name))[1] = auth.uid()::text);
create policy book_images_delete_own on storage.objects for delete to authenticated
  using (bucket_id = 'book-images' and (storage.foldername(name))[1] = auth.uid()::text);

create function private.is_board_screenshot(p_name text) returns boolean
language sql stable security definer set search_path = ''
as $$ select exists (select 1 from public.feedback f where f.screenshot_path = p_name) $$;
grant execute on function private.is_board_screenshot(text) to authenticated;

create policy feedback_screenshots_select on storage.objects for select to authenticated
  using (bucket_id = 'feedback'
         and ((storage.foldername(name))[1] = auth.uid()::text
              or private.is_manager()
              or (private.is_tester() and private.is_board_screenshot(name))));
-- Screenshots are written once (no update policy) and only by testers.
create policy feedback_screenshots_insert_own on storage.objects for insert to authenticated
  with check (bucket_id = 'feedback' and (storage.foldername(name))[1] = auth.uid()::text and private.is_tester());
create policy feedback_screenshots_delete_own on storage.objects for delete to authenticated
  using (bucket_id = 'feedback' and (storage.foldername(name))[1] = auth.uid()::text);
