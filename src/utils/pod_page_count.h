#pragma once

/// The page count a print service accepts: `count` raised to `minimum`, then
/// rounded up to the next multiple of `multiple` (below 1 counts as 1).
int padPageCount(int count, int minimum, int multiple);
