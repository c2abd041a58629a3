/*
 * Raises a page count to a minimum and rounds it up using integer division.
 */
#include "utils/pod_page_count.h"

#include <algorithm>

int padPageCount(int count, int minimum, int multiple)
{
    const int step = std::max(multiple, 1);
    const int raised = std::max(count, minimum);
    if (raised <= 0)
        return raised;
    // 30 pages with a multiple of 4 give 33 / 4 * 4 = 32; 32 stays 32.
    return (raised + step - 1) / step * step;
}
