// The caller's screen: its size and the switch that lets articles follow without pauses.
#include "reader/screen.h"

#include "line/port.h"
#include "common/user.h"

int ContinuousMode = 0;

int screen_cols() {
    if (int cols = line_window_cols(); cols > 0)
        return cols;
    return User.Cols < 1 ? 80 : User.Cols;
}

int screen_rows() {
    if (int rows = line_window_rows(); rows > 0)
        return rows;
    return User.Rows < 1 ? 24 : User.Rows;
}
