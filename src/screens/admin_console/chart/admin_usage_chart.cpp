#include "screens/admin_console/chart/admin_usage_chart.h"
