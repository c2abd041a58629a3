#pragma once

class QWidget;

// The activity chart of the admin overview. It lives in its own small library
// so that only this file is compiled against Qt Charts.
